#pragma once

// The login dialog "Избор на потребител и парола": a user is chosen from the
// firm's users, then the password is given; leaving the password box (or
// the list, for a user whose password is already right) logs in, and the
// third wrong password fails the login. The logic is frame::Login's.
// A password is checked on a thread of its own (the hash takes a tenth of a
// second on purpose), the dialog kept drawn meanwhile; the check's callers
// see it finished when they return, and nothing of the dialog reacts until
// then.

#include <QDialog>
#include <memory>
#include <string>

#include "frame/users.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kb::frame {
class ZFormc;
} // namespace kb::frame

namespace kb::app {

class ZUser final : public QDialog {
    Q_OBJECT
public:
    // The context is not owned and outlives the dialog.
    explicit ZUser(frame::ZFormc& zformc, QWidget* parent = nullptr);
    ~ZUser() override;

    static constexpr const char* Caption = "Избор на потребител и парола";
    static constexpr const char* UserTip = "Наименование по регистрация.";

    // True after a successful login (the context then holds the user).
    bool lRet = false;

    // Shows the dialog modally; a firm without users shows its message and
    // fails at once.
    int exec() override;

    // The firm has users to choose from (otherwise exec() only says so).
    bool hasUsers() const;

    QComboBox* userList() const { return m_users; }
    QLineEdit* passwordBox() const { return m_password; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The default button: the password given, as Enter gives it.
    QPushButton* acceptButton() const { return m_accept; }

    // What leaving the two controls does (the focus changes call these).
    void leavePassword();
    void leaveUserList();

    // Esc and "Отказ" wait while a password is being checked.
    void reject() override;

private:
    // frame::Login::tryPassword off the UI thread.
    frame::Login::Result check(const std::string& entry, bool attempt);
    void chooseUser(int index);
    void focusMoved(QWidget* from, QWidget* to);
    void fail();

    frame::ZFormc& m_zformc; // not owned
    std::unique_ptr<frame::Login> m_login;
    // Owned by the dialog.
    QComboBox* m_users = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_accept = nullptr;
    bool m_checking = false; // a password check is running
};

} // namespace kb::app
