/*
 * Runs the archive and restore commands on a throwaway firm made from the built template, with
 * real tables on disk, scripted answers and a callback playing the user at the save form.
 * CommandFirm ties the session, its shared lock and the host together. A test scripts the prompter
 * before each command, then reads tables, files and messages back to see what the command did. An
 * archive has to come before a restore, which is refused while the session is not marked as
 * archived.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/archive_commands.h"
#include "monthcycle/save_form.h"
#include "monthcycle/tests/archive_fixture.h"
#include "monthcycle/used_table.h"
#include "platform/dbf/firm_lock.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "tests/support/recording_folder_chooser.h"
#include "tests/support/recording_shell.h"

namespace kb::monthcycle::test {
namespace {

namespace fs = std::filesystem;
using frame::Answer;

// The build must have made this folder before the tests run: CommandFirm iterates over it, and a
// missing folder throws there.
fs::path templateFirm()
{
    return fs::path(KB_BINARY_DIR) / "Empty";
}

// Starts from the table's blank record, so fields not named in the map stay blank and an empty map
// gives a wholly blank row.
std::vector<Scalar> row(dbf::Table& t, const std::map<std::string, Scalar>& values)
{
    std::vector<Scalar> r = t.blankRecord();
    for (const auto& [k, v] : values)
        r[static_cast<std::size_t>(t.requireField(k))] = v;
    return r;
}

// The table is closed again on return. A handle left open would make the table count as used, as
// the UsedTable test shows.
void append(const fs::path& firm, std::string_view table, const std::map<std::string, Scalar>& values)
{
    dbf::Table t = dbf::Table::open(data::tablePath(firm, table));
    t.append(row(t, values));
}

// Personal number → years of service.
std::map<std::string, double> persons(const fs::path& firm)
{
    // Keyed by the trimmed number, so two live rows of one person would collapse into one entry,
    // the later row winning.
    std::map<std::string, double> out;
    dbf::Table t = dbf::Table::open(data::tablePath(firm, "zKadri"));
    const int egn = t.requireField("zkEgn");
    const int g = t.requireField("zkStag_G");
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        out[std::string(text::trimRight(std::get<std::string>(v[egn])))] = std::get<double>(v[g]);
    });
    return out;
}

std::size_t rowCount(const fs::path& firm, std::string_view table)
{
    dbf::Table t = dbf::Table::open(data::tablePath(firm, table));
    return t.readLiveRows().size();
}

// Reads the mark from disk, not from the session's Prik. Row 0 is taken unchecked, so zCnfg must
// hold a live row.
bool archivedMark(const fs::path& firm)
{
    dbf::Table t = dbf::Table::open(data::tablePath(firm, "zCnfg"));
    return std::get<bool>(t.readLiveRows()[0].value(static_cast<std::size_t>(t.requireField("c_Prik"))));
}

// Changes one width in a copy of the field list and hands the whole list to restructure, which is
// why the table is opened exclusively.
void serviceWidth(const fs::path& firm, int width)
{
    dbf::Table t = dbf::Table::open(data::tablePath(firm, "zKadri"), {dbf::Access::Exclusive, false, {}, {}});
    std::vector<dbf::FieldDef> fields = t.fields();
    for (dbf::FieldDef& f : fields)
        if (text::toUpper(f.name) == "ZKSTAG_G")
            f.width = static_cast<std::uint8_t>(width);
    t.restructure(fields);
}

// The main window's part, with the form run by a script of the test.
struct Host final : ArchiveHost {
    Host(frame::ZFormc& z, kb::test::RecordingPrompter& p) : z(z), prompter(p) {}
    void setToolbar(bool on) override { toolbar.push_back(on); }
    void prepareFirm() override { z.zdata.reset(); }
    // Only counted: nothing is reopened here, so after a command the tests look at the firm
    // through tables they open themselves.
    void reopenFirm() override { ++reopened; }
    void enableMonthClosing() override { monthClosing = true; }
    SaveResult runSaveForm(const SaveJob& job, const ArchiveEnv& env) override
    {
        // Recorded before the form runs, so a job is kept even when the user closes the form
        // without acting.
        jobs.push_back(job);
        SaveForm form(job, env, {&prompter, &chooser, nullptr, "office@example.bg"});
        return runSaveJob(form, show);
    }

    frame::ZFormc& z;
    kb::test::RecordingPrompter& prompter;
    kb::test::RecordingFolderChooser chooser;
    // Stands for the user at the form. The default acts once; a test swaps it to close the form
    // untouched or to interfere after the act.
    std::function<void(SaveForm&)> show = [](SaveForm& f) { f.act(); };
    std::vector<bool> toolbar;
    std::vector<SaveJob> jobs;
    int reopened = 0;
    bool monthClosing = false;
};

// The member order matters: z takes f's prompter and the shell by reference, and host takes z, so
// each must be built after what it refers to.
struct CommandFirm {
    CommandFirm()
    {
        fs::create_directories(f.folder);
        for (const auto& e : fs::directory_iterator(templateFirm()))
            if (e.is_regular_file())
                fs::copy_file(e.path(), f.folder / e.path().filename());
        for (const char* t : {"Honorar", "Zap_Dek6", "Zap_Dek6D", "Zap_Dek627"})
            data::createTable(f.folder, data::tableDef(t));
        z.firmFolder = f.folder;
        z.oOb = std::make_shared<frame::ZPbl>(z);
        // March 2015 is the period that shows as 201503 in the archive's file name.
        z.oOb->CurGod = 2015;
        z.oOb->CurMes = 3;
        // The session's own lock is shared, so a test can take a second shared one beside it to
        // play another user.
        z.firmLock = std::make_shared<dbf::FirmLock>(f.folder, dbf::FirmLock::Mode::Shared);
    }
    ArchiveFirm f;
    kb::test::RecordingShell shell;
    frame::ZFormc z{f.prompter, shell};
    Host host{z, f.prompter};
    Clock clock = [] { return FixedNow; };
};

TEST(UsedTable, FreeHeldAndMissing)
{
    CommandFirm c;
    EXPECT_FALSE(Used_Table(c.f.folder, "zKadri"));
    EXPECT_TRUE(Used_Table(c.f.folder, "NoSuchTable"));
    dbf::Table held = dbf::Table::open(data::tablePath(c.f.folder, "zKadri"));
    // Another case and an added extension must still lead to the table held above.
    EXPECT_TRUE(Used_Table(c.f.folder, "zkadri.dbf"));
}

TEST(ArchiveCommands, KeptTablesFollowTheBookingTransfer)
{
    ArchiveFirm f;
    // Six tables are kept without NTRNGORVA.DBF; the presence of that file alone brings in two
    // more.
    EXPECT_EQ(keptTables(f.folder).size(), 6u);
    f.file("NTRNGORVA.DBF");
    EXPECT_EQ(keptTables(f.folder).size(), 8u);
}

TEST(ArchiveCommands, ArchiveChangeRestoreRoundTrip)
{
    CommandFirm c;
    const fs::path firm = c.f.folder;
    serviceWidth(firm, 3); // an earlier release kept wider service years
    // 150 needs three digits, so it fits only while the field is 3 wide.
    append(firm, "zKadri", {{"zkEgn", std::string("1111111111")}, {"zkName", std::string("Анна")}, {"zkStag_G", 150.0}});
    append(firm, "zKadri", {{"zkEgn", std::string("3333333333")}, {"zkName", std::string("Цвета")}, {"zkStag_G", 3.0}});
    // Counted before the archive, so the unit appended later must be gone once the restore has
    // run.
    const std::size_t treeRows = rowCount(firm, "zTree");

    // First use: Path_arhv.MEM made with A:, which is no folder here, so the
    // form offers ARXIVY\ and the user is asked to remember it.
    c.f.prompter.script({Answer::Yes});
    const MonthOpResult archived = archiveCommand(c.z, c.host, c.clock);
    EXPECT_TRUE(archived.done);
    ASSERT_TRUE(fs::exists(firm / "ARXIVY" / "VL_F003_201503-07_04_2015.ZIP"));
    EXPECT_TRUE(archivedMark(firm));
    EXPECT_TRUE(c.z.oOb->Prik);
    EXPECT_TRUE(c.host.monthClosing);
    EXPECT_EQ(c.host.toolbar, (std::vector<bool>{false, true}));
    ASSERT_GE(c.f.prompter.shown().size(), 2u);
    EXPECT_EQ(c.f.prompter.shown()[0].text, MsgArchiveDone);
    EXPECT_EQ(c.f.prompter.shown()[1].text, AskRememberFolder);
    EXPECT_EQ(SettingsFile::read(firm / "Path_arhv.MEM").text("cPath_Ar"), "ARXIVY\\");
    EXPECT_EQ(SettingsFile::read(firm / "Path_arhv.MEM").text("cPath_Vz"), "Arxivy\\");

    // The present data move on.
    {
        // The block closes this table before serviceWidth needs it exclusively.
        dbf::Table k = dbf::Table::open(data::tablePath(firm, "zKadri"));
        k.forEachLive([&](std::uint32_t r, const std::vector<Scalar>& v) {
            const std::string egn(text::trimRight(std::get<std::string>(v[k.requireField("zkEgn")])));
            if (egn == "1111111111")
                k.replace(r, {{"zkStag_G", 7.0}});
            else
                k.remove(r);
        });
    }
    // At 2 digits the archive's 150 no longer fits, which is why Anna ends with 0 and not with her
    // present 7.
    serviceWidth(firm, 2);
    // Boris exists only in the present data, Tsveta by now only in the archive and Anna in both,
    // so the merge meets each case.
    append(firm, "zKadri", {{"zkEgn", std::string("2222222222")}, {"zkName", std::string("Борис")}});
    append(firm, "zDodGod", {{"Egn", std::string("2222222222")}});
    append(firm, "Honorar", {});
    append(firm, "Zap_Dek6", {});
    append(firm, "zTree", {});
    // Counted after the append: the archive's copy lacks this row, so an equal count later shows
    // the present register was kept.
    const std::size_t dodGod = rowCount(firm, "zDodGod");

    c.f.prompter.clear();
    c.f.prompter.script({Answer::Yes});
    const MonthOpResult restored = restoreCommand(c.z, c.host, c.clock);
    EXPECT_TRUE(restored.done);
    EXPECT_EQ(c.f.prompter.shown().size(), 1u) << "no message confirms a restore";
    EXPECT_EQ(rowCount(firm, "zTree"), treeRows) << "the archive's units are back";
    EXPECT_EQ(rowCount(firm, "zDodGod"), dodGod) << "the annual register stays";
    EXPECT_EQ(rowCount(firm, "Honorar"), 1u);
    EXPECT_EQ(rowCount(firm, "Zap_Dek6"), 1u);
    // Anna takes the archive's service (150 → 0), Boris stays, Tsveta comes back.
    EXPECT_EQ(persons(firm), (std::map<std::string, double>{{"1111111111", 0}, {"2222222222", 0}, {"3333333333", 3}}));
    EXPECT_TRUE(archivedMark(firm));
    // The Vrem*.VRM copies serve only the merge and must be gone once it succeeds.
    for (const auto& e : fs::directory_iterator(firm))
        EXPECT_NE(text::toUpper(e.path().extension().string()), ".VRM") << e.path();
    EXPECT_EQ(fs::directory_iterator(firm / "BackUp") == fs::directory_iterator(), false) << "a backup was taken";
}

TEST(ArchiveCommands, RestoreRekeysTheUnitsOfAnOlderArchive)
{
    CommandFirm c;
    const fs::path firm = c.f.folder;
    // Units numbered in decimal, as an older release wrote them.
    append(firm, "zTree", {{"ztKey", std::string("_1")}, {"ztParent", std::string()}});
    // Ten is written _10 in decimal but _A where the digits run on past 9, so the restore has to
    // rename this unit.
    append(firm, "zTree", {{"ztKey", std::string("_10")}, {"ztParent", std::string()}});
    // The person points at the unit by its key, so zpParent must change along with the unit.
    append(firm, "zPerson", {{"zpEgn", std::string("7501010010")}, {"zpParent", std::string("_10")}});
    c.f.prompter.script({Answer::No});
    ASSERT_TRUE(archiveCommand(c.z, c.host, c.clock).done);

    c.f.prompter.clear();
    c.f.prompter.script({Answer::Yes});
    ASSERT_TRUE(restoreCommand(c.z, c.host, c.clock).done);
    dbf::Table t = dbf::Table::open(data::tablePath(firm, "zPerson"));
    std::vector<std::string> parents;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        parents.emplace_back(text::trimRight(std::get<std::string>(v[t.requireField("zpParent")])));
    });
    // Comparing the whole list also shows that the restore left exactly one live person row.
    EXPECT_EQ(parents, std::vector<std::string>{"_A"});
}

TEST(ArchiveCommands, CancelAndBusyFirmChangeNothing)
{
    CommandFirm c;
    const fs::path firm = c.f.folder;
    append(firm, "zKadri", {{"zkEgn", std::string("1111111111")}});
    c.f.prompter.script({Answer::No});
    ASSERT_TRUE(archiveCommand(c.z, c.host, c.clock).done);
    c.f.prompter.clear();

    // The user closes the form without acting.
    c.host.show = [](SaveForm&) {};
    c.f.prompter.script({Answer::Yes});
    // Added after the archive, so two persons afterwards mean that the archive's single-person
    // table was not put back.
    append(firm, "zKadri", {{"zkEgn", std::string("2222222222")}});
    EXPECT_FALSE(restoreCommand(c.z, c.host, c.clock).done);
    EXPECT_EQ(c.f.prompter.last().text, MsgRestoreFailed);
    EXPECT_EQ(persons(firm).size(), 2u);

    // Another session holds the firm.
    c.f.prompter.clear();
    c.host.show = [](SaveForm& f) { f.act(); };
    // Held to the end of the test, so the restore, the archive and the last refusal below all run
    // against a busy firm.
    auto other = dbf::FirmLock(firm, dbf::FirmLock::Mode::Shared);
    c.f.prompter.script({Answer::Yes});
    EXPECT_FALSE(restoreCommand(c.z, c.host, c.clock).done);
    EXPECT_EQ(c.f.prompter.last().text, MsgFirmBusy);
    EXPECT_EQ(persons(firm).size(), 2u);
    // The refusal comes before any temporary copy is made.
    EXPECT_FALSE(fs::exists(firm / "VremKdr.VRM"));
    EXPECT_FALSE(archiveCommand(c.z, c.host, c.clock).done);
    EXPECT_EQ(c.f.prompter.last().text, MsgFirmBusy);
    EXPECT_EQ(c.host.toolbar.back(), true);

    // Not archived: refused before any question.
    c.f.prompter.clear();
    // Only the session's flag is cleared; zCnfg on disk keeps its mark. The other lock is still
    // held, so the single MsgArchiveFirst also shows that this check comes before the busy one.
    c.z.oOb->Prik = false;
    EXPECT_FALSE(restoreCommand(c.z, c.host, c.clock).done);
    EXPECT_EQ(c.f.prompter.shown().size(), 1u);
    EXPECT_EQ(c.f.prompter.last().text, MsgArchiveFirst);
}

TEST(ArchiveCommands, AFailedMergeKeepsTheCopiesForTheNextRestore)
{
    CommandFirm c;
    const fs::path firm = c.f.folder;
    c.f.prompter.script({Answer::No});
    ASSERT_TRUE(archiveCommand(c.z, c.host, c.clock).done);
    append(firm, "zDodGod", {{"Egn", std::string("2222222222")}});
    append(firm, "Honorar", {});
    const std::size_t dodGod = rowCount(firm, "zDodGod");

    // The database held open by another program once the files are back:
    // the merge cannot take it alone.
    std::optional<dbf::Table> held;
    // The act comes first so that the archive's files are already in place and only the merge
    // fails. The table lives outside the callback, so it stays open after the form closes.
    c.host.show = [&](SaveForm& f) {
        f.act();
        held = dbf::Table::open(data::tablePath(firm, "ZDATA.DBC"));
    };
    c.f.prompter.clear();
    c.f.prompter.script({Answer::Yes});
    EXPECT_FALSE(restoreCommand(c.z, c.host, c.clock).done);
    EXPECT_NE(c.f.prompter.last().text.find("Възстановяването не завърши"), std::string::npos);
    EXPECT_NE(c.f.prompter.last().text.find("Vrem*.VRM"), std::string::npos);
    // These copies now hold the only rows added since the archive, because the firm's tables have
    // been replaced by the archived ones.
    EXPECT_TRUE(fs::exists(firm / "VremGod.VRM"));
    EXPECT_TRUE(fs::exists(firm / "VremHro.VRM"));

    // The next restore merges the kept copies, not the archive's tables.
    held.reset();
    c.host.show = [](SaveForm& f) { f.act(); };
    c.f.prompter.clear();
    c.f.prompter.script({Answer::Yes});
    EXPECT_TRUE(restoreCommand(c.z, c.host, c.clock).done);
    // The row added after the archive is counted here, so it can only have come from the kept
    // copies.
    EXPECT_EQ(rowCount(firm, "zDodGod"), dodGod);
    EXPECT_EQ(rowCount(firm, "Honorar"), 1u);
    EXPECT_FALSE(fs::exists(firm / "VremGod.VRM"));
}

} // namespace
} // namespace kb::monthcycle::test
