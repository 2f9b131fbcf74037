#include "app/z_user.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <thread>

#include "frame/prompter.h"
#include "frame/zformc.h"

namespace kb::app {

using namespace kb::frame;

ZUser::ZUser(ZFormc& zformc, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_zformc(zformc)
    , m_login(std::make_unique<Login>(zformc))
{
    setWindowTitle(QString::fromUtf8(Caption));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_users = new QComboBox(this);
    m_users->setToolTip(QString::fromUtf8(UserTip));
    for (const UserRow& u : m_login->users())
        m_users->addItem(QString::fromStdString(u.Ime).trimmed());
    m_users->setCurrentIndex(-1);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setEnabled(false);
    form->addRow(QString::fromUtf8("Потребител - Име"), m_users);
    form->addRow(QString::fromUtf8("Парола"), m_password);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    m_accept = new QPushButton(QString::fromUtf8("Вход"), this);
    m_accept->setDefault(true);
    m_accept->setEnabled(false);
    m_cancel = new QPushButton(QString::fromUtf8("Отказ"), this);
    m_cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(m_users, &QComboBox::activated, this, &ZUser::chooseUser);
    // Enter in the password box reaches the default button: one check.
    connect(m_cancel, &QPushButton::clicked, this, &ZUser::fail);
    connect(m_accept, &QPushButton::clicked, this, &ZUser::leavePassword);
    connect(qApp, &QApplication::focusChanged, this, &ZUser::focusMoved);
}

ZUser::~ZUser()
{
    // The children lose the focus while the base classes destroy them; the
    // application's focus signal must not reach this half-destroyed dialog.
    disconnect(qApp, &QApplication::focusChanged, this, &ZUser::focusMoved);
}

bool ZUser::hasUsers() const
{
    return m_login->hasUsers();
}

int ZUser::exec()
{
    if (!m_login->hasUsers()) {
        m_zformc.prompter().message(MsgNoUsers, Icon::Stop);
        lRet = false;
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

Login::Result ZUser::check(const std::string& entry, bool attempt)
{
    // The list and "Отказ" wait, the password box keeps the focus (a focus
    // change would be a leaving); the events go on, so the dialog is drawn.
    m_checking = true;
    m_users->setEnabled(false);
    m_cancel->setEnabled(false);
    m_accept->setEnabled(false);
    m_password->setReadOnly(true);
    Login::Result result = Login::Result::Wrong;
    std::exception_ptr failure;
    QEventLoop wait;
    std::thread worker([&] {
        try {
            result = m_login->tryPassword(entry, attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    m_password->setReadOnly(false);
    m_cancel->setEnabled(true);
    m_accept->setEnabled(true);
    m_users->setEnabled(true);
    m_checking = false;
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void ZUser::reject()
{
    if (!m_checking)
        QDialog::reject();
}

void ZUser::chooseUser(int index)
{
    if (index < 0 || m_checking)
        return;
    m_login->choose(static_cast<std::size_t>(index));
    m_password->clear();
    m_password->setEnabled(true);
    m_accept->setEnabled(true);
    m_password->setFocus();
}

void ZUser::focusMoved(QWidget* from, QWidget* to)
{
    // Leaving means the focus went to another control of this dialog; a box
    // or another window coming up, or the way to "Отказ", is no leaving.
    if (m_checking || !isVisible() || !to || to == m_cancel || to == m_accept || to->window() != this)
        return;
    if (from == m_password)
        leavePassword();
    else if (from == m_users && to != m_users)
        leaveUserList();
}

void ZUser::leavePassword()
{
    if (m_checking || !m_login->chosen())
        return;
    switch (check(m_password->text().toStdString(), true)) {
    case Login::Result::Success:
        lRet = true;
        accept();
        break;
    case Login::Result::Wrong:
        m_password->clear();
        m_password->setFocus();
        break;
    case Login::Result::Failed:
        m_users->clear();
        fail();
        break;
    }
}

void ZUser::leaveUserList()
{
    if (m_checking || !m_login->chosen())
        return; // nothing is compared before a user is chosen
    // A user whose password is already right (no password and an empty
    // box) logs in; otherwise nothing is counted here.
    if (check(m_password->text().toStdString(), false) == Login::Result::Success) {
        lRet = true;
        accept();
    }
}

void ZUser::fail()
{
    lRet = false;
    reject();
}

} // namespace kb::app
