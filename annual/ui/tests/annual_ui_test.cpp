// The accumulation's dialog, and the accumulation of the demo firm's month
// through the month operation.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "annual/god_obl.h"
#include "annual/ui/annual_ops.h"
#include "annual/ui/frm_nat_god.h"
#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "reports/tests/demo_session.h"
#include "tests/support/temp_dir.h"

namespace kb::annual::ui {
namespace {

// Checks the accumulation in two ways: the payment month dialog on its own, and a whole run
// through the month operation on the demo firm. Both start from a session whose firm object,
// reached through ob(), supplies the current year and month. The first test sets that period by
// hand so its texts are fixed, while the second takes the demo's own period and compares the
// results with it. For the run, the window's callbacks are filled first, then registered, and
// runMonthOp comes last.
struct Demo : reports::test::StartedDemo {
    frame::ZPbl& ob() { return *s.z.oOb; }
};

TEST(FrmNatGod, AsksThePaymentMonthAndRefusesOneBeforeTheCurrent)
{
    Demo d;
    d.ob().CurGod = 2004;
    d.ob().CurMes = 5;
    FrmNatGod dlg(d.s.z, 2004, 6);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Натрупване на облагаемия доход за годишно облагане");
    // Month names are indexed from zero, so the current month 5 is Mesec[4]. The label names the
    // month being accumulated, while the 6 passed to the constructor is the month proposed for
    // payment.
    EXPECT_EQ(dlg.label()->text().toStdString(),
              "Въведете годината и месеца, в който са изплатени заплатите за месец " + d.ob().Mesec[4] + "'2004");
    EXPECT_EQ(dlg.year(), 2004);
    EXPECT_EQ(dlg.month(), 6);
    EXPECT_EQ(dlg.monthList()->count(), 12);

    dlg.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "annual" / "FrmNatGod.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(png.string())));

    dlg.monthList()->setCurrentIndex(3); // April, before May
    dlg.finish();
    EXPECT_FALSE(dlg.lRet);
    EXPECT_EQ(d.s.prompter.last().text, "Грешно въведени месец или година. Коригирайте ги!");
    EXPECT_EQ(d.s.prompter.last().title, "ВНИМАНИЕ!");
    dlg.monthList()->setCurrentIndex(4); // the current month itself
    dlg.finish();
    EXPECT_TRUE(dlg.lRet);
    EXPECT_EQ(dlg.month(), 5);

    // A second dialog is needed because lRet of the first is already true after its successful
    // finish.
    FrmNatGod cancelled(d.s.z, 2004, 6);
    cancelled.cancel();
    EXPECT_FALSE(cancelled.lRet);
}

TEST(AnnualAccum, TheDemoFirmsMonthThroughTheMonthOperation)
{
    Demo d;
    auto& z = d.s.z;
    // Copied before the run, so the currency and the row search below refer to the month that was
    // accumulated.
    const int god = d.ob().CurGod, mes = d.ob().CurMes;
    std::vector<bool> toolbar;
    AnnualWindow w;
    // The calls are collected in order, so one comparison proves both their number and their
    // sequence: off, then on again.
    w.changeTool = [&](bool on) { toolbar.push_back(on); };
    w.askPaymentDate = [&] { return std::optional<Date>(d.ob().EndDat); };
    registerAnnualOps(w);
    const monthcycle::MonthOpResult r = monthcycle::runMonthOp(z, monthcycle::MonthOp::AnnualAccum);
    EXPECT_TRUE(r.done) << d.s.prompter.last().text;
    EXPECT_EQ(toolbar, (std::vector<bool>{false, true}));
    const auto& last = d.s.prompter.last();
    EXPECT_EQ(last.title, "УСПЕШНО НАТРУПВАНЕ");
    EXPECT_TRUE(last.text.starts_with("Натрупването на данните за годшно облагане мина успешно. Натрупани са "
                                      "начисления на обща стойност "));
    EXPECT_TRUE(last.text.ends_with(frame::currencyOf(god, mes).glued)) << last.text; // of the month accumulated
    EXPECT_EQ(last.text.find("обща стойност  "), std::string::npos); // no leading blanks

    // The rows as the month closing looks for them: the month worked as text.
    auto t = data::openTable(z.firmFolder, "zDodGod");
    int rows = 0;
    // Months are stored as text two characters wide: 5 is looked for as " 5", 10 as "10".
    for (const data::Row& row : data::readRows(t))
        if (frame::textOf(row.record, "ZaMes") == (mes < 10 ? " " : "") + std::to_string(mes) &&
            frame::textOf(row.record, "ZaGod") == std::to_string(god))
            ++rows;
    EXPECT_GT(rows, 0);
    // The callbacks registered above capture this test's locals by reference, so the handler is
    // emptied before they go out of scope.
    monthcycle::registerMonthOp(monthcycle::MonthOp::AnnualAccum, {});
}

} // namespace
} // namespace kb::annual::ui
