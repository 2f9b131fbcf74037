/*
 * Checks the type letter of each kind of value, the refusal to read text as a number, and equality
 * within and across types.
 */
#include <gtest/gtest.h>

#include "data/value.h"

namespace kb::data {
namespace {

TEST(Value, TypesAndMismatches)
{
    EXPECT_EQ(Value().typeLetter(), 'X');
    EXPECT_EQ(Value(true).typeLetter(), 'L');
    EXPECT_EQ(Value(3).typeLetter(), 'N');
    EXPECT_EQ(Value("а").typeLetter(), 'C');
    EXPECT_EQ(Value(kb::Date()).typeLetter(), 'D');
    EXPECT_THROW(Value("1").asNumber(), TypeError);
    EXPECT_DOUBLE_EQ(Value(2.5).asNumber(), 2.5);
    // Integers are stored as double, so both sides hold the same number.
    EXPECT_EQ(Value(1.0), Value(1));
    EXPECT_NE(Value("1"), Value(1));
}

} // namespace
} // namespace kb::data
