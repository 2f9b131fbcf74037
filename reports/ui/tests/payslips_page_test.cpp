#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "desk.h"
#include "platform/process.h"
#include "report/ui/report_preview.h"
#include "reports/payslips.h"
#include "reports/tests/demo_session.h"
#include "reports/ui/report_dialogs.h"
#include "reports/ui/reports_page.h"
#include "reports/ui/sheet_branches.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

// The reports page on the demo installation, its layouts in the program folder.
struct DemoPage : public ::testing::Test {
    void SetUp() override
    {
        if (!kb::test::Installation::templateBuilt())
            GTEST_SKIP() << "no template firm";
        program = root.path() / "inst";
        test::makeDemo(program);
        fs::create_directories(program / "report");
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "report"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), program / "report" / e.path().filename());
        session.startUp(program);
        page = std::make_unique<ReportsPage>(session.z);
        page->setKind(1);
    }
    RepoFishDialog& options(QWidget& w)
    {
        auto* d = qobject_cast<RepoFishDialog*>(&w);
        EXPECT_NE(d, nullptr) << w.windowTitle().toStdString();
        return *d;
    }

    kb::testing::TempDir root;
    fs::path program;
    test::DemoSession session;
    kb::test::ModalScript modal;
    std::unique_ptr<ReportsPage> page;
};

TEST_F(DemoPage, PayslipsOfTheDemoFirmInThePreview)
{
    const fs::path pdf = root.path() / "fish.pdf";
    modal.then([&](QWidget& w) { options(w).btnOk->click(); });
    modal.then([&](QWidget& w) {
        auto* preview = qobject_cast<report::ReportPreview*>(&w);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle().toStdString().substr(0, 12), "Фишове");
        w.resize(900, 1000);
        QApplication::processEvents();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "payslips_preview.png";
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
        EXPECT_TRUE(preview->savePdf(pdf));
        w.close();
    });
    page->Command1->click();
    EXPECT_EQ(modal.left(), 0u);
    process::Options o;
    o.captureOutput = true;
    const auto text = process::run("pdftotext", {"-layout", pdf.string(), "-"}, o);
    ASSERT_TRUE(text.succeeded());
    EXPECT_NE(text.output.find("ФИШ за"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("За получаване"), std::string::npos);
}

TEST_F(DemoPage, CancelledOptionsPrintNothingAndTwoAcross)
{
    modal.then([&](QWidget& w) { options(w).btnCancel->click(); });
    page->Command1->click();
    EXPECT_TRUE(session.prompter.shown().empty());
    EXPECT_TRUE(page->dispatcher().lastRun()->cRep.empty());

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
    hooks.unitTree = [this] { return firmCursor(session.z, "zTree"); };
    page->setHooks(hooks);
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
        EXPECT_TRUE(d->Check2->isEnabled());
        d->Check2->setChecked(true);
        d->btnOk->click();
    });
    modal.then([&](QWidget& w) { w.close(); });
    page->Command1->click();
    EXPECT_EQ(page->dispatcher().lastRun()->cRep, "report\\VedDoo05_FND");
    EXPECT_TRUE(session.prompter.shown().empty()) << session.prompter.last().text;
}

} // namespace
} // namespace kb::reports::ui
