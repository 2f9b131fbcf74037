/*
 * Checks that yearly figures and firm details reach the right cells of a statistical form. Each
 * test writes a small form to a temporary directory, opens it as a workbook, fills it and reads
 * the cells back from the open workbook without saving. The figures are found by the code printed
 * beside them, so the form is laid out from the same code lists that the filling uses.
 */
#include "annual/statistics_workbook.h"

#include <gtest/gtest.h>

#include "platform/xlsx.h"
#include "platform/xlsx_writer.h"
#include "tests/support/temp_dir.h"

namespace kb::annual {
namespace {

// A sheet TRUD with the form's code cells of 2012, code 1090 left out, and
// the values the form itself holds for 1000 (J) and 3100.
std::filesystem::path form2012(const kb::testing::TempDir& dir)
{
    // Column 7 or 9 holds a code and the columns after it take its figures. From row 13 on, 1020
    // falls in row 17, the row checked for category 2.
    xlsx::NewSheet t;
    t.name = "TRUD";
    int row = 13;
    for (int code : {1000, 1001, 1002, 1010, 1020, 1030, 1040, 1050, 1060, 1070, 1080, 1200, 1300})
        t.number(row++, 7, code);
    t.number(13, 10, 15000);
    t.number(84, 7, 1710);
    t.number(85, 7, 1720);
    row = 35;
    for (int code : personCodes(2012))
        t.number(row++, 9, code);
    row = 51;
    for (int code : wageCodes(2012))
        t.number(row++, 9, code);
    // Follows directly after the last wage code, so its row depends on the length of that list,
    // which must end before row 74.
    t.number(row, 9, 3100);
    t.number(row, 10, 14000);
    row = 74;
    for (int code : {1400, 1500, 1600, 3300})
        t.number(row++, 7, code);
    const auto file = dir.path() / "NF_2008.xlsx";
    xlsx::writeWorkbook(file, {t});
    return file;
}

TEST(AnnualStatisticsWorkbook, TrudByCode)
{
    kb::testing::TempDir dir;
    const auto file = form2012(dir);
    StatRow r;
    r.who = "7503120443";
    r.VidOsig = "01";
    r.category = 2;
    r.h = r.H = 8;
    r.OtDnMs = 21;
    r.items = 1;
    r.fund01 = 1000;
    r.fund03 = 50;
    // Same pay under kind 10, which belongs to 1400. Category 2 must therefore stay at 12000 and
    // not reach 24000, while the employer's 12 * 120 gives the 1440 of 3300.
    StatRow other = r;
    other.VidOsig = "10";
    other.employer = 120;
    std::map<int, std::vector<StatRow>> rows;
    std::map<int, StatCalendar> cal;
    static constexpr int Days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        rows[m] = {r, other};
        cal[m] = {21, Days[m - 1]};
    }
    const YearStatistics s = God_Stat(2012, rows, cal, 2012 * 12 + 12);
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    const std::vector<std::string> messages = fillTrud(wb, s, 2012);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Липсва код 1090 в статистическата форма.");
    xlsx::Sheet t = wb.sheet(0);
    EXPECT_EQ(t.value(13, 8).number, 1) << "twelve full months average to one person";
    EXPECT_EQ(t.value(17, 8).number, 1) << "category 2";
    EXPECT_EQ(t.value(17, 10).number, 12000);
    EXPECT_EQ(t.value(39, 10).number, 252) << "1910: the days worked";
    EXPECT_EQ(t.value(58, 10).number, 600) << "3180: fund 03";
    EXPECT_EQ(t.value(53, 10).number, 12000 + 15000 - 14000) << "3150 corrected by 1000's amount less 3100";
    EXPECT_EQ(t.value(74, 8).number, 1) << "1400: twelve twelfths";
    EXPECT_EQ(t.value(74, 10).number, 12000);
    EXPECT_EQ(t.value(77, 10).number, 1440) << "3300";
}

// The header sheets: filled once (Zagl_NF's identifier empty), the names
// stripped of Latin letters and signs, the address in the row its kind gives.
TEST(AnnualStatisticsWorkbook, Headers)
{
    kb::testing::TempDir dir;
    xlsx::NewSheet zagl, spr;
    zagl.name = "Zagl_NF";
    spr.name = "Spr_NF";
    const auto file = dir.path() / "NF.xlsx";
    xlsx::writeWorkbook(file, {zagl, spr});
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    // The mixed signs show what the cleaning keeps: brackets, the full stop and Latin letters go,
    // but the hyphen and the digit in the second name stay.
    const FirmHeader f{"123456789", "\"Демо\" ООД", "бул Витоша 1", "Иван Петров (Mgr.)", "Мария-Иванова 2",
                       "02 123", "a@b.bg", *Date::fromYmd(2013, 2, 1)};
    fillHeaders(wb, f);
    xlsx::Sheet z = wb.sheet(0), p = wb.sheet(1);
    EXPECT_EQ(z.text(5, 6), "123456789");
    EXPECT_EQ(z.text(52, 6), "01.02.2013");
    EXPECT_EQ(z.text(54, 4), "Иван Петров ");
    EXPECT_EQ(z.text(55, 4), "Мария-Иванова 2");
    EXPECT_EQ(p.text(7, 4), "ДЕМО ООД");
    EXPECT_EQ(p.text(21, 4), "БУЛ ВИТОША 1");
    EXPECT_EQ(p.text(31, 4), "A@B.BG");
    FirmHeader other = f;
    // Only the identifier differs, so a second filling that took effect would show as 999.
    other.Bulstat = "999";
    fillHeaders(wb, other);
    EXPECT_EQ(z.text(5, 6), "123456789") << "a filled workbook keeps its header";
}

} // namespace
} // namespace kb::annual
