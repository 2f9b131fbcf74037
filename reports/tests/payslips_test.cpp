/*
 * Checks how monthly payslip rows, annual and period register rows and the pages laid out from
 * them come out for small made-up firms. The row tests put Person values into a SmallFirm and call
 * make, which yields the persons, their payslip lines and wzFish, the two joined. The page tests
 * go through runMonthlyPayslips, which leaves a cursor and a layout name in a ReportRun;
 * paginateJob and dumpPages turn these into text for comparison with golden files. The register
 * tests skip make and filter hand-written table rows through a RegisterChoice.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/number.h"
#include "report/paginate.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/repo_fish.h"
#include "reports/print_preview.h"
#include "reports/procedures.h"
#include "reports/tests/small_firm.h"
#include "data/table_defs.h"

namespace kb::reports {
namespace {

using namespace test;

// Strings the Typ codes together in row order, so one comparison covers which lines exist, how
// often and in what sequence. An empty egn takes the rows of everybody.
std::string types(const data::Cursor& lines, std::string_view egn = {})
{
    std::string out;
    for (const data::Record& r : lines)
        if (egn.empty() || text::trim(r["nuEgn"].asText()) == egn)
            out += text::trimRight(r["Typ"].asText());
    return out;
}

// The first line of the type wins, so a repeated type such as 5 yields only its first amount. A
// missing type marks the test failed but returns 0 and lets it run on.
double suma(const data::Cursor& lines, std::string_view typ)
{
    for (const data::Record& r : lines)
        if (text::trimRight(r["Typ"].asText()) == typ)
            return r["Suma"].asNumber();
    ADD_FAILURE() << "no line " << typ;
    return 0;
}

TEST(Payslips, LinesOfAPersonWithAndWithoutTheEmployerPart)
{
    Person p = employee("8001010001", "_1", "Иван");
    // Two days of absence, Monday and Tuesday. The unpaid-day counts read further down must not
    // all be zero, or the check of line Ф would divide by zero.
    p.akn.push_back(absence("030", 2, ymd(2024, 5, 20), ymd(2024, 5, 21)));
    SmallFirm f({p});
    const FishCursors plain = f.make(false);
    EXPECT_EQ(types(plain.lines), "0035557ABCXYZ");
    // The expected amounts come from the payroll sums held in z, not from fixed numbers. So the
    // test pins which sums enter a line and the rounding to two places, while the payroll
    // arithmetic itself is not checked here.
    const payroll::ObstSum& sm = *f.z().oSm;
    EXPECT_DOUBLE_EQ(suma(plain.lines, "3"), roundHalfAway(sm.Ob, 2));
    EXPECT_DOUBLE_EQ(suma(plain.lines, "A"), roundHalfAway(sm.KzoOb + sm.Kzo22 + sm.Avans, 2));
    EXPECT_DOUBLE_EQ(suma(plain.lines, "X"), roundHalfAway(sm.ZzoOb + sm.Avans, 2));
    // These two values belong to the person rather than to the line, so they have to be repeated
    // on every row.
    for (const data::Record& r : plain.lines) {
        EXPECT_EQ(r["RabD"].asNumber(), sm.RabDni);
        EXPECT_EQ(r["Prag"].asNumber(), sm.OMin);
    }
    EXPECT_EQ(text::trim(plain.lines[0]["ImeK"].asText()), "Основна заплата");

    const FishCursors full = f.make(true);
    // Cyrillic Ж З И Й К Л, Latin M, Cyrillic Т У Ф Х.
    EXPECT_EQ(types(full.lines), "0035557ABCXYZ" "ЖЗИЙКЛ" "M" "ТУФХ");
    // Eleven letters are added to the type string, one for each extra line.
    EXPECT_EQ(full.lines.size(), plain.lines.size() + 11);
    EXPECT_NE(suma(full.lines, "Ж"), 0.0);
    // Line M is capped: it shows the lower of BtVaz and the two summed contributions.
    EXPECT_DOUBLE_EQ(suma(full.lines, "M"), std::min(sm.BtVaz, sm.KzoOb + sm.Kzo22));
    // Health contribution on unpaid leave: ZzoMz / all unpaid days x the unpaid days beyond the allowance x Zsr3.
    ASSERT_GT(sm.DniNePL + sm.DniNePR + sm.DniNePD, 0);
    // The rate is taken from the printed line У as a percentage, hence the division by 100 in the
    // formula below.
    const double zsr3 = suma(full.lines, "У");
    // With ZzoMz 20, two unpaid days of which one is counted in DniNePR or DniNePD, and a rate of
    // 50, the line would be 20 / 2 * 1 * 50 / 100 = 5.00.
    EXPECT_DOUBLE_EQ(suma(full.lines, "Ф"),
                     roundHalfAway(sm.ZzoMz / (sm.DniNePL + sm.DniNePR + sm.DniNePD) * (sm.DniNePR + sm.DniNePD) * zsr3 / 100, 2));

    // wzFish: the person columns, then the line columns, one row a line.
    EXPECT_EQ(full.wzFish.size(), full.lines.size());
    // Only the first name was passed to employee; the other two parts come from the fixture.
    EXPECT_EQ(full.wzFish[0]["Ime"].asText(), "Иван Петров Иванов");
    EXPECT_EQ(text::trim(full.wzFish[0]["ztText"].asText()), "Администрация");
    // Pins the outer columns of the join, so a column added before the person part or after the
    // line part fails here.
    EXPECT_EQ(full.wzFish.fields().defs().front().name, "zpParent");
    EXPECT_EQ(full.wzFish.fields().defs().back().name, "SumaR");
}

TEST(Payslips, WhoGetsAMonthlyPayslip)
{
    // Eight persons, each a different case for the selection; four of them are expected to get a
    // payslip.
    std::vector<Person> persons;
    persons.push_back(employee("8001010001", "_12", "Първи"));
    Person civil = employee("8001010002", "_1", "Граждански");
    // Has an accrual of his own, yet is not expected in the list: the kind 90 keeps him out, not a
    // lack of lines.
    civil.vidOsig = "90";
    civil.akn = {line(" 90")};
    civil.aku = {};
    persons.push_back(civil);
    Person self = employee("8001010003", "_1", "Самоосигуряващ");
    self.vidOsig = "12";
    // This date is the only thing, apart from the number, that separates him from the copy below,
    // who gets no payslip.
    self.month = {{"zpDogDat", Value(ymd(2024, 1, 10))}};
    persons.push_back(self);
    Person selfNoDate = self;
    selfNoDate.egn = "8001010004";
    selfNoDate.month = {};
    persons.push_back(selfNoDate);
    Person leaver = employee("8001010005", "_1", "Напуснал");
    // Left two months before the payroll month of May and has no lines either, so nothing is left
    // to print for him.
    leaver.nap = ymd(2024, 3, 31);
    leaver.akn = {};
    leaver.aku = {};
    persons.push_back(leaver);
    Person corrected = leaver;
    corrected.egn = "8001010006";
    // The same leaver with a single accrual of 120 in the month; that one line is enough to bring
    // him back into the list.
    corrected.akn = {line("050", {{5, Value(120.0)}})};
    persons.push_back(corrected);
    Person absent = employee("8001010007", "_1", "Отсъстващ");
    absent.akn.push_back(absence("030", 1, ymd(2024, 6, 1), ymd(2024, 6, 1)));
    absent.akn.push_back(absence("031", 1, ymd(2024, 6, 2), ymd(2024, 6, 2)));
    persons.push_back(absent);
    // Unit _9 is the only difference from an ordinary employee, and he is missing from the
    // expected list.
    Person noUnit = employee("8001010008", "_9", "Без звено");
    persons.push_back(noUnit);
    SmallFirm f(persons);

    const FishCursors all = f.make(false);
    // Collected in cursor order, so the comparison checks the sorting as well as the selection.
    // 8001010001 has the lowest number but stands last, because his unit is _12.
    std::vector<std::string> got;
    for (const data::Record& r : all.persons)
        got.push_back(std::string(text::trim(r["zpEgn"].asText())));
    // In unit-key order: _1 before _12.
    EXPECT_EQ(got, (std::vector<std::string>{"8001010003", "8001010006", "8001010007", "8001010001"}));
    // The absence from the 1st of the next month prints with 0; from the 2nd it does not.
    int absences = 0;
    // Code 030 counts 1 and any other code starting with 03 counts 100, so a total of 1 means
    // exactly one 030 line and nothing else. Had both absences been printed, the total would be
    // 101.
    for (const data::Record& r : all.lines)
        if (text::trim(r["nuEgn"].asText()) == "8001010007" && text::trim(r["Kod"].asText()).substr(0, 2) == "03")
            absences += text::trim(r["Kod"].asText()) == "030" ? 1 : 100;
    EXPECT_EQ(absences, 1);

    // A selected person only; a unit's subtree.
    EXPECT_EQ(f.make(false, "", "8001010006").persons.size(), 1u);
    // Unit _12 lies below _1: asking for _12 gives its one person, while asking for _1 gives all
    // four.
    EXPECT_EQ(f.make(false, "_12").persons.size(), 1u);
    EXPECT_EQ(f.make(false, "_1").persons.size(), 4u);
}

TEST(Payslips, BudgetNumberAndTwoAcross)
{
    // Padded with zeros to six digits.
    EXPECT_EQ(porNom(42), "000042");
    SmallFirm f({employee("8001010001", "_1", "Първи"), employee("8001010002", "_1", "Втори"),
                 employee("8001010003", "_12", "Трети")});
    const FishCursors c = f.make(false);
    // The number is looked up by the person's EGN through the callback and added as a last column.
    // The last row belongs to the third person, for whom the callback gives 7, hence 000007.
    const data::Cursor numbered = withPorNom(c.wzFish, [](const std::string& egn) { return egn == "8001010002" ? 42u : 7u; });
    EXPECT_EQ(numbered.fields().defs().back().name, "PorNom");
    EXPECT_EQ(numbered[numbered.size() - 1]["PorNom"].asText(), "000007");

    // Three persons make one full pair and one left over. In the pair, even rows hold the left
    // person and odd rows the right one, so rows 0 and 1 share Red 0 and row 2 starts Red 1.
    const data::Cursor across = twoAcross(c.wzFish);
    // Pairs interleaved: heading rows of the first two persons side by side.
    ASSERT_GE(across.size(), 4u);
    EXPECT_EQ(across[0]["Red"].asNumber(), 0);
    EXPECT_EQ(text::trim(across[0]["zpEgn"].asText()), "8001010001");
    EXPECT_EQ(text::trim(across[1]["zpEgn"].asText()), "8001010002");
    EXPECT_EQ(across[2]["Red"].asNumber(), 1);
    EXPECT_EQ(across.size() % 2, 0u);
    // The third person alone: no blank partner rows.
    EXPECT_EQ(text::trim(across[across.size() - 1]["zpEgn"].asText()), "8001010003");
    // Red is not a plain running count from zero: the last row carries a negative value.
    EXPECT_EQ(across[across.size() - 1]["Red"].asNumber(), -2);
}

TEST(Payslips, LayoutNames)
{
    // The layout changes with the year 2005. A register printed without a year takes the newer
    // one.
    EXPECT_EQ(fishGodLayout(2004), "report\\FishGod");
    EXPECT_EQ(fishGodLayout(2005), "report\\FishGod05");
    EXPECT_EQ(fishGodLayout(std::nullopt), "report\\FishGod05");
    EXPECT_EQ(fishPerLayout(false), "report\\FishPerN");
    EXPECT_EQ(fishPerLayout(true), "report\\FishPerH");
    // Months are padded with a blank to two places, which is why the text starts with one.
    EXPECT_EQ(periodRangeText(2016, 1, 2016, 12), " 1'2016-12'2016");
}

// The page dumps of the fixture firm's payslips, one under the other and two across.
TEST(Payslips, GoldenPages)
{
    Person second = employee("8001010002", "_12", "Мария");
    // A salary and a deduction list of her own, so that the two payslips in the dump differ in
    // more than the name.
    second.osnZap = 1234.56;
    second.aku = {line(" 50"), line(" 55"), line(" 60")};
    SmallFirm f({employee("8001010001", "_1", "Иван"), second});
    f.z().oOb->FirmNm = "Проба ООД";
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    for (const char* name : {"FishMes", "FishMesTC"}) {
        ReportRun run;
        // No person is selected, so the run covers the whole firm.
        run.cEgn.clear();
        run.vars.set("cMesec", std::string("Май'2024г."));
        runMonthlyPayslips(f.z(), run, std::string("report\\") + name, nullptr);
        // The cursor is dereferenced below, so the test has to stop here if the run left none.
        ASSERT_TRUE(run.cursor) << name;
        EXPECT_EQ(run.cSubject, "Фишове");
        // The first member, the output, may stay null: the pages are only laid out and dumped, not
        // previewed or written.
        const PrintServices s{nullptr, &metrics, &layouts};
        // The variables of the run go along because cMesec, the month text, is set there and not
        // in the cursor.
        const std::string dump = report::dumpPages(
            paginateJob(f.z(), {run.cRep, run.cSubject, 1, "wzFish"}, CursorRows(*run.cursor), s, &run.vars));
        test::expectGolden(dump, std::string("payslips_") + name + ".txt");
    }
    // With the employer's contributions: each rate under its own name, with
    // the employer's amount beside it.
    {
        RepoFish employer(f.z().firmFolder, "report\\FishMes", f.firm.prompter);
        // The options object replaces the null pointer of the runs above, and this box asks for
        // the employer's part.
        employer.PrnOsgRab.checked = true;
        ReportRun run;
        run.vars.set("cMesec", std::string("Май'2024г."));
        runMonthlyPayslips(f.z(), run, "report\\FishMes", &employer);
        ASSERT_TRUE(run.cursor);
        const PrintServices s{nullptr, &metrics, &layouts};
        const std::string dump = report::dumpPages(
            paginateJob(f.z(), {run.cRep, run.cSubject, 1, "wzFish"}, CursorRows(*run.cursor), s, &run.vars));
        test::expectGolden(dump, "payslips_FishMes_employer.txt");
        // Points into the cursor of run, so it is good only while that cursor lives and is not
        // changed.
        const data::Record* unf = nullptr;
        for (const data::Record& r : *run.cursor)
            if (r["Typ"].asText() == "И" && text::trim(r["zpEgn"].asText()) == "8001010001")
                unf = &r;
        ASSERT_NE(unf, nullptr);
        EXPECT_GT((*unf)["SumaR"].asNumber(), 0);
        EXPECT_NE(dump.find("| Работодател: УПФ %"), std::string::npos);
        // The search covers the whole dump, so the word may not turn up in either person's
        // payslip.
        EXPECT_EQ(dump.find("безработица"), std::string::npos);
        EXPECT_NE(dump.find("| Осигуровки за сметка на работодателя"), std::string::npos);
    }

    // Cancelled options: nothing, and no message.
    ReportRun run;
    // An empty layout name stands for a cancelled dialog. The run then has to leave no layout name
    // behind and keep lIzbor false, so that the caller can tell there is nothing to print.
    runMonthlyPayslips(f.z(), run, "", nullptr);
    EXPECT_TRUE(run.cRep.empty());
    EXPECT_FALSE(run.lIzbor);
    EXPECT_TRUE(f.firm.prompter.shown().empty());

    // A person selected in the tree: the firm's scope still gives everybody's
    // payslip, the unit scope his alone.
    for (const bool unitScope : {false, true}) {
        ReportRun r;
        r.cEgn = "8001010002";
        r.lSelZveno = unitScope;
        // The selected person works in _12, so the unit scope still contains him.
        r.scope.cParSel = unitScope ? "_12" : "";
        runMonthlyPayslips(f.z(), r, "report\\FishMes", nullptr);
        ASSERT_TRUE(r.cursor);
        // A payslip has many rows, so the numbers go into a set in order to count persons rather
        // than lines.
        std::set<std::string> egns;
        for (const data::Record& row : *r.cursor)
            egns.insert(std::string(text::trim(row["zpEgn"].asText())));
        EXPECT_EQ(egns.size(), unitScope ? 1u : 2u) << unitScope;
    }
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

// An empty cursor with the columns of the real table definition, so the test rows use the field
// names the register code reads.
data::Cursor tableCursor(const char* name)
{
    return data::Cursor(name, data::makeFields(data::tableDef(name).fields));
}

TEST(Payslips, AnnualAndPeriodRegisterRows)
{
    data::Cursor reg = tableCursor("zDodGod"), kadri = tableCursor("zKadri"), dlag = tableCursor("zDlagnos");
    // Writes the same year and month into both pairs of period fields and puts every row in unit
    // _1. OblDoh is 100 throughout, so rows differ only in person, period, kind and nach.
    auto row = [&](const char* egn, const char* god, const char* mes, double nach, const char* vid = "01") {
        data::Record& r = reg.append();
        r.set("Egn", std::string(egn));
        r.set("God", std::string(god));
        r.set("Mes", std::string(mes));
        r.set("ZaGod", std::string(god));
        r.set("ZaMes", std::string(mes));
        r.set("Zveno", std::string("_1"));
        r.set("VidOsig", std::string(vid));
        r.set("Nach", nach);
        r.set("OblDoh", 100.0);
    };
    // Appended out of order on purpose, so the expected strings also prove the sorting. This
    // person is neither in kadri nor in the firm, and the row must not show up.
    row("8001010002", "2016", "02", 1);
    row("8001010001", "2016", "03", 1);
    row("8001010001", "2016", "01", 0);
    row("8001010001", "2015", "12", 1);
    // Kind 14 is what drops this row; its year and its accrual would let it through.
    row("8001010001", "2016", "04", 1, "14");
    row("7001010001", "2016", "05", 1); // a leaver
    data::Record& k = kadri.append();
    k.set("zkEgn", std::string("8001010001"));
    k.set("zkName", std::string("Иван"));
    Person p = employee("8001010001", "_1", "Иван");
    SmallFirm f({p});
    const data::Cursor& wz = *f.z().wzPerson;

    RegisterChoice c;
    c.year = 2016;
    // Lists rows as person/month in cursor order. The year is not shown, so 12 standing before 01
    // below means December 2015.
    auto egns = [](const data::Cursor& rows) {
        std::string out;
        for (const data::Record& r : rows)
            out += std::string(text::trim(r["Egn"].asText())) + "/" + std::string(text::trim(r["Mes"].asText())) + " ";
        return out;
    };
    // Every employed person's rows of the year but the civil contract's, in order of person and month.
    EXPECT_EQ(egns(fishGodCursor(reg, kadri, dlag, wz, std::nullopt, c)), "8001010001/01 8001010001/03 ");
    // The leaver is not among the firm's persons, so he appears only when named, and then alone.
    c.leaver = "7001010001";
    EXPECT_EQ(egns(fishGodCursor(reg, kadri, dlag, wz, std::nullopt, c)), "7001010001/05 ");
    c = {};
    // The reset above also cleared the year, so the selected person's rows come from every year in
    // the register. The kind 14 row stays out here too.
    c.selected = "8001010001";
    const data::Cursor everyYear = fishGodCursor(reg, kadri, dlag, wz, std::nullopt, c);
    EXPECT_EQ(egns(everyYear), "8001010001/12 8001010001/01 8001010001/03 ");
    EXPECT_EQ(text::trim(everyYear[0]["zkName"].asText()), "Иван");

    // The period: rows with accruals only.
    c = {};
    // A period is year * 12 + month, which keeps months consecutive across the new year: December
    // 2015 is 24192 and January 2016 is 24193. January has nach 0 and drops out, and April lies
    // past the end.
    c.fromPeriod = 2015 * 12 + 12;
    c.toPeriod = 2016 * 12 + 3;
    EXPECT_EQ(egns(fishPerCursor(reg, kadri, dlag, wz, c)), "8001010001/12 8001010001/03 ");
    c.unitScope = true;
    // All register rows are in _1, so the unit scope of _2 finds none.
    c.selectedUnit = "_2";
    EXPECT_TRUE(fishPerCursor(reg, kadri, dlag, wz, c).empty());
    c = {};
    c.fromPeriod = 2016 * 12 + 1;
    c.toPeriod = 2016 * 12 + 12;
    c.selected = "8001010001";
    c.leaver = "7001010001";
    EXPECT_EQ(egns(fishPerCursor(reg, kadri, dlag, wz, c)), "7001010001/05 ") << "the leaver, not the tree's person";

    // Every layout of the two kinds prints the rows.
    registerReportProcedures(f.z());
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    // The annual rows serve the two period layouts as well, so this checks that each layout can
    // print them on one page, not which rows it would be given.
    for (const char* name : {"report\\FishGod", "report\\FishGod05", "report\\FishPerN", "report\\FishPerH"}) {
        expr::Computation vars;
        vars.set("cMesec", std::string("12'2015- 3'2016"));
        const report::Document doc = paginateJob(f.z(), {name, "Годишен фиш", 2, "wzFish"}, CursorRows(everyYear), s, &vars);
        EXPECT_EQ(doc.pages.size(), 1u) << name;
        EXPECT_NE(report::dumpPages(doc).find("Иван"), std::string::npos) << name;
    }
}

} // namespace
} // namespace kb::reports
