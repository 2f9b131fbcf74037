/*
 * Tests the calendar checks of Date, its text forms and its empty value. The empty date is a valid
 * value, distinct from the missing optional that a bad text gives.
 */
#include <gtest/gtest.h>

#include "platform/date.h"

namespace kb {
namespace {

TEST(Date, TextFormsAndTheEmptyDate)
{
    const auto d = Date::fromYmd(2024, 2, 29);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->toDtos(), "20240229");
    EXPECT_EQ(d->toText(), "29.02.2024");
    EXPECT_EQ(Date::fromDtos("20240229"), d);
    EXPECT_EQ(Date::fromText("29.02.2024"), d);
    // 2024 is a leap year and 2023 is not, so the same day and month are refused here.
    EXPECT_FALSE(Date::fromYmd(2023, 2, 29));
    EXPECT_FALSE(Date::fromDtos("2024X229"));
    // Eight blanks parse successfully, and the result holds the empty date.
    EXPECT_TRUE(Date::fromDtos("        ")->isEmpty());
    EXPECT_EQ(Date().toDtos(), "        ");
    EXPECT_LT(Date(), *d);
    EXPECT_EQ(d->addDays(1).toText(), "01.03.2024");
    EXPECT_TRUE(Date().addDays(5).isEmpty());
}

TEST(Date, TheEmptyDateHasNoParts)
{
    const Date empty;
    EXPECT_THROW((void)empty.year(), EmptyDateError);
    EXPECT_THROW((void)empty.month(), EmptyDateError);
    EXPECT_THROW((void)empty.day(), EmptyDateError);
    EXPECT_THROW((void)empty.ymd(), EmptyDateError);
    EXPECT_THROW((void)empty.days(), EmptyDateError);
    // What reads only its text forms or compares it keeps working.
    EXPECT_EQ(empty.toText(), "");
    EXPECT_TRUE(Date::fromText("  .  .    ")->isEmpty());
    EXPECT_TRUE(Date::fromText("..")->isEmpty());
    // April has 30 days: the form is right, the day is not.
    EXPECT_FALSE(Date::fromText("31.04.2024"));
}

} // namespace
} // namespace kb
