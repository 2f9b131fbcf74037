/*
 * Runs whole reports through the page, from choosing a kind and clicking an output button to the
 * workbook, preview or message that results. The fixture builds a demo installation with layouts
 * and template workbooks, starts a session and puts a page on it. Modal dialogs block the click
 * that opens them, so their handling is queued in modal first. The session's shell and prompter
 * record what was opened and said, and the tests read the outcome from there and from the written
 * files.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "desk.h"
#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/xlsx.h"
#include "report/ui/report_preview.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"
#include "data/table_access.h"
#include "frame/record_text.h"
#include "reports/payslips.h"
#include "reports/report_services.h"
#include "reports/statement_declaration.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/reports_page.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

// The reports page on the demo installation (its layouts in the program
// folder, the template workbooks in Empty\NewData\).
struct ExcelPage : public ::testing::Test {
    // The order matters: the layouts are copied before startUp(), while the workbooks follow it
    // because templateFolderOf() needs the started session. The page comes last, as its
    // constructor reads the open firm.
    void SetUp() override
    {
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        test::makeDemo(program);
        fs::create_directories(program / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), program / "report" / e.path().filename(), fs::copy_options::overwrite_existing);
        session.startUp(program);
        firm = session.z.firmFolder;
        const fs::path templ = frame::templateFolderOf(session.z);
        // Workbooks the demo already has are kept; only the ones not there are taken from the
        // build folder.
        for (const char* w : {"Forma76.xlsx", "Forma76S.xlsx", "Vedomost.xlsx"})
            if (!fs::exists(templ / w))
                fs::copy_file(fs::path(KB_BINARY_DIR) / "Empty" / "NewData" / w, templ / w);
        page = std::make_unique<ReportsPage>(session.z);
        PageHooks hooks;
        // Only the unit tree is supplied. The page tolerates the other hooks being unset, and the
        // tests stay in the firm scope, which needs no marked node.
        hooks.unitTree = [this] { return firmCursor(session.z, "zTree"); };
        page->setHooks(hooks);
    }
    frame::ZFormc& z() { return session.z; }
    std::string lastOpened() const
    {
        return session.shell.opened().empty() ? std::string() : session.shell.opened().back().target;
    }
    std::string lastText() const { return session.prompter.shown().empty() ? "" : session.prompter.shown().back().text; }

    kb::testing::TempDir root;
    fs::path program, firm;
    test::DemoSession session;
    kb::test::ModalScript modal;
    // Declared last so that it is destroyed first: the page holds a reference to the session's
    // context.
    std::unique_ptr<ReportsPage> page;
};

// Both workbooks go to the firm's ZAPEXCEL folder for the current year, and the path handed to the
// shell must be the file just written.
TEST_F(ExcelPage, TheSpreadsheetButtonWritesThePayrollAndTheAttendanceWorkbooks)
{
    ReportsPage& page = *this->page;
    page.setKind(7);
    ASSERT_TRUE(page.Command2->isEnabled());
    modal.then([](QWidget& d) {
        auto* dlg = qobject_cast<VedZapDialog*>(&d);
        ASSERT_NE(dlg, nullptr);
        dlg->btnOk->click();
    });
    page.Command2->click();
    const std::string year = std::to_string(z().oOb->CurGod);
    const fs::path ved = firm / "ZAPEXCEL" / year / "Vedomost.xlsx";
    ASSERT_TRUE(fs::exists(ved)) << lastText();
    EXPECT_EQ(lastOpened(), ved.string());
    xlsx::Workbook wb = xlsx::Workbook::open(ved);
    // Mesec counts from zero and CurMes from one, so January, month 1, is Mesec[0]. The name found
    // there is also the name of the sheet.
    const std::string month = z().oOb->Mesec[static_cast<std::size_t>(z().oOb->CurMes - 1)];
    ASSERT_TRUE(wb.findSheet(month));
    EXPECT_EQ(wb.sheet(*wb.findSheet(month)).text(4, 2), "ЕГН");

    page.setKind(19);
    ASSERT_TRUE(page.Command2->isEnabled());
    // No dialog step is queued here, as kind 19 goes straight to its workbook.
    page.Command2->click();
    const fs::path f76 = firm / "ZAPEXCEL" / year / "Forma76.xlsx";
    ASSERT_TRUE(fs::exists(f76)) << lastText();
    EXPECT_EQ(lastOpened(), f76.string());
    xlsx::Workbook form = xlsx::Workbook::open(f76);
    // The form must open on the current month's sheet.
    EXPECT_EQ(form.activeSheet(), *form.findSheet(month));
    EXPECT_FALSE(form.sheet(*form.findSheet(month)).text(10, 2).empty());
}

TEST_F(ExcelPage, TheStaffListWithAllColumnsBecomesANewWorkbook)
{
    page->setKind(28);
    ASSERT_TRUE(page->Command2->isEnabled());
    modal.then([](QWidget& d) {
        auto* dlg = qobject_cast<SpisDialog*>(&d);
        ASSERT_NE(dlg, nullptr);
        dlg->moves[0]->click(); // ">>"
        dlg->btnOk->click();
    });
    page->Command2->click();
    const std::string opened = lastOpened();
    ASSERT_FALSE(opened.empty()) << lastText();
    // rfind() with start position 0 can match only at the beginning, so this tests a prefix. The
    // rest of the file name is left open.
    EXPECT_EQ(fs::path(opened).filename().string().rfind("Shtatno_", 0), 0u);
    xlsx::Workbook wb = xlsx::Workbook::open(opened);
    EXPECT_EQ(wb.sheet(0).text(1, 1).rfind("Списъчен състав на фирма ", 0), 0u);
    EXPECT_FALSE(wb.sheet(0).text(5, 1).empty());

    // Cancelled: nothing is written and nothing said.
    const std::size_t files = session.shell.opened().size();
    modal.then([](QWidget& d) { qobject_cast<SpisDialog*>(&d)->btnCancel->click(); });
    page->Command2->click();
    EXPECT_EQ(session.shell.opened().size(), files);
}

// Runs kind 31 twice for the same person, answering the question about the missing leave date
// first with No and then with Yes. The two runs together show that the answer alone decides
// whether the dialog is reached.
TEST_F(ExcelPage, StatementDeclarationAsksAboutTheMissingLeaveDate)
{
    // A demo employee who has not left: the scan finds no leave date.
    const data::Record& p = (*z().wzPerson)[0];
    // The report works on the context's current person, so the employee's number and unit are set
    // there by hand.
    z().Egn = frame::trimmedOf(p, "zpEgn");
    z().Par = frame::trimmedOf(p, "zpParent");
    {
        // One month of the annual register, without a leave date.
        auto t = data::openTable(firm, "zDodGod");
        data::Cursor c = data::readCursor(t, "zDodGod");
        data::Record& r = c.append();
        r.set("God", std::to_string(z().oOb->CurGod));
        r.set("Mes", std::string(" 1"));
        r.set("ZaGod", std::to_string(z().oOb->CurGod));
        r.set("ZaMes", std::string(" 1"));
        r.set("Egn", z().Egn);
        r.set("Zveno", z().Par);
        r.set("VidOsig", std::string("01"));
        r.set("Dlag", frame::textOf(p, "zpDlag"));
        r.set("Nach", 1.0);
        data::appendRecord(t, r);
    }
    std::optional<DeklInputs> seen;
    // Replaces the dialog with a function that notes its inputs and returns no answer. An empty
    // seen therefore means that the dialog was never reached.
    reportServices().frmDekl = [&](frame::ZFormc&, const DeklInputs& d) {
        seen = d;
        return std::optional<DeklInputs>();
    };
    page->setKind(31);
    session.prompter.script({frame::Answer::No});
    page->Command1->click();
    std::vector<std::string> texts;
    for (const auto& m : session.prompter.shown())
        texts.push_back(m.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), AskDeklNoLeave), texts.end()) << lastText();
    EXPECT_FALSE(seen); // No ends the kind before the dialog
    // The question is still the last message, so answering No brings no further notice.
    EXPECT_EQ(lastText(), AskDeklNoLeave);

    // Yes goes on to the dialog with the defaults of the era.
    session.prompter.script({frame::Answer::Yes});
    page->Command1->click();
    ASSERT_TRUE(seen) << lastText();
    EXPECT_EQ(seen->law, "Кодекса на труда");
    EXPECT_EQ(seen->statutoryTime, "8.00");
    // reportServices() outlives this test, while the function set above refers to the local
    // variable seen. It is cleared so that later tests do not call it.
    reportServices().frmDekl = {};
}

TEST_F(ExcelPage, TheAttendanceFormPreview)
{
    ReportsPage& page = *this->page;
    page.setKind(19);
    // The checks on the preview run only if a modal window opens and has the right type. The flag
    // makes the test fail when that never happens.
    bool shown = false;
    modal.then([&](QWidget& d) {
        auto* preview = qobject_cast<report::ReportPreview*>(&d);
        ASSERT_NE(preview, nullptr);
        shown = true;
        EXPECT_NE(preview->windowTitle().toStdString().find("Присъствена форма"), std::string::npos);
        preview->resize(1100, 800);
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "forma76_preview.png";
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(preview->grab().save(QString::fromStdString(shot.string())));
        // Closing the preview lets the click below return.
        d.close();
    });
    page.Command1->click();
    EXPECT_TRUE(shown) << lastText();
}

} // namespace
} // namespace kb::reports::ui
