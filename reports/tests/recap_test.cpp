/*
 * Checks the recapitulation by units, for a month and for a range of months. For the month,
 * MakeRek sets accruals beside deductions in a block for each listed unit, with headcount lines in
 * a section of their own. For the range, periodRecapRows gathers register rows by unit and month.
 * Both are checked first as rows and then as pages, the monthly one through runMonthlyRecap and a
 * golden file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "report/paginate.h"
#include "reports/dispatcher.h"
#include "reports/print_preview.h"
#include "reports/procedures.h"
#include "reports/recap.h"
#include "data/table_defs.h"
#include "reports/tests/small_firm.h"

namespace kb::reports {
namespace {

using namespace test;

// Builds the list of units a recapitulation is asked for. The empty key is the root, that is, the
// whole firm; ztSort repeats the key, and ztParent is left unset.
data::Cursor units(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    data::Cursor c("wrzTree", data::makeFields({dbf::FieldDef::C("ztKey", 6), dbf::FieldDef::C("ztParent", 6),
                                                dbf::FieldDef::C("ztText", 60), dbf::FieldDef::C("ztSort", 6)}));
    for (const auto& [k, t] : keys) {
        data::Record& r = c.append();
        r.set("ztKey", std::string(k));
        r.set("ztText", std::string(t));
        r.set("ztSort", std::string(k));
    }
    return c;
}

// Gives one section of a unit's block as pairs of accrual and deduction code in row order, so
// 001|50 means that both stand on the same printed line.
std::vector<std::string> block(const data::Cursor& wz, std::string_view key, std::string_view grp)
{
    std::vector<std::string> out;
    for (const data::Record& r : wz)
        if (text::trim(r["ztKey"].asText()) == key && r["Grp"].asText() == grp)
            out.push_back(std::string(text::trim(r["KodN"].asText())) + "|" + std::string(text::trim(r["KodU"].asText())));
    return out;
}

TEST(Recap, BlocksLinesFillersAndHeadcount)
{
    Person a = employee("8001010001", "_1", "Иван");
    // Code 050 comes twice, with 100 and 20, to show that equal codes are merged.
    a.akn = {line("001"), line("050", {{5, Value(100.0)}}), line("050", {{5, Value(20.0)}})};
    // Neither 55 nor 60 is among his deductions. They still appear in the block of _1 because that
    // block takes in Мария from _12 below it.
    a.aku = {line(" 50"), line("975")};
    Person b = employee("8001010002", "_12", "Мария");
    SmallFirm f({a, b});
    const data::Cursor list = units({{"", "Проба ООД"}, {"_1", "Администрация"}, {"_12", "Склад"}});
    // The last argument is a cursor without columns or rows; the blocks checked here do not need
    // it.
    const RecapCursors c = MakeRek(f.z(), 13, list, data::Cursor("k", data::makeFields({})));
    const std::string F = fillerCode();
    // One line for a code used twice; the card transfer is left out (its print option is off).
    std::vector<std::string> own = block(c.wzFish, "_1", "0");
    // Three deductions against two accruals: a filler on the left closes section 0.
    EXPECT_EQ(own, (std::vector<std::string>{"001|50", "050|55", F + "|60"}));
    // Assigned in the loop, not added up: if 050 were still on two lines, the last one alone would
    // be read and the check for 100 + 20 = 120 would fail.
    double sum050 = 0;
    for (const data::Record& r : c.wzFish)
        if (text::trim(r["ztKey"].asText()) == "_1" && text::trim(r["KodN"].asText()) == "050")
            sum050 = r["SumaN"].asNumber();
    EXPECT_DOUBLE_EQ(sum050, 120.0);

    // Headcount lines in the order KDN, MEN, ODN, OSS, SSS; the root counts both persons.
    std::vector<std::string> head;
    // Section 8 holds the headcount. The root is recognised by its empty key, and the number of
    // persons is read from the line OSS.
    double persons = 0;
    for (const data::Record& r : c.wzFish)
        if (text::trim(r["ztKey"].asText()).empty() && r["Grp"].asText() == "8") {
            head.push_back(std::string(text::trim(r["KodN"].asText())));
            if (head.back() == "OSS")
                persons = r["SumaN"].asNumber();
        }
    EXPECT_EQ(head, (std::vector<std::string>{"KDN", "MEN", "ODN", "OSS", "SSS"}));
    EXPECT_EQ(persons, 2);
    // Blocks for the root, _1 (with the _12 person) and _12.
    std::set<std::string> keys;
    // A unit has many rows, so a set shows which blocks exist.
    for (const data::Record& r : c.wzFish)
        keys.insert(std::string(text::trim(r["ztKey"].asText())));
    EXPECT_EQ(keys, (std::set<std::string>{"", "_1", "_12"}));

    // Sexes for kind 16.
    const RecapCursors bySex = MakeRek(f.z(), 16, units({{"", "Проба ООД"}}), data::Cursor("k", data::makeFields({})));
    // The first row is read next, so an empty result must stop the test. Either label is accepted
    // there, as the order of the sexes is not what is being checked.
    ASSERT_FALSE(bySex.wzFish.empty());
    EXPECT_TRUE(bySex.wzFish[0]["ztDrTxt"].asText() == "Мъже" || bySex.wzFish[0]["ztDrTxt"].asText() == "Жени");
}

// A fund's 40-letter Cyrillic name (80 bytes) reaches the recapitulation whole.
TEST(Recap, LongNamesCutByCharacters)
{
    // Every tenth character is a blank, and the closing Я differs from the rest, so losing even
    // one letter at the end would show.
    std::string name;
    for (int i = 0; i < 39; ++i)
        name += i % 10 == 9 ? " " : "Ж";
    name += "Я"; // 40 letters and blanks
    Person a = employee("8001010001", "_1", "Иван");
    a.akn.push_back(line("0A1", {{5, Value(100.0)}}));
    // Adds fund 07 with the long name and an accrual 0A1 tied to it. The fund then appears in the
    // recapitulation as code 007.
    SmallFirm f({a}, [&](Firm& firm) {
        firm.add("zFondove", {{"Vid", Value(std::string("0"))}, {"Kod", Value(std::string("07"))}, {"Ime", Value(name)}});
        firm.add("zRekwN", payroll::test::accrual("0A1", "Дълго", "ROUND(zFormc.oSm.Izpl,2)", false, "07", true, "047"));
    });
    const RecapCursors c = MakeRek(f.z(), 13, units({{"", "Проба ООД"}}), data::Cursor("k", data::makeFields({})));
    // Without this flag the test would pass with nothing compared if no row had the code 007.
    bool seen = false;
    for (const data::Record& r : c.wzFish)
        if (text::trim(r["KodN"].asText()) == "007") {
            EXPECT_EQ(r["ImeN"].asText(), name);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST(Recap, GoldenPage)
{
    SmallFirm f({employee("8001010001", "_1", "Иван"), employee("8001010002", "_12", "Мария")});
    f.z().oOb->FirmNm = "Проба ООД";
    ReportRun run;
    run.nSpr = 13;
    // Only the root is listed, so both persons are summed in a single block although they work in
    // different units.
    run.wrzTree = units({{"", "Проба ООД"}});
    run.vars.set("cMesec", std::string("Май'2024г."));
    // Leaves the cursor, the layout name and the subject in run; the page dump below takes all
    // three from there.
    runMonthlyRecap(f.z(), run);
    ASSERT_TRUE(run.cursor);
    EXPECT_EQ(run.cRep, "report\\RekMes");
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    // No output object is needed, since the pages go to text only.
    const PrintServices s{nullptr, &metrics, &layouts};
    const std::string dump =
        report::dumpPages(paginateJob(f.z(), {run.cRep, run.cSubject, 13, "wzFish"}, CursorRows(*run.cursor), s, &run.vars));
    expectGolden(dump, "recap_RekMes.txt");
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

TEST(Recap, PeriodRowsUnderTheRegistersUnits)
{
    data::Cursor reg("zDodGod", data::makeFields(data::tableDef("zDodGod").fields));
    // All rows belong to one person, so they differ only in unit, period and the two amounts.
    auto row = [&](const char* unit, const char* god, const char* mes, double nach, double udrag) {
        data::Record& r = reg.append();
        r.set("Egn", std::string("8001010001"));
        r.set("Zveno", std::string(unit));
        r.set("God", std::string(god));
        r.set("Mes", std::string(mes));
        r.set("ZaGod", std::string(god));
        r.set("ZaMes", std::string(mes));
        r.set("Nach", nach);
        r.set("Udrag", udrag);
    };
    // Entered once, but it should count for _12, for _1 above it and for the root.
    row("_12", "2016", "03", 1, 0);
    // Has only a deduction and no accrual; either amount is enough to keep a row.
    row("_1", "2016", "02", 0, 1);
    row("_1", "2016", "01", 0, 0); // nothing in it
    row("_1", "2015", "12", 1, 1); // before the period
    data::Cursor tree("zTree", data::makeFields(data::tableDef("zTree").fields));
    // Only the keys are filled in, so the nesting of _12 under _1 can be read from nothing but the
    // key itself.
    for (const char* k : {"", "_1", "_12", "_2"}) {
        data::Record& r = tree.append();
        r.set("ztKey", std::string(k));
    }
    // Lists rows as unit:month in order. The root has an empty key, so its March row reads :03.
    auto listed = [](const data::Cursor& c) {
        std::string out;
        for (const data::Record& r : c)
            out += std::string(text::trim(r["ztKey"].asText())) + ":" + std::string(text::trim(r["Mes"].asText())) + " ";
        return out;
    };
    // Counted as year * 12 + month, January to March 2016 is 24193 to 24195. December 2015 is
    // 24192, just before the start.
    const int from = 2016 * 12 + 1, to = 2016 * 12 + 3;
    // The first flag limits the result to the given unit, the second adds a separate set of rows
    // for the units below. With both off, only the firm's totals come out.
    EXPECT_EQ(listed(periodRecapRows(reg, tree, false, false, "", from, to)), ":02 :03 ");
    // The March row of _12 appears three times: under the root, under _1 and under its own unit.
    EXPECT_EQ(listed(periodRecapRows(reg, tree, false, true, "", from, to)), ":02 :03 _1:02 _1:03 _12:03 ");
    EXPECT_EQ(listed(periodRecapRows(reg, tree, true, false, "_12", from, to)), "_12:03 ");
    // Starting from _1, the rows of the root are gone but those of _12 remain.
    EXPECT_EQ(listed(periodRecapRows(reg, tree, true, true, "_1", from, to)), "_1:02 _1:03 _12:03 ");
    // _2 is in the tree but has no register rows, so it gives no rows at all, not even empty ones.
    EXPECT_TRUE(periodRecapRows(reg, tree, true, true, "_2", from, to).empty());

    // Both layouts print the rows.
    SmallFirm f({employee("8001010001", "_1", "Иван")});
    registerReportProcedures(f.z());
    // The fullest of the cases above: five rows in three units.
    const data::Cursor rows = periodRecapRows(reg, tree, false, true, "", from, to);
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    for (const char* name : {"report\\RekPer", "report\\RekPerOb"}) {
        expr::Computation vars;
        vars.set("cMesec", std::string(" 1'2016 -  3'2016"));
        // Five rows of three units have to fill three pages, which fits one page for a unit, in
        // both layouts.
        EXPECT_EQ(paginateJob(f.z(), {name, "x", 14, "wzFish"}, CursorRows(rows), s, &vars).pages.size(), 3u) << name;
    }
}

} // namespace
} // namespace kb::reports
