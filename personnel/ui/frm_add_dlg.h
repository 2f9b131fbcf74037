#pragma once

// frmAddDlg, "Въвеждане, корекции и изтриване на длъжности": the firm's
// positions over PositionsList. Left only through "Край", which rebuilds the
// person page's positions list.

#include <QDialog>
#include <optional>
#include <string>

#include "personnel/positions.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kb::personnel::ui {

class frmAddDlg final : public QDialog {
    Q_OBJECT
public:
    frmAddDlg(frame::ZFormc& z, QWidget* parent = nullptr);

    static constexpr const char* Caption = "Въвеждане, корекции и изтриване на длъжности";

    QTreeWidget* List1 = nullptr;
    QComboBox* Combo1 = nullptr; // code
    QComboBox* Combo2 = nullptr; // name
    QLineEdit* Text3 = nullptr;  // hours
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnEnd = nullptr;
    int mode = 0; // 0 an addition, 1 an edit

protected:
    void reject() override {} // no close box: only "Край" leaves

private:
    void fillList(const std::string& select = {});
    void rowClicked();
    void boxes(bool on);
    void updateSave();
    void codeChanged(const QString& code);
    void codeLeft();
    void save();
    void remove();

    frame::ZFormc* m_z;
    PositionsList m_list;
    std::optional<std::string> m_editFrom; // the code box's tag
    bool m_filling = false;
};

} // namespace kb::personnel::ui
