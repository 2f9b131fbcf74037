/*
 * Each test calls sendmail with a callback that receives the MlcsDialog and plays the user,
 * filling boxes and clicking send or cancel. Afterwards the outcome is read from the return value,
 * from the mails a local SMTP test server took in and from the files on disk. The fixture gives
 * every call the same prompter and Mlcs object, so scripted answers and the last error can be
 * reached from the test body.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/tests/smtp_test_server.h"
#include "reports/ui/mlcs_dialog.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

class Sendmail : public ::testing::Test {
protected:
    // The firm lies two levels below the temporary folder, which leaves room for a file above it
    // and for a second firm beside it. dir has to stay declared before firm, because the
    // initialiser of firm reads dir.path().
    Sendmail() : firm(dir.path() / "Prog" / "Firma1") { fs::create_directories(firm); }
    kb::testing::TempDir dir;
    fs::path firm;
    kb::test::RecordingPrompter prompter;
    Mlcs mlcs;
    const std::vector<std::string> offices = {"office@maker.bg", "support@maker.bg"};
};

TEST_F(Sendmail, CancelSendsNothing)
{
    std::string shownText;
    // An empty account is enough here, since the callback cancels before anything is sent.
    // Cancelling is no failure: the call still returns true.
    const bool r = sendmail({std::nullopt, "office@maker.bg", "Архив", "Архив на ДЕМО ООД", {}}, firm, "Демо ООД", {},
                            offices, mlcs, prompter, [&](MlcsDialog& d) {
                                shownText = d.Text->toPlainText().toStdString();
                                EXPECT_EQ(d.To->text(), "office@maker.bg;");
                                d.show();
                                const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "mlcs.png";
                                fs::create_directories(shot.parent_path());
                                EXPECT_TRUE(d.grab().save(QString::fromStdString(shot.string())));
                                d.btnCancel->click();
                            });
    EXPECT_TRUE(r);
    EXPECT_EQ(shownText, "Архив на ДЕМО ООД"); // it names the firm already
    EXPECT_FALSE(fs::exists(dir.path() / "MAILINFO.MEM"));
}

TEST_F(Sendmail, ChecksThenSendsOverSmtpAndKeepsTheFeedback)
{
    // The server listens on a port of its own choosing, which the account below takes over;
    // without a port the rest of the test would have nothing to talk to.
    kb::testing::SmtpTestServer server(dir.path() / "box");
    ASSERT_GT(server.port(), 0);
    const fs::path archive = dir.write("VL_F1.zip", "PK archive");
    SenderAccount account{"sender@maker.bg", "127.0.0.1", server.port(), false, "pass"};
    const bool r = sendmail(
        {std::nullopt, "", "Архив", "", archive}, firm, "Демо ООД", account, offices, mlcs, prompter,
        [&](MlcsDialog& d) {
            EXPECT_FALSE(d.btnSend->isEnabled()); // no recipient yet
            EXPECT_EQ(d.Text->toPlainText().toStdString(), "Фирма: Демо ООД\n"); // the box shows CR LF as one line break
            EXPECT_EQ(d.From->text(), "sender@maker.bg");
            // Calling the signal emits it directly, without a mouse event. Row 1 is the second
            // entry of offices; the repeated emission must not add the address twice.
            d.Addresses->itemDoubleClicked(d.Addresses->item(1));
            d.Addresses->itemDoubleClicked(d.Addresses->item(1)); // held already
            EXPECT_EQ(d.To->text(), "support@maker.bg;");
            EXPECT_TRUE(d.btnSend->isEnabled());
            // The line break, the < and the & are there for the two mail parts checked below: kept
            // as typed in the plain text, turned into <br>, &lt; and &amp; in the HTML.
            d.Text->setPlainText(QString::fromUtf8("Фирма: Демо ООД\nЦена < 5 & още"));
            d.FeedbackMail->setText("ivan@firm");
            d.btnSend->click();
            EXPECT_EQ(prompter.last().text, "Грешен e-mail адрес. Отстранете проблема и опитайте пак.");
            EXPECT_FALSE(d.Send);
            d.FeedbackMail->setText("");
            // With both feedback boxes empty the click asks first; the scripted No leaves the
            // dialog unsent, so the next attempt can go on in the same window.
            prompter.script({frame::Answer::No});
            d.btnSend->click();
            EXPECT_FALSE(d.Send);
            // The blanks around the address are deliberate: the mail and the next dialog must both
            // show it trimmed.
            d.FeedbackMail->setText(" ivan@firm.bg ");
            d.FeedbackPhone->setText("0888 123");
            d.btnSend->click();
            EXPECT_TRUE(d.Send);
        });
    EXPECT_TRUE(r) << mlcs.lastError();
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    // The semicolon of the To box is a separator only and does not reach the SMTP recipient.
    EXPECT_EQ(mails[0].recipients, "support@maker.bg");
    const std::string parsed = server.parsed(mails[0]);
    // The feedback follows the typed text, one line for the address and one for the phone, and the
    // box's single line breaks arrive as CR LF.
    EXPECT_NE(parsed.find("text/plain utf-8 None Фирма: Демо ООД\r\nЦена < 5 & още\r\n e-mail: ivan@firm.bg\r\n tel: 0888 123"),
              std::string::npos)
        << parsed;
    EXPECT_NE(parsed.find("Цена &lt; 5 &amp; още<br> e-mail: <a href=\"mailto:ivan@firm.bg\">"), std::string::npos);
    EXPECT_NE(parsed.find("application/octet-stream None VL_F1.zip PK archive"), std::string::npos);
    EXPECT_FALSE(fs::exists(firm / "temp.htm"));

    // The feedback is offered again, also for another firm of the installation.
    const fs::path other = dir.path() / "Prog" / "Firma2";
    fs::create_directories(other);
    sendmail({std::nullopt, "x@y.bg", "s", "", {}}, other, "Юг", account, offices, mlcs, prompter, [&](MlcsDialog& d) {
        EXPECT_EQ(d.FeedbackMail->text(), "ivan@firm.bg");
        EXPECT_EQ(d.FeedbackPhone->text(), "0888 123");
        d.btnCancel->click();
    });
}

TEST_F(Sendmail, DesktopComposerCannotSendUnattended)
{
    const bool r = sendmail({false, "office@maker.bg", "s", "t", {}}, firm, "Демо ООД", {}, offices, mlcs, prompter,
                            [&](MlcsDialog& d) {
                                // The default account has no sender, so the From box stays empty.
                                EXPECT_EQ(d.From->text(), "");
                                // A phone number alone counts as feedback, which keeps the click
                                // away from the question that the SMTP test answers with No.
                                d.FeedbackPhone->setText("1");
                                d.btnSend->click();
                            });
    EXPECT_FALSE(r);
}

} // namespace
} // namespace kb::reports::ui
