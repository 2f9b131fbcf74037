// Every year 2003-2026 has its calendar months, tax scales, contribution rows
// and insured-kind percentages, with the figures in force at the year's
// turning points.

#include <cmath>
#include <map>
#include <gtest/gtest.h>

#include "Empty/tests/template_fixture.h"

namespace kb::tmpl {
namespace {

using test::builtDir;
using test::number;
using test::readBuilt;
using test::text;

// Both ends are inclusive, which makes 24 years and 288 calendar months. Raising LastYear makes
// the tests ask for twelve more ZKALEN rows, that year's rows in IDOO, and its own UPD and DOO
// files.
constexpr int FirstYear = 2003;
constexpr int LastYear = 2026;

// Resolves the last day of the month through the calendar types, so leap years need no table:
// February 2024 gives 29, February 2023 gives 28. The month must lie in 1 to 12.
unsigned daysIn(int year, unsigned month)
{
    using namespace std::chrono;
    return static_cast<unsigned>(year_month_day_last(std::chrono::year(year), month_day_last(std::chrono::month(month))).day());
}

struct CalendarMonth {
    // One character per day of the month, '1' for a day counted in rabDni and '0' for the others.
    std::string days;
    double rabDni, minWage, floor, ceiling;
};

// zKalen of the template firm by (year, month), kind '01'.
const std::map<std::pair<int, int>, CalendarMonth>& calendar()
{
    // Built on the first call and shared by the tests of this program, so the expectations inside
    // run once and a bad row is reported under whichever test asks for the calendar first.
    static const auto months = [] {
        std::map<std::pair<int, int>, CalendarMonth> m;
        for (const auto& r : readBuilt(builtDir() / "ZKALEN.DBF")) {
            EXPECT_EQ(text(r.values[2]), "01");
            const int year = std::stoi(text(r.values[0]));
            const int month = std::stoi(text(r.values[1]));
            // Measured on the raw value, because text() would strip trailing blanks and hide a
            // month stored in the wrong width.
            EXPECT_EQ(std::get<std::string>(r.values[1]).size(), 2u);
            // emplace keeps the first row and returns false for a second one with the same year
            // and month, so a duplicate fails here instead of silently replacing figures.
            EXPECT_TRUE(m.emplace(std::pair(year, month), CalendarMonth{text(r.values[3]), number(r.values[4]),
                                                                           number(r.values[5]), number(r.values[6]),
                                                                           number(r.values[7])})
                            .second)
                << year << "/" << month << " twice";
        }
        return m;
    }();
    return months;
}

TEST(StatutoryYears, EveryMonthHasItsCalendarAndLimits)
{
    const auto& cal = calendar();
    // Together with the lookup of each month below, the exact count also proves that no row lies
    // outside the year range.
    EXPECT_EQ(cal.size(), static_cast<std::size_t>(12 * (LastYear - FirstYear + 1)));
    for (int y = FirstYear; y <= LastYear; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            SCOPED_TRACE(std::to_string(y) + "/" + std::to_string(m));
            auto it = cal.find({y, static_cast<int>(m)});
            // Has to be fatal, since the iterator is dereferenced on the next line.
            ASSERT_NE(it, cal.end());
            const auto& c = it->second;
            EXPECT_EQ(c.days.size(), daysIn(y, m));
            EXPECT_EQ(c.days.find_first_not_of("01"), std::string::npos);
            // Ties two columns that could drift apart: a month whose string holds 22 ones must
            // state 22 in rabDni. The length and character checks before it make the count
            // meaningful.
            EXPECT_EQ(c.rabDni, static_cast<double>(std::count(c.days.begin(), c.days.end(), '1')));
            EXPECT_GE(c.rabDni, 15);
            EXPECT_GT(c.minWage, 0);
            EXPECT_GT(c.floor, 0);
            EXPECT_GT(c.ceiling, c.floor);
        }
    }
}

TEST(StatutoryYears, LimitsChangeOnTheirDates)
{
    struct Case {
        int year, month;
        double minWage, floor, ceiling;
    };
    // Many rows come in pairs on either side of a change, which pins the month it takes effect:
    // the wage is 240 in 2011/8 and 270 in 2011/9, while floor and ceiling stay at 420 and 2000. A
    // new change needs both its last old month and its first new one.
    const Case cases[] = {
        {2003, 1, 110, 200, 1000},   {2006, 12, 160, 220, 1400},  {2011, 8, 240, 420, 2000},
        {2011, 9, 270, 420, 2000},   {2012, 4, 270, 420, 2000},   {2012, 5, 290, 420, 2000},
        {2015, 6, 360, 420, 2600},   {2015, 7, 380, 420, 2600},   {2022, 3, 650, 650, 3000},
        {2022, 4, 710, 710, 3400},   {2023, 7, 780, 710, 3400},   {2023, 8, 780, 780, 3400},
        {2025, 3, 1077, 933, 3750},  {2025, 4, 1077, 1077, 4130}, {2026, 1, 620.20, 550.66, 2111.64},
        {2026, 7, 620.20, 550.66, 2111.64}, {2026, 8, 620.20, 620.20, 2300},
    };
    for (const auto& c : cases) {
        // at() throws for a month that has no row, so a gap fails the test rather than comparing
        // against zeros.
        const auto& m = calendar().at({c.year, c.month});
        EXPECT_DOUBLE_EQ(m.minWage, c.minWage) << c.year << "/" << c.month;
        EXPECT_DOUBLE_EQ(m.floor, c.floor) << c.year << "/" << c.month;
        EXPECT_DOUBLE_EQ(m.ceiling, c.ceiling) << c.year << "/" << c.month;
    }
}

// A tax scale string decoded: (upper bound, fixed tax, rate in percent).
struct Band {
    // The upper bound is exclusive: tax() takes a band only when upper > x, so an income equal to
    // the bound falls into the next band.
    double upper, fixed;
    int rate;
};

std::vector<Band> decodeScale(const std::string& s)
{
    std::vector<Band> bands;
    // The text starts with a two-digit band count, followed by 24 characters per band: 11 for the
    // upper bound, 11 for the fixed tax, 2 for the rate. Three bands therefore make 2 + 24 * 3 =
    // 74 characters.
    const int n = std::stoi(s.substr(0, 2));
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 9);
    EXPECT_EQ(s.size(), static_cast<std::size_t>(2 + 24 * n)) << s;
    // The expectations above do not stop the function, so the loop checks the length itself and
    // decodes only bands that are wholly present; otherwise substr could throw or cut a number
    // short.
    for (int i = 0; i < n && s.size() >= static_cast<std::size_t>(2 + 24 * (i + 1)); ++i) {
        const std::size_t at = static_cast<std::size_t>(2 + 24 * i);
        bands.push_back({std::stod(s.substr(at, 11)), std::stod(s.substr(at + 11, 11)), std::stoi(s.substr(at + 22, 2))});
    }
    return bands;
}

double tax(const std::vector<Band>& bands, double x)
{
    // Walks the bands upwards, carrying each upper bound as the next lower one. For a band from
    // 200 to 400 with fixed tax 10 and rate 20, an income of 250 gives (250 - 200) * 20 / 100 + 10
    // = 20. The result is not rounded. An income at or above the last bound falls through to 0.
    double lower = 0;
    for (const auto& b : bands) {
        if (b.upper > x)
            return (x - lower) * b.rate / 100.0 + b.fixed;
        lower = b.upper;
    }
    return 0;
}

// The scales of the year's January script: key '10' monthly, '11' annual.
std::map<std::string, std::vector<Band>> scalesOf(int year)
{
    std::map<std::string, std::vector<Band>> out;
    for (const auto& r : readBuilt(builtDir() / "NewData" / ("UPD" + std::to_string(year) + ".DBF"))) {
        if (!kb::text::equalsNoCase(text(r.values[0]), "zTablicy"))
            continue;
        const std::string cond = text(r.values[1]);
        // The key is the two characters after the first quote of the condition. Without a quote,
        // npos + 1 wraps to 0 and the first two characters are taken instead.
        const std::string key = cond.substr(cond.find('\'') + 1, 2);
        EXPECT_EQ(text(r.values[2]), "Formula");
        out[key] = decodeScale(text(r.values[3]));
    }
    return out;
}

TEST(StatutoryYears, EveryYearHasAMonthlyAndAnAnnualScale)
{
    for (int y = FirstYear; y <= LastYear; ++y) {
        SCOPED_TRACE(y);
        const auto scales = scalesOf(y);
        // Both keys must be there before the lookups by "10" and "11" further down, which throw on
        // an absent key.
        ASSERT_EQ(scales.size(), 2u);
        for (const auto& [key, bands] : scales) {
            ASSERT_FALSE(bands.empty());
            // The last band has to reach this bound, because tax() returns 0 for an income that no
            // band covers.
            EXPECT_DOUBLE_EQ(bands.back().upper, 99999999.99);
            double lower = 0, fixed = 0;
            for (const auto& b : bands) {
                // Equal bounds are allowed: decodeScale expects at least three bands, and a band
                // of zero width is never picked by tax().
                EXPECT_GE(b.upper, lower);
                EXPECT_NEAR(b.fixed, fixed, 0.005); // the tax due at the band's lower bound
                // The expected fixed tax is summed from the widths and rates, not from the stored
                // figures, so rounding in one band does not carry into the next. The tolerance of
                // 0.005 leaves room for fixed amounts stored to two decimals.
                fixed += (b.upper - lower) * b.rate / 100.0;
                lower = b.upper;
            }
        }
        // From 2008 the monthly scale must act as a flat 10 % at the probed income: 1234.56 gives
        // 123.456, unrounded.
        if (y >= 2008) {
            EXPECT_NEAR(tax(scales.at("10"), 1234.56), 123.456, 1e-9);
            EXPECT_NEAR(tax(scales.at("11"), 0), 0, 1e-9);
        }
    }
}

TEST(StatutoryYears, ProgressiveScalesTaxKnownIncomes)
{
    struct Case {
        int year;
        const char* key;
        double income, tax;
    };
    const Case cases[] = {
        {2003, "10", 100, 0},      {2003, "10", 350, 54},      {2003, "11", 8000, 1660},
        {2006, "10", 200, 4},      {2006, "11", 10000, 1764},  {2007, "10", 700, 111},
        {2007, "11", 2400, 0},
    };
    // Each case reads its year's script again. The map is a temporary, but it lives until the end
    // of the full expression, so the reference from at() stays valid while tax() runs.
    for (const auto& c : cases)
        EXPECT_NEAR(tax(scalesOf(c.year).at(c.key), c.income), c.tax, 1e-9) << c.year << " " << c.key << " " << c.income;
}

TEST(StatutoryYears, EveryYearHasContributionRowsAndInsuredKinds)
{
    std::map<int, std::vector<kb::dbf::Record>> byYear;
    for (auto& r : readBuilt(builtDir() / "NewData" / "IDOO.DBF"))
        byYear[std::stoi(text(r.values[0]))].push_back(r);
    for (int y = FirstYear; y <= LastYear; ++y) {
        SCOPED_TRACE(y);
        // The subscript creates an empty list for a year without rows; the fatal checks on the
        // main and health codes then catch it.
        const auto& rows = byYear[y];
        const std::string main = y < 2006 ? "080101" : "550101";
        // The health row of the days without income carries the whole health
        // percent (from 2014 the employer's and the employee's rows each hold
        // only their side's).
        const std::string health = y < 2006 ? "100109" : "560109";
        std::map<std::string, double> pct;
        for (const auto& r : rows) {
            EXPECT_EQ(text(r.values[2]).size(), 6u);
            // Only rows of kind "0" supply percentages; the benefit rows of kind "1" are still
            // checked for code length, fund and the last column.
            if (text(r.values[1]) == "0")
                pct[text(r.values[2])] = number(r.values[5]);
            const std::string fund = text(r.values[3]);
            EXPECT_TRUE(fund == "ДОО" || fund == "ЗЗО" || fund == "ДЗПО" || fund == "ГВРС" || fund == "УчПФ") << fund;
            // Works in both directions: the column must be blank up to 2008 and filled from 2009
            // on.
            EXPECT_EQ(text(r.values[6]).empty(), y < 2009) << text(r.values[2]);
        }
        // These come before pct[...] is read, because the subscript would insert 0 for an absent
        // code and blur the cause of the failure.
        ASSERT_TRUE(pct.count(main));
        ASSERT_TRUE(pct.count(health));
        EXPECT_EQ(pct[health], y < 2009 ? 6 : 8);

        const auto kinds = readBuilt(builtDir() / "NewData" / ("DOO" + std::to_string(y) + ".DBF"));
        auto employee = std::find_if(kinds.begin(), kinds.end(), [](const auto& r) { return text(r.values[0]) == "01"; });
        ASSERT_NE(employee, kinds.end());
        // pension (Pens + Upf) + sickness + unemployment = the main row's
        // percent, and up to 2004 the work-accident percent (column Tzp then)
        const auto& v = employee->values;
        EXPECT_NEAR(number(v[1]) + number(v[2]) + number(v[4]) + number(v[5]) + (y <= 2004 ? number(v[3]) : 0),
                    pct[main], 1e-9);
        EXPECT_EQ(number(v[6]), pct[health]);
    }
}

// The default deductions of a new employment: the employee's pension, health
// and, in a line of its own, sickness with unemployment (' 58'); those born
// after 1959 also the universal pension fund. A civil contract pays no
// sickness or unemployment; the self-insured enter theirs by hand.
TEST(StatutoryYears, DefaultDeductionsWithholdEveryEmployeeShare)
{
    // Maps the insured kind to its two expected lists. A code is three characters wide including
    // its leading blank, so " 50 55" holds ' 50' and ' 55'; text() trims only on the right and
    // leaves that blank in place.
    const std::map<std::string, std::pair<std::string, std::string>> lists = {
        {"01", {" 50 55 58 60", " 50 52 55 58 60"}}, {"02", {" 50 55 58 60", " 50 52 55 58 60"}},
        {"03", {" 50 55 58 60", " 50 52 55 58 60"}}, {"08", {" 50 55 58 60", " 50 52 55 58 60"}},
        {"16", {" 50 55 58 60", " 50 52 55 58 60"}}, {"14", {" 50 55 95", " 50 52 55 95"}},
        {"12", {"", ""}},
    };
    for (int y = FirstYear; y <= LastYear; ++y) {
        SCOPED_TRACE(y);
        const auto kinds = readBuilt(builtDir() / "NewData" / ("DOO" + std::to_string(y) + ".DBF"));
        ASSERT_EQ(kinds.size(), lists.size());
        for (const auto& r : kinds) {
            // An insured kind that is not listed makes at() throw, so adding one to the yearly
            // tables needs an entry in lists too.
            const auto& [kodU, kodU60] = lists.at(text(r.values[0]));
            EXPECT_EQ(text(r.values[10]), kodU) << text(r.values[0]);
            EXPECT_EQ(text(r.values[11]), kodU60) << text(r.values[0]);
        }
    }
}

// Every payment code that the contribution rules of 2003 to 2013 name is a
// row of its year: the new codes from 2006, the older ones before; the
// self-insured rows from 2005, the work-accident and guaranteed-receivables
// rows from 2005, the benefit rows up to 2009 (row kind "1"), the teachers'
// fund from 2009, '560AAA' from 2010; 2003 and 2004 have the pension row on
// the benefits instead.
TEST(StatutoryYears, EveryCodeTheRulesOfAYearNameIsARow)
{
    const std::vector<std::string> always = {"080101", "080131", "080108", "080138", "080102", "080132",
                                             "080110", "080140", "080116", "080146", "080129", "080159",
                                             "100101", "100104", "100109", "100200", "100406", "100407",
                                             "080120", "080121", "080123"};
    const std::vector<std::string> from2005 = {"080401", "080441", "080402", "080442", "080149", "080910", "100402"};
    const std::vector<std::string> benefits = {"420100", "420200", "420300", "420401", "420600", "420801"};
    // The lists hold codes in their older form, and this turns them into the form of the given
    // year. For 2007, "080131" becomes "550131", "100109" becomes "560109", "080120" becomes
    // "580120" and "080910" becomes "570910". The exceptions are tested before the general 550
    // prefix. Before 2006, and for other prefixes such as "591008", the code is returned
    // unchanged.
    auto code = [](int year, const std::string& old) {
        if (year < 2006 || !(old.starts_with("080") || old.starts_with("100")))
            return old;
        const bool health = old.starts_with("100");
        const bool dzpo = old == "080120" || old == "080121" || old == "080123";
        return std::string(health ? "560" : dzpo ? "580" : old == "080910" ? "570" : "550") + old.substr(3);
    };
    std::map<int, std::map<std::string, std::string>> kindByCode; // year -> code -> row kind
    for (const auto& r : readBuilt(builtDir() / "NewData" / "IDOO.DBF"))
        kindByCode[std::stoi(text(r.values[0]))][text(r.values[2])] = text(r.values[1]);
    for (int y = 2003; y <= 2013; ++y) {
        SCOPED_TRACE(y);
        std::vector<std::string> named = always;
        if (y >= 2005)
            named.insert(named.end(), from2005.begin(), from2005.end());
        else
            named.insert(named.end(), {"080104", "080134"});
        if (y >= 2009)
            named.push_back("591008");
        if (y >= 2010)
            named.push_back("560AAA");
        const auto& rows = kindByCode[y];
        for (const std::string& old : named) {
            const auto it = rows.find(code(y, old));
            ASSERT_NE(it, rows.end()) << code(y, old);
            EXPECT_EQ(it->second, "0") << code(y, old);
        }
        for (const std::string& b : benefits) {
            const auto it = rows.find(b);
            // Checks absence as well as presence: each benefit code must exist through 2009 and be
            // gone from 2010.
            EXPECT_EQ(it != rows.end(), y <= 2009) << b;
            if (it != rows.end())
                EXPECT_EQ(it->second, "1") << b;
        }
    }
}

TEST(StatutoryYears, MainContributionRatesOfVerifiedYears)
{
    struct Case {
        int year;
        const char* code;
        double percent;
    };
    // The health pairs add up to the whole percent of their year: 4.8 + 3.2 = 8 for 2009, 3.6 +
    // 2.4 = 6 for 2008 and 4.2 + 1.8 = 6 for 2005.
    const Case cases[] = {
        {2007, "550101", 29.5}, {2008, "550131", 21.5}, {2009, "550101", 22.5}, {2010, "550101", 20.5},
        {2010, "550131", 15.5}, {2011, "550102", 25.3}, {2016, "550131", 17.3}, {2018, "550101", 24.3},
        {2024, "550102", 27.3}, {2026, "550131", 19.3}, {2026, "580123", 5},
        // One side's health rows hold that side's share: 60 % from 2009, the
        // general ratio before (2008 60:40, 2005 70:30).
        {2009, "560101", 4.8}, {2009, "560200", 3.2}, {2008, "560407", 3.6}, {2008, "560406", 2.4},
        {2005, "100101", 4.2}, {2005, "100200", 1.8},
        // From 2009 the separately insured income's row holds the pension percent.
        {2011, "550116", 17.8}, {2011, "550146", 12.8},
    };
    std::map<std::pair<int, std::string>, double> pct;
    // Rows of both kinds are taken here, and a repeated year and code would leave the last row's
    // percent.
    for (const auto& r : readBuilt(builtDir() / "NewData" / "IDOO.DBF"))
        pct[{std::stoi(text(r.values[0])), text(r.values[2])}] = number(r.values[5]);
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(pct.at({c.year, c.code}), c.percent) << c.year << " " << c.code;
}

} // namespace
} // namespace kb::tmpl
