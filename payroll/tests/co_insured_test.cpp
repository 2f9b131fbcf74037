#include <gtest/gtest.h>

#include "payroll/co_insured.h"

namespace kb::payroll {
namespace {

// Stands in for the personal-number check digit: numbers ending in 7 pass.
bool endsIn7(std::string_view n)
{
    return !n.empty() && n.back() == '7';
}

TEST(CoInsured, ReadCheckedAndPacked)
{
    const std::string stored = "8001010007" "9002020007" "7503030007" "6504040007";
    const auto two = coInsuredOf(stored, "0200", 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].number, "9002020007");
    EXPECT_TRUE(two[1].foreigner) << "any digit above 0";
    const PackedCoInsured p = packCoInsured(two);
    EXPECT_EQ(p.ZzoEgn, "80010100079002020007") << "four stored, two kept";
    EXPECT_EQ(p.ZzoLnch, "02");

    const auto three = coInsuredOf("8001010007", "", 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].number, "");

    struct Case {
        const char* name;
        std::vector<CoInsured> entries;
        bool valid, wrongLength;
    };
    const Case cases[] = {
        {"valid numbers", {{"8001010007"}, {"9002020007 "}}, true, false},
        {"nine digits", {{"800101000"}}, false, true},
        {"a failing check digit", {{"8001010008"}}, false, false},
        {"a foreigner's number needs no check digit", {{"1234567890", true}}, true, false},
        {"an empty entry", {{"8001010007"}, {""}}, false, false},
    };
    for (const Case& c : cases) {
        const CoInsuredCheck r = checkCoInsured(c.entries, endsIn7);
        EXPECT_EQ(r.valid, c.valid) << c.name;
        EXPECT_EQ(r.wrongLength, c.wrongLength) << c.name;
    }
}

} // namespace
} // namespace kb::payroll
