#include <gtest/gtest.h>

#include "declarations/osg_prf.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"

namespace kb::payroll::test {
namespace {

using data::Value;

TEST(PersonMonth, FullMonthOf2024)
{
    Period period; // May 2024: 23 weekdays (no holiday table in the fixture)
    Firm firm(period);
    firm.open();
    Person p;
    p.specG = 10;
    p.percents = percents2024();
    p.akn = {line("001"), line("006")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 60")};
    const std::size_t row = firm.addPerson(p);
    firm.compute(row);
    ObstSum& sm = firm.sm();
    EXPECT_EQ(sm.failure(), "");
    for (const auto& s : firm.prompter.shown())
        ADD_FAILURE() << s.text;
    EXPECT_DOUBLE_EQ(sm.RabDni, 23);
    EXPECT_DOUBLE_EQ(sm.NachisSt, 2120.00);
    EXPECT_DOUBLE_EQ(sm.KzoOb, 2120.00);
    EXPECT_DOUBLE_EQ(sm.UdrSt, 177.66 + 46.64 + 67.84 + 182.79);
}

} // namespace
} // namespace kb::payroll::test
