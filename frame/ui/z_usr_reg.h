#pragma once

// The register of users "Въвеждане и корекции на потребители и пароли": adds
// users and changes names and passwords (never deletes). A user with a
// password gives the old one before the name or the password can be changed.
// Resizable: the controls follow the window through the proportional
// resizer. The checks and the save are frame::UserRegister's.

#include <QDialog>
#include <memory>
#include <optional>

#include "frame/ui/my_resizable.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kb::frame {
class UserRegister;
class ZFormc;
} // namespace kb::frame

namespace kb::frame::ui {

class ZUsrReg final : public QDialog {
    Q_OBJECT
public:
    // Nothing, after "Без достъп" under "Стоп", when the firm has no users table.
    static std::unique_ptr<ZUsrReg> open(ZFormc& zformc, QWidget* parent = nullptr);
    ~ZUsrReg() override;

    static constexpr const char* Caption = "Въвеждане и корекции на потребители и пароли";

    QListWidget* list() const { return m_list; }
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* oldBox() const { return m_old; }
    QLineEdit* newBox() const { return m_new; }
    QPushButton* newButton() const { return m_newButton; }
    QPushButton* saveButton() const { return m_save; }

    void selectUser(int row);
    void leaveOldPassword();
    void newUser();
    void save();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZUsrReg(ZFormc& zformc, UserRegister reg, QWidget* parent);
    void fillList();
    void typed();
    void nameEnter();

    ZFormc& m_zformc; // not owned
    std::unique_ptr<UserRegister> m_reg;
    // Owned by the dialog.
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_save = nullptr;
    std::unique_ptr<MyResizable> m_resizer;
};

} // namespace kb::frame::ui
