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
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::to_string(pid);
}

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
    const std::set<std::string> kept = {
        "ZMESIZM.DBF",
        "UPGFILL.MEM",
        "ZMESIZM.DBF.~kb" + mine + "_2",       // this process is alive
        ".UPGFILL.MEM.tmp" + mine + "-3",
        "ZPERSON.DBF.~kb" + dead + "_4",       // locked: a writer on another machine
        "ZMESIZM.DBF.~kbx_1",                  // not a writer's name
        "UPGFILL.MEM.tmp" + dead + "-0",
    };
    const std::set<std::string> removed = {
        "ZMESIZM.DBF.~kb" + dead + "_1",
        ".UPGFILL.MEM.tmp" + dead + "-0",
        ".CURFIRM.MEM.tmp" + dead + "-12",
    };
    for (const auto& names : {kept, removed})
        for (const auto& n : names)
            std::ofstream(dir / n) << "x";
    auto held = posixIo()->open(dir / ("ZPERSON.DBF.~kb" + dead + "_4"), OpenFor::ReadWrite);
    ASSERT_TRUE(held->lock(Internal::LockOffset::Open, 1, LockType::Exclusive, false));

    const auto gone = removeLeftovers(dir.path());
    std::set<std::string> goneNames;
    for (const auto& p : gone)
        goneNames.insert(p.filename().string());
    EXPECT_EQ(goneNames, removed);
    EXPECT_EQ(listing(dir.path()), kept);
}

} // namespace
} // namespace kb::dbf
