/*
 * Checks reading and writing table files through records. Names are resolved in a folder without
 * regard to case, rows are appended or changed by field name, and readRows and readCursor bring
 * back the rows not marked deleted. The bulk reads are compared with readRecord and then changed,
 * copied and outlived by their rows. The fixture supplies an empty folder holding one sub-folder,
 * Arxivy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "data/create_table.h"
#include "data/table_access.h"

namespace kb::data {
namespace {

class TableAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name has no test in it, so tests of one process use the same folder in turn, and
        // SetUp must empty it first.
        m_dir = std::filesystem::temp_directory_path() / ("kb_access_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "Arxivy");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(TableAccess, RowsByFieldNameInAnyCase)
{
    createTable(m_dir, tableDef("UVED62")).close();
    EXPECT_TRUE(tableExists(m_dir, "uved62"));
    EXPECT_TRUE(tableExists(m_dir, "Uved62.dbf"));
    EXPECT_FALSE(tableExists(m_dir, "NachOtp"));

    auto table = openTable(m_dir, "uVeD62");
    Record row(tableDef("UVED62").recordFields);
    row.set("egn", Value("8001011234"));
    row.set("NEWZAP", Value(1234.5));
    // The record number returned here is the handle for later changes to the row.
    const auto recno = appendRecord(table, row);
    replaceFields(table, recno, {{"kkor", Value("1")}});
    // The second copy is appended and at once marked deleted, so both bulk reads must count one
    // row, not two.
    table.remove(appendRecord(table, row));

    const auto rows = readRows(table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].recno, recno);
    EXPECT_EQ(rows[0].record["Egn"], Value("8001011234"));
    EXPECT_EQ(rows[0].record["NewZap"], Value(1234.5));
    EXPECT_EQ(rows[0].record["KKor"], Value("1"));
    EXPECT_EQ(readCursor(table, "wrU").size(), 1u);
}

// The bulk reads build their values from the store's cells; they must give
// what a read of the single record gives, type for type.
TEST_F(TableAccess, BulkReadsGiveTheValuesOfTheRecordRead)
{
    using kb::dbf::FieldDef;
    using kb::dbf::FieldType;
    auto table = kb::dbf::Table::create(m_dir / "ALL.DBF",
                                        {FieldDef::C("NAME", 14), FieldDef::N("SUMA", 9, 2), {"RATE", FieldType::Float, 8, 3},
                                         FieldDef::D("BORN"), FieldDef::L("ACTIVE"), {"CNT", FieldType::Integer, 4, 0}});
    table.appendMany({{std::string("Иван"), 12.5, 0.125, kb::Date(std::chrono::year{1980} / 5 / 17), true, -3.0},
                      {std::string(""), 0.0, 0.0, kb::Date(), false, 0.0},
                      {std::string("Мария Петрова"), -7.25, 1.5, kb::Date(std::chrono::year{2000} / 2 / 29), true, 7.0}});
    // Record numbers start at 1, so this deletes the blank middle row. The two left keep numbers 1
    // and 3, which shows that recno is the place in the file, not the index in the result.
    table.remove(2);

    const auto rows = readRows(table);
    const Cursor cursor = readCursor(table, "wAll");
    // Both sizes must hold before the loop, which uses one index for rows and cursor.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(cursor.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Record expected = readRecord(table, rows[i].recno);
        EXPECT_EQ(rows[i].record, expected) << "row " << i;
        EXPECT_EQ(cursor[i], expected) << "row " << i;
    }
    EXPECT_EQ(rows[0].record["Name"], Value("Иван          ")); // trailing blanks kept
    EXPECT_EQ(rows[1].recno, 3u);
}

// Rows of a bulk read make their values as they are read; each row must
// still be a value of its own: a change stays in the row changed, a
// reference into a row stays valid across changes, a copy outlives the read.
TEST_F(TableAccess, BulkReadRowsAreValuesOfTheirOwn)
{
    using kb::dbf::FieldDef;
    auto table = kb::dbf::Table::create(m_dir / "TWO.DBF", {FieldDef::C("NAME", 6), FieldDef::N("SUMA", 9, 2)});
    table.appendMany({{std::string("Иван"), 1.5}, {std::string("Мария"), 2.0}, {std::string("Петър"), 3.0}});

    Cursor cursor = readCursor(table, "wTwo");
    // Taken before the copy and the change, so the address check below can show that set assigns
    // in place and does not move the value.
    const Value& name = cursor[0]["NAME"];
    Record copy = cursor[0];
    copy.set("SUMA", 9.0);
    cursor[0].set("NAME", Value("Стоян"));
    EXPECT_EQ(&cursor[0]["NAME"], &name);
    EXPECT_EQ(name, Value("Стоян"));
    EXPECT_EQ(cursor[0]["SUMA"], Value(1.5));
    // Width counts characters, not UTF-8 bytes: the four letters in a field of 6 get two blanks,
    // though they take eight bytes here.
    EXPECT_EQ(copy["NAME"], Value("Иван  "));
    EXPECT_EQ(copy["SUMA"], Value(9.0));

    cursor.sortBy([](const Record& r) { return -r["SUMA"].asNumber(); });
    // The descending sort has put 3.0 first, so this copies the third record appended.
    Record kept = cursor[0];
    auto rows = readRows(table);
    rows[1].record.set("SUMA", 0.0);
    // The cursor, one row and the open table all go before the values are compared, so a row that
    // still leaned on them would show it here. After the erase, the row changed to 0.0 is rows[0].
    cursor.clear();
    rows.erase(rows.begin());
    table.close();
    EXPECT_EQ(kept.values(), (std::vector<Value>{Value("Петър "), Value(3.0)}));
    EXPECT_EQ(rows[0].record.values(), (std::vector<Value>{Value("Мария "), Value(0.0)}));
    EXPECT_EQ(rows[1].record.values(), (std::vector<Value>{Value("Петър "), Value(3.0)}));
}

TEST_F(TableAccess, UnknownFieldIsRefusedBeforeAnyWrite)
{
    createTable(m_dir, tableDef("UVED62")).close();
    auto table = openTable(m_dir, "UVED62");
    // The table has no record 1 either; getting FieldError shows that names are checked before the
    // record is looked for.
    EXPECT_THROW(replaceFields(table, 1, {{"NoSuch", Value(1)}}), FieldError);
    Record other(makeFields({kb::dbf::FieldDef::C("Zveno", 6)}));
    EXPECT_THROW(appendRecord(table, other), FieldError);
    // A refused append must not leave a blank record behind.
    EXPECT_EQ(table.recordCount(), 0u);
}

TEST_F(TableAccess, FoldersInTheNameResolveWithoutRegardToCase)
{
    // Only Arxivy exists on disk, so that part takes the spelling found there. Two steps up from
    // the file pass TEMP and reach it. The file itself does not exist and keeps the case given,
    // with .DBF added.
    EXPECT_EQ(tablePath(m_dir, "ARXIVY\\TEMP\\wrU62").parent_path().parent_path().filename(), "Arxivy");
    EXPECT_EQ(tablePath(m_dir, "ARXIVY\\TEMP\\wrU62").filename(), "wrU62.DBF");
}

} // namespace
} // namespace kb::data
