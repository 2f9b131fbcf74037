/*
 * Checks the employee's contribution share and the search for a gross amount whose net reaches a
 * wanted figure. The share worked out for 2024 is pinned first and then feeds the search cases as
 * R2024. Each found gross is put back through netOf, so the search is held against the forward
 * calculation as well as against hand-worked figures.
 */
#include <gtest/gtest.h>

#include "payroll/gross_from_net.h"
#include "platform/number.h"

namespace kb::payroll {
namespace {

// Ten percent rounded to cents, as the worked cases expect: a base of 1111.03 gives 111.103, so
// 111.10.
double flatTax(double base)
{
    return roundHalfAway(base * 0.1, 2);
}

// 2024: ((1 + 3.5) × 0.4 + 8 × 0.4 + 6.58 + 5 × 0.44) / 100.
constexpr double R2024 = 0.1378;

TEST(GrossFromNet, EmployeeShareByEra)
{
    const EmployeePercents p{16, 3.5, 5, 1, 8};
    // (16 + 3.5 + 5 + 1 + 8) × (1 − 0.75) / 100
    EXPECT_NEAR(employeeShare(2008, p, {.OR = 0.75}), 0.08375, 1e-12);
    // The 16 in p does not enter this sum: OP = 6.58 takes its place, and OR and the 0.6 shares
    // reduce the other percentages, giving 13.78 / 100.
    EXPECT_NEAR(employeeShare(2024, p, {.OR = 0.56, .OO = 0.6, .OZ = 0.6, .OP = 6.58}), R2024, 1e-12);
}

TEST(GrossFromNet, Searches)
{
    struct Case {
        const char* name;
        NetSearch search;
        double expected;
    };
    const Case cases[] = {
        {"no shares, no tax, no class: the net itself", {.net = 500.5, .zoMax = 3750}, 500.5},
        // 300 = s − 1000 × 0.1 on the threshold: s = 400.
        {"contributions on the threshold", {.net = 300, .threshold = 1000, .zoMax = 3750, .r = 0.1}, 400},
        // 6000 ≤ s − 3000 × 0.1378 = s − 413.40: the first whole step is 6414.
        {"contributions on ZoMax", {.net = 6000, .zoMax = 3000, .r = R2024}, 6414},
        // Before 2009, r = 0.07875: 1206 gives a = 1111.03, tax 111.10, net
        // 999.93; 1207 gives a = 1111.95, tax 111.19, net 1000.76.
        {"2008, flat tax", {.net = 1000, .zoMax = 2000, .r = 0.07875, .tax = flatTax}, 1207},
        // 2024 with the class of 10 years at 0.6 %: g = 1.06 s; 1215 gives
        // a = 1110.43, net 999.39; 1216 gives a = 1111.34, tax 111.13, net 1000.21.
        {"2024, flat tax and class",
         {.net = 1000, .threshold = 933, .zoMax = 3750, .classFactor = 0.06, .r = R2024, .tax = flatTax},
         1216},
        // 1288.37 nets 999.75, 1289.37 nets 1000.52.
        {"cents kept", {.net = 1000.37, .zoMax = 3750, .r = R2024, .tax = flatTax}, 1289.37},
    };
    for (const Case& c : cases) {
        const auto found = grossFromNet(c.search);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_NEAR(*found, c.expected, 1e-9) << c.name;
        EXPECT_GE(netOf(c.search, *found), c.search.net) << c.name;
        // Candidates start at the net and rise by 1, so a result equal to the net has no earlier
        // candidate to test.
        if (*found > c.search.net)
            EXPECT_LT(netOf(c.search, *found - 1), c.search.net) << c.name << ": the first candidate";
    }
}

TEST(GrossFromNet, LargeNetGivesWhatStepByStepGives)
{
    const NetSearch s{.net = 50000, .threshold = 933, .zoMax = 3750, .classFactor = 0.06, .r = R2024, .tax = flatTax};
    // Starts one below the net because the loop adds 1 before its first test; the net itself is
    // thus the first candidate.
    double stepped = s.net - 1;
    do
        stepped += 1;
    while (netOf(s, stepped) < s.net);
    const auto found = grossFromNet(s);
    ASSERT_TRUE(found.has_value());
    EXPECT_DOUBLE_EQ(*found, stepped);
}

TEST(GrossFromNet, AShareOfOneOrMoreIsRefused)
{
    // Both the boundary 1 and a value above it must give an empty optional.
    EXPECT_FALSE(grossFromNet(NetSearch{.net = 100, .zoMax = 3750, .r = 1}).has_value());
    EXPECT_FALSE(grossFromNet(NetSearch{.net = 100, .zoMax = 3750, .r = 1.2}).has_value());
}

} // namespace
} // namespace kb::payroll
