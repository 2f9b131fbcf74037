// The field codec's fast paths against the system's own routines and
// against the forms other writers leave in numeric, date and logical fields.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/dbf/field_codec.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

TEST(FieldCodec, NumberTextIsWhatFormatFixedGives)
{
    // Values on the decimal grid, halves, binary-noise cases, negatives,
    // large and random values, at every width and number of decimals.
    std::vector<double> values = {0.0,    -0.0,     1.005,   2.675,   -2.675, 0.125,  -0.125, 1e14 + 0.5,
                                  99.995, -99.995,  0.0049,  5e-7,    123456789012.345, 999999999999999.0,
                                  1e15,   -1e15,    4.35,    1.45,    0.285,  1.0 / 3, -2.0 / 3};
    std::uint64_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0; // [0, 1)
        values.push_back((unit - 0.5) * std::pow(10.0, i % 14));
        values.push_back(std::round((unit - 0.5) * 2e6) / 100.0 + (i % 2 ? 0.005 : 0.0));
    }
    for (double v : values)
        for (int d = 0; d <= 6; ++d)
            for (int w = std::max(1, d == 0 ? 1 : d + 2); w <= 20; ++w) {
                // Beyond 1e11 units of the last decimal the system's rounding
                // nudges by whole units (see the test below); compared below that.
                if (std::fabs(v) * std::pow(10.0, d) >= 1e11)
                    continue;
                char out[32];
                const bool ok = Internal::formatNumber(v, w, d, out);
                const auto expected = kb::formatFixed(v, w, d);
                ASSERT_EQ(ok, expected.has_value()) << v << " N(" << w << "," << d << ")";
                if (ok)
                    ASSERT_EQ(std::string(out, static_cast<std::size_t>(w)), *expected) << v << " N(" << w << "," << d << ")";
            }
}

TEST(FieldCodec, LargeValuesOnTheDecimalGridKeepTheirDigits)
{
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    };
    const Case cases[] = {
        {123456789012.345, 16, 3, "123456789012.345"},
        {99999999999999.99, 17, 2, "99999999999999.98"}, // the nearest double is ...99.984375
        {-4503599627.37, 14, 2, "-4503599627.37"},
        {1e15, 16, 0, "1000000000000000"},
        {123456789012345678.0, 20, 0, "  123456789012345680"}, // the double's own digits
    };
    for (const auto& c : cases) {
        char out[32];
        ASSERT_TRUE(Internal::formatNumber(c.value, c.width, c.decimals, out)) << c.text;
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.width)), c.text);
    }
}

TEST(FieldCodec, OtherWritersFormsReadAsXBaseReadsThem)
{
    struct Case {
        const char* name;
        FieldDef field;
        std::string stored;
        kb::Scalar read;
    };
    const Case cases[] = {
        {"blank number is 0", FieldDef::N("N", 8, 2), "        ", 0.0},
        {"left-aligned number", FieldDef::N("N", 8, 2), "12.5    ", 12.5},
        {"plus sign", FieldDef::N("N", 8, 2), "   +7.25", 7.25},
        {"point without decimals", FieldDef::N("N", 8, 2), "     12.", 12.0},
        {"minus zero is zero", FieldDef::N("N", 8, 2), "   -0.00", 0.0},
        {"exponent in a float field", {"F", FieldType::Float, 8, 2}, " 1.5E+03", 1500.0},
        {"asterisks of an overflow", FieldDef::N("N", 8, 2), "********", 0.0},
        {"many digits", FieldDef::N("N", 20, 2), "  123456789012345.67", 123456789012345.67},
        {"NUL-filled number", FieldDef::N("N", 4), std::string(4, '\0'), 0.0},
        {"date", FieldDef::D("D"), "20000229", *kb::Date::fromYmd(2000, 2, 29)},
        {"no 29 February in 1900", FieldDef::D("D"), "19000229", kb::Date()},
        {"month 13", FieldDef::D("D"), "20241301", kb::Date()},
        {"zeros", FieldDef::D("D"), "00000000", kb::Date()},
        {"partly blank date", FieldDef::D("D"), "2024  01", kb::Date()},
        {"logical y", FieldDef::L("L"), "y", true},
        {"logical t", FieldDef::L("L"), "t", true},
        {"logical ?", FieldDef::L("L"), "?", false},
        {"logical N", FieldDef::L("L"), "N", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir / "T.DBF";
        Table::create(path, {c.field}).append({kb::Scalar{}});
        {
            // Put the other writer's bytes in place of the field.
            auto f = posixIo()->open(path, OpenFor::ReadWrite);
            f->write(32 + 32 + 1 + 263 + 1, c.stored.data(), c.stored.size());
        }
        EXPECT_EQ(Table::open(path).read(1, 0), c.read);
    }
}

} // namespace
} // namespace kb::dbf
