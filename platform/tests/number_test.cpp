#include <gtest/gtest.h>

#include "platform/number.h"

namespace kb {
namespace {

TEST(Number, RoundsHalfAwayFromZeroAfterBinaryNoise)
{
    struct Row { double in; int dec; double out; } rows[] = {
        {1.005, 2, 1.01}, {2.675, 2, 2.68}, {-2.5, 0, -3.0}, {2.5, 0, 3.0},
        {0.125, 2, 0.13}, {-0.125, 2, -0.13}, {1234.5649, 2, 1234.56},
        {1.0049999, 2, 1.0}, {123.456, -1, 120.0}, {-0.004, 2, 0.0},
        {0.285, 2, 0.29}, {1000000000.004, 2, 1000000000.0}, // large values keep their decimals
        {123456789012.345, 3, 123456789012.345},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(roundHalfAway(r.in, r.dec), r.out) << r.in << " to " << r.dec;
}

TEST(Number, FixedWidthNeverCutsANumber)
{
    EXPECT_EQ(formatFixed(12.345, 8, 2), std::optional<std::string>("   12.35"));
    EXPECT_EQ(formatFixed(-5, 4, 0), std::optional<std::string>("  -5"));
    EXPECT_EQ(formatFixed(99999.999, 8, 2), std::nullopt); // rounds to 100000.00: 9 characters
    EXPECT_EQ(formatFixed(12345, 4, 0), std::nullopt);
    EXPECT_EQ(formatFixed(123456789012.345, 16, 3), std::optional<std::string>("123456789012.345"));
}

} // namespace
} // namespace kb
