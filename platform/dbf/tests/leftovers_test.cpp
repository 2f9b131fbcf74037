/*
 * Fills a temporary folder with files and folders whose names resemble unfinished writes, then
 * checks which of them removeLeftovers deletes. Names are built from the numbers of this live
 * process and of an ended one, and one file is also locked. The first call passes false and may
 * take only leftovers that name an ended writer; the second uses the defaults and takes the rest.
 * Order matters, because the second call's expected result is what the first one left.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/layout.h"
#include "platform/dbf/leftovers.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::TempDir;

// The number of a process that has ended.
std::string deadPid()
{
    // The child leaves through _exit, so it runs none of the parent's exit handlers and flushes no
    // copied buffers.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    // Until the parent has waited for it, an ended child remains in the process table and its
    // number still looks taken.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::to_string(pid);
}

// Gives the bare names of files and folders at the top level only; nothing inside a folder is
// listed.
std::set<std::string> listing(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

TEST(Leftovers, OnlyFilesOfEndedWritersAreRemoved)
{
    TempDir dir;
    const std::string dead = deadPid();
    const std::string mine = std::to_string(::getpid());
    // Most of these differ from a removable name in one point: a live process number, a held lock,
    // a letter where the number belongs, a missing leading dot or one extra letter at the end.
    const std::set<std::string> kept = {
        "ZMESIZM.DBF",
        "UPGFILL.MEM",
        "ZMESIZM.DBF.~kb" + mine + "_2",       // this process is alive
        ".UPGFILL.MEM.tmp" + mine + "-3",
        "ZPERSON.DBF.~kb" + dead + "_4",       // locked: a writer on another machine
        "ZMESIZM.DBF.~kbx_1",                  // not a writer's name
        "UPGFILL.MEM.tmp" + dead + "-0",
        "ZKOD.$RPX",
    };
    const std::set<std::string> removed = {
        "ZMESIZM.DBF.~kb" + dead + "_1",
        ".UPGFILL.MEM.tmp" + dead + "-0",
        ".CURFIRM.MEM.tmp" + dead + "-12",
        "ZKOD.$RP", // an upgrade's copy: its writer held the firm alone
        "zkadri.dbf.$CP",
    };
    // A restore's extraction folders, with the archive's tables in them.
    const std::set<std::string> keptFolders = {".kbrestore-" + mine + "-Ab12Cd", "BackUp", ".kbrestore-x-Ab12Cd"};
    // The second folder names no process, so it may go only in the second call.
    const std::set<std::string> removedFolders = {".kbrestore-" + dead + "-Ab12Cd", ".kbrestore-Xy34Zw"};
    for (const auto& names : {kept, removed})
        for (const auto& n : names)
            std::ofstream(dir / n) << "x";
    for (const auto& names : {keptFolders, removedFolders})
        for (const auto& n : names) {
            // The folders are not empty, so removing them has to be recursive.
            std::filesystem::create_directories(dir / n / "zip");
            std::ofstream(dir / n / "zip" / "ZKADRI.DBF") << "persons";
        }
    // The name carries an ended process number, so only the lock protects this file. The handle
    // stays in scope through both calls.
    auto held = posixIo()->open(dir / ("ZPERSON.DBF.~kb" + dead + "_4"), OpenFor::ReadWrite);
    ASSERT_TRUE(held->lock(Internal::LockOffset::Open, 1, LockType::Exclusive, false));

    // Outside a held firm only the leftovers that name their writer go.
    std::set<std::string> named = {"ZMESIZM.DBF.~kb" + dead + "_1", ".UPGFILL.MEM.tmp" + dead + "-0",
                                   ".CURFIRM.MEM.tmp" + dead + "-12", ".kbrestore-" + dead + "-Ab12Cd"};
    std::set<std::string> goneNames;
    for (const auto& p : removeLeftovers(dir.path(), {}, false))
        goneNames.insert(p.filename().string());
    EXPECT_EQ(goneNames, named);

    goneNames.clear();
    for (const auto& p : removeLeftovers(dir.path()))
        goneNames.insert(p.filename().string());
    // A call returns just what it removed itself, so the names taken by the first call are
    // subtracted.
    std::set<std::string> all = removed;
    all.insert(removedFolders.begin(), removedFolders.end());
    for (const auto& n : named)
        all.erase(n);
    EXPECT_EQ(goneNames, all);
    std::set<std::string> left = kept;
    left.insert(keptFolders.begin(), keptFolders.end());
    // The folder itself is compared too, as the returned paths alone would not prove what is on
    // disk.
    EXPECT_EQ(listing(dir.path()), left);
}

} // namespace
} // namespace kb::dbf
