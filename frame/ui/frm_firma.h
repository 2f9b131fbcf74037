#pragma once

// The firm chooser "Изберете фирмата с която ще работите": the registry's
// firms in list order, "Избор" (or a double click) to open one, "Изтриване"
// to remove one from the list (after the registry's two questions), "Отказ".
// The chooser only chooses: its opener runs the switch with chosen().

#include <QDialog>
#include <optional>

class QListWidget;
class QPushButton;

namespace kb::frame {
class MultiFirm;
class Prompter;
} // namespace kb::frame

namespace kb::frame::ui {

class FrmFirma final : public QDialog {
    Q_OBJECT
public:
    // Neither is owned; both outlive the dialog.
    FrmFirma(MultiFirm& registry, Prompter& prompter, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Изберете фирмата с която ще работите";

    // The position (from 1) of the firm chosen with "Избор"; nothing after
    // "Отказ".
    std::optional<int> chosen() const { return m_chosen; }
    // "Нова фирма" was pressed: the opener installs a new firm.
    bool newFirmAsked() const { return m_newFirm; }
    QPushButton* newFirmButton() const { return m_new; }

    QListWidget* list() const { return m_list; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void fillList();
    void choose();
    void deleteFirm();

    MultiFirm& m_registry; // not owned
    Prompter& m_prompter;  // not owned
    std::optional<int> m_chosen;
    bool m_newFirm = false;
    // Owned by the dialog.
    QListWidget* m_list = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_new = nullptr;
};

} // namespace kb::frame::ui
