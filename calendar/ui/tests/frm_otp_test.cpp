// The paid-leave base dialogs: the current-year part of both (what enables
// "Край" and what it hands back) and the register part of FrmNOtp on a real
// NachOtp of a firm folder in March 2016.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <map>

#include "calendar/tests/fixture.h"
#include "calendar/ui/frm_gotp.h"
#include "calendar/ui/frm_notp.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "frame/users.h"
#include "platform/text.h"
#include "tests/support/help_button_check.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar::ui {
namespace {

using data::Value;
using frame::Answer;
using kb::test::RecordingPrompter;
using F = LeaveField;

const std::array<std::string, 12> Months = {"Януари", "Февруари", "Март",     "Април",    "Май",     "Юни",
                                            "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};
constexpr const char* Egn = "0045010018";

// The month being edited and the stored row start equal and then differ in RPlOtp alone, 20
// against 25, so a test can tell which of them the dialog compares with. The copy has to come
// before that change.
LeaveBaseDialog::Opening opening()
{
    LeaveBaseDialog::Opening o;
    o.month.GOtpMes = 11;
    o.month.GOtpGod = 2015;
    o.month.GOtpRabD = 21;
    o.month.GOtpBrut = 1850.4;
    o.month.RPlOtp = 20;
    o.month.RNpOtp = 30;
    o.stored = o.month;
    o.stored.RPlOtp = 25; // the sheet holds a change not yet saved
    // The coefficient is the base days over these: 21 / 22 = 0.9545, and 20 / 22 = 0.9091 once the
    // box is changed.
    o.RabDni = 22;
    o.months = Months;
    return o;
}

// Sets the value and emits editingFinished by hand, because setValue alone doesn't count as
// leaving the box.
void leave(LeaveBaseDialog& d, F f, double v)
{
    d.box(f)->setValue(v);
    emit d.box(f)->editingFinished();
}

class Keyed final : public KeyedValues {
public:
    // Only "OR" depends on the year: 2008 gives 0.75 and 2009 gives 0.6. Other keys give 0.6 for
    // any year.
    double value(std::string_view key, int year) override { return key == "OR" && year < 2009 ? 0.75 : 0.6; }
};

TEST(FrmGOtp, BoxesEnableConfirmAgainstTheStoredRow)
{
    FrmGOtp d(opening());
    EXPECT_EQ(d.windowTitle().toStdString(), FrmGOtp::Caption);
    EXPECT_EQ(d.CboMes->currentText().toStdString(), "Ноември");
    EXPECT_EQ(d.TxtKoef->text(), "0.9545");
    EXPECT_FALSE(d.CmdOk->isEnabled());

    d.box(F::GOtpGod)->setValue(999);
    // leaveBox is called directly to read its answer: false means the box may not be left yet.
    EXPECT_FALSE(d.leaveBox(F::GOtpGod)) << "a base year below 1000 keeps the box";
    leave(d, F::GOtpGod, 2014);
    EXPECT_FALSE(d.CmdOk->isEnabled()) << "the base year alone enables nothing";
    // Leaving a box with the value the stored row already has is no change, so confirming stays
    // disabled.
    leave(d, F::GOtpBrut, 1850.4);
    EXPECT_FALSE(d.CmdOk->isEnabled()) << "unchanged";

    // Index -1 means nothing is chosen and is refused. Index 10 is November, the month already
    // stored, so it is accepted but enables nothing.
    d.CboMes->setCurrentIndex(-1);
    EXPECT_FALSE(d.leaveMonth());
    d.CboMes->setCurrentIndex(10);
    EXPECT_TRUE(d.leaveMonth());
    EXPECT_FALSE(d.CmdOk->isEnabled());

    leave(d, F::GOtpRabD, 20);
    EXPECT_EQ(d.TxtKoef->text(), "0.9091") << "the coefficient follows the working days";
    EXPECT_TRUE(d.CmdOk->isEnabled());

    // A second dialog is needed because the first already has its button enabled.
    FrmGOtp same(opening());
    leave(same, F::RPlOtp, 20);
    EXPECT_TRUE(same.CmdOk->isEnabled()) << "20 is what oSm holds, but the stored row has 25";

    leave(d, F::MinOtp, 4);
    leave(d, F::Brut11, 321.5);
    // Index 1 must come back as month 2, as the list counts from 0 and the base from 1.
    d.CboMes->setCurrentIndex(1);
    d.CmdOk->click();
    EXPECT_TRUE(d.NewIzch);
    // The expected result starts from the edited month and not from the stored row, so RPlOtp
    // stays 20. The base year 2014 is handed back too, although it enabled nothing by itself.
    LeaveBase want = opening().month;
    want.GOtpGod = 2014;
    want.GOtpRabD = 20;
    want.GOtpMes = 2;
    want.MinOtp = 4;
    want.Brut11 = 321.5;
    EXPECT_EQ(d.result(), want);

    FrmGOtp cancelled(opening());
    leave(cancelled, F::RPlOtp, 15);
    cancelled.CmdCancel->click();
    EXPECT_FALSE(cancelled.NewIzch);
    EXPECT_EQ(cancelled.result(), opening().month);
}

TEST(FrmGOtp, TheMonthListKeepsTheFocusUntilAMonthIsChosen)
{
    FrmGOtp d(opening());
    d.show();
    d.activateWindow();
    // hasFocus is true only in an active window, so the test stops here if the window can't be
    // activated.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.CboMes->setFocus();
    d.CboMes->setCurrentIndex(-1);
    d.box(F::GOtpBrut)->setFocus();
    // Running the event loop for a moment lets a focus change that was posted for later take
    // effect before it is checked.
    QTest::qWait(20);
    EXPECT_TRUE(d.CboMes->hasFocus()) << "no month: the list keeps the focus";
    d.CboMes->setCurrentIndex(4);
    d.box(F::GOtpBrut)->setFocus();
    QTest::qWait(20);
    EXPECT_TRUE(d.box(F::GOtpBrut)->hasFocus());
}

// Each test gets a firm folder of its own with one balance for 2012 and two uses of it. The tests
// read the table back from disk, so they see what was really written and not what the dialog
// shows.
class Register : public ::testing::Test {
protected:
    Register()
    {
        data::createTable(m_firm.path(), data::tableDef("NachOtp")).close();
        // The flag starts as true so that a write to the register can be seen to clear it.
        m_firm.add("zCnfg", {{{"c_Prik", Value(true)}}});
        // A row without a year and month of use is the balance: 20 days due less 5 used leaves 15.
        // The two rows after it are uses of 4 and 3 days, which leave 8.
        row("2012", "", "", 20, 5);
        // The use in 2014 is stored before the one in 2013, so showing 2013 first proves that the
        // rows are sorted and not taken in file order.
        row("2012", "2014", " 2", 0, 4);
        row("2012", "2013", " 7", 0, 3);
    }
    void row(const char* god, const char* vGod, const char* vMes, int due, int used)
    {
        NachOtpRow r;
        r.Egn = Egn;
        r.zParent = "_1";
        r.God = god;
        r.vGod = vGod;
        r.vMes = vMes;
        r.DniOtp = due;
        r.DniRazh = used;
        r.Suma = 100;
        appendRegisterRow(m_firm.path(), r);
    }
    // Each call replaces m_past, on which the new dialog is built, so finish with a dialog from an
    // earlier call before opening another. The register stays in the folder between calls, which
    // lets a test reopen it and find earlier changes.
    std::unique_ptr<FrmNOtp> open(bool barred = false)
    {
        PastLeave::Setup s;
        s.firmFolder = m_firm.path();
        s.templateFolder = m_template.path();
        s.egn = Egn;
        s.zParent = "_1";
        s.period = FirmPeriod::of(2016, 3);
        s.insuredKind = "01";
        s.bornAfter1959 = true;
        s.procFrz = 17.8;
        s.barred = [barred] { return barred; };
        s.unarchived = [this] { ++m_unarchived; };
        m_past = std::make_unique<PastLeave>(s, m_keyed, m_prompter);
        return std::make_unique<FrmNOtp>(opening(), *m_past, m_prompter);
    }
    // Counts the balance and its uses together, so the starting data gives 3 for 2012.
    std::size_t rowsOf(const char* god)
    {
        std::size_t n = 0;
        for (const auto& e : readRegister(m_firm.path()))
            n += sameKey(e.row.God, god);
        return n;
    }
    bool archived() { return m_firm.rows("zCnfg").at(0).get("c_Prik").asLogical(); }

    test::FirmFolder m_firm;
    test::FirmFolder m_template;
    // Declared before m_past, as is the prompter, so that both outlive the object that was given
    // them.
    Keyed m_keyed;
    RecordingPrompter m_prompter;
    std::unique_ptr<PastLeave> m_past;
    int m_unarchived = 0;
};

TEST_F(Register, YearsTheLinesTake)
{
    kb::testing::expectHelpButton([this] { return open(); }, 20100);
    auto d = open();
    EXPECT_EQ(d->property("HelpContextID").toInt(), 20100);
    EXPECT_EQ(d->CboGod->count(), 1);
    EXPECT_FALSE(d->BalSave->isEnabled()) << "all disabled on opening";
    EXPECT_FALSE(d->UseNew->isEnabled());
    EXPECT_EQ(d->LblPos->text(), "0/0");
    EXPECT_EQ(d->balance[2]->toolTip().toStdString(), "Общ процент за фонд Пенсии");
    EXPECT_EQ(d->usage[9]->toolTip().toStdString(),
              "Процент Допълнително задължително пенсионно осигуряване ( II-ва Категорея труд )");
    // These are the firm's current year, a year before 2000 and a year not fully typed. Going back
    // to 2012 each time enables the lines first, so that disabling them is seen.
    for (const char* y : {"2016", "1999", "201"}) {
        d->CboGod->setEditText("2012");
        ASSERT_TRUE(d->BalSave->isEnabled());
        d->CboGod->setEditText(y);
        EXPECT_FALSE(d->BalSave->isEnabled()) << y;
        EXPECT_FALSE(d->balance[0]->isEnabled()) << y;
        EXPECT_FALSE(d->UseNew->isEnabled()) << y;
    }
    // A year without a balance can be given one, but there is nothing yet to delete or to record a
    // use against.
    d->CboGod->setEditText("2000");
    EXPECT_TRUE(d->BalSave->isEnabled());
    EXPECT_FALSE(d->BalDelete->isEnabled()) << "no balance row of 2000";
    EXPECT_FALSE(d->UseNew->isEnabled());
}

TEST_F(Register, BalanceLessItsUseAndTheUsageRows)
{
    auto d = open();
    d->CboGod->setEditText("2012");
    EXPECT_EQ(d->balance[0]->value(), 15);
    // The balance line shows 15, its own 20 - 5, while the remainder also takes off the uses: 15 -
    // 3 - 4 = 8.
    EXPECT_EQ(d->TxtOstatak->text(), "8");
    EXPECT_EQ(d->LblPos->text(), "1/2");
    EXPECT_EQ(d->TxtVGod->value(), 2013) << "ordered by year and month of use";
    EXPECT_EQ(d->usage[0]->value(), 3);
    EXPECT_FALSE(d->UsePrev->isEnabled());
    EXPECT_TRUE(d->UseNext->isEnabled());
    EXPECT_TRUE(d->UseEdit->isEnabled());
    d->UseNext->click();
    EXPECT_EQ(d->LblPos->text(), "2/2");
    EXPECT_EQ(d->TxtVGod->value(), 2014);
    EXPECT_TRUE(d->UsePrev->isEnabled());
    EXPECT_FALSE(d->UseNext->isEnabled());
    d->UsePrev->click();
    EXPECT_EQ(d->LblPos->text(), "1/2");

    d->UseEdit->click();
    EXPECT_FALSE(d->TxtVGod->isEnabled()) << "correcting keeps the year and month of use";
    EXPECT_TRUE(d->usage[0]->isEnabled());
    // Raising the first use from 3 to 6 leaves 15 - 6 - 4 = 5. A second row instead of a
    // correction would have left 2.
    d->usage[0]->setValue(6);
    d->UseSave->click();
    EXPECT_EQ(d->TxtOstatak->text(), "5");
    EXPECT_FALSE(d->UseSave->isEnabled());
    EXPECT_TRUE(m_prompter.shown().empty());
}

TEST_F(Register, RefusedSavesWriteNothing)
{
    auto d = open();
    d->CboGod->setEditText("2013");
    // The days were left at zero, and a balance without days is refused before a row is made.
    d->BalSave->click();
    EXPECT_EQ(m_prompter.last().text, MsgNoDays);
    EXPECT_EQ(rowsOf("2013"), 0u);

    d->CboGod->setEditText("2012");
    d->UseNew->click();
    EXPECT_TRUE(d->TxtVGod->isEnabled());
    // The first pair lies in the year of the balance itself, the second is the firm's current
    // month. Neither is accepted as a period of use.
    for (auto [y, m] : {std::pair{2012, 5}, std::pair{2016, 3}}) {
        d->TxtVGod->setValue(y);
        d->TxtVMes->setValue(m);
        d->usage[0]->setValue(2);
        d->UseSave->click();
        EXPECT_EQ(m_prompter.last().text, MsgBadUsePeriod) << y;
        EXPECT_TRUE(d->UseSave->isEnabled()) << "the line stays open for correction";
    }
    EXPECT_EQ(rowsOf("2012"), 3u);
    d->TxtVMes->setValue(13);
    EXPECT_FALSE(d->leaveUseMonth());
    // A refused save must leave the archive flag and the callback alone, since the register has
    // not changed.
    EXPECT_TRUE(archived());
    EXPECT_EQ(m_unarchived, 0);
}

TEST_F(Register, ChangesAreWrittenAtOnceAndSurviveTheDialogsCancel)
{
    {
        auto d = open();
        d->CboGod->setEditText("2013");
        d->balance[0]->setValue(12);
        d->balance[2]->setValue(29);
        d->BalSave->click();
        // Cancel discards only the current-year part. The balance saved before it stays in the
        // table, as the checks after this block show.
        d->CmdCancel->click();
        EXPECT_FALSE(d->NewIzch);
    }
    EXPECT_EQ(rowsOf("2013"), 1u);
    EXPECT_FALSE(archived()) << "the archive no longer holds the register";
    EXPECT_EQ(m_unarchived, 1);

    auto d = open();
    EXPECT_EQ(d->CboGod->count(), 2);
    d->CboGod->setEditText("2012");
    // The answers are used in order: the first deletion is declined and the second goes through.
    m_prompter.script({Answer::No, Answer::Yes});
    d->BalDelete->click();
    EXPECT_EQ(rowsOf("2012"), 3u) << "answered No";
    EXPECT_FALSE(d->BalDelete->isEnabled()) << "the balance line is closed whatever the answer";
    // The declined deletion closed the line, and setting the same text again would be no change,
    // so the year is emptied before it is typed again.
    d->CboGod->setEditText("");
    d->CboGod->setEditText("2012");
    d->BalDelete->click();
    EXPECT_EQ(m_prompter.last().title, TitleDeleteRecord);
    EXPECT_EQ(m_prompter.last().text, AskDeleteBalance);
    EXPECT_EQ(rowsOf("2012"), 0u) << "the balance with its usage rows";
    EXPECT_EQ(d->CboGod->currentText(), "");
    // Only 2013 is left in the list, because its balance was saved earlier in this test.
    EXPECT_EQ(d->CboGod->count(), 1);
}

TEST_F(Register, AUserBarredFromMonthlyChangesWritesNothing)
{
    auto d = open(true);
    d->CboGod->setEditText("2013");
    d->balance[0]->setValue(12);
    d->BalSave->click();
    d->CboGod->setEditText("2012");
    d->BalDelete->click();
    // One refusal for the save and one for the deletion; a question before the deletion would have
    // made it three.
    ASSERT_EQ(m_prompter.shown().size(), 2u) << "no question before the refusal";
    for (const auto& s : m_prompter.shown())
        EXPECT_EQ(s.text, frame::MsgNoRights);
    EXPECT_EQ(rowsOf("2013"), 0u);
    EXPECT_EQ(rowsOf("2012"), 3u);
    EXPECT_TRUE(archived());
}

} // namespace
} // namespace kb::calendar::ui
