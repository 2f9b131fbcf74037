// The template firm's kinds computed through Izch_DA: every kind in each era
// (in person-months of at most 30 items), and the amounts of the overtime,
// bonus, voluntary-insurance, benefit and mid-month-change lines by hand.

#include <gtest/gtest.h>

#include "frame/kinds.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "payroll/tests/fixture.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;

// June 2026: Monday 1 to Tuesday 30, 22 working days.
Period june(int year)
{
    Period p;
    p.year = year;
    p.month = 6;
    if (year == 2026) {
        p.MinZapl = 620.20;
        p.ZoMin = 550.66;
        p.ZoMax = 2111.64;
    }
    return p;
}

double amountOf(const std::vector<Line>& lines, const std::string& code)
{
    for (const Line& l : lines)
        if (l.code() == code)
            return l.amount();
    ADD_FAILURE() << "no line " << code;
    return 0;
}

TEST(TemplateKinds, EveryKindComputesInEachEraThroughIzchDA)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    for (int year : {2007, 2014, 2019, 2026}) {
        SCOPED_TRACE(year);
        Firm firm(june(year));
        firm.useTemplate(empty);
        firm.open();
        const auto& n = firm.z().oN->Kod;
        const auto& u = firm.z().oU->Kod;
        // Three person-months, each with a third of the kinds of either side.
        std::vector<std::string> keys;
        constexpr std::size_t Parts = 3;
        for (std::size_t part = 0; part < Parts; ++part) {
            Person p;
            p.egn = "800101000" + std::to_string(part);
            p.percents = year >= 2019 ? percents2024() : year >= 2009 ? percents2014() : percents2007();
            for (std::size_t i = part; i < n.size(); i += Parts)
                p.akn.push_back(line(n[i]));
            for (std::size_t i = part; i < u.size(); i += Parts)
                p.aku.push_back(line(u[i]));
            ASSERT_LE(p.akn.size() + p.aku.size(), 30u);
            firm.addPerson(p);
            keys.push_back(p.egn + "_1    ");
        }
        for (const auto& key : keys) {
            EXPECT_EQ(Izch_DA(firm.z(), key), "");
            EXPECT_EQ(firm.sm().failure(), "") << key;
        }
        // The profile says once that the rules of a year before 2014 are not built.
        for (const auto& shown : firm.prompter.shown())
            if (shown.text != "Правилата за осигуровките за 2007 г. още не са включени в тази версия на програмата.")
                ADD_FAILURE() << shown.text;
    }
}

// A whole month of 2026 with overtime, a bonus, voluntary insurance and the
// card transfer of the rest, computed by hand:
//   Stavka = 2200 / 22 = 100.00; hourly 100 / 8 = 12.50
//   '040' 10 h x 12.50 x 1.5 = 187.50; '041' 4 h x 12.50 x 1.75 = 87.50;
//   '042' 2 h x 12.50 x 2 = 50.00; '050' 300.00; gross 2825.00, all taxable
//   KzoOb = ZzoOb = the ceiling 2111.64
//   ' 50' 6.58 % = 138.95; ' 52' 2.2 % = 46.46; ' 55' 3.2 % = 67.57;
//   ' 58' (3.5 + 1) x 40 % = 1.8 % = 38.01
//   ' 56' 200.00 within 10 % of 2825.00: Ob = 2825 - 200 - 290.99 = 2334.01
//   ' 60' 10 % = 233.40; '975' the rest 2825 - 200 - 290.99 - 233.40 = 2100.61
TEST(TemplateKinds, OvertimeBonusAndVoluntaryInsuranceByHand)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(june(2026));
    firm.useTemplate(empty);
    firm.open();
    Person p;
    p.osnZap = 2200;
    p.percents = percents2024();
    p.akn = {line("001"), line("040", {{5, Value(10.0)}}), line("041", {{5, Value(4.0)}}),
             line("042", {{5, Value(2.0)}}), line("050", {{5, Value(300.0)}})};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 56", {{6, Value(200.0)}}), line(" 58"), line(" 60"),
             line("975", {{5, Value(std::string("BG21STSA93000012345678"))}})};
    firm.addPerson(p);
    ASSERT_EQ(Izch_DA(firm.z(), "8001010000_1    "), "");
    const ObstSum& s = firm.sm();
    ASSERT_EQ(s.failure(), "");
    struct Expect {
        const char* code;
        bool accrual;
        double amount;
    };
    const Expect lines[] = {
        {"001", true, 2200.00}, {"040", true, 187.50}, {"041", true, 87.50},   {"042", true, 50.00},
        {"050", true, 300.00},  {" 50", false, 138.95}, {" 52", false, 46.46}, {" 55", false, 67.57},
        {" 56", false, 200.00}, {" 58", false, 38.01},  {" 60", false, 233.40}, {"975", false, 2100.61},
    };
    for (const auto& e : lines)
        EXPECT_NEAR(amountOf(e.accrual ? s.Akn : s.Aku, e.code), e.amount, 0.0005) << e.code;
    EXPECT_NEAR(s.NachisSt, 2825.00, 0.0005);
    EXPECT_DOUBLE_EQ(s.IzvChas, 16);
    EXPECT_NEAR(s.KzoOb, 2111.64, 0.0005);
    EXPECT_NEAR(s.OsgDoo, 138.95, 0.0005);
    EXPECT_NEAR(s.OsgPkb, 38.01, 0.0005);
    EXPECT_NEAR(s.OsgDob, 200.00, 0.0005);
    EXPECT_NEAR(s.OsgDobP, 200.00, 0.0005);
    EXPECT_NEAR(s.IzDod, 233.40, 0.0005);
    EXPECT_NEAR(s.PrevDK, 2100.61, 0.0005);
    EXPECT_NEAR(s.NachisSt - s.UdrSt, 0, 0.0005);
}

// Voluntary insurance above 10 % of the taxable income lowers the base only
// by the limit; the line keeps its amount.
TEST(TemplateKinds, VoluntaryInsuranceAboveTheLimit)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(june(2026));
    firm.useTemplate(empty);
    firm.open();
    Person p;
    p.osnZap = 1000;
    p.percents = percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 56", {{6, Value(150.0)}}), line(" 60")};
    firm.addPerson(p);
    ASSERT_EQ(Izch_DA(firm.z(), "8001010000_1    "), "");
    const ObstSum& s = firm.sm();
    ASSERT_EQ(s.failure(), "");
    EXPECT_NEAR(amountOf(s.Aku, " 56"), 150.00, 0.0005);
    EXPECT_NEAR(s.OsgDobP, 100.00, 0.0005);
    EXPECT_NEAR(amountOf(s.Aku, " 60"), 90.00, 0.0005); // (1000 - 100) x 10 %
}

// Benefits of the institute fill their day groups and the benefit base; the
// employee's health line leaves their days' health base alone. A change of
// pay on the 16th splits the daily rate by the working days either side.
TEST(TemplateKinds, BenefitsAndMidMonthChange)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(june(2026));
    firm.useTemplate(empty);
    firm.open();
    Person p;
    p.osnZap = 2200;
    p.percents = percents2024();
    // 102: 8 to 11 June (4 days), 80.00; 103: 22 to 24 June (3 days), 90.00;
    // 187 (a labour accident too): 29 and 30 June, 45.00
    p.akn = {line("001"), absence("102", 4, ymd(2026, 6, 8), ymd(2026, 6, 11), {{5, Value(80.0)}}),
             absence("103", 3, ymd(2026, 6, 22), ymd(2026, 6, 24), {{5, Value(90.0)}}),
             absence("187", 2, ymd(2026, 6, 29), ymd(2026, 6, 30), {{5, Value(45.0)}})};
    p.aku = {line(" 55")};
    firm.addPerson(p);
    Person q;
    q.egn = "8001010001";
    q.osnZap = 2200;
    q.percents = percents2024();
    q.akn = {line("00*", {{9, Value(ymd(2026, 6, 16))}, {5, Value(4400.0)}}), line("001")};
    firm.addPerson(q);

    ASSERT_EQ(Izch_DA(firm.z(), "8001010000_1    "), "");
    const ObstSum& s = firm.sm();
    ASSERT_EQ(s.failure(), "");
    EXPECT_DOUBLE_EQ(s.aNoiDn[1], 4);
    EXPECT_DOUBLE_EQ(s.aNoiDn[4], 5);
    EXPECT_NEAR(s.Boln_Noi, 80.0 / 0.8 + 90.0 / 0.9 + 45.0 / 0.9, 1e-9);
    EXPECT_NEAR(amountOf(s.Akn, "001"), 1300.00, 0.0005); // 13 worked days x 100.00
    EXPECT_GT(s.ZzoBB, 0);
    EXPECT_NEAR(amountOf(s.Aku, " 55"), kb::roundHalfAway(s.ZzoOb * 0.032, 2), 1e-9);

    // d1 = 11 working days before the 16th, d2 = 11 from it:
    // (2200 / 22 x 11 + 4400 / 22 x 11) / 22 = 150.00, and 22 days of it.
    ASSERT_EQ(Izch_DA(firm.z(), "8001010001_1    "), "");
    ASSERT_EQ(firm.sm().failure(), "");
    EXPECT_DOUBLE_EQ(firm.sm().Stavka, 150);
    EXPECT_TRUE(firm.sm().LNewZap);
    EXPECT_NEAR(amountOf(firm.sm().Akn, "001"), 3300.00, 0.0005);
}

// A civil contract of 1000.00 with 25 % recognised expenses: the tax of ' 95'
// is 10 % of 750.00. Overtime of a person without daily hours is 0, not a
// failing formula.
TEST(TemplateKinds, CivilContractAndOvertimeWithoutDailyHours)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(june(2026));
    firm.useTemplate(empty);
    firm.open();
    Person p;
    p.vidOsig = "14";
    p.rabVrem = 0;
    p.akn = {line(" 89", {{6, Value(std::string("12"))}, {10, Value(25.0)}, {11, Value(1000.0)}}),
             line("040", {{5, Value(3.0)}})};
    p.aku = {line(" 95")};
    firm.addPerson(p);
    ASSERT_EQ(Izch_DA(firm.z(), "8001010000_1    "), "");
    const ObstSum& s = firm.sm();
    ASSERT_EQ(s.failure(), "");
    EXPECT_NEAR(amountOf(s.Akn, " 89"), 1000.00, 0.0005);
    EXPECT_DOUBLE_EQ(amountOf(s.Akn, "040"), 0);
    EXPECT_NEAR(s.GrDogSum, 1000.00, 0.0005);
    EXPECT_NEAR(s.GrDogRdi, 250.00, 0.0005);
    EXPECT_NEAR(amountOf(s.Aku, " 95"), 75.00, 0.0005);
    EXPECT_EQ(kb::text::trimRight(s.GrDogN), "12");
}

} // namespace
} // namespace kb::payroll::test
