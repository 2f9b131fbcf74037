/*
 * Checks how finished documents leave the program: who receives a mail, how PDF files are named
 * and split per employment, and what the feedback mail dialog accepts and writes. The PDF runs use
 * PdfRunTest, which replaces evaluation, naming, pagination, passwords and deletion with small
 * functions whose results can be foreseen. Rows pass through grouping, naming, pagination and
 * writing, and the written file then goes to the send function. FileOutput, the recording prompter
 * and the list of deleted names keep what happened, and the tests compare it with the returned
 * counts. One case sends over SMTP to a local server, so the attachment can be compared with the
 * file on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/tests/smtp_test_server.h"
#include "reports/mlcs.h"
#include "reports/output_stage.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

namespace fs = std::filesystem;

// Each row changes what decides the recipient. The person gets the mail when a person is selected,
// the document is of a personal kind and there is an address before the colon; otherwise it goes
// to the firm and the subject gains month and year. With automatic mail off, address and password
// stay empty but the subject remains.
TEST(RetMlPsSb, RecipientPasswordAndSubject)
{
    struct Row {
        const char* name;
        bool autoMl;
        bool personSelected;
        const char* personMail;
        int kind;
        MailChoice expected;
    } rows[] = {
        {"automatic mail off", false, true, "ivan@firm.bg", 22, {"", "", "Трудов договор"}},
        {"person document to the person", true, true, "ivan@firm.bg:old", 22, {"ivan@firm.bg", "лична", "Трудов договор"}},
        {"sheet goes to the firm", true, true, "ivan@firm.bg", 7, {"firma@firm.bg", "фирмена", "Трудов договор Март 2016"}},
        {"unit selected: the firm", true, false, "ivan@firm.bg", 22, {"firma@firm.bg", "фирмена", "Трудов договор Март 2016"}},
        {"person without address: the firm", true, true, " : x", 2, {"firma@firm.bg", "фирмена", "Трудов договор Март 2016"}},
    };
    for (const Row& r : rows) {
        MailInputs in;
        in.autoMl = r.autoMl;
        in.personSelected = r.personSelected;
        in.personMail = r.personMail;
        // The two password functions return different words, so the expected password also shows
        // which one was used.
        in.personPassword = [] { return std::string("лична"); };
        in.firmMail = "firma@firm.bg";
        in.firmPassword = [] { return std::string("фирмена"); };
        in.monthName = "Март";
        in.year = 2016;
        const MailChoice c = chooseMail(r.kind, "Трудов договор", in);
        EXPECT_EQ(c.address, r.expected.address) << r.name;
        EXPECT_EQ(c.password, r.expected.password) << r.name;
        EXPECT_EQ(c.subject, r.expected.subject) << r.name;
    }
    // A document without a title gives an empty subject.
    MailInputs off;
    EXPECT_EQ(chooseMail(7, std::nullopt, off).subject, "");
}

// The part after the last underscore is raised: a letter moves to the next one, and a number grows
// with its carry, so 09 becomes 10. Without an underscore, "fish" becomes "g": the first letter is
// raised and the rest dropped. The Cyrillic case needs a step by whole letter, since such a letter
// takes two bytes in UTF-8.
TEST(PdfRun, RaisedNamesForTheSameFile)
{
    EXPECT_EQ(raiseLastPart("7501011234_2016_03_A"), "7501011234_2016_03_B");
    EXPECT_EQ(raiseLastPart("7501011234_2016_03_B"), "7501011234_2016_03_C");
    EXPECT_EQ(raiseLastPart("fish_1"), "fish_2");
    EXPECT_EQ(raiseLastPart("fish_09"), "fish_10");
    EXPECT_EQ(raiseLastPart("fish"), "g"); // no '_': the whole name is the last part
    EXPECT_EQ(raiseLastPart("фиш_А"), "фиш_Б");
}

// Writes a small stand-in PDF for each document, so the mails can be checked
// against the file's bytes.
class FileOutput final : public report::ReportOutput {
public:
    void preview(const report::Document&, const report::OutputOptions&) override {}
    void writePdf(const report::Document& doc, const fs::path& file, const report::OutputOptions& o) override
    {
        // A name that begins with FAIL stops before the file is opened or recorded, so a failed
        // document leaves no trace in the folder or in written.
        if (file.filename().string().rfind("FAIL", 0) == 0)
            throw std::runtime_error("Файлът " + file.filename().string() + " не може да се създаде.");
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before it is mailed. The text holds the page count and whether there was a
        // password, which lets a test check both from the file.
        std::ofstream(file, std::ios::binary) << "%PDF-1.4 " << file.filename().string() << " pages "
                                              << doc.pages.size() << " password " << (o.password.empty() ? "no" : "yes");
        written.push_back({file.filename().string(), o.password});
    }
    std::vector<std::pair<std::string, std::string>> written; // file, password
};

struct Payslip {
    const char* egn;
    const char* parent;
    const char* name;
    const char* mail;
};

// Builds the rows of a payslip report. The kind of insurance is the same throughout, so two rows
// belong to one employment when unit and person agree. Names get trailing spaces, as from a
// fixed-width field, and the messages must show them trimmed.
report::RowList payslipRows(std::initializer_list<Payslip> list)
{
    report::RowList rows;
    for (const Payslip& p : list) {
        auto& r = rows.rows.emplace_back();
        r.set("zpEgn", std::string(p.egn));
        r.set("zpParent", std::string(p.parent));
        r.set("zpVidOsig", std::string("01"));
        r.set("Ime", std::string(p.name) + "   ");
        r.set("zkMail", std::string(p.mail));
    }
    return rows;
}

// Reads in binary mode so the bytes compare equal to those written and mailed.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PdfRunTest : public ::testing::Test {
protected:
    // The result holds a pointer to out and, through its functions, to the fixture, so both must
    // outlive it. Tests replace single functions afterwards and set send themselves, as it is not
    // filled in here.
    PdfRunServices services(FileOutput& out)
    {
        PdfRunServices s;
        s.output = &out;
        s.prompter = &prompter;
        // The grouping expression of the default template over the test's fields.
        s.evaluate = [](const std::string& expression, const expr::FieldSource& row) {
            // What arrives must be the text inside #KEY( ), without the rest of the file name
            // template.
            EXPECT_EQ(expression, "zpParent+zpEgn+zpVidOsig");
            data::Value a, b, c;
            row.get("ZPPARENT", a);
            row.get("ZPEGN", b);
            row.get("ZPVIDOSIG", c);
            return data::Value(a.asText() + b.asText() + c.asText());
        };
        // The unit is left out of the name, so two employments of one person ask for the same
        // file, and the run has to raise the second name.
        s.fileName = [](const std::string&, const expr::FieldSource& row) {
            data::Value egn;
            row.get("ZPEGN", egn);
            return egn.asText() + "_2016_03_A";
        };
        // One page per row makes the page count equal to the number of rows that were grouped
        // together.
        s.paginate = [](const report::RowSource& rows) {
            report::Document d;
            d.pages.resize(rows.size());
            return d;
        };
        s.passwordOf = [](const std::string& egn) { return egn == "7501011234" ? std::string("tajna") : std::string(); };
        // Deletes the file for real and notes its name, so a test can check both the folder and
        // the list.
        s.trash = [this](const fs::path& f) {
            trashed.push_back(f.filename().string());
            return std::filesystem::remove(f);
        };
        return s;
    }

    kb::testing::TempDir dir;
    kb::test::RecordingPrompter prompter;
    std::vector<std::string> trashed;
};

TEST_F(PdfRunTest, FilesPerEmploymentMailedToThoseWithAnAddress)
{
    kb::testing::SmtpTestServer server(dir.path() / "box");
    ASSERT_GT(server.port(), 0);
    const fs::path folder = dir.path() / "PDF";
    fs::create_directories(folder);

    FileOutput out;
    PdfRunServices s = services(out);
    Mlcs mlcs;
    // The settings are written and read back, so the mails below depend on what was stored. The
    // key made from them has the sender and the server but no port.
    writePayslipMailSettings(dir.path(), {0, "127.0.0.1", server.port(), false, "zaplati@firm.bg"});
    const PayslipMailSettings mail = readPayslipMailSettings(dir.path());
    EXPECT_EQ(payslipMailKey(mail), "payslip-smtp:zaplati@firm.bg@127.0.0.1");
    s.send = [&](const std::string& to, const std::string& subject, const fs::path& pdf) {
        return sendPayslip(mlcs, mail, "pass", to, subject, pdf);
    };
    // Four rows give three keys: the first two share _1750101123401, the third has _2750101123401
    // and the fourth _1800202000001. Three files follow, but two mails, because the last person
    // has no address.
    const report::RowList rows = payslipRows({
        {"7501011234", "_1", "Иван Петров", "ivan@firm.bg:stara"},
        {"7501011234", "_1", "Иван Петров", "ivan@firm.bg:stara"}, // the same payslip's second row
        {"7501011234", "_2", "Иван Петров", "ivan@firm.bg"},
        {"8002020000", "_1", "Мария Георгиева", ""},
    });
    PdfRunOptions o;
    o.folder = folder;
    o.pdfFile = "#KEY(zpParent+zpEgn+zpVidOsig)#EGN(zpEgn)_#GD_#MC_A";
    o.mail = true;
    o.reportMissingMail = true;
    const PdfRunResult r = runPdfPerPerson(rows, o, s, "Фишове", 3, 2016);

    EXPECT_EQ(r.files, 3);
    EXPECT_EQ(r.mails, 2);
    ASSERT_EQ(out.written.size(), 3u);
    EXPECT_EQ(out.written[0], (std::pair<std::string, std::string>{"7501011234_2016_03_A.PDF", "tajna"}));
    // The second employment would have the name ending in _A again, so it gets _B; its password is
    // the same because it is looked up by person.
    EXPECT_EQ(out.written[1], (std::pair<std::string, std::string>{"7501011234_2016_03_B.PDF", "tajna"}));
    EXPECT_EQ(out.written[2], (std::pair<std::string, std::string>{"8002020000_2016_03_A.PDF", ""}));
    // Two pages show that both rows of the first employment went into one file.
    EXPECT_EQ(slurp(folder / "7501011234_2016_03_A.PDF"), "%PDF-1.4 7501011234_2016_03_A.PDF pages 2 password yes");

    const auto& shown = prompter.shown();
    ASSERT_EQ(shown.size(), 2u);
    // The missing address is reported during the run and the totals come after it. The file for
    // that person is still made.
    EXPECT_EQ(shown[0].text, "Няма въведен eMail адрес на Мария Георгиева с ЕГН: 8002020000.");
    EXPECT_EQ(shown[0].icon, frame::Icon::Exclamation);
    EXPECT_EQ(shown[1].title, "Резултат от обработката");
    EXPECT_EQ(shown[1].icon, frame::Icon::None);
    EXPECT_EQ(shown[1].text, "Създадени 3 файла в папка " + folder.string() +
                                 "/. Изпратени по електронна поща 2 фиша.");

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 2u);
    // The mails arrive in the order of the files. The recipient has lost the colon and the text
    // after it, and the attachment must hold the same bytes as the file in the folder.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string file = i == 0 ? "7501011234_2016_03_A.PDF" : "7501011234_2016_03_B.PDF";
        EXPECT_EQ(mails[i].recipients, "ivan@firm.bg");
        EXPECT_EQ(server.parsed(mails[i]), "subject: Фиш 3'2016\n"
                                           "to: ivan@firm.bg\n"
                                           "multipart: multipart/mixed\n"
                                           "text/plain utf-8 None \n"
                                           "application/pdf None " + file + " " + slurp(folder / file) + "\n");
    }
}

TEST_F(PdfRunTest, RefusedMailsAndFailedFilesAreNotCounted)
{
    const fs::path folder = dir.path() / "PDF";
    fs::create_directories(folder);
    // Three of these are kinds of file that deleteOld removes, whatever the case of the extension
    // here; the text file has to survive.
    for (const char* old : {"old.pdf", "x.EDOX", "y.p7s", "keep.txt"})
        dir.write(std::string("PDF/") + old, "old");
    FileOutput out;
    PdfRunServices s = services(out);
    s.fileName = [](const std::string&, const expr::FieldSource& row) {
        data::Value egn;
        row.get("ZPEGN", egn);
        return (egn.asText() == "1" ? "FAIL_" : "ok_") + egn.asText();
    };
    // Stands for a server that refuses each mail: the file still counts, the mail does not.
    s.send = [](const std::string&, const std::string&, const fs::path&) { return false; };
    PdfRunOptions o;
    o.folder = folder;
    o.pdfFile = "#KEY(zpParent+zpEgn+zpVidOsig)x";
    o.deleteOld = true;
    o.mail = true;
    const PdfRunResult r = runPdfPerPerson(payslipRows({{"1", "_1", "А", "a@b.bg"}, {"2", "_1", "Б", "b@b.bg"}}), o, s,
                                           "Фишове", 12, 2016);
    // The order in which a folder is listed is not fixed, so the names are sorted before they are
    // compared.
    std::sort(trashed.begin(), trashed.end());
    EXPECT_EQ(trashed, (std::vector<std::string>{"old.pdf", "x.EDOX", "y.p7s"}));
    EXPECT_TRUE(fs::exists(folder / "keep.txt"));
    // The first person's file fails, and the run reports it and goes on to the second, so one file
    // is counted. The refused mail brings no message of its own from the run.
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(r.mails, 0);
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].text, "Файлът FAIL_1.PDF не може да се създаде.");
    // One file takes the singular wording, and so does a count of zero mails.
    EXPECT_EQ(prompter.last().text, "Създаден 1 файл в папка " + folder.string() +
                                        "/. Изпратен по електронна поща 0 фиш.");
}

TEST(Mlcs, DialogRulesBodiesAndSharedFeedback)
{
    kb::test::RecordingPrompter prompter;
    // This address has an @ but no dot. The next one has both in odd places and passes, so the
    // check is a loose one and does not prove that an address exists.
    EXPECT_FALSE(feedbackAccepted("ivan@firm", "", prompter));
    EXPECT_EQ(prompter.last().text, "Грешен e-mail адрес. Отстранете проблема и опитайте пак.");
    EXPECT_TRUE(feedbackAccepted(".ivan@", "", prompter));
    // With neither address nor phone the user is asked, with No as the default. The scripted
    // answers are used in order: No refuses the first call and Yes accepts the second.
    prompter.script({frame::Answer::No, frame::Answer::Yes});
    EXPECT_FALSE(feedbackAccepted(" ", " ", prompter));
    EXPECT_EQ(prompter.last().defaultAnswer, frame::Answer::No);
    EXPECT_TRUE(feedbackAccepted("", "", prompter));

    // The firm's name is found regardless of case, so no second line with it is added.
    EXPECT_EQ(withFirmLine("Архив на ФИРМА ООД", "Фирма ООД"), "Архив на ФИРМА ООД");
    EXPECT_EQ(withFirmLine("", "Фирма ООД"), "Фирма: Фирма ООД\r\n");
    EXPECT_EQ(plainBody(" Ред 1\r\nРед 2 ", "a@b.bg", "0888"), "Ред 1\r\nРед 2\r\n e-mail: a@b.bg\r\n tel: 0888");
    // Markup characters are escaped before line breaks become tags, otherwise the tags themselves
    // would be escaped. An empty phone leaves out its line.
    const std::string html = htmlBody("a<b & \"c\"\r\nd", "a@b.bg", "");
    EXPECT_NE(html.find("<body>a&lt;b &amp; &quot;c&quot;<br>d<br> e-mail: <a href=\"mailto:a@b.bg\">a@b.bg</a><br>"
                        "</body>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("charset=utf-8"), std::string::npos);

    kb::testing::TempDir dir;
    // The details are kept two levels above the firm's folder, so firms side by side share them.
    // Firma2 is never created, which shows that reading does not need the folder itself.
    const fs::path firm = dir.path() / "Prog" / "Firma1";
    fs::create_directories(firm);
    writeMailInfo(firm, {"ivan@firm.bg", "0888 123"});
    EXPECT_TRUE(fs::exists(dir.path() / "MAILINFO.MEM"));
    const FeedbackInfo back = readMailInfo(dir.path() / "Prog" / "Firma2");
    EXPECT_EQ(back.mail, "ivan@firm.bg");
    EXPECT_EQ(back.phone, "0888 123");

    Mlcs mlcs;
    EXPECT_FALSE(mlcs.sendmapi(false, "a@b.bg", "x", ""));
    EXPECT_FALSE(mlcs.lRet);
    // Nothing is expected to listen on this port, so the sending fails and leaves an error text,
    // which must not contain the password.
    EXPECT_FALSE(mlcs.sendcdo("a@b.bg", "x", "", "", {}, "z@b.bg", "secret-pass", "127.0.0.1", 1, false));
    EXPECT_EQ(mlcs.lastError().find("secret-pass"), std::string::npos);
}

} // namespace
} // namespace kb::reports
