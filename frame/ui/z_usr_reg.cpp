/*
 * Drives the user register as a sequence of enabled and disabled boxes. Selecting a row opens the
 * old password box, or the name and new password boxes at once when the user has no password; a
 * matching old password opens those two. Typing in them enables the save button, and save hands
 * the texts to UserRegister, rebuilds the list and selects the saved row. A list row number serves
 * directly as the index into the register's users().
 */
#include "frame/ui/z_usr_reg.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "frame/ui/ui_action.h"
#include "frame/users.h"
#include "frame/zformc.h"

namespace kb::frame::ui {

std::unique_ptr<ZUsrReg> ZUsrReg::open(ZFormc& zformc, QWidget* parent)
{
    std::optional<UserRegister> reg = UserRegister::open(zformc);
    if (!reg)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ZUsrReg>(new ZUsrReg(zformc, std::move(*reg), parent));
}

ZUsrReg::ZUsrReg(ZFormc& zformc, UserRegister reg, QWidget* parent)
    : QDialog(parent)
    , m_zformc(zformc)
    , m_reg(std::make_unique<UserRegister>(std::move(reg)))
{
    setWindowTitle(QString::fromUtf8(Caption));
    // Controls at fixed places; the resizer keeps their share of the window.
    resize(440, 260);
    m_list = new QListWidget(this);
    m_list->setGeometry(10, 10, 200, 200);
    auto label = [this](const char* text, int top) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(220, top, 60, 24);
    };
    label("Име ", 10);
    label("Парола ", 44);
    label("Нова ", 78);
    m_name = new QLineEdit(this);
    m_name->setGeometry(280, 10, 150, 24);
    m_old = new QLineEdit(this);
    m_old->setGeometry(280, 44, 150, 24);
    m_new = new QLineEdit(this);
    m_new->setGeometry(280, 78, 150, 24);
    for (QLineEdit* box : {m_old, m_new})
        box->setEchoMode(QLineEdit::Password); // no password is ever shown
    m_newButton = new QPushButton(QString::fromUtf8("Нов"), this);
    m_newButton->setGeometry(220, 180, 100, 30);
    m_save = new QPushButton(QString::fromUtf8("Запис"), this);
    m_save->setGeometry(330, 180, 100, 30);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a box would then
    // press one of them.
    for (QPushButton* b : {m_newButton, m_save})
        b->setAutoDefault(false);
    m_save->setEnabled(false);
    m_name->setEnabled(false);
    m_old->setEnabled(false);
    m_new->setEnabled(false);
    m_resizer = std::make_unique<MyResizable>(*this);

    // itemClicked comes from the user only; setCurrentRow in selectUser and newUser does not lead
    // back here.
    connect(m_list, &QListWidget::itemClicked, this, [this] { selectUser(m_list->currentRow()); });
    // textEdited stays silent for setText and clear, so filling the boxes from code does not
    // enable the save button.
    connect(m_name, &QLineEdit::textEdited, this, &ZUsrReg::typed);
    connect(m_new, &QLineEdit::textEdited, this, &ZUsrReg::typed);
    connect(m_newButton, &QPushButton::clicked, this, &ZUsrReg::newUser);
    connect(m_save, &QPushButton::clicked, this, &ZUsrReg::save);
    m_old->installEventFilter(this);
    m_name->installEventFilter(this);
    fillList();
}

// Defined here because deleting m_reg needs the complete UserRegister, which the header only
// declares.
ZUsrReg::~ZUsrReg() = default;

void ZUsrReg::fillList()
{
    m_list->clear();
    for (const UserRow& u : m_reg->users())
        m_list->addItem(QString::fromStdString(u.Ime).trimmed());
}

void ZUsrReg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // m_resizer is null until the constructor has placed the controls.
    if (m_resizer)
        m_resizer->AdjustControls();
}

bool ZUsrReg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_old && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a context menu is not leaving the box, so nothing
        // is checked then.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leaveOldPassword();
    } else if (watched == m_old && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            leaveOldPassword();
            // The key ends here; neither the box nor the dialog gets it.
            return true;
        }
    } else if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            nameEnter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ZUsrReg::selectUser(int row)
{
    if (row < 0 || row >= static_cast<int>(m_reg->users().size()))
        return;
    m_list->setCurrentRow(row);
    m_name->setText(QString::fromStdString(m_reg->users()[static_cast<std::size_t>(row)].Ime).trimmed());
    // With a password only m_old opens, and leaveOldPassword unlocks the rest; without one m_old
    // stays shut and the other two open at once.
    const bool has = m_reg->hasPassword(static_cast<std::size_t>(row));
    m_old->setEnabled(has);
    m_name->setEnabled(!has);
    m_new->setEnabled(!has);
    // A password typed for the previous user must not be tried against this one.
    m_old->clear();
    m_new->clear();
    m_save->setEnabled(false);
}

void ZUsrReg::leaveOldPassword()
{
    const int row = m_list->currentRow();
    // A disabled m_old means a new user or one without a password, so there is nothing to check.
    if (row < 0 || !m_old->isEnabled())
        return;
    // A mismatch changes nothing and shows nothing here. UserRegister::save compares the old
    // password again, so text altered after a match is still checked.
    if (m_reg->oldPasswordMatches(static_cast<std::size_t>(row), m_old->text().toStdString())) {
        m_name->setEnabled(true);
        m_new->setEnabled(true);
        m_new->clear();
        m_name->setFocus();
    }
}

void ZUsrReg::typed()
{
    m_save->setEnabled(!m_name->text().trimmed().isEmpty());
}

void ZUsrReg::nameEnter()
{
    // With nothing to save, selecting the row again restores the stored name and the locked boxes;
    // for a new user the row is -1 and selectUser does nothing.
    if (m_save->isEnabled())
        m_save->setFocus();
    else
        selectUser(m_list->currentRow());
}

void ZUsrReg::newUser()
{
    m_list->clearSelection();
    // Clearing the selection leaves a current row behind; -1 is what save reads as a new user.
    m_list->setCurrentRow(-1);
    m_name->clear();
    m_old->clear();
    m_new->clear();
    m_old->setEnabled(false);
    m_name->setEnabled(true);
    m_new->setEnabled(true);
    m_save->setEnabled(false);
    m_name->setFocus();
}

void ZUsrReg::save()
{
    const int row = m_list->currentRow();
    const std::optional<std::size_t> index =
        row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt;
    // Stays empty both when the register refuses and when the action throws, so one test below
    // covers both.
    std::optional<std::size_t> saved;
    uiAction(m_zformc.prompter(), [&] {
        saved = m_reg->save(index, m_name->text().toStdString(), m_old->text().toStdString(),
                            m_new->text().toStdString());
    });
    if (!saved)
        return; // the reason has been shown; the boxes keep their content
    // The list is rebuilt first, because clearing it also drops the current row.
    fillList();
    selectUser(static_cast<int>(*saved));
}

} // namespace kb::frame::ui
