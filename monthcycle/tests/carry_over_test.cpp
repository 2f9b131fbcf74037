/*
 * Checks how a worker's lines and length of service pass from a closed month into December 2026.
 * The line tests run tables of cases: each case gets a new NewMonth, hands its line to
 * carryAccruals or carryDeductions, and compares the columns left in it, or sees that it was
 * dropped. The kinds come from a fixed map through the kindOf callback, so no descriptor files are
 * needed. The service tests call plain functions on years, months and days.
 */
#include "monthcycle/carry_over.h"

#include <gtest/gtest.h>

#include <map>

namespace kb::monthcycle {
namespace {

using payroll::Line;

// The optional is dereferenced unchecked, so the date must be a valid one.
Date d(int y, unsigned m, unsigned day)
{
    return *Date::fromYmd(y, m, day);
}

// The kinds of the cases: the fields and rules as the shipped descriptors
// give them for these kinds.
const std::map<std::string, CarryKind>& kinds()
{
    // Static, because kindOf hands out pointers into this map that must stay valid after the call.
    static const std::map<std::string, CarryKind> k = {
        // paid leave: start, end, days, daily average, base days
        {"LOT", {"011", true, true, "", {{"010", 10, "LOT"}, {"011", 11, "ldo"}, {"008", 8, "LDN"},
                                         {"012", 12, "LSR"}, {"013", 13, "LRDM"}}}},
        {"BON", {"002", false, false, "2", {{"005", 5, ""}}}},
        {"SCK", {"040", true, false, "2", {{"010", 10, "LOT"}, {"011", 11, "LDO"}, {"008", 8, "LDN"}}}},
        {"INS", {"070", false, false, "", {{"005", 5, "LBM"}, {"006", 6, "LGS"}}}},
        {"LON", {"080", false, false, "", {{"005", 5, ""}, {"006", 6, ""}, {"007", 7, "LZM"}}}},
        {"AVN", {"090", false, false, "", {{"005", 5, ""}, {"007", 7, "LAV"}}}},
        {"TAX", {"095", false, false, "", {{"005", 5, "L35"}}}},
    };
    return k;
}

Line line(std::string code, std::map<int, data::Value> cols)
{
    Line l(std::move(code), "");
    for (auto& [c, v] : cols)
        l(c) = v;
    return l;
}

// month holds a pointer to otrabDni and a callback that captures this, so a NewMonth must not be
// copied or moved: the copy would still change the first object.
struct NewMonth {
    double otrabDni = 21;
    CarryMonth month;
    int statements = 0;
    explicit NewMonth(double izDod = 0)
    {
        month.first = d(2026, 12, 1);
        // Both ends count: 3 to 7 December gives 5.
        month.last = d(2026, 12, 31);
        // One working day a calendar day is enough to see what was counted.
        month.workingDays = [](Date a, Date b) { return double((b.days() - a.days()).count() + 1); };
        month.izDod = izDod;
        month.izcSrGot = 45.5;
        month.gotpRabD = 22;
        month.otrabDni = &otrabDni;
        // A code that is not in the map gives a null pointer, which the carrying takes as a line
        // to leave alone.
        month.kindOf = [](std::string_view code) -> const CarryKind* {
            auto it = kinds().find(std::string(code));
            return it == kinds().end() ? nullptr : &it->second;
        };
        month.closingStatement = [this](std::vector<Line>&, std::size_t) { ++statements; };
    }
};

TEST(CarryOver, Accruals)
{
    struct Case {
        const char* what;
        Line in;
        bool kept;
        std::map<int, double> expect;
        double otrabDni;
    };
    // The leave of 3 to 7 December has 5 days, so otrabDni falls from 21 to 16. The absence from
    // 25 November to 4 December has 10, leaving 11. Dropped lines and those without a kind leave
    // it at 21.
    const std::vector<Case> cases = {
        {"paid leave starting in the new month: average and base days refreshed",
         line("LOT", {{10, d(2026, 12, 3)}, {11, d(2026, 12, 7)}, {8, 9.0}, {12, 1.0}, {13, 1.0}}), true,
         {{8, 5}, {12, 45.5}, {13, 22}}, 16},
        {"paid leave that ended in the closed month is dropped",
         line("LOT", {{10, d(2026, 11, 3)}, {11, d(2026, 11, 7)}, {8, 5.0}}), false, {}, 21},
        {"an absence running on is recounted over the new month, and Prk '2' keeps it",
         line("SCK", {{10, d(2026, 11, 25)}, {11, d(2026, 12, 4)}, {8, 6.0}}), true, {{8, 10}}, 11},
        {"a kind dropped at closing", line("BON", {{5, 100.0}}), false, {}, 21},
        {"a code without a kind is carried as it is", line("XXX", {{5, 7.0}}), true, {{5, 7}}, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewMonth run;
        // A second line follows the tested one, to show that dropping a line neither loses nor
        // skips its neighbour.
        std::vector<Line> lines{c.in, line("XXX", {{5, 1.0}})};
        carryAccruals(lines, run.month);
        ASSERT_EQ(lines.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(lines.back().code(), "XXX") << "the following lines move up";
        for (auto [col, v] : c.expect)
            EXPECT_DOUBLE_EQ(lines.front().number(col), v) << "column " << col;
        EXPECT_DOUBLE_EQ(run.otrabDni, c.otrabDni);
    }
}

TEST(CarryOver, Deductions)
{
    struct Case {
        const char* what;
        Line in;
        double izDod;
        bool kept;
        std::map<int, double> expect;
    };
    // For a loan, column 7 is first added to the paid column 6, then limited to what is still
    // owed: 70 + 20 = 90 leaves 10 of 100, so the next instalment is 10. A loan paid in full, or
    // beyond it, goes. The tax credit is negative and is used up by izDod: -50 + 30 = -20 stays,
    // while -50 + 60 passes zero and is dropped.
    const std::vector<Case> cases = {
        {"loan 100, paid 90, instalment 20: paid 110 and dropped", line("LON", {{5, 100.0}, {6, 90.0}, {7, 20.0}}), 0,
         false, {}},
        {"loan paid 60: instalment stays 20, paid 80", line("LON", {{5, 100.0}, {6, 60.0}, {7, 20.0}}), 0, true,
         {{6, 80}, {7, 20}}},
        {"loan paid 70: the last instalment is 10, paid 90", line("LON", {{5, 100.0}, {6, 70.0}, {7, 20.0}}), 0, true,
         {{6, 90}, {7, 10}}},
        {"advance 0 is dropped", line("AVN", {{5, 0.0}, {7, 30.0}}), 0, false, {}},
        {"advance 50 is kept as the next instalment", line("AVN", {{5, 50.0}, {7, 30.0}}), 0, true, {{7, 50}}},
        {"tax credit -50 with 30 of tax: -20 is left", line("TAX", {{5, -50.0}}), 30, true, {{5, -20}}},
        {"tax credit -50 with 60 of tax: used up", line("TAX", {{5, -50.0}}), 60, false, {}},
        {"instalments 2 left: one more month", line("INS", {{5, 2.0}, {6, 40.0}}), 0, true, {{5, 1}, {6, 0}}},
        {"instalments 1 left: dropped", line("INS", {{5, 1.0}, {6, 40.0}}), 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewMonth run(c.izDod);
        std::vector<Line> lines{c.in};
        carryDeductions(lines, run.month);
        ASSERT_EQ(lines.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(run.statements, c.kept ? 1 : 0) << "the closing statement runs once for a kept line";
        for (auto [col, v] : c.expect)
            EXPECT_DOUBLE_EQ(lines.front().number(col), v) << "column " << col;
    }
}

// Eleven months and one more make a year with 0 months; the days are not touched.
TEST(Service, AMonthMore)
{
    EXPECT_EQ(plusMonth({3, 11, 7}), (Service{4, 0, 7}));
    EXPECT_EQ(plusMonth({3, 4, 7}), (Service{3, 5, 7}));
}

TEST(Service, InsuredDaysFrom2009)
{
    // insured days, legal and own daily hours -> days of service
    struct Case {
        // 10 insured days of 21 working days are 10 * 30 / 21 = 14.3, so 14 days of service. With
        // 4 of 8 hours they count in full, with 3 of 8 only in proportion: 5.36, so 5.
        double total2, total4, total5;
        int days;
    } cases[] = {
        {10, 8, 4, 14}, // half the hours counts whole
        {10, 8, 3, 5},  // below a half: ROUND(10 * 0.375 * 30 / 21)
        {10, 8, 8, 14},
        {10, 0, 8, 0},  // no legal hours, nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total5);
        EXPECT_EQ(insuredServiceDays(c.total2, c.total4, c.total5), c.days);
    }
    // Insured all the working days: a month and the days as they were.
    EXPECT_EQ(serviceFrom2009({2, 11, 12}, 29, 21, 21), (Service{3, 0, 12}));
    // Days passing 29 make a month, the rest stays.
    EXPECT_EQ(serviceFrom2009({2, 3, 20}, 14, 10, 21), (Service{2, 4, 4}));
    // 10 + 14 = 24 stays below the limit, whereas 20 + 14 = 34 above gave a month and 4 days.
    EXPECT_EQ(serviceFrom2009({2, 3, 10}, 14, 10, 21), (Service{2, 3, 24}));
}

TEST(Service, Before2009)
{
    // Hired on or before the first day: a month, days unchanged.
    EXPECT_EQ(serviceBefore2009({5, 11, 20}, std::nullopt, 30), (Service{6, 0, 20}));
    // Hired in the month: 10 days employed with 25 held fill a 30-day month.
    EXPECT_EQ(serviceBefore2009({5, 2, 25}, 10, 30), (Service{5, 3, 5}));
    EXPECT_EQ(serviceBefore2009({5, 2, 10}, 10, 30), (Service{5, 2, 20}));
    // Zero days employed adds nothing, unlike the missing value above, which adds a whole month.
    EXPECT_EQ(serviceBefore2009({5, 2, 10}, 0, 30), (Service{5, 2, 10}));
}

} // namespace
} // namespace kb::monthcycle
