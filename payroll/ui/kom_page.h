#pragma once

// "Командировки": the client's real-salary page of the "VKOM" mode. For the
// employment loaded on the pay sheet it shows and edits the real monthly
// salary, the real trips and the trip allowance (a sum in the direct mode,
// days times a per-day amount in the per-day mode), shows how the real
// total splits into card, cash and payroll, stores the five fields, changes
// the firm-wide per-day amount, and starts the six lists. The figures are
// the core's (payroll/kom_salary.h, payroll/kom_store.h).
//
// Edits are guarded as the pay sheet's are: while "Запис" is enabled after
// the user changed a box, the tree is off and the page frame's guard refuses
// a page change, a firm switch and closing; "Отказ" shows the stored values
// again. Printing and the per-day change, which load the page again, wait
// for the edits to be stored or dropped.

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string_view>

#include "data/record.h"
#include "frame/ui/page.h"
#include "payroll/kom_salary.h"

class QButtonGroup;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll::ui {

inline constexpr const char* MsgKomChanged =
    "Променели сте данните на лицето в командировки!\n"
    "Ако наистина се отказвате от промените натиснете бутон Отказ.";

// What the main window does for the page.
struct KomPageHooks {
    std::function<void(bool)> changeTool;  // the toolbar's dialog buttons
    std::function<void(bool)> treeEnabled; // the structure tree
    std::function<int()> toolbarHeight;
    std::function<bool()> directMode; // DnTr: no KOM_DEN.MEM at the start
    // wzPerson back on the tree's selection and its pay sheet loaded (which
    // loads this page), or the tree's node selected again.
    std::function<void()> pozLice;
    // The list's layout previewed over wzVed.
    std::function<void(std::string_view layout, const data::Cursor& wzVed)> preview;
};

// "Промяна на камандировъчните": the firm-wide per-day trip allowance.
class FrmKomDen final : public QDialog {
    Q_OBJECT
public:
    explicit FrmKomDen(double value, QWidget* parent = nullptr);
    double value() const;

    bool lRet = false; // closed with "Край"
    QDoubleSpinBox* Text1 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};

class KomPage final : public QWidget, public frame::ui::Page {
    Q_OBJECT
public:
    explicit KomPage(frame::ZFormc& z, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Командировки";

    void setHooks(KomPageHooks hooks) { m_hooks = std::move(hooks); }

    // Page
    QWidget* widget() override { return this; }
    QString caption() const override { return QString::fromUtf8(Caption); }
    std::string unsavedMessage() const override;
    void firmSwitched() override { clear(); }

    // The pay sheet was loaded for the current wzPerson row / emptied.
    void load();
    void clear();
    // A box was left: the figures computed again and the change check.
    void compute();
    void save();
    void cancel();
    void changePerDay();
    void print();

    // The page holds edits that a page change would lose.
    bool guarding() const { return m_guarding; }
    const KomBoxes& figures() const { return m_boxes; }
    KomMode mode() const;

    // Editable boxes.
    QDoubleSpinBox* TxtRealMes = nullptr;  // "Реал. заплата за месец:"
    QDoubleSpinBox* TxtRealKom = nullptr;  // "Реални командировки"
    QSpinBox* TxtDni = nullptr;            // "Дни изравнителни: "
    QDoubleSpinBox* TxtKomDen = nullptr;   // "Командировъчни на ден:"
    QDoubleSpinBox* TxtKomSum = nullptr;   // "Командировачни:"
    // Computed boxes.
    QLineEdit *TxtRealZapl = nullptr, *TxtRealTotal = nullptr, *TxtVed = nullptr, *TxtDniNeed = nullptr,
              *TxtVedTotal = nullptr, *TxtCard = nullptr, *TxtCash = nullptr, *TxtDiff = nullptr,
              *TxtNoCard = nullptr, *TxtSka = nullptr, *TxtBae = nullptr;
    QButtonGroup* Optiongroup1 = nullptr; // the six lists, ids 1 to 6
    QPushButton* btnPrint = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPerDay = nullptr; // "Командировъчни на ден - промяна"

private:
    void show(const KomBoxes& b);
    void takeBoxes();
    void checkChanges();
    void setGuarding(bool on);
    double komNaDen() const;

    frame::ZFormc* m_z;
    KomPageHooks m_hooks;
    KomBoxes m_boxes;
    KomStored m_stored;
    bool m_loaded = false;
    bool m_edited = false;   // the user changed a box since the load
    bool m_guarding = false; // the tree is off for the edits
    bool m_showing = false;
};

} // namespace kb::payroll::ui
