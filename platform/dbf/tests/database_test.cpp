#include <gtest/gtest.h>

#include "platform/dbf/database.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::fileBytes;
using test::runPython;
using test::TempDir;

TEST(DatabaseTest, CreateAddListAndReopen)
{
    TempDir dir;
    const auto dbc = dir / "ZDATA.DBC";
    for (const char* name : {"ZKADRI.DBF", "zPerson.dbf", "ZTREE.DBF"})
        Table::create(dir / name, {FieldDef::C("KEY", 6)}).close();
    {
        Database db = Database::create(dbc);
        EXPECT_TRUE(db.tables().empty());
        EXPECT_TRUE(db.addTable(dir / "ZKADRI.DBF"));
        EXPECT_TRUE(db.addTable(dir / "zPerson.dbf"));
        EXPECT_FALSE(db.addTable(dir / "ZKADRI.DBF")); // listed already
        EXPECT_EQ(db.tables(), (std::vector<std::string>{"zkadri", "zperson"}));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "ZDATA.DCT"));
    EXPECT_THROW(Database::create(dbc), DbfError);

    Database db = Database::open(dbc);
    EXPECT_TRUE(db.contains("ZPERSON"));
    EXPECT_TRUE(db.contains("zKadri"));
    EXPECT_FALSE(db.contains("zTree"));
    EXPECT_TRUE(db.addTable(dir / "ZTREE.DBF"));
    EXPECT_EQ(db.tables().size(), 3u);
    EXPECT_EQ(Table::open(dir / "ZTREE.DBF").databaseLink(), "ZDATA.DBC");
    EXPECT_EQ(Table::open(dir / "zPerson.dbf").databaseLink(), "ZDATA.DBC");

    // A table open exclusively elsewhere cannot take its back-link: nothing is listed.
    Table::create(dir / "ZBUSY.DBF", {FieldDef::C("KEY", 6)}).close();
    OpenOptions ex;
    ex.access = Access::Exclusive;
    Table busy = Table::open(dir / "ZBUSY.DBF", ex);
    EXPECT_THROW(db.addTable(dir / "ZBUSY.DBF"), DbfError);
    EXPECT_FALSE(db.contains("zbusy"));
}

TEST(DatabaseTest, ANewContainerKeepsTheEarlierLayout)
{
    TempDir dir;
    Database db = Database::create(dir / "ZDATA.DBC");
    Table& t = db.table();
    std::vector<FieldDef> fields = t.fields();
    EXPECT_EQ(fields, Database::containerFields());
    const std::string b = fileBytes(dir / "ZDATA.DBC");
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x30);
    EXPECT_EQ(static_cast<unsigned char>(b[28]) & 0x04, 0x04); // marked as a container
    // The memo file: a 512-byte header with block size 64, blocks free from 8.
    const std::string dct = fileBytes(dir / "ZDATA.DCT");
    ASSERT_EQ(dct.size(), 512u);
    EXPECT_EQ(dct.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));
}

TEST(DatabaseTest, ReadsAContainerOfTheEarlierRelease)
{
    if (!test::pythonHasModule("dbf"))
        GTEST_SKIP() << test::DebianPython << " lacks the module dbf";
    // The earlier release's layout, written by an independent writer, with
    // properties in the memo file, field rows, and a table removed from it.
    // Some containers carry the integrity field as an integer: both read.
    for (const char* riField : {"riinfo C(6)", "riid I"}) {
        SCOPED_TRACE(riField);
        TempDir dir;
        const auto dbc = dir / "zdata.dbc";
        // The writer names its files .dbf and .fpt; they are renamed after.
        const auto r = runPython(R"(
import sys, dbf
specs = 'objectid I; parentid I; objecttype C(10); objectname C(128); property M; code M; %s; user M' % sys.argv[2]
t = dbf.Table(sys.argv[1], specs, dbf_type='vfp', codepage='cp1251')
t.open(dbf.READ_WRITE)
rows = [(1, 1, 'Database', 'Database'), (2, 1, 'Database', 'TransactionLog'),
        (3, 1, 'Database', 'StoredProceduresSource'), (4, 1, 'Database', 'StoredProceduresObject'),
        (5, 1, 'Database', 'StoredProceduresDependencies'),
        (6, 1, 'Table', 'zcnfg'), (7, 6, 'Field', 'c_god'), (8, 1, 'Table', 'zkadri'),
        (9, 8, 'Field', 'zkegn'), (10, 8, 'Index', 'zkegn'), (11, 1, 'Table', 'zstaro'), (12, 1, 'Table', 'ztree')]
for oid, parent, kind, name in rows:
    t.append({'objectid': oid, 'parentid': parent, 'objecttype': kind, 'objectname': name,
              'property': '\x01\x02 path=' + name + '.dbf'})
dbf.delete(t[10])
t.close()
with open(sys.argv[1], 'r+b') as f:  # flag it as a container
    f.seek(28)
    flags = f.read(1)[0]
    f.seek(28)
    f.write(bytes([flags | 4]))
)",
                                 {(dir / "zdata.dbf").string(), riField});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::filesystem::rename(dir / "zdata.dbf", dbc);
        std::filesystem::rename(dir / "zdata.fpt", dir / "zdata.dct");
        // Its memo file is found and read.
        EXPECT_EQ(std::get<std::string>(Table::open(dbc).read(6, 4)), "\x01\x02 path=zcnfg.dbf");

        Database db = Database::open(dbc);
        EXPECT_EQ(db.tables(), (std::vector<std::string>{"zcnfg", "zkadri", "ztree"}));
        EXPECT_TRUE(db.contains("ZKADRI"));
        EXPECT_FALSE(db.contains("zstaro")); // its row is deleted
        EXPECT_FALSE(db.contains("zkegn"));  // a field, not a table

        Table::create(dir / "zDoo.dbf", {FieldDef::C("KEY", 6)}).close();
        EXPECT_TRUE(db.addTable(dir / "zDoo.dbf"));
        EXPECT_TRUE(Database::open(dbc).contains("zdoo"));
        const auto last = db.table().read(db.table().recordCount());
        EXPECT_EQ(last[0], kb::Scalar(13.0)); // the next object number
        EXPECT_EQ(last[1], kb::Scalar(1.0));  // under the database object

        // The list needs no memo file.
        std::filesystem::remove(dir / "zdata.dct");
        EXPECT_EQ(Database::open(dbc).tables().size(), 4u);
    }
}

TEST(DatabaseTest, AFileThatIsNotAContainerIsRefused)
{
    TempDir dir;
    Table::create(dir / "PLAIN.DBF", {FieldDef::C("KEY", 6)}).close();
    EXPECT_THROW(Database::open(dir / "PLAIN.DBF"), DbfError);
    EXPECT_THROW(Database::open(dir / "MISSING.DBC"), DbfError);
}

} // namespace
} // namespace kb::dbf
