// The pension certificate of kind 24 on the demo firm: the data dialog
// (screenshot), the period dialog, the UP-2 report and the document.

#include "annual/ui/up_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "desk.h"
#include "data/table_access.h"
#include "declarations/tests/golden.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "personnel/ui/frm_orders.h"
#include "platform/docx.h"
#include "platform/process.h"
#include "report/layout.h"
#include "report/list_preview.h"
#include "report/paginate.h"
#include "report/text_metrics.h"
#include "report/ui/report_preview.h"
#include "reports/dispatcher.h"
#include "reports/order_documents.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/reports_page.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::annual::ui {
namespace {

namespace fs = std::filesystem;
using data::Value;

// The callers use the result at once, so a dialog of another type throws with its window title
// instead of handing back a null pointer.
template <class D>
D& dialog(QWidget& w)
{
    auto* d = qobject_cast<D*>(&w);
    if (!d)
        throw std::runtime_error("unexpected dialog " + w.windowTitle().toStdString());
    return *d;
}

// Pads with a leading space: 3 gives " 3" and 12 gives "12", the same form twoChars gives the
// month keys of the certificate rows.
std::string two(int m) { return m < 10 ? " " + std::to_string(m) : std::to_string(m); }

// Each test queues its answers in modal first and then runs kind 24, because the run blocks inside
// each dialog until the script closes it. SetUp leaves the first person selected and a full year
// of register rows written.
struct PensionPage : public ::testing::Test {
    // When the template firm is absent the skip returns before page is built. TearDown still runs
    // then, so it must not use page.
    void SetUp() override
    {
        if (!reports::test::DemoFirm::templateBuilt())
            GTEST_SKIP() << "no template firm";
        demo.open();
        frame::ZFormc& z = session.z;
        // The run looks for its layouts under the demo program folder, so the built ones are
        // copied there. Subfolders are left out, and files of the same name are replaced.
        fs::create_directories(demo.program / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), demo.program / "report" / e.path().filename(),
                              fs::copy_options::overwrite_existing);
        page = std::make_unique<reports::ui::ReportsPage>(z);
        registerPensionOps(z, nullptr);
        // Egn, Par and the row number are set together so that they all point at the same person,
        // row 0 of wzPerson.
        const data::Record& first = (*z.wzPerson)[0];
        z.Egn = frame::trimmedOf(first, "zpEgn");
        z.Par = frame::trimmedOf(first, "zpParent");
        z.wzPersonRow = 0;
        // A year in the register: part-time (4 hours) to March, then full time.
        auto t = data::openTable(z.firmFolder, "zDodGod");
        std::vector<data::Changes> rows;
        // With 8 legal hours, months 1 to 3 at 4 hours each become a row of their own, and months
        // 4 to 12 share the year's row, which starts on 01.04.2016.
        for (int m = 1; m <= 12; ++m)
            rows.push_back({{"Egn", Value(z.Egn)}, {"God", Value("2016")}, {"Mes", Value(two(m))},
                            {"ZaGod", Value("2016")}, {"ZaMes", Value(two(m))}, {"VidOsig", Value("01")},
                            {"Dlag", Value("11207023")}, {"RabVrem", Value(m <= 3 ? 4.0 : 8.0)},
                            {"Nach", Value(1.0)}, {"GodPer", Value("101")}, {"GodDatN", Value("    1000.00")},
                            {"GodOsg", Value(1000.0)}, {"OblDoh", Value(900.0)}, {"OtDnMs", Value(21.0)},
                            {"DataPost", Value(*Date::fromYmd(2015, 2, 2))}});
        kb::testing::appendNamedRows(t, rows);
    }
    // The registered dialogs keep a raw pointer to session.z, so the registration is emptied
    // before the fixture's members are destroyed.
    void TearDown() override { reports::registerPensionCertificate({}); }

    // Counts from 1 while the Option array counts from 0: option(4) checks Option[3]. The click
    // happens only when the dialog opens during the run.
    void option(int n)
    {
        modal.then([n](QWidget& w) {
            auto& d = dialog<personnel::ui::frmNap>(w);
            d.Option[static_cast<std::size_t>(n - 1)]->setChecked(true);
            d.btnOk->click();
        });
    }
    // Accepts the widest period: the first of the 12 months in one list and the last, index 11, in
    // the other, so the run gets the pair 0 and 11.
    void periodAsOffered()
    {
        modal.then([](QWidget& w) {
            auto& d = dialog<frmPerMesGod>(w);
            EXPECT_EQ(d.Combo1->count(), 12);
            EXPECT_EQ(d.Combo1->currentIndex(), 0);
            EXPECT_EQ(d.Combo2->currentIndex(), 11);
            d.Command1->click();
        });
    }

    // The order of these members matters: session refers into demo, and page, declared last, is
    // destroyed before the session it was built on.
    reports::test::DemoFirm demo;
    reports::test::DemoSession& session = demo.session;
    kb::test::ModalScript modal;
    std::unique_ptr<reports::ui::ReportsPage> page;
};

// Four dialogs open one after another: the option, the data, the period and the preview. The steps
// are queued in that order.
TEST_F(PensionPage, PrintedUp2OfTheDemoPerson)
{
    option(4);
    modal.then([](QWidget& w) {
        auto& d = dialog<frmUP2_Nap>(w);
        EXPECT_FALSE(d.Combo1->isVisible()) << "the variant list is only for the word processor";
        EXPECT_DOUBLE_EQ(d.Text1->text().toDouble(), 8.0);
        // Lets the pending layout and paint events finish, so the grabbed picture shows the dialog
        // fully drawn.
        QApplication::processEvents();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "annual" / "frm_up2_nap.png";
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
        d.Command1->click();
    });
    periodAsOffered();
    const fs::path pdf = demo.root.path() / "up2.pdf";
    // The preview is the last window of the run and has to be closed here, or run would not
    // return. The PDF is saved before that, while the preview still exists.
    modal.then([&](QWidget& w) {
        auto* preview = qobject_cast<report::ReportPreview*>(&w);
        ASSERT_NE(preview, nullptr) << w.windowTitle().toStdString();
        EXPECT_TRUE(preview->savePdf(pdf));
        w.close();
    });
    session.z.oOb->PrnTD = 0; // the golden page holds no date of the day
    page->dispatcher().run(24, reports::Output::Print, false, false, {});
    // Nothing left in the script means that each expected dialog did open.
    EXPECT_EQ(modal.left(), 0u);
    // The text looked for is part of the warning that Pass::positionHours gives for an unknown
    // position, so the code in the register rows must be in the position list.
    for (const auto& s : session.prompter.shown())
        EXPECT_EQ(s.text.find("липсва в номенклатурата"), std::string::npos) << s.text;
    // The option -layout keeps the columns of the page as text, and the final dash sends the text
    // to standard output, where captureOutput collects it. The test needs pdftotext on the
    // machine.
    process::Options o;
    o.captureOutput = true;
    const auto text = process::run("pdftotext", {"-layout", pdf.string(), "-"}, o);
    ASSERT_TRUE(text.succeeded());
    const fs::path printed = demo.root.path() / "up2.txt";
    std::ofstream(printed, std::ios::binary) << text.output;
    declarations::test::expectGolden(printed, "up2_demo_2016.txt");
    EXPECT_NE(text.output.find("УДОСТОВЕРЕНИЕ Обр. УП-2"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Управител"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("01.04.2016"), std::string::npos) << "the yearly row after the part-time months";
}

// Option 5 to print: the UP-3 list (the part-time months, then the full-time
// ones) laid out, against its golden page dump; no UP-2 report follows.
TEST_F(PensionPage, PrintedUp3OfTheDemoPerson)
{
    std::vector<std::string> dumps;
    // Replaces the preview window with a text dump of the pages. The fixed metrics keep the line
    // breaks independent of the fonts installed.
    report::setListPreviewer([&](frame::ZFormc& z, const report::ListReport& r, const report::RowSource& rows) {
        const report::LayoutLibrary library(fs::path(KB_BINARY_DIR) / "report");
        auto& host = frame::expressions(z);
        report::FixedTextMetrics metrics;
        // Keeps the part after the backslash. Without one, find gives npos, and npos + 1 wraps to
        // 0, so the whole name is used.
        const std::string name = r.layout.substr(r.layout.find('\\') + 1);
        dumps.push_back(
            report::dumpPages(report::paginate(library.load(name), rows, host.evaluator(), host.environment(), metrics)));
        return true;
    });
    option(5);
    modal.then([](QWidget& w) { dialog<frmUP2_Nap>(w).Command1->click(); });
    periodAsOffered();
    page->dispatcher().run(24, reports::Output::Print, false, false, {});
    // The previewer holds a reference to the local dumps, so it must be taken off before the test
    // function ends.
    report::setListPreviewer({});
    EXPECT_EQ(modal.left(), 0u);
    // Exactly one list may be shown; a UP-2 page sent the same way would make a second dump. The
    // assertion also guards dumps[0] below.
    ASSERT_EQ(dumps.size(), 1u);
    const fs::path printed = demo.root.path() / "up3.txt";
    std::ofstream(printed, std::ios::binary) << dumps[0];
    declarations::test::expectGolden(printed, "up3_demo_2016.txt");
}

// The same choices as for the print, but with document output: the variant list is now visible,
// and the result is found through the file the shell was asked to open.
TEST_F(PensionPage, DocumentWithBothTables)
{
    option(4);
    modal.then([](QWidget& w) {
        auto& d = dialog<frmUP2_Nap>(w);
        EXPECT_TRUE(d.Combo1->isVisible());
        EXPECT_GT(d.Combo1->count(), 0);
        d.Command1->click();
    });
    periodAsOffered();
    page->dispatcher().run(24, reports::Output::Document, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(session.shell.opened().size(), 1u) << (session.prompter.shown().empty() ? "" : session.prompter.shown().back().text);
    const docx::Document doc = docx::Document::open(fs::path(session.shell.opened()[0].target));
    // All five tables stay because the part-time months give UP-3 rows; a document without such
    // rows has four.
    ASSERT_EQ(doc.tableCount(), 5);
    EXPECT_NE(doc.text().find("Управител"), std::string::npos);
    EXPECT_NE(doc.text().find("Словом: "), std::string::npos);
    // The 4.00 hours come from the rows of January to March.
    EXPECT_NE(doc.text().find("раб.вр. - 4.00ч."), std::string::npos) << doc.text();
    EXPECT_EQ(doc.text().find('~'), std::string::npos);
}

// A leaver (in zKadri, no employment left, rows in the register): listed,
// chosen, and the document made for that person.
TEST_F(PensionPage, DocumentOfALeaver)
{
    frame::ZFormc& z = session.z;
    {
        // The inner block ends the life of both table handles before the run reads the tables.
        auto k = data::openTable(z.firmFolder, "zKadri");
        kb::testing::appendNamedRows(k, {{{"zkEgn", Value("6001011234")}, {"zkName", Value("Стоян")},
                                          {"zkTate", Value("Петров")}, {"zkFamil", Value("Колев")}}});
        // One full-time month, May 2014: enough to make the person a leaver with a certificate,
        // but with no hours below the legal 8 there is nothing for UP-3.
        auto t = data::openTable(z.firmFolder, "zDodGod");
        kb::testing::appendNamedRows(
            t, {{{"Egn", Value("6001011234")}, {"God", Value("2014")}, {"Mes", Value(" 5")}, {"ZaGod", Value("2014")},
                 {"ZaMes", Value(" 5")}, {"VidOsig", Value("01")}, {"Dlag", Value("24116004")},
                 {"RabVrem", Value(8.0)}, {"Nach", Value(1.0)}, {"GodPer", Value("101")},
                 {"GodDatN", Value("     800.00")}, {"GodOsg", Value(800.0)}, {"OtDnMs", Value(21.0)}}});
    }
    option(4);
    modal.then([](QWidget& w) {
        auto& d = dialog<frmUP2_Nap>(w);
        ASSERT_EQ(d.List1->topLevelItemCount(), 1);
        EXPECT_EQ(d.List1->topLevelItem(0)->text(3), QStringLiteral("Колев"));
        // In single selection mode this also selects the item. frmUP2_Nap::choice needs it both
        // current and selected before it takes the leaver's number.
        d.List1->setCurrentItem(d.List1->topLevelItem(0));
        d.Command1->click();
    });
    modal.then([](QWidget& w) {
        auto& d = dialog<frmPerMesGod>(w);
        // The months offered must come from the chosen leaver's register, not from the person
        // selected in SetUp, whose rows are of 2016.
        EXPECT_EQ(d.Combo1->currentText(), QStringLiteral("Май'2014"));
        d.Command1->click();
    });
    page->dispatcher().run(24, reports::Output::Document, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
    ASSERT_EQ(session.shell.opened().size(), 1u);
    EXPECT_NE(session.shell.opened()[0].target.find("6001011234"), std::string::npos);
    const docx::Document doc = docx::Document::open(fs::path(session.shell.opened()[0].target));
    EXPECT_EQ(doc.tableCount(), 4) << "no UP-3 periods: table 5 removed";
    EXPECT_NE(doc.text().find("Счетоводител"), std::string::npos);
    // A search backwards from position 0 can match only at the start, so the header must begin
    // with this text.
    EXPECT_EQ(doc.headerTexts().at(0).rfind("6001011234 Стоян Петров Колев", 0), 0u) << doc.headerTexts().at(0);
}

// The period dialog stands at the main window's bottom right, above the toolbar.
TEST_F(PensionPage, PeriodDialogAtTheBottomRight)
{
    // The window is sized and shown first, so that mapToGlobal gives its real place on the screen.
    QWidget main;
    main.resize(900, 700);
    main.show();
    // Takes the place of the registration made in SetUp, which has no parent and therefore leaves
    // the period dialog where Qt puts it.
    registerPensionOps(session.z, &main, [] { return 40; });
    option(4);
    modal.then([](QWidget& w) { dialog<frmUP2_Nap>(w).Command1->click(); });
    modal.then([&](QWidget& w) {
        auto& d = dialog<frmPerMesGod>(w);
        const QPoint corner = main.mapToGlobal(QPoint(0, 0));
        const QSize size = d.size();
        // The dialog keeps 10 pixels from the right edge and stands the toolbar's 40 above the
        // bottom: a dialog of 200 by 120 would start at 690, 540 inside the window.
        EXPECT_EQ(d.frameGeometry().topLeft(),
                  corner + QPoint(900 - size.width() - 10, 700 - size.height() - 40));
        d.Command1->click();
    });
    // Closes the window that follows the period dialog, so that the run can return.
    modal.then([](QWidget& w) { w.close(); });
    page->dispatcher().run(24, reports::Output::Print, false, false, {});
    EXPECT_EQ(modal.left(), 0u);
}

TEST_F(PensionPage, CancelAndTheWrongPeriod)
{
    option(4);
    modal.then([](QWidget& w) { dialog<frmUP2_Nap>(w).Command2->click(); });
    // Counted before the run, so messages from the setup do not matter.
    const std::size_t shown = session.prompter.shown().size();
    page->dispatcher().run(24, reports::Output::Print, false, false, {});
    EXPECT_EQ(session.prompter.shown().size(), shown) << "cancelled: nothing shown";

    // Used here without the run: show returns at once, unlike exec, so the test can press the
    // button several times on the same dialog.
    frmPerMesGod d({"Януари'2016", "Февруари'2016", "Март'2016"}, session.prompter);
    d.show();
    d.Combo1->setCurrentIndex(2);
    d.Combo2->setCurrentIndex(0);
    d.Command1->click();
    ASSERT_FALSE(session.prompter.shown().empty());
    EXPECT_EQ(session.prompter.shown().back().text, "Грешен период. Отстранете проблема.");
    EXPECT_EQ(session.prompter.shown().back().title, "ГРЕШКА!");
    EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    // Equal indexes are a valid period of one month, here March alone.
    d.Combo2->setCurrentIndex(2);
    d.Command1->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.period(), (std::pair<std::size_t, std::size_t>{2, 2}));
}

} // namespace
} // namespace kb::annual::ui
