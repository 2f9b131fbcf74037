/*
 * Tests the mail code from address lists and server URLs, through the composed text, to real sends
 * to a local SMTP server. Compose is compared byte for byte, while sent mails are read back from
 * the server and parsed. The last test expects each refused send to throw and to leave the
 * server's box empty.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/mail.h"
#include "platform/tests/smtp_test_server.h"
#include "tests/support/temp_dir.h"

namespace kb::mail {
namespace {

TEST(Mail, RecipientsAndUrls)
{
    // Commas and semicolons both separate addresses; blanks around them and empty items are
    // dropped.
    EXPECT_EQ(recipients(" a@b.bg; c@d.bg ,, ;"), (std::vector<std::string>{"a@b.bg", "c@d.bg"}));
    // A line break inside an address would end the SMTP command and start another.
    EXPECT_THROW(recipients("a@b.bg\r\nRCPT TO:<x@y>"), MailError);
    EXPECT_THROW(recipients("<a@b.bg>"), MailError);

    // With ssl on, port 465 speaks TLS from the first byte and so gets smtps. Port 587 starts as
    // plain smtp and changes to TLS by STARTTLS, so its URL looks like the one without ssl.
    struct Row {
        int port;
        bool ssl;
        const char* url;
    } rows[] = {{465, true, "smtps://mail.firm.bg:465"}, {587, true, "smtp://mail.firm.bg:587"},
                {25, false, "smtp://mail.firm.bg:25"}};
    for (const Row& r : rows) {
        SmtpSettings s;
        s.server = "mail.firm.bg";
        s.port = r.port;
        s.ssl = r.ssl;
        EXPECT_EQ(urlFor(s), r.url);
    }
}

TEST(Mail, ComposedTextMail)
{
    Message m;
    m.from = "zaplati@firm.bg";
    m.to = "ivan@firm.bg";
    m.subject = "Фиш 3'2016";
    m.text = "Здравей";
    // The date and the message id are arguments, so the whole text is predictable. Base64 keeps
    // the Cyrillic subject and body within ASCII.
    EXPECT_EQ(compose(m, "B", "Sun, 27 Dec 2026 10:00:00 +0000", "id@firm.bg"),
              "Date: Sun, 27 Dec 2026 10:00:00 +0000\r\n"
              "From: zaplati@firm.bg\r\n"
              "To: ivan@firm.bg\r\n"
              "Subject: =?UTF-8?B?0KTQuNGIIDMnMjAxNg==?=\r\n"
              "Message-ID: <id@firm.bg>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\n"
              "0JfQtNGA0LDQstC10Lk=\r\n");
}

TEST(Mail, SentToALocalServerWithHtmlAndAttachment)
{
    kb::testing::TempDir dir;
    kb::testing::SmtpTestServer server(dir.path() / "box");
    ASSERT_GT(server.port(), 0);
    const auto pdf = dir.write("7501011234_2016_03_A.PDF", "%PDF-1.4 bytes");

    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = server.port();
    s.ssl = false;
    s.user = "zaplati@firm.bg";
    s.password = "pass";
    Message m;
    m.from = "zaplati@firm.bg";
    m.to = "ivan@firm.bg; maria@firm.bg";
    m.subject = "Фиш 3'2016";
    m.text = "Текст";
    m.html = "<b>Текст</b>";
    m.attachment = pdf;
    send(s, m);

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    // The envelope lists the recipients one by one, while the To header below joins them with a
    // comma.
    EXPECT_EQ(mails[0].recipients, "ivan@firm.bg\nmaria@firm.bg");
    // The outer mixed part holds the alternative pair and then the attachment. Plain text comes
    // before HTML because a mail reader prefers the last alternative it can show.
    EXPECT_EQ(server.parsed(mails[0]),
              "subject: Фиш 3'2016\n"
              "to: ivan@firm.bg, maria@firm.bg\n"
              "multipart: multipart/mixed\n"
              "multipart: multipart/alternative\n"
              "text/plain utf-8 None Текст\n"
              "text/html utf-8 None <b>Текст</b>\n"
              "application/pdf None 7501011234_2016_03_A.PDF %PDF-1.4 bytes\n");
}

TEST(Mail, RefusedSendsThrow)
{
    kb::testing::TempDir dir;
    kb::testing::SmtpTestServer server(dir.path() / "box");
    ASSERT_GT(server.port(), 0);
    Message m;
    m.from = "zaplati@firm.bg";
    m.to = "ivan@firm.bg";
    m.subject = "x";

    SmtpSettings s;
    s.server = "127.0.0.1";
    s.port = server.port();
    s.ssl = true; // the server offers no STARTTLS: the mail must not go in the clear
    s.timeoutSeconds = 10;
    EXPECT_THROW(send(s, m), MailError);

    // From here on ssl is off, so the missing attachment, and then the empty recipient list, is
    // the only cause of failure.
    s.ssl = false;
    m.attachment = dir.path() / "missing.pdf";
    EXPECT_THROW(send(s, m), MailError);
    m.attachment.clear();
    m.to = " ; ";
    EXPECT_THROW(send(s, m), MailError);
    EXPECT_TRUE(server.mails().empty());
}

} // namespace
} // namespace kb::mail
