// The computation over the template firm's own kinds, descriptors and keyed
// formulas, as the build made them (skipped when the build made none).

#include <gtest/gtest.h>

#include "calendar/statutory_rules.h"
#include "frame/kinds.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "data/table_access.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;

Period march2026()
{
    Period p;
    p.year = 2026;
    p.month = 3;
    p.vidDen = "0101110011111001111100111110011"; // as the template's calendar
    p.MinZapl = 620.20;
    p.ZoMin = 550.66;
    p.ZoMax = 2111.64;
    return p;
}

TEST(TemplateFirm, FullMonthOf2026)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(march2026());
    firm.useTemplate(empty);
    firm.open();
    Person p;
    p.osnZap = 1500;
    p.specG = 5;
    p.percents = percents2024();
    p.akn = {line("001"), line("006")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    firm.compute(firm.addPerson(p));
    const ObstSum& s = firm.sm();
    ASSERT_EQ(s.failure(), "");
    // As worked out for the fixture's kinds (person-month table, 2026 full month).
    EXPECT_NEAR(s.NachisSt, 1545.00, 0.0005);
    // The employee's social share of 129.47 lies in two lines: the pension
    // (' 50', 6.58 %) and sickness with unemployment (' 58', 1.8 %).
    EXPECT_NEAR(s.Aku[0].amount(), 101.66, 0.0005);
    EXPECT_NEAR(s.Aku[1].amount(), 33.99, 0.0005);
    EXPECT_NEAR(s.Aku[2].amount(), 49.44, 0.0005);
    EXPECT_NEAR(s.Aku[3].amount(), 27.81, 0.0005);
    EXPECT_NEAR(s.IzDod, 133.21, 0.0005);
    EXPECT_NEAR(s.NachisSt - s.UdrSt, 1198.89, 0.0005);
}

// May 2025 as the template's calendar has it: 1, 6 and 26 May rest days, 19
// working days.
Period may2025()
{
    Period p;
    p.year = 2025;
    p.month = 5;
    p.vidDen = "0100101110011111001111100011110";
    p.MinZapl = 1077;
    p.ZoMin = 1077;
    p.ZoMax = 4130;
    return p;
}

// A new employment's default items as DOO<year> lists them (KodN, then KodU
// or KodU60 by the birth year), computed in May 2025 at 2,000.00 by hand:
//   born after 1959: ' 50' 6.58 % = 131.60, ' 52' 2.2 % = 44.00,
//   born before 1960: ' 50' 8.78 % = 175.60 (the fund's share of 2.2 % too);
//   ' 55' 3.2 % = 64.00; ' 58' (3.5 + 1) x 40 % = 1.8 % = 36.00;
//   tax (2000 - 275.60) x 10 % = 172.44; net 2000 - 275.60 - 172.44 = 1551.96.
TEST(TemplateFirm, DefaultItemsOfANewEmploymentWithholdEveryShare)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(may2025());
    firm.useTemplate(empty);
    firm.open();

    kb::dbf::OpenOptions ro;
    ro.readOnly = true;
    auto doo = data::openTable(empty / "NewData", "DOO2025", ro);
    std::optional<data::Record> employee;
    for (const data::Row& r : data::readRows(doo))
        if (text::trim(r.record.get("VidOs").asText()) == "01")
            employee = r.record;
    ASSERT_TRUE(employee);
    auto codes = [](const std::string& list) {
        std::vector<Line> out;
        for (std::size_t i = 0; i + 3 <= text::trimRight(list).size(); i += 3)
            out.push_back(line(list.substr(i, 3)));
        return out;
    };
    struct Case {
        const char* what;
        const char* list;
        const char* upf;
    };
    const Case cases[] = {{"born after 1959", "KodU60", "5"}, {"born before 1960", "KodU", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Person p;
        p.egn = c.upf[0] == '5' ? "8001010000" : "5501010000";
        p.specG = 0;
        p.percents = percents2024();
        p.percents.emplace_back("ProcUpf", Value(std::stod(c.upf)));
        p.akn = codes(employee->get("KodN").asText());
        p.aku = codes(employee->get(c.list).asText());
        firm.compute(firm.addPerson(p));
        const ObstSum& s = firm.sm();
        ASSERT_EQ(s.failure(), "");
        ASSERT_TRUE(s.Item_Aku(" 58"));
        EXPECT_NEAR(s.Aku[static_cast<std::size_t>(s.Item_Aku(" 58") - 1)].amount(), 36.00, 0.0005);
        EXPECT_NEAR(s.IzDod, 172.44, 0.0005);
        EXPECT_NEAR(s.NachisSt - s.UdrSt, 1551.96, 0.0005);
    }
}

// Every kind of the template on one month of each era: none of their
// formulas, base texts or field expressions may fail. The kinds are more
// than one month holds, so they are split over three person-months.
TEST(TemplateFirm, EveryKindComputesInEachEra)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    for (int year : {2007, 2014, 2026}) {
        SCOPED_TRACE(year);
        Period period;
        period.year = year;
        period.month = 6;
        period.vidDen.clear();
        Firm firm(period);
        firm.useTemplate(empty);
        firm.open();
        const auto& accruals = firm.z().oN->Kod;
        const auto& deductions = firm.z().oU->Kod;
        for (int part = 0; part < 3; ++part) {
            SCOPED_TRACE(part);
            Person p;
            p.egn = "800101000" + std::to_string(part);
            p.percents = percents2024();
            for (std::size_t i = 0; i < accruals.size(); ++i)
                if (static_cast<int>(i % 3) == part)
                    p.akn.push_back(line(accruals[i]));
            for (std::size_t i = 0; i < deductions.size(); ++i)
                if (static_cast<int>(i % 3) == part)
                    p.aku.push_back(line(deductions[i]));
            ASSERT_LE(p.akn.size() + p.aku.size(), 30u);
            firm.compute(firm.addPerson(p));
            EXPECT_EQ(firm.sm().failure(), "");
        }
        // The profile says once that the rules of a year before 2014 are not built.
        for (const auto& shown : firm.prompter.shown())
            if (shown.text != "Правилата за осигуровките за 2007 г. още не са включени в тази версия на програмата.")
                ADD_FAILURE() << shown.text;
    }
}


// The employer-paid first days of a sick leave ('100', then the institute's
// '181'), computed on the template's kinds and calendars. By hand, born after
// 1959, no seniority class; Stavka is the daily rate rounded to 8 decimals:
//  - May 2025 (19 working days), 2,000.00, sick Monday 12 to Friday 16 May:
//    two days are the employer's. Worked 14 days: 105.26315789 x 14 =
//    1473.68; the month's average 1473.68 / 14 = 105.2629 against the agreed
//    2000 / 19 = 105.2632; 105.2632 x 0.7 x 2 = 147.37.
//  - The same month with a raise to 2,400.00 from 12 May and the sickness
//    from Monday 19 to Friday 23 May: d1 = 4 + 1 = 5 days before the 12th,
//    d2 = 9 after; Stavka (2000 / 19 x 5 + 2400 / 19 x 9) / 14 = 118.79699248,
//    base 1663.16, average 118.7971; the agreed pay from the 12th is
//    2400 / 19 = 126.3158, so 126.3158 x 0.7 x 2 = 176.84 (166.32 without the
//    floor).
//  - January 2023 (21 working days), 1,500.00, sick Monday 9 to Friday 13:
//    three employer days; worked 16: 71.42857143 x 16 = 1142.86, average
//    71.42875 (above the agreed 71.4286); 71.42875 x 0.7 x 3 = 150.00.
//  - May 2009 (19 working days), the raise from 11 May and the sickness from
//    Monday 18 May: one employer day and the month's average alone:
//    d1 = 4, d2 = 10, Stavka (2000 / 19 x 4 + 2400 / 19 x 10) / 14 =
//    120.30075188, base 1684.21, 1684.21 / 14 x 0.7 = 84.21 (the agreed
//    2400 / 19 x 0.7 would be 88.42).
// With the flat tax the employer's days are not taxable: the taxable accruals
// are the base pay alone; the social base leaves them out too.
TEST(TemplateFirm, EmployerPaidSickDaysByPeriod)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    struct Case {
        const char* what;
        int year, month;
        const char* days;
        double minZapl, zoMin, zoMax;
        double pay;
        Date raiseFrom;
        Date sickFrom;
        int employerDays, instituteDays;
        Date employerTo, sickTo;
        double base, employer;
    };
    const Case cases[] = {
        {"May 2025, two employer days", 2025, 5, "0100101110011111001111100011110", 1077, 1077, 4130, 2000, Date(),
         ymd(2025, 5, 12), 2, 3, ymd(2025, 5, 13), ymd(2025, 5, 16), 1473.68, 147.37},
        {"May 2025 with a raise: the agreed pay's floor", 2025, 5, "0100101110011111001111100011110", 1077, 1077,
         4130, 2000, ymd(2025, 5, 12), ymd(2025, 5, 19), 2, 3, ymd(2025, 5, 20), ymd(2025, 5, 23), 1663.16, 176.84},
        {"January 2023, three employer days", 2023, 1, "0011110011111001111100111110011", 780, 710, 3400, 1500, Date(),
         ymd(2023, 1, 9), 3, 2, ymd(2023, 1, 11), ymd(2023, 1, 13), 1142.86, 150.00},
        {"May 2009 with a raise: one day, the month's average", 2009, 5, "0001101100111110011111001111100", 240, 260,
         2000, 2000, ymd(2009, 5, 11), ymd(2009, 5, 18), 1, 4, ymd(2009, 5, 18), ymd(2009, 5, 22), 1684.21, 84.21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Period period;
        period.year = c.year;
        period.month = c.month;
        period.vidDen = c.days;
        period.MinZapl = c.minZapl;
        period.ZoMin = c.zoMin;
        period.ZoMax = c.zoMax;
        Firm firm(period);
        firm.useTemplate(empty);
        firm.open();
        Person p;
        p.osnZap = c.pay;
        p.specG = 0;
        p.percents = c.year >= 2017 ? percents2024() : percents2007();
        p.akn = {line("001"),
                 absence("100", c.employerDays, c.sickFrom, c.employerTo),
                 absence("181", c.instituteDays, c.employerTo.addDays(1), c.sickTo, {{5, Value(100.0)}})};
        if (!c.raiseFrom.isEmpty())
            p.akn.insert(p.akn.begin(), line("00*", {{9, Value(c.raiseFrom)}, {5, Value(2400.0)}}));
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
        firm.compute(firm.addPerson(p));
        const ObstSum& s = firm.sm();
        ASSERT_EQ(s.failure(), "");
        ASSERT_TRUE(s.Item_Akn("100"));
        EXPECT_NEAR(s.Akn[static_cast<std::size_t>(s.Item_Akn("001") - 1)].amount(), c.base, 0.0005);
        EXPECT_NEAR(s.Akn[static_cast<std::size_t>(s.Item_Akn("100") - 1)].amount(), c.employer, 0.0005);
        EXPECT_NEAR(s.ObDoh, c.base, 0.0005) << "the employer's days are not taxable";
        EXPECT_NEAR(s.KzoOb, c.base, 0.0005) << "nor insurable";
    }
}

// The compensation for unused leave on leaving ('014', КТ art. 224) in May
// 2025: 5 days at the leave's daily rate 105.263158 = 526.32, taxable and
// insurable with the month's base pay of 2,000.00 (19 days worked):
// ObDoh = KzoOb = 2000 + 526.32 = 2526.32.
TEST(TemplateFirm, CompensationForUnusedLeaveIsTaxableAndInsurable)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    Firm firm(may2025());
    firm.useTemplate(empty);
    firm.open();
    for (const char* kind : {"014", "024"}) {
        SCOPED_TRACE(kind);
        Person p;
        p.specG = 0;
        p.percents = percents2024();
        p.akn = {line("001"), line(kind, {{8, Value(5.0)}, {7, Value(105.263158)}})};
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
        firm.compute(firm.addPerson(p));
        const ObstSum& s = firm.sm();
        ASSERT_EQ(s.failure(), "");
        EXPECT_NEAR(s.Akn[static_cast<std::size_t>(s.Item_Akn(kind) - 1)].amount(), 526.32, 0.0005);
        EXPECT_NEAR(s.ObDoh, 2526.32, 0.0005);
        EXPECT_NEAR(s.KzoOb, 2526.32, 0.0005);
    }
}

// The declaration check's percent for the guaranteed-receivables fund is the
// one the template's yearly rows of an employee carry (column Tzp from 2005).
TEST(TemplateFirm, GuaranteedReceivablesRateIsTheTemplates)
{
    const auto empty = Firm::builtTemplate();
    if (empty.empty())
        GTEST_SKIP() << "the build made no template firm";
    kb::dbf::OpenOptions ro;
    ro.readOnly = true;
    for (int year = 2005; year <= 2026; ++year) {
        SCOPED_TRACE(year);
        auto doo = data::openTable(empty / "NewData", "DOO" + std::to_string(year), ro);
        bool seen = false;
        for (const data::Row& r : data::readRows(doo))
            if (text::trim(r.record.get("VidOs").asText()) == "01") {
                EXPECT_DOUBLE_EQ(r.record.get("Tzp").asNumber(), calendar::guaranteedReceivablesRate(year));
                seen = true;
            }
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace kb::payroll::test
