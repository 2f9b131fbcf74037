// The sick-leave diary on a firm folder of its own, from the templates the
// build packed; LibreOffice reads the results where it is installed.

#include <gtest/gtest.h>

#include <filesystem>

#include "benefits/sick_diary.h"
#include "payroll/tests/fixture.h"
#include "platform/xlsx.h"
#include "tests/support/office_convert.h"
#include "tests/support/temp_dir.h"

namespace kb::benefits::test {
namespace {

namespace fs = std::filesystem;
using kb::testing::TempDir;
using payroll::test::ymd;

// The number a date cell holds, so that dates can be compared as plain values: 1 March 2016 is day
// 16861 from 1970 and gives 42430.
double serial(const Date& d)
{
    return static_cast<double>(d.days().time_since_epoch().count()) + 25569.0;
}

// Gives each test a temporary firm folder of its own, so no workbook or lock file passes from one
// test to another. The templates come from the firm made by the build.
class Diary : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests may rely on the
        // templates being there.
        if (payroll::test::Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        fs::create_directories(dir.path() / "Firm");
    }
    // The month is always March; only the year and the appendix 15 mode vary. The opening date is
    // a separate argument of open and need not fall in this period.
    DiaryPlace place(bool e15, int year = 2016) const
    {
        DiaryPlace p;
        p.firmFolder = dir.path() / "Firm";
        p.templateFolder = payroll::test::Firm::builtTemplate() / "NewData";
        p.e15 = e15;
        p.year = year;
        p.month = 3;
        p.monthName = "Март";
        p.firmName = "Демо ООД";
        return p;
    }
    // The issue date is copied from the start and the presentation date from the end. A test that
    // later changes to therefore leaves presented as it was.
    static DiaryRow row(std::string number, Date from, Date to, std::string oKod = "181")
    {
        DiaryRow r;
        r.incoming = "12";
        r.presented = to;
        r.issued = from;
        r.oKod = std::move(oKod);
        r.first = "Иван";
        r.middle = "";
        r.family = "Иванов";
        r.egn = "0041010000";
        r.number = std::move(number);
        r.from = from;
        r.to = to;
        return r;
    }
    TempDir dir;
};

// A sheet counts when it has the same OKod and ends on the day before the start. 2016 is a leap
// year, so for 1 March that day is 29 February. Two such sheets give no continuation, while one
// that ends on another day does not disturb a single match.
TEST(SickDiaryRules, ContinuationNeedsExactlyOneSheetEndingTheDayBefore)
{
    auto doc = [](std::string oKod, Date to, bool marked = false) {
        Document d;
        d.OKod = std::move(oKod);
        d.BolDo = to;
        if (marked)
            d.DataMark = ymd(2016, 2, 1);
        return d;
    };
    const Date start = ymd(2016, 3, 1);
    const struct {
        std::vector<Document> docs;
        bool continuation;
    } cases[] = {
        {{}, false},
        {{doc("181", ymd(2016, 2, 29))}, true},
        {{doc("181", ymd(2016, 2, 29), true)}, true},           // marked ones count too
        {{doc("183", ymd(2016, 2, 29))}, false},                // another kind
        {{doc("181", ymd(2016, 2, 28))}, false},                // a day between
        {{doc("181", ymd(2016, 2, 29)), doc("181", ymd(2016, 2, 29))}, false},
        {{doc("181", ymd(2016, 2, 29)), doc("181", ymd(2016, 3, 10))}, true},
    };
    // The index in the message tells which row of the table failed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(diaryContinuation(cases[i].docs, "181", start), cases[i].continuation) << i;
}

// Three runs write to the same month sheet. Each block finishes its diary before the next one
// opens the file, so every later run works from what was saved.
TEST_F(Diary, AYearWithoutAppendix15AppendsTheMonthsRows)
{
    const DiaryPlace p = place(false);
    {
        SickDiary d = SickDiary::open(p, ymd(2016, 4, 10));
        EXPECT_EQ(d.path(), p.firmFolder / "NOI" / "OpisBol_2016.xlsx");
        EXPECT_EQ(d.state(), SickDiary::State::Ready);
        EXPECT_FALSE(d.sheetExisted());
        DiaryRow a = row("А16000000001", ymd(2016, 3, 1), ymd(2016, 3, 5));
        a.middle = "Петров";
        a.kdDoc = "01;17;";
        d.write(a);
        // Has no middle name and no document codes: the full name must close up to a single blank,
        // and the formula in column 5 must come out empty.
        DiaryRow b = row("А16000000002", ymd(2016, 3, 6), ymd(2016, 3, 8));
        b.continuation = true;
        d.write(b);
        d.finish();
    }
    {
        // A second run in the month: the sheet is there, its rows follow.
        SickDiary d = SickDiary::open(p, ymd(2016, 4, 11));
        EXPECT_TRUE(d.sheetExisted());
        d.write(row("А16000000003", ymd(2016, 3, 20), ymd(2016, 3, 21)));
        d.finish();
    }
    {
        // Before July 2011 the end date is the return to work.
        SickDiary d = SickDiary::open(p, ymd(2011, 5, 2));
        d.write(row("А11000000004", ymd(2011, 4, 4), ymd(2011, 4, 9)));
        d.finish();
    }

    // The data starts in row 5, so the four writes of the three runs fill rows 5 to 8 and row 9
    // must be empty.
    xlsx::Workbook wb = xlsx::Workbook::open(p.firmFolder / "NOI" / "OpisBol_2016.xlsx");
    EXPECT_EQ(wb.sheetNames(), (std::vector<std::string>{"Март", "Макет", "Причини"}));
    EXPECT_EQ(wb.activeSheet(), 0u);
    const xlsx::Sheet s = wb.sheet(0);
    EXPECT_EQ(s.text(2, 1), wb.sheet(1).text(2, 1)); // the headers copied
    EXPECT_EQ(s.text(5, 1), "Първичен");
    EXPECT_EQ(s.text(5, 2), "Иван Петров Иванов");
    EXPECT_EQ(s.text(5, 3), "0041010000");
    EXPECT_EQ(s.text(5, 4), "А16000000001");
    // The stored cell is checked to be a formula here; its text needs a spreadsheet program to
    // work it out and is compared further down.
    EXPECT_EQ(s.value(5, 5).kind, xlsx::CellValue::Kind::Formula);
    EXPECT_EQ(s.text(5, 6), "01;17;");
    EXPECT_EQ(s.value(5, 7).number, serial(ymd(2016, 3, 1)));
    EXPECT_EQ(s.value(5, 8).number, serial(ymd(2016, 3, 5)));
    EXPECT_EQ(s.value(5, 9).number, 5);
    EXPECT_EQ(s.text(6, 1), "Продължение");
    EXPECT_EQ(s.text(6, 2), "Иван Иванов");
    EXPECT_EQ(s.text(7, 4), "А16000000003");
    EXPECT_EQ(s.value(8, 8).number, serial(ymd(2011, 4, 8)));
    EXPECT_EQ(s.value(8, 9).number, 5);
    EXPECT_TRUE(s.isEmpty(9, 4));

    // The skip comes this late so that the checks above run on every machine; those below need the
    // formulas calculated.
    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto sheets = kb::testing::officeSheets(p.firmFolder / "NOI" / "OpisBol_2016.xlsx");
    ASSERT_EQ(sheets.count("Март"), 1u);
    const auto& m = sheets.at("Март");
    EXPECT_EQ(kb::testing::officeCell(m, 5, 5), "Анкетен лист от медицинска експертиза\nДруги документи");
    EXPECT_EQ(kb::testing::officeCell(m, 6, 5), "");
    EXPECT_EQ(kb::testing::officeCell(m, 5, 7), "03/01/2016"); // a date, as the export writes raw dates
}

// One file serves all years, with a sheet for each. A row is looked up by its sheet number, so
// writing it again replaces it.
TEST_F(Diary, OneWorkbookWithAppendix15FindsASheetAgainByItsNumber)
{
    const DiaryPlace p = place(true);
    {
        SickDiary d = SickDiary::open(p, ymd(2016, 4, 10));
        EXPECT_EQ(d.path(), p.firmFolder / "NOI" / "OpisBol_P15.xlsx");
        DiaryRow a = row("А16000000001", ymd(2016, 3, 1), ymd(2016, 3, 5));
        d.write(a);
        DiaryRow b = row("А16000000002", ymd(2016, 3, 6), ymd(2016, 3, 8), "100"); // no reason code
        b.incoming = "3";
        d.write(b);
        // The first sheet again, as a second appendix of it writes it: in place.
        a.to = ymd(2016, 3, 4);
        a.continuation = true;
        d.write(a);
        d.finish();
    }
    {
        SickDiary d = SickDiary::open(p, ymd(2016, 4, 11));
        EXPECT_TRUE(d.sheetExisted());
        // A later run finds the row too and puts back the end of 5 March and the first mark, which
        // are the values expected below.
        d.write(row("А16000000001", ymd(2016, 3, 1), ymd(2016, 3, 5)));
        d.finish();
    }
    // Opening and finishing without a row is enough to make the sheet of a year. It goes in front,
    // so 2016 is at index 1 and the template sheet at 2.
    SickDiary::open(place(true, 2017), ymd(2017, 1, 9)).finish();

    xlsx::Workbook wb = xlsx::Workbook::open(p.firmFolder / "NOI" / "OpisBol_P15.xlsx");
    EXPECT_EQ(wb.sheetNames(), (std::vector<std::string>{"2017", "2016", "Макет", "Причини"}));
    const xlsx::Sheet s = wb.sheet(1);
    EXPECT_EQ(s.text(1, 1), wb.sheet(2).text(1, 1) + " Демо ООД за 2016 г.");
    // Sorted by the incoming number: 3 before 12.
    EXPECT_EQ(s.value(5, 1).number, 3);
    EXPECT_EQ(s.text(5, 5), "А16000000002");
    // OKod 100 yields no reason code, so this column stays empty, and so does the description that
    // the formula in column 10 shows below.
    EXPECT_TRUE(s.isEmpty(5, 11));
    EXPECT_EQ(s.value(6, 1).number, 12);
    EXPECT_EQ(s.text(6, 5), "А16000000001");
    EXPECT_EQ(s.value(6, 2).number, serial(ymd(2016, 3, 5)));
    EXPECT_EQ(s.value(6, 6).number, serial(ymd(2016, 3, 1)));
    EXPECT_EQ(s.text(6, 7), "Първичен");
    EXPECT_EQ(s.text(6, 11), "01");
    EXPECT_EQ(s.value(6, 12).number, 5);
    // Four writes of two sheet numbers leave two rows.
    EXPECT_TRUE(s.isEmpty(7, 5));
    EXPECT_EQ(wb.sheet(0).text(1, 1), wb.sheet(2).text(1, 1) + " Демо ООД за 2017 г.");
    for (int c = 1; c <= 12; ++c) // fitted, never narrower than the headers' columns
        EXPECT_GE(s.columnWidth(c), wb.sheet(2).columnWidth(c)) << c;
    EXPECT_GT(wb.sheet(2).columnWidth(10), 0);

    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto sheets = kb::testing::officeSheets(p.firmFolder / "NOI" / "OpisBol_P15.xlsx");
    ASSERT_EQ(sheets.count("2016"), 1u);
    const auto& y = sheets.at("2016");
    EXPECT_EQ(kb::testing::officeCell(y, 6, 10), "Общо заболяване");
    EXPECT_EQ(kb::testing::officeCell(y, 5, 10), "");
    EXPECT_EQ(kb::testing::officeCell(y, 6, 11), "01");
    EXPECT_EQ(kb::testing::officeCell(y, 6, 8), "03/01/2016");
}

TEST_F(Diary, HeldWorkbookMissingTemplateAndNoNumberColumn)
{
    // Held open by an office program: nothing is written.
    const DiaryPlace p = place(true);
    // Makes the workbook first, so that there is a file to hold and its bytes can be compared
    // afterwards.
    SickDiary::open(p).finish();
    const fs::path file = p.firmFolder / "NOI" / "OpisBol_P15.xlsx";
    const std::string before = kb::testing::readFile(file);
    // LibreOffice marks an open document by a file of this name beside it. Its presence is enough
    // here, whatever it contains.
    dir.write("Firm/NOI/.~lock.OpisBol_P15.xlsx#", "x");
    {
        SickDiary d = SickDiary::open(p);
        EXPECT_EQ(d.state(), SickDiary::State::ReadOnly);
        // Writing and finishing stay allowed in the read-only state; they must leave the file as
        // it was, byte for byte.
        d.write(row("А16000000001", ymd(2016, 3, 1), ymd(2016, 3, 5)));
        d.finish();
    }
    EXPECT_EQ(kb::testing::readFile(file), before);

    // No template: said with its path, and no workbook left.
    DiaryPlace none = place(false);
    none.templateFolder = dir.path() / "none";
    try {
        SickDiary::open(none);
        // Reached only when open does not throw; without it a missing exception would pass
        // unnoticed.
        FAIL() << "opened without a template";
    } catch (const DiaryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string(MsgDiaryNoTemplate) + (dir.path() / "none" / "OpisBol.xlsx").string() + ".");
    }
    EXPECT_FALSE(fs::exists(none.firmFolder / "NOI" / "OpisBol_2016.xlsx"));

    // Templates without the number header: without appendix 15 nothing is
    // written; with it the text-file run places its rows by column E (and
    // writes what has a column), the save writes none.
    const fs::path own = dir.path() / "own";
    fs::create_directories(own);
    for (const char* name : {"OpisBol.xlsx", "OpisBol_P15.xlsx"}) {
        xlsx::Workbook t = xlsx::Workbook::open(p.templateFolder / name);
        xlsx::Sheet m = t.sheet(*t.findSheet("Макет"));
        // Renames the header by which the number column is found, in the template sheet itself,
        // since new sheets take their headers from it.
        for (int c = 1; c <= 12; ++c)
            if (m.text(2, c).find("№ на болничния лист") != std::string::npos)
                m.setText(2, c, "Номер");
        t.save(own / name);
    }
    // Clears the workbook and the lock left from above. Otherwise the appendix 15 round would meet
    // the held file with its good headers and never use the altered templates.
    fs::remove_all(p.firmFolder / "NOI");
    for (const bool e15 : {false, true}) {
        DiaryPlace q = place(e15);
        q.templateFolder = own;
        SickDiary d = SickDiary::open(q);
        EXPECT_EQ(d.state(), SickDiary::State::NoNumber) << e15;
        d.write(row("А16000000001", ymd(2016, 3, 1), ymd(2016, 3, 5)));
        // The flag marks the text-file run. The plain write before it must leave nothing, so this
        // row is expected in row 5 and row 6 stays empty.
        if (e15)
            d.write(row("А16000000002", ymd(2016, 3, 1), ymd(2016, 3, 5)), true);
        d.finish();
        xlsx::Workbook wb = xlsx::Workbook::open(d.path());
        const xlsx::Sheet s = wb.sheet(0);
        EXPECT_EQ(s.text(5, 7), e15 ? "Първичен" : "") << e15;
        EXPECT_TRUE(s.isEmpty(5, 5)) << e15; // the number has no column to go to
        EXPECT_TRUE(s.isEmpty(6, 7)) << e15;
    }
}

} // namespace
} // namespace kb::benefits::test
