// The employment documents of the reports page on the demo firm: the
// contract's dialog (screenshot), its document made from the shipped
// template and opened, converted by LibreOffice with no placeholder left.

#include <gtest/gtest.h>

#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <unistd.h>

#include "desk.h"
#include "frame/currency.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "personnel/ui/frm_agreements.h"
#include "personnel/ui/frm_orders.h"
#include "personnel/ui/frm_tr_dog.h"
#include "report/layout.h"
#include "report/ui/report_preview.h"
#include "platform/docx.h"
#include "platform/process.h"
#include "data/table_access.h"
#include "frame/multi_firm.h"
#include "frame/zpbl.h"
#include "reports/payslips.h"
#include "reports/report_services.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"
#include "reports/ui/reports_page.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

// Runs the reports page end to end on a demo firm and checks what the user would get: a document
// opened, a preview printed or a message shown. A test first queues its answers to the modal
// dialogs, then runs a report kind through the page's dispatcher, which meets those answers in the
// order they were queued. The shell and the prompter keep everything opened or shown during the
// test, so the checks compare counts before and after a run or look at the last entry. Produced
// files are read back as docx text, as PDF text, or both. The last tests leave the dispatcher out
// and load the layouts or build the civil contract's dialog directly.
struct WordPage : public ::testing::Test {
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets the null `page`.
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        demo.open();
        page = std::make_unique<ReportsPage>(session.z);
        frame::ZFormc& z = session.z;
        // A fatal check, because the first element is read right below; on failure the test body
        // does not run.
        ASSERT_TRUE(z.wzPerson && !z.wzPerson->empty());
        const data::Record& first = (*z.wzPerson)[0];
        // Egn, Par and wzPersonRow together name the selected person and have to agree. Tests that
        // need somebody else go through selectPerson, which also recomputes the person's month.
        z.Egn = frame::trimmedOf(first, "zpEgn");
        z.Par = frame::trimmedOf(first, "zpParent");
        z.wzPersonRow = 0;
    }

    // The PDF text LibreOffice makes of `doc`, in a profile of this process.
    std::string pdfText(const fs::path& doc)
    {
        const fs::path out = root.path() / "pdf";
        fs::create_directories(out);
        // Needed for both processes: the converter's messages go into the failure text, and the
        // second one's output is the result itself.
        process::Options o;
        o.captureOutput = true;
        // LibreOffice locks its profile, and a second start on the same profile hands its work to
        // the instance already running. A separate one keeps the conversion independent of an
        // office open on the same desktop.
        const std::string profile = "-env:UserInstallation=file://" + (root.path() / "lo-profile").string() +
                                    "-" + std::to_string(::getpid());
        // The converter names its result after the input's stem, so X.docx becomes pdf/X.pdf; the
        // next step relies on that name. Documents of the same stem overwrite each other's PDF.
        const auto conv = process::run("soffice", {profile, "--headless", "--convert-to", "pdf", "--outdir",
                                                   out.string(), doc.string()}, o);
        EXPECT_TRUE(conv.succeeded()) << conv.output;
        // The "-" sends the text to standard output, where captureOutput picks it up, instead of
        // to a file beside the PDF.
        const auto text =
            process::run("pdftotext", {(out / (doc.stem().string() + ".pdf")).string(), "-"}, o);
        EXPECT_TRUE(text.succeeded());
        // Justified lines break anywhere: words joined by single blanks.
        std::string words;
        // Leading blanks are dropped and each later run of blanks becomes one, so "a \n\n b" gives
        // "a b"; one blank may remain at the end. Going byte by byte is right for Cyrillic, since
        // every byte of a multi-byte UTF-8 character is above the ASCII range. The form feed is
        // pdftotext's page break.
        for (const char c : text.output) {
            const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\t';
            if (!blank)
                words += c;
            else if (!words.empty() && words.back() != ' ')
                words += ' ';
        }
        return words;
    }

    // Runs `kind` to a document through the reports page: the document
    // opened, or empty (a failure) when none was made.
    fs::path runToDocument(int kind)
    {
        // The shell's list grows over the whole test, so a run is judged by the growth and not by
        // the size.
        const std::size_t before = session.shell.opened().size();
        page->dispatcher().run(kind, Output::Document, false, false, {});
        EXPECT_EQ(modal.left(), 0u);
        // Two documents from one run fail here as well as none. The failure carries the last
        // message shown, which usually tells the reason, and is not fatal, so a caller looping
        // over kinds can go on with the next.
        if (session.shell.opened().size() != before + 1) {
            ADD_FAILURE() << kind << ": "
                          << (session.prompter.shown().empty() ? "" : session.prompter.shown().back().text);
            return {};
        }
        return session.shell.opened().back().target;
    }

    // Declared before `page` on purpose of lifetime: the references below point into it, and
    // members are destroyed in reverse order, so the page goes before the session it was built on.
    test::DemoFirm demo;
    kb::testing::TempDir& root = demo.root;
    fs::path& program = demo.program;
    test::DemoSession& session = demo.session;
    kb::test::ModalScript modal;
    std::unique_ptr<ReportsPage> page;
};

TEST_F(WordPage, TheContractOfTheDemoPersonAsADocument)
{
    // Only the button's state is checked here. The loop leaves the page on kind 30, while the run
    // below passes kind 22 itself.
    for (const int kind : {22, 23, 24, 25, 30}) {
        page->setKind(kind);
        EXPECT_TRUE(page->Command3->isEnabled()) << kind;
    }
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<personnel::ui::frmTrDog*>(&w);
        // A fatal check inside a step leaves only the step, not the test; the test then goes on
        // after the dispatcher returns.
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        EXPECT_FALSE(d->Edit2->isVisible()) << "other conditions are hidden in word-processor output";
        d->Text11->setText(QStringLiteral("3"));
        // Lets Qt carry out the pending layout and paint work, so that the text just set is in the
        // screenshot.
        QApplication::processEvents();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "frm_tr_dog.png";
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
        // Last in the step, since the picture has to be taken while the dialog is still open.
        d->btnOk->click();
    });
    page->dispatcher().run(22, Output::Document, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(session.shell.opened().size(), 1u);
    const fs::path doc = session.shell.opened()[0].target;
    // A document is filed in a folder named by the person's Egn.
    EXPECT_EQ(doc.parent_path().filename().string(), session.z.Egn);
    ASSERT_FALSE(session.prompter.shown().empty());
    // rfind with position 0 can only match at the very start, so this is a test for a prefix; the
    // rest of the message, the path, is left free.
    EXPECT_EQ(session.prompter.shown().back().text.rfind("Файла с трудовия дотовор бе създаден в папка с име - ZapWord\\", 0), 0u)
        << session.prompter.shown().back().text;
    const docx::Document made = docx::Document::open(doc);
    EXPECT_EQ(made.text().find('~'), std::string::npos) << made.text();
    // The header is looked at on its own, and at(0) throws when the document has none, which fails
    // the test too.
    EXPECT_EQ(made.headerTexts().at(0).find('~'), std::string::npos);
    // The same search again on what LibreOffice renders, where a field or a frame could show text
    // that the first reading did not give.
    const std::string text = pdfText(doc);
    EXPECT_EQ(text.find('~'), std::string::npos) << text;
    EXPECT_NE(text.find("ТРУДОВ ДОГОВОР"), std::string::npos);
    EXPECT_NE(text.find("трудов стаж по специалността"), std::string::npos) << text;
}

template <class D>
D& dialog(QWidget& w)
{
    // A wrong type throws instead of using ASSERT_NE, because gtest's fatal checks only work in
    // functions returning void. The title in the message shows which dialog came out of turn.
    auto* d = qobject_cast<D*>(&w);
    if (!d)
        throw std::runtime_error("unexpected dialog " + w.windowTitle().toStdString());
    return *d;
}

TEST_F(WordPage, EveryEmploymentDocumentFromItsTemplate)
{
    // The script queues the answers for one run. Kind 24 is listed twice because the choice in its
    // first dialog decides which dialog follows and which document is made.
    struct Run {
        int kind;
        std::function<void(kb::test::ModalScript&)> script;
        const char* title; // in the produced document
    };
    const std::vector<Run> runs = {
        {23, [](kb::test::ModalScript& m) { m.then([](QWidget& w) { dialog<personnel::ui::frmDpSpr>(w).btnOk->click(); }); },
         "ДОПЪЛНИТЕЛНО СПОРАЗУМЕНИЕ"},
        {24, [](kb::test::ModalScript& m) {
             // Accepted with its default option, the choice leads to frmZpUvo.
             m.then([](QWidget& w) { dialog<personnel::ui::frmNap>(w).btnOk->click(); });
             m.then([](QWidget& w) { dialog<personnel::ui::frmZpUvo>(w).btnOk->click(); });
         }, "Да се прекрати трудовото правоотношение"},
        {24, [](kb::test::ModalScript& m) {
             m.then([](QWidget& w) {
                 auto& d = dialog<personnel::ui::frmNap>(w);
                 // The options count from zero, so this is the third one; it leads to frmPrUvo
                 // instead.
                 d.Option[2]->setChecked(true);
                 d.btnOk->click();
             });
             m.then([](QWidget& w) { dialog<personnel::ui::frmPrUvo>(w).btnOk->click(); });
         }, "желая да прекратя"},
        {25, [](kb::test::ModalScript& m) { m.then([](QWidget& w) { dialog<personnel::ui::frmZpOtp>(w).btnOk->click(); }); },
         "Да се разреши"},
        {30, [](kb::test::ModalScript& m) {
             m.then([](QWidget& w) {
                 auto& d = dialog<personnel::ui::frmGrDog>(w);
                 // At least one variant has to be ticked: the end of this test shows the same kind
                 // refused when none is.
                 d.Check1->setChecked(true);
                 d.Check2->setChecked(true);
                 EXPECT_TRUE(d.Text[5]->text().isEmpty()) << "in cash: no account";
                 d.Combo2->setCurrentIndex(0);
                 d.btnOk->click();
             });
         }, "ГРАЖДАНСКИ ДОГОВОР"},
    };
    for (const Run& run : runs) {
        // The answers must be queued before the run, because the dispatcher returns only after its
        // dialogs are done.
        run.script(modal);
        const std::size_t before = session.shell.opened().size();
        page->dispatcher().run(run.kind, Output::Document, false, false, {});
        EXPECT_EQ(modal.left(), 0u) << run.kind;
        // Fatal, since back() below would otherwise read the previous run's document and test it
        // under this kind.
        ASSERT_EQ(session.shell.opened().size(), before + 1) << run.kind << ": " << session.prompter.shown().back().text;
        const docx::Document made = docx::Document::open(session.shell.opened().back().target);
        const std::string text = made.text();
        EXPECT_EQ(text.find('~'), std::string::npos) << run.kind << "\n" << text;
        EXPECT_NE(text.find(run.title), std::string::npos) << run.kind << "\n" << text;
    }
    // The last one through LibreOffice as well.
    const std::string pdf = pdfText(session.shell.opened().back().target);
    EXPECT_EQ(pdf.find('~'), std::string::npos) << pdf;

    // A civil contract without a chosen variant is refused.
    modal.then([](QWidget& w) {
        // This step depends on the table above: its last run was kind 30 and stored its inputs,
        // which is why the button already reads "Запис". The variant ticks are not among what
        // comes back, so accepting at once is refused.
        auto& d = dialog<personnel::ui::frmGrDog>(w);
        EXPECT_EQ(d.btnLast->text().toStdString(), "Запис") << "the stored inputs shown at once";
        d.btnOk->click();
    });
    const std::size_t opened = session.shell.opened().size();
    page->dispatcher().run(30, Output::Document, false, false, {});
    EXPECT_EQ(session.shell.opened().size(), opened);
    EXPECT_EQ(session.prompter.shown().back().text, "Не сте избрали вид на документа! Опитайте отново.");
}

// The tree's person `egn` in unit `par`, with the person's month in oSm.
void selectPerson(frame::ZFormc& z, const std::string& egn, const std::string& par)
{
    // Both fields are compared because a person is identified here by egn and unit together; the
    // first match wins.
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i)
        if (frame::trimmedOf((*z.wzPerson)[i], "zpEgn") == egn && frame::trimmedOf((*z.wzPerson)[i], "zpParent") == par) {
            z.Egn = egn;
            z.Par = par;
            z.wzPersonRow = i;
            // Must follow the selection. Without it oSm would still hold the month of the person
            // selected before.
            computeListed(z, i);
            return;
        }
    // When nobody matches, the earlier selection stays and the caller continues, as FAIL leaves
    // only this function.
    FAIL() << egn << " " << par;
}

std::string twoDigits(int m)
{
    // Padded with a blank, not a zero: 4 gives " 4" and 12 gives "12". Meant for months, 1 to 12.
    return m < 10 ? " " + std::to_string(m) : std::to_string(m);
}

// Register months of the demo firm's year: the salary 001 of 3200.00 for
// 7503120443, leaving on 15.12 (months 4 to 12), and the civil contract's
// " 90" of 1500.00 in December for 9004283029.
void addRegisterMonths(frame::ZFormc& z)
{
    auto t = data::openTable(z.firmFolder, "zDodGod");
    // The year is read at the time of the call, so a test that wants another year has to set
    // CurGod first.
    const std::string year = std::to_string(z.oOb->CurGod);
    std::vector<data::Changes> rows;
    // Nine equal months, from which the tests' totals follow: 9 x 3200.00 = 28800.00 of salary, 9
    // x 2800.00 = 25200.00 taxable and 9 x 20 = 180 days. Only December carries the leaving date,
    // the 15th, and the declaration's first day without insurance is then 16.12.
    for (int m = 4; m <= 12; ++m)
        rows.push_back({{"Egn", data::Value("7503120443")}, {"Zveno", data::Value("_1")},
                        {"VidOsig", data::Value("01")}, {"God", data::Value(year)}, {"Mes", data::Value(twoDigits(m))},
                        {"ZaGod", data::Value(year)}, {"ZaMes", data::Value(twoDigits(m))},
                        {"Dlag", data::Value("11207023")}, {"RabVrem", data::Value(8.0)},
                        {"OsnZap", data::Value(3200.0)}, {"Nach", data::Value(1.0)}, {"GodPer", data::Value("001")},
                        {"GodDatN", data::Value("    3200.00")}, {"OblDoh", data::Value(2800.0)},
                        {"RbDnMs", data::Value(20.0)}, {"OtDnMs", data::Value(20.0)}, {"KzoOb", data::Value(3200.0)},
                        {"DataNap", m == 12 ? data::Value(Date::fromYmd(z.oOb->CurGod, 12, 15).value()) : data::Value()}});
    // GodDatN and OblDoh differ here, 1500.00 against 1125.00, so a certificate shows which of
    // them it took: the one for civil contracts is expected to state 1500.00.
    rows.push_back({{"Egn", data::Value("9004283029")}, {"Zveno", data::Value("_1")}, {"VidOsig", data::Value("14")},
                    {"God", data::Value(year)}, {"Mes", data::Value("12")}, {"ZaGod", data::Value(year)},
                    {"ZaMes", data::Value("12")}, {"Nach", data::Value(1.0)}, {"GodPer", data::Value(" 90")},
                    {"GodDatN", data::Value("    1500.00")}, {"OblDoh", data::Value(1125.0)}});
    kb::testing::appendNamedRows(t, rows);
}

// frmPeriod answered for October to November of the register's newest
// year, with the variant and the leaver named (empty: none chosen); with
// `shot`, its screenshot under that name.
std::function<void(QWidget&)> periodStep(bool certificate, const char* before, const char* variant,
                                         const char* leaver = "", const char* shot = nullptr)
{
    // The step runs later, after this function has returned. It copies the pointers and not the
    // texts, so callers have to pass strings that live on, such as literals.
    return [=](QWidget& w) {
        auto& d = dialog<PeriodDialog>(w);
        for (QComboBox* c : {d.Combo1, d.Combo3})
            c->setCurrentIndex(0);
        // The index is the month less one, so 9 is October and 10 November.
        d.Combo2->setCurrentIndex(9);  // October
        d.Combo4->setCurrentIndex(10); // November
        d.Check1->setChecked(certificate);
        d.Text1->setText(QString::fromUtf8(before));
        if (*variant) {
            // isVisibleTo asks whether the box would show together with the dialog, whether or not
            // the dialog itself is on the screen. An empty variant leaves the box untouched and
            // unchecked.
            EXPECT_TRUE(d.Combo6->isVisibleTo(&d));
            d.Combo6->setCurrentText(QString::fromUtf8(variant));
        }
        if (*leaver) {
            EXPECT_TRUE(d.Combo5->isVisibleTo(&d));
            // findText wants the entry's whole text by default and gives -1 when it is absent,
            // which would clear the choice rather than keep a wrong one.
            d.Combo5->setCurrentIndex(d.Combo5->findText(QString::fromUtf8(leaver)));
        }
        if (shot) {
            QApplication::processEvents();
            const fs::path file = fs::path(KB_BINARY_DIR) / "tests" / shot;
            fs::create_directories(file.parent_path());
            EXPECT_TRUE(w.grab().save(QString::fromStdString(file.string())));
        }
        d.btnOk->click();
    };
}

TEST_F(WordPage, TheReportKindsCertificatesAndDeclarationsAsDocuments)
{
    frame::ZFormc& z = session.z;
    addRegisterMonths(z);
    const std::string year = std::to_string(z.oOb->CurGod);
    // A second variant of the certificate for banks, chosen in its dialog.
    const fs::path words = frame::templateFolderOf(z) / "WordDoc";
    // The text after the template's common name is the variant's name. The standard template has
    // none, so its documents begin "UDOSTOVERENIE_BANKI__", while those of this copy begin
    // "UDOSTOVERENIE_BANKI_ЛИЗИНГ_".
    fs::copy_file(words / "UDOSTOVERENIE_BANKI_.docx", words / "UDOSTOVERENIE_BANKI_ЛИЗИНГ.docx");
    // The declarations' dialogs as their subsystem registers them: confirmed
    // with the defaults, the last variant offered chosen; unregistered at the end.
    struct Unregister {
        // The registry outlives the test, so the functions are removed in a destructor, which also
        // runs when a fatal check or an exception ends the test early.
        ~Unregister()
        {
            reportServices().frmDekl = {};
            reportServices().frmGvrs = {};
        }
    } unregister;
    reportServices().frmDekl = [](frame::ZFormc&, const DeklInputs& d) {
        // Starts from the inputs offered, so every field not set below keeps its default.
        DeklInputs out = d;
        out.number = "17";
        out.numberDate = Date::fromYmd(2026, 12, 20).value();
        out.variant = d.variants.empty() ? std::string() : d.variants.back();
        return std::optional<DeklInputs>(out);
    };
    reportServices().frmGvrs = [](frame::ZFormc&, const std::vector<std::string>& variants) {
        GvrsInputs in;
        // This date ends up both in the text, as 21.12.2026, and in the file's name, as 20261221.
        in.date = Date::fromYmd(2026, 12, 21).value();
        in.name = "Петър Стоянов";
        in.egn = "7001010002";
        in.item = "1";
        in.from = Date::fromYmd(2026, 12, 1).value();
        in.variant = variants.empty() ? std::string() : variants.back();
        return std::optional<GvrsInputs>(in);
    };
    using Step = std::function<void(QWidget&)>;
    // An empty list of dialogs queues nothing; kinds 31 and 33 get their answers from the
    // functions registered above.
    struct Run {
        int kind;
        const char* egn;
        const char* par;
        std::vector<Step> dialogs;
        const char* file;                   // the document's name begins so (with its date)
        std::vector<std::string> phrases;   // in its text
    };
    // The figures come from addRegisterMonths: October and November make 2 x 3200.00 = 6400.00
    // with an average of 3200.00, and the whole year makes 28800.00 over 180 days. A name ending
    // in two underscores comes from the standard template, without a variant.
    const std::vector<Run> runs = {
        {21, "9004283029", "_1", {[](QWidget& w) { dialog<SrokGrDialog>(w).btnOk->click(); }},
         "SMETKA_IZPLATENI_SUM_2015__20261222",
         {"СМЕТКА ЗА ИЗПЛАТЕНИ СУМИ", "Брутна сума", "1500.00", "Да се плати: хиляда и петстотин"}},
        {29, "7503120443", "_1", {}, "SLUJEBNA_BELEJKA_MESECHNA__", {"СЛУЖЕБНА БЕЛЕЖКА за", "Длъжност: "}},
        {26, "7503120443", "_1", {periodStep(true, "", "")}, "UDOSTOVERENIE_DETSKI__",
         {"УДОСТОВЕРЕНИЕ", year + " Октомври", year + " Ноември", "6400.00", "Средномесечен доход: 3200.00 евро (три хиляди и двеста евро)"}},
        {36, "7503120443", "_1", {periodStep(false, "Банка ДСК", "ЛИЗИНГ")}, "UDOSTOVERENIE_BANKI_ЛИЗИНГ_",
         {"Да послужи пред: Банка ДСК", year + " Ноември", "6400.00"}},
        {27, "9004283029", "_1", {[](QWidget& w) {
             auto& d = dialog<YearDialog>(w);
             d.Combo1->setCurrentIndex(0);
             d.btnOk->click();
         }}, "SLUJEBNA_BELEJKA_GRAJDANSKI2015__",
         {"за изплатените през " + year + " г. доходи по граждански договори", "Облагаем доход: 1500.00"}},
        {31, "7503120443", "_1", {}, "SPRAVKA_DEKLARACIA__20261220",
         {"СПРАВКА-ДЕКЛАРАЦИЯ", "Изх. № 17 / 20.12.2026", "първи ден без осигуряване 16.12." + year, "180",
          "28800.00"}},
        {33, "7503120443", "_1", {}, "DEKLARACIA_GVRS__20261221",
         {"ДЕКЛАРАЦИЯ", "Подписаният Петър Стоянов", "притежава качества по чл. 7", "Дата: 21.12.2026"}},
    };
    // A phrase's words in order, a few words apart at most: a narrow table
    // cell that wraps ("2026" over "Октомври") interleaves with its row.
    const auto holds = [](const std::string& text, const std::string& phrase) {
        // The plain search settles phrases that stayed together, and also those found inside a
        // longer word; the search below compares whole words only.
        if (text.find(phrase) != std::string::npos)
            return true;
        std::vector<std::string> words, wanted;
        // One loop splits both texts at blanks, so that they are compared by the same words.
        for (auto* list : {&words, &wanted}) {
            std::istringstream in(list == &words ? text : phrase);
            for (std::string w; in >> w;)
                list->push_back(w);
        }
        for (std::size_t start = 0; start < words.size(); ++start) {
            std::size_t at = start, found = 0;
            // Looks for the wanted words in order, skipping strangers, up to 4 x their number past
            // the start: for the two words of "2026 Октомври" that is the start and the eight
            // words after it.
            for (; found < wanted.size() && at < words.size() && at - start <= 4 * wanted.size(); ++at)
                if (words[at] == wanted[found])
                    ++found;
            // The start itself has to be the phrase's first word. A match begun on a stranger is
            // dropped, and the later start on the right word gets its own full reach.
            if (found == wanted.size() && words[start] == wanted[0])
                return true;
        }
        return false;
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.kind);
        // The person is chosen before the run because the dispatcher takes the selection from the
        // session.
        selectPerson(z, run.egn, run.par);
        for (const Step& step : run.dialogs)
            modal.then(step);
        const fs::path made = runToDocument(run.kind);
        // runToDocument has already recorded the failure, so the remaining kinds are still tried.
        if (made.empty())
            continue;
        EXPECT_EQ(made.filename().string().rfind(run.file, 0), 0u) << made;
        EXPECT_EQ(made.parent_path().filename().string(), run.egn);
        const docx::Document doc = docx::Document::open(made);
        EXPECT_EQ(doc.text().find('~'), std::string::npos) << doc.text();
        if (run.kind == 21)
            EXPECT_TRUE(doc.checkBoxTicked("Check4")) << "the account dated in December";
        if (run.kind == 26)
            EXPECT_EQ(doc.rowCount(1), 4) << "two months and the totals";
        const std::string text = pdfText(made);
        EXPECT_EQ(text.find('~'), std::string::npos) << text;
        for (const std::string& phrase : run.phrases)
            EXPECT_TRUE(holds(text, phrase)) << phrase << "\n" << text;
    }

    // Without a person in the tree nor one chosen in the dialog, the
    // certificates of everyone's rows make no document.
    z.Egn.clear();
    // Cleared together with Egn: the two name the selected person only as a pair.
    z.Par.clear();
    // Both answers are queued ahead in the order of the loop below, frmPeriod for kind 26 and
    // YearDialog for 27. The refusal comes after the dialog, since a person could still have been
    // chosen there.
    modal.then(periodStep(false, "", ""));
    modal.then([](QWidget& w) {
        auto& d = dialog<YearDialog>(w);
        d.Combo1->setCurrentIndex(0);
        d.btnOk->click();
    });
    const std::size_t opened = session.shell.opened().size();
    for (const int kind : {26, 27}) {
        page->dispatcher().run(kind, Output::Document, false, false, {});
        EXPECT_EQ(session.prompter.shown().back().text, "Няма избрано лице!") << kind;
    }
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_EQ(session.shell.opened().size(), opened);
}

// A leaver 6802150017: the person 7503120443 of the register months again,
// without an employment, at 2100.00 a month.
void addLeaver(frame::ZFormc& z)
{
    auto copy = [&](const char* table, const char* egnField, const data::Changes& changes) {
        auto t = data::openTable(z.firmFolder, table);
        // Copies every matching row with its other fields as they are. Each set of changes
        // replaces the egn, so a copy never matches this filter itself. For zDodGod that makes
        // nine months again.
        for (data::Row& row : data::readRows(t))
            if (frame::trimmedOf(row.record, egnField) == "7503120443") {
                for (const auto& [field, value] : changes)
                    row.record.set(field, value);
                data::appendRecord(t, row.record);
            }
    };
    copy("zKadri", "zkEgn", {{"zkEgn", data::Value("6802150017")}, {"zkFamil", data::Value("Колева")}});
    // Only GodDatN is changed; OsnZap and KzoOb stay at 3200.00. A certificate showing 2100.00 has
    // therefore taken its amount from GodDatN.
    copy("zDodGod", "Egn", {{"Egn", data::Value("6802150017")}, {"GodDatN", data::Value("    2100.00")}});
}

TEST_F(WordPage, AnIncomeCertificateOfALeaverChosenInThePeriodDialog)
{
    frame::ZFormc& z = session.z;
    addRegisterMonths(z);
    addLeaver(z);
    struct Case {
        int kind;
        const char* tree; // the tree's person, or none
        const char* file;
        const char* phrase;
    };
    // The first case has another person selected in the tree, and the dialog's choice must win
    // over it; the second has nobody, and the dialog alone supplies the person. Two months of
    // 2100.00 average 2100.00 and add up to 4200.00.
    const Case cases[] = {
        {26, "9004283029", "UDOSTOVERENIE_DETSKI__", "Средномесечен доход: 2100.00 евро"},
        {36, "", "UDOSTOVERENIE_BANKI__", "4200.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (*c.tree) {
            selectPerson(z, c.tree, "_1");
        } else {
            z.Egn.clear();
            z.Par.clear();
        }
        modal.then(periodStep(true, "", "", "6802150017", c.kind == 26 ? "frmPeriod_leavers.png" : nullptr));
        const fs::path made = runToDocument(c.kind);
        if (made.empty())
            continue;
        EXPECT_EQ(made.parent_path().filename().string(), "6802150017");
        EXPECT_EQ(made.filename().string().rfind(c.file, 0), 0u) << made;
        const std::string text = pdfText(made);
        EXPECT_EQ(text.find('~'), std::string::npos) << text;
        EXPECT_NE(text.find(c.phrase), std::string::npos) << text;
        // 3200.00 is the monthly amount of the person the leaver was copied from, so finding it
        // would mean that somebody else's rows got in.
        EXPECT_EQ(text.find("3200.00"), std::string::npos) << "only the leaver's months\n" << text;
    }
}

TEST_F(WordPage, AnEmploymentDocumentIsDatedByItsDialog)
{
    // The leave order by its order date; the termination order (kind 24
    // runs as its option) by its delivery date.
    modal.then([](QWidget& w) {
        auto& d = dialog<personnel::ui::frmZpOtp>(w);
        d.Text2->setText(QStringLiteral("18.12.2026"));
        d.btnOk->click();
    });
    page->dispatcher().run(25, Output::Document, false, false, {});
    // Queued only after the first run is over; the two dialogs belong to the second run, the
    // choice first and the order after it.
    modal.then([](QWidget& w) { dialog<personnel::ui::frmNap>(w).btnOk->click(); });
    modal.then([](QWidget& w) {
        auto& d = dialog<personnel::ui::frmZpUvo>(w);
        d.Text4->setText(QStringLiteral("17.12.2026"));
        d.btnOk->click();
    });
    page->dispatcher().run(24, Output::Document, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(session.shell.opened().size(), 2u) << session.prompter.shown().back().text;
    // The dialog's date goes into the name as year, month and day: 18.12.2026 becomes 20261218.
    EXPECT_EQ(fs::path(session.shell.opened()[0].target).filename().string(), "ZAPOVED_OTPUSK__20261218.docx");
    EXPECT_EQ(fs::path(session.shell.opened()[1].target).filename().string(),
              "ZAPOVED_PREKRATIAVANE__20261217.docx");
}

TEST_F(WordPage, TheTaxCertificateFromTheVariantChosenInTheYearDialog)
{
    frame::ZFormc& z = session.z;
    addRegisterMonths(z);
    selectPerson(z, "7503120443", "_1");
    const fs::path words = frame::templateFolderOf(z) / "WordDoc";
    fs::copy_file(words / "SLUJEBNA_BELEJKA_ZDDFL15_1_.docx", words / "SLUJEBNA_BELEJKA_ZDDFL15_1_НАПУСКАНЕ.docx");
    modal.then([](QWidget& w) {
        auto& d = dialog<YearDialog>(w);
        // Two entries: the standard template and the copy made above. The check is fatal for the
        // step, as the choice below needs the second one.
        ASSERT_EQ(d.Combo3->count(), 2);
        EXPECT_TRUE(d.Combo3->isEnabled());
        d.Combo1->setCurrentIndex(0);
        d.Combo3->setCurrentText(QString::fromUtf8("НАПУСКАНЕ"));
        d.btnOk->click();
    });
    // Scripted before the run, because the question is asked in the course of it.
    session.prompter.script({frame::Answer::No}); // not a final recalculation
    page->dispatcher().run(4, Output::Document, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(session.shell.opened().size(), 1u) << session.prompter.shown().back().text;
    const fs::path made = session.shell.opened()[0].target;
    EXPECT_EQ(made.filename().string().rfind("SLUJEBNA_BELEJKA_ZDDFL15_1_НАПУСКАНЕ_", 0), 0u) << made;
    const std::string text = docx::Document::open(made).text();
    EXPECT_NE(text.find("през " + std::to_string(z.oOb->CurGod) + " г."), std::string::npos) << text;
    // The amounts in the currency of the certificate year.
    EXPECT_NE(text.find("Облагаем доход: 25200.00 " + std::string(frame::currencyOf(z.oOb->CurGod, 12).label)),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('~'), std::string::npos) << text;
}

TEST_F(WordPage, TheMonthlyCertificateOf2013IsTheTaxCertificatesMonthlyForm)
{
    frame::ZFormc& z = session.z;
    // Has to come before addRegisterMonths, which writes its rows under the current year.
    z.oOb->CurGod = 2013;
    addRegisterMonths(z);
    selectPerson(z, "7503120443", "_1");
    // A second variant of the tax certificate is not offered: the monthly form takes the standard one.
    const fs::path words = frame::templateFolderOf(z) / "WordDoc";
    fs::copy_file(words / "SLUJEBNA_BELEJKA_ZDDFL15_1_.docx", words / "SLUJEBNA_BELEJKA_ZDDFL15_1_НАПУСКАНЕ.docx");
    page->setKind(29);
    EXPECT_TRUE(page->Command3->isEnabled());
    // No dialog is scripted, so this run has to get by without asking for a variant.
    page->dispatcher().run(29, Output::Document, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(session.shell.opened().size(), 1u) << session.prompter.shown().back().text;
    // Kind 29 was asked for, yet the run is recorded as 4, the kind the test above uses for the
    // tax certificate.
    EXPECT_EQ(page->dispatcher().lastRun()->nSpr, 4);
    const fs::path made = session.shell.opened()[0].target;
    EXPECT_EQ(made.parent_path().filename().string(), "7503120443");
    // The second underscore directly after the name shows the standard template; the copy would
    // have put "НАПУСКАНЕ" there.
    EXPECT_EQ(made.filename().string().rfind("SLUJEBNA_BELEJKA_ZDDFL15_1__", 0), 0u) << made;
    const std::string text = pdfText(made);
    EXPECT_EQ(text.find('~'), std::string::npos) << text;
    EXPECT_NE(text.find("през 2013 г."), std::string::npos) << text;
    // One month's 2800.00 and not the year's 25200.00 is what tells the monthly form from the
    // yearly one.
    EXPECT_NE(text.find("Облагаем доход: 2800.00 лв."), std::string::npos) << "December alone\n" << text;
}

TEST_F(WordPage, EveryEmploymentDocumentPrintedFromItsLayout)
{
    // Printing works from layouts in the program's "report" folder, so the built ones are put
    // there first; the document tests do without this step.
    fs::create_directories(program / "report");
    for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
        if (e.is_regular_file())
            fs::copy_file(e.path(), program / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
    using Step = std::function<void(QWidget&)>;
    struct Run {
        int kind;
        std::vector<Step> dialogs;
        const char* phrase; // in the printed text
    };
    // Counts the options from one, while the dialog's array counts from zero: nap(3) ticks
    // Option[2]. The number is captured by value, as the step runs long after this call.
    auto nap = [](int option) {
        return Step([option](QWidget& w) {
            auto& d = dialog<personnel::ui::frmNap>(w);
            d.Option[static_cast<std::size_t>(option - 1)]->setChecked(true);
            d.btnOk->click();
        });
    };
    // Kind 24 appears once for each of three options: the first leads to frmZpUvo, the second and
    // third share frmPrUvo but print different texts. Kind 25 prints a request instead of an order
    // when Check1 is ticked.
    const std::vector<Run> runs = {
        {22, {[](QWidget& w) { dialog<personnel::ui::frmTrDog>(w).btnOk->click(); }}, "ТРУДОВ ДОГОВОР"},
        {23, {[](QWidget& w) { dialog<personnel::ui::frmDpSpr>(w).btnOk->click(); }}, "ДОПЪЛНИТЕЛНО СПОРАЗУМЕНИЕ"},
        {24, {nap(1), [](QWidget& w) { dialog<personnel::ui::frmZpUvo>(w).btnOk->click(); }}, "Н А Р Е Ж Д А М"},
        {24, {nap(2), [](QWidget& w) { dialog<personnel::ui::frmPrUvo>(w).btnOk->click(); }}, "трудовото Ви"},
        {24, {nap(3), [](QWidget& w) { dialog<personnel::ui::frmPrUvo>(w).btnOk->click(); }}, "желая да прекратя"},
        {25, {[](QWidget& w) { dialog<personnel::ui::frmZpOtp>(w).btnOk->click(); }}, "Да се разреши"},
        {25, {[](QWidget& w) {
             auto& d = dialog<personnel::ui::frmZpOtp>(w);
             d.Check1->setChecked(true);
             d.btnOk->click();
         }}, "Моля да ми бъде разрешен"},
        {30, {[](QWidget& w) {
             auto& d = dialog<personnel::ui::frmGrDog>(w);
             d.Check1->setChecked(true);
             d.Check2->setChecked(true);
             d.btnOk->click();
         }}, "ГРАЖДАНСКИ ДОГОВОР"},
    };
    int n = 0;
    for (const Run& run : runs) {
        // The preview's step has to be queued after these, because it appears only when the input
        // dialogs are done.
        for (const Step& step : run.dialogs)
            modal.then(step);
        // Numbered by run and not by kind, since kinds repeat and would overwrite each other's
        // file.
        const fs::path pdf = root.path() / ("print" + std::to_string(++n) + ".pdf");
        // Capturing `pdf` by reference is fine here because the step is used up by the run in the
        // same pass of the loop.
        modal.then([&](QWidget& w) {
            auto* preview = qobject_cast<report::ReportPreview*>(&w);
            ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
            EXPECT_TRUE(preview->savePdf(pdf));
            w.close();
        });
        // A successful print shows no message, so any growth of this count is a failure, and its
        // text is reported.
        const std::size_t shown = session.prompter.shown().size();
        page->dispatcher().run(run.kind, Output::Print, false, false, {});
        EXPECT_EQ(modal.left(), 0u) << run.kind;
        EXPECT_EQ(session.prompter.shown().size(), shown)
            << run.kind << ": " << (session.prompter.shown().empty() ? "" : session.prompter.shown().back().text);
        process::Options o;
        o.captureOutput = true;
        const auto text = process::run("pdftotext", {pdf.string(), "-"}, o);
        ASSERT_TRUE(text.succeeded()) << run.kind;
        // This is pdftotext's output as it comes, without the joining done in pdfText, so a phrase
        // has to stand on one line.
        EXPECT_NE(text.output.find(run.phrase), std::string::npos) << run.kind << "\n" << text.output;
    }
}

TEST_F(WordPage, PrintedCivilContractWithOnlyTheDeclarationAndTheLeaverChoices)
{
    fs::create_directories(program / "report");
    for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
        if (e.is_regular_file())
            fs::copy_file(e.path(), program / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
    modal.then([](QWidget& w) {
        auto& d = dialog<personnel::ui::frmGrDog>(w);
        // Only this box is ticked and neither of the contract's variants, Check1 and Check2.
        d.Check5->setChecked(true);
        d.btnOk->click();
    });
    int previews = 0;
    modal.then([&](QWidget& w) {
        auto* preview = qobject_cast<report::ReportPreview*>(&w);
        ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
        // Counted in the step, which ties the expected single preview to this dialog having really
        // been shown.
        ++previews;
        w.close();
    });
    page->dispatcher().run(30, Output::Print, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_EQ(previews, 1) << "the declaration at once, nothing else";
    // Fatal, because the next line follows the pointer.
    ASSERT_NE(page->dispatcher().lastRun(), nullptr);
    EXPECT_TRUE(page->dispatcher().lastRun()->cRep.empty());

    // Cancelling the leaver document's choice makes nothing; the pension
    // certificate says it is not built.
    modal.then([](QWidget& w) { dialog<personnel::ui::frmNap>(w).btnCancel->click(); });
    // Cancelling has to be silent: no message is added, and no step for a preview is queued.
    const std::size_t shown = session.prompter.shown().size();
    page->dispatcher().run(24, Output::Print, false, false, {});
    EXPECT_EQ(session.prompter.shown().size(), shown);
    modal.then([](QWidget& w) {
        auto& d = dialog<personnel::ui::frmNap>(w);
        // The fourth option, which the table of printed documents above leaves out.
        d.Option[3]->setChecked(true);
        d.btnOk->click();
    });
    page->dispatcher().run(24, Output::Print, false, false, {});
    EXPECT_EQ(session.prompter.shown().back().text,
              "Удостоверение пенсиониране: операцията още не е включена в тази версия на програмата. Нищо не е "
              "променено.");
    EXPECT_EQ(modal.left(), 0u);
}

TEST_F(WordPage, TheLayoutsOfTheEmploymentDocumentsRead)
{
    // Reads the built layouts where they lie, without the program folder or a run, so a layout
    // that cannot be read is reported by its own name.
    const report::LayoutLibrary lib(fs::path(KB_BINARY_DIR) / "report");
    for (const char* name : {"TrDogov", "DopSpor", "ZapUvo", "PrdRabR", "PrdRabL", "ZapOtp", "ZapMol", "GrDogov",
                             "GrDogov1"})
        EXPECT_NO_THROW(lib.load(std::string("report\\") + name)) << name;
}

// The contract's amount and date boxes take what accountants type and give
// the contract the one form of each; anything else is refused, naming the
// box, the box gets its text back and nothing is stored.
TEST_F(WordPage, CivilContractDialogTakesTypedAmountsAndDatesOrRefusesThem)
{
    const personnel::CivilContractOpening in = personnel::civilContractOpening(session.z, false);
    // `box` is the index in the dialog's Text boxes. Blanks and commas may group thousands and a
    // comma may stand for the decimal point, so "2 500,00" and "2,500.00" both give "2500.00";
    // "12,345" could be read either way and is refused. "25OO.OO" has letters for zeros, and
    // 31.02.2026 is a day that does not exist.
    const struct {
        int box;
        const char* typed;
        const char* taken;   // nullptr: refused
        const char* caption; // named by the refusal
    } cases[] = {
        // The refusals first: the settings file is written by the first taking.
        {4, "25OO.OO", nullptr, "Сума"},
        {10, "12,345", nullptr, "Сума по разписката"},
        {8, "31.02.2026", nullptr, "Дата на договора"},
        {2, "32.13.2026", nullptr, "Днес"},
        {4, "2 500,00", "2500.00", ""},
        {4, "2,500.00", "2500.00", ""},
        {10, "125", "125.00", ""},
        {8, "1.12.2026", "01.12.2026", ""},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, all from the same opening, so that no typed text carries
        // over to the next.
        personnel::ui::frmGrDog d(in, session.prompter, {});
        // Chooses a variant, without which the dialog would be refused for that reason and not for
        // the box under test.
        d.Check1->setChecked(true);
        const QString before = d.Text[static_cast<std::size_t>(c.box)]->text();
        d.Text[static_cast<std::size_t>(c.box)]->setText(QString::fromUtf8(c.typed));
        // Cleared for each case, so that the count below is of this click's messages alone.
        session.prompter.clear();
        d.btnOk->click();
        if (c.taken) {
            EXPECT_TRUE(d.form().lRet) << c.typed;
            EXPECT_TRUE(session.prompter.shown().empty()) << c.typed;
            // The form holds the normalised text, not what was typed: "1.12.2026" is passed on as
            // "01.12.2026".
            EXPECT_EQ(d.form().Text[static_cast<std::size_t>(c.box)], c.taken);
            continue;
        }
        EXPECT_FALSE(d.form().lRet) << c.typed;
        EXPECT_FALSE(d.form().stored()) << c.typed;
        ASSERT_EQ(session.prompter.shown().size(), 1u) << c.typed;
        EXPECT_NE(session.prompter.last().text.find(std::string("„") + c.caption + "“ не приема „" + c.typed + "“"),
                  std::string::npos)
            << session.prompter.last().text;
        // The box returns to the text it had before typing, not to an empty one.
        EXPECT_EQ(d.Text[static_cast<std::size_t>(c.box)]->text(), before) << c.typed;
    }
}

TEST_F(WordPage, CivilContractDialogAccountLastAndStore)
{
    // One opening serves both dialogs, so what the second one offers can only come from what the
    // first one stored.
    personnel::CivilContractOpening in = personnel::civilContractOpening(session.z, false);
    {
        personnel::ui::frmGrDog d(in, session.prompter, {});
        EXPECT_FALSE(d.btnLast->isEnabled()) << "nothing stored yet";
        EXPECT_EQ(d.btnLast->text().toStdString(), "Последен");
        d.Check1->setChecked(true);
        d.Text[5]->setText(QStringLiteral("BG00XXXX"));
        d.btnOk->click();
        EXPECT_FALSE(d.form().lRet) << "an invalid account is refused";
        EXPECT_EQ(session.prompter.shown().back().text, "Грешно зададена сметка. IBAN - сметката за България се състои от 22 знака!");
        // The same dialog goes on after the refusal: with the account emptied, the second click is
        // accepted, so an account is not required here.
        d.Text[5]->clear();
        d.Edit[1]->setPlainText(QString::fromUtf8("Счетоводни услуги"));
        d.btnOk->click();
        EXPECT_TRUE(d.form().lRet);
    }
    // Built after the first dialog is gone, so the inputs have to come back from storage and not
    // from a live form.
    personnel::ui::frmGrDog again(in, session.prompter, {});
    EXPECT_TRUE(again.btnLast->isEnabled());
    // Fetches the stored inputs and turns the button from "Последен" to "Запис".
    again.btnLast->click();
    EXPECT_EQ(again.btnLast->text().toStdString(), "Запис");
    EXPECT_EQ(again.Edit[1]->toPlainText().toStdString(), "Счетоводни услуги");
}

} // namespace
} // namespace kb::reports::ui
