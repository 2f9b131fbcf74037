// Whole person-months, one era per block, each worked out by hand from the
// statutory figures (../shared/reference/statutory-bg.md) and the shares of
// the keyed formulas (OR, OO, OZ, OP as the template firm writes them). The
// kinds are the fixture's (the template firm's design): base pay by worked
// days, the seniority class, the employee lines ' 50' (pension, sickness and
// unemployment), ' 52' (universal fund), ' 55' (health), ' 57' (health on the
// person's own unpaid leave), the tax ' 60' and the civil-contract tax ' 95'.
//
// Employee percents: ' 50' = OP + (ОЗМ + unemployment) x (1 - OO); ' 52' =
// УПФ x (1 - OR); ' 55' = health x (1 - OZ). Employer percents are the rest.
//   2007: OR = OO = OZ = 0.65; OP = 18 x 0.35 = 6.3; ' 50' 6.3 + 6.5 x 0.35
//         = 8.575 %, ' 52' 1.75 %, ' 55' 2.1 %; employer pension 11.7,
//         ОЗМ 2.275, unemployment 1.95, УПФ 3.25, health 3.9, ТЗПБ 0.7, ГВРС 0.5
//         (unverified: the split 65:35 and ТЗПБ; ГВРС the program's own figure).
//   2014: OP 5.7; ' 50' 5.7 + 4.5 x 0.4 = 7.5 %, ' 52' 2.2 %, ' 55' 3.2 %;
//         employer pension 7.1, ОЗМ 2.1, unemployment 0.6, УПФ 2.8, health 4.8, ТЗПБ 0.5.
//   2019 and 2026: OP 6.58; ' 50' 8.38 %, ' 52' 2.2 %, ' 55' 3.2 %; employer
//         pension 8.22, ОЗМ 2.1, unemployment 0.6, УПФ 2.8, health 4.8, ТЗПБ 0.5 (2019) / 0.4 (2026).
// Amounts of 2026 are in euro as published.
//
// The employer's side is read from the contribution profile over the year's
// statutory rows as the template ships them: the main state social insurance
// row carries pension, ОЗМ and unemployment at their summed rate (2014 9.8 %,
// 2019 and 2026 10.92 %; 2007 the employer's 65 % of 24.5 %, 15.925 %), each
// fund's row its own.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "declarations/osg_prf.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "payroll/tests/fixture.h"
#include "tests/support/template_rows.h"

namespace kb::payroll::test {
namespace {

using data::Value;

// The employer's amounts (column 7) of the profile: the state social
// insurance rows but the work accident's, the work-accident row, the
// supplementary pension rows, the health rows, the guaranteed-receivables row.
struct Employer {
    double doo, tzpb, upf, health, gvrs;
};

struct Expect {
    double gross;
    double ee50, ee52, eeHealth; // employee: ДОО, УПФ, health (' 55' + ' 57')
    double ob;                   // taxable base after the contributions
    double tax;                  // income tax (' 60', or ' 95' for a civil contract)
    double net;                  // gross less every deduction
    std::optional<Employer> er;  // the contribution profile's employer amounts
};

struct Case {
    const char* name;
    Period period;
    std::vector<Person> persons; // the last is checked; all are computed in a loop
    Expect e;
};

Period era2007()
{
    Period p;
    p.year = 2007;
    p.month = 6; // 21 working days
    p.MinZapl = 180;
    p.ZoMin = 220;
    p.ZoMax = 1400;
    p.prag = std::vector<double>(9, 250.0);
    // 2007 monthly scale: 0 up to 200; 20 % to 250; 10 + 22 % to 600; 87 + 24 % above.
    p.scale = " 4     200.00       0.00 0     250.00       0.0020     600.00      10.002299999999.99      87.0024";
    return p;
}

Period era2014()
{
    Period p;
    p.year = 2014;
    p.month = 10; // 23 working days
    p.MinZapl = 340;
    p.ZoMin = 420;
    p.ZoMax = 2400;
    p.prag = std::vector<double>(9, 400.0);
    return p;
}

Period era2019()
{
    Period p;
    p.year = 2019;
    p.month = 4;
    // Good Friday 26 and Easter Monday 29 April: 20 working days.
    p.vidDen = "111110011111001111100111100001";
    p.MinZapl = 560;
    p.ZoMin = 560;
    p.ZoMax = 3000;
    p.prag = std::vector<double>(9, 560.0);
    return p;
}

Period era2026()
{
    Period p;
    p.year = 2026;
    p.month = 3;
    // 3 March (Tuesday) is a holiday: 21 working days.
    p.vidDen = "0101110011111001111100111110011";
    p.MinZapl = 620.20;
    p.ZoMin = 550.66;
    p.ZoMax = 2111.64;
    p.prag = std::vector<double>(9, 620.20);
    return p;
}

Period march2024()
{
    Period p;
    p.year = 2024;
    p.month = 3;
    // 4 March (Monday) is the rest day for 3 March: 20 working days.
    p.vidDen = "1000111100111110011111001111100";
    p.MinZapl = 933;
    p.ZoMin = 933;
    p.ZoMax = 3750;
    p.prag = std::vector<double>(9, 933.0);
    return p;
}

data::Changes percents(double frz, double ozm, double pkb, double upf, double zzo, double tzp, double gvrs = 0)
{
    return {{"ProcFrz", Value(frz)}, {"ProcOzm", Value(ozm)}, {"ProcPkb", Value(pkb)}, {"ProcUpf", Value(upf)},
            {"ProcZzo", Value(zzo)}, {"ProcTzp", Value(tzp)}, {"ProcGvrs", Value(gvrs)}};
}

const std::vector<Line> EmployeeDeductions{line(" 50"), line(" 52"), line(" 55"), line(" 60")};

Person employee(double osnZap, data::Changes pct, std::vector<Line> akn = {line("001")})
{
    Person p;
    p.osnZap = osnZap;
    p.percents = std::move(pct);
    p.akn = std::move(akn);
    p.aku = EmployeeDeductions;
    p.month = {{"RNpOtp", Value(30.0)}};
    return p;
}

Person withClass(Person p, int years)
{
    p.specG = years;
    p.akn.push_back(line("006"));
    return p;
}

std::vector<Case> cases()
{
    const data::Changes p07 = percents(18, 3.5, 3, 5, 6, 0.7, 0.5);
    const data::Changes p14 = percents(12.8, 3.5, 1, 5, 8, 0.5);
    const data::Changes p19 = percents(14.8, 3.5, 1, 5, 8, 0.5);
    const data::Changes p26 = percents(14.8, 3.5, 1, 5, 8, 0.4);
    std::vector<Case> c;

    // Stavka 800/21 = 38.0952381; base 800.00. ' 50' 68.60, ' 52' 14.00,
    // ' 55' 16.80 (99.40); Ob 700.60; tax (700.60 - 600) x 0.24 + 87 =
    // 111.144 -> 111.14; net 589.46. Employer on 800: ДОО 15.925 % 127.40
    // (93.60 + 18.20 + 15.60), ТЗПБ 5.60, УПФ 26.00, health 31.20; ГВРС 0.5 %
    // of min(BtVaz 800, KzoOb 800) = 4.00.
    c.push_back({"2007 full month", era2007(), {employee(800, p07)},
                 {800.00, 68.60, 14.00, 16.80, 700.60, 111.14, 589.46, Employer{127.40, 5.60, 26.00, 31.20, 4.00}}});
    {
        // Sick 11-15 June: the employer pays 1 day (2004 to June 2010), the
        // institute 4. Worked 16: base 38.0952381 x 16 = 609.52. Sick pay
        // 609.52 / 16 x 0.7 x 1 = 26.6665 -> 26.67; gross 636.19. KzoOb =
        // 609.52 (the sick pay is not in it), ZzoOb = 636.19 (it is, from
        // 2007). ' 50' 52.27, ' 52' 10.67, ' 55' 13.36 (76.30); Ob 559.89;
        // tax (559.89 - 250) x 0.22 + 10 = 78.1758 -> 78.18; net 481.71.
        // Employer on 609.52: ДОО 15.925 % 97.07, ТЗПБ 4.27, УПФ 19.81;
        // health 3.9 % of 636.19 = 24.81 and, on the institute's days, 3.9 %
        // (6 x 0.65) of ZzoBB 220 / 21 x 4 = 41.90: 1.63; 26.44. ГВРС 0.5 % of
        // min(636.19, 609.52) = 3.05.
        Person p = employee(800, p07,
                            {line("001"), absence("010", 1, ymd(2007, 6, 11), ymd(2007, 6, 11)),
                             absence("102", 4, ymd(2007, 6, 12), ymd(2007, 6, 15))});
        c.push_back({"2007 sick leave", era2007(), {p},
                     {636.19, 52.27, 10.67, 13.36, 559.89, 78.18, 481.71, Employer{97.07, 4.27, 19.81, 26.44, 3.05}}});
    }
    // Base 2000 above the ceiling of 1400: ' 50' 120.05, ' 52' 24.50, ' 55'
    // 29.40 (173.95); Ob 1826.05; tax (1826.05 - 600) x 0.24 + 87 = 381.252
    // -> 381.25; net 1444.80. Employer on 1400: ДОО 222.95 (163.80 + 31.85
    // + 27.30), ТЗПБ 9.80, УПФ 45.50, health 54.60; ГВРС on min(2000, 1400) =
    // 7.00.
    c.push_back({"2007 above the ceiling", era2007(), {employee(2000, p07)},
                 {2000.00, 120.05, 24.50, 29.40, 1826.05, 381.25, 1444.80, Employer{222.95, 9.80, 45.50, 54.60, 7.00}}});

    // Base 800 / 23 days, class 4 years x 0.6 % = 2.4 %: 800.00 + 19.20 =
    // 819.20. ' 50' 7.5 % 61.44, ' 52' 18.02, ' 55' 26.21 (105.67); Ob
    // 713.53; tax 71.35; net 642.18. Employer: 58.16, 17.20, 4.92, 4.10,
    // 22.94, 39.32.
    c.push_back({"2014 full month", era2014(), {withClass(employee(800, p14), 4)},
                 {819.20, 61.44, 18.02, 26.21, 713.53, 71.35, 642.18, Employer{80.28, 4.10, 22.94, 39.32, 0}}});
    {
        // 4 hours a day, base 180.00 below the floor: f = 400 / 23 / 8 x 23 x
        // 4 = 200.00 = KzoOb = ZzoOb. ' 50' 15.00, ' 52' 4.40, ' 55' 6.40
        // (25.80); Ob 180 - 25.80 = 154.20; tax 15.42; net 138.78. Employer
        // on 200: 14.20, 4.20, 1.20, 1.00, 5.60, 9.60.
        Person p = employee(180, p14);
        p.rabVrem = 4;
        c.push_back({"2014 part-time below the floor", era2014(), {p},
                     {180.00, 15.00, 4.40, 6.40, 154.20, 15.42, 138.78, Employer{19.60, 1.00, 5.60, 9.60, 0}}});
    }

    // 1200 / 20 days = 60.00 a day. ' 50' 100.56, ' 52' 26.40, ' 55' 38.40
    // (165.36); Ob 1034.64; tax 103.46; net 931.18. Employer: 98.64, 25.20,
    // 7.20, 6.00, 33.60, 57.60.
    c.push_back({"2019 full month", era2019(), {employee(1200, p19)},
                 {1200.00, 100.56, 26.40, 38.40, 1034.64, 103.46, 931.18, Employer{131.04, 6.00, 33.60, 57.60, 0}}});
    {
        // Unpaid leave counted as service ('030'), 22-23 April: worked 18,
        // base 1080.00. ZzoMz = 560 / 2 / 20 x 2 = 28.00, the employer's.
        // ' 50' 90.50, ' 52' 23.76, ' 55' 34.56, ' 57' 0 (148.82); Ob 931.18;
        // tax 93.12; net 838.06. Employer: 88.78, 22.68, 6.48, 5.40, 30.24;
        // health 51.84 + 28.00 x 8 % = 54.08.
        Person p = employee(1200, p19, {line("001"), absence("030", 2, ymd(2019, 4, 22), ymd(2019, 4, 23))});
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 57"), line(" 60")};
        c.push_back({"2019 unpaid leave", era2019(), {p},
                     {1080.00, 90.50, 23.76, 34.56, 931.18, 93.12, 838.06, Employer{117.94, 5.40, 30.24, 54.08, 0}}});
    }

    // 2026, March, 21 working days, amounts in euro.
    // Full month: 1500 / 21 = 71.42857143; base 1500.00; class 5 x 0.6 = 3 %
    // -> 45.00; gross 1545.00. ' 50' 129.47, ' 52' 33.99, ' 55' 49.44
    // (212.90); Ob 1332.10; tax 133.21; net 1198.89. Employer: ДОО 1545.00 x
    // 10.92 % = 168.714 -> 168.71 (a stotinka below the three parts rounded
    // one by one), ТЗПБ 6.18, УПФ 43.26, health 74.16.
    const Expect full2026{1545.00, 129.47, 33.99, 49.44, 1332.10, 133.21, 1198.89, Employer{168.71, 6.18, 43.26, 74.16, 0}};
    c.push_back({"2026 full month", era2026(), {withClass(employee(1500, p26), 5)}, full2026});
    {
        // Hired 16 March: 12 working days. Base 857.14, class 25.71; gross
        // 882.85 (the floor 620.20 / 21 x 12 = 354.40 is below). ' 50' 73.98,
        // ' 52' 19.42, ' 55' 28.25 (121.65); Ob 761.20; tax 76.12; net 685.08.
        // Employer: 72.57, 18.54, 5.30, 3.53, 24.72, 42.38.
        Person p = withClass(employee(1500, p26), 5);
        p.post = ymd(2026, 3, 16);
        c.push_back({"2026 hired mid-month", era2026(), {p},
                     {882.85, 73.98, 19.42, 28.25, 761.20, 76.12, 685.08, Employer{96.41, 3.53, 24.72, 42.38, 0}}});
    }
    {
        // Sick 9-13 March: 3 days the employer's ('010'), 2 the institute's
        // ('102', no amount). Worked 16: base 1142.86. Sick pay 1142.86 / 16
        // x 0.7 x 3 = 150.000375 -> 150.00; gross 1292.86. KzoOb 1142.86,
        // ZzoOb 1292.86. ' 50' 95.77, ' 52' 25.14, ' 55' 41.37 (162.28); Ob
        // 1130.58; tax 113.06; net 1017.52. Employer on 1142.86: ДОО 124.80,
        // ТЗПБ 4.57, УПФ 32.00; health 4.8 % of 1292.86 = 62.06 and, on the
        // institute's days, of ZzoBB 550.66 / 21 x 2 = 52.44: 2.52; 64.58.
        Person p = employee(1500, p26,
                            {line("001"), absence("010", 3, ymd(2026, 3, 9), ymd(2026, 3, 11)),
                             absence("102", 2, ymd(2026, 3, 12), ymd(2026, 3, 13))});
        c.push_back({"2026 sick leave with employer-paid days", era2026(), {p},
                     {1292.86, 95.77, 25.14, 41.37, 1130.58, 113.06, 1017.52, Employer{124.80, 4.57, 32.00, 64.58, 0}}});
    }
    {
        // Paid leave 23-27 March at 80.00 a day: 400.00; worked 16: 1142.86;
        // gross 1542.86, all insurable. ' 50' 129.29, ' 52' 33.94, ' 55' 49.37
        // (212.60); Ob 1330.26; tax 133.03; net 1197.23. Employer: 126.82,
        // 32.40, 9.26, 6.17, 43.20, 74.06.
        Person p = employee(1500, p26,
                            {line("001"), absence("020", 5, ymd(2026, 3, 23), ymd(2026, 3, 27), {{7, Value(80.0)}})});
        c.push_back({"2026 paid leave", era2026(), {p},
                     {1542.86, 129.29, 33.94, 49.37, 1330.26, 133.03, 1197.23, Employer{168.48, 6.17, 43.20, 74.06, 0}}});
    }
    {
        // Unpaid leave at the person's cost ('031'), 23-27 March: worked 16,
        // 1142.86. ZzoMz = 550.66 / 2 / 21 x 5 = 65.55, health on it the
        // person's (' 57': 65.55 x 8 % = 5.24). ' 50' 95.77, ' 52' 25.14,
        // ' 55' 36.57 + 5.24 (162.72); Ob 980.14; tax 98.01; net 882.13.
        // Employer: 93.94, 24.00, 6.86, 4.57, 32.00, health 54.86.
        Person p = employee(1500, p26, {line("001"), absence("031", 5, ymd(2026, 3, 23), ymd(2026, 3, 27))});
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 57"), line(" 60")};
        c.push_back({"2026 unpaid leave", era2026(), {p},
                     {1142.86, 95.77, 25.14, 41.81, 980.14, 98.01, 882.13, Employer{124.80, 4.57, 32.00, 54.86, 0}}});
    }
    // Base 3000 above the ceiling of 2111.64: ' 50' 176.96, ' 52' 46.46,
    // ' 55' 67.57 (290.99); Ob 2709.01; tax 270.90; net 2438.11. Employer on
    // 2111.64: 173.58, 44.34, 12.67, 8.45, 59.13, 101.36.
    c.push_back({"2026 above the ceiling", era2026(), {employee(3000, p26)},
                 {3000.00, 176.96, 46.46, 67.57, 2709.01, 270.90, 2438.11, Employer{230.59, 8.45, 59.13, 101.36, 0}}});
    {
        // 4 hours, base 300.00 below the floor 620.20 / 21 / 8 x 21 x 4 =
        // 310.10. ' 50' 25.99, ' 52' 6.82, ' 55' 9.92 (42.73); Ob 257.27; tax
        // 25.73; net 231.54. Employer on 310.10: 25.49, 6.51, 1.86, 1.24,
        // 8.68, 14.88.
        Person p = employee(300, p26);
        p.rabVrem = 4;
        c.push_back({"2026 part-time below the floor", era2026(), {p},
                     {300.00, 25.99, 6.82, 9.92, 257.27, 25.73, 231.54, Employer{33.86, 1.24, 8.68, 14.88, 0}}});
    }
    {
        // A civil contract of 1000.00 with 25 % recognised expenses: taxable
        // and insurable 750.00. ' 50' 6.58 % 49.35, ' 52' 16.50, ' 55' 24.00
        // (89.85); base of the tax 750 - 89.85 = 660.15; ' 95' 10 % 66.02;
        // net 844.13. Employer on 750: pension 61.65, УПФ 21.00, health 36.00.
        Person p;
        p.vidOsig = "14";
        p.osnZap = 0;
        p.percents = percents(14.8, 0, 0, 5, 8, 0);
        Line contract = line(" 90", {{6, Value("1")},
                                     {7, Value(ymd(2026, 3, 2))},
                                     {8, Value("1")},
                                     {9, Value(ymd(2026, 3, 31))},
                                     {10, Value(25.0)},
                                     {11, Value(1000.0)}});
        p.akn = {contract};
        p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 95")};
        c.push_back({"2026 civil contract", era2026(), {p},
                     {1000.00, 49.35, 16.50, 24.00, 660.15, 66.02, 844.13, Employer{61.65, 0, 21.00, 36.00, 0}}});
    }
    {
        // March 2024, minimum wage 933.00. A civil contract of 1000.00 less
        // 25 %: 750.00 is below it, so no contribution is due, only the tax
        // 10 % of 750.00 = 75.00; net 925.00. One of 1500.00: 1125.00 is
        // insured: ' 50' 6.58 % 74.03, ' 52' 2.2 % 24.75, ' 55' 3.2 % 36.00
        // (134.78); tax (1125 - 134.78) x 10 % = 99.02; net 1266.20. Employer
        // on 1125: pension 8.22 % 92.48, УПФ 2.8 % 31.50, health 4.8 % 54.00.
        for (double gross : {1000.0, 1500.0}) {
            Person p;
            p.vidOsig = "14";
            p.osnZap = 0;
            p.percents = percents(14.8, 0, 0, 5, 8, 0);
            p.akn = {line(" 90", {{6, Value("1")},
                                  {7, Value(ymd(2024, 3, 1))},
                                  {8, Value("1")},
                                  {9, Value(ymd(2024, 3, 29))},
                                  {10, Value(25.0)},
                                  {11, Value(gross)}})};
            p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 95")};
            if (gross < 1200)
                c.push_back({"2024 civil contract below the minimum wage", march2024(), {p},
                             {1000.00, 0, 0, 0, 750.00, 75.00, 925.00, Employer{0, 0, 0, 0, 0}}});
            else
                c.push_back({"2024 civil contract above the minimum wage", march2024(), {p},
                             {1500.00, 74.03, 24.75, 36.00, 990.22, 99.02, 1266.20,
                              Employer{92.48, 0, 31.50, 54.00, 0}}});
        }
    }
    {
        // Two employments of one person: the second (4 hours, 800.00) gives
        // the first one's insurable income 1545.00 as earned elsewhere, which
        // leaves 2111.64 - 1545.00 = 566.64 under the ceiling. ' 50' 47.48,
        // ' 52' 12.47, ' 55' 18.13 (78.08); Ob 721.92; tax 72.19; net 649.73.
        // Employer on 566.64: 46.58, 11.90, 3.40, 2.27, 15.87, 27.20.
        Person first = withClass(employee(1500, p26), 5);
        Person second = employee(800, p26);
        second.parent = "_2";
        second.rabVrem = 4;
        second.month.emplace_back("ZaplZap", Value(1545.0));
        c.push_back({"2026 two employments of one person", era2026(), {first, second},
                     {800.00, 47.48, 12.47, 18.13, 721.92, 72.19, 649.73, Employer{61.88, 2.27, 15.87, 27.20, 0}}});
    }
    return c;
}

double lineAmount(const ObstSum& sm, const char* code)
{
    const int i = sm.Item_Aku(code);
    return i ? sm.Aku[static_cast<std::size_t>(i - 1)].amount() : 0.0;
}

// The sum of column 7 over the profile's contribution rows of the fund (the
// work-accident row apart: `tzpb`; the benefit rows of the years up to 2009
// are of another row kind).
double employer(const declarations::OsgPrf& doo, std::string_view fund, bool tzpb = false)
{
    double total = 0;
    for (const declarations::ProfileRow& r : doo.Prf)
        if (r.Vid == "0" && r.Fond == fund && (r.Paragraf == "550149") == tzpb)
            total += r.erAmt;
    return total;
}

// The template's statutory rows of the year, for the firm's zDoo.
void addYearRows(Firm& firm, int year)
{
    const auto rows = kb::testing::templateDooRows(year);
    ASSERT_FALSE(rows.empty()) << "the build makes the template's iDoo";
    for (const data::Changes& r : rows)
        firm.add("zDoo", r);
}

// To the stotinka: a difference of half a tenth of a stotinka would already be
// more than binary noise.
void expectAmount(double got, double want, const char* what)
{
    EXPECT_NEAR(got, want, 0.0005) << what;
}

TEST(PersonMonth, WholeMonthsByEra)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Firm firm(c.period);
        if (c.e.er)
            addYearRows(firm, c.period.year);
        firm.open();
        for (const Person& p : c.persons)
            firm.addPerson(p);
        // Every employment computed in a loop, as reports do.
        for (const data::Record& r : *firm.z().wzPerson) {
            Izch_DA(firm.z(), r["zpEgn"].asText() + r["zpParent"].asText());
            firm.z().Doo->Izch();
        }
        const ObstSum& sm = firm.sm();
        ASSERT_EQ(sm.failure(), "");
        EXPECT_TRUE(firm.prompter.shown().empty());
        const Expect& e = c.e;
        expectAmount(sm.NachisSt, e.gross, "gross");
        expectAmount(lineAmount(sm, " 50"), e.ee50, "employee ДОО");
        expectAmount(lineAmount(sm, " 52"), e.ee52, "employee УПФ");
        expectAmount(lineAmount(sm, " 55") + lineAmount(sm, " 57"), e.eeHealth, "employee health");
        expectAmount(sm.Ob, e.ob, "taxable base");
        expectAmount(sm.IzDod + sm.Dod_Duk, e.tax, "tax");
        expectAmount(sm.NachisSt - sm.UdrSt, e.net, "net");
        if (!e.er)
            continue;
        const auto& doo = static_cast<const declarations::OsgPrf&>(*firm.z().Doo);
        expectAmount(employer(doo, "ДОО"), e.er->doo, "employer ДОО");
        expectAmount(employer(doo, "ДОО", true), e.er->tzpb, "employer ТЗПБ");
        expectAmount(employer(doo, "ДЗПО"), e.er->upf, "employer УПФ");
        expectAmount(employer(doo, "ЗЗО"), e.er->health, "employer health");
        expectAmount(employer(doo, "ГВРС"), e.er->gvrs, "employer ГВРС");
    }
}

} // namespace
} // namespace kb::payroll::test
