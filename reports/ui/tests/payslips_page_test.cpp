/*
 * The reports page is driven as a user would drive it: a kind is set, Command1 is clicked and the
 * windows that open are answered by handlers queued in modal. Handlers are used up in the order
 * the windows appear, so they must be queued before the click, and modal.left() being zero proves
 * that each expected window came. Results are then read from the dispatcher's last run, from the
 * messages the prompter recorded and from previews saved as PDF and turned back into text with
 * pdftotext. The helpers between the tests do that conversion and write the register months which
 * the certificates and the period list need.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "desk.h"
#include "platform/credentials.h"
#include "platform/pdf.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reports/output_stage.h"
#include "report/ui/report_preview.h"
#include "reports/payslips.h"
#include "reports/tests/demo_session.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "reports/tax_certificate.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/payslip_branches.h"
#include "reports/ui/report_dialogs.h"
#include "reports/ui/reports_page.h"
#include "reports/ui/sheet_branches.h"
#include "tests/support/recording_folder_chooser.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

// The reports page on the demo installation, its layouts in the program folder.
struct DemoPage : public ::testing::Test {
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, so page may stay null here.
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        test::makeDemo(program);
        // The layouts come after makeDemo, into the folder it has set up, and before startUp.
        // overwrite_existing matters because copy_file otherwise fails on a layout that is there
        // already.
        fs::create_directories(program / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), program / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
        session.startUp(program);
        // The page is built on the session's state, so it can only be made once startUp has filled
        // it.
        page = std::make_unique<ReportsPage>(session.z);
        page->setKind(1);
    }
    RepoFishDialog& options(QWidget& w)
    {
        // ASSERT macros need a void function, so this one uses EXPECT; on a mismatch the window
        // title tells which window opened instead.
        auto* d = qobject_cast<RepoFishDialog*>(&w);
        EXPECT_NE(d, nullptr) << w.windowTitle().toStdString();
        return *d;
    }

    // Members are destroyed in reverse order: the page goes before the session it was built on,
    // and the temporary folder with the tables goes last.
    kb::testing::TempDir root;
    fs::path program;
    test::DemoSession session;
    kb::test::ModalScript modal;
    std::unique_ptr<ReportsPage> page;
};

// The preview's screenshot under build/tests/ and its pages as a PDF; closes it.
void shootAndSave(QWidget& w, const char* shotName, const fs::path& pdf)
{
    auto* preview = qobject_cast<report::ReportPreview*>(&w);
    ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
    w.resize(900, 1000);
    // Lets the pending resize and layout events run, so that the grabbed picture shows the new
    // size.
    QApplication::processEvents();
    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / shotName;
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
    EXPECT_TRUE(preview->savePdf(pdf));
    // Closing ends the modal loop, which lets the click that opened the preview return to the
    // test.
    w.close();
}

TEST_F(DemoPage, PayslipsOfTheDemoFirmInThePreview)
{
    const fs::path pdf = root.path() / "fish.pdf";
    // First the options dialog, then the preview: the two handlers must stand in this order.
    modal.then([&](QWidget& w) { options(w).btnOk->click(); });
    modal.then([&](QWidget& w) {
        // The title is UTF-8 with two bytes for each Cyrillic letter, so the six letters of
        // "Фишове" take 12 bytes; a cut at 6 would compare three letters.
        EXPECT_EQ(w.windowTitle().toStdString().substr(0, 12), "Фишове");
        shootAndSave(w, "payslips_preview.png", pdf);
    });
    // The click returns only after both windows are closed, so the PDF exists when the next lines
    // read it.
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    process::Options o;
    o.captureOutput = true;
    // "-" sends the text to standard output, where captureOutput picks it up; -layout keeps words
    // of one printed line together.
    const auto text = process::run("pdftotext", {"-layout", pdf.string(), "-"}, o);
    ASSERT_TRUE(text.succeeded());
    EXPECT_NE(text.output.find("ФИШ за"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("За получаване"), std::string::npos);
}

TEST_F(DemoPage, CancelledOptionsPrintNothingAndTwoAcross)
{
    // Only one handler is queued, since a cancelled dialog must lead to no preview. An empty cRep
    // is the mark of a run that printed nothing.
    modal.then([&](QWidget& w) { options(w).btnCancel->click(); });
    page->Command1->click();
    EXPECT_TRUE(session.prompter.shown().empty());
    EXPECT_TRUE(page->dispatcher().lastRun()->cRep.empty());

    // The second run goes through the same page, which shows that a cancelled run leaves it
    // usable. Ticking TooCols is what turns the layout into the TC one.
    modal.then([&](QWidget& w) {
        RepoFishDialog& d = options(w);
        d.TooCols->click();
        d.btnOk->click();
    });
    modal.then([&](QWidget& w) { w.close(); });
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\FishMesTC");
    EXPECT_TRUE(session.prompter.shown().empty()) << session.prompter.last().text;
}

TEST_F(DemoPage, SheetsOfTheDemoFirm)
{
    PageHooks hooks;
    // The sheets ask the page's hook for the unit tree; the test answers from the firm's zTree
    // table, in place of a tree on the screen.
    hooks.unitTree = [this] { return firmCursor(session.z, "zTree"); };
    page->setHooks(hooks);
    // Kind 7 asks through VedZapDialog and kind 8, further down, through RepoVedDooDialog; the
    // cast in each handler fails the test if the kinds were mixed up.
    page->setKind(7);
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<VedZapDialog*>(&w);
        ASSERT_NE(d, nullptr);
        d->btnOk->click();
    });
    modal.then([&](QWidget& w) { w.close(); });
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\VedZapl");

    page->setKind(8);
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<RepoVedDooDialog*>(&w);
        ASSERT_NE(d, nullptr);
        // The box must be open to the user before it is ticked, because setChecked also works on a
        // disabled box. Ticked, it leads to the layout whose name ends in _FND.
        EXPECT_TRUE(d->Check2->isEnabled());
        d->Check2->setChecked(true);
        d->btnOk->click();
    });
    modal.then([&](QWidget& w) { w.close(); });
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\VedDoo05_FND");
    EXPECT_TRUE(session.prompter.shown().empty()) << session.prompter.last().text;
}

// Returns the text of a PDF. options is taken by value because the file name and "-" are appended
// to it; pdftotext wants its switches before the file, so for a protected file the call becomes
// -upw, password, file, "-". A failed run is reported, and whatever was captured is still
// returned.
std::string pdfText(const fs::path& pdf, std::vector<std::string> options = {})
{
    process::Options o;
    o.captureOutput = true;
    options.push_back(pdf.string());
    options.push_back("-");
    const auto text = process::run("pdftotext", options, o);
    EXPECT_TRUE(text.succeeded()) << pdf;
    return text.output;
}

// The search moves on by one character after each hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Gives a sum the way the sheets print it, without grouping: 1234.5 becomes "1234.50".
std::string twoDecimals(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Each sheet, in each scope, read back from its PDF: every employment of the
// scope once, and the outermost total the sum of those listed.
TEST_F(DemoPage, SheetsListEveryPersonOfTheScopeOnce)
{
    PageHooks hooks;
    hooks.unitTree = [this] { return firmCursor(session.z, "zTree"); };
    // The marked unit is _2. Units below it have longer codes with the same beginning, such as
    // _21, and belong to the scope as well.
    hooks.markedNode = [] { return MarkedNode{"_2", "Производство", true}; };
    page->setHooks(hooks);
    // No person or unit may stay current in the session, so that the scope comes from the buttons
    // set below.
    session.z.Egn.clear();
    session.z.Par.clear();
    struct Scope {
        const char* name;
        bool unit, sbor;
    };
    // Three scopes by three kinds give nine previews on one page. What a round sets stays set for
    // the next, so each round sets both the scope option and Check1, even where Check1 has to be
    // off.
    for (const Scope sc : {Scope{"firm", false, false}, Scope{"unit", true, false}, Scope{"sums", false, true}})
        for (const int kind : {7, 8, 18}) {
            // Puts the round into each failure message, for example "unit 8".
            SCOPED_TRACE(std::string(sc.name) + " " + std::to_string(kind));
            page->setKind(kind);
            (sc.unit ? page->Option2 : page->Option1)->click();
            page->Check1->setChecked(sc.sbor);
            const fs::path pdf = root.path() / (std::string(sc.name) + std::to_string(kind) + ".pdf");
            // One handler serves all three kinds by trying both dialog types; any other window is
            // reported by its title.
            modal.then([](QWidget& w) {
                if (auto* d = qobject_cast<VedZapDialog*>(&w))
                    d->btnOk->click();
                else if (auto* o = qobject_cast<RepoVedDooDialog*>(&w))
                    o->btnOk->click();
                else
                    ADD_FAILURE() << w.windowTitle().toStdString();
            });
            modal.then([&](QWidget& w) {
                auto* preview = qobject_cast<report::ReportPreview*>(&w);
                ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
                EXPECT_TRUE(preview->savePdf(pdf));
                w.close();
            });
            page->Command1->click();
            // Stops the whole test, since a handler left over would be handed the first window of
            // the next round.
            ASSERT_EQ(modal.left(), 0u);
            const ReportRun* run = page->dispatcher().lastRun();
            ASSERT_TRUE(run && run->cursor);
            // A person employed in two units is two employments: the number counts 2 here and must
            // be printed twice.
            std::map<std::string, int> employments; // per personal number
            std::set<std::string> seen;
            double total = 0;
            for (const data::Record& r : *run->cursor) {
                const std::string egn(text::trim(r["zpEgn"].asText())), unit(text::trim(r["zpParent"].asText()));
                if (sc.unit)
                    EXPECT_EQ(unit.substr(0, 2), "_2") << egn;
                // The cursor may hold more than one row for the same person and unit. Only the
                // first is counted and summed, so the expected total takes each employment once.
                if (!seen.insert(egn + unit).second)
                    continue;
                ++employments[egn];
                // The amount to add up depends on the sheet: NachisSt for kind 7, KzoOb for kinds
                // 8 and 18.
                total += r[kind == 7 ? "NachisSt" : "KzoOb"].asNumber();
            }
            ASSERT_FALSE(employments.empty());
            if (sc.unit && kind == 7)
                EXPECT_EQ(employments.count("9211210867"), 1u); // of the sub-unit _21
            // The text is compared with the rows of the very run that printed it. An exact count
            // catches a person left out as well as one printed twice.
            const std::string text = pdfText(pdf);
            for (const auto& [egn, n] : employments)
                EXPECT_EQ(occurrences(text, egn), static_cast<std::size_t>(n)) << egn << "\n" << text;
            // Looks for the sum anywhere in the text, so it proves that the total is printed but
            // not where.
            EXPECT_NE(text.find(twoDecimals(total)), std::string::npos) << total << "\n" << text;
        }
    EXPECT_TRUE(session.prompter.shown().empty()) << session.prompter.last().text;
}

// One PDF per person into a folder chosen with the folder button: the person
// with a document password gets a protected file, the others plain ones.
TEST_F(DemoPage, PayslipPdfsPerPersonProtectedByThePersonsPassword)
{
    // The password store gets a folder of its own, apart from the installation and the output
    // folder, so its files cannot be counted among the PDFs.
    kb::testing::TempDir secrets;
    platform::EncryptedFileStore store{secrets.path()};
    session.z.credentials = &store;
    const std::string guarded = "7503120443";
    // The key joins the firm folder and the personal number, so it must be built from the same
    // firmFolder the page works with.
    store.set(personPasswordKey(session.z.firmFolder, guarded), "tajna-1");
    const fs::path folder = root.path() / "fishove";
    fs::create_directories(folder);
    kb::test::RecordingFolderChooser chooser;
    chooser.script(folder);
    page->payslips().setFolderChooser(&chooser);
    modal.then([&](QWidget& w) {
        RepoFishDialog& d = options(w);
        // The order of the clicks matters: a new page per person opens the box for a new file per
        // person, and that one opens the folder button.
        d.EvrNewPg->click();
        d.EvrNewFl->click();
        ASSERT_TRUE(d.NewPath->isEnabled());
        d.NewPath->click();
        EXPECT_EQ(d.PdfPath->text().toStdString(), folder.string());
        d.btnOk->click();
    });
    page->Command1->click();
    // Only the options dialog was queued: the files are written without a preview.
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(chooser.calls().size(), 1u);
    EXPECT_EQ(chooser.calls()[0].text, "Изберете папката в която да се записват файловете");
    EXPECT_EQ(chooser.calls()[0].title, "Избор на папка");

    int files = 0, guardedFiles = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        ++files;
        const std::string name = e.path().filename().string();
        process::Options o;
        o.captureOutput = true;
        // qpdf --is-encrypted: 0 encrypted, 2 not.
        const auto encrypted = process::run("qpdf", {"--is-encrypted", e.path().string()}, o);
        // rfind with position 0 tests only the beginning of the name, since each file name starts
        // with the personal number.
        if (name.rfind(guarded, 0) == 0) {
            ++guardedFiles;
            EXPECT_EQ(encrypted.exitCode, 0) << name;
            // Reading without a password has to fail. The next line opens the same file with the
            // user password that userPasswordFor derives from the stored one.
            EXPECT_FALSE(process::run("pdftotext", {e.path().string(), "-"}, o).succeeded()) << name;
            EXPECT_NE(pdfText(e.path(), {"-upw", pdf::userPasswordFor("tajna-1")}).find("Петър Иванов Стоянов"), std::string::npos);
        } else {
            EXPECT_EQ(encrypted.exitCode, 2) << name;
            EXPECT_NE(pdfText(e.path()).find("ФИШ за"), std::string::npos) << name;
        }
    }
    // More than one file shows that the run was split by person; exactly one of them may carry the
    // guarded number.
    EXPECT_GT(files, 1);
    EXPECT_EQ(guardedFiles, 1);
    // store is local and ends with this body, while the session lives on until the fixture is torn
    // down, so the pointer is taken back first.
    session.z.credentials = nullptr;
}

// The register months of a demo person for the certificate and the period list.
void addRegisterMonths(const fs::path& firm, int year)
{
    // The table is created only when the firm lacks it and is closed again, so both cases go on
    // with the same openTable call.
    if (!data::tableExists(firm, "zDodGod"))
        data::createTable(firm, data::tableDef("zDodGod")).close();
    auto t = data::openTable(firm, "zDodGod");
    // Three months of 2000.00 each make the 6000.00 that the certificate tests look for; changing
    // the count or the amount changes their expectations.
    for (int mes = 1; mes <= 3; ++mes) {
        data::Record r(data::fieldsOf(t));
        // Months are stored as text padded to two characters: 1 becomes " 1", while 10 would stay
        // "10".
        const std::string m = std::string(mes < 10 ? " " : "") + std::to_string(mes);
        // The number is that of the demo person whom the certificate tests later put into z.Egn;
        // with another one they would find no months.
        for (auto [f, v] : {std::pair{"Egn", "7503120443"}, {"Zveno", ""}, {"VidOsig", "01"}})
            r.set(f, data::Value(std::string(v)));
        r.set("God", data::Value(std::to_string(year)));
        r.set("ZaGod", data::Value(std::to_string(year)));
        r.set("Mes", data::Value(m));
        r.set("ZaMes", data::Value(m));
        r.set("OblDoh", data::Value(2000.0));
        r.set("Lov", data::Value(277.8));
        r.set("DodMes", data::Value(172.22));
        r.set("Nach", data::Value(1.0));
        r.set("GodPer", data::Value(std::string("001")));
        // This amount is text, right-aligned to 11 characters: four blanks and "2000.00".
        r.set("GodDatN", data::Value(std::string("    2000.00")));
        data::appendRecord(t, r);
    }
}

YearDialog& yearDialog(QWidget& w)
{
    auto* d = qobject_cast<YearDialog*>(&w);
    EXPECT_NE(d, nullptr) << w.windowTitle().toStdString();
    return *d;
}

TEST_F(DemoPage, TaxCertificateMessagesAndItsPreview)
{
    frame::ZFormc& z = session.z;
    // Taken from the session, so that the register months and the year picked in the dialog agree.
    const int year = z.oOb->CurGod;
    addRegisterMonths(z.firmFolder, year);
    page->setKind(4);
    // Used for three of the runs below. findData picks the year by its value, whatever row it
    // stands in.
    auto confirmYear = [&](QWidget& w) {
        YearDialog& d = yearDialog(w);
        d.Combo1->setCurrentIndex(d.Combo1->findData(year));
        d.btnOk->click();
    };

    // No year, no person: each said once; the missing person is followed by the no-data message.
    z.Egn.clear();
    // Cancelling the year ends the run with one message; the person is not asked about.
    modal.then([&](QWidget& w) { yearDialog(w).btnCancel->click(); });
    page->Command1->click();
    ASSERT_EQ(session.prompter.shown().size(), 1u);
    EXPECT_EQ(session.prompter.last().text, MsgNoYear);
    session.prompter.clear();
    modal.then(confirmYear);
    page->Command1->click();
    ASSERT_EQ(session.prompter.shown().size(), 2u);
    EXPECT_EQ(session.prompter.shown()[0].text, MsgNoPerson);
    EXPECT_EQ(session.prompter.shown()[1].text, MsgNothingInLimits);

    // A final recalculation is not built yet: said, nothing printed.
    z.Egn = "7503120443";
    z.Par = "";
    session.prompter.clear();
    // The page asks one question before printing: Yes leads to the final recalculation, the No
    // scripted further down to the plain certificate.
    session.prompter.script({frame::Answer::Yes});
    // No preview handler follows, as this run must stop at the message.
    modal.then(confirmYear);
    page->Command1->click();
    EXPECT_EQ(session.prompter.last().text, finalRecalcNotBuiltMessage());
    EXPECT_TRUE(page->dispatcher().lastRun()->cRep.empty());

    // The plain certificate in the preview.
    const fs::path pdf = root.path() / "slbel.pdf";
    session.prompter.clear();
    session.prompter.script({frame::Answer::No});
    modal.then(confirmYear);
    modal.then([&](QWidget& w) { shootAndSave(w, "tax_certificate_preview.png", pdf); });
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    // The layout depends on the year and on today's date, so the expected name is worked out by
    // the same function and not written down.
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, slBelLayout(year, Date::today()));
    process::Options o;
    o.captureOutput = true;
    const auto text = process::run("pdftotext", {"-layout", pdf.string(), "-"}, o);
    ASSERT_TRUE(text.succeeded());
    EXPECT_NE(text.output.find("БЕЛЕЖКА"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Петър Иванов Стоянов"), std::string::npos) << text.output;
    // The total of the three months: 3 × 2000.00.
    EXPECT_NE(text.output.find("6000.00"), std::string::npos) << text.output;
}

// Kind 26 of a person with three register months prints them with their total.
TEST_F(DemoPage, IncomeCertificateForChildBenefitsPrints)
{
    frame::ZFormc& z = session.z;
    addRegisterMonths(z.firmFolder, z.oOb->CurGod);
    z.Egn = "7503120443";
    z.Par = "_1";
    page->setKind(26);
    const fs::path pdf = root.path() / "slbelpd.pdf";
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<PeriodDialog*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        // Combo1 and Combo2 hold the start, Combo3 and Combo4 the end. Taking the first year in
        // both and months 1 to 12 covers the three register months.
        d->Combo1->setCurrentIndex(0);
        d->Combo2->setCurrentIndex(d->Combo2->findData(1));
        d->Combo3->setCurrentIndex(0);
        d->Combo4->setCurrentIndex(d->Combo4->findData(12));
        d->btnOk->click();
    });
    modal.then([&](QWidget& w) { shootAndSave(w, "income_certificate_preview.png", pdf); });
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    EXPECT_TRUE(session.prompter.shown().empty()) << session.prompter.last().text;
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\SlBelPD");
    const std::string text = pdfText(pdf);
    // Exactly three, one for each month. The total does not disturb the count, because "6000.00"
    // does not contain "2000.00".
    EXPECT_EQ(occurrences(text, "2000.00"), 3u) << text;
    EXPECT_NE(text.find("6000.00"), std::string::npos) << text;
    // The month is printed without its padding: for a year 2024 the text holds "1.2024".
    EXPECT_NE(text.find("1." + std::to_string(z.oOb->CurGod)), std::string::npos) << text;
}

TEST_F(DemoPage, PaymentItemAndLeaveListsOfTheDemoFirm)
{
    frame::ZFormc& z = session.z;
    addRegisterMonths(z.firmFolder, z.oOb->CurGod);
    PageHooks hooks;
    hooks.unitTree = [this] { return firmCursor(session.z, "zTree"); };
    page->setHooks(hooks);
    z.Egn.clear();
    // Answers the item dialog for kinds 9 and 10 alike; one accrual list moved over whole is
    // enough for both.
    auto everyItem = [](QWidget& w) {
        auto* d = qobject_cast<PoPeraDialog*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        d->moves[0]->click(); // every accrual
        d->Check[0]->setChecked(true);
        d->btnOk->click();
    };
    auto closePreview = [](QWidget& w) {
        EXPECT_NE(qobject_cast<report::ReportPreview*>(&w), nullptr) << w.windowTitle().toStdString();
        w.close();
    };
    page->setKind(9);
    modal.then(everyItem);
    modal.then(closePreview);
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\PeraMes");

    page->setKind(10);
    // Kind 10 asks for the period first and for the items second, so this handler is queued ahead
    // of everyItem.
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<PeriodDialog*>(&w);
        ASSERT_NE(d, nullptr);
        const QVariant y = d->Combo1->itemData(0);
        d->Combo1->setCurrentIndex(0);
        d->Combo2->setCurrentIndex(d->Combo2->findData(1));
        d->Combo3->setCurrentIndex(0);
        d->Combo4->setCurrentIndex(d->Combo4->findData(12));
        d->btnOk->click();
    });
    modal.then(everyItem);
    modal.then(closePreview);
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\PeraPer");
    // Three rows, as many as the months addRegisterMonths wrote; without that call at the top this
    // list would lack them.
    EXPECT_EQ(page->dispatcher().lastRun()->cursor->size(), 3u);

    // The demo firm keeps the leave register: the leave not yet taken this year.
    page->setKind(12);
    modal.then([&](QWidget& w) {
        auto* d = qobject_cast<Otp19Dialog*>(&w);
        ASSERT_NE(d, nullptr) << w.windowTitle().toStdString();
        d->Option3->click();
        d->btnOk->click();
    });
    modal.then(closePreview);
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\OldOtp_D");
    EXPECT_EQ(modal.left(), 0u);
}

} // namespace
} // namespace kb::reports::ui
