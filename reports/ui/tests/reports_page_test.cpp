/*
 * Both tests run inside a started program: the fixture adds the demo firm, logs in and leaves the
 * session in z(). The first walks through the reports page's buttons and hooks, comparing the
 * page, the session and the stored settings; the second prints payment items through
 * DesktopReports and reads the saved PDF back. Windows are answered by handlers queued in modal
 * before the step that opens them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "data/table_access.h"
#include "desk.h"
#include "data/expr/evaluator.h"
#include "frame/payment_items.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/process.h"
#include "report/ui/report_preview.h"
#include "reports/ui/desktop_reports.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/reports_page.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

class ReportsPageDesk : public kb::test::Desk {
protected:
    void SetUp() override
    {
        firm = inst.addFirm("Firma1", kb::test::demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
        // Queued before start(), because the login window opens while the program starts.
        modal.then(kb::test::loginAs("Счетоводител", "parola"));
        ASSERT_TRUE(start());
    }
    // Reads the first zCnfg row afresh from disk, so a changed box is seen as saved and not merely
    // held in memory.
    double stored(const char* field)
    {
        auto t = data::openTable(firm, "zCnfg");
        return data::readRows(t).front().record[field].asNumber();
    }
    fs::path firm;
};

TEST_F(ReportsPageDesk, OnTheDemoFirm)
{
    ReportsPage page(z());
    std::string log;
    // The hooks that act write to log, which makes the order of calls comparable at the end. The
    // marked node is empty, which is what the unit scope below runs into.
    page.setHooks({[&](bool on) { log += on ? "tree+ " : "tree- "; }, [&](bool on) { log += on ? "tool+ " : "tool- "; },
                   [] { return MarkedNode{}; }, [&] { log += "locate "; }, {}});
    page.resize(760, 470);
    // Needed before the visibility check: the buttons of a page that was never shown are all
    // invisible.
    page.show();
    EXPECT_FALSE(page.kindButton(37)->isVisible()); // March 2024
    EXPECT_EQ(page.kindButton(19)->text(), QString::fromUtf8("Форма 76"));
    EXPECT_EQ(page.Check2->isChecked(), z().oOb->PrnTD == 1);

    // Kind 34 locks Command1 but is still run through Command2 further down.
    page.setKind(34);
    EXPECT_FALSE(page.Command1->isEnabled());
    page.setKind(7);
    EXPECT_TRUE(page.Command1->isEnabled());
    EXPECT_EQ(page.Command2->isEnabled(), z().oOb->Is_Ex);
    EXPECT_FALSE(page.Command3->isEnabled());
    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "reports_page.png";
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(page.grab().save(QString::fromStdString(shot.string())));

    // The unit scope needs a marked node.
    page.Option2->click();
    // The refused choice falls back to the whole firm, so the page is never left on a unit scope
    // without a unit.
    EXPECT_EQ(prompter.last().text, "Няма маркирано звено!");
    EXPECT_TRUE(page.Option1->isChecked());

    // A print box is stored at once.
    const bool before = page.Check3->isChecked();
    page.Check3->click();
    EXPECT_EQ(stored("c_PrnUMP"), before ? 0 : 1);
    EXPECT_EQ(z().oOb->PrnUMP, before ? 0 : 1);

    page.setAdvanceMode(true);
    EXPECT_EQ(page.kindButton(7)->text(), QString::fromUtf8("Авансова"));
    EXPECT_FALSE(page.kindButton(6)->isEnabled());
    // Undone again, so that the steps below work on the ordinary page.
    page.setAdvanceMode(false);
    EXPECT_EQ(page.kindButton(7)->text(), QString::fromUtf8("Заплати"));

    // Kind 34's chooser: its year dialog cancelled makes nothing and gives the
    // tree and toolbar back.
    page.setKind(34);
    modal.then([](QWidget& d) {
        auto* year = qobject_cast<YearDialog*>(&d);
        ASSERT_NE(year, nullptr) << d.windowTitle().toStdString();
        year->btnCancel->click();
    });
    // Earlier steps have already left messages, so the count is compared from here on.
    const std::size_t shown = prompter.shown().size();
    page.Command2->click();
    EXPECT_EQ(prompter.shown().size(), shown);
    // The whole log is compared: nothing was hidden before this click, and a cancelled run must
    // still show the tree, find its place and bring back the toolbar.
    EXPECT_EQ(log, "tool- tree- tree+ locate tool+ ");

    // Layouts reach the printer test.
    auto& host = frame::expressions(z());
    // Compared with Qt's own answer, since the machine running the test may or may not have a
    // printer.
    EXPECT_EQ(host.evaluator().evaluate("Printer_ERR()", host.environment()).asLogical(),
              QPrinterInfo::defaultPrinter().isNull());
}

TEST_F(ReportsPageDesk, PaymentItemsPrintPreviewsAndSavesAProtectedPdf)
{
    // The installation's layouts.
    fs::create_directories(inst.root() / "report");
    for (const char* l : {"PeraNastN", "PeraNastU"})
        fs::copy_file(fs::path(KB_BINARY_DIR) / "report" / l, inst.root() / "report" / l, fs::copy_options::overwrite_existing);
    // These session settings are what makes the preview save a protected PDF.
    z().oOb->AutoMl = 1;
    z().oOb->eMail = "firma@firm.bg";
    z().oOb->PassMl = "tajna";
    frame::FrmUpgr items(z());
    items.deductions = true;
    const data::Cursor rows = items.printCursor(true);
    ASSERT_FALSE(rows.empty());

    const fs::path pdf = inst.root() / "items.pdf";
    bool active = false;
    modal.then([&](QWidget& d) {
        auto* preview = qobject_cast<report::ReportPreview*>(&d);
        ASSERT_NE(preview, nullptr);
        // Noted while the preview is open. After the call the flag must be down again, so the
        // value has to be kept for the check below.
        active = z().lActivRep;
        EXPECT_EQ(preview->windowTitle().toStdString(), "Справка за настройка на разплажателни пера Март 2024");
        EXPECT_TRUE(preview->savePdf(pdf));
        d.close();
    });
    DesktopReports desktop(z(), &window());
    EXPECT_TRUE(desktop.previewPaymentItems(rows, true));
    EXPECT_TRUE(active);
    EXPECT_FALSE(z().lActivRep);
    process::Options o;
    o.captureOutput = true;
    EXPECT_FALSE(process::run("pdftotext", {pdf.string(), "-"}, o).succeeded()); // protected
    // The stored "tajna" opens the file as "tajna1": the user password carries an added 1. A
    // reader using the setting unchanged would not match.
    const auto text = process::run("pdftotext", {"-upw", "tajna1", pdf.string(), "-"}, o);
    EXPECT_NE(text.output.find("Справка за настройка на разплащателни пера - удръжки"), std::string::npos)
        << text.output;
}

} // namespace
} // namespace kb::reports::ui
