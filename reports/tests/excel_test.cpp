/*
 * Runs the report builders on small fixture firms and checks what they hand on. A builder such as
 * VedZap or Make_Forma76 fills a ReportRun with rows and returns a layout name, empty when there
 * is nothing to print; an Ex_ function then turns that run into a sheet or workbook, and saveExcel
 * writes it. The tests reopen the saved file, and where LibreOffice is installed they also compare
 * the totals it calculates. Questions to the user go to a recording prompter, whose answers have
 * to be scripted before the call that asks. Later tests cover printed documents, declarations and
 * civil contract income, which mostly stop at the run's cursor and variables.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "calendar/kalen.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "payroll/obst_sum.h"
#include "platform/xlsx.h"
#include "reports/attendance.h"
#include "reports/dispatcher.h"
#include "reports/excel.h"
#include "reports/excel_lists.h"
#include "reports/excel_vedomost.h"
#include "reports/report_criteria.h"
#include "reports/sheets.h"
#include "reports/tests/small_firm.h"
#include "tests/support/office_convert.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

using namespace test;
using kb::testing::officeCell;
using kb::testing::officeSheets;

// Makes the list of chosen units that the builders read from wrzTree. The empty key is the firm
// itself; its sort key "zzzzzz" puts it after the units, since '_' comes before 'z'. So {"", "_1"}
// sorts as _1 first, then the firm.
data::Cursor units(std::initializer_list<const char*> keys)
{
    data::Cursor c("wrzTree", data::makeFields({dbf::FieldDef::C("ztKey", 6), dbf::FieldDef::C("ztParent", 6),
                                                dbf::FieldDef::C("ztText", 60), dbf::FieldDef::C("ztSort", 6)}));
    for (const char* k : keys) {
        data::Record& r = c.append();
        r.set("ztKey", std::string(k));
        r.set("ztText", std::string(*k ? (std::string("Звено ") + k) : "Проба ООД"));
        r.set("ztSort", std::string(*k ? k : "zzzzzz"));
    }
    return c;
}

// Default stream formatting drops trailing zeros, so 2.0 becomes "2" and 60.67 stays "60.67". The
// expected strings of the leave lists are written in that form.
std::string num(double v)
{
    std::ostringstream o;
    o << v;
    return o.str();
}

// The cast is unchecked, so the form must have been given a RecordingPrompter, as the fixture
// firms here do.
kb::test::RecordingPrompter& prompter(frame::ZFormc& z)
{
    return static_cast<kb::test::RecordingPrompter&>(z.prompter());
}

TEST(ExcelRoutines, ColumnsSheetsAndHeadings)
{
    // The edges of the letter scheme: 26 is the last single letter, 702 = 26 × 26 + 26 the last
    // pair. Numbers past that, and 0, give an empty string.
    const std::pair<int, const char*> cols[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, ""}, {0, ""}};
    for (const auto& [n, s] : cols)
        EXPECT_EQ(ColExl2(n), s) << n;

    kb::testing::TempDir dir;
    xlsx::NewSheet a, b, c;
    a.name = "Април";
    b.name = "Май 2016";
    c.name = "Май";
    b.text(4, 1, "№");
    b.text(4, 2, "ЕГН");
    b.text(4, 4, "Име"); // after an empty cell
    b.text(4, 5, "Дни");
    xlsx::writeWorkbook(dir.path() / "w.xlsx", {a, b, c});
    xlsx::Workbook wb = xlsx::Workbook::open(dir.path() / "w.xlsx");
    EXPECT_EQ(SeekSheet(wb, "Май"), 2);
    EXPECT_EQ(SeekSheet(wb, "Юни"), 0);
    // Sheets are numbered from 0 here, so this is b, the one with headings in row 4.
    xlsx::Sheet s = wb.sheet(1);
    // The arguments after the text are the row and the first column to look in. The result is a
    // column number counted from 1, which leaves 0 free to mean that the heading was not found.
    EXPECT_EQ(SeekTxt(s, "ЕГН", 4, 1), 2);
    EXPECT_EQ(SeekTxt(s, "Име", 4, 1), 0);     // stops at the empty C4
    EXPECT_EQ(SeekTxt(s, "Име", 4, 1, 10), 4); // with an end column it goes on
    // Column 0 means that the column is found by its heading: "Дни" stands in column 5 of row 4,
    // so the number lands in row 6, column 5. A heading that isn't there, or a row of 0, writes
    // nothing and returns false.
    EXPECT_TRUE(Fill_Cell(s, 6, 0, 12.5, CellHeading{"Дни", 4, 1, 10}));
    EXPECT_EQ(s.value(6, 5).number, 12.5);
    EXPECT_FALSE(Fill_Cell(s, 6, 0, std::string("x"), CellHeading{"Няма", 4, 1, 10}));
    EXPECT_FALSE(Fill_Cell(s, 0, 3, std::string("x")));
}

// Two employees of May 2024 in units _1 and _12, the second with two items of
// the same deduction kind and an unpaid leave (days, no amount).
struct VedFirm {
    SmallFirm f;
    VedFirm() : f(persons()) {}
    // Static, because the constructor calls it to initialise f, before there is a complete object
    // to work on.
    static std::vector<Person> persons()
    {
        Person a = employee("8001010001", "_1", "Първи");
        Person b = employee("8001010002", "_12", "Втори");
        // The assignment replaces whatever employee() put into aku, so all the lines wanted are
        // listed again. The two "400" lines carry 30 and 20 and must meet in one column as 50.
        b.aku = {line(" 50"), line(" 55"), line(" 60"), line("400", {{5, Value(30.0)}}), line("400", {{5, Value(20.0)}}),
                 line("975")};
        b.akn.push_back(absence("030", 2, ymd(2024, 5, 20), ymd(2024, 5, 21)));
        return {a, b};
    }
    // Fills a fresh run for the given units. Each export in a test takes a new one. The layout
    // name is checked with EXPECT, since the ASSERT macros can't be used in a function that
    // returns a value.
    ReportRun run(std::initializer_list<const char*> keys, bool sbor)
    {
        ReportRun r;
        r.wrzTree = units(keys);
        r.lSbor = sbor;
        EXPECT_EQ(VedZap(f.z(), r, ""), "report\\VedZapl");
        return r;
    }
    // Returns the saved file's path, or an empty path when Ex_Vedomost gives no result, as after
    // the user answers No. Nothing is saved in that case.
    std::filesystem::path write(ReportRun& r)
    {
        auto result = Ex_Vedomost(f.z(), r, r.lSbor);
        if (!result)
            return {};
        return saveExcel(f.z(), *result, {});
    }
};

// Finds a column by its heading in row 4, so the tests hold when columns before it are dropped.
// The end column of 200 makes the search go on past empty cells; without it the first one would
// stop it. Returns 0 when the heading is missing.
int columnOf(xlsx::Sheet& s, std::string_view heading)
{
    return SeekTxt(s, heading, 4, 1, 200);
}

TEST(ExVedomost, FirstExportMakesTheYearAndTotalsReadBackInTheOfficeProgram)
{
    VedFirm v;
    ReportRun run = v.run({""}, false);
    const std::filesystem::path file = v.write(run);
    // The checks that later lines depend on are ASSERTs: a wrong file or sheet count would make
    // the indexing below meaningless.
    ASSERT_EQ(file.filename(), "Vedomost.xlsx");
    EXPECT_EQ(file.parent_path().filename(), "2024");
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    ASSERT_EQ(wb.sheetCount(), 12u);
    EXPECT_EQ(wb.sheetNames()[4], "Май");
    EXPECT_EQ(wb.activeSheet(), 4u);
    xlsx::Sheet s = wb.sheet(4);
    EXPECT_EQ(s.text(1, 1).rfind("ВЕДОМОСТ ЗАПЛАТИ на ", 0), 0u);
    EXPECT_NE(s.text(1, 1).find(" за месец Май 2024 г."), std::string::npos) << s.text(1, 1);
    EXPECT_EQ(s.text(3, 3).rfind("Работни дни за месеца - ", 0), 0u);
    EXPECT_EQ(s.text(4, 2), "ЕГН");
    EXPECT_EQ(s.text(6, 2), "8001010001");
    EXPECT_EQ(s.value(6, 1).number, 1);
    EXPECT_EQ(s.value(7, 1).number, 2);
    // The unpaid leave stays by its days; the bonus kind nobody has is gone.
    const int unpaid = columnOf(s, "Неплатен отпуск");
    ASSERT_GT(unpaid, 8);
    // An absence kind takes a pair of columns, the days directly to the left of the amount, so the
    // days are read from one column before the heading found.
    EXPECT_EQ(s.text(4, unpaid - 1), "Дни");
    EXPECT_EQ(s.value(7, unpaid - 1).number, 2);
    EXPECT_EQ(columnOf(s, "Премия"), 0);
    const int loan = columnOf(s, "Заем");
    ASSERT_GT(loan, 0);
    EXPECT_EQ(s.value(7, loan).number, 50); // two items of the kind add up
    const int deducted = columnOf(s, "Всичко удържано");
    // Column numbers in row 5 run to the last column.
    EXPECT_EQ(s.value(5, s.lastColumn()).number, s.lastColumn());
    // Row 8 is the total under the two persons in rows 6 and 7. The formula adds only rows whose
    // column A holds a number above 0, which for these two are the running numbers 1 and 2.
    EXPECT_EQ(s.value(8, deducted).kind, xlsx::CellValue::Kind::Formula);
    EXPECT_EQ(s.value(8, deducted).text, "SUMIF(A6:A7,\">0\"," + xlsx::columnName(deducted) + "6:" +
                                             xlsx::columnName(deducted) + "7)");

    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The workbook reader gives a formula's text and not its result, so the totals can be compared
    // only after the office program has calculated them. The skip above leaves the earlier checks
    // in force.
    const auto sheets = officeSheets(file);
    ASSERT_EQ(sheets.size(), 12u);
    const auto& may = sheets.at("Май");
    const double total = std::stod(officeCell(may, 6, deducted)) + std::stod(officeCell(may, 7, deducted));
    EXPECT_NEAR(std::stod(officeCell(may, 8, deducted)), total, 0.001);
    EXPECT_EQ(officeCell(may, 8, loan), "50");
}

TEST(ExVedomost, ASecondExportAsksAndNoLeavesTheFileAsItWas)
{
    VedFirm v;
    ReportRun run = v.run({""}, false);
    const std::filesystem::path file = v.write(run);
    const std::string before = kb::testing::readFile(file);
    // The answer is queued before the export, because the question comes up inside write(). The
    // file's bytes are compared with those read earlier, which shows that a No leaves even an
    // unchanged sheet unwritten.
    prompter(v.f.z()).script({frame::Answer::No});
    ReportRun again = v.run({""}, false);
    EXPECT_TRUE(v.write(again).empty());
    EXPECT_EQ(prompter(v.f.z()).shown().back().text, VedAskAgain);
    EXPECT_EQ(kb::testing::readFile(file), before);

    // Held open by an office program: refused, the file stays.
    std::ofstream(file.parent_path() / ".~lock.Vedomost.xlsx#") << "x";
    ReportRun locked = v.run({""}, false);
    // VedFirm::run checks the layout name but doesn't store it, so it is set here before the run
    // goes to excelOutput.
    locked.cRep = "report\\VedZapl";
    EXPECT_FALSE(excelOutput(v.f.z(), locked, {}));
    EXPECT_EQ(prompter(v.f.z()).shown().back().text, xlsx::lockedMessage(file));
    EXPECT_EQ(kb::testing::readFile(file), before);
}

TEST(ExVedomost, TwoUnitsWithTheirTotalsAndTheGrandTotalCountingEachPersonOnce)
{
    VedFirm v;
    ReportRun run = v.run({"", "_1", "_12"}, true);
    const std::filesystem::path file = v.write(run);
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    xlsx::Sheet s = wb.sheet(4);
    // Each unit takes a heading row, its persons and a total: rows 6 to 8 for _1 and 9 to 11 for
    // _12. Row 12 is the grand total. The person of _12 isn't repeated under _1, although the key
    // _12 begins with _1.
    const std::vector<std::string> b = {s.text(6, 2), s.text(7, 2), s.text(8, 2), s.text(9, 2), s.text(10, 2), s.text(11, 2)};
    EXPECT_EQ(b, (std::vector<std::string>{"Звено _1", "8001010001", "Общо:", "Звено _12", "8001010002", "Общо:"}));
    const int net = columnOf(s, "За получаване");
    // A unit's total covers only its own person rows, here row 7 to row 7.
    EXPECT_EQ(s.value(8, net).text, "SUM(" + xlsx::columnName(net) + "7:" + xlsx::columnName(net) + "7)");
    EXPECT_EQ(s.value(12, net).kind, xlsx::CellValue::Kind::Formula);
    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto may = officeSheets(file).at("Май");
    // The grand total must equal rows 7 and 10, the two persons. Adding the unit totals in rows 8
    // and 11 as well would count each person twice.
    const double persons = std::stod(officeCell(may, 7, net)) + std::stod(officeCell(may, 10, net));
    EXPECT_NEAR(std::stod(officeCell(may, 12, net)), persons, 0.001);
    EXPECT_EQ(officeCell(may, 8, net), officeCell(may, 7, net));
}

// A leave-list cursor as kind 12 hands it over.
data::Cursor leaveRows(char list)
{
    using dbf::FieldDef;
    data::Cursor c("wzVed", data::makeFields({FieldDef::C("egn", 10), FieldDef::C("zkname", 20), FieldDef::C("zktate", 20),
                                              FieldDef::C("zkfamil", 20), FieldDef::C("ime", 62), FieldDef::N("dniotp", 3, 0),
                                              FieldDef::N("dnirazh", 3, 0), FieldDef::N("dni", 3, 0), FieldDef::C("god", 4),
                                              FieldDef::N("suma", 11, 2), FieldDef::N("pnsr", 6, 2), FieldDef::N("ozmr", 6, 2),
                                              FieldDef::N("tzp", 6, 2), FieldDef::N("zd1", 6, 2), FieldDef::N("zd2", 6, 2),
                                              FieldDef::N("pkbr", 6, 2), FieldDef::N("upfr", 6, 2), FieldDef::N("zzor", 6, 2),
                                              FieldDef::N("frz", 6, 2), FieldDef::N("ozm", 6, 2), FieldDef::N("pkb", 6, 2),
                                              FieldDef::N("upf", 6, 2), FieldDef::N("zzo", 6, 2)}));
    data::Record& r = c.append();
    r.set("egn", std::string("8001010001"));
    r.set("zkname", std::string("Иван"));
    r.set("zktate", std::string("Петров"));
    r.set("zkfamil", std::string("Иванов"));
    r.set("ime", std::string("Иван Петров Иванов"));
    // 20 days less the 5 used gives the 15 that lists S and D show in column 6.
    r.set("dniotp", 20.0);
    r.set("dnirazh", 5.0);
    r.set("dni", 3.0);
    r.set("god", std::string("2023"));
    r.set("suma", 333.33);
    // The rates are stored in two sets of fields with equal values, such as pnsr and frz, so the
    // expected amounts don't depend on which set a list reads. The 18.2 % of the first
    // contribution is 14.3 + 3.5 + 0.4.
    for (const char* p : {"pnsr", "frz"})
        r.set(p, 14.3);
    for (const char* p : {"ozmr", "ozm"})
        r.set(p, 3.5);
    r.set("tzp", 0.4);
    for (const char* p : {"pkbr", "pkb"})
        r.set(p, 0.6);
    for (const char* p : {"upfr", "upf"})
        r.set(p, 2.8);
    for (const char* p : {"zzor", "zzo"})
        r.set(p, 4.8);
    (void)list;
    return c;
}

TEST(ExOtpuski, TheThreeListsTitlesColumnsAndRoundedContributions)
{
    SmallFirm f({employee("8001010001", "_1", "Първи")});
    struct Case {
        char list;
        const char* title;
        bool landscape;
        int lastNumber; // the last column's number in row 5
        const char* contributions; // G..K, or F..J for M
    };
    // 333.33 × 18.2 % = 60.67 (60.66606); × 0.6 % = 2.00; × 2.8 % = 9.33; × 4.8 % = 16.00.
    const Case cases[] = {
        {'S', "Списък с неизползваните годишни отпуски за 2023г. към 01.01.2024 г.", true, 11, "333.33 60.67 2 9.33 16"},
        {'D', "Списък с неизползваните годишни отпуски за 2023г.", false, 6, ""},
        {'M', "Списък за ползваните отпуски за минал период през Май 2024 г.", true, 11, "333.33 60.67 2 9.33 16"},
    };
    for (const Case& c : cases) {
        ReportRun run;
        // The run holds its cursor through a shared pointer, so each case gets rows of its own and
        // nothing carries over to the next list.
        run.cursor = std::make_shared<data::Cursor>(leaveRows(c.list));
        run.vars.set("cRu", std::string("2023"));
        ExcelResult r = Ex_Otpuski(f.z(), run, std::string("report\\OldOtp_") + c.list);
        ASSERT_TRUE(r.sheet);
        const xlsx::NewSheet& s = *r.sheet;
        EXPECT_EQ(s.at(1, 1)->value.text, c.title) << c.list;
        EXPECT_EQ(r.landscape, c.landscape) << c.list;
        // List M has ten columns, yet its last one bears the number 11 in row 5, so the position
        // and the printed number are checked separately.
        const int last = c.list == 'M' ? 10 : c.list == 'S' ? 11 : 6;
        EXPECT_EQ(s.at(5, last)->value.number, c.lastNumber) << c.list;
        EXPECT_EQ(s.at(7, 3)->value.text, "Общо") << c.list;
        if (*c.contributions) {
            // Five neighbouring cells are read: the amount and the four contributions. List M has
            // them one column further left, from column 6, and D has none.
            const int from = c.list == 'M' ? 6 : 7;
            std::string got;
            for (int col = from; col < from + 5; ++col)
                got += (got.empty() ? "" : " ") + num(s.at(6, col)->value.number);
            EXPECT_EQ(got, c.contributions) << c.list;
        }
        // Row 7 is the total row. A null cell pointer means that no cell was made there at all,
        // which is stricter than an empty text.
        if (c.list == 'M')
            EXPECT_EQ(s.at(7, 5), nullptr); // no sum under the year
        else
            EXPECT_EQ(s.at(6, 6)->value.number, 15);
        const std::filesystem::path file = saveExcel(f.z(), r, {});
        EXPECT_EQ(file.filename().string().rfind(std::string("OldOtp_") + c.list + "_", 0), 0u);
    }
}

// A column's expression may be a comma-separated list. "zkName,zkTate,zkFamil" fills columns 2, 3
// and 4 of a person's row, and its heading in row 3 is merged over the same three. The single
// expression of the first column makes no merge, so exactly one is expected.
TEST(ExSpis, AColumnOfThreeExpressionsFillsThreeCells)
{
    SmallFirm f({employee("8001010001", "_1", "Първи")});
    ReportRun run;
    // The export gets a copy of the person cursor, so it works apart from the one the form holds.
    run.cursor = std::make_shared<data::Cursor>(*f.z().wzPerson);
    const std::vector<SpisColumn> columns = {{"ЕГН", "zpEgn"}, {"Адрес", "zkName,zkTate,zkFamil"}};
    ExcelResult r = Ex_Spis(f.z(), run, columns, false);
    const xlsx::NewSheet& s = *r.sheet;
    EXPECT_EQ(s.at(3, 2)->value.text, "Адрес");
    ASSERT_EQ(s.merges.size(), 1u);
    EXPECT_EQ(s.merges[0], (xlsx::Range{3, 2, 3, 4}));
    EXPECT_EQ(s.at(5, 1)->value.text, "8001010001");
    EXPECT_EQ(s.at(5, 2)->value.text, "Първи");
    EXPECT_EQ(s.at(5, 4)->value.text, "Иванов");
    EXPECT_EQ(s.at(1, 1)->value.text.rfind("Списъчен състав на фирма ", 0), 0u);
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

// February 2024 (leap; Monday to Friday working) with the absence kinds'
// one-letter codes.
struct February {
    Firm firm{Period{.year = 2024, .month = 2}};
    // Prepares the tables before open() and the letters after it, since the letters go into the
    // kinds held by the opened form. With shifts set, an extra insured kind "16" is added first.
    explicit February(bool shifts = false)
    {
        // Summed working time among the insured kinds picks the shift template.
        if (shifts)
            firm.add("zVidOsig", {{"zvKod", Value(std::string("16"))}, {"zvIme", Value(std::string("Сумирано"))}});
        for (auto [key, text] : {std::pair{"", "Проба ООД"}, {"_1", "Администрация"}, {"_12", "Склад"}})
            firm.add("zTree", {{"ztKey", Value(std::string(key))}, {"ztText", Value(std::string(text))},
                                {"ztSort", Value(std::string(*key ? key : "zzzzzz"))}});
        firm.open();
        firm.z().oOb->Mesec[1] = "Февруари";
        // Every other absence kind of the fixture gets "Д".
        frame::RekN& n = *firm.z().oN;
        // The general "Д" has to be written before the four specific letters below, or it would
        // overwrite them. F76 and Ots run in parallel, one entry for each absence kind; an entry
        // with no kind in Ots gets no letter.
        for (std::size_t k = 0; k < n.F76.size(); ++k)
            if (n.Ots[k])
                n.F76[k] = "Д";
        letter("010", "Б");
        letter("020", "О");
        letter("030", "Н");
        letter("031", "Н");
    }
    // Sets one kind's letter. SeekKod counts from 1 and F76 from 0, hence the subtraction; the
    // code must therefore be one of the fixture's absence kinds.
    void letter(const char* code, const char* l)
    {
        frame::RekN& n = *firm.z().oN;
        n.F76[static_cast<std::size_t>(n.SeekKod(code) - 1)] = l;
    }
    frame::ZFormc& z() { return firm.z(); }
};

// One character for each day of the month, with a space for a day outside employment. A leaving
// date earlier than the hire date means a gap between two employments: left on the 10th and back
// on the 20th leaves days 11 to 19 blank, nine spaces, while both dates themselves still get a
// letter.
TEST(Forma76, DayLetters)
{
    struct Case {
        const char* name;
        Date post, nap;
        std::vector<payroll::Line> absences;
        const char* letters; // 29 days, Thursday 1 February first
    };
    const Case cases[] = {
        {"whole month", ymd(2020, 1, 6), {}, {}, "ХХННХХХХХННХХХХХННХХХХХННХХХХ"},
        {"sick Friday to Monday: the weekend is Latin H", ymd(2020, 1, 6), {},
         {absence("010", 2, ymd(2024, 2, 9), ymd(2024, 2, 12))}, "ХХННХХХХБHHБХХХХННХХХХХННХХХХ"},
        {"left on the 10th, back on the 20th", ymd(2024, 2, 20), ymd(2024, 2, 10), {}, "ХХННХХХХХН         ХХХХННХХХХ"},
        {"left on the 23rd, back on 3 March", ymd(2024, 3, 3), ymd(2024, 2, 23), {}, "ХХННХХХХХННХХХХХННХХХХХ      "},
        {"hired on the 14th", ymd(2024, 2, 14), {}, {}, "             ХХХННХХХХХННХХХХ"},
    };
    for (const Case& c : cases) {
        // A new firm for each case, so that one person's absences can't reach the next case.
        February f;
        Person p = employee("8001010001", "_1", "Първи");
        p.post = c.post;
        p.nap = c.nap;
        for (const payroll::Line& l : c.absences)
            p.akn.push_back(l);
        const std::size_t row = f.firm.addPerson(p);
        // f_76L receives only the form and the two dates, so the person's month has to be computed
        // first for the absences to be there.
        f.firm.compute(row);
        EXPECT_EQ(f_76L(f.z(), c.post, c.nap), c.letters) << c.name;
    }
}

TEST(Forma76, CursorCountsAndTheDefinitionCheck)
{
    February f;
    Person sick = employee("8001010001", "_12", "Болен");
    sick.akn.push_back(absence("010", 2, ymd(2024, 2, 9), ymd(2024, 2, 12)));
    // Left on 23 February and returns on 3 March, so still belongs to February's list although the
    // current hire date lies after the month.
    Person back = employee("8001010002", "_1", "Върнал");
    back.post = ymd(2024, 3, 3);
    back.nap = ymd(2024, 2, 23);
    Person civil = employee("8001010003", "_1", "Граждански");
    civil.vidOsig = "14";
    for (const Person& p : {sick, back, civil})
        f.firm.addPerson(p);
    ReportRun run;
    run.wrzTree = units({"", "_1", "_12"});
    ASSERT_EQ(Make_Forma76(f.z(), run), "report\\Forma76");
    std::string listed;
    // Each row is noted as unit key, colon and the last two digits of the EGN. The key is trimmed
    // because the field has a fixed width. The person of _12 is expected under _1 too, as this
    // list takes a unit together with those below it.
    for (const data::Record& r : *run.cursor)
        listed += std::string(text::trim(frame::textOf(r, "ztKey"))) + ":" + frame::textOf(r, "zpEgn").substr(8) + " ";
    // Ordered by the units' sort keys (the root last); the civil contract is left out.
    EXPECT_EQ(listed, "_1:01 _1:02 _12:01 :01 :02 ");
    const data::Record& s = (*run.cursor)[0];
    EXPECT_EQ(frame::numericOf(s, "Sm_B"), 2);
    EXPECT_EQ(frame::numericOf(s, "Sm_N"), 8); // 6 weekend days as "Н" and the two Latin "H"

    // One absence kind without a letter is enough to refuse the whole form: no layout name comes
    // back and the user gets the message.
    f.letter("020", "");
    ReportRun bad;
    bad.wrzTree = units({""});
    EXPECT_EQ(Make_Forma76(f.z(), bad), "");
    EXPECT_EQ(static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).shown().back().text, MsgBadAbsenceDefinition);
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

// Puts both templates into Empty/NewData beside the firm's folder, and has to run before
// Ex_Forma76. Existing copies are overwritten, because copy_file would otherwise throw on a second
// call.
void copyTemplates(const frame::ZFormc& z)
{
    const auto to = z.firmFolder.parent_path() / "Empty" / "NewData";
    std::filesystem::create_directories(to);
    for (const char* f : {"Forma76.xlsx", "Forma76S.xlsx"})
        std::filesystem::copy_file(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData" / f, to / f,
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(ExForma76, TheMonthSheetFromTheTemplate)
{
    February f;
    copyTemplates(f.z());
    for (Person p : {employee("8001010001", "_1", "Първи"), employee("8001010002", "_12", "Втори")}) {
        // February 2024 has 29 days, 8 of them on weekends, which leaves 21. The test sets the
        // figure by hand, and the two persons give the 42 expected at its end.
        p.month.push_back({"OtrabDni", Value(21.0)}); // as the month's save stores it
        f.firm.addPerson(p);
    }
    ReportRun run;
    run.wrzTree = units({""});
    ASSERT_EQ(Make_Forma76(f.z(), run), "report\\Forma76");
    auto result = Ex_Forma76(f.z(), run, false);
    ASSERT_TRUE(result);
    const std::filesystem::path file = saveExcel(f.z(), *result, {});
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    ASSERT_EQ(wb.sheetCount(), 13u);
    EXPECT_EQ(wb.sheetNames()[0], "Януари");
    EXPECT_EQ(wb.sheetNames()[12], "f76");
    EXPECT_EQ(wb.activeSheet(), 1u);
    xlsx::Sheet s = wb.sheet(1);
    EXPECT_EQ(s.text(2, 1), "Предприятие: " + f.z().oOb->FirmNm);
    EXPECT_EQ(s.text(3, 6), "ПРИСЪСТВЕНА ФОРМА за месец Февруари 2024 г.");
    // Day d stands in column d + 3, so day 1 is in column 4 and day 29 in column 32. The columns
    // of days 30 and 31 remain but must be empty in February.
    EXPECT_EQ(s.text(8, 32), "29");
    EXPECT_EQ(s.text(8, 33), ""); // days 30 and 31 emptied
    EXPECT_EQ(s.text(8, 34), "");
    EXPECT_EQ(s.text(9, 4), "Чт");
    // Day colours: a working day, a Saturday; no colour past the month.
    EXPECT_EQ(s.fillColour(8, 4), xlsx::paletteColour(43));
    EXPECT_EQ(s.fillColour(8, 6), xlsx::paletteColour(44));
    EXPECT_EQ(s.fillColour(8, 33), std::nullopt);
    EXPECT_EQ(s.text(9, 7), "Нд");
    EXPECT_EQ(s.text(10, 2), "Първи Петров Иванов");
    EXPECT_EQ(s.text(10, 4), "Х");
    EXPECT_EQ(s.text(10, 6), "Н");
    EXPECT_EQ(s.text(11, 1), "2");
    EXPECT_EQ(s.text(13, 2), "Общо за предприятието:");
    // Column 35 is AI. The range starts at the first person's row and runs to row 12, directly
    // above the total, and only rows with a positive number in column A are added.
    EXPECT_EQ(s.value(13, 35).text, "SUMIF(A10:A12,\">0\",AI10:AI12)");
    EXPECT_EQ(s.value(13, 46).kind, xlsx::CellValue::Kind::Empty); // 11 columns, AI to AS
    EXPECT_EQ(s.text(16, 2).rfind("Х - отработен ден", 0), 0u); // the template's rows moved down
    // The form itself is untouched.
    EXPECT_EQ(wb.sheet(12).text(3, 6), "ПРИСЪСТВЕНА ФОРМА за месец ....................... 200.. г.");

    // Written again: asked first; No keeps the file.
    const std::string before = kb::testing::readFile(file);
    // The No must be queued before the second export. Ex_Forma76 then returns an empty result, so
    // there is nothing to pass to saveExcel.
    static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).script({frame::Answer::No});
    EXPECT_FALSE(Ex_Forma76(f.z(), run, false));
    EXPECT_EQ(static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).shown().back().text,
              forma76AskAgain("Февруари"));
    EXPECT_EQ(kb::testing::readFile(file), before);

    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto feb = officeSheets(file).at("Февруари");
    EXPECT_EQ(officeCell(feb, 13, 35), "42"); // 21 worked days each
}

// The firm has summed working time, so the workbook comes from the shift template, recognisable by
// its sheet "Разнасяне". Its totals reach column 53, BA, where the ordinary form stops at AS.
TEST(ExForma76, ShiftWorkbookWithTwoUnitsTotalsAIToBA)
{
    February f(true);
    copyTemplates(f.z());
    for (const Person& p : {employee("8001010001", "_1", "Първи"), employee("8001010002", "_12", "Втори")})
        f.firm.addPerson(p);
    ReportRun run;
    run.wrzTree = units({"", "_1", "_12"});
    ASSERT_EQ(Make_Forma76(f.z(), run), "report\\Forma76");
    auto result = Ex_Forma76(f.z(), run, true);
    ASSERT_TRUE(result);
    const std::filesystem::path file = saveExcel(f.z(), *result, {});
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    EXPECT_EQ(wb.sheetNames().front(), "Януари");
    EXPECT_TRUE(wb.findSheet("Разнасяне"));
    xlsx::Sheet s = wb.sheet(*wb.findSheet("Февруари"));
    // Unit _1, its person, its total; unit _12, its person, its total; the firm's total.
    const std::vector<std::string> b = {s.text(10, 2), s.text(11, 2), s.text(12, 2), s.text(13, 2), s.text(14, 2),
                                        s.text(15, 2), s.text(17, 2)};
    // Under _1 stands only its own person, although the key _12 begins with _1, so the sheet shows
    // each person once.
    EXPECT_EQ(b, (std::vector<std::string>{"Звено _1", "Първи Петров Иванов", "Общо:", "Звено _12",
                                           "Втори Петров Иванов", "Общо:", "Общо за предприятието:"}));
    for (const int row : {12, 15}) {
        EXPECT_EQ(s.value(row, 53).kind, xlsx::CellValue::Kind::Formula) << row; // BA
        EXPECT_EQ(s.value(row, 54).kind, xlsx::CellValue::Kind::Empty) << row;
    }
    EXPECT_EQ(s.text(11, 79), "_1"); // CA: the unit key
    EXPECT_EQ(s.text(11, 80), "8001010001");
}

} // namespace
} // namespace kb::reports

#include "platform/number.h"
#include "report/layout.h"
#include "reports/civil_documents.h"
#include "report/slvo.h"
#include "reports/staff_list.h"

namespace kb::reports {
namespace {

using namespace test;

// Reads the layouts straight from the source tree, while GoldenPages takes them from the build
// folder. Only loading is tested here, not what a page looks like.
TEST(Documents, TheLayoutsOfTheKindsRead)
{
    const report::LayoutLibrary lib(std::filesystem::path(KB_SOURCE_DIR) / "report" / "layouts");
    for (const char* l : {"Forma76", "VedZspd", "Shtatno", "BankDec", "GrDogSka", "GrDogS06", "GrDogS09", "GrDogS14",
                          "GrDogS15", "GrDogBel", "GrDogBel08", "GrDogBel13", "SlBelPD", "UdoBanki", "SlBelMes",
                          "SlBelMes07", "Dek_Gvrs", "Dekl6_07", "Dekl6_07G", "DeklBezr", "DeklBezr06", "DeklBezr07", "HroGrDg", "GrDogBlG", "GrDogBlG06", "GrDogBlG13",
                          "GrDogBlG15", "Ch_NKPD"})
        EXPECT_NO_THROW(lib.load(l)) << l;
}

TEST(Documents, CivilContractLayoutsByYear)
{
    struct Case {
        int kind, year;
        Date account;
        const char* layout;
    };
    // A layout stays in use until the next one starts: for kind 21 the year 2010 still gets
    // GrDogS09, and for kind 20 the year 2011 gets GrDogBel08. The account date is left empty
    // where it has no influence on the expected result.
    const Case cases[] = {
        {21, 2005, {}, "report\\GrDogSka"},
        {21, 2006, {}, "report\\GrDogS06"},
        {21, 2010, {}, "report\\GrDogS09"},
        {21, 2013, {}, "report\\GrDogS13"},
        {21, 2014, ymd(2015, 1, 10), "report\\GrDogS15"}, // the account date's year decides from 2014
        {21, 2014, ymd(2014, 12, 10), "report\\GrDogS14"},
        {20, 2005, {}, "report\\GrDogBel"},
        {20, 2011, {}, "report\\GrDogBel08"},
        {20, 2012, {}, "report\\GrDogBel12"},
        {20, 2016, {}, "report\\GrDogBel13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(civilLayout(c.kind, c.year, c.account), c.layout) << c.kind << " " << c.year;
    EXPECT_EQ(slBelMesLayout(2004), "report\\SlBelMes");
    EXPECT_EQ(slBelMesLayout(2006), "report\\SlBelMes06");
    EXPECT_EQ(slBelMesLayout(2016), "report\\SlBelMes07");
}

// Two payments fall in May, 300 on the 10th and 500 on the 20th. The account is for the second:
// nGrDogSum holds the part for the first, and the amount in words is the month's sum less that
// part, rounded to two decimals.
TEST(Documents, AccountOfTheSecondOfTwoCivilContractPayments)
{
    Person civil = employee("8001010001", "_1", "Граждански");
    civil.vidOsig = "14";
    civil.akn = {line(" 90", {{9, Value(ymd(2024, 5, 10))}, {11, Value(300.0)}}),
                 line(" 90", {{9, Value(ymd(2024, 5, 20))}, {11, Value(500.0)}})};
    civil.aku = {};
    SmallFirm f({civil});
    f.z().Egn = "8001010001";
    f.z().Par = "_1";
    f.firm.compute(0);
    // Taken before GrDog runs, both to work out the second payment and to prove later that the
    // month's sum was put back.
    const double whole = f.z().oSm->GrDogSum;
    ReportRun run;
    run.nSpr = 21;
    EXPECT_EQ(GrDog(f.z(), run, {ymd(2024, 5, 1), ymd(2024, 5, 31), false, false}), "report\\GrDogS15");
    const double first = run.vars.find("nGrDogSum")->asNumber();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, whole);
    EXPECT_EQ(frame::textOf((*run.cursor)[0], "DaSePl"), report::Slvo(kb::roundHalfAway(whole - first, 2), 2024, 5));
    // The month stands whole again afterwards.
    EXPECT_EQ(f.z().oSm->Broj_N, 2);
    EXPECT_DOUBLE_EQ(f.z().oSm->GrDogSum, whole);

    // Without a selected person nothing is printed.
    f.z().Egn.clear();
    ReportRun none;
    none.nSpr = 21;
    EXPECT_EQ(GrDog(f.z(), none, {}), "");
}

// The units form one branch, _1, _12 and _123, with _2 beside it. The same call is repeated while
// the selection and the firm's folder change, and the last two digits of each EGN show who was
// listed.
TEST(Documents, BankDeclarationOfAFirmWhoseUnitsSettleApart)
{
    SmallFirm f({employee("8001010001", "_1", "Първи"), employee("8001010002", "_12", "Втори"),
                 employee("8001010003", "_123", "Трети"), employee("8001010004", "_2", "Четвърти")});
    auto listed = [&] {
        ReportRun run;
        EXPECT_EQ(BankDec(f.z(), run, {}, ymd(2024, 6, 3)), "report\\BankDec");
        std::string out;
        for (const data::Record& r : *run.cursor)
            out += frame::textOf(r, "zpEgn").substr(8) + " ";
        return out;
    };
    f.z().Par = "_12";
    EXPECT_EQ(listed(), "01 02 03 04 "); // without DAN_EMI.DBF everyone
    // The file is created with no content: its presence alone switches the listing from everyone
    // to the selected branch.
    std::ofstream(f.z().firmFolder / "DAN_EMI.DBF") << "";
    // The selected unit and those below it: _12 and _123, not _1 above it.
    EXPECT_EQ(listed(), "02 03 ");
    // A unit with sub-units selected in the tree (Par stays empty): it and those below.
    f.z().Par.clear();
    f.z().SelUnit = "_1";
    EXPECT_EQ(listed(), "01 02 03 ");
    f.z().SelUnit.clear();
    EXPECT_EQ(listed(), "01 02 03 04 "); // nothing selected: everyone
}

// Unlike the attendance form, a unit here doesn't take in the persons of units below it: the
// person of _12 appears only under the root, as _12 itself isn't among the chosen units.
TEST(Documents, StaffListForTheSpreadsheetAndPrint)
{
    SmallFirm f({employee("8001010001", "_1", "Първи"), employee("8001010002", "_12", "Втори")});
    ReportRun run;
    run.wrzTree = units({"", "_1"});
    ASSERT_EQ(Shtatno(f.z(), run), "report\\Shtatno");
    std::string listed;
    for (const data::Record& r : *run.cursor)
        listed += std::string(text::trim(frame::textOf(r, "ztKey"))) + ":" + frame::textOf(r, "Egn").substr(8) + " ";
    // _1 takes its own person only; the root takes everyone.
    EXPECT_EQ(listed, "_1:01 :01 :02 ");
    ReportRun sheet;
    sheet.wrzTree = units({""});
    ASSERT_EQ(ShtatnoForSheet(f.z(), sheet), "report\\Shtatno");
    // The spreadsheet's version has the EGN in the field zpEgn, where the printed one has Egn.
    EXPECT_EQ(frame::textOf((*sheet.cursor)[0], "zpEgn"), "8001010001");
}

} // namespace
} // namespace kb::reports

#include "reports/declaration_kinds.h"

namespace kb::reports {
namespace {

// Fields left unset in the inputs, such as the identity card's number, must come out as rows of
// dots to be filled in by hand. The ninth digit of the EGN picks the gender of "Подписаната" and
// "живееща".
TEST(Declarations, GuaranteedReceivablesTexts)
{
    GvrsInputs in;
    in.name = "Мария Иванова";
    in.egn = "7501011234"; // ninth digit 3: a woman
    in.issued = *Date::fromYmd(2010, 5, 4);
    in.item = "1";
    in.from = *Date::fromYmd(2016, 3, 1);
    const std::string declarant = gvrsDeclarant(in, {"Проба ООД", "София", "ул. Шипка 5", "123456789"});
    EXPECT_EQ(declarant, "     Подписаната Мария Иванова, ЕГН 7501011234, лична карта № ........., издадена на "
                         "04.05.2010 г., от ........................., живееща в "
                         "............................................., представляваща Проба ООД, адрес София ул. "
                         "Шипка 5, БУЛСТАТ 123456789");
    // With the fund's contribution: " не " and no item; without it " т." and the item.
    const std::string with = gvrsText(in, {"Петър Петров", "8001010001", false, 0.2});
    // Only the part before " от Закона" is compared, so the rest of the wording can change without
    // breaking this check.
    EXPECT_EQ(with.substr(0, with.find(" от Закона")), "че лицето Петър Петров, ЕГН 8001010001 не притежава качества по чл. 7,");
    // The true flag changes the number's label from ЕГН to ЛНЧ, and the contribution of 0 selects
    // the wording with the item.
    const std::string without = gvrsText(in, {"Петър Петров", "8001010001", true, 0});
    EXPECT_EQ(without.substr(0, without.find(" от Закона")), "че лицето Петър Петров, ЛНЧ 8001010001 притежава качества по чл. 7, т.1");
    EXPECT_NE(without.find("считано от 01.03.2016 г. Декларацията"), std::string::npos);
}

// Neither kind returns a layout name, so nothing is printed, but lIzbor differs: false after the
// first and true after the second. The last message shown differs as well.
TEST(Declarations, KindsWhoseDialogsAreNotBuiltSaySoAndChangeNothing)
{
    SmallFirm f({employee("8001010001", "_1", "Първи")});
    f.z().Egn = "8001010001";
    ReportRun run;
    run.nSpr = 33;
    EXPECT_EQ(Dek_Gvrs(f.z(), run), "");
    EXPECT_FALSE(run.lIzbor);
    EXPECT_EQ(static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).shown().back().text, notBuiltMessage(33));
    ReportRun d6;
    d6.nSpr = 35;
    EXPECT_EQ(Dekl6Print(f.z(), d6), "");
    EXPECT_TRUE(d6.lIzbor); // no Zap_Dek6: said so, then the no-data message
    EXPECT_EQ(static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).shown().back().text, MsgNoDek6);
}

} // namespace
} // namespace kb::reports

#include "reports/statement_declaration.h"

namespace kb::reports {
namespace {

// Nine months of a person who worked to 15 March 2016: 20 working days a
// month, all worked, 1000 insurable.
std::vector<DeklRow> nineMonths(bool leaveDate)
{
    std::vector<DeklRow> rows;
    // Months are counted as year × 12 + month, so the loop crosses the new year without special
    // handling. The 1 is taken off before dividing because December would otherwise fall into the
    // next year: 2015 × 12 + 12 divided by 12 is 2016, but with 1 less it is 2015, month 12. The
    // range runs from July 2015 to March 2016.
    for (int p = 2016 * 12 + 3 - 8; p <= 2016 * 12 + 3; ++p) {
        DeklRow r;
        r.zaGod = (p - 1) / 12;
        r.zaMes = (p - 1) % 12 + 1;
        r.vidOsig = "01";
        r.rbDnMs = r.otDnMs = 20;
        r.income = 1000;
        r.rabVrem = 8;
        r.position = "Готвач";
        r.minWage = 420;
        if (leaveDate && r.zaMes == 3 && r.zaGod == 2016)
            r.dataNap = *Date::fromYmd(2016, 3, 15);
        rows.push_back(r);
    }
    return rows;
}

const std::vector<std::string> Months = {"Януари", "Февруари", "Март",     "Април",    "Май",      "Юни",
                                         "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};

// The rows go in oldest first and the table comes out newest first, so March 2016 is at index 0
// and July 2015 at index 8. The first free day is the one after leaving, 16 March. With a leave
// date present, no question is asked.
TEST(StatementDeclaration, ALeaverOfTheFifteenthOfMarch)
{
    kb::test::RecordingPrompter prompter;
    const DeklTable t = scanDekl(nineMonths(true), 2016, Months, prompter);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(t.found, 9);
    EXPECT_EQ(t.firstFree, *Date::fromYmd(2016, 3, 16));
    EXPECT_EQ(t.nBrN, 1);
    EXPECT_TRUE(t.lBaz);
    ASSERT_EQ(t.months.size(), 9u);
    EXPECT_EQ(t.months[0].Col1, "Март 2016");
    EXPECT_EQ(t.months[0].Col6, " 3");
    EXPECT_EQ(t.months[8].Col1, "Юли 2015");
}

// The year's first 30 unpaid days still count as insured, and months are charged in calendar
// order. January's 15 fit whole; February's 20 bring the sum to 35, so 5 go over and 15 stay
// within. Those 15 days are each valued at the minimum wage over the working days, 420 / 20 = 21,
// which adds 315 to the 1000 in both months.
TEST(StatementDeclaration, UnpaidLeaveBeyondThirtyDaysOfTheYear)
{
    kb::test::RecordingPrompter prompter;
    std::vector<DeklRow> rows = nineMonths(true);
    for (DeklRow& r : rows) {
        if (r.zaGod == 2016 && r.zaMes == 1)
            r.unpaidDays = 15;
        if (r.zaGod == 2016 && r.zaMes == 2) {
            r.unpaidDays = 20;
            r.otDnMs = 0;
        }
    }
    const DeklTable t = scanDekl(rows, 2016, Months, prompter);
    const DeklMonth& feb = t.months[1];
    EXPECT_EQ(feb.Col1, "Февруари 2016");
    EXPECT_EQ(feb.Col4, 5);       // 15 + 20 − 30
    EXPECT_EQ(feb.Col3, 0 - 5);   // its worked days less the uninsured ones
    EXPECT_NEAR(feb.Col5, 1000 + 420.0 / 20 * 15, 1e-9);
    const DeklMonth& jan = t.months[2];
    EXPECT_EQ(jan.Col4, 0);
    EXPECT_NEAR(jan.Col5, 1000 + 420.0 / 20 * 15, 1e-9);
}

TEST(StatementDeclaration, NoLeaveDateAsksAndNoEnds)
{
    kb::test::RecordingPrompter prompter;
    // Without a leave date the scan asks whether to go on. A No ends it with nothing found and
    // declined set, which tells this outcome from a person who simply has no months.
    prompter.script({frame::Answer::No});
    const DeklTable t = scanDekl(nineMonths(false), 2016, Months, prompter);
    EXPECT_EQ(t.found, 0);
    EXPECT_TRUE(t.declined);
    EXPECT_EQ(prompter.shown().back().text, AskDeklNoLeave);
}

} // namespace
} // namespace kb::reports

#include "annual/honorar.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "reports/civil_income.h"

namespace kb::reports {
namespace {

using namespace test;

// Adds one payment to the firm's Honorar table. CreateHon runs on each call, and the rows added
// earlier must survive it, as the tests add several in a row. Year and month are taken from the
// date ska, the month padded to two characters.
void addPayment(const std::filesystem::path& firm, const char* egn, const char* unit, Date ska, double sum)
{
    annual::CreateHon(firm);
    auto t = data::openTable(firm, "Honorar");
    data::Cursor c = data::readCursor(t, "Honorar");
    data::Record& r = c.append();
    r.set("God", std::to_string(ska.year()));
    r.set("Mes", text::padLeft(std::to_string(ska.month()), 2));
    r.set("zParent", std::string(unit));
    r.set("Egn", std::string(egn));
    r.set("VidOsg", std::string("14"));
    r.set("SkaDat", Value(ska));
    r.set("Suma", sum);
    data::appendRecord(t, r);
}

// For a single person the list shows that person's own unit key, _1, and the text "Общо", even
// though only the root was chosen. The 2023 payment lies outside the period and must be missing
// from both lists.
TEST(CivilIncome, ChronologyOfTheSelectedPersonShowsTheUnitTextTotal)
{
    SmallFirm f({employee("8001010001", "_1", "Първи"), employee("8001010002", "_12", "Втори")});
    addPayment(f.z().firmFolder, "8001010001", "_1", ymd(2024, 3, 10), 300);
    addPayment(f.z().firmFolder, "8001010001", "_1", ymd(2024, 4, 10), 200);
    addPayment(f.z().firmFolder, "8001010002", "_12", ymd(2024, 4, 12), 100);
    addPayment(f.z().firmFolder, "8001010002", "_12", ymd(2023, 4, 12), 100); // outside the period
    f.z().Egn = "8001010001";
    XroGr c;
    c.from = ymd(2024, 1, 1);
    c.to = ymd(2024, 12, 31);
    c.onlyPerson = true;
    ReportRun run;
    run.wrzTree = units({""});
    ASSERT_EQ(HroGrDg(f.z(), run, c, false), "report\\HroGrDg");
    ASSERT_EQ(run.cursor->size(), 2u);
    for (const data::Record& r : *run.cursor) {
        EXPECT_EQ(frame::trimmedOf(r, "ztText"), "Общо");
        EXPECT_EQ(frame::trimmedOf(r, "ztKey"), "_1");
    }
    c.onlyPerson = false;
    ReportRun all;
    all.wrzTree = units({"", "_1", "_12"});
    ASSERT_EQ(HroGrDg(f.z(), all, c, false), "report\\HroGrDg");
    // Each payment under every listed unit whose key begins its unit's: the
    // root and _1 take all three, _12 its own one.
    EXPECT_EQ(all.cursor->size(), 3u + 3u + 1u);
}

// From 2015 on, today's date alone selects the layout. Before that the second argument decides,
// with the same today giving GrDogBlG13 for 2013 and GrDogBlG06 for 2010.
TEST(CivilIncome, AnnualCertificateLayoutByTodaysDate)
{
    EXPECT_EQ(grDogBlGLayout(ymd(2015, 3, 1), 2013), "report\\GrDogBlG15"); // today decides, not the year
    EXPECT_EQ(grDogBlGLayout(ymd(2014, 6, 1), 2013), "report\\GrDogBlG13");
    EXPECT_EQ(grDogBlGLayout(ymd(2014, 6, 1), 2010), "report\\GrDogBlG06");
    EXPECT_EQ(grDogBlGLayout(ymd(2005, 6, 1), 2005), "report\\GrDogBlG");
}

} // namespace
} // namespace kb::reports

#include "report/paginate.h"
#include "report/text_metrics.h"
#include "reports/print_preview.h"

namespace kb::reports {
namespace {

using namespace test;

// The page dumps of the layouts of these kinds on the fixture firm.
TEST(Documents, GoldenPages)
{
    const report::FixedTextMetrics metrics;
    const report::LayoutLibrary layouts(std::filesystem::path(KB_BINARY_DIR) / "report");
    const PrintServices s{nullptr, &metrics, &layouts};
    // Takes the layout name from the run and passes on its variables, so cRep and cMesec have to
    // be in place before it is called.
    auto dump = [&](frame::ZFormc& z, ReportRun& run, const std::string& cursorName) {
        return report::dumpPages(
            paginateJob(z, {run.cRep, run.cSubject, run.nSpr, cursorName}, CursorRows(*run.cursor), s, &run.vars));
    };
    {
        // The block keeps this February firm apart from the May firm that the next two documents
        // share.
        February f;
        f.z().oOb->FirmNm = "Проба ООД";
        Person sick = employee("8001010001", "_1", "Иван");
        sick.akn.push_back(absence("010", 2, ymd(2024, 2, 9), ymd(2024, 2, 12)));
        f.firm.addPerson(sick);
        ReportRun run;
        run.wrzTree = units({""});
        run.vars.set("cMesec", std::string("Февруари'2024г."));
        run.cRep = Make_Forma76(f.z(), run);
        ASSERT_EQ(run.cRep, "report\\Forma76");
        expectGolden(dump(f.z(), run, "wzVed"), "forma76.txt");
    }
    SmallFirm f({employee("8001010001", "_1", "Иван"), employee("8001010002", "_12", "Мария")});
    f.z().oOb->FirmNm = "Проба ООД";
    {
        ReportRun run;
        run.wrzTree = units({"", "_1", "_12"});
        run.vars.set("cMesec", std::string("Май'2024г."));
        ASSERT_EQ(Shtatno(f.z(), run), "report\\Shtatno");
        expectGolden(dump(f.z(), run, "wzVed"), "shtatno.txt");
    }
    {
        ReportRun run;
        run.vars.set("cMesec", std::string("Май'2024г."));
        BDecData d;
        d.bank = "Банка ДСК";
        d.bearer = "Петър Петров";
        d.position = "куриер";
        d.egn = "7001010000";
        d.idCard = "123456789";
        d.issuer = "МВР София";
        d.issued = ymd(2020, 1, 2);
        ASSERT_EQ(BankDec(f.z(), run, d, ymd(2024, 6, 3)), "report\\BankDec");
        expectGolden(dump(f.z(), run, "wzFish"), "bankdec.txt");
    }
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

// Adds one row to a table of the firm, first creating the table from its definition when it is
// missing. The new table is closed before it is opened again for writing. A column not named in
// values keeps what append() gives it.
void appendRow(const std::filesystem::path& firm, const char* table, const std::vector<std::pair<const char*, Value>>& values)
{
    if (!data::tableExists(firm, table))
        data::createTable(firm, data::tableDef(table)).close();
    auto t = data::openTable(firm, table);
    data::Cursor c = data::readCursor(t, table);
    data::Record& r = c.append();
    for (const auto& [k, v] : values)
        r.set(k, v);
    data::appendRecord(t, r);
}

TEST(CivilIncome, IncomeOfTwoKindsBefore2015IsWarnedAndTakenAsCivilContracts)
{
    Person civil = employee("8001010001", "_1", "Граждански");
    civil.vidOsig = "14";
    SmallFirm f({civil});
    const auto& firm = f.z().firmFolder;
    appendRow(firm, "zOkrazi", {{"zoKod", Value(std::string("01"))}, {"zoIme", Value(std::string("София"))}});
    appendRow(firm, "zKadri", {{"zkEgn", Value(std::string("8001010001"))}, {"zkName", Value(std::string("Граждански"))},
                               {"zkOkrag", Value(std::string("01"))}});
    appendRow(firm, "zDodGod", {{"God", Value(std::string("2013"))}, {"Mes", Value(std::string(" 5"))},
                                {"Egn", Value(std::string("8001010001"))}, {"VidOsig", Value(std::string("14"))}});
    addPayment(firm, "8001010001", "_1", ymd(2013, 5, 10), 300);
    addPayment(firm, "8001010001", "_1", ymd(2013, 6, 10), 200);
    {
        // The second payment is rent.
        auto t = data::openTable(firm, "Honorar");
        auto rows = data::readRows(t);
        // addPayment leaves VidDst unset, so the two kinds of income are written afterwards, to
        // the first and the last row by their record numbers. The enclosing block ends the table's
        // use before GrDogBlG reads it.
        data::replaceFields(t, rows.front().recno, {{"VidDst", Value(std::string("01"))}});
        data::replaceFields(t, rows.back().recno, {{"VidDst", Value(std::string("02"))}});
    }
    ReportRun run;
    // The expected layout follows the form's own clock and current year, not the 2013 passed in,
    // so the test doesn't depend on the day it is run.
    ASSERT_EQ(GrDogBlG(f.z(), run, 2013, "8001010001"), grDogBlGLayout(f.z().oOb->now().date, f.z().oOb->CurGod));
    EXPECT_EQ(static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).shown().back().text, MsgTwoIncomeKinds);
    EXPECT_TRUE(run.vars.find("ch2")->asLogical());
}

} // namespace
} // namespace kb::reports

namespace kb::reports {
namespace {

using namespace test;

// The staff list is built from the notices in crRtd, matched to the firm's persons. A person whose
// hire date differs between the two is left out, so of two persons one remains. The numeric code
// 2421001 is printed with a leading zero to fill eight digits.
TEST(Documents, StaffListFromTheNotices)
{
    SmallFirm f({employee("8001010001", "_1", "Първи"), employee("8001010002", "_1", "Втори")});
    frame::ZPbl& ob = *f.z().oOb;
    ob.TdDir = "C:\\TD";
    data::Cursor rtd("crRtd", data::makeFields({dbf::FieldDef::C("egn", 10), dbf::FieldDef::D("post"),
                                                dbf::FieldDef::N("nkp", 8), dbf::FieldDef::C("dlaj", 60)}));
    for (const auto& [egn, post] : {std::pair{"8001010001", ymd(2020, 1, 6)}, {"8001010002", ymd(2020, 2, 1)}}) {
        data::Record& r = rtd.append();
        r.set("egn", std::string(egn));
        r.set("post", Value(post));
        r.set("nkp", 2421001.0);
        r.set("dlaj", std::string("Счетоводител"));
    }
    ob.crRtd = rtd;
    // The Yes has to be queued before Shtatno is called.
    static_cast<kb::test::RecordingPrompter&>(f.z().prompter()).script({frame::Answer::Yes});
    ReportRun run;
    run.wrzTree = units({""});
    ASSERT_EQ(Shtatno(f.z(), run), "report\\Shtatno");
    // The second person's hire date differs between the two programs.
    ASSERT_EQ(run.cursor->size(), 1u);
    EXPECT_EQ(frame::textOf((*run.cursor)[0], "Egn"), "8001010001");
    EXPECT_EQ(frame::textOf((*run.cursor)[0], "Nkp"), "02421001");
    EXPECT_EQ(frame::trimmedOf((*run.cursor)[0], "Dlaj"), "Счетоводител");
}

} // namespace
} // namespace kb::reports
