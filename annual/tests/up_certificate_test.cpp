#include "annual/up_certificate.h"

#include <gtest/gtest.h>

namespace kb::annual {
namespace {

Date d(int y, int m, int day) { return *Date::fromYmd(y, static_cast<unsigned>(m), static_cast<unsigned>(day)); }

const std::vector<std::string> Months = {"Януари", "Февруари", "Март",     "Април",   "Май",      "Юни",
                                         "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};

UpMonth month(int y, int m, double income = 1000, double hours = 8)
{
    UpMonth r;
    r.year = y;
    r.month = m;
    r.Dlag = "100";
    r.RabVrem = hours;
    r.VidOsig = "01";
    r.GodOsg = income;
    r.OblDoh = income;
    r.OtDnMs = 21;
    return r;
}

UpInput input(std::vector<UpMonth> months, int option = 4)
{
    UpInput in;
    in.months = std::move(months);
    in.positionHours = {{"100", 8}};
    in.positionNames = {{"100", "Счетоводител"}};
    for (int y = 1997; y <= 2030; ++y)
        for (int m = 1; m <= 12; ++m)
            in.calendar[y * 12 + m] = {21, 210};
    in.option = option;
    in.monthNames = Months;
    in.workingDays = [](const Date& from, const Date& to) {
        int n = 0;
        for (Date x = from; !(to < x); x = x.addDays(1)) {
            const auto wd = std::chrono::weekday(x.days()).c_encoding();
            n += wd != 0 && wd != 6;
        }
        return n;
    };
    return in;
}

std::vector<UpMonth> year(int y, double hours = 8)
{
    std::vector<UpMonth> v;
    for (int m = 1; m <= 12; ++m)
        v.push_back(month(y, m, 1000, hours));
    return v;
}

// A full year at the statutory hours: one yearly row of 12 months closed at
// 31.12, and the total from 2000 turning them into 1 year, sorted first.
TEST(PensionPeriods, FullYearAndTotal)
{
    const UpResult r = UP_2_3(input(year(2005)));
    ASSERT_EQ(r.wzVed.size(), 2u);
    const Up2Row& total = r.wzVed[0];
    const Up2Row& y = r.wzVed[1];
    EXPECT_EQ(total.Gr, " 3");
    EXPECT_EQ(total.God, 1);
    EXPECT_EQ(total.Mes, 0);
    EXPECT_EQ(total.zaGod, "2000");
    EXPECT_EQ(y.Gr, "20");
    EXPECT_EQ(y.Mes, 12);
    EXPECT_EQ(y.God, 0);
    EXPECT_EQ(y.Den, 0);
    EXPECT_EQ(y.OtData, d(2005, 1, 1));
    EXPECT_EQ(y.DoData, d(2005, 12, 31));
    EXPECT_DOUBLE_EQ(y.Bruto, 12000);
    EXPECT_EQ(y.zdIme, "Счетоводител");
    EXPECT_TRUE(r.crVed.empty());
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.missingMessage(), "");
}

// Start and end of a yearly row by the hire and leave days:
//   hired 10.04 (30 days), then May, June: 0 months 21 days, then +1 each;
//   hired 02.05 (31 days): 30 days are 1 month 0 days;
//   hired 01.03, left 15.03: 0 months 15 days;
//   working on, left 10.05 of 31 days: 2 months 10 days (the last month taken off).
TEST(PensionPeriods, HireAndLeaveDays)
{
    struct Case {
        std::vector<UpMonth> months;
        Date from, to;
        int mes, den;
    };
    auto hired = [](UpMonth m, Date h) {
        m.DataPost = h;
        return m;
    };
    auto left = [](UpMonth m, Date l) {
        m.DataNap = l;
        return m;
    };
    const std::vector<Case> cases = {
        {{hired(month(2005, 4), d(2005, 4, 10))}, d(2005, 4, 10), d(2005, 4, 30), 0, 21},
        {{hired(month(2005, 4), d(2005, 4, 10)), month(2005, 5), month(2005, 6)}, d(2005, 4, 10), d(2005, 6, 30), 2, 21},
        {{hired(month(2005, 5), d(2005, 5, 2))}, d(2005, 5, 2), d(2005, 5, 31), 1, 0},
        {{left(hired(month(2005, 3), d(2005, 3, 1)), d(2005, 3, 15))}, d(2005, 3, 1), d(2005, 3, 15), 0, 15},
        {{month(2005, 3), month(2005, 4), left(month(2005, 5), d(2005, 5, 10))}, d(2005, 3, 1), d(2005, 5, 10), 2, 10},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const UpResult r = UP_2_3(input(cases[i].months));
        ASSERT_EQ(r.up2.size(), 2u); // the row and the total
        EXPECT_EQ(r.up2[0].OtData, cases[i].from);
        EXPECT_EQ(r.up2[0].DoData, cases[i].to);
        EXPECT_EQ(r.up2[0].Mes, cases[i].mes);
        EXPECT_EQ(r.up2[0].Den, cases[i].den);
    }
}

// 35 unpaid days in 2012 (10, 25, none, 3): 30 are recognised; the month that
// passes the limit and the later month with unpaid leave enter UP-3 though
// full time, each its own period. Before 2011 the recognised days add
// KMinZap / RabDni / S x days x h to the amount.
TEST(PensionPeriods, UnpaidLeaveLimit)
{
    std::vector<UpMonth> m = {month(2012, 1), month(2012, 2), month(2012, 3), month(2012, 4)};
    m[0].unpaid = 10;
    m[1].unpaid = 25;
    m[3].unpaid = 3;
    const UpResult r = UP_2_3(input(m));
    ASSERT_EQ(r.crVed.size(), 2u);
    EXPECT_DOUBLE_EQ(r.crVed[0].o4, 20);
    EXPECT_EQ(r.crVed[0].OtData, d(2012, 2, 1));
    EXPECT_EQ(r.crVed[0].DoData, d(2012, 2, 29));
    EXPECT_DOUBLE_EQ(r.crVed[1].o4, 0);
    EXPECT_EQ(r.crVed[1].OtData, d(2012, 4, 1));
    EXPECT_DOUBLE_EQ(r.up2[0].Bruto, 4000);

    std::vector<UpMonth> old = {month(2005, 1)};
    old[0].unpaid = 10;
    const UpResult o = UP_2_3(input(old));
    EXPECT_DOUBLE_EQ(o.up2[0].Bruto, 1000 + 210.0 / 21 / 8 * (10 * 8));
}

// Part-time from 2003, then full time: monthly group '50' rows, a new yearly
// row at full time; the UP-3 period of 4 hours counts 21 x 4 hours a month
// (10 days and 4 hours, the hours carried) and closes at the end of March.
TEST(PensionPeriods, PartTimeThenFullTime)
{
    const UpResult r = UP_2_3(input({month(2004, 1, 500, 4), month(2004, 2, 500, 4), month(2004, 3, 500, 4),
                                     month(2004, 4), month(2004, 5)}));
    ASSERT_EQ(r.wzVed.size(), 5u);
    EXPECT_EQ(r.wzVed[0].Gr, " 3");
    EXPECT_EQ(r.wzVed[1].Gr, "50");
    EXPECT_EQ(r.wzVed[1].DoData, d(2004, 1, 31));
    EXPECT_EQ(r.wzVed[3].DoData, d(2004, 3, 31));
    EXPECT_EQ(r.wzVed[4].Gr, "20");
    EXPECT_EQ(r.wzVed[4].OtData, d(2004, 4, 1));
    EXPECT_EQ(r.wzVed[4].Mes, 2);
    EXPECT_EQ(r.wzVed[0].Mes, 5);
    ASSERT_EQ(r.crVed.size(), 1u); // the overtime row without hours drops out
    const Up3Row& p = r.crVed[0];
    EXPECT_EQ(p.DoData, d(2004, 3, 31));
    EXPECT_EQ(p.Mes, 1);
    EXPECT_EQ(p.Dni, 10);
    EXPECT_DOUBLE_EQ(p.Chas, 4);
    EXPECT_DOUBLE_EQ(p.RabVr, 4);
}

// 4 hours, then 6 hours (with overtime from 2005): two periods, the first
// closed at the end of the month before the change; the overtime row is kept.
TEST(PensionPeriods, TwoWorkingTimes)
{
    std::vector<UpMonth> m = {month(2006, 1, 500, 4), month(2006, 2, 500, 4), month(2006, 3, 700, 6)};
    m[2].IzvTrud = 5;
    const UpResult r = UP_2_3(input(m));
    ASSERT_EQ(r.crVed.size(), 3u);
    EXPECT_EQ(r.crVed[0].DoData, d(2006, 2, 28));
    EXPECT_EQ(r.crVed[1].OtData, d(2006, 3, 1));
    EXPECT_EQ(r.crVed[1].DoData, d(2006, 3, 31));
    EXPECT_EQ(r.crVed[2].Kod, '1');
    EXPECT_DOUBLE_EQ(r.crVed[2].Chas2005, 5);
}

// Insured kind '11': every month its own row, closed at the month's end; in
// its month of leaving (not hired in it) the row keeps 0 months and its days.
TEST(PensionPeriods, KindEleven)
{
    std::vector<UpMonth> m = {month(2005, 1), month(2005, 2), month(2005, 3)};
    for (UpMonth& x : m)
        x.VidOsig = "11";
    m[2].OtDnMs = 5;
    m[2].DataNap = d(2005, 3, 8);
    const UpResult r = UP_2_3(input(m));
    ASSERT_EQ(r.up2.size(), 4u);
    EXPECT_EQ(r.up2[0].DoData, d(2005, 1, 31));
    EXPECT_EQ(r.up2[0].Mes, 1); // 21 days x 1.428571 = 30
    EXPECT_EQ(r.up2[1].DoData, d(2005, 2, 28));
    EXPECT_EQ(r.up2[2].Mes, 0);
    EXPECT_EQ(r.up2[2].Den, 7);
    EXPECT_EQ(r.up2[2].DoData, d(2005, 3, 8));
}

// January to June 1999: one group ' 1' row of the amounts x 1000, closed at
// 30.06.1999; July and on are group ' 2', unmultiplied; no total before 2000.
TEST(PensionPeriods, Before2000)
{
    std::vector<UpMonth> m;
    for (int k = 1; k <= 8; ++k) {
        UpMonth x = month(1999, k, 0);
        x.OblDoh = 100;
        x.Lov = 2;
        x.Dov = 10;
        m.push_back(x);
    }
    const UpResult r = UP_2_3(input(m));
    ASSERT_EQ(r.wzVed.size(), 2u);
    EXPECT_EQ(r.wzVed[0].Gr, " 1");
    EXPECT_DOUBLE_EQ(r.wzVed[0].Bruto, 6 * 112 * 1000.0);
    EXPECT_EQ(r.wzVed[0].DoData, d(1999, 6, 30));
    EXPECT_EQ(r.wzVed[0].Mes, 6);
    EXPECT_EQ(r.wzVed[1].Gr, " 2");
    EXPECT_DOUBLE_EQ(r.wzVed[1].Bruto, 200);
    EXPECT_EQ(r.wzVed[1].DoData, d(1999, 8, 31));
}

// Option 5 at full time: the UP-3 periods cover every month.
TEST(PensionPeriods, OptionFiveCoversEveryMonth)
{
    const UpResult r = UP_2_3(input(year(2007), 5));
    ASSERT_EQ(r.crVed.size(), 1u);
    EXPECT_EQ(r.crVed[0].God, 1);
    EXPECT_EQ(r.crVed[0].Mes, 0);
    EXPECT_EQ(r.crVed[0].DoData, d(2007, 12, 31));
}

// A position missing from the list: the message, the dialog's hours, and its
// rows drop out of the documents. A gap and a month without a calendar row
// are named in the missing months.
TEST(PensionPeriods, MissingPositionGapAndCalendar)
{
    std::vector<UpMonth> m = {month(2005, 1), month(2005, 4), month(2005, 5)};
    m[2].Dlag = "999 ";
    UpInput in = input(m);
    in.calendar.erase(2005 * 12 + 4);
    const UpResult r = UP_2_3(in);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "Проблем за месец Май 2005 г. Код длъжност 999 липсва в номенклатурата на длъжностите! "
                             "Отстранете проблема за да получите коректни периоди.");
    for (const Up2Row& x : r.wzVed)
        EXPECT_NE(x.Dlg, "999 ");
    EXPECT_EQ(r.missingMessage(), "Липсва информация за месеците: Февруари 2005 г., Март 2005 г., Април 2005 г.");
}

// Left on the 10th and hired again on the 20th of March 2005: split by the
// working days 1-10 (8) and 20-31 (9) when they add up to the days worked,
// else the message and the row unsplit.
TEST(PensionPeriods, LeaveAndRehireSplit)
{
    UpMonth m = month(2005, 3, 1700);
    m.DataPost = d(2005, 3, 20);
    m.DataNap = d(2005, 3, 10);
    m.OtDnMs = 17;
    UpResult r = UP_2_3(input({m}));
    ASSERT_EQ(r.up2.size(), 3u);
    EXPECT_EQ(r.up2[0].OtData, d(2005, 3, 1));
    EXPECT_EQ(r.up2[0].DoData, d(2005, 3, 10));
    EXPECT_EQ(r.up2[0].Den, 8);
    EXPECT_DOUBLE_EQ(r.up2[0].Bruto, 800);
    EXPECT_EQ(r.up2[1].OtData, d(2005, 3, 20));
    EXPECT_EQ(r.up2[1].DoData, d(2005, 3, 31));
    EXPECT_EQ(r.up2[1].Den, 9);
    EXPECT_DOUBLE_EQ(r.up2[1].Bruto, 900);

    m.OtDnMs = 16;
    r = UP_2_3(input({m}));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "ВНИМАНИЕ! Проверете месец Март'2005г. През този месец лицето е напуснало и след това "
                             "пак е постъпило на работа и в същия период има отсъствия. Коригирайте месеца ръчно!");
    EXPECT_EQ(r.up2.size(), 2u);
}

} // namespace
} // namespace kb::annual
