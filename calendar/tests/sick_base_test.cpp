/*
 * Checks the sick pay base of six past months: reading its strings, averaging them, adding a
 * closed month and editing them in a grid. A SickBase keeps one kind of value in one string,
 * newest month first, with two characters a month for days and eleven for amounts, so a value is
 * found by its position alone. sickAverage works on months already read, SrBolN goes from the
 * strings to the final amount and may show a message, and SickBaseGrid takes the months apart for
 * editing until confirm() gives them back as full strings.
 */
#include <gtest/gtest.h>

#include "calendar/sick_base.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar {
namespace {

using kb::test::RecordingPrompter;

// Months not listed stay zero. The list must not be longer than the array.
SickMonths months(std::initializer_list<SickMonth> list)
{
    SickMonths m{};
    std::size_t i = 0;
    for (const auto& x : list)
        m[i++] = x;
    return m;
}

TEST(SickBase, ElementsOfTheStrings)
{
    // The string is cut into " 5", "21" and a lone "0"; elements are numbered from 1.
    EXPECT_EQ(bDni(" 5210", 1), 5);
    EXPECT_EQ(bDni(" 5210", 2), 21);
    EXPECT_EQ(bDni(" 5210", 3), 0) << "a short string reads as zeros";
    EXPECT_EQ(bDni("", 6), 0);
    EXPECT_DOUBLE_EQ(bSum("    1234.56     800.00", 2), 800.0);
    EXPECT_DOUBLE_EQ(bSum("    1234.56", 1), 1234.56);
}

TEST(SickBase, DailyAverage)
{
    // The average is the gross per day times p, held to the net per day where days were worked.
    // Uninsured days count in the divisor and bring their part of the minimum wage.
    const struct {
        const char* what;
        SickMonths m;
        double p;
        double average;
        double srNeto;
    } cases[] = {
        {"nothing stored", months({}), 0.8, 0, 0},
        // 1000 / 20 × 0.8 = 40, not above 800 / 20 = 40
        {"one month at 80 %", months({{.OtrD = 20, .Doh = 1000, .Zap = 800}}), 0.8, 40, 40},
        // 1000 / 20 × 0.9 = 45 exceeds the net 40 a day
        {"one month at 90 % capped by the net", months({{.OtrD = 20, .Doh = 1000, .Zap = 800}}), 0.9, 40, 40},
        // 1200 × 6 / 120 × 0.8 = 48, below the net cap 1000 × 6 / 120 = 50
        {"six equal months",
         months({{.OtrD = 20, .Doh = 1200, .Zap = 1000}, {.OtrD = 20, .Doh = 1200, .Zap = 1000},
                 {.OtrD = 20, .Doh = 1200, .Zap = 1000}, {.OtrD = 20, .Doh = 1200, .Zap = 1000},
                 {.OtrD = 20, .Doh = 1200, .Zap = 1000}, {.OtrD = 20, .Doh = 1200, .Zap = 1000}}),
         0.8, 48, 50},
        // the minimum wage prorated to the uninsured days: 600 / 20 × 10 = 300;
        // (500 + 300) / 20 × 0.8 = 32 below 400 / 10 = 40
        {"uninsured days add the minimum wage", months({{.OtrD = 10, .Doh = 500, .Zap = 400, .DrD = 10, .MinZ = 600}}),
         0.8, 32, 40},
        // every counted day uninsured: (600 + 50) / 22 × 0.8, no cap
        {"every day uninsured", months({{.Bol = 50, .DrD = 22, .MinZ = 600}}), 0.8, 650.0 / 22 * 0.8, 29.55},
        // benefit days only: no worked day, so no cap and no net
        {"benefit days only", months({{.BolD = 20, .Bol = 400}}), 0.8, 16, 0},
        {"a month without days is left out, amounts and all",
         months({{.OtrD = 20, .Doh = 1000, .Zap = 800}, {.Doh = 5000, .Zap = 5000, .Bol = 300, .MinZ = 600}}), 0.8, 40,
         40},
    };
    for (const auto& c : cases) {
        const auto a = sickAverage(c.m, c.p);
        // The average comes unrounded, SrNeto rounded to cents: with every day uninsured, 650 / 22
        // = 29.5454 gives 29.55.
        EXPECT_NEAR(a.average, c.average, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(a.SrNeto, c.srNeto) << c.what;
    }
}

SickBase strings()
{
    SickBase b;
    // This is 20 and 10 days worked; " 010" below is 0 and 10 uninsured days. The strings not set
    // here read as zeros.
    b.OsigOtrD = "2010";
    b.OsigDoh = "    1000.00     600.00";
    b.OsigZap = "     800.00     500.00";
    b.OsigDrD = " 010";
    b.OsigMinZ = "     600.00     600.00";
    return b;
}

TEST(SickBase, SrBolNAndTheServiceMessage)
{
    // Month 1: 20 days, 1000, net 800. Month 2: 10 worked and 10 uninsured,
    // 600, net 500, minimum wage 600 (300 for its uninsured days).
    // (1000 + 600 + 300) / 40 × 0.9 = 42.75; the net cap (800 + 500) / 30 = 43.33.
    RecordingPrompter quiet;
    // The net cap lies above 42.75 and so does not apply; SrNeto still reports it, 1300 / 30 =
    // 43.333 rounded to cents.
    const auto b = SrBolN(strings(), 0.9, true, false, quiet);
    EXPECT_DOUBLE_EQ(b.result, 42.75);
    EXPECT_DOUBLE_EQ(b.SrDnBol, 42.75);
    EXPECT_DOUBLE_EQ(b.SrNeto, 43.33);
    EXPECT_TRUE(quiet.shown().empty());

    // Read from February 2026: month 1 is January (euro), month 2 December
    // 2025 (leva): 600 -> 306.78, its net 500 -> 255.65, its minimum wage
    // 600 -> 306.78. (1000 + 306.78 + 153.39) / 40 x 0.9 = 32.85.
    SickBase fromFebruary = strings();
    // The period counts months as year × 12 + month. It tells which months of the strings fall
    // before 2026 and have to be converted; without it, as in the call above, the amounts are
    // taken as they stand.
    fromFebruary.period = 2026 * 12 + 2;
    EXPECT_DOUBLE_EQ(SrBolN(fromFebruary, 0.9, true, false, quiet).result, 32.85);

    RecordingPrompter prompter;
    // The third argument as false brings the result to 0 and shows the message; the fourth as
    // true, further down, lifts both effects.
    const auto none = SrBolN(strings(), 0.9, false, false, prompter);
    EXPECT_EQ(none.result, 0);
    EXPECT_DOUBLE_EQ(none.SrDnBol, 42.75) << "the computed values stay";
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.last().text, MsgNoService);
    EXPECT_EQ(prompter.last().icon, frame::Icon::Information);
    EXPECT_EQ(prompter.last().title, "ВНИМАНИЕ!");

    RecordingPrompter silent;
    EXPECT_DOUBLE_EQ(SrBolN(strings(), 0.9, false, true, silent).result, 42.75);
    EXPECT_TRUE(silent.shown().empty());
}

TEST(SickBase, ClosedMonthGoesInFront)
{
    SickBase b;
    b.OsigOtrD = " 1 2 3 4 5 6";
    b.OsigDoh = std::string(66, ' ');
    SickMonth closed{.OtrD = 21, .Doh = 1234.5, .Zap = 1000, .BolD = 0, .BlDr = 3, .Bol = 0, .DrD = 0, .MinZ = 933};
    // Short strings are filled up with blanks: the empty OsigBlDr becomes " 3" and ten blanks, so
    // that the months keep their positions.
    ASSERT_TRUE(pushClosedMonth(b, closed));
    EXPECT_EQ(b.OsigOtrD, "21 1 2 3 4 5") << "the oldest month falls away";
    EXPECT_EQ(b.OsigDoh, "    1234.50" + std::string(55, ' '));
    EXPECT_EQ(b.OsigBlDr, " 3" + std::string(10, ' '));
    EXPECT_EQ(b.OsigBolD, " 0" + std::string(10, ' '));
    EXPECT_EQ(b.OsigMinZ.size(), 66u);

    const SickBase before = b;
    // 100 needs three characters and 123456789.00 needs twelve, in both cases one more than a
    // month has. A refusal must come before the shift, or the strings would no longer agree on
    // which month stands where.
    EXPECT_FALSE(pushClosedMonth(b, {.OtrD = 100}));
    EXPECT_EQ(b.OsigOtrD, before.OsigOtrD) << "nothing changes when a value does not fit";
    EXPECT_FALSE(pushClosedMonth(b, {.Doh = 123456789.0}));
}

TEST(SickBaseGrid, RowsStandForTheMonthsBefore)
{
    const int january[] = {12, 11, 10, 9, 8, 7};
    const int july[] = {6, 5, 4, 3, 2, 1};
    for (int r = 1; r <= 6; ++r) {
        // Row 1 is the month before the given one, and the count runs back over the new year: from
        // January, row 3 is October.
        EXPECT_EQ(SickBaseGrid::monthOfRow(r, 1), january[r - 1]);
        EXPECT_EQ(SickBaseGrid::monthOfRow(r, 7), july[r - 1]);
    }
}

TEST(SickBaseGrid, TotalsAveragesAndConfirm)
{
    SickBaseGrid g(strings());
    EXPECT_DOUBLE_EQ(g.value(2, SickBaseGrid::DrD), 10);
    EXPECT_DOUBLE_EQ(g.SumCol(SickBaseGrid::OtrD), 30);
    EXPECT_DOUBLE_EQ(g.SumCol(SickBaseGrid::Doh), 1600);
    // Month 2 gives 600 × 10 / 20 = 300. Month 1 has no uninsured day and adds 0, though a minimum
    // wage of 600 is stored for it too.
    EXPECT_DOUBLE_EQ(g.SumCol(SickBaseGrid::MinZ), 300) << "only the uninsured part of the minimum wage";
    EXPECT_DOUBLE_EQ(g.SrBol89(0.8), 38.0); // 1900 / 40 × 0.8
    EXPECT_DOUBLE_EQ(g.SrBol89(0.9), 42.75);

    // Days must be whole and fit two digits; an amount may not be negative and may go up to the
    // 99999.99 taken below; the rows end at 6.
    EXPECT_FALSE(g.setValue(1, SickBaseGrid::OtrD, 100));
    EXPECT_FALSE(g.setValue(1, SickBaseGrid::OtrD, 2.5));
    EXPECT_FALSE(g.setValue(1, SickBaseGrid::Doh, 100000));
    EXPECT_FALSE(g.setValue(1, SickBaseGrid::Doh, -1));
    EXPECT_FALSE(g.setValue(7, SickBaseGrid::Doh, 1));
    EXPECT_DOUBLE_EQ(g.value(1, SickBaseGrid::OtrD), 20) << "a refused value changes nothing";
    ASSERT_TRUE(g.setValue(6, SickBaseGrid::Bol, 99999.99));
    g.BolDoo = 4;

    // Months never entered come out as 0 and 0.00, not as blanks, so the strings reach their full
    // 6 × 2 and 6 × 11 characters. The text from position 55 on is the sixth amount.
    const SickBase out = g.confirm();
    EXPECT_EQ(out.OsigOtrD, "2010 0 0 0 0");
    EXPECT_EQ(out.OsigBolD, " 0 0 0 0 0 0");
    EXPECT_EQ(out.OsigDoh, "    1000.00     600.00       0.00       0.00       0.00       0.00");
    EXPECT_EQ(out.OsigBol.substr(55), "   99999.99");
    for (const auto* s : {&out.OsigOtrD, &out.OsigBolD, &out.OsigBlDr, &out.OsigDrD})
        EXPECT_EQ(s->size(), 12u);
    for (const auto* s : {&out.OsigDoh, &out.OsigZap, &out.OsigBol, &out.OsigMinZ})
        EXPECT_EQ(s->size(), 66u);
    EXPECT_EQ(out.BolDoo, 4);
}

} // namespace
} // namespace kb::calendar
