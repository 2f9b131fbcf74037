#include <gtest/gtest.h>

#include "platform/xlsx.h"
#include "platform/zip.h"
#include "platform/xlsx_writer.h"
#include "tests/support/office_convert.h"
#include "tests/support/temp_dir.h"

namespace kb::xlsx {
namespace {

using kb::testing::TempDir;

TEST(Xlsx, ColumnNamesAndCellAddresses)
{
    const std::pair<int, const char*> cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, name] : cases)
        EXPECT_EQ(columnName(n), name) << n;
    int r = 0, c = 0;
    ASSERT_TRUE(parseCell("$AH$9", r, c));
    EXPECT_EQ(r, 9);
    EXPECT_EQ(c, 34);
    EXPECT_FALSE(parseCell("A0", r, c));
    EXPECT_FALSE(parseCell("9A", r, c));
    EXPECT_EQ(paletteColour(43), 0x99CC00u);
}

// A workbook of two sheets made by the writer, the first with a text, a
// number and a merged title.
std::filesystem::path twoSheets(const TempDir& dir)
{
    NewSheet a;
    a.name = "Януари";
    a.text(1, 1, "Заглавие", {.bold = true});
    a.merges.push_back({1, 1, 1, 3});
    a.number(2, 2, 12.5);
    NewSheet b;
    b.name = "f76";
    b.text(2, 1, "Фирма:");
    const auto file = dir.path() / "book.xlsx";
    writeWorkbook(file, {a, b});
    return file;
}

TEST(Xlsx, FillerChangesOneSheetAndLeavesTheOtherByteForByte)
{
    TempDir dir;
    const auto file = twoSheets(dir);
    Workbook wb = Workbook::open(file);
    ASSERT_EQ(wb.sheetNames(), (std::vector<std::string>{"Януари", "f76"}));
    EXPECT_EQ(wb.findSheetPrefix("Ян"), 0u);
    EXPECT_FALSE(wb.findSheet("Ян"));
    Sheet s = wb.sheet(0);
    EXPECT_EQ(s.text(1, 1), "Заглавие");
    EXPECT_EQ(s.value(2, 2).number, 12.5);
    EXPECT_TRUE(s.isMerged(1, 2));

    s.setNumber(6, 1, 1);
    s.setNumber(7, 1, 2);
    s.setText(8, 2, "Общо:");
    s.setNumber(6, 5, 10);
    s.setNumber(7, 5, 20.25);
    s.setNumber(8, 5, 1000); // a unit's total: left out by the SUMIF
    s.setFormula(9, 5, "SUMIF(A6:A8,\">0\",E6:E8)");
    s.format(9, 5, {.bold = true, .numFmt = "0.00", .fill = paletteColour(43)});
    s.insertRow(7); // row 7 becomes empty, 7.. moves down
    EXPECT_EQ(s.value(8, 5).number, 20.25);
    s.setFormula(10, 5, "SUMIF(A6:A9,\">0\",E6:E9)");
    s.clearValue(10 - 0, 6);
    const std::size_t m = wb.addSheet("Февруари", 1);
    wb.copySheet(2, m);
    wb.setActiveSheet(m);
    wb.sheet(m).freeze(5, 8);
    wb.save(file);

    Workbook back = Workbook::open(file);
    EXPECT_EQ(back.sheetNames(), (std::vector<std::string>{"Януари", "Февруари", "f76"}));
    EXPECT_EQ(back.activeSheet(), 1u);
    EXPECT_EQ(back.sheet(1).text(2, 1), "Фирма:");
    EXPECT_EQ(back.sheet(0).value(10, 5).kind, CellValue::Kind::Formula);

    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto sheets = kb::testing::officeSheets(file);
    ASSERT_EQ(sheets.count("Януари"), 1u);
    EXPECT_EQ(kb::testing::officeCell(sheets.at("Януари"), 10, 5), "30.25");
    EXPECT_EQ(kb::testing::officeCell(sheets.at("Февруари"), 2, 1), "Фирма:");
}

TEST(Xlsx, UntouchedSheetPartsStayAsTheyWere)
{
    TempDir dir;
    const auto file = twoSheets(dir);
    auto part = [&](const std::string& name) {
        zip::ZipReader z(file);
        for (std::size_t i = 0; i < z.count(); ++i)
            if (z.entry(i).name == name) {
                z.extract(i, dir.path() / "part");
                return kb::testing::readFile(dir.path() / "part");
            }
        return std::string();
    };
    const std::string before = part("xl/worksheets/sheet2.xml");
    ASSERT_FALSE(before.empty());
    Workbook wb = Workbook::open(file);
    wb.sheet(0).setText(3, 3, "ново");
    wb.save(file);
    EXPECT_EQ(part("xl/worksheets/sheet2.xml"), before);
    EXPECT_EQ(Workbook::open(file).sheet(0).text(3, 3), "ново");
}

TEST(Xlsx, DeleteSheetAndRefuseAFileHeldOpen)
{
    TempDir dir;
    const auto file = twoSheets(dir);
    Workbook wb = Workbook::open(file);
    wb.deleteSheet(0);
    wb.save(file);
    EXPECT_EQ(Workbook::open(file).sheetNames(), std::vector<std::string>{"f76"});

    const std::string bytes = kb::testing::readFile(file);
    dir.write(".~lock.book.xlsx#", "x");
    Workbook again = Workbook::open(file);
    again.sheet(0).setText(1, 1, "x");
    try {
        again.save(file);
        FAIL() << "saved over a file held open";
    } catch (const XlsxError& e) {
        EXPECT_EQ(std::string(e.what()), lockedMessage(file));
    }
    EXPECT_EQ(kb::testing::readFile(file), bytes);
    EXPECT_THROW(Workbook::open(dir.path() / "none.xlsx"), XlsxError);
}

TEST(Xlsx, WriterFormulasCarryTheirResultAndNamesStayFresh)
{
    TempDir dir;
    NewSheet s;
    s.name = "Лист1";
    s.number(1, 1, 2);
    s.number(2, 1, 3);
    s.formula(3, 1, "SUM(A1:A2)", 5, {.bold = true});
    s.header = "&L&BФирма&B&C&D&Rстр. &P";
    s.landscape = true;
    s.printTitleFrom = 5;
    const auto first = freshName(dir.path(), "OldOtp_S_20260327");
    writeWorkbook(first, {s});
    EXPECT_EQ(freshName(dir.path(), "OldOtp_S_20260327").filename(), "OldOtp_S_20260327_2.xlsx");
    Workbook wb = Workbook::open(first);
    EXPECT_EQ(wb.sheet(0).value(3, 1).text, "SUM(A1:A2)");
}

// Rows sorted by a column: numbers, texts ignoring case, empty cells last;
// the rows take their other cells and styles along, their formulas' relative
// rows move with them, while absolute rows, quoted texts and rows outside stay.
TEST(Xlsx, SortRowsMovesWholeRowsWithTheirFormulas)
{
    TempDir dir;
    const auto file = twoSheets(dir);
    Workbook wb = Workbook::open(file);
    Sheet s = wb.sheet(1);
    s.setText(1, 1, "ключ");
    const std::pair<int, const char*> keys[] = {{2, "b"}, {3, ""}, {4, "10"}, {5, "A"}, {6, "9"}};
    for (const auto& [row, key] : keys) {
        const std::string k = key; // row 3 keeps an empty key
        if (!k.empty() && std::isdigit(static_cast<unsigned char>(k[0])))
            s.setNumber(row, 1, std::stod(k));
        else if (!k.empty())
            s.setText(row, 1, k);
        s.setText(row, 2, "ред " + std::to_string(row));
        s.setFormula(row, 3, "IF(A" + std::to_string(row) + "=\"A2\",$A$1,B" + std::to_string(row) + "&'f76'!C" + std::to_string(row) + ")");
    }
    s.format(3, 2, {.fill = 0xFF0000});
    s.setText(7, 1, "0");
    s.sortRows(2, 6, 1);
    wb.save(file);

    Workbook reread = Workbook::open(file);
    Sheet back = reread.sheet(1);
    const std::pair<int, const char*> expected[] = {
        {2, "ред 6"}, {3, "ред 4"}, {4, "ред 5"}, {5, "ред 2"}, {6, "ред 3"}, {7, ""}};
    for (const auto& [row, text] : expected) {
        EXPECT_EQ(back.text(row, 2), text) << row;
        if (row < 7)
            EXPECT_EQ(back.value(row, 3).text, "IF(A" + std::to_string(row) + "=\"A2\",$A$1,B" + std::to_string(row) +
                                                    "&'f76'!C" + std::to_string(row) + ")")
                << row;
    }
    EXPECT_EQ(back.fillColour(6, 2), 0xFF0000u);
    EXPECT_FALSE(back.fillColour(3, 2));
    EXPECT_EQ(back.text(1, 1), "ключ");
    EXPECT_EQ(back.text(7, 1), "0");

    Workbook wb2 = Workbook::open(file);
    wb2.sheet(1).sortRows(2, 6, 1, false);
    EXPECT_EQ(wb2.sheet(1).text(2, 2), "ред 2"); // descending: texts first, numbers, the empty key last
    EXPECT_EQ(wb2.sheet(1).text(5, 2), "ред 6");
    EXPECT_EQ(wb2.sheet(1).text(6, 2), "ред 3");
}

// A totals row under a line row, as the agencies' templates have it: line
// rows are copied above the totals, the spare one deleted, and the formulas
// follow their rows.
TEST(Xlsx, RowsCopiedAndDeletedCarryTheirReferences)
{
    TempDir dir;
    NewSheet s;
    s.name = "SprFL";
    s.number(12, 1, 1);
    s.number(12, 10, 10);
    s.formula(12, 11, "J12*2", 20);
    s.formula(12, 12, "$J$12+1", 11);
    s.text(13, 2, "Общо");
    s.formula(13, 10, "SUM(J12:J12)", 10);
    s.formula(20, 1, "J13+\"J13\"&SprFL!J12", 0);
    NewSheet other;
    other.name = "Nom";
    other.formula(1, 1, "SprFL!J13", 10);
    const auto file = dir.path() / "rows.xlsx";
    writeWorkbook(file, {s, other});

    Workbook wb = Workbook::open(file);
    Sheet sh = wb.sheet(0);
    sh.insertRowCopy(12, 13);
    // The copy: relative references one row down, absolute ones kept.
    EXPECT_EQ(sh.value(13, 11).text, "J13*2");
    EXPECT_EQ(sh.value(13, 12).text, "$J$12+1");
    EXPECT_EQ(sh.value(13, 10).number, 10);
    EXPECT_EQ(sh.text(14, 2), "Общо");
    EXPECT_EQ(sh.value(14, 10).text, "SUM(J12:J12)");
    EXPECT_EQ(sh.value(21, 1).text, "J14+\"J13\"&SprFL!J12");
    EXPECT_EQ(wb.sheet(1).value(1, 1).text, "SprFL!J13"); // another sheet's formula stays

    sh.setNumber(13, 10, 5);
    sh.setFormulaR1C1(13, 2, "R[52]C+R1C[-1]+SUM(R12C:R[-1]C)");
    EXPECT_EQ(sh.value(13, 2).text, "B65+A$1+SUM(B$12:B12)");
    sh.setFormula(14, 10, "SUM(J12:J13)");
    sh.fillRight(14, 10, 11);
    EXPECT_EQ(sh.value(14, 11).text, "SUM(K12:K13)");
    sh.setFormula(30, 1, "J13+K14");

    sh.insertRowCopy(12, 14); // a spare line row, then deleted again
    sh.deleteRow(14);
    EXPECT_EQ(sh.value(14, 10).text, "SUM(J12:J13)");
    sh.deleteRow(13);
    EXPECT_EQ(sh.value(13, 10).text, "SUM(J12:J12)");
    EXPECT_EQ(sh.value(13, 11).text, "SUM(K12:K12)");
    EXPECT_EQ(sh.value(29, 1).text, "#REF!+K13");
    EXPECT_EQ(sh.value(20, 1).text, "J13+\"J13\"&SprFL!J12");
    wb.save(file);

    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto sheets = kb::testing::officeSheets(file);
    ASSERT_EQ(sheets.count("SprFL"), 1u);
    EXPECT_EQ(kb::testing::officeCell(sheets.at("SprFL"), 13, 10), "10");
    EXPECT_EQ(kb::testing::officeCell(sheets.at("SprFL"), 13, 11), "20");
}

TEST(Xlsx, NumberFormatsAndAWholeCellFoundByColumns)
{
    TempDir dir;
    NewSheet s;
    s.name = "p1";
    s.number(7, 6, 1000);
    s.number(8, 5, 1000);
    s.number(9, 5, 100);
    s.text(7, 5, "1000 ");
    s.number(8, 14, 1, {.numFmt = "0.00"});
    s.format(9, 14, {.numFmt = "\"x\""});
    const auto file = dir.path() / "find.xlsx";
    writeWorkbook(file, {s});

    Workbook wb = Workbook::open(file);
    Sheet sh = wb.sheet(0);
    EXPECT_EQ(sh.find({7, 5, 9, 6}, "1000"), (std::pair{8, 5}));
    EXPECT_EQ(sh.find({7, 5, 9, 6}, "100"), (std::pair{9, 5}));
    EXPECT_FALSE(sh.find({7, 5, 9, 6}, "10"));
    EXPECT_FALSE(sh.find({7, 5, 7, 5}, "1000"));
    EXPECT_EQ(sh.numberFormat(8, 14), "0.00");
    EXPECT_EQ(sh.numberFormat(9, 14), "\"x\"");
    EXPECT_EQ(sh.numberFormat(10, 14), "General");
    sh.setNumberFormat(8, 14, "#,##0.000");
    sh.setNumberFormat(9, 14, "0.00");
    wb.save(file);
    Workbook back = Workbook::open(file);
    EXPECT_EQ(back.sheet(0).numberFormat(8, 14), "#,##0.000");
    EXPECT_EQ(back.sheet(0).numberFormat(9, 14), "0.00");
}

} // namespace
} // namespace kb::xlsx
