/*
 * Answers the modal dialogs that block a test: a timer keeps firing inside their event loops,
 * finds the waiting dialog and runs the next queued action on it. Actions must therefore be queued
 * before the call that opens the dialog, in the order the dialogs appear. The fixture builds the
 * main window on a test installation and passes its message boxes through a hook to the recorder,
 * where the test scripts answers and reads the texts back.
 */
#include "desk.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "frame/structure_upgrade.h"
#include "app/z_user.h"

namespace kb::test {

ModalScript::ModalScript()
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

ModalScript::~ModalScript()
{
    EXPECT_EQ(m_actions.size(), 0u) << "dialogs expected but never opened";
}

void ModalScript::poll()
{
    QWidget* dialog = QApplication::activeModalWidget();
    // The timer fires again while an action is still running; comparing with m_last keeps one
    // dialog from using up several actions.
    if (!dialog || dialog == m_last || !dialog->isVisible())
        return;
    // A dialog opened from another's action: the one under it is handled
    // already and must not count as new when this one closes.
    QPointer<QWidget> under = m_last;
    // With form A open and B opened from A's action, `under` is A. When B's action ends m_last
    // goes back to A, so A, active again, takes no new action.
    m_last = dialog;
    ++m_seen;
    if (m_actions.empty()) {
        ADD_FAILURE() << "an unexpected dialog: " << dialog->windowTitle().toStdString();
        // Closed so that its event loop ends and the test fails instead of hanging.
        dialog->close();
        return;
    }
    Action action = std::move(m_actions.front());
    m_actions.pop_front();
    // Run after the dialog's own start-up, outside this timer's call.
    QTimer::singleShot(0, dialog, [this, dialog, under, action = std::move(action)] {
        action(*dialog);
        if (m_last == dialog)
            m_last = under; // the same dialog may wait again (another attempt)
    });
}

namespace {

app::ZUser& asLogin(QWidget& w)
{
    auto* login = dynamic_cast<app::ZUser*>(&w);
    if (!login)
        throw std::runtime_error("not the login dialog: " + w.windowTitle().toStdString());
    return *login;
}

void choose(app::ZUser& login, const std::string& user)
{
    const int index = login.userList()->findText(QString::fromStdString(user));
    // Leaves only this function; the calling action goes on.
    ASSERT_GE(index, 0) << user;
    login.userList()->setCurrentIndex(index);
    // Qt emits activated() for a user's choice only, not for setCurrentIndex(), so it is emitted
    // by hand.
    emit login.userList()->activated(index);
}

} // namespace

ModalScript::Action loginAs(std::string user, std::string password)
{
    return [user, password](QWidget& w) {
        app::ZUser& login = asLogin(w);
        choose(login, user);
        if (!login.isVisible())
            return; // a user without a password is in already
        login.passwordBox()->setText(QString::fromStdString(password));
        login.leavePassword();
    };
}

ModalScript::Action wrongPasswords(std::string user, int times)
{
    return [user, times](QWidget& w) {
        app::ZUser& login = asLogin(w);
        choose(login, user);
        // Stops early once the dialog has closed itself.
        for (int i = 0; i < times && login.isVisible(); ++i) {
            login.passwordBox()->setText(QStringLiteral("грешна%1").arg(i));
            login.leavePassword();
        }
    };
}

ModalScript::Action cancelDialog()
{
    return [](QWidget& w) {
        if (auto* login = dynamic_cast<app::ZUser*>(&w)) {
            login->cancelButton()->click();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(&w))
            dialog->reject();
    };
}

void HookPrompter::showMessage(std::string_view text, std::string_view title, frame::Icon icon)
{
    // Called before the box is recorded, so the hook does not yet find it in shown().
    if (onMessage)
        onMessage(text);
    m_inner.message(text, icon, title);
}

frame::Answer HookPrompter::askYesNo(std::string_view text, std::string_view title, frame::Icon icon,
                                     frame::Answer defaultAnswer)
{
    if (onMessage)
        onMessage(text);
    return m_inner.ask(text, defaultAnswer, icon, title);
}

std::unique_ptr<frame::Progress> HookPrompter::openProgress(std::string_view caption)
{
    return m_inner.progress(caption);
}

Desk::Desk()
    : inst(::testing::UnitTest::GetInstance()->current_test_info()->name())
{
}

Desk::~Desk()
{
    // The window goes first, while the prompter, shell and installation it uses still exist.
    m_window.reset();
}

void Desk::startOnDemoFirm(std::filesystem::path& firm)
{
    firm = inst.addFirm("Firma1", demoFirm());
    inst.firmList({{"Демо ООД", "Firma1\\"}});
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    prompter.clear();
}

bool Desk::start(std::optional<std::string> argument)
{
    app::StartOptions options;
    options.startDir = inst.root();
    options.installRoot = inst.root();
    options.argument = std::move(argument);
    // On a second start the new window is built before the old one is destroyed.
    m_window = std::make_unique<app::MainWindow>(hook, shell, options);
    return m_window->start();
}

std::vector<std::string> Desk::texts() const
{
    std::vector<std::string> out;
    for (const Shown& s : prompter.shown())
        if (s.text.rfind(frame::MsgUpgradeLeft, 0) != 0)
            out.push_back(s.text);
    return out;
}

} // namespace kb::test
