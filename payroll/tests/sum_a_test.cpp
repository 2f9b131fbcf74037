// The computation pass on small months, one rule per row: the day groups,
// the rates, the ceiling and the floor, the separately insured accrual, the
// deductions with their limits, the advance and the run modes.

#include <gtest/gtest.h>

#include <functional>

#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zpbl.h"
#include "payroll/messages.h"
#include "payroll/obst_sum.h"
#include "payroll/pass_lists.h"
#include "payroll/tests/fixture.h"
#include "platform/number.h"
#include "platform/text.h"
#include "data/create_table.h"

namespace kb::payroll::test {
namespace {

using data::Value;

// The parameter is a double, so an integer such as num(40) is converted before the constructor of
// Value is chosen.
Value num(double v)
{
    return Value(v);
}

// May 2024 in the fixture: 23 working days (Monday to Friday).
struct Row {
    const char* name;
    // Runs before the firm is made, because Firm takes the finished Period; the rows use it for
    // the calendar, the insurance limits and the minimum amounts.
    std::function<void(Period&)> period;
    std::function<void(Firm&)> tables; // before open()
    // Changes the default person of run(), who has the 2024 percents, a pay of 1000.00 and the
    // line '001'; assigning akn replaces that line.
    std::function<void(Person&)> person;
    std::function<void(ObstSum&)> check;
    // Last and with a default, so that a row without modes can leave it out. The period, tables
    // and person functions may be given as {} and are then skipped, but the check is called
    // untested and has to be there.
    std::function<void(ObstSum&)> modes = {}; // run modes set before the computation
};

// Takes one row through the order the fixture needs: period, tables, open(), person, modes,
// compute(). The failure text is looked at first, since the sums of a stopped pass say little
// about the rule; the EXPECT does not end the row, so its check still runs. A new firm for each
// row keeps the rows independent.
void run(const Row& r)
{
    SCOPED_TRACE(r.name);
    Period period;
    if (r.period)
        r.period(period);
    Firm firm(period);
    if (r.tables)
        r.tables(firm);
    firm.open();
    Person p;
    p.percents = percents2024();
    p.osnZap = 1000;
    p.akn = {line("001")};
    if (r.person)
        r.person(p);
    const std::size_t row = firm.addPerson(p);
    if (r.modes)
        r.modes(firm.sm());
    firm.compute(row);
    EXPECT_EQ(firm.sm().failure(), "");
    r.check(firm.sm());
}

TEST(SumA, AccrualsDayGroupsAndInsurableIncome)
{
    const Row rows[] = {
        {"a month without accrual lines", {}, {},
         [](Person& p) {
             // From Wednesday the 8th there are 3 working days in that week and 5 in each of the
             // next three, 18 together.
             p.akn.clear();
             p.post = ymd(2024, 5, 8); // 18 working days in the employment
         },
         [](ObstSum& s) {
             EXPECT_EQ(s.NachisSt, 0);
             EXPECT_EQ(s.UdrSt, 0);
             EXPECT_EQ(s.OtrabDni, 18);
             EXPECT_EQ(s.aNoiDn[0], 18);
             EXPECT_EQ(s.aNoiSt[0], 0);
             EXPECT_EQ(s.KzoOb, 0); // the floor needs a sum
             EXPECT_EQ(s.ZzoOb, 0);
         }},
        {"daily rate and income of a full month",
         [](Period& p) {
             // One character a day, '1' for a working day: 29 characters for February, 20 of them
             // ones. The daily rate is then 1000 / 20 = 50.00. The pay lies between the two limits
             // set here, so it is insured as it is.
             p.vidDen = "11111001111100111110011111000"; // 20 working days
             p.month = 2;
             p.ZoMin = 420;
             p.ZoMax = 2600;
         },
         {}, {},
         [](ObstSum& s) {
             EXPECT_EQ(s.RabDni, 20);
             EXPECT_DOUBLE_EQ(s.Stavka, 50.0);
             EXPECT_DOUBLE_EQ(s.KzoOb, 1000.0);
             EXPECT_DOUBLE_EQ(s.ZzoOb, 1000.0);
         }},
        {"insured up to the ceiling elsewhere", {}, {},
         [](Person& p) { p.month = {{"ZaplZap", num(3750)}}; },
         [](ObstSum& s) {
             // The ceiling of the fixture is 3750.00, and the income elsewhere uses up the whole
             // of it, so nothing of the 1000.00 is left to insure here.
             EXPECT_EQ(s.KzoOb, 0);
             EXPECT_EQ(s.ZzoOb, 0);
             EXPECT_EQ(s.ZzoMz, 0);
             EXPECT_EQ(s.KzoSr, 0);
         }},
        {"the ceiling less the income elsewhere",
         [](Period& p) { p.ZoMax = 2600; }, {},
         [](Person& p) {
             p.osnZap = 3000;
             p.month = {{"ZaplZap", num(500)}};
         },
         [](ObstSum& s) {
             // 2600 - 500 = 2100 remains under the ceiling, less than the pay of 3000, so both
             // bases stop there.
             EXPECT_DOUBLE_EQ(s.ZzoOb, 2100);
             EXPECT_EQ(s.ZzoBB, 0);
             EXPECT_EQ(s.ZzoMz, 0);
             EXPECT_DOUBLE_EQ(s.KzoOb, 2100);
             EXPECT_EQ(s.KzoSr, 0);
             EXPECT_EQ(s.Boln_Noi, 0);
         }},
        {"the floor of a full-time month",
         [](Period& p) {
             p.vidDen = "11111001111100111110011111000";
             p.month = 2;
             // The pass takes this entry as OMin for the person of this row, whose pay of 300.00
             // lies below it.
             p.prag[4] = 560;
         },
         {}, [](Person& p) { p.osnZap = 300; },
         [](ObstSum& s) {
             EXPECT_DOUBLE_EQ(s.OMin, 560);
             EXPECT_DOUBLE_EQ(s.KzoOb, 560); // 560 / 20 / 8 x 20 x 8
             EXPECT_DOUBLE_EQ(s.ZzoOb, 560);
         }},
        {"the floor of four hours a day",
         [](Period& p) {
             p.vidDen = "11111001111100111110011111000";
             p.month = 2;
             p.prag[4] = 560;
         },
         {},
         [](Person& p) {
             // The floor follows the hours: 560 / 20 / 8 x 20 x 4 = 280. The pay of 300.00 is
             // above it and stands.
             p.osnZap = 300;
             p.rabVrem = 4;
         },
         [](ObstSum& s) { EXPECT_DOUBLE_EQ(s.KzoOb, 300); }}, // f = 280
        {"social expenses count at most 60.00", {}, {},
         [](Person& p) {
             // Neither line reaches 60.00 alone; the limit applies to their sum of 80.00.
             p.akn = {line("001"), line("083", {{5, num(40)}}), line("083", {{5, num(40)}})};
         },
         [](ObstSum& s) {
             EXPECT_DOUBLE_EQ(s.Sp_Neob, 60);
             EXPECT_DOUBLE_EQ(s.KzoSr, 20); // fund '03' 80.00 less 60.00
         }},
        {"a change of pay on the first day leaves the rate", {}, {},
         [](Person& p) {
             // A line '00*' carries the date of the change in property 9 and the new pay in 6.
             // Dated the first of the month it leaves the rate at 1000 / 23, kept to eight
             // decimals, and the 2000 plays no part.
             p.akn = {line("00*", {{9, Value(ymd(2024, 5, 1))}, {6, num(2000)}}), line("001")};
         },
         [](ObstSum& s) {
             EXPECT_DOUBLE_EQ(s.Stavka, 43.47826087);
             EXPECT_FALSE(s.LNewZap);
         }},
        {"a change of pay in the month averages the rate", {}, {},
         [](Person& p) {
             p.akn = {line("00*", {{9, Value(ymd(2024, 5, 16))}, {6, num(2000)}}), line("001")};
         },
         [](ObstSum& s) {
             // 11 working days before the 16th, 12 from it:
             // (1000/23 x 11 + 2000/23 x 12) / 23 = 66.16257089.
             EXPECT_DOUBLE_EQ(s.Stavka, 66.16257089);
             EXPECT_TRUE(s.LNewZap);
             // The rounded rate times the days of the month: 66.16257089 x 23 = 1521.73913,
             // rounded to 1521.74.
             EXPECT_DOUBLE_EQ(s.NachisSt, 1521.74);
         }},
        {"benefits of the institute and their gross income", {}, {},
         [](Person& p) {
             p.akn = {line("001"), absence("102", 4, ymd(2024, 5, 6), ymd(2024, 5, 9), {{5, num(80)}}),
                      absence("103", 1, ymd(2024, 5, 10), ymd(2024, 5, 10), {{5, num(80)}})};
         },
         [](ObstSum& s) {
             // 80 / 0.8 = 100 for the sickness benefit, 80 / 0.9 for kind '103'.
             EXPECT_NEAR(s.Boln_Noi, 100 + 80 / 0.9, 1e-9);
             // The day of kind '103' is not in this group: the absences have 5 days together and 4
             // are counted. SamoOsg below does take the sums of both, 80 + 80.
             EXPECT_EQ(s.aNoiDn[1], 4);
             // From 2007 the benefit days count the minimum income: 933 / 23 x 4.
             EXPECT_DOUBLE_EQ(s.aNoiSt[1], 162.26);
             EXPECT_DOUBLE_EQ(s.SamoOsg, 160);
         }},
        {"insured kind 28: no social income, health on the minimum", {}, {},
         [](Person& p) { p.vidOsig = "28"; },
         [](ObstSum& s) {
             // The 23 days and the pay move from group 0 to group 3 and both bases stay empty.
             // Health insurance then rests on half the minimum, 933 / 2 = 466.50.
             EXPECT_EQ(s.aNoiDn[0], 0);
             EXPECT_EQ(s.aNoiDn[3], 23);
             EXPECT_DOUBLE_EQ(s.aNoiSt[3], 1000);
             EXPECT_EQ(s.KzoOb, 0);
             EXPECT_EQ(s.ZzoOb, 0);
             EXPECT_DOUBLE_EQ(s.ZzoMz, 466.50); // 933 / 2 / 23 x 23
         }},
        {"self-insured on the declared income", {}, {},
         [](Person& p) {
             p.vidOsig = "12";
             p.osnZap = 1200; // the declared insurable income
             p.akn = {line("050", {{5, num(2000)}})};
         },
         [](ObstSum& s) {
             // The 2000.00 of the line does not matter for the bases, the declared 1200.00 does.
             // The taxable income starts from the 2000.00 and loses the contributions on the
             // 1200.00, which leaves 1624.40.
             EXPECT_DOUBLE_EQ(s.KzoOb, 1200);
             EXPECT_DOUBLE_EQ(s.ZzoOb, 1200);
             // Own contributions out of the taxable income:
             // 1200 x 18.3 % + 1200 x 5 % + 1200 x 8 % = 219.60 + 60.00 + 96.00.
             EXPECT_DOUBLE_EQ(s.Ob, 2000 - 375.60);
         }},
        {"self-insured insured elsewhere near the ceiling", {}, {},
         [](Person& p) {
             p.vidOsig = "12";
             p.osnZap = 1200;
             p.akn = {line("050", {{5, num(2000)}})};
             p.month = {{"ZaplZap", num(3000)}};
         },
         [](ObstSum& s) {
             // The room left under the ceiling is smaller than the declared 1200.00 and takes its
             // place.
             EXPECT_DOUBLE_EQ(s.KzoOb, 750); // 3750 - 3000
             EXPECT_DOUBLE_EQ(s.ZzoOb, 750);
             EXPECT_FALSE(s.LVo23);
         }},
        {"leave days without base pay: paid by days", {}, {},
         [](Person& p) {
             // The single line holds 3 days of leave at 50.00 a day, which gives the 150.00. Days
             // outside the leave do not become worked days here: OtrabDni is 0, not 20.
             p.akn = {absence("020", 3, ymd(2024, 5, 6), ymd(2024, 5, 8), {{7, num(50)}})};
         },
         [](ObstSum& s) {
             EXPECT_TRUE(s.V11_Po_Dni);
             EXPECT_EQ(s.OtrabDni, 0);
             EXPECT_DOUBLE_EQ(s.Stavka, 200); // 1000 / 5
             EXPECT_DOUBLE_EQ(s.NachisSt, 150);
         }},
    };
    for (const Row& r : rows)
        run(r);
}

TEST(SumA, SeparatelyInsuredAccrualSplitOverTwoMonths)
{
    struct Case {
        const char* name;
        Date left;
        // The days weigh the split: 1000 x 7 / 20 = 350.00 leaves 650.00. With 7 of 21 days the
        // old part is rounded to 333.33 and the new one is 666.67, so the two still add up to
        // 1000.00.
        double oldDays, newDays, oldPart, newPart;
    } cases[] = {
        // Left on Friday 19 April: 22-30 April (7) and 1-19 May (13).
        {"left on the 19th", ymd(2024, 4, 19), 7, 13, 350, 650},
        // Left on the 20th (a Saturday): the 21st to the end (7) and days 1 to 20 (14).
        {"left on the 20th", ymd(2024, 4, 20), 7, 14, 333.33, 666.67},
    };
    for (const Case& c : cases) {
        // The list 'UV' names the accruals insured separately. With '027' in it the sum goes to
        // Kzo22 and the common bases KzoOb and ZzoOb stay 0.
        Row r{c.name, {}, [](Firm& f) { f.keyed("UV", "027,"); },
              [&c](Person& p) {
                  // The function refers to c, which lives until run() has returned.
                  p.nap = c.left;
                  p.akn = {line("027", {{5, num(1000)}})};
              },
              [&c](ObstSum& s) {
                  EXPECT_EQ(s.Dny27_O, c.oldDays);
                  EXPECT_EQ(s.Dny27_N, c.newDays);
                  EXPECT_DOUBLE_EQ(s.Kzo22_O, c.oldPart);
                  EXPECT_NEAR(s.Kzo22_N, c.newPart, 1e-9);
                  EXPECT_NEAR(s.Kzo22, 1000, 1e-9);
                  EXPECT_EQ(s.KzoOb, 0);
                  EXPECT_EQ(s.ZzoOb, 0);
              }};
        run(r);
    }
}

TEST(SumA, DeductionsInOrder)
{
    const Row rows[] = {
        {"a deduction that may not pass the net pay", {}, {},
         [](Person& p) { p.aku = {line("060", {{7, num(700)}}), line("400", {{5, num(500)}})}; },
         [](ObstSum& s) {
             // The advance stands first and takes 700.00 of the 1000.00. The 500.00 asked for is
             // cut to the 300.00 left, so the net pay ends at 0 and not below.
             EXPECT_DOUBLE_EQ(s.Aku[1].amount(), 300);
             EXPECT_DOUBLE_EQ(s.NachisSt - s.UdrSt, 0);
         }},
        {"nothing left for it", {}, {},
         [](Person& p) { p.aku = {line("060", {{7, num(1000)}}), line("400", {{5, num(500)}})}; },
         [](ObstSum& s) { EXPECT_EQ(s.Aku[1].amount(), 0); }},
        {"voluntary insurance within 10 % of the taxable income", {}, {},
         [](Person& p) {
             p.osnZap = 1500;
             p.aku = {line(" 56", {{5, num(200)}})};
         },
         [](ObstSum& s) {
             // The limit works on the tax and not on the deduction: 10 % of 1500 is 150, so the
             // taxable income falls to 1350, while the whole 200.00 is withheld.
             EXPECT_DOUBLE_EQ(s.Ob, 1350);
             EXPECT_DOUBLE_EQ(s.OsgDobP, 150);
             EXPECT_DOUBLE_EQ(s.Aku[0].amount(), 200);
             EXPECT_DOUBLE_EQ(s.OsgDob, 200);
         }},
        {"voluntary insurance of a civil contract", {}, {},
         [](Person& p) {
             p.vidOsig = "14";
             p.akn = {line(" 90", {{10, num(25)}, {11, num(1500)}})};
             p.aku = {line(" 56", {{5, num(200)}})};
         },
         [](ObstSum& s) {
             // Property 10 is the percent of expenses and 11 the fee: 1500 x 25 % = 375 leaves
             // 1125. Here the deduction itself is cut to the limit of 112.50, the taxable income
             // is 1125 - 112.50, and OsgDobR keeps the 200.00 asked for.
             EXPECT_DOUBLE_EQ(s.GrDogSum, 1500);
             EXPECT_DOUBLE_EQ(s.GrDogRdi, 375);
             EXPECT_DOUBLE_EQ(s.Aku[0].amount(), 112.5); // (1500 - 375) x 10 %
             EXPECT_DOUBLE_EQ(s.OsgDobR, 200);
             EXPECT_DOUBLE_EQ(s.Ob, 1012.5);
         }},
        {"the advance leaves the insurable income of the final pay", {}, {},
         [](Person& p) {
             p.osnZap = 1200;
             p.aku = {line("060", {{7, num(300)}})};
         },
         [](ObstSum& s) {
             // With BezAvans off the advance is taken out of the insurable income: 1200 - 300 =
             // 900. The next row leaves the mode as the firm has it, and there Avans stays 0.
             EXPECT_DOUBLE_EQ(s.Avans, 300);
             EXPECT_DOUBLE_EQ(s.KzoOb, 900);
             EXPECT_DOUBLE_EQ(s.ZzoOb, 900);
         },
         [](ObstSum& s) { s.BezAvans = false; }},
        {"without the advance mode the advance stays in", {}, {},
         [](Person& p) {
             p.osnZap = 1200;
             p.aku = {line("060", {{7, num(300)}})};
         },
         [](ObstSum& s) {
             EXPECT_EQ(s.Avans, 0);
             EXPECT_DOUBLE_EQ(s.KzoOb, 1200);
         }},
        {"unemployment alone in its list", {}, [](Firm& f) {
             f.keyed("P4", " 52,");
             f.keyed("P5", "");
         },
         [](Person& p) {
             // Assigning replaces the whole 2024 set. With no sickness percent beside ProcPkb the
             // unemployment share OsgPkbKf is 1; the next row keeps the 2024 percents and gets 1 /
             // (1 + 3.5).
             p.percents = {{"ProcPkb", num(1)}, {"ProcUpf", num(5)}};
             p.aku = {line(" 52")};
         },
         [](ObstSum& s) {
             EXPECT_DOUBLE_EQ(s.OsgPkb, 22); // 1000 x 5 % x 0.44
             EXPECT_EQ(s.OsgPkbKf, 1);
         }},
        {"unemployment split from sickness", {}, [](Firm& f) {
             f.keyed("P4", " 52,");
             f.keyed("P5", "");
         },
         [](Person& p) { p.aku = {line(" 52")}; },
         [](ObstSum& s) { EXPECT_NEAR(s.OsgPkbKf, 1.0 / 4.5, 1e-12); }},
        {"card transfers that are 0 do not count", {}, [](Firm& f) { f.keyed("DK", "400,060,"); },
         [](Person& p) { p.aku = {line("060", {{7, num(0)}}), line("400", {{5, num(100)}})}; },
         [](ObstSum& s) { EXPECT_DOUBLE_EQ(s.PrevDK, 100); }},
        {"the whole net to the card", {}, {}, [](Person& p) { p.aku = {line("975")}; },
         [](ObstSum& s) {
             // The card line takes what is left of the net pay, here the full 1000.00. It counts
             // among the deductions, so nothing remains in cash, and without it no other deduction
             // is left to show.
             EXPECT_DOUBLE_EQ(s.PrevDK, 1000);
             EXPECT_DOUBLE_EQ(s.NachisSt - s.UdrSt, 0);  // paid in cash
             EXPECT_DOUBLE_EQ(s.UdrSt - s.PrevDK, 0);    // shown as deductions
             EXPECT_EQ(s.Aku[0](4), Value("     1000.00")); // 12 widths of a monospaced list
         }},
    };
    for (const Row& r : rows)
        run(r);
}

// An advance run rebuilds the month around the advance: '006' falls away, and '001' carries the
// amount or is removed as well when that is 0. Of the deductions ' 60', '060' and '400' are
// dropped, while ' 50', ' 55' and '975' remain in their order.
TEST(SumA, AdvanceRun)
{
    struct Case {
        const char* name;
        double advance;
        std::vector<std::string> accruals;
        std::vector<std::string> deductions;
    } cases[] = {
        {"no advance amount: no accrual", 0, {}, {" 50", " 55", "975"}},
        {"the advance amount as the only accrual", 250, {"001"}, {" 50", " 55", "975"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Firm firm;
        firm.open();
        Person p;
        p.percents = percents2024();
        p.akn = {line("001"), line("006")};
        // The amount of the run is read from property 5 of the advance line, 250.00 in the second
        // case, although its property 7 is 0.
        p.aku = {line(" 50"), line(" 55"), line(" 60"), line("060", {{5, num(c.advance)}, {7, num(0)}}),
                 line("400", {{5, num(10)}}), line("975")};
        const auto row = firm.addPerson(p);
        firm.sm().SprAvans = true;
        firm.compute(row);
        const ObstSum& s = firm.sm();
        // The codes are gathered in line order, so one comparison covers both which lines are kept
        // and their sequence.
        std::vector<std::string> codesN, codesU;
        for (const Line& l : s.Akn)
            codesN.push_back(l.code());
        for (const Line& l : s.Aku)
            codesU.push_back(l.code());
        EXPECT_EQ(codesN, c.accruals);
        EXPECT_EQ(codesU, c.deductions);
        EXPECT_DOUBLE_EQ(s.NachisSt, c.advance);
        // Without an advance amount there is no accrual line to index.
        if (!s.Akn.empty()) {
            EXPECT_EQ(s.Akn[0](2), Value(text::padRight("Аванс за м. Май", 30)));
            EXPECT_EQ(s.Akn[0](5), Value(c.advance));
        }
    }
}

TEST(SumA, LastAdvanceLineCountsAndRunsRepeat)
{
    Firm firm;
    firm.open();
    Person p;
    p.percents = percents2024();
    p.specG = 7;
    p.akn = {line("001"), line("006"), absence("020", 2, ymd(2024, 5, 20), ymd(2024, 5, 21), {{7, num(60)}})};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 60"), line("060", {{7, num(100)}}),
             line("060", {{7, num(150)}})};
    const auto row = firm.addPerson(p);
    // SumD() and SumA() are called directly here, so the test itself must point the firm at the
    // person's row.
    firm.z().wzPersonRow = row;
    firm.sm().BezAvans = false;
    firm.sm().SumD();
    // The advance lines hold 100.00 and 150.00; adding them up would give 250.00.
    EXPECT_DOUBLE_EQ(firm.sm().Avans, 150);

    // Running the pass again on the same lines gives the same month.
    firm.sm().SumA();
    // A copy, since the next pass works on the same lines. The comparisons below are exact,
    // without a tolerance, so rounding that builds up from pass to pass would show.
    const std::vector<Line> first = firm.sm().Aku;
    const double net = firm.sm().NachisSt - firm.sm().UdrSt;
    const double workX = firm.sm().WorkX.asNumber();
    firm.sm().SumA();
    EXPECT_EQ(firm.sm().Aku, first);
    EXPECT_EQ(firm.sm().NachisSt - firm.sm().UdrSt, net);
    EXPECT_EQ(firm.sm().WorkX.asNumber(), workX);
}

TEST(SumA, PositionThresholdFrom2011)
{
    Period period;
    Firm firm(period);
    // This row leads from the position code to the number 7; the threshold for that number lies in
    // the yearly table created below.
    firm.add("DLG_PRAG", {{"god", Value("2024")}, {"dlg", Value("21112345")}, {"pornom", num(7)}});
    firm.open();
    // The template table of thresholds, beside the firm folders.
    const auto templates = firm.folder().parent_path() / "Empty" / "NewData";
    std::filesystem::create_directories(templates);
    {
        // The inner block ends the table object before the computation looks for the thresholds.
        auto t = data::createTable(templates, data::yearlyTableDef("Prag", 2024));
        data::Record r(data::fieldsOf(t));
        r.set("pnom", num(7));
        r.set("Prag2", num(1350));
        data::appendRecord(t, r);
    }
    Person p;
    p.dlag = "21112345";
    p.osnZap = 1200;
    p.percents = percents2024();
    p.akn = {line("001")};
    const auto row = firm.addPerson(p);
    firm.compute(row);
    // The threshold is above the pay of 1200.00, so it becomes the minimum and, for a full month,
    // the insurable income as well.
    EXPECT_DOUBLE_EQ(firm.sm().OMin, 1350);
    EXPECT_EQ(firm.sm().Id_Dlg, "7");
    EXPECT_DOUBLE_EQ(firm.sm().KzoOb, 1350); // 1350 / 23 / 8 x 23 x 8
}

TEST(SumA, ChildDataOfTheComputedEmployment)
{
    Firm firm;
    // The child data is keyed by parent and person number together and is stored for '_1' alone,
    // though both employments share the number.
    firm.add("zSpd", {{"zsParent", Value("_1")}, {"Egn", Value("8001010000")}, {"BrDeca", num(2)},
                      {"Suma402", num(50)}, {"BelIz", Value("ТЕЛК")}});
    firm.open();
    Person p;
    p.percents = percents2024();
    const auto row = firm.addPerson(p);
    Person other = p;
    other.parent = "_2";
    const auto row2 = firm.addPerson(other);
    firm.compute(row);
    EXPECT_EQ(firm.sm().BrDeca, 2);
    EXPECT_EQ(firm.sm().Sum402, 50);
    EXPECT_EQ(text::trimRight(firm.sm().BelIz), "ТЕЛК");
    // The employment without child data is computed second, so values carried over from the first
    // would show here.
    firm.compute(row2);
    EXPECT_EQ(firm.sm().BrDeca, 0);
}

TEST(SumA, FailingFormulaMarksTheMonth)
{
    Firm firm;
    // The person-month has no member Nqma, so this formula cannot give an amount. The kind goes in
    // before open().
    firm.add("zRekwN", accrual("070", "Счупено", "ROUND(zFormc.oSm.Nqma*2,2)", false, "01", true, ""));
    firm.open();
    Person p;
    p.percents = percents2024();
    p.akn = {line("001"), line("070")};
    const auto row = firm.addPerson(p);
    firm.compute(row);
    const ObstSum& s = firm.sm();
    // A failed pass blocks the month twice over: canSave() is false and packItems() returns an
    // error, so sums from a broken formula are not packed for storing.
    EXPECT_FALSE(s.canSave());
    ASSERT_EQ(firm.prompter.shown().size(), 1u);
    const std::string& text = firm.prompter.shown()[0].text;
    // The message must lead the user to the kind: its code and name, the text of the formula and
    // the name that was not found.
    EXPECT_NE(text.find("'070' Счупено"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUND(zFormc.oSm.Nqma*2,2)"), std::string::npos) << text;
    EXPECT_NE(text.find("Nqma"), std::string::npos);
    EXPECT_EQ(firm.prompter.shown()[0].icon, frame::Icon::Stop);
    EXPECT_NE(s.packItems().error, "");

    // The same failure for the next person of a loop is not shown again.
    firm.compute(row);
    EXPECT_EQ(firm.prompter.shown().size(), 1u);
}

// Formulas are compiled once and kept between persons: one that does not
// parse stops only the months that use it, and a kind whose formula changed
// is compiled again.
TEST(SumA, KeptFormulasFollowTheirKinds)
{
    Firm firm;
    // An operand is missing after '*'. The firm still opens and computes; the failure appears when
    // a month has a line '070'.
    firm.add("zRekwN", accrual("070", "Счупено", "ROUND(2*,2)", false, "01", true, ""));
    firm.open();
    Person plain;
    plain.percents = percents2024();
    plain.osnZap = 1000;
    plain.akn = {line("001")};
    Person broken = plain;
    broken.akn = {line("001"), line("070")};
    const auto plainRow = firm.addPerson(plain);
    const auto brokenRow = firm.addPerson(broken);

    // The broken month goes first, so the plain one also proves that the failure does not stick to
    // the firm.
    firm.compute(brokenRow);
    EXPECT_FALSE(firm.sm().canSave());
    ASSERT_EQ(firm.prompter.shown().size(), 1u);
    EXPECT_NE(firm.prompter.shown()[0].text.find("'070' Счупено"), std::string::npos);
    EXPECT_NE(firm.prompter.shown()[0].text.find("ROUND(2*,2)"), std::string::npos);

    firm.compute(plainRow);
    EXPECT_EQ(firm.sm().failure(), "");
    // Kept as the measure for '001', which must come out the same once '070' has a working
    // formula.
    const double plainPay = firm.sm().Akn.at(0).amount();

    frame::RekN& kinds = *firm.z().oN;
    // SeekKod() gives a 1-based position, while the arrays of the kinds count from 0.
    const auto k = static_cast<std::size_t>(kinds.SeekKod("070") - 1);
    kinds.Mak[k] = "ROUND(12.345,2)";
    firm.compute(brokenRow);
    EXPECT_EQ(firm.sm().failure(), "");
    ASSERT_EQ(firm.sm().Akn.size(), 2u);
    // The earlier failure is not kept with the kind: the new text is compiled, and 12.345 rounds
    // up to 12.35.
    EXPECT_DOUBLE_EQ(firm.sm().Akn[1].amount(), 12.35);
    EXPECT_DOUBLE_EQ(firm.sm().Akn[0].amount(), plainPay);

    // A second change shows that a formula which did compile is replaced too: 1.005 x 2 = 2.01
    // instead of 12.35.
    kinds.Mak[k] = "ROUND(1.005*2,2)";
    firm.compute(brokenRow);
    EXPECT_DOUBLE_EQ(firm.sm().Akn.at(1).amount(), 2.01);
}

// The caches of the pass (item layouts, compiled formulas, the keyed
// formulas' code lists and their key index) are kept while nothing changes;
// a write in place through the public arrays, an element or a whole array,
// is seen at the next use.
TEST(SumA, CachesFollowWritesInPlace)
{
    Firm firm;
    firm.open();
    Person p;
    p.percents = percents2024();
    p.osnZap = 1000;
    p.akn = {line("001"), line("050", {{5, num(2000)}})};
    const auto row = firm.addPerson(p);
    firm.compute(row);
    ASSERT_EQ(firm.sm().failure(), "");
    ASSERT_DOUBLE_EQ(firm.sm().Akn.at(1).amount(), 2000);

    frame::RekN& kinds = *firm.z().oN;
    frame::InCls& cl = *firm.z().Cl;
    frame::ZPbl& ob = *firm.z().oOb;
    const auto k = static_cast<std::size_t>(kinds.SeekKod("050") - 1);
    // The lookup is taken once and used through the writes below, so each call must notice them by
    // itself.
    const LayoutLookup layouts = firm.sm().layouts();
    // This pointer is read before the first write; afterwards the layout is looked up anew.
    const KindLayout* layout = layouts(Side::Accruals, "050");
    ASSERT_TRUE(layout && layout->fields.size() == 1u);
    const std::size_t d = *cl.indexOf(layout->fields[0].code);
    const int width = layout->fields[0].width;

    // Layouts: a descriptor's element, the kinds' whole array of names.
    cl.Cln[d] = width + 3;
    EXPECT_EQ(layouts(Side::Accruals, "050")->fields.at(0).width, width + 3);
    // A return to the old value has to be noticed as well, which the width check after the change
    // of names confirms.
    cl.Cln[d] = width;
    // A changed copy assigned as a whole is the second way of writing, besides setting one
    // element.
    std::vector<std::string> names = kinds.Ime;
    names[k] = "Друга премия";
    kinds.Ime = names;
    EXPECT_EQ(layouts(Side::Accruals, "050")->name, "Друга премия");
    EXPECT_EQ(layouts(Side::Accruals, "050")->fields.at(0).width, width);
    // The kinds looked up by code: an element of the codes.
    kinds.Kod[k] = "059";
    EXPECT_EQ(layouts(Side::Accruals, "050"), nullptr);
    ASSERT_NE(layouts(Side::Accruals, "059"), nullptr);
    // The code goes back because the person's line '050' needs its kind in the passes that follow.
    kinds.Kod[k] = "050";

    // Compiled formulas: the kinds' whole array of amount formulas, then a
    // descriptor's target element (the field's value no longer reaches Izpl).
    std::vector<std::string> formulas = kinds.Mak;
    formulas[k] = "ROUND(7.005,2)";
    kinds.Mak = formulas;
    // The constant formula ignores the 2000.00 of the line, so 7.01 can come only from the new
    // text.
    firm.compute(row);
    ASSERT_EQ(firm.sm().failure(), "");
    EXPECT_DOUBLE_EQ(firm.sm().Akn.at(1).amount(), 7.01);
    kinds.Mak[k] = "ROUND(zFormc.oSm.Izpl,2)";
    // The value of the field now goes to NewZap while the formula reads Izpl, so the amount is 0;
    // a kept compilation of the old target would still bring the 2000.00.
    cl.Obj[d] = "zFormc.oSm.NewZap";
    firm.compute(row);
    ASSERT_EQ(firm.sm().failure(), "");
    EXPECT_DOUBLE_EQ(firm.sm().Akn.at(1).amount(), 0);

    // The keyed formulas: a list's element, then the whole array of keys.
    Internal::PassListsCache lists;
    const std::size_t br = ob.tableKey("BR");
    // The position is used as an index below, so a key that is not found must end the test here.
    ASSERT_NE(br, std::string::npos);
    // This call fills the cache with the list as it stands, without '777'; the call after the
    // write must not answer from it.
    EXPECT_FALSE(lists.of(ob).BR.contains("777"));
    ob.aTablF[br] += "777,";
    EXPECT_TRUE(lists.of(ob).BR.contains("777"));
    EXPECT_EQ(ob.TablS("BR"), "001,006,020,777,");
    std::vector<std::string> keys = ob.aTablK;
    keys[br] = "XB";
    // The text is now found under 'XB', with blanks after the key ignored, and no longer under
    // 'BR'. The list BR therefore loses '777', although the text in aTablF still has it.
    ob.aTablK = keys;
    EXPECT_EQ(ob.tableKey("BR"), std::string::npos);
    EXPECT_EQ(ob.tableKey("XB  "), br);
    EXPECT_FALSE(lists.of(ob).BR.contains("777"));

    // The day map's kinds: a leave kind that is no longer an absence kind
    // leaves its days worked.
    Person leave = p;
    // A number of its own, so this person does not share a key with the first one.
    leave.egn = "8001010002";
    leave.akn = {line("001"), absence("020", 3, ymd(2024, 5, 6), ymd(2024, 5, 8), {{7, num(50)}})};
    const auto leaveRow = firm.addPerson(leave);
    firm.compute(leaveRow);
    ASSERT_EQ(firm.sm().failure(), "");
    EXPECT_EQ(firm.sm().OtrabDni, 20); // 23 working days, 3 of them on leave
    // The kind's flag alone decides here: the stored line keeps its 3 days, and 20 + 3 = 23 days
    // count as worked.
    kinds.Ots[static_cast<std::size_t>(kinds.SeekKod("020") - 1)] = false;
    firm.compute(leaveRow);
    EXPECT_EQ(firm.sm().OtrabDni, 23);
}

TEST(SumA, StoredCodeWithoutKindStopsTheLoad)
{
    Firm firm;
    firm.open();
    Person p;
    p.percents = percents2024();
    p.akn = {line("001")};
    const auto row = firm.addPerson(p);
    data::Record& r = (*firm.z().wzPerson)[row];
    // The codes are packed in 3 characters each, '001' and '777'. Broj_U of 1 makes the last one a
    // deduction, hence the expected text msgNoKind(true, ...).
    r.set("VhodPera", Value("001777"));
    r.set("Broj_U", num(1));
    firm.compute(row);
    const ObstSum& s = firm.sm();
    EXPECT_FALSE(s.canSave());
    // The known '001' is not kept either: one code without a kind empties the accruals, so no
    // half-loaded month is left behind.
    EXPECT_TRUE(s.Akn.empty());
    ASSERT_FALSE(firm.prompter.shown().empty());
    EXPECT_EQ(firm.prompter.shown()[0].text, msgNoKind(true, "777"));
    // Packing repeats the reason of the failed load inside its own message, so a caller that only
    // tries to save still learns which code is at fault.
    EXPECT_EQ(s.packItems().error, msgMonthNotSaved(msgNoKind(true, "777")));
}

TEST(SumA, ListenersAreTold)
{
    struct Recorder : PersonMonthListener {
        std::vector<MonthChange> seen;
        void monthChanged(const ObstSum&, MonthChange c) override { seen.push_back(c); }
    } recorder;
    Firm firm;
    firm.open();
    Person p;
    p.percents = percents2024();
    const auto row = firm.addPerson(p);
    // The month is given a bare pointer; the recorder is declared before the firm and so outlives
    // it.
    firm.sm().addListener(&recorder);
    firm.compute(row);
    firm.sm().removeListener(&recorder);
    // A pass after the removal: a third entry in seen would show that the listener is still being
    // told.
    firm.sm().SumA();
    EXPECT_EQ(recorder.seen, (std::vector<MonthChange>{MonthChange::Loaded, MonthChange::Computed}));
}

// The lines' amount texts without a text measure are written without
// measuring; they must be what LSpace makes of the amount's general format.
TEST(SumA, AmountTextsAsLSpaceWritesThem)
{
    Firm firm;
    firm.open();
    const ObstSum& sm = firm.sm();
    // Chosen for the edges: half a cent with both signs, 99999.995 which gains a digit as
    // 100000.00, 123456789.99 which fills 12 characters exactly, and its negative, which needs 13.
    for (const double amount : {0.0, 0.004, 0.005, -0.005, 1.0, 12.345, -1234.5, 99999.995, 123456789.99,
                                -123456789.99, 1234567890.12, 1e13, -7.5e15}) {
        SCOPED_TRACE(amount);
        // The general format is the amount rounded half away from zero to 2 decimals, with the
        // blanks of the 30-character field cut off: 12.345 becomes '12.35', which LSpace then
        // pads.
        const std::string general(text::trim(formatFixed(roundHalfAway(amount, 2), 30, 2).value_or("")));
        EXPECT_EQ(amountText(sm, amount), sm.LSpace(12.5, general, sm.listFont, sm.listFontSize));
    }
}

} // namespace
} // namespace kb::payroll::test
