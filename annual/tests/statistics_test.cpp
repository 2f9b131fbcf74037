#include "annual/statistics.h"
#include "annual/statistics_register.h"
#include "data/table_defs.h"

#include <gtest/gtest.h>

namespace kb::annual {
namespace {

StatRow row(std::string kind = "01", double h = 8, double H = 8)
{
    StatRow r;
    r.who = "7503120443";
    r.VidOsig = std::move(kind);
    r.category = 2;
    r.h = h;
    r.H = H;
    r.OtDnMs = 21;
    r.items = 1;
    r.fund01 = 1000;
    r.serviceMonths = 100;
    r.Spec_g = 5;
    return r;
}

std::map<int, StatCalendar> calendar2012()
{
    static constexpr int Days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::map<int, StatCalendar> c;
    for (int m = 1; m <= 12; ++m)
        c[m] = {21, Days[m - 1]};
    return c;
}

double fig(const YearStatistics& s, const char* name)
{
    const auto all = s.summed();
    const auto it = all.find(name);
    return it == all.end() ? 0 : it->second;
}

// March 2012 (31 days, 21 working days) at the position's hours:
//   a full month worked: 1 in 1000 and in its category;
//   full maternity (21 days of 21): the whole month in 1000, nothing in the category;
//   insured kind 27 with full maternity: the month in 1000, no category;
//   6 hours at a 6-hour position: no part-time code, 1911 / 1931 from the 6 hours.
TEST(AnnualStatistics, MonthFigures)
{
    struct Case {
        const char* what;
        StatRow r;
        double n10000, n10200, n12000;
    };
    StatRow maternity = row();
    maternity.OtDnMs = 0;
    maternity.maternityDays = 21;
    StatRow k27 = row("27");
    k27.OtDnMs = 0;
    k27.maternityDays = 21;
    const std::vector<Case> cases = {
        {"worked", row(), 1, 1, 0},
        {"maternity", maternity, 1, 0, 0},
        {"kind 27", k27, 1, 0, 0},
        {"six of six hours", row("01", 6, 6), 1, 1, 0},
        {"four of eight hours", row("01", 4, 8), 0.5, 0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const YearStatistics s = God_Stat(2012, {{3, {c.r}}}, calendar2012(), 2012 * 12 + 12);
        EXPECT_NEAR(fig(s, "n_10000"), c.n10000, 1e-9);
        EXPECT_NEAR(fig(s, "n_10200"), c.n10200, 1e-9);
        EXPECT_NEAR(fig(s, "n_12000"), c.n12000, 1e-9);
    }
    const YearStatistics six = God_Stat(2012, {{3, {row("01", 6, 6)}}}, calendar2012(), 2012 * 12 + 12);
    EXPECT_DOUBLE_EQ(six.persons.at(1911), 21);
    EXPECT_DOUBLE_EQ(six.persons.at(1931), 126);
    EXPECT_NEAR(six.persons.at(1920), 0.6666666666666666, 1e-12) << "two thirds of a day for every counted row";
}

// Twelve months of insured kind 10 with pay and employer contributions make
// one person of 1400; kind 14 goes to 1500, kind 90 to 1600 without them.
TEST(AnnualStatistics, OtherPersons)
{
    std::map<int, std::vector<StatRow>> rows;
    for (int m = 1; m <= 12; ++m) {
        StatRow a = row("10");
        a.employer = 200;
        a.woman = true;
        StatRow b = row("90");
        rows[m] = {a, b};
    }
    const YearStatistics s = God_Stat(2012, rows, calendar2012(), 2012 * 12 + 12);
    EXPECT_NEAR(s.o1400.count, 1, 1e-9);
    EXPECT_NEAR(s.o1400.women, 1, 1e-9);
    EXPECT_DOUBLE_EQ(s.o1400.amount, 12000);
    EXPECT_DOUBLE_EQ(s.amount3300, 2400);
    EXPECT_NEAR(s.o1600.count, 1, 1e-9);
    EXPECT_DOUBLE_EQ(s.o1500.count, 0);
}

// Hired in the month: 1820 from 2008, 2020 before; without experience and
// service 1830 / 2030. The code lists change in 2008.
TEST(AnnualStatistics, CodesBeforeAndFrom2008)
{
    StatRow hired = row();
    hired.DataPost = *Date::fromYmd(2007, 3, 10);
    hired.Spec_g = 0;
    hired.serviceMonths = 0;
    hired.OtDnMs = 15;
    YearStatistics s = God_Stat(2007, {{3, {hired}}}, calendar2012(), 2007 * 12 + 12);
    EXPECT_EQ(s.persons.size(), 8u);
    EXPECT_DOUBLE_EQ(s.persons.at(2020), 1);
    EXPECT_DOUBLE_EQ(s.persons.at(2030), 1);
    EXPECT_EQ(s.wages.count(3171), 0u);
    hired.DataPost = *Date::fromYmd(2012, 3, 10);
    s = God_Stat(2012, {{3, {hired}}}, calendar2012(), 2012 * 12 + 12);
    EXPECT_EQ(s.persons.size(), 10u);
    EXPECT_DOUBLE_EQ(s.persons.at(1820), 1);
    // 22 days employed of 31 (10th to 31st).
    EXPECT_NEAR(fig(s, "n_10000"), 22.0 / 31, 1e-9);
}

// A month without a calendar row counts nothing and names the person.
TEST(AnnualStatistics, MissingCalendar)
{
    auto cal = calendar2012();
    cal.erase(3);
    const YearStatistics s = God_Stat(2012, {{3, {row()}}, {4, {row()}}}, cal, 2012 * 12 + 12);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], "Липсва календар за месец Март 2012 г. Лицето 7503120443 не е отчетено за този месец.");
    EXPECT_NEAR(fig(s, "n_10000"), 1, 1e-9) << "April alone";
}

} // namespace
} // namespace kb::annual

namespace kb::annual {
namespace {

// A register row read for the counting: funds and kinds of its accruals, the
// employer contributions from its incomes and percentages, a working
// pensioner (no percentages but the supplementary one), a deduction of
// standard kind " 57".
TEST(AnnualStatistics, RegisterRowRead)
{
    data::Cursor c("zDodGod", data::findTableDef("zDodGod")->recordFields);
    data::Record& r = c.append();
    r.set("Egn", data::Value("7503120443"));
    r.set("ZaGod", data::Value("2012"));
    r.set("ZaMes", data::Value(" 3"));
    r.set("VidOsig", data::Value("01"));
    r.set("Kateg", data::Value(" 4"));
    r.set("Dlag", data::Value("100"));
    r.set("Nach", data::Value(3.0));
    r.set("Udrag", data::Value(1.0));
    r.set("GodPer", data::Value("101020183501"));
    r.set("GodDatN", data::Value("    1000.00 2     100.00 5     300.00"));
    r.set("GodDatU", data::Value("      20.00"));
    r.set("KzoOb", data::Value(1000.0));
    r.set("PtGvrs", data::Value(0.4));
    r.set("ZzoOb", data::Value(1000.0));
    r.set("RabZsr1", data::Value(5.0));
    StatSources s;
    s.accruals.add({"101", "001", "", "01", false});
    s.accruals.add({"020", "020", "", "01", true});
    s.accruals.add({"183", "183", "", "03", true});
    s.deductions.add({"501", " 57", "", "", false});
    s.positionHours = {{"100", 8}};
    const auto rows = statRowsOf(c, 2012, s);
    ASSERT_EQ(rows.at(3).size(), 1u);
    const StatRow& x = rows.at(3)[0];
    EXPECT_EQ(x.category, 4);
    EXPECT_DOUBLE_EQ(x.fund01, 1100);
    EXPECT_DOUBLE_EQ(x.fund03, 300);
    EXPECT_DOUBLE_EQ(x.pay95_001, 1000);
    EXPECT_DOUBLE_EQ(x.pay020_025, 100);
    EXPECT_DOUBLE_EQ(x.leaveDays, 2);
    EXPECT_DOUBLE_EQ(x.maternityDays, 5);
    EXPECT_DOUBLE_EQ(x.employerSocial, 4);
    EXPECT_DOUBLE_EQ(x.employer, 54);
    EXPECT_DOUBLE_EQ(x.deductions57, 20);
    EXPECT_TRUE(x.workingPensioner);
    EXPECT_TRUE(x.positionFound);
    EXPECT_DOUBLE_EQ(x.H, 8);
}

} // namespace
} // namespace kb::annual
