#pragma once

// frmTree, "Промяна на структурните единици на предприятието": adds units,
// renames and deletes them over UnitTreeEditor; every change is written at
// once. The caller reads lRet after it closes and re-opens the firm.

#include <QDialog>
#include <optional>
#include <string>

#include "personnel/unit_keys.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kb::personnel::ui {

class frmTree final : public QDialog {
    Q_OBJECT
public:
    explicit frmTree(frame::ZFormc& z, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Промяна на структурните единици на предприятието";
    static constexpr int HelpContextID = 40300;

    bool lRet() const { return m_editor.lRet; }
    bool SubKl = false;

    QTreeWidget* Olecontrol1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* btnBranch = nullptr;    // "Нов Клон"
    QPushButton* btnSubBranch = nullptr; // "Нов Подклон"
    QPushButton* btnDelete = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnEnd = nullptr;

protected:
    void reject() override {} // left only through "Край"

private:
    void fill(const std::string& select = {});
    std::optional<std::string> selected() const;
    void selectionButtons();
    void textLeft();

    frame::ZFormc* m_z;
    UnitTreeEditor m_editor;
    bool m_renaming = false; // the text box's tag 'K'
};

} // namespace kb::personnel::ui
