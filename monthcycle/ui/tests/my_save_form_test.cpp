/*
 * Runs the archive window over a real SaveForm core and real archives in a temporary demo
 * installation, then tests the progress bar and the timed question by themselves. The window tests
 * click buttons or call the form's methods, then compare the widgets with the core's result and
 * the files on disk. The core is declared before the form in each of them, because the form refers
 * to it until its destructor ends.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>

#include "Empty/tool/demo_build.h"
#include "frame/ui/qt_prompter.h"
#include "monthcycle/archive.h"
#include "monthcycle/ui/my_save_form.h"
#include "tests/support/recording_folder_chooser.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::ui {
namespace {

namespace fs = std::filesystem;

// The demo installation with three archives of its firm in ARXIVY\.
struct DemoArchives {
    DemoArchives()
    {
        tmpl::buildDemo(fs::path(KB_BINARY_DIR) / "Empty", fs::path(KB_SOURCE_DIR) / "Empty" / "demo",
                        root.path() / "inst", "demo-pass-1");
        firm = root.path() / "inst" / std::string(tmpl::DemoFirmFolder);
        env.firm = firm;
        // A fixed clock keeps the results independent of the day the test runs.
        env.clock = [] { return LocalTime{2026, 12, 28, 10, 0, 0}; };
        fs::create_directories(firm / "ARXIVY");
        // Month 12 gives the name VL_F001_202612-28_12_2026: the period first, then the day of
        // archiving. The restore test relies on the three periods sorting in that order.
        for (int month : {10, 11, 12})
            EXPECT_TRUE(Make_Arxiv(env, "ARXIVY\\", TableMasks,
                                   archiveName(firm, 2026, month, {2026, month, 28, 10, 0, 0}), true, "", false));
    }
    kb::testing::TempDir root;
    fs::path firm;
    ArchiveEnv env;
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingFolderChooser chooser;
};

TEST(MySaveForm, RestoreFormListsTheDemoFirmsArchives)
{
    DemoArchives d;
    SaveForm core(restoreJob(), d.env, {&d.prompter, &d.chooser, nullptr, "office@example.bg"});
    MySaveForm form(core);
    // The tester follows the model through every reset that the form causes. In this mode a breach
    // is logged as a warning and does not fail the test.
    QAbstractItemModelTester tester(form.listModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Възстановяване"));
    EXPECT_EQ(form.listModel()->rowCount(), 3);
    EXPECT_EQ(form.v_File()->text(), QString("VL_F001_202612-28_12_2026.ZIP")) << "the latest period preselected";
    EXPECT_FALSE(form.v_File()->isEnabled());
    EXPECT_EQ(form.Act_Button()->text(), QString::fromUtf8("Възстанови"));
    EXPECT_TRUE(form.eMail_Button()->isVisibleTo(&form));

    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "restore_form.png";
    fs::create_directories(shot.parent_path());
    // The picture is for looking at; the test checks only that it could be written.
    EXPECT_TRUE(form.grab().save(QString::fromStdString(shot.string())));

    // A click on the name header: descending, the oldest last and chosen.
    form.ListArx()->horizontalHeader()->sectionClicked(0);
    // Descending order puts 202612 first and 202610 last, and the name box follows the row that is
    // now chosen.
    EXPECT_EQ(form.v_File()->text(), QString("VL_F001_202610-28_10_2026.ZIP"));
    EXPECT_EQ(form.listModel()->index(0, 0).data().toString(), QString("VL_F001_202612-28_12_2026.ZIP"));

    // A typed folder that does not exist: told, and the box keeps it.
    form.v_Dir()->setText("NOWHERE");
    form.leaveFolderBox();
    // The message shows the folder with a closing backslash, though it was typed without one.
    EXPECT_EQ(d.prompter.last().text, "Папка NOWHERE\\ не съществува!");

    // Closing without acting is the result 0.
    form.Close_Button()->click();
    EXPECT_EQ(core.successful(), 0);
}

TEST(MySaveForm, ArchiveFormRunsTheJobAndTheMissingNameStopsIt)
{
    DemoArchives d;
    SaveJob job = archiveJob("VL_F001_202612-28_12_2026", "ARXIVY\\");
    job.noclosefrm = true;
    SaveForm core(job, d.env, {&d.prompter, &d.chooser, nullptr, {}});
    MySaveForm form(core);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Архивиране"));
    // setText emits no editingFinished, so the core learns of the empty name only when the
    // button's action reads the box. The first click therefore stops with the message, and the
    // second, with a name, runs the job.
    form.v_File()->setText("");
    form.Act_Button()->click();
    EXPECT_EQ(d.prompter.last().text, "Посочете името на архива");
    form.v_File()->setText("NEW_ONE");
    form.Act_Button()->click();
    EXPECT_EQ(core.successful(), 1);
    // The file gets the extension, while the name box goes on showing the name as typed.
    EXPECT_TRUE(fs::exists(d.firm / "ARXIVY" / "NEW_ONE.ZIP"));
    EXPECT_EQ(form.v_File()->text(), QString("NEW_ONE"));
    EXPECT_EQ(form.listModel()->rowCount(), 4) << "the new archive is listed";
}

TEST(KivroProgress, BarValueAndTimer)
{
    QProgressBar bar;
    KivroProgress p(&bar);
    p.start();
    p.setBarValue(150);
    EXPECT_EQ(p.barValue(), 0) << "outside 0..100 starts again from empty";
    // The bar stands at 0 after the rejected 150, so any value above 0 must come from a tick of
    // the timer.
    p.pace(1, 10);
    EXPECT_TRUE(p.timer().isActive());
    EXPECT_EQ(p.timer().interval(), 10);
    // At least one tick; a loaded machine may take its time to deliver it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.barValue() > 0; }, 10000));
    // Finishing as done jumps to 100 from wherever the ticks had brought the bar, and only then
    // hides it.
    p.finish(true);
    EXPECT_FALSE(p.timer().isActive());
    EXPECT_EQ(p.barValue(), 100);
    EXPECT_TRUE(bar.isHidden());
}

TEST(QtPrompterTimed, TheQuestionClosesByItselfWithNo)
{
    frame::QtPrompter p;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(p.askTimed("Изпрати?", 1), frame::Answer::No);
    // The limit is one second; the check allows 100 ms for an early timer. There is no upper
    // bound, so a slow machine does not fail the test.
    EXPECT_GE(t.elapsed(), 900);
}

} // namespace
} // namespace kb::monthcycle::ui
