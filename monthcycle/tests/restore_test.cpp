#include <gtest/gtest.h>

#include <filesystem>

#include "monthcycle/restore.h"
#include "monthcycle/tests/archive_fixture.h"
#include "platform/zip.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;

// The firm's table files, which a refused restore must leave as they were.
std::vector<std::pair<std::string, std::string>> tables(const ArchiveFirm& f)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [name, bytes] : f.snapshot())
        if (name.find(".TXT") == std::string::npos)
            out.emplace_back(name, bytes);
    return out;
}

std::string entryText(const fs::path& archive, std::string_view name)
{
    zip::ZipReader r(archive);
    kb::testing::TempDir t;
    for (std::size_t i = 0; i < r.count(); ++i)
        if (r.entry(i).name == name) {
            r.extract(i, t.path() / "x");
            return kb::testing::readFile(t.path() / "x");
        }
    return {};
}

// Writes a ZIP with Python's zipfile, which stores any name as given;
// `kind` "link" makes a symbolic-link entry.
void hostileZip(const fs::path& archive, const std::string& name, const std::string& kind)
{
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('ZKADRI.DBF', 'archived')\n"
        "i = zipfile.ZipInfo(sys.argv[2])\n"
        "if sys.argv[3] == 'link':\n"
        "    i.create_system = 3\n"
        "    i.external_attr = (0o120777 << 16)\n"
        "z.writestr(i, '/etc/passwd' if sys.argv[3] == 'link' else 'hostile')\n"
        "z.close()\n";
    ASSERT_EQ(runProgram(archive.parent_path(), {"/usr/bin/python3", "-c", script, archive.string(), name, kind}), 0);
}

TEST(RestorePace, StepAndInterval)
{
    EXPECT_EQ(restorePace(250).step, 1);
    EXPECT_EQ(restorePace(250).intervalMs, 1000);
    EXPECT_EQ(restorePace(1'000'000).step, 2000);
    EXPECT_EQ(restorePace(1'000'000).intervalMs, 2'000'000);
    EXPECT_EQ(defaultBackupName(FixedNow), "BackUp_7_4_2015_9_5_33.ZIP");
}

TEST(MakeRestore, RoundTripWithBackupAndNote)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", "archived persons");
    f.file("ZCNFG.DBF", "archived period");
    f.file("KBFIRM.LCK", "lock");
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "VL_F003_201503-07_04_2015", false, "", false));
    f.file("ZKADRI.DBF", "changed persons");
    f.file("ZNEW.DBF", "a later table");

    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "VL_F003_201503-07_04_2015.ZIP", "BackUp\\", TableMasks,
                             "BackUp_07_04_15_09_05_33", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), "archived persons");
    EXPECT_EQ(f.read("ZNEW.DBF"), "a later table") << "a restore brings back, it does not empty the folder";
    EXPECT_EQ(f.read("KBFIRM.LCK"), "lock");
    const fs::path backup = f.folder / "BackUp" / "BackUp_07_04_15_09_05_33.ZIP";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(f.folder / "KvrBckp" / "BackUp_07_04_15_09_05_33.KVBCP"));
    EXPECT_EQ(entryText(backup, "ZKADRI.DBF"), "changed persons");
    EXPECT_EQ(entryText(backup, "Restore.TXT"), golden("Restore.TXT"));
    EXPECT_FALSE(fs::exists(f.folder / "Restore.TXT")) << "the note lives in the backup only";
    for (const fs::path& p : fs::directory_iterator(f.folder))
        EXPECT_NE(p.filename().string().rfind(".kbrestore", 0), 0u) << "scratch folder left: " << p;

    // Without a backup name: the unpadded default.
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "VL_F003_201503-07_04_2015.ZIP", "", TableMasks, "", true));
    EXPECT_TRUE(fs::exists(f.folder / "BackUp" / "BackUp_7_4_2015_9_5_33.ZIP"));
}

TEST(MakeRestore, AReadOnlyTableStopsBeforeAnyBackup)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", "archived");
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "a", false, "", false));
    f.file("ZKADRI.DBF", "present");
    fs::permissions(f.folder / "ZKADRI.DBF", fs::perms::owner_read);
    EXPECT_FALSE(Make_Restore(f.env(), "ARXIVY\\", "a.ZIP", "BackUp\\", TableMasks, "b", true));
    EXPECT_TRUE(fs::is_empty(f.folder / "BackUp"));
    fs::permissions(f.folder / "ZKADRI.DBF", fs::perms::owner_all);
    EXPECT_EQ(f.read("ZKADRI.DBF"), "present");
}

TEST(MakeRestore, HostileEntriesAreRefusedAndTheFirmStaysAsItWas)
{
    struct Row {
        const char* what;
        const char* entry;
        const char* kind;
        bool done; // skipped entries let the rest be restored
    } rows[] = {
        {"climbs out", "../x.DBF", "file", false},
        {"absolute", "/tmp/kb-abs-x.DBF", "file", false},
        {"drive path", "C:\\x.DBF", "file", false},
        {"folder part", "a/b.DBF", "file", false},
        {"link", "l.DBF", "link", false},
        {"not a table", "x.DLL", "file", true},
        {"the firm lock", "KBFIRM.LCK", "file", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ArchiveFirm f;
        f.file("ZKADRI.DBF", "present");
        f.file("KBFIRM.LCK", "lock");
        hostileZip(f.folder / "ARXIVY" / "h.ZIP", r.entry, r.kind);
        const auto before = tables(f);
        EXPECT_EQ(Make_Restore(f.env(), "ARXIVY\\", "h.ZIP", "BackUp\\", TableMasks, "b", true), r.done);
        EXPECT_NE(f.read("Restore.TXT").find(r.entry), std::string::npos) << "named in Restore.TXT";
        EXPECT_FALSE(fs::exists(f.root.path() / "x.DBF"));
        EXPECT_FALSE(fs::exists("/tmp/kb-abs-x.DBF"));
        EXPECT_FALSE(fs::exists(f.folder / "a"));
        EXPECT_FALSE(fs::exists(f.folder / "x.DLL"));
        EXPECT_FALSE(fs::exists(f.folder / "l.DBF"));
        EXPECT_EQ(f.read("KBFIRM.LCK"), "lock");
        if (r.done)
            EXPECT_EQ(f.read("ZKADRI.DBF"), "archived");
        else
            EXPECT_EQ(tables(f), before);
    }
}

TEST(MakeRestore, ArchivesOfZipAndArj)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", "present");
    kb::testing::TempDir src;
    src.write("ZKADRI.DBF", "from zip");
    src.write("ZCNFG.DBF", "config");
    ASSERT_EQ(runProgram(src.path(), {"zip", "-q", "-j", (f.folder / "ARXIVY" / "z.zip").string(), "ZKADRI.DBF",
                                      "ZCNFG.DBF"}),
              0);
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "z.zip", "BackUp\\", TableMasks, "b1", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), "from zip");
    EXPECT_EQ(f.read("ZCNFG.DBF"), "config");

    src.write("ZKADRI.DBF", "from arj");
    ASSERT_EQ(runProgram(src.path(), {"arj", "a", (f.folder / "ARXIVY" / "OLD.ARJ").string(), "ZKADRI.DBF", "-y"}), 0);
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "OLD.ARJ", "BackUp\\", TableMasks, "b2", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), "from arj");
    EXPECT_NE(f.read("Restore.TXT").find("ZKADRI.DBF"), std::string::npos) << "the archiver's output";

    // A damaged ARJ archive: the archiver fails, nothing changes.
    f.file("ARXIVY/BAD.ARJ", "not an arj archive at all");
    EXPECT_FALSE(Make_Restore(f.env(), "ARXIVY\\", "BAD.ARJ", "BackUp\\", TableMasks, "b3", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), "from arj");

    // The archiver missing: refused before anything.
    ArchiveEnv noArj = f.env();
    noArj.arjProgram = "/nonexistent/arj";
    EXPECT_FALSE(Make_Restore(noArj, "ARXIVY\\", "OLD.ARJ", "BackUp\\", TableMasks, "b4", true));
    EXPECT_FALSE(fs::exists(f.folder / "BackUp" / "b4.ZIP"));
}

} // namespace
} // namespace kb::monthcycle::test
