/*
 * Writes tables from their definitions into a temporary folder and opens them again, so the
 * definition, the header on disk and the container's list are checked against one another. Free
 * tables go through createTable, which hands back an open table; tables of the firm database go
 * through createInDatabase and a Database that must be created first. The fixture gives each test
 * an empty folder and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/create_table.h"
#include "platform/text.h"

namespace kb::data {
namespace {

namespace fs = std::filesystem;

class CreateTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name and the process id keep tests that run side by side out of each other's
        // files.
        m_dir = fs::temp_directory_path() /
                ("kb_create_table_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + std::to_string(::getpid()));
        // Files left by an earlier run with the same process id would make createTable throw where
        // overwrite is off.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(CreateTable, EveryDefinitionOpensWithItsFields)
{
    // allTableDefs holds fixed names only, so one sample year per prefix and one monthly script
    // are added by hand.
    std::vector<TableDef> defs(allTableDefs().begin(), allTableDefs().end());
    for (auto prefix : yearlyTablePrefixes())
        defs.push_back(yearlyTableDef(prefix, 2024));
    defs.push_back(monthlyScriptDef(2024, 1));

    for (const TableDef& def : defs) {
        SCOPED_TRACE(def.name);
        // Closed at once, so the open below reads the file and not a table still in use.
        createTable(m_dir, def).close();
        ASSERT_TRUE(fs::exists(m_dir / def.fileName));

        kb::dbf::Table t = kb::dbf::Table::open(m_dir / def.fileName);
        EXPECT_EQ(t.recordCount(), 0u);
        EXPECT_EQ(t.codePageMark(), def.codePageMark);
        EXPECT_EQ(t.databaseLink(), "");
        // Must stop here on a mismatch: the loop indexes both field lists by the definition's
        // size.
        ASSERT_EQ(t.fields().size(), def.fields.size());
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            const auto& got = t.fields()[i];
            const auto& want = def.fields[i];
            EXPECT_TRUE(kb::text::equalsNoCase(got.name, want.name)) << got.name << " / " << want.name;
            EXPECT_EQ(got.type, want.type) << want.name;
            EXPECT_EQ(got.width, want.width) << want.name;
            EXPECT_EQ(got.decimals, want.decimals) << want.name;
        }
    }
}

TEST_F(CreateTable, ExistingFileInAnotherCaseIsNotDoubled)
{
    const TableDef& def = tableDef("NachOtp");
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before createTable looks.
        std::ofstream(m_dir / "nachotp.dbf") << "older";
    }
    // Refused: the file is there under another spelling; it stays as it was.
    EXPECT_THROW(createTable(m_dir, def), kb::dbf::DbfError);
    // Means something only where file names differ by case; elsewhere both spellings are one file
    // and this check fails.
    EXPECT_FALSE(fs::exists(m_dir / "NACHOTP.DBF"));
    std::ifstream in(m_dir / "nachotp.dbf");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "older");

    // With overwrite the same file is replaced by the empty table.
    CreateTableOptions replace;
    replace.overwrite = true;
    createTable(m_dir, def, replace).close();
    EXPECT_EQ(kb::dbf::Table::open(m_dir / "nachotp.dbf").fields().size(), def.fields.size());
    EXPECT_FALSE(fs::exists(m_dir / "NACHOTP.DBF"));
}

TEST_F(CreateTable, FirmDatabaseTablesAreListedInTheContainer)
{
    auto db = kb::dbf::Database::create(m_dir / "ZDATA.DBC");
    for (const TableDef& def : containerTableDefs())
        createInDatabase(db, def);
    EXPECT_EQ(db.tables().size(), 21u);
    for (const TableDef& def : containerTableDefs()) {
        SCOPED_TRACE(def.name);
        EXPECT_TRUE(db.contains(def.name));
        // The link holds the container's file name without its folder; for a free table it is
        // empty.
        EXPECT_EQ(kb::dbf::Table::open(m_dir / def.fileName).databaseLink(), "ZDATA.DBC");
    }
    // A table already there is refused, and the container keeps its list.
    EXPECT_THROW(createInDatabase(db, tableDef("zMesIzm")), kb::dbf::DbfError);
    EXPECT_EQ(db.tables().size(), 21u);
}

} // namespace
} // namespace kb::data
