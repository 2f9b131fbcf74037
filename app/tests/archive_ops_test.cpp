// Archive and restore from the firm-data page of a running main window.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "app/archive_mail.h"
#include "app/firm_data_page.h"
#include "app/pages.h"
#include "desk.h"
#include "monthcycle/archive_commands.h"
#include "monthcycle/ui/my_save_form.h"
#include "platform/dbf/table.h"
#include "platform/credentials.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/tests/smtp_test_server.h"
#include "reports/ui/mlcs_dialog.h"
#include "tests/support/temp_dir.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;

// Reads the mark from the table on disk, not from the running program's state. Only live rows
// count, and the first one is taken. The firm must have the table and at least one such row, since
// neither is checked here.
bool archivedMark(const fs::path& firm)
{
    dbf::Table t = dbf::Table::open(*paths::findFile(firm, "zCnfg.DBF"));
    return std::get<bool>(t.readLiveRows()[0].value(static_cast<std::size_t>(t.requireField("c_Prik"))));
}

// Returns an action to queue before the click that opens the form: that click does not come back
// until the form is dealt with, so a later line of the test could not press the button.
ModalScript::Action runTheJob()
{
    return [](QWidget& dialog) {
        auto* form = qobject_cast<monthcycle::ui::MySaveForm*>(&dialog);
        ASSERT_NE(form, nullptr) << "the archive form";
        form->Act_Button()->click();
    };
}

class ArchiveFromThePage : public Desk {
protected:
    void SetUp() override
    {
        // The folder made here and the one named in the firm list must agree, and both must be in
        // place before start() reads the installation.
        firm1 = inst.addFirm("Firma1", demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
    }
    fs::path firm1;
};

TEST_F(ArchiveFromThePage, ArchiveAndRestoreEnableTheMonthClosing)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    window().Pageframe1()->setCurrentIndex(3);
    app::FirmDataView& view = *window().firmDataView();

    // One action for each dialog: the login took the first, this one is for the archive form.
    modal.then(runTheJob());
    prompter.clear();
    prompter.script({frame::Answer::No}); // not remembering ARXIVY\ in place of A:
    // The checks that follow count on click() returning only when the form has closed and the job
    // is done.
    view.btnArchive->click();
    ASSERT_FALSE(prompter.shown().empty());
    EXPECT_EQ(prompter.shown().front().text, monthcycle::MsgArchiveDone);
    EXPECT_FALSE(paths::glob(firm1, "ARXIVY\\VL_F001_*.ZIP").empty());
    EXPECT_TRUE(archivedMark(firm1));
    EXPECT_TRUE(window().firmDataPage()->btnClose->isEnabled());

    modal.then(runTheJob());
    // Emptied so that the count of one below covers the restore alone and not the archive's own
    // messages.
    prompter.clear();
    prompter.script({frame::Answer::Yes});
    view.btnRestore->click();
    EXPECT_EQ(prompter.shown().size(), 1u) << "only the question; a restore is not confirmed";
    // The restore also has to leave a BackUp archive in the firm's folder.
    EXPECT_FALSE(paths::glob(firm1, "BackUp\\BackUp_*.ZIP").empty());
    EXPECT_TRUE(archivedMark(firm1));
    EXPECT_TRUE(window().firmDataPage()->btnClose->isEnabled());
    EXPECT_TRUE(z().zdata) << "the firm is open again";
    EXPECT_TRUE(window().close());
}

TEST_F(ArchiveFromThePage, TheArchiveFormMailsAnArchiveThroughTheSenderAccount)
{
    modal.then(loginAs("Счетоводител", "parola"));
    ASSERT_TRUE(start());
    window().Pageframe1()->setCurrentIndex(3);
    app::FirmDataView& view = *window().firmDataView();
    kb::testing::TempDir dir;
    // Declared after the folder that holds its box, so it is destroyed before the folder is.
    kb::testing::SmtpTestServer server(dir.path() / "box");
    ASSERT_GT(server.port(), 0);
    SettingsFile settings;
    settings.set("Sender", std::string("firm@example.bg"));
    settings.set("Server", std::string("127.0.0.1"));
    // The port is known only once the server runs, so the settings are written here and not in
    // SetUp.
    settings.set("Port", Scalar(static_cast<double>(server.port())));
    settings.set("Ssl", Scalar(false));
    settings.set("Offices", std::string("office@maker.bg; support@maker.bg"));
    // This entry, not the Offices list, is what the mail form must offer as the recipient.
    settings.set("Archive", std::string("arhiv@maker.bg"));
    settings.write(z().oPath->StartDir / app::OfficeMailFile);
    platform::EncryptedFileStore store(dir.path() / "store");
    // The key is made of the same sender, server, port and Ssl values as the settings above;
    // change them together, or the password is stored under a key for another account.
    store.set(app::officeMailKey({"firm@example.bg", "127.0.0.1", server.port(), false, {}}), "pass");
    // Points to a local object, while the window lives on until the fixture is destroyed. It is
    // therefore set back to null before this test body ends.
    z().credentials = &store;

    modal.then(runTheJob());
    prompter.script({frame::Answer::No});
    view.btnArchive->click();
    ASSERT_TRUE(archivedMark(firm1));

    // The restore form lists the archive: mailed, then the form closed.
    std::string attached;
    modal.then([&](QWidget& dialog) {
        auto* form = qobject_cast<monthcycle::ui::MySaveForm*>(&dialog);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->eMail_Button()->isVisible());
        // Opens the mail form inside this click. The next queued action fills it in and sends, and
        // only then does the line below close the archive form.
        form->eMail_Button()->click();
        form->Close_Button()->click();
    });
    modal.then([&](QWidget& dialog) {
        auto* mail = qobject_cast<reports::ui::MlcsDialog*>(&dialog);
        ASSERT_NE(mail, nullptr) << "the e-mail form";
        // The box shows the address with a closing semicolon; the server must receive it without
        // one.
        EXPECT_EQ(mail->To->text(), QStringLiteral("arhiv@maker.bg;"));
        EXPECT_EQ(mail->From->text(), QStringLiteral("firm@example.bg"));
        // Copied out because the dialog can no longer be asked when the checks run.
        attached = mail->Attachment->text().toStdString();
        mail->FeedbackMail->setText(QStringLiteral("ivan@firm.bg"));
        mail->btnSend->click();
    });
    prompter.clear();
    prompter.script({frame::Answer::Yes, frame::Answer::Yes}); // restore, then mail the archive
    view.btnRestore->click();
    z().credentials = nullptr;
    // Zero shows that both forms came up and took their actions.
    EXPECT_EQ(modal.left(), 0u);
    for (const auto& shown : prompter.shown())
        EXPECT_NE(shown.text, monthcycle::MsgMailNotSent);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipients, "arhiv@maker.bg");
    const std::string parsed = server.parsed(mails[0]);
    EXPECT_NE(parsed.find("subject: Arxiv"), std::string::npos) << parsed;
    // Only the file name is looked for, since the form holds a whole path.
    EXPECT_NE(parsed.find(fs::path(attached).filename().string()), std::string::npos) << parsed;
    EXPECT_NE(attached.find("VL_F001_"), std::string::npos) << attached;
    EXPECT_TRUE(window().close());
}

} // namespace
} // namespace kb::test
