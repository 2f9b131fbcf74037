/*
 * Fills the shipped pension certificate with rows built in memory and reads the resulting cells
 * back as text. Each table test opens the template afresh, passes its rows to Fill_UP2 (table 4)
 * or Fill_UP3 (table 5), then checks row counts and cells by table, row and column. Rows are
 * counted from 1, so expected positions depend on the template's heading rows as well as on the
 * rows added. The last test checks the formatting of single values without a document.
 */
#include "annual/up_documents.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/docx.h"

namespace kb::annual {
namespace {

namespace fs = std::filesystem;

docx::Document shippedTemplate()
{
    // KB_BINARY_DIR comes from the build, so the template must already be in the build tree when
    // the tests run.
    return docx::Document::open(fs::path(KB_BINARY_DIR) / "Empty" / "NewData" / "WordDoc" /
                                "UDOSTOVERENIE_PENSIONIRANE_.docx");
}

Date d(int y, int m, int day) { return *Date::fromYmd(y, static_cast<unsigned>(m), static_cast<unsigned>(day)); }

// Mes stays 6 whatever the dates say, so a row's months need not agree with its period; the tests
// using it check numbers, dates, amounts and remarks.
Up2Row up2(const char* gr, Date from, Date to, double bruto)
{
    Up2Row r;
    r.Gr = gr;
    r.OtData = from;
    r.DoData = to;
    r.Bruto = bruto;
    r.Mes = 6;
    r.zdIme = "Счетоводител";
    return r;
}

// Rows from 1998 to 2004: the early groups and the total numbered 1 to 3
// with their remarks, the yearly rows numbered again from 1 (the benefit line
// after the first), the part-time month marked " - ", no remark at the end.
TEST(PensionDocument, IncomeTable)
{
    std::vector<Up2Row> rows = {up2(" 1", d(1998, 1, 1), d(1999, 6, 30), 1200000),
                                up2(" 2", d(1999, 7, 1), d(1999, 12, 31), 1300),
                                up2(" 3", d(2000, 1, 1), d(2004, 1, 31), 5000.5),
                                up2("20", d(2000, 1, 1), d(2000, 12, 31), 2000),
                                up2("20", d(2001, 1, 1), d(2001, 12, 31), 2500),
                                up2("50", d(2004, 1, 1), d(2004, 1, 31), 500.5)};
    // SocP adds the social accruals with their amount to the remark and Klas adds the
    // length-of-service words; the first row leaves both unset and gets the basic salary alone.
    rows[2].SocP = 12.5;
    rows[2].Klas = 1;
    rows[3].DniB = "Март-5 дни ";
    docx::Document doc = shippedTemplate();
    Fill_UP2(doc, rows);
    // The first entry stands in row 5. Three early entries take 3 rows each (5 to 13), the yearly
    // row with benefits takes 3 (14 to 16), the next yearly row 2 and the monthly one 2, which
    // ends at row 20.
    ASSERT_EQ(doc.rowCount(4), 20);
    const std::vector<std::pair<int, std::string>> first = {{5, " 1."}, {8, " 2."}, {11, " 3."},
                                                            {14, " 1."}, {17, " 2."}, {19, " - "}};
    for (const auto& [row, text] : first)
        EXPECT_EQ(doc.cell(4, row, 1), text) << row;
    EXPECT_EQ(doc.cell(4, 5, 3), "01.01.1998");
    EXPECT_EQ(doc.cell(4, 5, 8), "1200000.00");
    EXPECT_EQ(doc.cell(4, 11, 8), "5000.50");
    EXPECT_EQ(doc.cell(4, 15, 2), "Ползвани обезщетения от НОИ: Март-5 дни ");
    // rfind from position 0 compares the start of the cell only, so the amount in words may follow
    // freely.
    EXPECT_EQ(doc.cell(4, 20, 2).rfind("Словом: ", 0), 0u);
    EXPECT_EQ(doc.cell(4, 7, 1),
              "В брутното възнаграждение е включено:  основна заплата. Направени са дължимите вноски в ДОО. Спазени "
              "са изискванията на чл. 96 от ППЗП, чл. 9 ал. 1 и ал. 2 от КСО и чл. 46 от НПОС.");
    // Social accruals: one blank between "лв." and the closing sentence.
    EXPECT_EQ(doc.cell(4, 13, 1),
              "В брутното възнаграждение е включено:  основна заплата, прослужено време, социални начисления в "
              "размер на 12.50 лв. Направени са дължимите вноски в ДОО. Спазени са изискванията на чл. 96 от ППЗП, "
              "чл. 9 ал. 1 и ал. 2 от КСО и чл. 46 от НПОС.");
    EXPECT_EQ(doc.cell(4, 13, 2), "") << "the remark row is one merged cell";
}

Up3Row up3(char kod, double hours)
{
    Up3Row r;
    r.Kod = kod;
    r.RabVr = hours;
    r.OtData = d(2006, 1, 1);
    r.DoData = d(2006, 6, 30);
    r.Mes = 5;
    r.Dni = 3;
    r.Chas = 4;
    r.zdIme = "Касиер ";
    return r;
}

// A period with paid leave and incapacity: two absence lines, paid leave
// first; without overtime rows the spare period row goes and the overtime
// heading and its spare row stay; with one, both spare rows go.
TEST(PensionDocument, PeriodTable)
{
    docx::Document doc = shippedTemplate();
    std::vector<Up3Row> rows = {up3('0', 4)};
    rows[0].o1 = 10;
    rows[0].o2 = 3;
    const int before = doc.rowCount(5);
    Fill_UP3(doc, rows);
    // The period and its two absence lines add 3 rows and the removed spare takes 1 away.
    EXPECT_EQ(doc.rowCount(5), before + 3 - 1);
    EXPECT_EQ(doc.cell(5, 13, 1), "  1.");
    EXPECT_EQ(doc.cell(5, 13, 2), "Касиер раб.вр. - 4.00ч.");
    EXPECT_EQ(doc.cell(5, 13, 5), " 0");
    EXPECT_EQ(doc.cell(5, 13, 6), " 5");
    EXPECT_EQ(doc.cell(5, 13, 8), "4");
    EXPECT_EQ(doc.cell(5, 14, 1), " - през периода ползвани 10 дни платен отпуск признати за осигурителен стаж");
    EXPECT_EQ(doc.cell(5, 15, 1),
              " - през периода ползвани 3 дни временна неработоспособност признати за осигурителен стаж");
    EXPECT_EQ(doc.cell(5, 16, 2), "Извънреден труд от 01.01.2005 г.");

    docx::Document withOvertime = shippedTemplate();
    Up3Row o = up3('1', 4);
    o.Chas2005 = 12;
    Fill_UP3(withOvertime, {up3('0', 4), o});
    // One period row and one overtime row are added while two spares go, so the count ends where
    // it began.
    EXPECT_EQ(withOvertime.rowCount(5), before);
    EXPECT_EQ(withOvertime.cell(5, 14, 2), "Извънреден труд от 01.01.2005 г.");
    EXPECT_EQ(withOvertime.cell(5, 15, 1), "  2.");
    EXPECT_EQ(withOvertime.cell(5, 15, 5), "    12");
}

TEST(PensionDocument, RetStrWd)
{
    // The value holds its kind, a number and a text; then come width, decimals and trimming. 12.5
    // at width 8 with 2 decimals is five characters after three blanks, and trimming drops the
    // blanks. Text ignores the width.
    EXPECT_EQ(Ret_Str_Wd({RetStrValue::Logical, 0, ""}, 5, 0, false), "");
    EXPECT_EQ(Ret_Str_Wd({RetStrValue::Number, 12.5, ""}, 8, 2, false), "   12.50");
    EXPECT_EQ(Ret_Str_Wd({RetStrValue::Number, 12.5, ""}, 8, 2, true), "12.50");
    EXPECT_EQ(Ret_Str_Wd({RetStrValue::Text, 0, " abc "}, 8, 2, false), " abc ");
    EXPECT_EQ(Ret_Str_Wd({RetStrValue::Text, 0, " abc "}, 8, 2, true), "abc");
}

} // namespace
} // namespace kb::annual
