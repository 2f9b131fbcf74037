// The template firm as every new firm receives it: one configuration row of
// the current period whose figures are those of its own calendar month, and
// a users table without users (the first user's password is chosen when a
// firm is made, never shipped).

#include <gtest/gtest.h>

#include "Empty/tests/template_fixture.h"

namespace kb::tmpl {
namespace {

// The field `name` of a row of the built table `file`.
kb::Scalar field(const std::filesystem::path& file, const kb::dbf::Record& row, std::string_view name)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = kb::dbf::Table::open(file, o);
    const int i = t.fieldIndex(name);
    EXPECT_GE(i, 0) << name;
    return i < 0 ? kb::Scalar{} : row.values[static_cast<std::size_t>(i)];
}

TEST(TemplateFirm, TheConfigurationRowIsTheCurrentPeriodWithItsCalendarsFigures)
{
    const auto cnfgFile = test::builtDir() / "ZCNFG.DBF";
    const auto rows = test::readBuilt(cnfgFile);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    auto num = [&](std::string_view f) { return test::number(field(cnfgFile, row, f)); };
    auto txt = [&](std::string_view f) { return test::text(field(cnfgFile, row, f)); };
    const int year = static_cast<int>(num("c_God")), month = static_cast<int>(num("c_Month"));
    EXPECT_EQ(year * 12 + month, 2026 * 12 + 12);

    // The calendar rows of the system calendar of this month and the month before.
    const auto kalFile = test::builtDir() / "ZKALEN.DBF";
    auto calendar = [&](int m) -> std::optional<kb::dbf::Record> {
        for (const auto& k : test::readBuilt(kalFile))
            if (test::text(field(kalFile, k, "God")) == std::to_string(year) &&
                std::string(kb::text::trim(test::text(field(kalFile, k, "Mes")))) == std::to_string(m) &&
                test::text(field(kalFile, k, "Kod")) == "01")
                return k;
        return std::nullopt;
    };
    const auto current = calendar(month), previous = calendar(month - 1);
    ASSERT_TRUE(current && previous);
    EXPECT_EQ(num("c_BrDni"), test::text(field(kalFile, *current, "Vid_Den")).size());
    EXPECT_EQ(num("c_MM"), test::number(field(kalFile, *previous, "RabDni")));
    EXPECT_EQ(num("c_MinZapl"), test::number(field(kalFile, *current, "KMinZap")));
    EXPECT_EQ(num("c_ZoMin"), test::number(field(kalFile, *current, "KMinOsg")));
    EXPECT_EQ(num("c_ZoMax"), test::number(field(kalFile, *current, "KMaxOsg")));

    // The one-off rewrite of older leave items has nothing to do in a new firm.
    EXPECT_EQ(txt("c_N_Otp"), "202612");
    EXPECT_EQ(txt("c_NoiDir"), "..\\Empty\\newdata\\");
    EXPECT_EQ(num("c_DodM"), 0.1);
    EXPECT_EQ(num("c_DefOtp"), 20);
    EXPECT_EQ(txt("c_Firm"), "");
}

TEST(TemplateFirm, ShipsAUsersTableWithoutUsers)
{
    const auto file = test::builtDir() / "USRS.DBF";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(test::readBuilt(file).empty());
}

} // namespace
} // namespace kb::tmpl
