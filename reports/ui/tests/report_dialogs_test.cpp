/*
 * The dialogs are built directly and never run modally; the tests set their boxes, click their
 * buttons and read the result from public fields such as lRet and cRet. A temporary firm folder
 * stands behind those that remember something, so a second dialog on the same folder shows what
 * the first one stored. Messages go to a recording prompter.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QAbstractItemModel>

#include "monthcycle/ui/help_run.h"
#include "reports/ui/report_dialogs.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::reports::ui {
namespace {

namespace fs = std::filesystem;

// The picture goes under the build folder's tests directory, which is created when needed; the
// widget is shown first so that it is laid out before it is grabbed.
void screenshot(QWidget& w, const char* name)
{
    w.show();
    const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / name;
    fs::create_directories(shot.parent_path());
    EXPECT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
}

TEST(RepoFishDialog, BoxesFollowTheRulesAndTheLayoutIsChosen)
{
    kb::testing::TempDir firm;
    kb::test::RecordingPrompter prompter;
    fs::create_directories(firm.path() / "Other");
    // The last argument stands in for the folder window: whatever is asked, it answers with the
    // Other folder.
    RepoFishDialog d(firm.path(), "report\\FishMes", prompter, [&](const std::string&) {
        return (firm.path() / "Other").string();
    });
    // The box starts ticked but locked, so its state is shown before the user can change it.
    EXPECT_TRUE(d.DelPdfFl->isChecked());
    EXPECT_FALSE(d.DelPdfFl->isEnabled());
    EXPECT_FALSE(d.EvrNewFl->isEnabled());
    // Each choice opens the next: a page per person opens the file per person, and that opens the
    // folder button.
    d.EvrNewPg->click();
    EXPECT_TRUE(d.EvrNewFl->isEnabled());
    d.EvrNewFl->click();
    EXPECT_TRUE(d.NewPath->isEnabled());
    d.NewPath->click();
    EXPECT_EQ(d.PdfPath->text().toStdString(), (firm.path() / "Other").string());
    screenshot(d, "repo_fish.png");
    d.btnOk->click();
    // The layout name given to the constructor gets "Pg" added because of the page-per-person box.
    EXPECT_EQ(d.core().cRet, "report\\FishMesPg");
    EXPECT_TRUE(d.core().pdfPerPerson());
}

TEST(CriteriaDialogs, VedZapPeriodOtp19)
{
    kb::testing::TempDir firm;
    kb::test::RecordingPrompter prompter;
    {
        VedZapDialog d(firm.path());
        EXPECT_FALSE(d.Check1->isChecked());
        EXPECT_TRUE(d.Check2->isChecked());
        d.btnOk->click();
        EXPECT_TRUE(d.lRet);
        // The result for the boxes as they stand at the start; the trailing comma belongs to it.
        EXPECT_EQ(d.cRet, "14,");
    }
    const std::vector<std::string> months = {"Януари", "Февруари", "Март", "Април", "Май", "Юни",
                                             "Юли", "Август", "Септември", "Октомври", "Ноември", "Декември"};
    {
        // The years stand in the order given, so row 0 is 2016. Month rows count from zero: row 3
        // is April and row 2 is March.
        PeriodDialog d(firm.path(), 3, {2016, 2015}, months, prompter);
        d.Combo1->setCurrentIndex(0);
        d.Combo2->setCurrentIndex(3); // April 2016
        d.Combo3->setCurrentIndex(0);
        d.Combo4->setCurrentIndex(2); // March 2016
        d.btnOk->click();
        // A start after the end is refused with a message and lRet stays false, so the same dialog
        // can be corrected.
        EXPECT_FALSE(d.lRet);
        EXPECT_EQ(prompter.last().text, "Некоректен зададен период!");
        // Start and end are now both March 2016: a period of a single month is valid.
        d.Combo2->setCurrentIndex(2);
        d.btnOk->click();
        EXPECT_TRUE(d.lRet);
    }
    {
        // Reopened for another kind: the period confirmed last.
        PeriodDialog d(firm.path(), 36, {2016, 2015}, months, prompter);
        EXPECT_EQ(d.choice().fromYear, 2016);
        // choice() counts months from 1, so the March confirmed as row 2 comes back as 3.
        EXPECT_EQ(d.choice().toMonth, 3);
        // isVisibleTo asks whether the box would show together with its dialog; isVisible would be
        // false for both, as the dialog itself was never shown.
        EXPECT_FALSE(d.Check1->isVisibleTo(&d));
        EXPECT_TRUE(d.Text1->isVisibleTo(&d));
        // Its help number; offline the help button stays hidden.
        EXPECT_EQ(monthcycle::ui::helpNumberOf(d.Combo1), 30100);
        EXPECT_FALSE(d.btnHelp->isVisibleTo(&d));
    }
    {
        // Document output: the template's variants under "Вид документ:",
        // shown only when there is a choice.
        PeriodDialog one(firm.path(), 36, {2016}, months, prompter, nullptr, {"Стандартен"});
        EXPECT_FALSE(one.Combo6->isVisibleTo(&one));
        PeriodDialog d(firm.path(), 36, {2016, 2015}, months, prompter, nullptr, {"Стандартен", "ЛИЗИНГ"});
        EXPECT_TRUE(d.Combo6->isVisibleTo(&d));
        d.Combo6->setCurrentIndex(1);
        EXPECT_EQ(d.variant(), "ЛИЗИНГ");
        screenshot(d, "frmPeriod_document.png");
    }
    {
        Otp19Dialog d({2016}, 2016);
        // The year list is empty until an option that needs it is picked, and so the first OK is
        // refused.
        EXPECT_EQ(d.Combo1->count(), 0);
        d.btnOk->click();
        EXPECT_FALSE(d.lRet); // option 1 without a year
        d.Option3->click();
        EXPECT_EQ(d.Combo1->currentText(), "2016");
        d.Option2->click();
        // Option 2 needs no year: the list is locked and OK goes through.
        EXPECT_FALSE(d.Combo1->isEnabled());
        d.btnOk->click();
        EXPECT_TRUE(d.lRet);
    }
}

TEST(CriteriaDialogs, PeriodLeaversBox)
{
    kb::testing::TempDir firm;
    kb::test::RecordingPrompter prompter;
    const std::vector<std::string> months = {"Януари", "Февруари", "Март", "Април", "Май", "Юни",
                                             "Юли", "Август", "Септември", "Октомври", "Ноември", "Декември"};
    const std::vector<Leaver> gone = {{"8001010000", "Иван", "Петров", "Иванов"},
                                      {"6802150017", "Мария", "Георгиева", "Колева"}};
    // The same leavers are passed for each kind, so only the kind decides whether the box shows.
    for (const auto& [kind, shown] : {std::pair{3, true}, {26, true}, {36, true}, {10, false}, {14, false}}) {
        PeriodDialog d(firm.path(), kind, {2016}, months, prompter, nullptr, {}, gone);
        EXPECT_EQ(d.Combo5->isVisibleTo(&d), shown) << kind;
    }
    {
        PeriodDialog d(firm.path(), 26, {2016, 2015}, months, prompter, nullptr, {"Стандартен", "ЛИЗИНГ"}, gone);
        // Two leavers and the empty row make 3. The four columns are the number and the three
        // names.
        EXPECT_EQ(d.Combo5->count(), 3) << "an empty row for none, then the leavers";
        EXPECT_EQ(d.Combo5->model()->columnCount(), 4);
        EXPECT_EQ(d.choice().leaver, "");
        d.Combo1->setCurrentIndex(0);
        d.Combo2->setCurrentIndex(0);
        d.Combo3->setCurrentIndex(0);
        d.Combo4->setCurrentIndex(11);
        // Row 0 is the empty one, so row 2 is the second leaver. Only the number is shown as the
        // current text and returned.
        d.Combo5->setCurrentIndex(2);
        EXPECT_EQ(d.Combo5->currentText().toStdString(), "6802150017");
        d.btnOk->click();
        ASSERT_TRUE(d.lRet);
        EXPECT_EQ(d.choice().leaver, "6802150017");
    }
    // The leaver is asked each time: the period is remembered, the leaver is not.
    PeriodDialog again(firm.path(), 26, {2016, 2015}, months, prompter, nullptr, {}, gone);
    EXPECT_EQ(again.choice().toMonth, 12);
    EXPECT_EQ(again.choice().leaver, "");
}

TEST(CriteriaDialogs, PoPeraMovesTickTheSum)
{
    PoPeraDialog d({PoPera::entryOf("Заплата", "001"), PoPera::entryOf("Премия", "005")},
                   {PoPera::entryOf("Аванс", "060")}, 9);
    // The box stays locked while no accrual is chosen; the moves below open and close it.
    EXPECT_FALSE(d.Check[6]->isEnabled());
    d.List1->item(0)->setSelected(true);
    d.moves[1]->click(); // ">"
    // Moving the first item over ticks Check[6] by itself and opens Check[5].
    EXPECT_EQ(d.List2->count(), 1);
    EXPECT_TRUE(d.Check[6]->isChecked());
    EXPECT_TRUE(d.Check[5]->isEnabled());
    d.List2->item(0)->setSelected(true);
    d.moves[2]->click(); // "<"
    // Taking back the only item undoes both; Check[6] loses its tick too and not just its access.
    EXPECT_FALSE(d.Check[6]->isEnabled() || d.Check[6]->isChecked() || d.Check[5]->isEnabled());
    d.moves[4]->click(); // ">>" of the deductions
    EXPECT_EQ(d.List3->count(), 0);
    d.btnOk->click();
    // OK is accepted with deductions alone, since the accrual was moved back before.
    EXPECT_TRUE(d.lKrai);
}

} // namespace
} // namespace kb::reports::ui
