/*
 * Builds payroll and insurance sheets for small test firms and checks them as cursor rows, as
 * rounded amounts and as printed pages. For a whole sheet, a list of units goes into the run
 * first, the sheet function then fills the run's cursor, layout name and subject, and paginateJob
 * turns these and the run's variables into pages. Tests of single amounts call insuranceRows
 * directly and need no unit list. Firm data is prepared before the firm is opened, and persons are
 * added afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "report/paginate.h"
#include "reports/dispatcher.h"
#include "reports/print_preview.h"
#include "reports/sheets.h"
#include "frame/firm_cursor.h"
#include "reports/tests/small_firm.h"

namespace kb::reports {
namespace {

using namespace test;

// Makes a unit list by hand, in the order of the keys given. The empty key is the root and takes
// the firm's name as text; ztParent is not filled. The sort value equals the key.
data::Cursor unitList(std::initializer_list<const char*> keys)
{
    data::Cursor c("wrzTree", data::makeFields({dbf::FieldDef::C("ztKey", 6), dbf::FieldDef::C("ztParent", 6),
                                                dbf::FieldDef::C("ztText", 60), dbf::FieldDef::C("ztSort", 6)}));
    for (const char* k : keys) {
        data::Record& r = c.append();
        r.set("ztKey", std::string(k));
        r.set("ztText", std::string(*k ? k : "Проба ООД"));
        r.set("ztSort", std::string(k));
    }
    return c;
}

// Condenses a sheet to one short token per row, the unit key and the last two digits of zpEgn, so
// that one string comparison covers membership, repetition and order. A row of _12 for 8001010002
// becomes "_12:02". An identifier shorter than eight characters would make substr throw.
std::string listed(const data::Cursor& ved)
{
    std::string out;
    for (const data::Record& r : ved)
        out += std::string(text::trim(r["ztKey"].asText())) + ":" + std::string(text::trim(r["zpEgn"].asText())).substr(8) + " ";
    return out;
}

TEST(Sheets, UnitsOfTheSheetAndWhoIsOnIt)
{
    std::vector<Person> persons{employee("8001010001", "_12", "Първи"), employee("8001010002", "_1", "Втори")};
    Person civil = employee("8001010003", "_1", "Граждански");
    civil.vidOsig = "14";
    persons.push_back(civil);
    Person manager = employee("8001010004", "_1", "Управител");
    manager.vidOsig = "10";
    persons.push_back(manager);
    // This person's end date is in March, the one accrual line carries zero and there are no
    // deductions, so 05 must not appear in the May lists below.
    Person leaver = employee("8001010005", "_1", "Напуснал");
    leaver.nap = ymd(2024, 3, 31);
    leaver.akn = {line("050", {{5, Value(0.0)}})};
    leaver.aku = {};
    persons.push_back(leaver);
    SmallFirm f(persons);

    ReportRun run;
    run.wrzTree = unitList({""});
    // The last argument names insurance kinds to leave out, each followed by a comma. Here "14,"
    // drops person 03, while person 04 with kind 10 stays.
    EXPECT_EQ(VedZap(f.z(), run, "14,"), "report\\VedZapl");
    EXPECT_EQ(listed(*run.cursor), ":01 :02 :04 ");
    // A fresh run keeps the previous cursor, layout name and unit list from leaking into the next
    // check.
    run = {};
    run.wrzTree = unitList({"", "_1", "_12"});
    VedZap(f.z(), run, "14,10,");
    // With sums by unit the person of _12 is under the root, _1 and _12.
    EXPECT_EQ(listed(*run.cursor), ":01 :02 _1:01 _1:02 _12:01 ");
    EXPECT_DOUBLE_EQ((*run.cursor)[0]["Poluch"].asNumber(),
                     (*run.cursor)[0]["NachisSt"].asNumber() - (*run.cursor)[0]["UdrSt"].asNumber());
    run = {};
    // Nobody belongs to _2, and a sheet without rows is reported by an empty layout name.
    run.wrzTree = unitList({"_2"});
    EXPECT_EQ(VedZap(f.z(), run, ""), "");

    // The insurance sheets: the civil contract is not insured.
    run = {};
    run.wrzTree = unitList({""});
    runInsuranceSheet(f.z(), run, false, {});
    EXPECT_EQ(run.cRep, "report\\VedDoo05");
    EXPECT_EQ(run.cSubject, "Ведомост за социално осигуряване");
    EXPECT_EQ(listed(*run.cursor), ":01 :02 :04 ");
    run = {};
    run.wrzTree = unitList({""});
    runInsuranceSheet(f.z(), run, true, {});
    EXPECT_EQ(run.cRep, "report\\VedZzo");
}

TEST(Sheets, SplitAmountsAndFlags)
{
    // A correction of the month before: base and correction rounded apart.
    Person p = employee("8001010001", "_1", "Иван");
    p.osnZap = 1000.05;
    SmallFirm f({p});
    data::Cursor rows = insuranceRows(f.z(), false);
    ASSERT_EQ(rows.size(), 1u);
    // With a single person in the firm, the sums left behind by insuranceRows are that person's.
    // With more persons they have to be computed again for the wanted one, as a later test does.
    const payroll::ObstSum& sm = *f.z().oSm;
    const double pDrw = rows[0]["pDrw"].asNumber();
    const double kzo = sm.KzoOb + sm.Kzo22;
    // The rate comes from the row itself, so this checks the multiplication and rounding without
    // fixing the percentage in the test.
    EXPECT_DOUBLE_EQ(rows[0]["sDrw"].asNumber(), roundHalfAway(kzo * pDrw / 100, 2));
    EXPECT_FALSE(rows[0]["bOl3"].asLogical()) << "the withheld ' 50' part is base times rate";
    EXPECT_EQ(rows[0]["Sled59"].asLogical(), true);

    // The year is decided before the fund flag: 2004 gives the old layout even with the flag set,
    // and from 2005 the flag chooses between two. The health sheet ignores the flag.
    EXPECT_EQ(insuranceLayout(false, 2004, true), "report\\VedDoo");
    EXPECT_EQ(insuranceLayout(false, 2005, false), "report\\VedDoo05");
    EXPECT_EQ(insuranceLayout(false, 2005, true), "report\\VedDoo05_FND");
    EXPECT_EQ(insuranceLayout(true, 2016, true), "report\\VedZzo");
}

// The page dumps of the fixture firm's payroll sheet and social-insurance sheet.
TEST(Sheets, GoldenPages)
{
    Person second = employee("8001010002", "_12", "Мария");
    // A salary different from the first person's makes the totals of _1 and _12 distinguishable on
    // the page.
    second.osnZap = 1234.56;
    SmallFirm f({employee("8001010001", "_1", "Иван"), second});
    f.z().oOb->FirmNm = "Проба ООД";
    const report::FixedTextMetrics metrics;
    // The layouts are read from the build directory, so they must have been put there before the
    // test runs.
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    for (const char* name : {"VedZapl", "VedDoo05"}) {
        ReportRun run;
        run.wrzTree = unitList({"", "_1", "_12"});
        run.vars.set("cMesec", std::string("Май'2024г."));
        if (std::string_view(name) == "VedZapl")
            VedZap(f.z(), run, "");
        else
            runInsuranceSheet(f.z(), run, false, {});
        // The cursor is dereferenced a few lines below, so a sheet without data has to stop the
        // test here.
        ASSERT_TRUE(run.cursor) << name;
        const std::string dump = report::dumpPages(
            paginateJob(f.z(), {run.cRep, run.cSubject, 7, "wzVed"}, CursorRows(*run.cursor), s, &run.vars));
        test::expectGolden(dump, std::string("sheets_") + name + ".txt");
    }
    // Every sheet layout reads its cursor.
    for (const char* name : {"VedDoo", "VedDoo05_FND", "VedZzo"}) {
        ReportRun run;
        run.wrzTree = unitList({""});
        run.vars.set("cMesec", std::string("Май'2024г."));
        runInsuranceSheet(f.z(), run, std::string_view(name) == "VedZzo", {});
        // The layout name is written by hand because a 2024 run without the fund flag would not
        // choose VedDoo or VedDoo05_FND itself. Only the absence of an exception is checked, not
        // the look of the page.
        EXPECT_NO_THROW(paginateJob(f.z(), {std::string("report\\") + name, "x", 8, "wzVed"}, CursorRows(*run.cursor), s,
                                    &run.vars))
            << name;
    }
}

std::string twoDecimals(double v)
{
    // Fixed notation is essential: without it a precision of 2 means two significant digits, and
    // 1234.5 would come out as 1.2e+03 instead of 1234.50.
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(2);
    o << v;
    return o.str();
}

// Each sheet in every scope prints each employment of the scope once, and
// its outermost total is the sum of the printed persons.
TEST(Sheets, EveryPersonOfTheScopeListedOnce)
{
    // The three persons sit at different depths: directly in _1, in _12 below it, and in no unit.
    // The third therefore belongs only to the scopes that cover the whole firm.
    std::vector<Person> persons{employee("8001010001", "_1", "Първи"), employee("8001010002", "_12", "Втори"),
                                employee("8001010003", "", "Трети")};
    for (Person& p : persons)
        p.aku.push_back(line("060", {{5, Value(100.0)}, {7, Value(0.0)}}));
    SmallFirm f(persons);
    f.z().oOb->FirmNm = "Проба ООД";
    const data::Cursor tree = firmCursor(f.z(), "zTree");
    // The unit of each employment, one entry per row of wzPerson, which buildWrzTree receives
    // together with the unit table.
    std::vector<std::string> personUnits;
    for (const data::Record& p : *f.z().wzPerson)
        personUnits.push_back(std::string(text::trim(p["zpParent"].asText())));
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};

    struct Scope {
        const char* name;
        // unit limits the sheet to _1 and what lies below it, which is why 002 of _12 is in scope;
        // sbor asks for sums by unit.
        bool unit, sbor;
        std::vector<std::string> egns; // last three digits of those in scope
    };
    const std::vector<Scope> scopes{{"whole firm", false, false, {"001", "002", "003"}},
                                    {"unit _1", true, false, {"001", "002"}},
                                    {"sums by unit", false, true, {"001", "002", "003"}},
                                    {"unit _1, sums by unit", true, true, {"001", "002"}}};
    struct Kind {
        const char* name;
        std::function<void(ReportRun&)> run;
        const char* amount; // the column the outermost total adds up
    };
    frame::ZFormc& z = f.z();
    const std::vector<Kind> kinds{
        {"advance", [&](ReportRun& r) { runAdvanceSheet(z, r); }, "NachisSt"},
        {"payroll", [&](ReportRun& r) { VedZap(z, r, ""); }, "NachisSt"},
        {"social", [&](ReportRun& r) { runInsuranceSheet(z, r, false, {}); }, "KzoOb"},
        {"social by fund", [&](ReportRun& r) { runInsuranceSheet(z, r, false, {false, true}); }, "KzoOb"},
        {"health", [&](ReportRun& r) { runInsuranceSheet(z, r, true, {}); }, "KzoOb"},
    };
    for (const Kind& k : kinds)
        for (const Scope& sc : scopes) {
            // Five kinds times four scopes pass through the same assertions, so a failure has to
            // name its combination.
            SCOPED_TRACE(std::string(k.name) + ", " + sc.name);
            ReportRun run;
            // The unit key is passed only when the scope is limited to a unit; otherwise it is
            // empty.
            run.wrzTree = buildWrzTree(tree, personUnits, sc.unit, sc.sbor, sc.unit ? "_1" : "");
            run.vars.set("cMesec", std::string("Май'2024г."));
            k.run(run);
            ASSERT_TRUE(run.cursor);
            const std::string dump = report::dumpPages(
                paginateJob(z, {run.cRep, run.cSubject, 7, "wzVed"}, CursorRows(*run.cursor), s, &run.vars));
            // With sums by unit the cursor repeats a person under each enclosing unit, so 002 of
            // _12 stands under the root, _1 and _12. Adding only the first row of each zpEgn gives
            // the amount the outermost total must show; adding all rows would count 002 three
            // times.
            double sum = 0;
            std::set<std::string> counted;
            for (const data::Record& r : *run.cursor)
                if (counted.insert(std::string(text::trim(r["zpEgn"].asText()))).second)
                    sum += r[k.amount].asNumber();
            for (const char* egn : {"001", "002", "003"}) {
                std::size_t n = 0;
                // The leading bar ties a match to the start of a printed cell. The search resumes
                // one character after the last hit, so repeated lines are counted and the loop
                // ends.
                for (std::size_t at = dump.find(std::string("| 8001010") + egn); at != std::string::npos;
                     at = dump.find(std::string("| 8001010") + egn, at + 1))
                    ++n;
                const bool in = std::find(sc.egns.begin(), sc.egns.end(), egn) != sc.egns.end();
                // A person in scope must be printed once even where the cursor holds several rows
                // for them, and a person outside the scope not at all.
                EXPECT_EQ(n, in ? 1u : 0u) << egn << "\n" << dump;
            }
            EXPECT_EQ(counted.size(), sc.egns.size());
            // Guards the next check, which could otherwise be satisfied by a printed total of
            // 0.00.
            EXPECT_GT(sum, 0);
            // The bar before and the line end after make the amount a complete last cell, so the
            // tail of a longer number does not count as a match.
            EXPECT_NE(dump.find("| " + twoDecimals(sum) + "\n"), std::string::npos) << sum << "\n" << dump;
        }
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

TEST(Sheets, CorrectionRoundedApartAndSelfInsuredAboveTheMaximum)
{
    Person p = employee("8001010001", "_1", "Иван");
    p.osnZap = 1000.05;
    // The second base for the rounding check. Its kind 00$ is described by the row that the
    // callback below adds.
    p.akn.push_back(line("00$", {{5, Value(100.18)}}));
    // Self-insured whose other employers' income reaches the maximum: no
    // insurable income, still on the sheet.
    Person self = employee("8001010002", "_1", "Самоосигуряващ");
    self.vidOsig = "12";
    self.akn = {};
    self.aku = {};
    self.month = {{"ZaplZap", Value(4000.0)}, {"zpDogDat", Value(ymd(2024, 1, 2))}};
    // '00$': a correction of the month before
    SmallFirm f({p, self}, [](Firm& firm) {
        // The description of the kind has to be in the table before the firm is opened, which is
        // why it is added through the callback and not after construction.
        firm.add("zRekwN", payroll::test::accrual("00$", "Корекция за минал месец", "ROUND(zFormc.oSm.Izpl,2)", false,
                                                  "01", true, "047"));
    });
    const data::Cursor rows = insuranceRows(f.z(), false);
    ASSERT_EQ(rows.size(), 2u);
    // insuranceRows has gone through both persons, so the sums are computed again for person 0
    // before they are compared with the first row.
    f.firm.compute(0);
    const payroll::ObstSum& sm = f.firm.sm();
    // Establishes that the correction landed in its own sum. If it were part of the ordinary base,
    // the comparison of the two ways of rounding would prove nothing.
    ASSERT_DOUBLE_EQ(sm.KObMM, 100.18);
    const double kzo = sm.KzoOb + sm.Kzo22;
    const double pc = rows[0]["pDrw"].asNumber();
    // Rounding each part can differ from rounding the total. With bases 1000.05 and 100.18 and,
    // for illustration, a rate of 7, the parts give 70.00 + 7.01 = 77.01, while 1100.23 at once
    // gives 77.02.
    const double apart = roundHalfAway(kzo * pc / 100, 2) + roundHalfAway(sm.KObMM * pc / 100, 2);
    // The outer rounding only removes the binary residue of adding two amounts already rounded to
    // two decimals.
    EXPECT_DOUBLE_EQ(rows[0]["sDrw"].asNumber(), roundHalfAway(apart, 2));
    // the amounts are chosen so that rounding their sum differs by a stotinka
    EXPECT_NE(roundHalfAway((kzo + sm.KObMM) * pc / 100, 2), roundHalfAway(apart, 2)) << pc;
    // The base column, unlike the contribution, is rounded once over the sum of both parts.
    EXPECT_DOUBLE_EQ(rows[0]["KzoOb"].asNumber(), roundHalfAway(kzo + sm.KObMM, 2));

    // The self-insured person keeps a row although the three base columns add up to zero; dropping
    // rows without a base would lose it.
    EXPECT_EQ(text::trim(rows[1]["zpEgn"].asText()), "8001010002");
    EXPECT_DOUBLE_EQ(rows[1]["KzoOb"].asNumber() + rows[1]["KzoBB"].asNumber() + rows[1]["KzoSR"].asNumber(), 0);
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

// The profile of 2006 has rates with three decimals, which the sheet keeps;
// before 2006 its rates are shown with two.
TEST(Sheets, ProfileRatesWithThreeDecimalsBeforeAndFrom2006)
{
    for (const int year : {2005, 2006}) {
        Period period;
        period.year = year;
        period.month = 3;
        period.MinZapl = period.ZoMin = 150;
        period.ZoMax = 1400;
        // The firm is built from its own period here, because SmallFirm loads the contribution
        // rows of 2024. The rows of the tested year must be added before open().
        Firm firm(period);
        for (const data::Changes& r : kb::testing::templateDooRows(year))
            firm.add("zDoo", r);
        firm.open();
        Person p = employee("8001010001", "_1", "Иван");
        p.osnZap = 500;
        p.post = ymd(2000, 1, 3);
        p.percents = payroll::test::percents2007();
        firm.addPerson(p);
        const data::Cursor rows = insuranceRows(firm.z(), false);
        ASSERT_EQ(rows.size(), 1u) << year;
        const double drw = profileValue(firm.z(), "Drw").asNumber(), ol3 = profileValue(firm.z(), "Ol3").asNumber();
        // Makes sure the 2006 rate really has a third decimal; with a rate such as 12.8 both
        // roundings agree and the test could not tell them apart.
        if (year == 2006)
            ASSERT_NE(roundHalfAway(drw, 2), roundHalfAway(drw, 3)) << drw;
        // A rate of 12.347, for example, is expected as 12.35 in 2005 and unchanged in 2006.
        const int decimals = year < 2006 ? 2 : 3;
        EXPECT_DOUBLE_EQ(rows[0]["pDrw"].asNumber(), roundHalfAway(drw, decimals)) << year;
        EXPECT_DOUBLE_EQ(rows[0]["pOl3"].asNumber(), roundHalfAway(ol3, decimals)) << year;
    }
}

} // namespace
} // namespace kb::reports
