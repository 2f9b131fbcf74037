/*
 * Drives the installation dialog through its own methods against a demo installation built anew
 * for each test. Scripted prompters and folder choosers stand in for the user, and their last
 * message shows which branch the dialog took. The first test carries the gathered choice on into
 * NewInst and reads the new firm back; the second covers deleting the units and a computer date
 * that is too early.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "Empty/tool/demo_build.h"
#include "frame/multi_firm.h"
#include "frame/users.h"
#include "monthcycle/ui/frm_inst.h"
#include "personnel/unit_keys.h"
#include "platform/settings_file.h"
#include "tests/support/recording_folder_chooser.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle {
namespace {

namespace fs = std::filesystem;

// The demo is built in the constructor body, when inst already has its value. inst is made from
// root, so root must stay declared before it.
struct FrmInstTest : ::testing::Test {
    FrmInstTest()
    {
        tmpl::buildDemo(fs::path(KB_BINARY_DIR) / "Empty", fs::path(KB_SOURCE_DIR) / "Empty" / "demo", inst,
                        "demo-pass-1");
    }
    std::vector<std::string> tree(const FrmInst& d)
    {
        std::vector<std::string> out;
        for (const InstUnit& u : d.choice().units)
            out.push_back(u.key + " " + u.text);
        return out;
    }
    void select(FrmInst& d, const char* key)
    {
        // The recursive flag makes the search reach child units too. The key sits in the user role
        // of column 0; an unknown key leaves the selection as it was.
        for (auto* item : d.tree()->findItems("*", Qt::MatchWildcard | Qt::MatchRecursive))
            if (item->data(0, Qt::UserRole).toString() == key) {
                d.tree()->setCurrentItem(item);
                item->setSelected(true);
            }
    }
    kb::testing::TempDir root;
    fs::path inst = root.path() / "inst";
    test::RecordingPrompter prompter;
    test::RecordingFolderChooser chooser;
};

TEST_F(FrmInstTest, GathersTheFirmAndInstallsIt)
{
    // The fixed date decides the preselected month and year, so the test does not depend on the
    // day it runs.
    FrmInst d(inst, prompter, chooser, QDate(2024, 2, 10));
    ASSERT_TRUE(d.usable());
    EXPECT_EQ(d.monthList()->currentText(), "Февруари");
    EXPECT_EQ(d.yearList()->currentText(), "2024");
    EXPECT_EQ(d.yearList()->itemText(0), "2003");
    EXPECT_EQ(d.sourceBox()->text(), "EMPTY\\");
    EXPECT_FALSE(d.endButton()->isEnabled());
    EXPECT_FALSE(d.saveButton()->isEnabled());
    EXPECT_FALSE(d.levelBox()->isEnabled());

    d.nameBox()->setText("Пекарна Изгрев ЕООД");
    // setText does not emit textEdited, which Qt keeps for typing, so the signal is sent by hand.
    emit d.nameBox()->textEdited(d.nameBox()->text());
    EXPECT_EQ(tree(d), (std::vector<std::string>{"_1 Пекарна Изгрев ЕООД", "_2 Граждански договори"}));

    select(d, "_1");
    // With _1 selected, the sub-branch gets its parent's key plus a digit, _11, and leaveLevel
    // trims the blanks around its name.
    d.newSubBranch();
    d.levelBox()->setText("  Цех  ");
    d.leaveLevel();
    d.tree()->clearSelection();
    // With nothing selected, the branch takes the next top-level key after _2, which is _3.
    d.newBranch();
    d.levelBox()->setText("Магазин");
    d.leaveLevel();
    EXPECT_EQ(tree(d), (std::vector<std::string>{"_1 Пекарна Изгрев ЕООД", "_11 Цех", "_2 Граждански договори",
                                                 "_3 Магазин"}));
    EXPECT_TRUE(d.saveButton()->isEnabled());
    EXPECT_FALSE(d.levelBox()->isEnabled());

    // The source: a folder without kinds is refused, a firm's folder taken after the question.
    fs::create_directories(inst / "Празна");
    chooser.script(inst / "Празна");
    d.changeSource();
    EXPECT_EQ(prompter.last().text, MsgSourceWithoutKinds);
    // The question comes up inside changeSource, so its answer has to be scripted before the call.
    prompter.script({frame::Answer::Yes});
    chooser.script(inst / "Firma1");
    d.changeSource();
    EXPECT_EQ(prompter.last().text, AskChangeSource);
    EXPECT_EQ(d.sourceBox()->text(), "Firma1\\");

    d.saveAndEnd();
    ASSERT_TRUE(d.endButton()->isEnabled());
    d.userBox()->setText("Мария");
    d.passwordBox()->setText("тайна-7");
    d.passwordAgainBox()->setText("тайна-8");
    // Differing passwords leave lRet false and the dialog usable, so the same dialog can finish
    // once the second box is corrected.
    d.finish();
    EXPECT_EQ(prompter.last().text, MsgPasswordsDiffer);
    EXPECT_FALSE(d.lRet());
    d.passwordAgainBox()->setText("тайна-7");

    d.show();
    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "frminst.png";
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(d.grab().save(QString::fromStdString(shot.string())));

    d.finish();
    ASSERT_TRUE(d.lRet());
    // The source can be read from the installation folder before NewInst has run.
    EXPECT_EQ(readSource(inst), "Firma1\\");

    ASSERT_TRUE(NewInst(inst, d.choice(), prompter));
    frame::MultiFirm mf;
    ASSERT_TRUE(mf.Init(inst, inst, prompter));
    // The demo brings one firm, so the new one is number 2.
    ASSERT_EQ(mf.Br, 2);
    EXPECT_EQ(mf.firmName(2), "Пекарна Изгрев ЕООД");
    auto users = frame::readUsers(mf.firmPath(2));
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(frame::passwordMatches(users[0].Pass, "тайна-7"));
}

TEST_F(FrmInstTest, DeletingRemovesEveryUnitAndAnEarlyDateCancels)
{
    FrmInst d(inst, prompter, chooser, QDate(2024, 5, 1));
    // The answers are used in order: No keeps both units, and the second call gets Yes and empties
    // the list.
    prompter.script({frame::Answer::No, frame::Answer::Yes});
    d.deleteAll();
    EXPECT_EQ(d.choice().units.size(), 2u);
    d.deleteAll();
    EXPECT_EQ(prompter.last().text, AskDeleteAllUnits);
    EXPECT_EQ(prompter.last().defaultAnswer, frame::Answer::No);
    EXPECT_TRUE(d.choice().units.empty());
    EXPECT_FALSE(d.deleteButton()->isEnabled());
    EXPECT_FALSE(d.subBranchButton()->isEnabled());
    EXPECT_FALSE(d.saveButton()->isEnabled());

    test::RecordingPrompter early;
    // This is the last day before 2003, the first year in the year list. The dialog has its own
    // prompter, so its message is not mixed with those of the first one.
    FrmInst old(inst, early, chooser, QDate(2002, 12, 31));
    EXPECT_FALSE(old.usable());
    EXPECT_EQ(early.last().text, MsgFixComputerDate);
}

} // namespace
} // namespace kb::monthcycle
