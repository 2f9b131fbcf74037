#pragma once

// The reports page "Справки": the scope, the 37 report kinds under their
// group headings, "Сборове по звена", the three print boxes stored at once,
// and the print, spreadsheet and document buttons that run the dispatcher.

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "frame/ui/page.h"
#include "reports/dispatcher.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

namespace kb::frame {
class ZFormc;
}

namespace kb::reports::ui {

// What the main window does for the page's runs.
struct PageHooks {
    std::function<void(bool on)> enableTree;
    std::function<void(bool on)> enableToolbar;
    std::function<MarkedNode()> markedNode;
    std::function<void()> locatePerson;
    std::function<data::Cursor()> unitTree; // zTree of the open firm
};

class DesktopReports;
class PayslipBranches;
class ListBranches;
class WordBranches;
class ExcelBranches;

class ReportsPage final : public QWidget, public frame::ui::Page {
    Q_OBJECT
public:
    // The context outlives the page.
    explicit ReportsPage(frame::ZFormc& z, QWidget* parent = nullptr);
    ~ReportsPage() override;

    static constexpr const char* Caption = "Справки";

    QWidget* widget() override { return this; }
    QString caption() const override { return QString::fromUtf8(Caption); }
    std::string unsavedMessage() const override { return {}; }
    void firmSwitched() override { m_switched = true; }

    DesktopReports& desktop() { return *m_desktop; }

    void setHooks(PageHooks hooks) { m_hooks = std::move(hooks); }
    Dispatcher& dispatcher() { return *m_dispatcher; }
    PayslipBranches& payslips() { return *m_payslips; }

    // Start-up and firm switch: the print boxes from oOb, kind 37 only in
    // January to July 2011, kind 19's caption by year, the output buttons.
    // After a firm switch (firmSwitched() was called) it also resets the
    // scope to the firm and clears the sums.
    void applyFirm();
    // The firm-data page's advance mode.
    void setAdvanceMode(bool on);

    int kind() const;
    void setKind(int kind);
    bool unitScope() const;

    // Controls by the page's own names, for the main window and tests.
    QRadioButton* Option1 = nullptr; // "За цялото предприятие"
    QRadioButton* Option2 = nullptr; // "За текущото звено"
    QCheckBox* Check1 = nullptr;     // "Сборове по звена"
    QCheckBox* Check2 = nullptr;     // "Печат компютърна дата"
    QCheckBox* Check3 = nullptr;     // "Печат удръжки преводи"
    QCheckBox* Check4 = nullptr;     // "Автоматичeн email адрес"
    QPushButton* Command1 = nullptr; // print
    QPushButton* Command2 = nullptr; // spreadsheet
    QPushButton* Command3 = nullptr; // document
    QRadioButton* kindButton(int kind) const { return m_kinds.at(static_cast<std::size_t>(kind - 1)); }

private:
    class Host;
    void kindChanged();
    void scopeChanged();
    void printOption(int option, bool on);
    void run(Output output);

    frame::ZFormc& m_z;
    PageHooks m_hooks;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<DesktopReports> m_desktop;
    std::unique_ptr<PayslipBranches> m_payslips;
    std::unique_ptr<ListBranches> m_lists;
    std::unique_ptr<WordBranches> m_words;
    std::unique_ptr<ExcelBranches> m_excel;
    bool m_switched = false;
    QButtonGroup* m_kindGroup = nullptr;
    std::array<QRadioButton*, 37> m_kinds{};
};

} // namespace kb::reports::ui
