// The contribution profile over the template's statutory rows: the rules
// year and its rows, the sums and lookups, and the rules of 2014 to 2016 on
// person-months computed by the payroll fixture. Where a case is about the
// days or the incomes, the computed month is then changed in place (the day
// map, the day groups, an income), as the profile reads only what the
// computation left.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "calendar/kalen.h"
#include "data/table_access.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "tests/support/table_rows.h"
#include "declarations/osg_prf.h"
#include "frame/record_text.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "tests/support/template_rows.h"
#include "declarations/tests/profile_fixture.h"

namespace kb::declarations::test {
namespace {

// --- The rules year and its rows -------------------------------------------

TEST(OsgPrf, TheRulesYearIsTheNewestNotAfterTheCurrentOne)
{
    Period period = june(2018);
    Firm firm(period);
    for (int y = 2003; y <= 2016; ++y)
        for (const data::Changes& r : kb::testing::templateDooRows(y))
            firm.add("zDoo", r);
    firm.open();
    EXPECT_EQ(profileOf(firm).ParGod, "2016");
    EXPECT_EQ(profileOf(firm).Br, static_cast<int>(kb::testing::templateDooRows(2016).size()));
    EXPECT_TRUE(profileOf(firm).PoFondove);
    EXPECT_TRUE(firm.prompter.shown().empty());
}

TEST(OsgPrf, InitMarksItsRows)
{
    Period period = june(2016);
    Firm firm(period);
    for (const data::Changes& r : kb::testing::templateDooRows(2016))
        firm.add("zDoo", r);
    firm.open();
    OsgPrf& doo = profileOf(firm);
    frame::ZPbl& ob = *firm.z().oOb;
    ob.PrTzPb = 0.7;
    ob.PrUchF = 0;
    doo.Init();
    // The work-accident row takes the firm's percent; the teachers' row gives PrUchF.
    EXPECT_DOUBLE_EQ(doo.Prf[static_cast<std::size_t>(doo.SeekP("550149") - 1)].Procent, 0.7);
    EXPECT_DOUBLE_EQ(ob.PrUchF, 4.3);
    EXPECT_EQ(doo.SeekP("123456"), 0);
    EXPECT_EQ(doo.SeekP("5601"), doo.SeekP("560101")); // the first code that begins so
    // Ordered by kind, fund and payment kind: the ДЗПО rows before the ДОО ones.
    EXPECT_LT(doo.SeekP("580123"), doo.SeekP("550101"));
}

TEST(OsgPrf, EveryRulesYearFrom2003ComputesItsMonths)
{
    for (int year = 2003; year <= 2013; ++year) {
        SCOPED_TRACE(year);
        Person person = employee();
        person.post = ymd(year, 6, 10);
        person.nap = ymd(year, 6, 20);
        Profile p(june(year), person);
        EXPECT_EQ(p.doo().ParGod, std::to_string(year));
        EXPECT_TRUE(p.firm.prompter.shown().empty());
        // 2009's and 2010's rows carry payment codes as payment kinds: one
        // kind per fund from 2011.
        EXPECT_EQ(p.doo().PoFondove, year >= 2011);
        p.doo().Izch();
        EXPECT_EQ(p.doo().StDt, 10);
        EXPECT_EQ(p.doo().EndDt, 20);
        EXPECT_EQ(p.doo().StEnd[0], (std::array<int, 2>{10, 20}));
        EXPECT_FALSE(p.doo().Total2.empty());
    }
}

TEST(OsgPrf, The2010RowOfTheSelfInsuredIsInsertedOnce)
{
    Period period = june(2010);
    Firm firm(period);
    for (const data::Changes& r : kb::testing::templateDooRows(2010))
        if (!(r[2].second == Value("560AAA")))
            firm.add("zDoo", r);
    firm.open();
    profileOf(firm).Init();
    kb::dbf::Table t = data::openTable(firm.folder(), "zDoo");
    int aaa = 0;
    for (const data::Row& r : data::readRows(t))
        if (r.record["Paragraf"] == Value("560AAA")) {
            ++aaa;
            EXPECT_EQ(frame::trimmedOf(r.record, "VidPlast"), "560402");
            EXPECT_EQ(frame::trimmedOf(r.record, "Ime"), "Вноски  в/у врем.неработ. самоосиг.");
        }
    EXPECT_EQ(aaa, 1);
    EXPECT_NE(profileOf(firm).SeekP("560AAA"), 0);
}

TEST(OsgPrf, ATableWithoutPaymentKindsAndTheOldCodesAreTold)
{
    Period period = june(2016);
    Firm firm(period);
    firm.open();
    // zDoo as written before 2010: no VidPlast; and an old code in the IBAN era.
    data::TableDef def = data::tableDef("zDoo");
    std::erase_if(def.fields, [](const auto& f) { return f.name == "VidPlast"; });
    std::filesystem::remove(data::tablePath(firm.folder(), "zDoo"));
    data::createTable(firm.folder(), def).close();
    kb::dbf::Table t = data::openTable(firm.folder(), "zDoo");
    kb::testing::appendNamedRows(t, {{{"God", Value("2016")}, {"Vid", Value("0")}, {"Paragraf", Value("550101")},
                                      {"Fond", Value("ДОО")}, {"Procent", Value(22.3)}},
                                     {{"God", Value("2016")}, {"Vid", Value("0")}, {"Paragraf", Value("080101")},
                                      {"Fond", Value("ДОО")}, {"Procent", Value(22.3)}}});
    firm.prompter.clear();
    profileOf(firm).Init();
    const auto& shown = firm.prompter.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "За фирма Проба ООД не е пускано обновяване за 2010г. Трябва да го направите в "
                             "удобно за вас време.");
    EXPECT_EQ(shown[0].title, "ВНИМАНИЕ");
    EXPECT_EQ(shown[0].icon, frame::Icon::None);
    EXPECT_EQ(shown[1].icon, frame::Icon::Exclamation);
    EXPECT_TRUE(shown[1].text.starts_with("Не са променени видовоете плащания!"));
    // The payment code stands in for the payment kind.
    EXPECT_EQ(profileOf(firm).Prf[static_cast<std::size_t>(profileOf(firm).SeekP("550101") - 1)].VidPlast, "550101");
}

// --- Lookups and sums --------------------------------------------------------

TEST(OsgPrf, TrnVidPlAndTrimChar)
{
    Profile p(june(2016));
    struct Case {
        bool iban;
        const char* code;
        const char* fund;
        const char* want;
    };
    const Case cases[] = {
        {true, "080149", "ДОО", "550149"},   {false, "080149", "ДОО", "080149"}, // before the IBAN era
        {true, "100200", "ЗЗО", "560200"},   {true, "080123", "ДЗПО", "580123"},
        {true, "080910", " ГВРС ", "570910"}, {true, "591008", "УчПФ", "591008"},
        {true, "420100", "ДОО", "420100"},   {true, "080101", "Друг", "080101"},
    };
    for (const Case& c : cases) {
        p.firm.z().oOb->Iban = c.iban;
        EXPECT_EQ(p.doo().TrnVidPl(c.code, c.fund), c.want) << c.code << " " << c.fund;
    }
    EXPECT_EQ(OsgPrf::TrimChar("A,B;C", ",;"), "ABC");
    EXPECT_EQ(OsgPrf::TrimChar("\"Иван\" Петров", "\"'"), "Иван Петров");
}

TEST(OsgPrf, NatrKodsSumsTheKindsOfTheList)
{
    Person person = employee();
    person.aku = {line(" 50"), line(" 51"), line(" 52"), line(" 55"), line(" 60")};
    Profile p(june(2016), person);
    p.aku(" 51")(5) = Value(1.5);
    // ' 50' 5.7 + 4.5 x 0.4 = 7.5 (2016); ' 52' 5 x 0.44 = 2.2.
    struct Case {
        bool accruals;
        const char* list;
        int column;
        double want;
    };
    const Case cases[] = {
        {false, " 50 51", 5, 9.0}, {false, " 52", 5, 2.2}, {false, " 53", 5, 0}, {false, "", 5, 0},
        {false, "5 5", 5, 0},      // ' 5' then '5 ': no 3-character kind of the list
        {true, "001", 20, 1000.0}, {true, "004 97 99", 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(p.doo().NatrKods(c.accruals, c.list, c.column), c.want, 1e-9) << c.list;
}

TEST(OsgPrf, GroupAndRunSums)
{
    Profile p(june(2016));
    p.doo().Izch();
    OsgPrf& doo = p.doo();
    const std::size_t i = static_cast<std::size_t>(doo.SeekP("560101") - 1);
    const double er = doo.Prf[i].erAmt; // 1000.00 x 4.8 % = 48.00
    EXPECT_DOUBLE_EQ(er, 48.0);
    doo.NatrObS();
    doo.NatrObS(); // the same person twice counts twice
    EXPECT_DOUBLE_EQ(doo.Prf[i].groupEr, 96.0);
    EXPECT_DOUBLE_EQ(doo.Prf[i].runEr, 96.0);
    EXPECT_DOUBLE_EQ(doo.Prf[i].groupErPct, 9.6);
    doo.NulObS();
    EXPECT_DOUBLE_EQ(doo.Prf[i].groupEr, 0);
    EXPECT_DOUBLE_EQ(doo.Prf[i].runEr, 96.0);
    doo.NatrObS();
    doo.NulObN();
    EXPECT_DOUBLE_EQ(doo.Prf[i].groupEr + doo.Prf[i].runEr + doo.Prf[i].groupErPct + doo.Prf[i].runErPct, 0);
}

TEST(OsgPrf, ExpressionsReadTheProfile)
{
    Profile p(june(2016));
    auto& host = frame::expressions(p.firm.z());
    auto eval = [&](std::string_view text) {
        return host.evaluator().evaluate(text, host.environment(&p.sm().variables()));
    };
    EXPECT_EQ(eval("zFormc.Doo.Izch('2016')"), Value(""));
    const int i = p.doo().SeekP("560101");
    EXPECT_EQ(eval("zFormc.Doo.Prf(" + std::to_string(i) + ", 7)"), Value(48.0));
    EXPECT_EQ(eval("zFormc.Doo.P(" + std::to_string(i) + ")"), Value("560101"));
    EXPECT_EQ(eval("zFormc.Doo.SeekP('560101')"), Value(double(i)));
    EXPECT_EQ(eval("zFormc.Doo.Total2 + zFormc.Doo.ParGod"), Value("222016"));
    EXPECT_EQ(eval("zFormc.Doo.StEnd(1, 1)"), Value(0.0));
    EXPECT_EQ(eval("zFormc.Doo.TrimChar('A,B;C', ',;')"), Value("ABC"));
    eval("zFormc.Doo.NatrObS()");
    EXPECT_EQ(eval("zFormc.Doo.ObS(" + std::to_string(i) + ", 3)"), Value(48.0));
    EXPECT_THROW(eval("zFormc.Doo.Prf(1, 11)"), std::exception);
}

// --- The template's rows and the rules --------------------------------------

// Every code that the rules name is in each year's rows from 2014, and a
// whole person-month of each year puts on every row that it pays the row's
// percent: the employer's percent where the employer pays, plus the
// employee's where the employee does (what the checks before a transfer
// compare). The person's percents are the year's: pension of a person born
// after 1959 (550138), sickness and unemployment together (550131 - 550138),
// УПФ (580123), health (560109, the whole percent).
TEST(OsgPrf, EachYearsRowsMatchAWholeMonth)
{
    const char* const named[] = {"550101", "550131", "550108", "550138", "550102", "550132", "550110", "550140",
                                 "550401", "550441", "550402", "550442", "550149", "550116", "550146", "550129",
                                 "550159", "560101", "560104", "560109", "560200", "560406", "560407", "560402",
                                 "560AAA", "580120", "580121", "580123", "570910", "591008"};
    for (int year = 2014; year <= 2026; ++year) {
        SCOPED_TRACE(year);
        std::map<std::string, double> pct;
        for (const data::Changes& r : kb::testing::templateDooRows(year))
            pct[std::string(kb::text::trim(r[2].second.asText()))] = r[5].second.asNumber();
        for (const char* code : named)
            EXPECT_TRUE(pct.count(code)) << code;
        Person person = employee();
        person.percents = {{"ProcFrz", Value(pct["550138"])}, {"ProcOzm", Value(pct["550131"] - pct["550138"])},
                           {"ProcPkb", Value(0.0)},           {"ProcUpf", Value(pct["580123"])},
                           {"ProcZzo", Value(pct["560109"])}, {"ProcTzp", Value(pct["550149"])},
                           {"ProcGvrs", Value(pct["570910"])}};
        Profile p(june(year), person);
        p.doo().Izch();
        int paid = 0;
        for (const ProfileRow& r : p.doo().Prf) {
            const double found = (r.erAmt != 0 ? r.erPct : 0) + (r.eeAmt != 0 ? r.eePct : 0);
            if (r.Procent > 0 && found != 0) {
                ++paid;
                EXPECT_NEAR(found, r.Procent, 0.005) << r.Paragraf;
            }
        }
        EXPECT_GE(paid, 4); // the main row, УПФ, the two health rows
    }
}

// --- 2016 --------------------------------------------------------------------

TEST(Fill2016, BornAfter1959)
{
    // Digits 3-4 above 12: born from 2000 (0143: 3 March 2001), from 2016 only.
    struct Case {
        int year;
        const char* egn;
        bool foreigner;
        bool want;
    };
    const Case cases[] = {
        {2016, "0143030000", false, true}, {2016, "6501010000", false, true}, {2016, "5501010000", false, false},
        {2016, "5501010000", true, true},  // a foreigner born in 1960
        {2015, "0143030000", false, false}, {2015, "6501010000", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " " + c.egn);
        Person person = employee();
        person.egn = c.egn;
        Profile p(june(c.year), person);
        if (c.foreigner) {
            p.person().set("zkLnch", Value(true));
            p.person().set("zkLnchRD", Value(ymd(1960, 5, 1)));
        }
        p.sm().KzoSr = 100;
        p.doo().Izch();
        EXPECT_EQ(p.doo().Sled59, c.want);
        // The rows of the person's group: the main row, Kzo22's, KzoSr's.
        for (auto [before, after] : {std::pair{"550101", "550131"}, {"550116", "550146"}, {"550129", "550159"}}) {
            EXPECT_EQ(p.at(after)->erPct != 0, c.want) << after;
            EXPECT_EQ(p.at(before)->erPct != 0, !c.want) << before;
        }
    }
}

TEST(Fill2016, DeclarationDays)
{
    struct Case {
        const char* name;
        const char* kind;
        double rabVrem, dChas;
        double days; // insured days, or -1 for the computed month
        const char *total1, *total2, *total4, *total5;
    };
    const Case cases[] = {
        {"full month", "01", 8, 8, -1, "0", "22", "8", "8"},
        {"10 hours a day", "01", 10, 8, -1, "0", "22", "8", "8"},
        {"4 hours a day", "01", 4, 8, -1, "0", "22", "8", "4"},
        // One digit cannot hold 10: the cap of the working time.
        {"a position of 10 hours", "01", 8, 10, -1, "0", "22", "8", "8"},
        {"5 insured days", "01", 8, 8, 5, "1", "05", "8", "8"},
        {"a management contract", "10", 8, 8, -1, "0", "22", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person person = employee();
        person.vidOsig = c.kind;
        person.rabVrem = c.rabVrem;
        person.dChas = c.dChas;
        Profile p(june(2016), person);
        if (c.days >= 0) {
            std::fill(p.sm().aNoiDn.begin(), p.sm().aNoiDn.end(), 0.0);
            p.sm().aNoiDn[0] = c.days;
        }
        p.doo().Izch();
        EXPECT_EQ(p.doo().Total1, c.total1);
        EXPECT_EQ(p.doo().Total2, c.total2);
        EXPECT_EQ(p.doo().Total4, c.total4);
        EXPECT_EQ(p.doo().Total5, c.total5);
    }
}

// The periods of a 30-day month (rest days in the patterns as '-').
TEST(Fill2016, InsuredPeriods)
{
    struct Case {
        const char* name;
        const char* days;
        int post, nap;
        double left; // allowance left
        Periods want;
        int stDt, endDt;
        bool cut;
    };
    const Case cases[] = {
        {"unpaid 11-15, allowance used", "wwwww--wwwuu--uwwww--wwwww--ww", 0, 0, 0,
         {{{0, 10}, {16, 0}}}, 16, 10, true},
        // 11 and 12 within the allowance, 15 beyond it.
        {"two days left", "wwwww--wwwuu--uwwww--wwwww--ww", 0, 0, 2, {{{0, 14}, {16, 0}}}, 16, 14, true},
        {"gaps 3-4 and 17-19", "wwuuw--wwwww--wwuuu--wwwww--ww", 0, 0, 0,
         {{{0, 2}, {5, 16}, {22, 0}}}, 22, 2, true},
        {"hired the 8th, gap 17-19", "-------wwwww--wwuuu--wwwww--ww", 8, 0, 0, {{{8, 16}, {22, 0}}}, 22, 16, true},
        {"unpaid 1-3", "uuuww--wwwww--wwwww--wwwww--ww", 0, 0, 0, {{{4, 0}}}, 4, 0, true},
        // Rows 1 to 5 closed: nothing after day 9.
        {"seven one-day gaps", "wuwuwuwuwuwuwuwwwwwwwwwwwwwwww", 0, 0, 0,
         {{{0, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}}}, 9, 1, true},
        {"within the allowance", "wwwww--wwwuu--uwwww--wwwww--ww", 0, 0, 10, {}, 0, 0, false},
        {"hired the 10th, leaving the 20th", "---------wwwwwwwwwww----------", 10, 20, 10, {{{10, 20}}}, 10, 20, false},
        // Mendings: a re-hire inside the month; a leaver with a gap; an
        // unauthorised day within the allowance; a gap on the hiring day.
        {"left the 10th, re-hired the 20th", "wwwww--www---------ww--uuw--ww", 20, 10, 0,
         {{{0, 10}, {20, 23}, {26, 0}}}, 26, 10, true},
        {"leaving the 25th with a gap", "wwwww--wwwuu--uwwww--wwww-----", 0, 25, 0, {{{0, 10}, {16, 25}}}, 16, 25, true},
        {"unauthorised day 11", "wwwww--wwwhw--wwwww--wwwww--ww", 0, 0, 10, {{{0, 10}, {12, 0}}}, 12, 10, true},
        {"a gap on the hiring day", "-------uuwww--wwwww--wwwww--ww", 8, 0, 0, {{{10, 0}}}, 10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person person = employee();
        if (c.post)
            person.post = ymd(2016, 6, static_cast<unsigned>(c.post));
        if (c.nap)
            person.nap = ymd(2016, 6, static_cast<unsigned>(c.nap));
        Profile p(june(2016), person);
        ASSERT_EQ(std::string_view(c.days).size(), 30u);
        p.days(c.days, c.left);
        p.doo().Izch();
        EXPECT_EQ(p.doo().StEnd, c.want);
        EXPECT_EQ(p.doo().StDt, c.stDt);
        EXPECT_EQ(p.doo().EndDt, c.endDt);
        EXPECT_EQ(p.doo().lNpBezStag, c.cut);
    }
}

TEST(Fill2016, Kind27WithoutInsuredDays)
{
    for (int year : {2016, 2015}) {
        SCOPED_TRACE(year);
        Person person = employee();
        person.vidOsig = "27";
        Profile p(june(year), person);
        p.days("uuuuuuuuu", 0); // 9 working days, all unpaid
        p.doo().Izch();
        EXPECT_EQ(p.doo().Total2, " 9");
        EXPECT_EQ(p.doo().Total1, "0");
        EXPECT_EQ(p.doo().Total4, year == 2016 ? "8" : "0"); // 2015 cuts the hours first
        EXPECT_EQ(p.sm().aNoiDn[0], 9);
        EXPECT_EQ(p.doo().Vos, 0);
    }
}

TEST(Fill2016, HealthOnlyPersons)
{
    {
        // Self-insured without any percent but health: only the health rows.
        Person person = employee();
        person.vidOsig = "12";
        person.percents = {{"ProcZzo", Value(8.0)}};
        person.aku = {line(" 60")};
        Profile p(june(2016), person);
        p.sm().ZzoOb = 500;
        p.sm().ZzoBB = 100;
        p.doo().Izch();
        EXPECT_TRUE(p.doo().SamoZzo);
        EXPECT_EQ(p.doo().Total1 + p.doo().Total2 + p.doo().Total4 + p.doo().Total5, "00000");
        std::set<std::string> paid;
        for (const ProfileRow& r : p.doo().Prf)
            if (r.erAmt != 0 || r.eeAmt != 0)
                paid.insert(r.Paragraf);
        EXPECT_EQ(paid, (std::set<std::string>{"560402", "560AAA"}));
        EXPECT_DOUBLE_EQ(p.at("560402")->eeAmt, 40.0);  // 500 x 8 %
        EXPECT_DOUBLE_EQ(p.at("560AAA")->erAmt, 4.8);   // 100 x 8 x 0.6 %
        EXPECT_DOUBLE_EQ(p.doo().Zsr1, 8);
    }
    {
        // A civil contract without employee pension, УПФ or ОЗМ amounts.
        Person person = employee();
        person.vidOsig = "14";
        person.percents = payroll::test::percents2024();
        person.aku = {line(" 55"), line(" 95")};
        Profile p(june(2016), person);
        p.doo().Izch();
        EXPECT_TRUE(p.doo().SamoZzo);
        EXPECT_EQ(p.doo().Total2, "00");
    }
}

TEST(Fill2016, RowAmounts)
{
    {
        // Employer amount with the earlier month's part, each rounded:
        // R2(1234.56 x 17.92 / 100) + R2(100.00 x 17.92 / 100) = 221.23 + 17.92.
        Profile p(june(2016));
        p.sm().ProcFrz = 17.92;
        p.sm().ProcOzm = p.sm().ProcPkb = 0;
        p.aku(" 50")(5) = Value(0.0);
        p.aku(" 50")(20) = Value(0.0);
        p.sm().KzoOb = 1234.56;
        p.sm().KObMM = 100;
        p.doo().Izch();
        EXPECT_DOUBLE_EQ(p.at("550131")->erPct, 17.92);
        EXPECT_DOUBLE_EQ(p.at("550131")->erAmt, 239.15);
    }
    {
        // Unpaid leave: 2 days '031', 3 days '030'; the employer's 3 of 5:
        // R2(100 / 5 x 3 x 8 / 100) = 4.80.
        Profile p(june(2016));
        p.sm().DniNePL = 2;
        p.sm().DniNePR = 3;
        p.sm().ZzoMz = 100;
        p.doo().Izch();
        EXPECT_DOUBLE_EQ(p.at("560109")->erAmt, 4.8);
    }
    {
        // A teacher on 1000.00 at the fund's 4.3 %.
        Profile p(june(2016));
        p.sm().Uchitel = true;
        p.sm().KzoOb = 1000;
        p.doo().Izch();
        EXPECT_DOUBLE_EQ(p.at("591008")->erPct, 4.3);
        EXPECT_DOUBLE_EQ(p.at("591008")->erAmt, 43.0);
    }
    {
        // Not reported: nothing but the days.
        Person person = employee();
        person.trNoi = false;
        Profile p(june(2016), person);
        p.doo().Izch();
        for (const ProfileRow& r : p.doo().Prf)
            EXPECT_EQ(r.erPct + r.erAmt + r.eePct + r.eeAmt, 0) << r.Paragraf;
        EXPECT_EQ(p.doo().Total1 + p.doo().Total2 + p.doo().Total4 + p.doo().Total5, "");
    }
}

// The employee's sickness and unemployment part on a line ' 58' of its own
// gives what one line ' 50' holding both gives.
TEST(Fill2016, TheEmployeePartOnItsOwnLine)
{
    Person person = employee();
    person.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    Profile p(june(2016), person);
    auto figures = [&] {
        p.doo().Izch();
        const ProfileRow& main = *p.at("550131");
        return std::array{main.erPct, main.erAmt, main.eePct, main.eeAmt, p.doo().Drw, p.doo().Ol3, p.doo().FrzR};
    };
    const auto together = figures();
    // 7.5 % = 5.7 pension + 1.8 sickness and unemployment; 75.00 = 57.00 + 18.00.
    p.aku(" 50")(5) = Value(5.7);
    p.aku(" 50")(20) = Value(57.0);
    p.aku(" 58")(5) = Value(1.8);
    p.aku(" 58")(20) = Value(18.0);
    EXPECT_EQ(figures(), together);
    EXPECT_DOUBLE_EQ(together[2], 7.5);
    EXPECT_DOUBLE_EQ(together[3], 75.0);
}

// --- 2015 and 2014 -----------------------------------------------------------

TEST(Fill2015, GapsWithoutPeriods)
{
    struct Case {
        const char* name;
        const char* days;
        int post;
        int stDt, endDt;
        bool cut;
    };
    const Case cases[] = {
        {"hired the 8th: no scan", "-------wwwwwwwwwuuuwwwwwwwwwww", 8, 8, 0, false},
        {"unpaid 11-15 and 20-22", "wwwwwwwwwwuuuuuwwwwuuuwwwwwwww", 0, 23, 10, true},
        {"unpaid 1-3", "uuuwwwwwwwwwwwwwwwwwwwwwwwwwww", 0, 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person person = employee();
        if (c.post)
            person.post = ymd(2015, 6, static_cast<unsigned>(c.post));
        Profile p(june(2015), person);
        p.days(c.days, 0);
        p.doo().Izch();
        EXPECT_EQ(p.doo().StDt, c.stDt);
        EXPECT_EQ(p.doo().EndDt, c.endDt);
        EXPECT_EQ(p.doo().lNpBezStag, c.cut);
        EXPECT_EQ(p.doo().StEnd[1], (std::array<int, 2>{0, 0}));
        EXPECT_EQ(p.doo().StEnd[0], (std::array<int, 2>{c.post, 0}));
    }
}

TEST(Fill2014, TheEarlierMonthsPart)
{
    // 1000.00 x 17.92 % = 179.20; from 2015 with 100.00 x 17.92 % = 17.92 more.
    for (auto [year, want] : {std::pair{2014, 179.20}, {2015, 197.12}, {2016, 197.12}}) {
        SCOPED_TRACE(year);
        Profile p(june(year));
        p.sm().ProcFrz = 17.92;
        p.sm().ProcOzm = p.sm().ProcPkb = 0;
        p.aku(" 50")(5) = Value(0.0);
        p.aku(" 50")(20) = Value(0.0);
        p.sm().KzoOb = 1000;
        p.sm().KObMM = 100;
        p.doo().Izch();
        // Born 1980: the main row of a person born after 1959 from 2015 as well.
        EXPECT_DOUBLE_EQ(p.at("550131")->erAmt, want);
    }
}

TEST(Fill2014, Kind11)
{
    Person person = employee();
    person.vidOsig = "11";
    person.percents.emplace_back("ProcZd1", Value(12.0));
    person.aku = {line(" 50"), line(" 51"), line(" 52"), line(" 55"), line(" 60")};
    Profile p(june(2014), person);
    p.aku(" 51")(5) = Value(1.0);
    p.sm().KzoSr = 100;
    p.doo().Izch();
    EXPECT_EQ(p.doo().Prff, 0);
    EXPECT_EQ(p.doo().Sol, 0);
    EXPECT_EQ(p.doo().OzmR, 0);
    EXPECT_DOUBLE_EQ(p.doo().Ol3, p.doo().NatrKods(false, " 50", 5)); // ' 51' not in it
    EXPECT_GT(p.doo().Drw, 0);
}

} // namespace
} // namespace kb::declarations::test
