/*
 * Checks the archive engine on real files: the names it forms, where Make_Arxiv puts its copies,
 * what its logs contain, the check made before a restore, and the folder copy CopDir. The archive
 * tests fill an ArchiveFirm, call the engine with its env() and then look at the folders. Logs are
 * compared byte for byte with golden files, which works because the clock is fixed; a change in
 * wording, order or line ends fails them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "monthcycle/archive.h"
#include "monthcycle/tests/archive_fixture.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;

// The number is the first run of digits in the last folder's name, brought to three places:
// Firma7x2 gives 007, Firma0012 gives 012, and a name without digits gives 000. A trailing slash
// does not matter.
TEST(ArchiveNames, FirmNumberAndArchiveName)
{
    struct Row {
        const char* folder;
        const char* number;
    } rows[] = {
        {"/d/KAMBREL/Firma3", "003"},  {"/d/Firma12/", "012"},     {"/d/ACC/DATA", "000"},
        {"/d/firma7x2", "007"},        {"/d/Fir2", "002"},          {"/d/Firma0012", "012"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(firmNumber(r.folder), r.number) << r.folder;
    // The closed month is written year first (201503), the day of archiving day first
    // (07_04_2015).
    EXPECT_EQ(archiveName("/x/Firma3", 2015, 3, FixedNow), "VL_F003_201503-07_04_2015");
    // An extension already there is recognised in small letters too and keeps its case.
    EXPECT_EQ(withZipExtension("a.zip"), "a.zip");
    EXPECT_EQ(withZipExtension("VL_F003"), "VL_F003.ZIP");
    // Unlike the archive name, the log's time has no leading zeros.
    EXPECT_EQ(logTimestamp(FixedNow), "7-4-2015 час: 9:5:33");
}

TEST(MakeArxiv, WritesTheArchiveIntoTheTargetArxivyAndKvrBckp)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", "kadri");
    f.file("ZDATA.DBC", "dbc");
    f.file("ZDATA.DCT", "dct");
    f.file("ZKADRI.FPT", "memo");
    f.file("FOXUSER.DBF", "resource");
    f.file("KBFIRM.LCK", "");
    f.file("NOTES.TXT", "not a table");
    fs::create_directories(f.root.path() / "out");
    const std::string target = (f.root.path() / "out").string();

    ASSERT_TRUE(Make_Arxiv(f.env(), target, TableMasks, "VL_F003_201503-07_04_2015", false, "", false));
    const fs::path placed = f.root.path() / "out" / "VL_F003_201503-07_04_2015.ZIP";
    // FOXUSER.DBF stays out although it is a DBF file, as do the lock and the text file. The
    // entries go by extension before name, so ZDATA.DCT comes after ZKADRI.DBF.
    EXPECT_EQ(entries(placed), (std::vector<std::string>{"ZDATA.DBC", "ZKADRI.DBF", "ZDATA.DCT", "ZKADRI.FPT"}));
    EXPECT_TRUE(fs::exists(f.folder / "ARXIVY" / "VL_F003_201503-07_04_2015.ZIP"));
    EXPECT_TRUE(fs::exists(f.folder / "KvrBckp" / "VL_F003_201503-07_04_2015.KVBCP"));
    EXPECT_FALSE(fs::exists(f.folder / "VL_F003_201503-07_04_2015.ZIP")) << "not left in the firm folder";
    std::string out;
    // A second opinion from the system's unzip, which must be installed: -t reads each entry and
    // checks its CRC.
    EXPECT_EQ(runProgram(f.root.path(), {"unzip", "-t", placed.string()}, &out), 0) << out;
}

TEST(MakeArxiv, TargetArxivyIsPlacedOnceAndTheFirmFolderKeepsItsArchive)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF");
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "a.zip", false, "", false));
    EXPECT_TRUE(fs::exists(f.folder / "ARXIVY" / "a.zip"));
    EXPECT_FALSE(fs::exists(f.folder / "ARXIVY" / "a.zip.ZIP"));
    EXPECT_TRUE(fs::exists(f.folder / "KvrBckp" / "a.KVBCP"));
    EXPECT_FALSE(fs::exists(f.folder / "a.zip"));

    // Here the target is the firm folder itself, so b.ZIP has to stay there and must not be
    // cleared away as in the run above.
    ASSERT_TRUE(Make_Arxiv(f.env(), f.folder.string(), TableMasks, "b", true, "", false));
    EXPECT_TRUE(fs::exists(f.folder / "b.ZIP"));
    EXPECT_FALSE(fs::exists(f.folder / "ARXIVY" / "b.ZIP")) << "no extra copy asked";
}

TEST(MakeArxiv, LogOfARunByteForByte)
{
    ArchiveFirm f;
    f.file("ZCNFG.DBF");
    f.file("ZKADRI.DBF");
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "VL_F003_201503-07_04_2015", false, "", false));
    EXPECT_EQ(f.read("LastSave.TXT"), golden("LastSave.TXT"));
}

TEST(MakeArxiv, Failures)
{
    ArchiveFirm f;
    // A missing target: the parameter lines and the interruption only.
    f.file("ZKADRI.DBF");
    EXPECT_FALSE(Make_Arxiv(f.env(), "A:", TableMasks, "x", false, "", false));
    EXPECT_EQ(f.read("LastSave.TXT"), golden("LastSave_no_target.TXT"));
    // An empty file list is a failure, not an archive of nothing.
    ArchiveFirm empty;
    EXPECT_FALSE(Make_Arxiv(empty.env(), "ARXIVY\\", TableMasks, "x", false, "", false));
    EXPECT_TRUE(fs::is_empty(empty.folder / "ARXIVY"));
    EXPECT_EQ(empty.read("LastSave.TXT"), golden("LastSave_empty.TXT"));
    // ARXIVY\ missing fails the run after the target got its copy.
    ArchiveFirm noArxivy;
    noArxivy.file("ZKADRI.DBF");
    fs::remove_all(noArxivy.folder / "ARXIVY");
    fs::create_directories(noArxivy.root.path() / "out");
    // Even a failed run must not leave its archive in the firm folder.
    EXPECT_FALSE(Make_Arxiv(noArxivy.env(), (noArxivy.root.path() / "out").string(), TableMasks, "x", false, "", false));
    EXPECT_FALSE(fs::exists(noArxivy.folder / "x.ZIP"));
}

TEST(CheckRestoreAttrib, AReadOnlyFileIsMarkedAndTheLogByteForByte)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", "k");
    f.file("ZCNFG.DBF", "c");
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "a", false, "", false));
    EXPECT_TRUE(Check_Restore_Attrib(f.env(), "ARXIVY\\a.ZIP", true));
    EXPECT_EQ(f.read("TestReadOnly.TXT"), golden("TestReadOnly.TXT"));

    // Taking away the write permission of one table is enough to turn the result to false, since a
    // restore could not overwrite it.
    fs::permissions(f.folder / "ZKADRI.DBF", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(Check_Restore_Attrib(f.env(), "ARXIVY\\a.ZIP", true));
    EXPECT_EQ(f.read("TestReadOnly.TXT"), golden("TestReadOnly_readonly.TXT"));

    EXPECT_FALSE(Check_Restore_Attrib(f.env(), "ARXIVY\\none.ZIP", false));
    // The content is no real archive, so true can only mean that it was not opened.
    f.file("ARXIVY/old.ARJ", "arj");
    EXPECT_TRUE(Check_Restore_Attrib(f.env(), "ARXIVY\\old.ARJ", false)) << "ARJ is not examined";
}

TEST(CopDir, CopiesTablesAndExecutablesBySizeAndDay)
{
    kb::testing::TempDir t;
    const fs::path src = t.write("src/a.DBF", "table").parent_path();
    t.write("src/p.EXE", "new program, longer");
    t.write("src/.hidden", "x");
    const fs::path co = t.write("prog/p.EXE", "old program").parent_path();
    const fs::path ct = t.path() / "target";
    // Tables go to ct, which does not exist yet, and executables to co. Names starting with a dot
    // are passed over.
    ASSERT_TRUE(CopDir(src, ct, ct, co));
    EXPECT_EQ(kb::testing::readFile(ct / "a.DBF"), "table");
    EXPECT_FALSE(fs::exists(ct / "p.EXE"));
    EXPECT_FALSE(fs::exists(ct / ".hidden"));
    EXPECT_EQ(kb::testing::readFile(co / "p.EXE"), "new program, longer") << "another size";

    // Same size and day: left alone; same size, another day: overwritten.
    t.write("prog/p.EXE", "old program");
    fs::last_write_time(co / "p.EXE", fs::last_write_time(src / "p.EXE") + std::chrono::minutes(1));
    // Both texts have 11 characters, so size cannot tell them apart. The time is set after the
    // write, because writing would renew it.
    t.write("src/p.EXE", "new_program");
    fs::last_write_time(src / "p.EXE", fs::last_write_time(co / "p.EXE"));
    ASSERT_TRUE(CopDir(src, ct, ct, co));
    EXPECT_EQ(kb::testing::readFile(co / "p.EXE"), "old program");
    // 48 hours make another calendar day certain at any time of day. The source is now the older
    // file and still overwrites: the day only has to differ.
    fs::last_write_time(src / "p.EXE", fs::last_write_time(co / "p.EXE") - std::chrono::hours(48));
    ASSERT_TRUE(CopDir(src, ct, ct, co));
    EXPECT_EQ(kb::testing::readFile(co / "p.EXE"), "new_program");

    EXPECT_FALSE(CopDir(src, t.path() / "missing" / "x", t.path() / "elsewhere", co)) << "a failed copy is reported";
}

} // namespace
} // namespace kb::monthcycle::test
