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
    const auto recno = appendRecord(table, row);
    replaceFields(table, recno, {{"kkor", Value("1")}});
    table.remove(appendRecord(table, row));

    const auto rows = readRows(table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].recno, recno);
    EXPECT_EQ(rows[0].record["Egn"], Value("8001011234"));
    EXPECT_EQ(rows[0].record["NewZap"], Value(1234.5));
    EXPECT_EQ(rows[0].record["KKor"], Value("1"));
    EXPECT_EQ(readCursor(table, "wrU").size(), 1u);
}

TEST_F(TableAccess, UnknownFieldIsRefusedBeforeAnyWrite)
{
    createTable(m_dir, tableDef("UVED62")).close();
    auto table = openTable(m_dir, "UVED62");
    EXPECT_THROW(replaceFields(table, 1, {{"NoSuch", Value(1)}}), FieldError);
    Record other(makeFields({kb::dbf::FieldDef::C("Zveno", 6)}));
    EXPECT_THROW(appendRecord(table, other), FieldError);
    EXPECT_EQ(table.recordCount(), 0u);
}

TEST_F(TableAccess, FoldersInTheNameResolveWithoutRegardToCase)
{
    EXPECT_EQ(tablePath(m_dir, "ARXIVY\\TEMP\\wrU62").parent_path().parent_path().filename(), "Arxivy");
    EXPECT_EQ(tablePath(m_dir, "ARXIVY\\TEMP\\wrU62").filename(), "wrU62.DBF");
}

} // namespace
} // namespace kb::data
