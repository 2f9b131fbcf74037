#include "monthcycle/close_recovery.h"
#include "monthcycle/tests/dying_io.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>

#include "data/table_access.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/dbf/leftovers.h"
#include "platform/dbf/table.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle {
namespace {

namespace fs = std::filesystem;
using data::Value;

using test::DyingIo;

// Name, size and a hash of the bytes: what a difference shows is short.
using Files = std::map<std::string, std::pair<std::size_t, std::size_t>>;

// The firm folder's own files (not BackUp\ and not the lock file).
Files filesOf(const fs::path& folder)
{
    Files out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() != dbf::FirmLock::FileName)
        {
            const std::string bytes = kb::testing::readFile(e.path());
            out[e.path().filename().string()] = {bytes.size(), std::hash<std::string>{}(bytes)};
        }
    return out;
}

struct Firm {
    Firm()
    {
        folder = dir.path() / "Firma3";
        fs::create_directories(folder);
        for (const auto& e : fs::directory_iterator(fs::path(KB_BINARY_DIR) / "Empty"))
            if (e.is_regular_file() && e.path().extension() != ".a" && e.path().extension() != ".cmake" &&
                e.path().extension() != ".stamp")
                fs::copy_file(e.path(), folder / e.path().filename());
        dir.write("Firma3/IZPL_ZAP.MEM", "settings");
    }
    kb::testing::TempDir dir;
    fs::path folder;
};

// What a closing writes, in the same kinds of writes: rows changed in two
// tables, a table created, a settings file erased, a table packed.
void closingWrites(const fs::path& folder, const std::shared_ptr<dbf::Io>& io)
{
    CloseBackup backup = CloseBackup::take(folder, 2026, 11, {"AllPerson.DBF", "NP2026.DBF"}, io);
    dbf::OpenOptions o;
    o.io = io;
    {
        auto t = data::openTable(folder, "zCnfg", o);
        for (const auto& row : data::readRows(t))
            data::replaceFields(t, row.recno, {{"c_Month", Value(12.0)}, {"c_Prik", Value(true)}});
    }
    {
        dbf::CreateOptions c;
        c.io = io;
        auto t = dbf::Table::create(folder / "AllPerson.DBF",
                                    {dbf::FieldDef::N("God", 4, 0), dbf::FieldDef::C("ZPEGN", 10)}, c);
        for (int i = 0; i < 5; ++i)
            t.append({kb::Scalar(2026.0), kb::Scalar(std::string("800101000") + char('0' + i))});
    }
    io->remove(folder / "IZPL_ZAP.MEM");
    {
        dbf::OpenOptions x = o;
        x.access = dbf::Access::Exclusive;
        auto t = data::openTable(folder, "zKalen", x);
        const auto rows = data::readRows(t);
        if (!rows.empty())
            t.remove(rows.front().recno);
        t.pack();
    }
    backup.finish();
}

// Runs `work` in a child that dies at its k-th write; true when it died there.
template <class Work>
bool diesAt(long k, Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            work(std::make_shared<DyingIo>(k));
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 77;
}

TEST(CloseRecovery, AKilledClosingLeavesTheFirmAsBeforeAndTheRerunMatches)
{
    // The uninterrupted closing: its writes and its result.
    Firm clean;
    auto counting = std::make_shared<DyingIo>(-1);
    closingWrites(clean.folder, counting);
    const long total = counting->writes();
    const Files closed = filesOf(clean.folder);
    ASSERT_GT(total, 20);
    EXPECT_FALSE(closeInterrupted(clean.folder));

    // Every stage: the backup, the marker, the row writes, the new table, the
    // pack, the marker's erasure (the last write: killed before it, the
    // closing is put back too).
    std::vector<long> points;
    for (long k = 1; k <= total; k += std::max(1L, total / 12))
        points.push_back(k);
    points.push_back(total);
    for (long k : points) {
        SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(total));
        Firm f;
        const Files before = filesOf(f.folder);
        ASSERT_TRUE(diesAt(k, [&](auto io) { closingWrites(f.folder, io); }));
        kb::test::RecordingPrompter prompter;
        ASSERT_TRUE(repairInterruptedClose(f.folder, prompter));
        // As the firm's opening does next: a killed pack's new file goes.
        dbf::removeLeftovers(f.folder);
        EXPECT_EQ(filesOf(f.folder), before);
        EXPECT_FALSE(closeInterrupted(f.folder));
        // Said only when there was a marker (none before the backup was whole).
        if (!prompter.shown().empty())
            EXPECT_EQ(prompter.last().text, MsgCloseInterrupted);
        closingWrites(f.folder, dbf::posixIo());
        EXPECT_EQ(filesOf(f.folder), closed);
    }
}

TEST(CloseRecovery, AKilledRecoveryRepeatsAtTheNextOpening)
{
    Firm f;
    const Files before = filesOf(f.folder);
    // Die in the middle of the closing's writes, after the backup.
    long afterBackup = 0;
    {
        Firm probe;
        auto counting = std::make_shared<DyingIo>(-1);
        CloseBackup::take(probe.folder, 2026, 11, {"AllPerson.DBF"}, counting);
        afterBackup = counting->writes();
    }
    ASSERT_TRUE(diesAt(afterBackup + 8, [&](auto io) { closingWrites(f.folder, io); }));
    ASSERT_TRUE(closeInterrupted(f.folder));
    for (long j : {1L, 3L, 9L}) {
        SCOPED_TRACE(j);
        ASSERT_TRUE(diesAt(j, [&](auto io) { recoverClose(f.folder, io); }));
        EXPECT_TRUE(closeInterrupted(f.folder));
    }
    kb::test::RecordingPrompter prompter;
    ASSERT_TRUE(repairInterruptedClose(f.folder, prompter));
    EXPECT_EQ(filesOf(f.folder), before);
}

TEST(CloseRecovery, WhileAnotherUserHoldsTheFirmTheOpeningIsRefused)
{
    Firm f;
    const Files before = filesOf(f.folder);
    CloseBackup::take(f.folder, 2026, 11, {"AllPerson.DBF"});
    {
        auto t = data::openTable(f.folder, "zCnfg");
        data::replaceFields(t, data::readRows(t).front().recno, {{"c_Month", Value(12.0)}});
    }
    kb::test::RecordingPrompter prompter;
    {
        dbf::FirmLock other(f.folder, dbf::FirmLock::Mode::Shared);
        EXPECT_FALSE(repairInterruptedClose(f.folder, prompter));
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.last().text, MsgCloseRecoveryInUse);
        EXPECT_TRUE(closeInterrupted(f.folder));
    }
    EXPECT_TRUE(repairInterruptedClose(f.folder, prompter));
    EXPECT_EQ(filesOf(f.folder), before);
}

TEST(CloseRecovery, OnlyTheLastTwoClosingsKeepTheirCopies)
{
    kb::testing::TempDir dir;
    const fs::path backUp = dir.path() / "BackUp";
    // Made in this order (a restore and a second closing of 2026-09 made
    // the last but one); the other folders are not a closing's.
    const std::vector<std::string> made = {"Prik_202607", "Prik_202610", "Prik_202609", "Prik_202611"};
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(100);
    for (const auto& name : made) {
        dir.write("BackUp/" + name + "/ZKADRI.DBF", "persons");
        fs::last_write_time(backUp / name, when += std::chrono::hours(1));
    }
    dir.write("BackUp/Prik_old/ZKADRI.DBF", "kept");
    dir.write("BackUp/BackUp_1_2_2026.ZIP", "kept");
    pruneCloseBackups(dir.path(), 2026, 11);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(backUp))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"Prik_202611", "Prik_202609", "Prik_old", "BackUp_1_2_2026.ZIP"}));
}

} // namespace
} // namespace kb::monthcycle
