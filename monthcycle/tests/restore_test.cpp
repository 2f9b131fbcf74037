/*
 * Restores archives into temporary firm folders and checks that the result is the archive's
 * content in place or the firm exactly as it was, never a mixture. A typical test fills an
 * ArchiveFirm, makes or crafts an archive in its ARXIVY folder, takes a snapshot, calls
 * Make_Restore and then compares the files and reads the reason in Restore.TXT. Archives with
 * unusual names or contents are written by Python, which stores what it is given. For
 * interruptions, a full run first counts the writes, and child processes then repeat it and die at
 * chosen writes, after which the repair of the next opening is run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <system_error>

#include "data/table_access.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/euro_crossing.h"
#include "monthcycle/restore.h"
#include "monthcycle/tests/archive_fixture.h"
#include "monthcycle/tests/dying_io.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/leftovers.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/zip.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/zip_declared_size.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;

// The firm's table files, which a refused restore must leave as they were.
std::vector<std::pair<std::string, std::string>> tables(const ArchiveFirm& f)
{
    std::vector<std::pair<std::string, std::string>> out;
    // The logs are left out because a refusal writes its reason to Restore.TXT, which would make
    // the firm look changed.
    for (auto& [name, bytes] : f.snapshot())
        if (name.find(".TXT") == std::string::npos)
            out.emplace_back(name, bytes);
    return out;
}

// Looks for the exact name, unpacks the entry into a folder that disappears on return and gives
// its bytes. A missing entry gives an empty string, so a comparison with real content fails for it
// as well.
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
    // A good ZKADRI.DBF is stored first, so that a test can tell a skipped entry, where the good
    // table is restored, from a refused archive, where even that table stays out. For a link,
    // create_system 3 marks the entry as made on Unix, and the upper 16 bits of external_attr hold
    // the file mode, 0o120000 for a link with 0o777 for its permissions. The content of such an
    // entry is the path it points to.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.writestr('ZKADRI.DBF', open(sys.argv[4], 'rb').read())\n"
        "i = zipfile.ZipInfo(sys.argv[2])\n"
        "if sys.argv[3] == 'link':\n"
        "    i.create_system = 3\n"
        "    i.external_attr = (0o120777 << 16)\n"
        "z.writestr(i, '/etc/passwd' if sys.argv[3] == 'link' else 'hostile')\n"
        "z.close()\n";
    // The table goes to the script through a file, because a program argument can't carry the zero
    // bytes a table contains.
    const fs::path table = archive.parent_path() / "table.bin";
    std::ofstream(table, std::ios::binary) << tableBytes("archived");
    // A failed assertion leaves only this helper. The calling test is marked as failed but goes
    // on.
    ASSERT_EQ(runProgram(archive.parent_path(),
                         {"/usr/bin/python3", "-c", script, archive.string(), name, kind, table.string()}),
              0);
    fs::remove(table);
}

// For a million the step is 2000, one five-hundredth of it. For 250 that share would be below one,
// and the step stays at 1, so it can't become zero. In both cases the interval is a thousand times
// the step.
TEST(RestorePace, StepAndInterval)
{
    EXPECT_EQ(restorePace(250).step, 1);
    EXPECT_EQ(restorePace(250).intervalMs, 1000);
    EXPECT_EQ(restorePace(1'000'000).step, 2000);
    EXPECT_EQ(restorePace(1'000'000).intervalMs, 2'000'000);
    // The default name has no leading zeros: 7 April 2015, 9:05:33 becomes 7_4_2015_9_5_33.
    EXPECT_EQ(defaultBackupName(FixedNow), "BackUp_7_4_2015_9_5_33.ZIP");
}

TEST(MakeRestore, RoundTripWithBackupAndNote)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", tableBytes("archived persons"));
    f.file("ZCNFG.DBF", tableBytes("archived period"));
    f.file("KBFIRM.LCK", "lock");
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "VL_F003_201503-07_04_2015", false, "", false));
    // Changed only after the archive is made, so that three states can be told apart: what the
    // archive holds, what the backup must save, and a table the archive knows nothing of.
    f.file("ZKADRI.DBF", tableBytes("changed persons"));
    f.file("ZNEW.DBF", tableBytes("a later table"));

    // The folders are passed with backslashes, while the results are looked up below with the
    // platform's own separators.
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "VL_F003_201503-07_04_2015.ZIP", "BackUp\\", TableMasks,
                             "BackUp_07_04_15_09_05_33", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), tableBytes("archived persons"));
    EXPECT_EQ(f.read("ZNEW.DBF"), tableBytes("a later table")) << "a restore brings back, it does not empty the folder";
    EXPECT_EQ(f.read("KBFIRM.LCK"), "lock");
    const fs::path backup = f.folder / "BackUp" / "BackUp_07_04_15_09_05_33.ZIP";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(f.folder / "KvrBckp" / "BackUp_07_04_15_09_05_33.KVBCP"));
    // The backup must hold the tables as they were just before the restore. If it were taken after
    // the files were moved in, the changed persons would be lost.
    EXPECT_EQ(entryText(backup, "ZKADRI.DBF"), tableBytes("changed persons"));
    EXPECT_EQ(entryText(backup, "Restore.TXT"), golden("Restore.TXT"));
    EXPECT_FALSE(fs::exists(f.folder / "Restore.TXT")) << "the note lives in the backup only";
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // prefix test: a result of 0 means that the name begins with .kbrestore.
    for (const fs::path& p : fs::directory_iterator(f.folder))
        EXPECT_NE(p.filename().string().rfind(".kbrestore", 0), 0u) << "scratch folder left: " << p;

    // Without a backup name: the unpadded default.
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "VL_F003_201503-07_04_2015.ZIP", "", TableMasks, "", true));
    EXPECT_TRUE(fs::exists(f.folder / "BackUp" / "BackUp_7_4_2015_9_5_33.ZIP"));
}

// A table that can't be overwritten must be noticed before the work starts. The call fails, the
// backup folder stays empty and the table keeps its content, so there is nothing to undo.
TEST(MakeRestore, AReadOnlyTableStopsBeforeAnyBackup)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", tableBytes("archived"));
    ASSERT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "a", false, "", false));
    f.file("ZKADRI.DBF", tableBytes("present"));
    fs::permissions(f.folder / "ZKADRI.DBF", fs::perms::owner_read);
    EXPECT_FALSE(Make_Restore(f.env(), "ARXIVY\\", "a.ZIP", "BackUp\\", TableMasks, "b", true));
    // is_empty throws for a folder that does not exist, so this relies on the fixture having made
    // BackUp.
    EXPECT_TRUE(fs::is_empty(f.folder / "BackUp"));
    fs::permissions(f.folder / "ZKADRI.DBF", fs::perms::owner_all);
    EXPECT_EQ(f.read("ZKADRI.DBF"), tableBytes("present"));
}

// Entries fall into two groups. A name that leads outside the folder or has a folder part, or a
// link, condemns the whole archive, including its good table. A file of another type or the firm
// lock is only left out, and the rest is restored. Restore.TXT names the entry in both cases.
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
        f.file("ZKADRI.DBF", tableBytes("present"));
        f.file("KBFIRM.LCK", "lock");
        hostileZip(f.folder / "ARXIVY" / "h.ZIP", r.entry, r.kind);
        // Taken after the archive is in place, so that the only difference it can show is one made
        // by the restore.
        const auto before = tables(f);
        EXPECT_EQ(Make_Restore(f.env(), "ARXIVY\\", "h.ZIP", "BackUp\\", TableMasks, "b", true), r.done);
        EXPECT_NE(f.read("Restore.TXT").find(r.entry), std::string::npos) << "named in Restore.TXT";
        // These are the places where the entries would land if their names were followed:
        // "../x.DBF" one level above the firm, "a/b.DBF" in a new folder a.
        EXPECT_FALSE(fs::exists(f.root.path() / "x.DBF"));
        EXPECT_FALSE(fs::exists("/tmp/kb-abs-x.DBF"));
        EXPECT_FALSE(fs::exists(f.folder / "a"));
        EXPECT_FALSE(fs::exists(f.folder / "x.DLL"));
        EXPECT_FALSE(fs::exists(f.folder / "l.DBF"));
        // The archive's own KBFIRM.LCK contains "hostile", so finding "lock" proves that the entry
        // was skipped.
        EXPECT_EQ(f.read("KBFIRM.LCK"), "lock");
        if (r.done)
            EXPECT_EQ(f.read("ZKADRI.DBF"), tableBytes("archived"));
        else
            EXPECT_EQ(tables(f), before);
    }
}

TEST(MakeRestore, ArchivesOfZipAndArj)
{
    ArchiveFirm f;
    f.file("ZKADRI.DBF", tableBytes("present"));
    kb::testing::TempDir src;
    src.write("ZKADRI.DBF", tableBytes("from zip"));
    src.write("ZCNFG.DBF", tableBytes("config"));
    // Here -j stores the files without folder parts, so the entries are plain table names. The
    // test needs the zip and arj programs to be installed.
    ASSERT_EQ(runProgram(src.path(), {"zip", "-q", "-j", (f.folder / "ARXIVY" / "z.zip").string(), "ZKADRI.DBF",
                                      "ZCNFG.DBF"}),
              0);
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "z.zip", "BackUp\\", TableMasks, "b1", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), tableBytes("from zip"));
    EXPECT_EQ(f.read("ZCNFG.DBF"), tableBytes("config"));

    // New content under the same name, so that the result of the ARJ restore differs from that of
    // the ZIP restore before it.
    src.write("ZKADRI.DBF", tableBytes("from arj"));
    ASSERT_EQ(runProgram(src.path(), {"arj", "a", (f.folder / "ARXIVY" / "OLD.ARJ").string(), "ZKADRI.DBF", "-y"}), 0);
    ASSERT_TRUE(Make_Restore(f.env(), "ARXIVY\\", "OLD.ARJ", "BackUp\\", TableMasks, "b2", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), tableBytes("from arj"));
    EXPECT_NE(f.read("Restore.TXT").find("ZKADRI.DBF"), std::string::npos) << "the archiver's output";

    // A damaged ARJ archive: the archiver fails, nothing changes.
    f.file("ARXIVY/BAD.ARJ", "not an arj archive at all");
    EXPECT_FALSE(Make_Restore(f.env(), "ARXIVY\\", "BAD.ARJ", "BackUp\\", TableMasks, "b3", true));
    EXPECT_EQ(f.read("ZKADRI.DBF"), tableBytes("from arj"));

    // The archiver missing: refused before anything.
    ArchiveEnv noArj = f.env();
    // Changed in a copy of the environment, so only this call lacks the archiver. OLD.ARJ itself
    // is good, as the restore above showed; the missing b4.ZIP shows that the program is looked
    // for before a backup is made.
    noArj.arjProgram = "/nonexistent/arj";
    EXPECT_FALSE(Make_Restore(noArj, "ARXIVY\\", "OLD.ARJ", "BackUp\\", TableMasks, "b4", true));
    EXPECT_FALSE(fs::exists(f.folder / "BackUp" / "b4.ZIP"));
}

// Writes a ZIP with Python's zipfile from (entry name, bytes) pairs, in
// order: it keeps a name given twice, as a hostile archive may.
void craftedZip(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The bytes of each entry go through files p0, p1 and so on, because arguments can't hold zero
    // bytes; only the names are passed directly. In the script, argument 1 is the archive, and
    // from 2 onwards come pairs of entry name and file. Python warns about a repeated name but
    // stores it, so the warning is silenced.
    kb::testing::TempDir parts;
    std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                     "import sys, zipfile, warnings\n"
                                     "warnings.simplefilter('ignore')\n"
                                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                     "for i in range(2, len(sys.argv), 2):\n"
                                     "    z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n"
                                     "z.close()\n",
                                     archive.string()};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        args.push_back(entries[i].first);
        args.push_back(parts.write("p" + std::to_string(i), entries[i].second).string());
    }
    ASSERT_EQ(runProgram(archive.parent_path(), args), 0);
}

// A single unusable entry is enough to refuse the archive, even when the others are good. The
// check comes before the backup, so a refused restore leaves only its note.
TEST(MakeRestore, AnArchiveThatIsNoFirmIsRefusedWholeAndTheFirmStaysByteForByte)
{
    const std::string good = tableBytes("archived");
    std::string cutShort = good.substr(0, good.size() - 20); // the header counts a row the file lacks
    // A well-formed table with no rows. The table object is a temporary that is destroyed at the
    // end of its statement, before the file is read back.
    const std::string noRowConfig = [] {
        kb::testing::TempDir d;
        dbf::Table::create(d.path() / "C.DBF", {dbf::FieldDef::N("C_MONTH", 2, 0)});
        return kb::testing::readFile(d.path() / "C.DBF");
    }();
    // Only the .DBF is returned. The NOTE field keeps its text in a separate memo file, so this
    // table alone is incomplete.
    const std::string memoTable = [] {
        kb::testing::TempDir d;
        dbf::Table::create(d.path() / "M.DBF", {dbf::FieldDef::C("A", 4), {"NOTE", dbf::FieldType::Memo, 4, 0}});
        return kb::testing::readFile(d.path() / "M.DBF");
    }();
    // 304 characters with the extension, past the 255 bytes that the refusal mentions.
    const std::string longName = std::string(300, 'A') + ".DBF";
    // ZKADRI.DBF and zkadri.dbf differ only in case and count as one name given twice; the note
    // gives the second spelling. For the long name only its first ten letters are looked for.
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* named; // the entry Restore.TXT names
        const char* why;   // a part of the reason given
    } rows[] = {
        {"garbage table", {{"ZCNFG.DBF", good}, {"ZKADRI.DBF", "not a table at all, just words"}}, "ZKADRI.DBF",
         "не е годен"},
        {"zero bytes", {{"ZKADRI.DBF", ""}}, "ZKADRI.DBF", "не е годен"},
        {"cut short", {{"ZKADRI.DBF", cutShort}}, "ZKADRI.DBF", "не е годен"},
        {"a name twice", {{"ZKADRI.DBF", good}, {"zkadri.dbf", good}}, "zkadri.dbf", "повече от веднъж"},
        {"settings with no row", {{"ZCNFG.DBF", noRowConfig}}, "ZCNFG.DBF", "няма нито един запис"},
        {"a memo table without its memo", {{"ZBELEJ.DBF", memoTable}}, "ZBELEJ.DBF", "мемо"},
        {"a memo without its table", {{"ZBELEJ.FPT", std::string(512, '\0')}}, "ZBELEJ.FPT", "мемо"},
        {"a name of 300 characters", {{"ZKADRI.DBF", good}, {longName, good}}, "AAAAAAAAAA", "255 байта"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ArchiveFirm f;
        // Both tables exist beforehand with other content, so that a good entry slipping in from a
        // refused archive would show up in the comparison.
        f.file("ZKADRI.DBF", tableBytes("present"));
        f.file("ZCNFG.DBF", tableBytes("config"));
        craftedZip(f.folder / "ARXIVY" / "c.ZIP", r.entries);
        const auto before = tables(f);
        EXPECT_FALSE(Make_Restore(f.env(), "ARXIVY\\", "c.ZIP", "BackUp\\", std::string(TableMasks) + " *.MEM", "b",
                                  true));
        EXPECT_EQ(tables(f), before);
        // The note is written in code page 1251 and the expected texts here are UTF-8, so it must
        // be converted before the search.
        const std::string note = text::cp1251ToUtf8(f.read("Restore.TXT"));
        EXPECT_NE(note.find(r.named), std::string::npos) << note;
        EXPECT_NE(note.find(r.why), std::string::npos) << note;
        EXPECT_EQ(note.find("извън"), std::string::npos) << "not called a path outside the folder";
        EXPECT_TRUE(fs::is_empty(f.folder / "BackUp")) << "no backup of a refused restore";
    }

    // A settings file that does not parse.
    ArchiveFirm f;
    f.file("ZCNFG.DBF", tableBytes("config"));
    // The settings text begins with an ordinary assignment and turns into unreadable bytes on its
    // second line, so a look at its beginning would not reveal the damage. ZCNFG.DBF is good and
    // must stay out together with it.
    craftedZip(f.folder / "ARXIVY" / "m.ZIP", {{"ZCNFG.DBF", good}, {"IZPL_ZAP.MEM", "cLast=\"ok\"\n\x01\x02garbage"}});
    const auto before = tables(f);
    // The masks must include *.MEM, or the settings file could be skipped like the foreign x.DLL
    // above and the rest restored.
    EXPECT_FALSE(Make_Restore(f.env(), "ARXIVY\\", "m.ZIP", "BackUp\\", "*.DBF *.MEM", "b", true));
    EXPECT_EQ(tables(f), before);
    EXPECT_NE(f.read("Restore.TXT").find("IZPL_ZAP.MEM"), std::string::npos);
}

TEST(MakeRestore, AnArchiveThatExpandsPastTheLimitsIsRefused)
{
    // Sixteen MB of blanks packed into some sixteen KB.
    const std::string blanks(16 << 20, ' ');
    // In each set of limits the first number bounds one entry, the second all entries together and
    // the third the ratio of expansion. The middle rows make one bound too small and leave the
    // others wide. With 32 MB for one entry and 24 MB for all, each blank table of 16 MB fits, but
    // the two together make 32 MB. Deflate can't reach a ratio of 1100, so that value never stops
    // an archive here.
    struct Row {
        const char* what;
        zip::Limits limits;
        std::uint32_t declared; // 0: as written
        const char* why;
    } rows[] = {
        // Three GiB declared: past the firm's limit for all entries, before a byte comes out.
        {"declares three GiB", zip::FirmArchiveLimits, 3u << 30, "допустимото"},
        {"one entry too large", {1 << 20, 1 << 30, 1100}, 0, "за един запис"},
        {"all entries too large", {32 << 20, 24 << 20, 1100}, 0, "за всички записи"},
        {"a ratio past the bound", {1 << 30, 1 << 30, 100}, 0, "пъти"},
        // Declares 100 bytes and holds sixteen MB: held to the limit while it inflates.
        {"declares less than it holds", {1 << 20, 1 << 30, 1u << 30}, 100, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ArchiveFirm f;
        f.file("ZKADRI.DBF", tableBytes("present"));
        const fs::path archive = f.folder / "ARXIVY" / "bomb.ZIP";
        craftedZip(archive, {{"ZKADRI.DBF", tableBytes("archived")}, {"ZBOMB.DBF", blanks}, {"ZB2.DBF", blanks}});
        // Changes the size the archive declares, not the packed data, so the two disagree: 100
        // bytes are declared while 16 MB come out. Zero leaves the sizes as they were written.
        if (r.declared)
            kb::testing::declareZipEntrySize(archive, r.declared);
        // Shows that the size of the archive file gives no warning; the refusal has to come from
        // what the entries declare or expand to.
        EXPECT_LT(fs::file_size(archive), 200'000u) << "small on disk";
        ArchiveEnv env = f.env();
        // Make_Restore takes its limits from the environment, so each row sets them in its own
        // copy.
        env.limits = r.limits;
        const auto before = tables(f);
        EXPECT_FALSE(Make_Restore(env, "ARXIVY\\", "bomb.ZIP", "BackUp\\", TableMasks, "b", true));
        EXPECT_EQ(tables(f), before);
        const std::string note = text::cp1251ToUtf8(f.read("Restore.TXT"));
        EXPECT_NE(note.find(r.why), std::string::npos) << note;
        for (const fs::path& p : fs::directory_iterator(f.folder))
            EXPECT_NE(p.filename().string().rfind(".kbrestore", 0), 0u) << "scratch folder left: " << p;
    }
}

// A firm of the template's tables with an archive of it, then changed: a
// row more in zKadri, zCnfg rewritten, a table of the archive gone.
struct RestoreFirm {
    RestoreFirm()
    {
        // The template's folder in the build tree also holds files of the build itself, which are
        // not part of a firm and are passed over by their extensions.
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "Empty"))
            if (e.is_regular_file() && e.path().extension() != ".a" && e.path().extension() != ".cmake" &&
                e.path().extension() != ".stamp")
                fs::copy_file(e.path(), f.folder / e.path().filename());
        // The archive is made before the changes below, or it would equal the firm and a restore
        // would have no visible effect.
        EXPECT_TRUE(Make_Arxiv(f.env(), "ARXIVY\\", TableMasks, "a", false, "", false));
        // A complete restore must now do two different things: replace ZKADRI.DBF, which has a row
        // more than the archived one, and bring back ZKALEN.DBF, which is missing. If the template
        // lacks either file, value() throws and the test fails here.
        dbf::Table k = dbf::Table::open(paths::findFile(f.folder, "ZKADRI.DBF").value());
        k.append(k.blankRecord());
        fs::remove(paths::findFile(f.folder, "ZKALEN.DBF").value());
    }
    // The firm's files but the logs, by name.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        // The logs and the firm lock can change during a restore that is later undone, so they are
        // left out of the comparison. The map makes two firms equal by name and content, whatever
        // order the files are listed in.
        for (auto& [name, bytes] : f.snapshot())
            if (name.find(".TXT") == std::string::npos && name != dbf::FirmLock::FileName)
                out[name] = bytes;
        return out;
    }
    // File operations of the restore go through the given Io, which lets a test count them, stop
    // at one or make one fail. The archive and the backup name are the same in each run, so that
    // the runs can be compared.
    bool restore(std::shared_ptr<dbf::Io> io)
    {
        ArchiveEnv env = f.env();
        env.io = std::move(io);
        return Make_Restore(env, "ARXIVY\\", "a.ZIP", "BackUp\\", TableMasks, "b", true);
    }
    ArchiveFirm f;
};

TEST(MakeRestore, AKilledRestoreIsPutBackAtTheNextOpening)
{
    RestoreFirm clean;
    const auto before = clean.files();
    // With -1 the Io never ends the process. This run completes and gives the number of writes and
    // the finished state that the killed runs are measured against.
    auto counting = std::make_shared<DyingIo>(-1);
    ASSERT_TRUE(clean.restore(counting));
    const auto after = clean.files();
    const long total = counting->writes();
    // If both states were equal, the check for a mixture could prove nothing. More than ten writes
    // also keep the last points below above zero.
    ASSERT_NE(before, after);
    ASSERT_GT(total, 10);

    // About fifteen points are spread over the run and the last four writes are added. With 100
    // writes the step is 6, which gives 1, 7 and so on up to 97, followed by 97 to 100; a point
    // tried twice does no harm.
    std::vector<long> points;
    for (long k = 1; k <= total; k += std::max(1L, total / 15))
        points.push_back(k);
    for (long k = total - 3; k <= total; ++k) // the last moves and the marker's erasure
        points.push_back(k);
    for (const long k : points) {
        SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(total));
        RestoreFirm r;
        // A write number means the same step in each run only if all the firms start out equal.
        ASSERT_EQ(r.files(), before);
        // The restore runs in a child process, so that its death skips destructors and cleanup as
        // a real kill does, while the folder on disk remains for the parent. The _exit after it
        // keeps a child that finished the restore from destroying its copies of the fixtures,
        // which would delete the folder the parent still has to examine.
        const pid_t child = ::fork();
        if (child == 0) {
            r.restore(std::make_shared<DyingIo>(k));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // An exit code of 0 would mean that the restore finished without reaching write k, so only
        // the special code proves that it was cut off.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == DyingIo::ExitCode);
        // The next opening of the firm.
        kb::test::RecordingPrompter prompter;
        // The repair has to come first, because it puts the firm back from what the killed run
        // left behind; the leftovers are removed only after that.
        ASSERT_TRUE(repairInterruptedClose(r.f.folder, prompter));
        dbf::removeLeftovers(r.f.folder);
        const auto now = r.files();
        // Which of the two states is right depends on where the restore was stopped, so both are
        // accepted. What must not appear is some files of one and some of the other.
        EXPECT_TRUE(now == before || now == after) << "a mix of the firm and the archive";
        // A run stopped early may have nothing to put back and then needs no message. If one is
        // shown, it must be the one about an interrupted restore.
        if (!prompter.shown().empty())
            EXPECT_EQ(prompter.last().text, MsgRestoreInterrupted);
        for (const fs::path& p : fs::directory_iterator(r.f.folder))
            EXPECT_NE(p.filename().string().rfind(".kbrestore", 0), 0u) << "hidden copy left: " << p;
        // The saved files and the mark of the interruption must both be gone, or the following
        // opening would start a repair again.
        EXPECT_FALSE(fs::exists(r.f.folder / fs::path(std::string(RestoreBackupFolder))));
        EXPECT_FALSE(closeInterrupted(r.f.folder));
    }
}

// Here the process survives the failure, so Make_Restore itself has to undo the moves before it
// returns false; no repair at the next opening may be needed.
TEST(MakeRestore, AFailedMoveIsPutBackAtOnce)
{
    // An I/O that refuses the third rename of a file into the firm.
    struct FailingIo final : dbf::Io {
        // Everything is passed on to the real file system except the one rename chosen below.
        std::shared_ptr<dbf::Io> base = dbf::posixIo();
        int renames = 0;
        std::unique_ptr<dbf::File> open(const fs::path& p, dbf::OpenFor how) override { return base->open(p, how); }
        void rename(const fs::path& from, const fs::path& to, bool replace) override
        {
            // Only renames from a folder named zip are counted, which are the unpacked files on
            // their way into the firm. Two are already in place when the third throws. Other
            // renames pass, and so do later ones, so that the files can be put back.
            if (from.parent_path().filename() == "zip" && ++renames == 3)
                throw std::system_error(std::make_error_code(std::errc::io_error));
            base->rename(from, to, replace);
        }
        void remove(const fs::path& p) override { base->remove(p); }
    };
    RestoreFirm r;
    const auto before = r.files();
    EXPECT_FALSE(r.restore(std::make_shared<FailingIo>()));
    EXPECT_EQ(r.files(), before);
    EXPECT_FALSE(closeInterrupted(r.f.folder));
    EXPECT_FALSE(fs::exists(r.f.folder / fs::path(std::string(RestoreBackupFolder))));
    EXPECT_NE(text::cp1251ToUtf8(r.f.read("Restore.TXT")).find("не са преместени"), std::string::npos);
}

// The template firm's files in `folder`, its settings of the period with the
// mark of the conversion or none.
void templateFirm(const fs::path& folder, int year, int month, const std::string& mark)
{
    // The folder may exist already and hold files of the same names, as with an ArchiveFirm, so
    // existing files are overwritten.
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "Empty"))
        if (e.is_regular_file() && e.path().extension() != ".a" && e.path().extension() != ".cmake" &&
            e.path().extension() != ".stamp")
            fs::copy_file(e.path(), folder / e.path().filename(), fs::copy_options::overwrite_existing);
    auto cnfg = data::openTable(folder, "zCnfg");
    // Only the first row of the settings is changed, and the template must have one, since front()
    // needs a row that is not checked for here. The year and the month are given as doubles for
    // the numeric fields.
    data::replaceFields(cnfg, data::readRows(cnfg).front().recno,
                        {{"c_God", data::Value(double(year))},
                         {"c_Month", data::Value(double(month))},
                         {std::string(EuroMarkField), data::Value(mark)}});
}

// An archive may replace only a part of the firm, so what it brings and what stays must be in one
// currency. If they differ, or the currency can't be determined, the whole restore is refused.
TEST(MakeRestore, AnArchiveOfOtherCurrencyIsTakenWholeOrRefused)
{
    kb::testing::TempDir sources;
    // Two sources that differ in period and mark: December 2025 without a mark counts as leva,
    // January 2026 with the mark as euro.
    templateFirm(sources.path() / "leva", 2025, 12, "");
    templateFirm(sources.path() / "euro", 2026, 1, "EUR");
    const std::vector<std::string> whole = {"ZDATA.DBC", "ZDATA.DCT", "ZCNFG.DBF", "ZPERSON.DBF", "ZMESIZM.DBF",
                                            "ZKADRI.DBF"};
    // The firm being restored is in euro. Items without ZCNFG.DBF are refused, since nothing in
    // the archive tells their currency. With the leva settings beside them the currency is known,
    // but ZPERSON.DBF would stay in euro, so that is refused too. The same two files from the euro
    // firm agree with what stays and are restored.
    struct Row {
        const char* what;
        const char* from; // the archived firm
        std::vector<std::string> entries;
        std::vector<const char*> named; // what the refusal says; none: restored
    } rows[] = {
        {"a whole firm of December 2025", "leva", whole, {}},
        {"the employments and items of December 2025 alone",
         "leva",
         {"ZPERSON.DBF", "ZMESIZM.DBF"},
         {"ZPERSON.DBF, ZMESIZM.DBF (валутата им не може да бъде установена", "ZCNFG.DBF (в евро)"}},
        {"the settings and items of December 2025",
         "leva",
         {"ZCNFG.DBF", "ZMESIZM.DBF"},
         {"ZCNFG.DBF, ZMESIZM.DBF (в лева)", "остават ZPERSON.DBF (в евро)"}},
        {"the settings and items of the firm in euro", "euro", {"ZCNFG.DBF", "ZMESIZM.DBF"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ArchiveFirm f;
        templateFirm(f.folder, 2026, 1, "EUR");
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& name : r.entries)
            entries.emplace_back(name, kb::testing::readFile(sources.path() / r.from / name));
        craftedZip(f.folder / "ARXIVY" / "e.ZIP", entries);
        const auto before = tables(f);
        const bool restored = Make_Restore(f.env(), "ARXIVY\\", "e.ZIP", "BackUp\\", TableMasks, "b", true);
        EXPECT_EQ(restored, r.named.empty());
        if (restored) {
            // The mark came with the settings: a firm of 2025 crosses again.
            EXPECT_EQ(euroConverted(f.folder), std::string(r.from) == "euro");
            // A completed restore has replaced tables and made a backup, so the checks of a
            // refusal below don't apply to it.
            continue;
        }
        EXPECT_EQ(tables(f), before);
        EXPECT_TRUE(fs::is_empty(f.folder / "BackUp")) << "no backup of a refused restore";
        const std::string note = text::cp1251ToUtf8(f.read("Restore.TXT"));
        EXPECT_NE(note.find("две валути"), std::string::npos) << note;
        for (const char* part : r.named)
            EXPECT_NE(note.find(part), std::string::npos) << part << "\n" << note;
    }
}

} // namespace
} // namespace kb::monthcycle::test
