/*
 * Tests the login, the user register and the firm chooser against a started main window with two
 * firms. Dialogs are either opened by the program and handled by queued actions, or built directly
 * on the window's shared context and driven through their controls. Some signals are emitted by
 * hand, because Qt sends them only for a user's own input. Results are checked in the context, in
 * the recorded messages and in the users' table on disk.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "data/table_access.h"
#include "desk.h"
#include "frame/multi_firm.h"
#include "frame/ui/frm_firma.h"
#include "app/pages.h"
#include "app/z_user.h"
#include "frame/ui/z_usr_reg.h"
#include "frame/users.h"
#include "platform/password_hash.h"
#include "platform/text.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;
using app::ZUser;
using frame::ui::ZUsrReg;

// Both firms end up with the same users and passwords: the second is made without users and then
// gets a copy of the first one's table. A switch between them therefore meets the same names.
class Dialogs : public Desk {
protected:
    fs::path firm1, firm2;
    void SetUp() override
    {
        firm1 = inst.addFirm("Firma1", demoFirm());
        FirmSetup second = demoFirm();
        second.name = "Юг ЕООД";
        second.users.clear();
        firm2 = inst.addFirm("Firma2", second);
        fs::copy_file(data::tablePath(firm1, "Usrs"), firm2 / "USRS.DBF", fs::copy_options::overwrite_existing);
        inst.firmList({{"Демо ООД", "Firma1\\"}, {"Юг ЕООД", "Firma2\\"}});
    }
    // Gives the password field as it stands in the first firm's table, trimmed, or an empty string
    // when no user has the number. Numbers are trimmed too before they are compared.
    std::string storedPass(const std::string& number)
    {
        for (const frame::UserRow& u : frame::readUsers(firm1))
            if (text::trim(u.UsrNb) == number)
                return std::string(text::trim(u.Pass));
        return {};
    }
};

TEST_F(Dialogs, LoginCountsAttemptsOnlyForTheChosenUser)
{
    struct Row {
        const char* name;
        std::function<void(ZUser&)> act;
        bool lRet;
        const char* user;
    };
    const Row rows[] = {
        {"two wrong passwords, then the right one",
         [](ZUser& d) {
             // The position in the list is the argument: 0 is the accountant, who has a password,
             // and 1 the cashier, who has none.
             emit d.userList()->activated(0);
             // Three wrong passwords end the login, so after "x" and "y" the right one comes on
             // the last attempt left.
             for (const char* p : {"x", "y", "parola"}) {
                 d.passwordBox()->setText(QString::fromUtf8(p));
                 d.leavePassword();
             }
         },
         true, "Счетоводител"},
        {"Enter in the password box presses the default button: one attempt each",
         [](ZUser& d) {
             emit d.userList()->activated(0);
             // Return in the password box reaches the button only while it is the default one.
             EXPECT_TRUE(d.acceptButton()->isDefault());
             for (const char* p : {"x", "y", "parola"}) {
                 d.passwordBox()->setText(QString::fromUtf8(p));
                 // Were a key press counted twice, once for the button and once for leaving the
                 // box, "x" and "y" would make four attempts and "parola" would come too late.
                 QTest::keyClick(d.passwordBox(), Qt::Key_Return);
             }
         },
         true, "Счетоводител"},
        {"a user without a password leaves the list",
         [](ZUser& d) {
             emit d.userList()->activated(1);
             d.leaveUserList();
         },
         true, "Касиер"},
        {"leaving the list before a user is chosen compares nothing",
         [](ZUser& d) {
             d.leaveUserList();
             // No user is chosen, so there is no password to compare and the dialog stays open
             // until it is cancelled.
             d.leavePassword();
             d.cancelButton()->click();
         },
         false, ""},
        {"the third wrong password fails and empties the list",
         [](ZUser& d) {
             emit d.userList()->activated(0);
             for (const char* p : {"a", "b", "c"}) {
                 d.passwordBox()->setText(QString::fromUtf8(p));
                 d.leavePassword();
             }
             EXPECT_EQ(d.userList()->count(), 0);
         },
         false, ""},
    };
    // The program's own login comes first: it opens the firm and fills the context that the
    // dialogs below are built on.
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Emptied for each row, or the rows that expect no user would find the name left by the
        // row before.
        z().UsrIme.clear();
        ZUser dialog(z());
        EXPECT_EQ(dialog.windowTitle().toStdString(), ZUser::Caption);
        EXPECT_FALSE(dialog.passwordBox()->isEnabled());
        EXPECT_EQ(dialog.passwordBox()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.userList()->toolTip().toStdString(), ZUser::UserTip);
        // The references are good for long enough, because exec() below returns only after the
        // action has run, within the same pass of the loop.
        modal.then([&](QWidget&) { r.act(dialog); });
        dialog.exec();
        EXPECT_EQ(dialog.lRet, r.lRet);
        EXPECT_EQ(z().UsrIme, r.user);
    }
}

TEST_F(Dialogs, ThePasswordIsCheckedWhileTheEventsGoOnAndNothingReactsMeanwhile)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    z().UsrIme.clear();
    ZUser dialog(z());
    modal.then([&](QWidget&) {
        emit dialog.userList()->activated(0);
        // Each tick comes while a check runs: a second leaving, "Отказ" and
        // Esc are no attempt and no cancel.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            // Three calls that would each matter outside a check: one more attempt and two ways of
            // cancelling. If a tick during "x" or "y" counted, the login would end before "parola"
            // is tried.
            dialog.leavePassword();
            dialog.cancelButton()->click();
            dialog.reject();
        });
        tick.start(1);
        for (const char* p : {"x", "y", "parola"}) {
            dialog.passwordBox()->setText(QString::fromUtf8(p));
            // Returns when the check is over, but lets events through meanwhile, which is how the
            // timer gets its turn.
            dialog.leavePassword();
        }
        // Without a single tick the test would pass having proved nothing about what happens
        // during a check.
        EXPECT_GT(ticks, 0);
    });
    dialog.exec();
    EXPECT_TRUE(dialog.lRet); // the two wrong ones counted, not a third
    EXPECT_EQ(z().UsrIme, "Счетоводител");
}

TEST_F(Dialogs, AnOlderPlainPasswordLogsInAndIsStoredAsAHash)
{
    FirmSetup old = demoFirm();
    old.users = {{"1", "Счетоводител", "stara", true}};
    // The fixture has already made this firm with hashed passwords. It is made again under the
    // same folder name, so the firm list still fits, and before start() opens it.
    fs::remove_all(firm1);
    firm1 = inst.addFirm("Firma1", old);
    modal.then(loginAs("Счетоводител", "stara"));
    ASSERT_TRUE(start());
    // The login is all that happened since the plain password was written, so the hash must come
    // from it.
    EXPECT_TRUE(platform::isPasswordHash(storedPass("1")));
}

TEST_F(Dialogs, ChangingTheOwnPasswordAsksForTheLoginAgain)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    // Queued ahead of the login for the new password, as the register opens first.
    modal.then([&](QWidget& w) {
        // The cast to a reference throws if another dialog has come up.
        auto& reg = dynamic_cast<ZUsrReg&>(w);
        EXPECT_EQ(reg.windowTitle().toStdString(), ZUsrReg::Caption);
        EXPECT_FALSE(reg.saveButton()->isEnabled());
        EXPECT_FALSE(window().TBar()->bSrc->isEnabled()); // the toolbar is off meanwhile
        reg.selectUser(0);
        // A user with a password gives the old one first.
        EXPECT_TRUE(reg.oldBox()->isEnabled());
        EXPECT_FALSE(reg.nameBox()->isEnabled());
        EXPECT_FALSE(reg.newBox()->isEnabled());
        reg.oldBox()->setText(QStringLiteral("parola"));
        // Leaving the box is what compares the old password; only after that does the new one
        // become editable.
        reg.leaveOldPassword();
        EXPECT_TRUE(reg.newBox()->isEnabled());
        reg.newBox()->setText(QStringLiteral("nova"));
        // setText() does not emit textEdited(), on which the state of the save button depends.
        emit reg.newBox()->textEdited(reg.newBox()->text());
        EXPECT_TRUE(reg.saveButton()->isEnabled());
        // The answer must be ready before the click, since the question is asked inside it.
        prompter.script({frame::Answer::Yes});
        reg.saveButton()->click();
        EXPECT_EQ(prompter.last().text, frame::AskChangePassword);
        reg.reject();
    });
    modal.then(loginAs("Счетоводител", "nova")); // the next activation
    // Covers the whole sequence: the register, its closing and the new login. No action left over
    // shows that both dialogs came.
    window().firmDataPage()->btnUsers->click();
    EXPECT_EQ(modal.left(), 0u);
    // The table holds a hash, so the password is matched against it and not compared as text.
    EXPECT_TRUE(frame::passwordMatches(storedPass("1"), "nova"));
    EXPECT_TRUE(window().TBar()->bSrc->isEnabled());
    EXPECT_FALSE(window().ended());
}

TEST_F(Dialogs, RegisterAddsAUserWithTheNextNumber)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    // Opened without a modal loop, so no action is queued and the test works on the controls
    // directly.
    std::unique_ptr<ZUsrReg> reg = ZUsrReg::open(z());
    ASSERT_NE(reg, nullptr);
    reg->newUser();
    // A new user has no old password to give.
    EXPECT_FALSE(reg->oldBox()->isEnabled());
    EXPECT_TRUE(reg->nameBox()->isEnabled());
    reg->nameBox()->setText(QStringLiteral("   "));
    emit reg->nameBox()->textEdited(reg->nameBox()->text());
    EXPECT_FALSE(reg->saveButton()->isEnabled()); // blanks only
    reg->nameBox()->setText(QString::fromUtf8("Личен състав"));
    emit reg->nameBox()->textEdited(reg->nameBox()->text());
    reg->newBox()->setText(QStringLiteral("tajna"));
    // click() does nothing on a disabled button, so the third entry below also shows that the name
    // alone was enough to enable it.
    reg->saveButton()->click();
    ASSERT_EQ(reg->list()->count(), 3);
    EXPECT_EQ(reg->list()->currentItem()->text().toStdString(), "Личен състав");
    const auto users = frame::readUsers(firm1);
    ASSERT_EQ(users.size(), 3u);
    // The demo firm has users 1 and 2, so the new one gets 3.
    EXPECT_EQ(text::trim(users[2].UsrNb), "3");
    EXPECT_TRUE(frame::passwordMatches(users[2].Pass, "tajna"));

    // The controls follow the window.
    reg->show();
    // Measured after show(), when the controls have their places in the window.
    const QRect before = reg->list()->geometry();
    reg->resize(reg->width() * 2, reg->height());
    // Lets pending events, the resize among them, be handled before the width is read.
    QApplication::processEvents();
    EXPECT_EQ(reg->list()->width(), before.width() * 2);
}

TEST_F(Dialogs, RegisterWithoutAUsersTableDoesNotOpen)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    // The first firm's table stays whole; the register must look in the firm that is open now.
    window().switchFirm(2);
    fs::remove(firm2 / "USRS.DBF");
    prompter.clear();
    // The failure is told to the user in a message and to the caller by a null result.
    EXPECT_EQ(ZUsrReg::open(z()), nullptr);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().text, frame::MsgNoAccess);
    EXPECT_EQ(prompter.last().title, frame::TitleStop);
}

TEST_F(Dialogs, TheFirmChooserSwitchesAndDeletes)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    ASSERT_NE(window().TBar()->ChFrm, nullptr);
    EXPECT_EQ(window().TBar()->ChFrm->text().toStdString(), "Фирма");
    EXPECT_EQ(window().TBar()->ChFrm->toolTip().toStdString(), "Смяна на фирмата");

    // "Избор" of the second firm.
    modal.then([&](QWidget& w) {
        auto& chooser = dynamic_cast<frame::ui::FrmFirma&>(w);
        EXPECT_EQ(chooser.windowTitle().toStdString(), frame::ui::FrmFirma::Caption);
        EXPECT_EQ(chooser.list()->count(), 2);
        EXPECT_FALSE(chooser.chooseButton()->isEnabled());
        chooser.list()->setCurrentRow(1);
        // setCurrentRow() only moves the selection; the buttons follow the click, which is emitted
        // by hand.
        emit chooser.list()->itemClicked(chooser.list()->item(1));
        EXPECT_TRUE(chooser.deleteButton()->isEnabled());
        chooser.chooseButton()->click();
    });
    window().TBar()->ChFrm->click();
    // Rows count from 0 and firms from 1, so row 1 is firm 2.
    EXPECT_EQ(z().oPath->DirData, 2);
    EXPECT_EQ(z().firmFolder, firm2);

    // Deleting the other firm after the two questions.
    modal.then([&](QWidget& w) {
        auto& chooser = dynamic_cast<frame::ui::FrmFirma&>(w);
        // Firm 1 is no longer the open one after the switch above.
        chooser.list()->setCurrentRow(0);
        emit chooser.list()->itemClicked(chooser.list()->item(0));
        prompter.script({frame::Answer::Yes, frame::Answer::Yes});
        chooser.deleteButton()->click();
        // The list is already shorter while the dialog is open, and with nothing chosen both
        // buttons are off again.
        EXPECT_EQ(chooser.list()->count(), 1);
        EXPECT_FALSE(chooser.chooseButton()->isEnabled());
        EXPECT_FALSE(chooser.deleteButton()->isEnabled());
        // Closes the chooser only; the deletion has been carried out and stays.
        chooser.cancelButton()->click();
    });
    window().TBar()->ChFrm->click();
    // Br has gone from two firms to one.
    EXPECT_EQ(z().oPath->Br, 1);
    EXPECT_EQ(prompter.shown()[prompter.shown().size() - 2].title, frame::TitleDeleteFirm);
    // With a single firm left there must be no stored choice of firm.
    EXPECT_FALSE(fs::exists(inst.root() / "CURFIRM.MEM"));
    EXPECT_TRUE(fs::exists(firm1 / "ZDATA.DBC")); // the folder stays
    // The firm button stays until the next start.
    EXPECT_NE(window().TBar()->ChFrm, nullptr);
}

} // namespace
} // namespace kb::test
