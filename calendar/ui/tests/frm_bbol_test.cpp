// The sickness-benefit base dialog over strings of the person-month: the
// month rows, what leaving a box refreshes, the opening averages and their
// service message, and what "Край", "Отказ" and Esc hand back.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "calendar/ui/frm_bbol.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar::ui {
namespace {

using Col = SickBaseGrid::Column;
using kb::test::RecordingPrompter;

const std::array<std::string, 12> Months = {"Януари", "Февруари", "Март",     "Април",    "Май",     "Юни",
                                            "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};

// Each count takes two characters with no separator, so month n starts at offset 2 × (n - 1). The
// call days({10, 21}) gives "1021", and a lone 5 becomes " 5".
std::string days(std::initializer_list<int> v)
{
    std::string s;
    for (int d : v)
        s += text::padLeft(std::to_string(d), 2);
    return s;
}

// Same layout with eleven characters a month: month 6 starts at offset 55, which the confirm test
// below cuts out.
std::string sums(std::initializer_list<const char*> v)
{
    std::string s;
    for (const char* a : v)
        s += text::padLeft(a, 11);
    return s;
}

// Month 1: 10 worked and 10 uninsured days at a minimum wage of 600.00;
// month 2: 21 worked days.
SickBase base()
{
    SickBase b;
    b.OsigOtrD = days({10, 21});
    b.OsigDoh = sums({"1000.00", "2100.00"});
    b.OsigZap = sums({"800.00", "1700.00"});
    // This string stops after month 1 and the others after month 2, so the dialog also has to cope
    // with strings shorter than its six rows.
    b.OsigDrD = days({10});
    b.OsigMinZ = sums({"600.00", "600.00"});
    b.BolDoo = 3;
    return b;
}

// Holds the dialog with all it calls back into. The prompter is declared first so that it outlives
// the dialog, and the callback keeps this, so an Opened has to stay where it was built.
struct Opened {
    RecordingPrompter prompter;
    std::unique_ptr<FrmBBol> dialog;
    explicit Opened(int month = 3, bool imaStag = true, SickBase b = base())
    {
        FrmBBol::Opening o;
        o.base = b;
        o.currentMonth = month;
        o.months = Months;
        // The callback works on the copy of the base taken at opening, so it doesn't see what is
        // typed later. With imaStag false it reports through the prompter.
        o.srBolN = [this, b, imaStag](double p) { return SrBolN(b, p, imaStag, false, prompter).result; };
        dialog = std::make_unique<FrmBBol>(std::move(o));
    }
    // Setting a value from code emits no editingFinished, so it is emitted by hand. That also lets
    // a test leave a box whose value has not changed.
    void leave(int row, Col c, double v)
    {
        dialog->box(row, c)->setValue(v);
        emit dialog->box(row, c)->editingFinished();
    }
};

TEST(FrmBBol, RowsAreTheSixMonthsBefore)
{
    struct Case {
        int current;
        std::array<const char*, 6> rows;
    };
    // Row r shows the month r places back, wrapping into the year before: from month 1, row 1
    // gives 0, which is December, and row 6 gives -5, which is July.
    for (const Case& c : {Case{1, {"Декември", "Ноември", "Октомври", "Септември", "Август", "Юли"}},
                          Case{7, {"Юни", "Май", "Април", "Март", "Февруари", "Януари"}}}) {
        Opened o(c.current);
        for (int r = 1; r <= 6; ++r)
            EXPECT_EQ(o.dialog->monthLabel(r)->text().toStdString(), c.rows[r - 1]) << c.current << " row " << r;
    }
    Opened o;
    EXPECT_EQ(o.dialog->windowTitle().toStdString(), FrmBBol::Caption);
    EXPECT_EQ(o.dialog->box(2, SickBaseGrid::Doh)->objectName(), "TxtBrut2");
    EXPECT_EQ(o.dialog->box(6, SickBaseGrid::MinZ)->objectName(), "TxtMinZ6");
    EXPECT_EQ(o.dialog->box(1, SickBaseGrid::Doh)->statusTip().toStdString(),
              "Въвежда се брутното възнаграждение,  включително за дните на платен отпуск");
}

TEST(FrmBBol, LeavingABoxRefreshesItsColumnAndTheAverages)
{
    Opened o;
    FrmBBol& d = *o.dialog;
    EXPECT_EQ(d.total(SickBaseGrid::OtrD)->text(), "31");
    // (10 + 10) days at 600.00, 10 of them uninsured: 600 / 20 × 10.
    EXPECT_EQ(d.total(SickBaseGrid::MinZ)->text(), "300.00");
    EXPECT_FALSE(d.CmdOk->isEnabled());
    const QString avg80 = d.TxtSr80->text(), avg90 = d.TxtSr90->text();
    // The averages are filled on opening, through the callback, although no box has been left and
    // confirming is still disabled.
    EXPECT_NE(avg80, "0.00");

    d.TxtBolOtRab->setValue(9);
    emit d.TxtBolOtRab->editingFinished();
    EXPECT_FALSE(d.CmdOk->isEnabled()) << "the BolDoo box recomputes nothing";

    o.leave(2, SickBaseGrid::Doh, 2100); // left unchanged: still refreshed
    EXPECT_TRUE(d.CmdOk->isEnabled());
    // After a box is left the average comes from the dialog's own SrBol89 over the boxes, no
    // longer from the callback.
    EXPECT_EQ(d.TxtSr80->text(), QString::number(d.SrBol89(0.8), 'f', 2));

    // The third month was absent from the base, so its row starts counting here: 10 + 21 + 22 = 53
    // days and 1000 + 2100 + 2200 = 5300.00.
    o.leave(3, SickBaseGrid::OtrD, 22);
    o.leave(3, SickBaseGrid::Doh, 2200);
    EXPECT_EQ(d.total(SickBaseGrid::OtrD)->text(), "53");
    EXPECT_EQ(d.total(SickBaseGrid::Doh)->text(), "5300.00");
    EXPECT_EQ(d.TxtSr90->text(), QString::number(d.SrBol89(0.9), 'f', 2));
    EXPECT_NE(d.TxtSr90->text(), avg90);
    EXPECT_TRUE(o.prompter.shown().empty());
}

TEST(FrmBBol, ShortServiceGetsTheMessageTwiceAndNoAverageUntilABoxIsLeft)
{
    Opened o(3, false);
    ASSERT_EQ(o.prompter.shown().size(), 2u);
    for (const auto& s : o.prompter.shown())
        EXPECT_EQ(s.text, MsgNoService);
    EXPECT_EQ(o.dialog->TxtSr80->text(), "0.00");
    EXPECT_EQ(o.dialog->TxtSr90->text(), "0.00");
    o.leave(1, SickBaseGrid::OtrD, 10);
    EXPECT_NE(o.dialog->TxtSr80->text(), "0.00") << "the dialog's own average shows no message";
    // The count is still the two messages of the opening, so recomputing after a box is left does
    // not go through the prompter.
    EXPECT_EQ(o.prompter.shown().size(), 2u);
}

TEST(FrmBBol, ConfirmRebuildsTheStringsCancelAndEscapeLeaveThem)
{
    {
        // Starting from an empty base shows that confirming builds the strings in full instead of
        // patching what was there.
        Opened o(3, true, SickBase{});
        o.leave(1, SickBaseGrid::OtrD, 5);
        o.leave(6, SickBaseGrid::MinZ, 1234.56);
        // No editingFinished follows here, yet 12 is expected in the result, so the value must not
        // depend on that signal.
        o.dialog->TxtBolOtRab->setValue(12);
        o.dialog->CmdOk->click();
        EXPECT_TRUE(o.dialog->NewIzch);
        const SickBase& r = o.dialog->result();
        // Six months of two characters make 12, and six of eleven make 66, even where no box was
        // touched.
        for (const std::string* s : {&r.OsigOtrD, &r.OsigBolD, &r.OsigBlDr, &r.OsigDrD})
            EXPECT_EQ(s->size(), 12u);
        for (const std::string* s : {&r.OsigDoh, &r.OsigZap, &r.OsigBol, &r.OsigMinZ})
            EXPECT_EQ(s->size(), 66u);
        EXPECT_EQ(r.OsigOtrD, " 5 0 0 0 0 0");
        // The seven characters of 1234.56 get four blanks in front to fill the eleven of month 6.
        EXPECT_EQ(r.OsigMinZ.substr(55), "    1234.56");
        EXPECT_EQ(r.BolDoo, 12);
    }
    // Both ways out get a fresh dialog with the same edits, so neither can profit from the state
    // the other left.
    for (bool escape : {false, true}) {
        Opened o;
        o.leave(1, SickBaseGrid::OtrD, 7);
        o.dialog->TxtBolOtRab->setValue(12);
        if (escape)
            QTest::keyClick(o.dialog.get(), Qt::Key_Escape);
        else
            o.dialog->CmdCancel->click();
        EXPECT_FALSE(o.dialog->NewIzch) << escape;
        // The 7 typed for month 1 must be gone: the string still begins with 10, as in a newly
        // built base.
        EXPECT_EQ(o.dialog->result().OsigOtrD, base().OsigOtrD) << escape;
        EXPECT_EQ(o.dialog->result().BolDoo, 3) << escape;
    }
}

} // namespace
} // namespace kb::calendar::ui
