// The contribution rules of 2003 to 2013 on the template's rows of each
// year: one whole person-month per rules year worked by hand, then what each
// year changes against the year after it.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "calendar/fondove.h"
#include "declarations/tests/profile_fixture.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"

namespace kb::declarations::test {
namespace {

using payroll::test::accrual;

// The columns 6 to 9 of a row.
struct Cols {
    double erPct = 0, erAmt = 0, eePct = 0, eeAmt = 0;
};

double R2(double v)
{
    return std::round(v * 100) / 100;
}

// A person born in 1980, kind "01", third category, paid 1000.00 in June:
// KzoOb = ZzoOb = BtVaz = 1000.00, no other income. The employee's lines hold
// the year's employee percents (' 50' pension, ' 58' sickness and
// unemployment, ' 52' УПФ, ' 55' health) and their amounts on 1000.00. The
// firm's work-accident percent is the person's ТЗПБ.
struct Month {
    int year;
    const char* restsOn; // the unverified figures the month rests on
    double frz, ozm, pkb, upf, zzo, tzp, gvrs;
    double e50, e58, e52, e55;
    std::map<std::string, Cols> rows; // every row with a figure; the others hold 0
    std::set<std::string> percentMisses; // rows whose found percent is not the row's
};

// Employee percents: before 2009 the general ratio OR (= OO = OZ): ' 50' =
// pension x (1 - OR), ' 58' = (ОЗМ + unemployment) x (1 - OR), ' 52' = УПФ x
// (1 - OR), ' 55' = health x (1 - OR); from 2009 the pension points of the
// year, ' 58' 4.5 x 0.4 = 1.8, ' 52' 2.2, ' 55' 3.2. Employer rates:
//   2009-2013  Drw = ProcFrz - ' 50' + ОЗМ + unemployment - ' 58';
//              Unf = 5 - 2.2 = 2.8; health 8 - 3.2 = 4.8.
//   2005-2008  Drw = (ProcFrz + ОЗМ + unemployment) x PrR; Unf = УПФ x PrR;
//              health 6 - ' 55'; the Kzo22 row ProcFrz x PrR.
//   2003-2004  Drw as 2005-2008 + ТЗПБ (no work-accident row, no ГВРС).
// The main row's employee part is ' 50' + ' 58'. The Kzo22 row shows its
// employer percent without an amount (no such income).
const Month Months[] = {
    {2013, "ГВРС 0 (unverified)", 12.8, 3.5, 1, 5, 8, 0.4, 0, 5.7, 1.8, 2.2, 3.2,
     // Drw 12.8 - 5.7 + 4.5 - 1.8 = 9.8
     {{"550131", {9.8, 98.00, 7.5, 75.00}}, {"550149", {0.4, 4.00}}, {"550146", {12.8}},
      {"560101", {4.8, 48.00}}, {"560109", {8}}, {"560200", {0, 0, 3.2, 32.00}},
      {"580123", {2.8, 28.00, 2.2, 22.00}}},
     {}},
    {2012, "ГВРС 0 (unverified)", 12.8, 3.5, 1, 5, 8, 0.4, 0, 5.7, 1.8, 2.2, 3.2,
     {{"550131", {9.8, 98.00, 7.5, 75.00}}, {"550149", {0.4, 4.00}}, {"550146", {12.8}},
      {"560101", {4.8, 48.00}}, {"560109", {8}}, {"560200", {0, 0, 3.2, 32.00}},
      {"580123", {2.8, 28.00, 2.2, 22.00}}},
     {}},
    {2011, "nothing", 12.8, 3.5, 1, 5, 8, 0.4, 0, 5.7, 1.8, 2.2, 3.2,
     {{"550131", {9.8, 98.00, 7.5, 75.00}}, {"550149", {0.4, 4.00}}, {"550146", {12.8}},
      {"560101", {4.8, 48.00}}, {"560109", {8}}, {"560200", {0, 0, 3.2, 32.00}},
      {"580123", {2.8, 28.00, 2.2, 22.00}}},
     {}},
    // Drw 11 - 4.9 + 4.5 - 1.8 = 8.8; ГВРС 0.1 of 1000.00.
    {2010, "pension points 4.9 (derived), УПФ 2.8 / 2.2, ГВРС 0.1 (unverified)", 11, 3.5, 1, 5, 8, 0.4, 0.1, 4.9,
     1.8, 2.2, 3.2,
     {{"550131", {8.8, 88.00, 6.7, 67.00}}, {"550149", {0.4, 4.00}}, {"550146", {11}},
      {"560101", {4.8, 48.00}}, {"560109", {8}}, {"560200", {0, 0, 3.2, 32.00}},
      {"580123", {2.8, 28.00, 2.2, 22.00}}, {"570910", {0.1, 1.00}}},
     {}},
    // Drw 13 - 5.9 + 4.5 - 1.8 = 9.8.
    {2009, "pension points 5.9 and УПФ 2.8 / 2.2 (unverified)", 13, 3.5, 1, 5, 8, 0.4, 0.1, 5.9, 1.8, 2.2, 3.2,
     {{"550131", {9.8, 98.00, 7.7, 77.00}}, {"550149", {0.4, 4.00}}, {"550146", {13}},
      {"560101", {4.8, 48.00}}, {"560109", {8}}, {"560200", {0, 0, 3.2, 32.00}},
      {"580123", {2.8, 28.00, 2.2, 22.00}}, {"570910", {0.1, 1.00}}},
     {}},
    // PrR 0.6: Drw 21.5 x 0.6 = 12.9; ' 50' 17 x 0.4 = 6.8, ' 58' 1.8, ' 52'
    // 2, ' 55' 2.4; Unf 3; the Kzo22 row 17 x 0.6 = 10.2.
    {2008, "ТЗПБ 0.7 (unverified), ГВРС 0.5 (unverified)", 17, 3.5, 1, 5, 6, 0.7, 0.5, 6.8, 1.8,
     2, 2.4,
     {{"550131", {12.9, 129.00, 8.6, 86.00}}, {"550149", {0.7, 7.00}}, {"550146", {10.2}},
      {"560101", {3.6, 36.00}}, {"560109", {6}}, {"560200", {0, 0, 2.4, 24.00}},
      {"580123", {3, 30.00, 2, 20.00}}, {"570910", {0.5, 5.00}}},
     {}},
    // PrR 0.65: Drw 24.5 x 0.65 = 15.925; ' 50' 18 x 0.35 = 6.3, ' 58' 6.5 x
    // 0.35 = 2.275, ' 52' 1.75, ' 55' 2.1; Unf 3.25; the Kzo22 row 11.7.
    {2007, "the split 65:35, ТЗПБ 0.7 (unverified), ГВРС 0.5 (unverified)", 18, 3.5, 3, 5, 6, 0.7,
     0.5, 6.3, 2.275, 1.75, 2.1,
     {{"550131", {15.925, 159.25, 8.575, 85.75}}, {"550149", {0.7, 7.00}}, {"550146", {11.7}},
      {"560101", {3.9, 39.00}}, {"560109", {6}}, {"560200", {0, 0, 2.1, 21.00}},
      {"580123", {3.25, 32.50, 1.75, 17.50}}, {"570910", {0.5, 5.00}}},
     {}},
    // PrR 0.65: Drw 25.5 x 0.65 = 16.575; ' 50' 19 x 0.35 = 6.65; УПФ 4 x 0.65 = 2.6.
    {2006, "УПФ 4, ТЗПБ 0.7 (unverified), ГВРС 0.5 (unverified)", 19, 3.5, 3, 4, 6, 0.7, 0.5, 6.65,
     2.275, 1.4, 2.1,
     {{"550131", {16.575, 165.75, 8.925, 89.25}}, {"550149", {0.7, 7.00}}, {"550146", {12.35}},
      {"560101", {3.9, 39.00}}, {"560109", {6}}, {"560200", {0, 0, 2.1, 21.00}},
      {"580123", {2.6, 26.00, 1.4, 14.00}}, {"570910", {0.5, 5.00}}},
     {}},
    // PrR 0.7: Drw 32.5 x 0.7 = 22.75; ' 50' 26 x 0.3 = 7.8, ' 58' 1.95, ' 52'
    // 0.9, ' 55' 1.8; Unf 2.1; the Kzo22 row 18.2. The older codes.
    {2005, "the breakdown 29 + 3.5 + 3, УПФ 3, ТЗПБ 0.7 (unverified), ГВРС 0.5 (unverified)", 26,
     3.5, 3, 3, 6, 0.7, 0.5, 7.8, 1.95, 0.9, 1.8,
     {{"080131", {22.75, 227.50, 9.75, 97.50}}, {"080149", {0.7, 7.00}}, {"080146", {18.2}},
      {"100101", {4.2, 42.00}}, {"100109", {6}}, {"100200", {0, 0, 1.8, 18.00}},
      {"080123", {2.1, 21.00, 0.9, 9.00}}, {"080910", {0.5, 5.00}}},
     {}},
    // PrR 0.75: Drw 33 x 0.75 + 0.7 = 25.45; ' 50' 26 x 0.25 = 6.5, ' 58'
    // 1.75, ' 52' 0.75, ' 55' 1.5; Unf 2.25; the Kzo22 row 19.5.
    {2004, "the split 75:25, УПФ 3, ОЗМ 3.5, unemployment 3.5, ТЗПБ 0.7 (unverified)", 26, 3.5, 3.5, 3, 6, 0.7, 0,
     6.5, 1.75, 0.75, 1.5,
     {{"080131", {25.45, 254.50, 8.25, 82.50}}, {"080146", {19.5}}, {"100101", {4.5, 45.00}}, {"100109", {6}},
      {"100200", {0, 0, 1.5, 15.00}}, {"080123", {2.25, 22.50, 0.75, 7.50}}},
     {}},
    // PrR 0.75: Drw 34.5 x 0.75 + 0.7 = 26.575 -> 26.58; ' 58' 7.5 x 0.25 =
    // 1.875, so ' 50' + ' 58' = 8.625 -> 8.63: the rules' two roundings give
    // 35.21 against the row's 35.2.
    {2003, "the split 75:25, УПФ 2, ОЗМ 3.5, unemployment 4, ТЗПБ 0.7 (unverified)", 27, 3.5, 4, 2, 6, 0.7, 0, 6.75,
     1.875, 0.5, 1.5,
     {{"080131", {26.58, 265.80, 8.63, 86.25}}, {"080146", {20.25}}, {"100101", {4.5, 45.00}}, {"100109", {6}},
      {"100200", {0, 0, 1.5, 15.00}}, {"080123", {1.5, 15.00, 0.5, 5.00}}},
     {"080131"}},
};

Person monthPerson(const Month& m)
{
    Person person = employee();
    person.percents = {{"ProcFrz", Value(m.frz)}, {"ProcOzm", Value(m.ozm)}, {"ProcPkb", Value(m.pkb)},
                       {"ProcUpf", Value(m.upf)}, {"ProcZzo", Value(m.zzo)}, {"ProcTzp", Value(m.tzp)},
                       {"ProcGvrs", Value(m.gvrs)}};
    person.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return person;
}

// The month's incomes and the employee's lines as the case has them.
void setMonth(Profile& p, const std::map<std::string, double>& employee)
{
    payroll::ObstSum& sm = p.sm();
    sm.KzoOb = sm.ZzoOb = sm.BtVaz = 1000;
    sm.KzoBB = sm.KzoSr = sm.Kzo22 = sm.ZzoBB = sm.ZzoMz = 0;
    sm.DniNePL = sm.DniNePR = sm.DniNePD = 0;
    for (const auto& [kind, percent] : employee) {
        p.aku(kind.c_str())(5) = Value(percent);
        p.aku(kind.c_str())(20) = Value(R2(1000 * percent / 100));
    }
}

// The rows whose found percent (the employer's where the employer pays,
// plus the employee's where the employee does) is not the row's.
std::set<std::string> percentMisses(const OsgPrf& doo)
{
    std::set<std::string> misses;
    for (const ProfileRow& r : doo.Prf) {
        const double found = (r.erAmt != 0 ? r.erPct : 0) + (r.eeAmt != 0 ? r.eePct : 0);
        if (r.Procent > 0 && found != 0 && std::abs(found - r.Procent) > 0.0001)
            misses.insert(r.Paragraf);
    }
    return misses;
}

TEST(OlderRules, AWholeMonthOfEachRulesYear)
{
    for (const Month& m : Months) {
        SCOPED_TRACE(std::to_string(m.year) + ", resting on: " + m.restsOn);
        Profile p(june(m.year), monthPerson(m));
        p.firm.z().oOb->PrTzPb = m.tzp;
        p.doo().Init();
        setMonth(p, {{" 50", m.e50}, {" 58", m.e58}, {" 52", m.e52}, {" 55", m.e55}});
        p.doo().Izch();
        EXPECT_EQ(p.doo().Total1 + p.doo().Total2 + p.doo().Total4 + p.doo().Total5, "02288");
        for (const ProfileRow& r : p.doo().Prf) {
            const auto it = m.rows.find(r.Paragraf);
            const Cols want = it == m.rows.end() ? Cols{} : it->second;
            EXPECT_NEAR(r.erPct, want.erPct, 1e-9) << r.Paragraf;
            EXPECT_NEAR(r.erAmt, want.erAmt, 1e-9) << r.Paragraf;
            EXPECT_NEAR(r.eePct, want.eePct, 1e-9) << r.Paragraf;
            EXPECT_NEAR(r.eeAmt, want.eeAmt, 1e-9) << r.Paragraf;
        }
        for (const auto& [code, cols] : m.rows)
            EXPECT_NE(p.doo().SeekP(code), 0) << code;
        EXPECT_EQ(percentMisses(p.doo()), m.percentMisses);
        // The checks pass unless a percent per payment code misses its row.
        EXPECT_EQ(p.doo().chkProc(), m.percentMisses.empty()) << ::testing::PrintToString(p.doo().errors);
    }
}

// --- 2013 --------------------------------------------------------------------

TEST(Fill2013, TheEmployeesSicknessAndUnemploymentPartOfItsOwn)
{
    struct Case {
        const char* name;
        std::map<std::string, double> employee;
        double kzoSr, kzo22;
        bool ppf;
        double drw, sol, ol2, ol3;
    };
    // ProcFrz 12.8, ОЗМ 3.5, unemployment 1.
    const Case cases[] = {
        // 12.8 - 5.7 + 4.5 (+ 3)
        {"no ' 58'", {{" 50", 5.7}}, 0, 0, false, 11.6, 0, 0, 5.7},
        {"no ' 58', categories I and II", {{" 50", 5.7}}, 0, 0, true, 14.6, 0, 0, 5.7},
        // Sol takes off ' 50' (none), not ' 53': 12.8 (+ 3).
        {"KzoSr without ' 50'", {{" 53", 5.7}}, 100, 0, false, 17.3, 12.8, 5.7, 0},
        {"KzoSr without ' 50', categories I and II", {{" 53", 5.7}}, 100, 0, true, 20.3, 15.8, 5.7, 0},
        // 12.8 - 7.5 + 4.5 - 1.8; Ol3 the ' 54' percent.
        {"Kzo22", {{" 50", 5.7}, {" 54", 7.5}, {" 58", 1.8}}, 0, 200, false, 8.0, 0, 0, 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person person = employee();
        person.percents = {{"ProcFrz", Value(12.8)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(1.0)},
                           {"ProcUpf", Value(5.0)},  {"ProcZzo", Value(8.0)}};
        if (c.ppf)
            person.percents.emplace_back("ProcZd1", Value(12.0));
        person.aku = {line(" 50"), line(" 53"), line(" 54"), line(" 58"), line(" 60")};
        Profile p(june(2013), person);
        setMonth(p, {{" 50", 0}, {" 53", 0}, {" 54", 0}, {" 58", 0}});
        setMonth(p, c.employee);
        p.sm().KzoSr = c.kzoSr;
        p.sm().Kzo22 = c.kzo22;
        p.doo().Izch();
        EXPECT_NEAR(p.doo().Drw, c.drw, 1e-9);
        EXPECT_NEAR(p.doo().Sol, c.sol, 1e-9);
        EXPECT_NEAR(p.doo().Ol2, c.ol2, 1e-9);
        EXPECT_NEAR(p.doo().Ol3, c.ol3, 1e-9);
    }
}

// Left before the month (or without a leaving date) with accruals of fund
// '05' and none of fund '01': reported in Declaration 6 alone from 2010, in
// 2013 even when the day groups 2, 3, 4, 5 and 7 make up the working days.
TEST(Fill2013, ReportedInDeclaration6Alone)
{
    struct Case {
        int year;
        bool leftInMay;
        bool samoD6;
    };
    const Case cases[] = {{2013, true, true}, {2013, false, true}, {2014, false, false}, {2009, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + (c.leftInMay ? " left in May" : " no leaving date"));
        Person person = employee();
        if (c.leftInMay)
            person.nap = ymd(c.year, 5, 31);
        Profile p(june(c.year), person);
        std::fill(p.sm().aNoiDn.begin(), p.sm().aNoiDn.end(), 0.0);
        p.sm().aNoiDn[1] = 22; // the day group 2 makes up the 22 working days
        calendar::Fondove& fnd = *p.firm.z().oFnd;
        fnd.NulSUM();
        fnd.NatrSUM("005", 300);
        p.doo().Izch();
        EXPECT_EQ(p.doo().SamoD6, c.samoD6);
        if (c.samoD6)
            EXPECT_EQ(p.doo().Total1 + p.doo().Total4 + p.doo().Total5, "000");
    }
}

// --- 2010 to 2012 ------------------------------------------------------------

TEST(Fill2012, GapScans)
{
    struct Case {
        const char* name;
        int year;
        const char* days;
        double left;
        int stDt, endDt;
        bool cut;
    };
    const Case cases[] = {
        {"unpaid 10-14", 2012, "wwwwwwwwwuuuuuwwwwwwwwwwwwwwww", 0, 15, 9, true},
        {"unpaid 10-14", 2011, "wwwwwwwwwuuuuuwwwwwwwwwwwwwwww", 0, 15, 10, true},
        {"unpaid 1-3", 2012, "uuuwwwwwwwwwwwwwwwwwwwwwwwwwww", 0, 4, 0, true},
        {"unpaid 1-3", 2011, "uuuwwwwwwwwwwwwwwwwwwwwwwwwwww", 0, 4, 1, true},
        // Two days of the allowance left: 3-4 within it, 20 on beyond it.
        {"two days left", 2011, "wwuuwwwwwwwwwwwwwwwuuuuuuuuuuu", 2, 5, 20, true},
        {"two days left", 2012, "wwuuwwwwwwwwwwwwwwwuuuuuuuuuuu", 2, 0, 19, true},
        // Unauthorised days within the allowance start no scan in 2012.
        {"unauthorised 3-4", 2012, "wwhhwwwwwwwwwwwwwwwwwwwwwwwwww", 10, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " " + c.name);
        Profile p(june(c.year));
        p.days(c.days, c.left);
        p.doo().Izch();
        EXPECT_EQ(p.doo().StDt, c.stDt);
        EXPECT_EQ(p.doo().EndDt, c.endDt);
        EXPECT_EQ(p.doo().lNpBezStag, c.cut);
    }
}

TEST(Fill2010, DeclarationTotals)
{
    {
        // Kind "28" without employee pension, УПФ or ОЗМ amounts: blanks.
        Person person = employee();
        person.vidOsig = "28";
        person.aku = {line(" 55")};
        for (int year : {2010, 2011}) {
            Profile p(june(year), person);
            p.doo().Izch();
            EXPECT_TRUE(p.doo().SamoZzo);
            EXPECT_EQ(p.doo().Total1 + "|" + p.doo().Total2 + "|" + p.doo().Total4 + "|" + p.doo().Total5,
                      year == 2010 ? " |  | | " : "0|00|0|0")
                << year;
        }
    }
    {
        // No insured days, unpaid leave on 5 of 22 working days, the allowance
        // used up in earlier months: 2010 keeps the daily hours.
        for (auto [year, want] : {std::pair{2010, "1|8|8"}, {2011, "0|0|0"}}) {
            Profile p(june(year));
            p.days("uuuuuwwwwwwwwwwwwwwwww", 20);
            std::fill(p.sm().aNoiDn.begin(), p.sm().aNoiDn.end(), 0.0);
            p.sm().INpOtp = 30;
            p.doo().Izch();
            EXPECT_EQ(p.doo().Total1 + "|" + p.doo().Total4 + "|" + p.doo().Total5, want) << year;
        }
    }
}

// --- 2009 --------------------------------------------------------------------

TEST(Fill2009, KindsOfTheirOwn)
{
    {
        // Kind "90": an employee in 2009, a kind of its own from 2010.
        Person person = employee();
        person.vidOsig = "90";
        person.percents = {{"ProcFrz", Value(13.0)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(1.0)},
                           {"ProcZzo", Value(8.0)}};
        for (int year : {2009, 2010}) {
            Profile p(june(year), person);
            setMonth(p, {{" 50", 5.9}});
            p.doo().Izch();
            EXPECT_EQ(p.doo().Total4 + p.doo().Total5, year == 2009 ? "88" : "00") << year;
            EXPECT_FALSE(p.doo().SamoZzo) << year;
            // 13 - 5.9 + 4.5 on the main row in 2009.
            EXPECT_NEAR(p.at("550131")->erPct, year == 2009 ? 11.6 : 0, 1e-9) << year;
        }
    }
    {
        // Kind "12" with ZzoBB: the employer's health part (8 x 0.6) on
        // '560104' in 2009, on '560AAA' from 2010.
        Person person = employee();
        person.vidOsig = "12";
        person.percents = {{"ProcFrz", Value(13.0)}, {"ProcZzo", Value(8.0)}};
        person.aku = {line(" 60")};
        for (int year : {2009, 2010}) {
            Profile p(june(year), person);
            p.sm().ZzoOb = 500;
            p.sm().ZzoBB = 100;
            p.doo().Izch();
            EXPECT_NEAR(p.at("560104")->erAmt, year == 2009 ? 4.80 : 0, 1e-9) << year;
            if (year == 2010)
                EXPECT_NEAR(p.at("560AAA")->erAmt, 4.80, 1e-9);
            EXPECT_NEAR(p.at("560402")->eeAmt, 40.00, 1e-9) << year;
        }
    }
}

// The benefit rows: days (column 6) and amounts (column 7) of the benefit
// accruals by kind.
TEST(Fill2009, BenefitRows)
{
    auto kinds = [](const char* n3) {
        return [n3](Firm& firm) {
            for (const char* k : {"101", "109", "110", "126", "183"})
                firm.add("zRekwN", accrual(k, "Обезщетение", "0", false, "02", false, ""));
            firm.keyed("N3", n3);
        };
    };
    auto benefit = [](const char* kind, double days, double amount) {
        return line(kind, {{8, Value(days)}, {20, Value(amount)}});
    };
    struct Case {
        int year;
        const char* n3;
        Cols r100, r300, r801;
    };
    // Lines: '101' 3 days 45.60 and 2 days 30.40; '109' 1 day 10.00; '126'
    // 1 day 12.00; '183' 2 days 20.00; '110' 4 days 40.00.
    const Case cases[] = {
        {2009, "183,", {5, 76.00}, {1, 10.00}, {3, 32.00}},
        {2009, "", {5, 76.00}, {1, 10.00}, {1, 12.00}}, // an empty 'N3': '126' alone
        {2006, "183,", {5, 76.00}, {1, 10.00}, {3, 32.00}},
        {2005, "183,", {5, 76.00}, {1, 10.00}, {2, 20.00}}, // without '126'
        {2004, "183,", {0, 76.00}, {0, 0}, {0, 20.00}},     // amounts alone; no '109' row
        {2003, "183,", {0, 76.00}, {0, 0}, {0, 40.00}},     // '110' alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " N3 '" + c.n3 + "'");
        Profile p(june(c.year), employee(), true, kinds(c.n3));
        payroll::ObstSum& sm = p.sm();
        for (const payroll::Line& l : {benefit("101", 3, 45.60), benefit("101", 2, 30.40), benefit("109", 1, 10),
                                       benefit("126", 1, 12), benefit("183", 2, 20), benefit("110", 4, 40)})
            sm.Akn.push_back(l);
        sm.Broj_N = static_cast<int>(sm.Akn.size());
        p.doo().Izch();
        auto cols = [&](const char* code) {
            const ProfileRow* r = p.at(code);
            return r ? Cols{r->erPct, r->erAmt, r->eePct, r->eeAmt} : Cols{};
        };
        for (auto [code, want] : {std::pair{"420100", c.r100}, {"420300", c.r300}, {"420801", c.r801}}) {
            EXPECT_NEAR(cols(code).erPct, want.erPct, 1e-9) << code;
            EXPECT_NEAR(cols(code).erAmt, want.erAmt, 1e-9) << code;
            EXPECT_EQ(cols(code).eePct + cols(code).eeAmt, 0) << code;
        }
    }
    // No benefit accruals: the six rows hold 0.
    Profile p(june(2009));
    p.doo().Izch();
    for (const char* code : {"420100", "420200", "420300", "420401", "420600", "420801"})
        EXPECT_EQ(p.at(code)->erPct + p.at(code)->erAmt, 0) << code;
}

// --- 2007 and 2008 -----------------------------------------------------------

TEST(Fill2008, TheGeneralShare)
{
    // PrR 0.65 (2007): (16 + 3.5 + 1) x 0.65 = 13.325, to 3 decimals on the row.
    Person person = employee();
    person.egn = "5501010000";
    person.percents = {{"ProcFrz", Value(16.0)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(1.0)},
                       {"ProcZzo", Value(6.0)}};
    Profile p(june(2007), person);
    p.doo().Izch();
    EXPECT_DOUBLE_EQ(p.doo().PrR, 0.65);
    EXPECT_NEAR(p.doo().Drw, 13.325, 1e-9);
    EXPECT_NEAR(p.at("550101")->erPct, 13.325, 1e-12);
}

TEST(Fill2008, SelfInsuredNeedAContractDate)
{
    Person person = employee();
    person.vidOsig = "12";
    person.percents = {{"ProcFrz", Value(17.0)}, {"ProcOzm", Value(3.5)}, {"ProcUpf", Value(5.0)},
                       {"ProcZzo", Value(6.0)}};
    person.aku = {line(" 60")};
    for (bool contract : {false, true}) {
        SCOPED_TRACE(contract ? "with a contract date" : "without one");
        Profile p(june(2008), person);
        if (contract)
            p.person().set("zpDogDat", Value(ymd(2008, 1, 10)));
        p.sm().ZzoOb = 0;
        p.doo().Izch();
        // Born 1980, with ОЗМ: the row '550441', pension and ОЗМ 20.5 %; УПФ 5 %.
        EXPECT_NEAR(p.at("550441")->eePct, contract ? 20.5 : 0, 1e-9);
        EXPECT_NEAR(p.at("580123")->eePct, contract ? 5 : 0, 1e-9);
        for (const char* code : {"550401", "550402", "550442"})
            EXPECT_EQ(p.at(code)->eePct + p.at(code)->eeAmt, 0) << code;
        EXPECT_NEAR(p.doo().Ol3 + p.doo().Ol5, contract ? 25.5 : 0, 1e-9);
        EXPECT_EQ(p.doo().Zso1, 0); // no income for health
        // The health row: the percent, and no amount without ZzoOb.
        EXPECT_NEAR(p.at("560402")->eePct, contract ? 6 : 0, 1e-9);
        EXPECT_EQ(p.at("560402")->eeAmt, 0);
    }
}

TEST(Fill2008, HealthRows)
{
    {
        // Kind "10": 2008 writes the benefit row and the row of the days
        // without income after the civil-contract rows; 2007 only the benefit row.
        Person person = employee();
        person.vidOsig = "10";
        person.percents = {{"ProcFrz", Value(17.0)}, {"ProcZzo", Value(6.0)}};
        for (auto [year, want] :
             {std::pair{2008, std::set<std::string>{"560406", "560407", "560104", "560109"}},
              {2007, std::set<std::string>{"560406", "560407", "560104"}}}) {
            Profile p(june(year), person);
            setMonth(p, {{" 55", 2.4}});
            p.sm().ZzoBB = p.sm().ZzoMz = 100;
            p.sm().aNoiDn[3] = 5;
            p.doo().Izch();
            std::set<std::string> written;
            for (const ProfileRow& r : p.doo().Prf)
                if (r.Fond == "ЗЗО" && r.erPct + r.erAmt + r.eePct + r.eeAmt != 0)
                    written.insert(r.Paragraf);
            EXPECT_EQ(written, want) << year;
        }
    }
    {
        // ZzoMz 100.00 over aNoiDn(4) 5 days, 2 of them the person's own
        // unpaid leave, health 6: the employer 100 / 5 x 3 x 6 % = 3.60, the
        // person 2.40; without days in the group only the percent.
        for (auto [days, want] : {std::pair{5.0, Cols{6, 3.60, 0, 2.40}}, {0.0, Cols{6, 0, 0, 0}}}) {
            Person person = employee();
            person.percents = {{"ProcFrz", Value(17.0)}, {"ProcZzo", Value(6.0)}};
            Profile p(june(2008), person);
            p.sm().ZzoMz = 100;
            p.sm().DniNePL = 2;
            p.sm().aNoiDn[3] = days;
            p.doo().Izch();
            const ProfileRow& r = *p.at("560109");
            EXPECT_NEAR(r.erPct, want.erPct, 1e-9) << days;
            EXPECT_NEAR(r.erAmt, want.erAmt, 1e-9) << days;
            EXPECT_NEAR(r.eeAmt, want.eeAmt, 1e-9) << days;
        }
    }
}

// --- 2005 and 2006 -----------------------------------------------------------

TEST(Fill2006, AgainstTheYearAfter)
{
    {
        // Kind "11" pays ГВРС in 2007, not in 2006.
        Person person = employee();
        person.vidOsig = "11";
        person.percents = {{"ProcFrz", Value(18.0)}, {"ProcTzp", Value(0.7)}, {"ProcGvrs", Value(0.5)}};
        for (auto [year, want] : {std::pair{2007, 0.5}, {2006, 0.0}}) {
            Profile p(june(year), person);
            p.doo().Izch();
            EXPECT_NEAR(p.at("570910")->erPct, want, 1e-9) << year;
        }
    }
    {
        // Kind "12" with no percent but health: insured for health alone in
        // 2007 (blank totals), an ordinary month in 2006.
        Person person = employee();
        person.vidOsig = "12";
        person.percents = {{"ProcZzo", Value(6.0)}};
        person.aku = {line(" 60")};
        for (auto [year, want] : {std::pair{2007, " |  | | "}, {2006, "0|22|0|0"}}) {
            Profile p(june(year), person);
            p.doo().Izch();
            EXPECT_EQ(p.doo().SamoZzo, year == 2007);
            EXPECT_EQ(p.doo().Total1 + "|" + p.doo().Total2 + "|" + p.doo().Total4 + "|" + p.doo().Total5, want)
                << year;
        }
    }
    {
        // Eight day groups: 2006 counts the first six.
        for (auto [year, want] : {std::pair{2007, "22"}, {2006, "20"}}) {
            Profile p(june(year));
            p.firm.z().oOb->BrNoiDn = 8;
            p.sm().aNoiDn.assign(8, 0.0);
            p.sm().aNoiDn[0] = 20;
            p.sm().aNoiDn[6] = p.sm().aNoiDn[7] = 1;
            p.doo().Izch();
            EXPECT_EQ(p.doo().Total2, want) << year;
        }
    }
}

TEST(Fill2005, Roundings)
{
    // With the share 1, Drw is the pension percent 14.1234: 2 decimals on the
    // main row in 2005, 3 in 2006; a ' 50' percent without an amount is
    // written in 2005 alone, as is a ' 52' one.
    Person person = employee();
    person.percents = {{"ProcFrz", Value(14.1234)}, {"ProcUpf", Value(3.0)}, {"ProcZzo", Value(6.0)}};
    for (auto [year, main, ee] : {std::tuple{2005, "080138", 1.1}, {2006, "550138", 0.0}}) {
        SCOPED_TRACE(year);
        Profile p(june(year), person, true, [](Firm& firm) { firm.keyed("OR", "1"); });
        p.aku(" 50")(5) = Value(1.1);
        p.aku(" 50")(20) = Value(0.0);
        p.aku(" 52")(5) = Value(1.1);
        p.aku(" 52")(20) = Value(0.0);
        p.doo().Izch();
        EXPECT_NEAR(p.at(main)->erPct, year == 2005 ? 14.12 : 14.123, 1e-12);
        EXPECT_NEAR(p.at(main)->eePct, ee, 1e-12);
        EXPECT_NEAR(p.at(year == 2005 ? "080123" : "580123")->eePct, ee, 1e-12);
    }
}

// 2006 finds its rows through TrnVidPl: by the older codes while the IBAN era
// has not begun, by the new ones once the year's rows carry them.
TEST(Fill2006, OlderAndNewCodes)
{
    {
        Period june2006 = june(2006);
        Profile p(june2006, employee(), false, [](Firm& firm) {
            for (data::Changes r : kb::testing::templateDooRows(2005)) {
                r[0].second = Value("2006");
                firm.add("zDoo", r);
            }
        });
        p.firm.z().oOb->Iban = false;
        p.doo().Init();
        p.doo().Izch();
        EXPECT_GT(p.at("080131")->erAmt, 0);
        EXPECT_GT(p.at("100101")->erAmt, 0);
    }
    {
        Period august = june(2006);
        august.month = 8;
        august.vidDen = "1111001111100111110011111001111";
        Profile p(august);
        p.doo().Izch();
        EXPECT_GT(p.at("550131")->erAmt, 0);
        EXPECT_GT(p.at("560101")->erAmt, 0);
    }
}

// --- 2003 and 2004 -----------------------------------------------------------

TEST(Fill2004, KindsAsEmployees)
{
    {
        // Kind "12" is rated as an employee in 2004; in 2005 it has rows of its own.
        Person person = employee();
        person.vidOsig = "12";
        person.percents = {{"ProcFrz", Value(26.0)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(3.5)},
                           {"ProcUpf", Value(3.0)},  {"ProcZzo", Value(6.0)}};
        for (auto [year, paid] :
             {std::pair{2004, std::set<std::string>{"080131", "080123", "100101", "100109", "100200"}},
              {2005, std::set<std::string>{"080441", "080123", "100402"}}}) {
            Profile p(june(year), person);
            p.person().set("zpDogDat", Value(ymd(2004, 1, 10)));
            setMonth(p, {{" 50", 6.5}, {" 55", 1.5}});
            p.doo().Izch();
            std::set<std::string> written;
            for (const ProfileRow& r : p.doo().Prf)
                if (r.Vid == "0" && r.erAmt + r.eeAmt + r.erPct + r.eePct != 0 && r.Paragraf != "080146")
                    written.insert(r.Paragraf);
            EXPECT_EQ(written, paid) << year;
        }
    }
    {
        // Kind "27": no daily hours in 2004.
        Person person = employee();
        person.vidOsig = "27";
        for (auto [year, want] : {std::pair{2004, "00"}, {2005, "88"}}) {
            Profile p(june(year), person);
            p.doo().Izch();
            EXPECT_EQ(p.doo().Total4 + p.doo().Total5, want) << year;
        }
    }
    {
        // Kind "28" without employee pension, УПФ or ОЗМ amounts: health
        // alone from 2005, not in 2004.
        Person person = employee();
        person.vidOsig = "28";
        person.aku = {line(" 55")};
        for (int year : {2004, 2005}) {
            Profile p(june(year), person);
            p.doo().Izch();
            EXPECT_EQ(p.doo().SamoZzo, year == 2005) << year;
        }
    }
}

TEST(Fill2004, TheWorkAccidentPercentInTheMainRate)
{
    // PrR 0.75: (16 + 3.5 + 1.5) x 0.75 = 15.75, with ТЗПБ 0.5 in 2004.
    Person person = employee();
    person.egn = "5501010000";
    person.percents = {{"ProcFrz", Value(16.0)}, {"ProcOzm", Value(3.5)}, {"ProcPkb", Value(1.5)},
                       {"ProcZzo", Value(6.0)},  {"ProcTzp", Value(0.5)}};
    for (auto [year, drw, accident] : {std::tuple{2004, 16.25, 0.0}, {2005, 15.75, 0.5}}) {
        SCOPED_TRACE(year);
        Profile p(june(year), person, true, [](Firm& firm) { firm.keyed("OR", "0.75"); });
        p.doo().Izch();
        EXPECT_NEAR(p.doo().Drw, drw, 1e-9);
        EXPECT_NEAR(p.at("080101")->erPct, drw, 1e-9);
        const ProfileRow* row = p.at("080149");
        EXPECT_EQ(row != nullptr, year == 2005);
        if (row)
            EXPECT_NEAR(row->erPct, accident, 1e-9);
    }
}

TEST(Fill2003, TheThirdDayGroupInTheIncomesBase)
{
    // 50.00 in the third day group, ZzoOb 1000.00, ZzoBB 200.00, both rates
    // 4.8 (6.4 less the employee's 1.6; 6.4 x 0.75): 2003 moves the 50.00
    // from the benefits to the income.
    Person person = employee();
    person.percents = {{"ProcFrz", Value(26.0)}, {"ProcZzo", Value(6.4)}};
    for (auto [year, income, benefits] : {std::tuple{2003, 50.40, 7.20}, {2004, 48.00, 9.60}}) {
        SCOPED_TRACE(year);
        Profile p(june(year), person);
        setMonth(p, {{" 55", 1.6}});
        p.sm().ZzoBB = 200;
        p.sm().aNoiSt[2] = 50;
        p.doo().Izch();
        EXPECT_NEAR(p.at("100101")->erAmt, income, 1e-9);
        EXPECT_NEAR(p.at("100104")->erAmt, benefits, 1e-9);
        if (year == 2003)
            EXPECT_EQ(p.doo().FrzR + p.doo().OzmR + p.doo().PkbR + p.doo().TzpR, 0);
    }
}

} // namespace
} // namespace kb::declarations::test
