/*
 * Runs the report from layout text to finished PDF and checks the result with outside tools, then
 * drives the preview dialog and the font metrics. A small payslip layout is paginated over rows
 * made in the tests, written by writePdfFile and read back with pdftotext, qpdf and pdfinfo, which
 * must be installed. One test writes enough pages for the painting in parts, the others stay on
 * one page. The dialog test needs a QApplication and replaces the prompter and the mailer with
 * recorders.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "platform/pdf.h"
#include "platform/process.h"
#include "report/layout.h"
#include "report/paginate.h"
#include "report/ui/page_painter.h"
#include "report/ui/report_preview.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::report {
namespace {

namespace fs = std::filesystem;

// Sizes are in millimetres. Of the 105 mm height the margins leave 89 and the footer takes 5, so
// at most 12 detail rows of 7 mm fit on a page. The footer's page numbers let a test recognise
// each page after the parts are joined.
const char* const PayslipLayout = R"(page width=148 height=105 left=8 right=8 top=8 bottom=8
band title height=10
  text x=0 y=0 w=132 h=8 size=14 bold align=center : "Фиш за заплата " + cMesec
end
band detail height=7
  box x=0 y=0 w=132 h=7
  text x=2 y=1 w=80 h=5 : zkName
  text x=90 y=1 w=40 h=5 align=right : STR(nSuma, 10, 2)
end
band pagefooter height=5
  pageno x=0 y=0 w=132 h=4 size=8 align=right : "стр. {p} от {n}"
end
)";

// The payslip layout over rows of zkName and nSuma.
Document payslipsOf(const std::vector<std::pair<std::string, double>>& persons)
{
    expr::Procedures procedures;
    expr::Evaluator evaluator(procedures);
    expr::Computation vars;
    // Supplies the variable that the title band's expression reads; env only points to vars, so
    // vars must live until paginate returns.
    vars.set("cMesec", "Март'2016г.");
    expr::Environment env;
    env.setComputation(&vars);
    RowList rows;
    for (const auto& [name, sum] : persons) {
        auto& r = rows.rows.emplace_back();
        r.set("zkName", name);
        r.set("nSuma", sum);
    }
    // The same font metrics as in production, so the line breaks match what the painter draws.
    const QtTextMetrics metrics;
    return paginate(parseLayout("FishMes", PayslipLayout), rows, evaluator, env, metrics);
}

Document payslips()
{
    return payslipsOf({{"Иван Петров Иванов", 1234.5}, {"Мария Георгиева", 987.0}});
}

// The file name must follow the options, and the final "-" sends the text to standard output,
// where it is captured.
process::Result pdftotext(const fs::path& file, std::vector<std::string> options)
{
    options.push_back(file.string());
    options.push_back("-");
    process::Options o;
    o.captureOutput = true;
    return process::run("pdftotext", options, o);
}

// A missing file gives an empty string, so the comparison fails rather than passing unnoticed.
// Binary mode keeps the bytes as they are, form feeds included.
std::string golden(const std::string& name)
{
    std::ifstream in(fs::path(KB_SOURCE_DIR) / "report/ui/tests/golden" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReportPdf, TextReadBackByPdftotext)
{
    kb::testing::TempDir dir;
    const fs::path file = dir.path() / "fish.pdf";
    writePdfFile(payslips(), file, {"Фишове", "", ""});
    const auto text = pdftotext(file, {"-layout"});
    ASSERT_TRUE(text.succeeded());
    if (text.output != golden("payslips.txt")) {
        // Kept in the working directory so that it can be compared with the golden text, or
        // replace it after an intended change.
        std::ofstream("payslips.actual.txt", std::ios::binary) << text.output;
        ADD_FAILURE() << "pdftotext differs from the golden text; actual in payslips.actual.txt";
    }
}

// The stored password opens the file as owner, the derived one as user: "tajna" gives "tajna1".
// Without either, pdftotext must fail.
TEST(ReportPdf, ProtectedWithTheStoredPasswordAndItPlusOne)
{
    kb::testing::TempDir dir;
    const fs::path file = dir.path() / "fish.pdf";
    writePdfFile(payslips(), file, {"Фишове", "ivan@firm.bg", "tajna"});
    process::Options o;
    o.captureOutput = true;
    const auto enc = process::run("qpdf", {"--show-encryption", "--password=tajna", file.string()}, o);
    EXPECT_NE(enc.output.find("AESv3"), std::string::npos) << enc.output;
    EXPECT_FALSE(pdftotext(file, {}).succeeded());
    EXPECT_NE(pdftotext(file, {"-upw", "tajna1"}).output.find("Мария Георгиева"), std::string::npos);
    EXPECT_NE(pdftotext(file, {"-opw", "tajna"}).output.find("Мария Георгиева"), std::string::npos);
}

// A document long enough to be painted in parts and joined: every page in
// its place, the rows in their order, the title kept, and a file qpdf finds
// sound, with and without a password.
TEST(ReportPdf, ManyPagesStayInOrder)
{
    // With at most 12 rows on a page, 2500 rows need at least 209 pages. At 64 pages a part that
    // makes 3 parts on a machine with three cores or more; with fewer cores the same checks run on
    // fewer parts.
    constexpr int Rows = 2500;
    std::vector<std::pair<std::string, double>> persons;
    for (int i = 0; i < Rows; ++i) {
        char name[32];
        // Four digits keep all names equally long, so no number is the beginning of another. The
        // text takes 17 bytes for the word and blank, 4 digits and the final zero: 22 of the 32.
        std::snprintf(name, sizeof name, "Служител %04d", i);
        persons.emplace_back(name, 1000.0 + i);
    }
    const Document doc = payslipsOf(persons);
    const std::size_t pages = doc.pages.size();
    ASSERT_GT(pages, 200u);

    kb::testing::TempDir dir;
    for (const std::string password : {"", "tajna"}) {
        SCOPED_TRACE(password);
        const fs::path file = dir.path() / (password.empty() ? "plain.pdf" : "protected.pdf");
        writePdfFile(doc, file, {"Фишове", "", password});
        // The tools' arguments: the user password first when there is one.
        const auto with = [&](std::vector<std::string> flags, std::vector<std::string> a) {
            if (!password.empty())
                a.insert(a.begin(), flags.begin(), flags.end());
            a.push_back(file.string());
            return a;
        };
        // Also computed for the empty password, but then not used, because the lambda above drops
        // the flags.
        const std::string user = pdf::userPasswordFor(password);
        process::Options o;
        o.captureOutput = true;
        const auto check = process::run("qpdf", with({"--password=" + user}, {"--check"}), o);
        EXPECT_TRUE(check.succeeded()) << check.output;
        EXPECT_EQ(process::run("qpdf", with({"--password=" + user}, {"--show-npages"}), o).output,
                  std::to_string(pages) + "\n");
        const auto info = process::run("pdfinfo", with({"-upw", user}, {}), o);
        EXPECT_NE(info.output.find("Фишове"), std::string::npos) << info.output;

        // The "-" is added after the file name that the lambda appends, as pdftotext expects its
        // output argument last.
        std::vector<std::string> toText = with({"-upw", user}, {"-layout"});
        toText.push_back("-");
        const auto text = process::run("pdftotext", toText, o);
        ASSERT_TRUE(text.succeeded());
        std::istringstream in(text.output);
        std::string pageText;
        std::size_t page = 0;
        int next = 0;
        // pdftotext ends each page with a form feed, so every read yields one page.
        while (std::getline(in, pageText, '\f') && page < pages) {
            ++page;
            EXPECT_NE(pageText.find("стр. " + std::to_string(page) + " от " + std::to_string(pages)), std::string::npos)
                << "page " << page;
            // next runs on across the pages: a row lost, doubled or swapped where two parts meet
            // breaks the sequence. Row 7 must read 0007 wherever it lands.
            for (auto at = pageText.find("Служител "); at != std::string::npos; at = pageText.find("Служител ", at + 1)) {
                char expected[32];
                std::snprintf(expected, sizeof expected, "Служител %04d", next++);
                // Stops at the first mismatch, since every later row would fail too.
                ASSERT_EQ(pageText.compare(at, std::strlen(expected), expected), 0) << "page " << page;
            }
        }
        EXPECT_EQ(page, pages);
        // Catches rows missing at the end, which the sequence alone would not show.
        EXPECT_EQ(next, Rows);
    }
}

TEST(ReportPreviewDialog, ShowsThePagesSavesAndMails)
{
    const Document doc = payslips();
    kb::test::RecordingPrompter prompter;
    struct Sent {
        fs::path file;
        std::string recipient, subject, head;
    };
    std::vector<Sent> sent;
    PdfMailer mailer = [&](const fs::path& pdf, const std::string& to, const std::string& subject) {
        std::ifstream in(pdf, std::ios::binary);
        // Filled with zero bytes, so a missing or short file cannot match the PDF signature. The
        // head is read inside the mailer because the file is gone once mail() returns.
        std::string head(5, '\0');
        in.read(head.data(), 5);
        sent.push_back({pdf, to, subject, head});
    };

    // A mailer without a recipient is not enough to enable the button.
    ReportPreview withoutRecipient(doc, {"Фишове", "", ""}, prompter, mailer);
    EXPECT_FALSE(withoutRecipient.mailButton()->isEnabled());

    ReportPreview preview(doc, {"Ведомост заплати Март 2016", "firma@firm.bg", ""}, prompter, mailer);
    EXPECT_EQ(preview.windowTitle(), QString::fromUtf8("Ведомост заплати Март 2016"));
    EXPECT_TRUE(preview.mailButton()->isEnabled());
    preview.show();
    // Lets the preview lay out and paint its pages before they are counted; the two rows fit on
    // one page.
    QApplication::processEvents();
    EXPECT_EQ(preview.previewWidget()->pageCount(), 1);
    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "report_preview.png";
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(preview.grab().save(QString::fromStdString(shot.string())));

    kb::testing::TempDir dir;
    EXPECT_TRUE(preview.savePdf(dir.path() / "saved.pdf"));
    EXPECT_TRUE(fs::exists(dir.path() / "saved.pdf"));
    // The folder does not exist, so the write fails and the exception must come back as false with
    // a Stop message.
    EXPECT_FALSE(preview.savePdf(dir.path() / "no-such-folder" / "saved.pdf"));
    EXPECT_EQ(prompter.last().icon, frame::Icon::Stop);

    preview.mail();
    // Fatal, because the lines below index sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].recipient, "firma@firm.bg");
    EXPECT_EQ(sent[0].subject, "Ведомост заплати Март 2016");
    EXPECT_EQ(sent[0].head, "%PDF-");
    EXPECT_FALSE(fs::exists(sent[0].file)); // the temporary file goes with the mail
    EXPECT_EQ(prompter.last().text, "Справката е изпратена до firma@firm.bg.");
}

// Wide bounds allow for differences between font versions but catch a wrong unit: 11 characters at
// 10 pt, an em of 3.53 mm, should take 15 to 30 mm. The comparisons check that glyph widths and
// the bold flag reach the metrics.
TEST(QtMetrics, RealFontsMeasureInMillimetres)
{
    const QtTextMetrics m;
    const Font f{"DejaVu Sans", 10};
    const double w = m.width("Иван Петров", f);
    EXPECT_GT(w, 15);
    EXPECT_LT(w, 30);
    EXPECT_GT(m.width("WWWW", f), m.width("iiii", f));
    EXPECT_NEAR(m.lineHeight(f), 4.1, 0.6); // about 1.16 em of 3.53 mm
    EXPECT_GT(m.width("Иван", {"DejaVu Sans", 10, true}), m.width("Иван", f));
}

} // namespace
} // namespace kb::report
