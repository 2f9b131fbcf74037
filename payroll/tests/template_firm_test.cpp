// The computation over the template firm's own kinds, descriptors and keyed
// formulas, as the build made them (skipped when the build made none).

#include <gtest/gtest.h>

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
    Period may;
    may.year = 2025;
    may.MinZapl = 1077;
    may.ZoMin = 1077;
    may.ZoMax = 4130;
    Firm firm(may);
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
// than one month holds, so they are split over two person-months.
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
        for (int half = 0; half < 2; ++half) {
            SCOPED_TRACE(half);
            Person p;
            p.egn = half == 0 ? "8001010000" : "8001020000";
            p.percents = percents2024();
            for (std::size_t i = 0; i < accruals.size(); ++i)
                if (static_cast<int>(i % 2) == half)
                    p.akn.push_back(line(accruals[i]));
            for (std::size_t i = 0; i < deductions.size(); ++i)
                if (static_cast<int>(i % 2) == half)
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

} // namespace
} // namespace kb::payroll::test
