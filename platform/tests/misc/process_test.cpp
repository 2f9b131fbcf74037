/*
 * Tests how child processes are started, what they inherit and how their end is reported. The
 * children are ordinary system programs, and the shell is used where a chosen exit code, a
 * descriptor check or a signal is needed. The outcomes are kept apart: exited with a code, ended
 * by a signal, or not started at all.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace kb::process {
namespace {

TEST(Process, ExitCodes)
{
    // Bare names are found through the search path. 255 is the largest exit code and must still
    // count as a normal exit.
    struct Row { const char* program; std::vector<std::string> args; int code; } rows[] = {
        {"true", {}, 0},
        {"false", {}, 1},
        {"/bin/sh", {"-c", "exit 3"}, 3},
        {"sh", {"-c", "exit 255"}, 255},
    };
    for (const Row& r : rows) {
        const Result res = run(r.program, r.args);
        EXPECT_EQ(res.status, Result::Status::Exited) << r.program;
        EXPECT_EQ(res.exitCode, r.code) << r.program;
        EXPECT_EQ(res.succeeded(), r.code == 0) << r.program;
    }
}

TEST(Process, ArgumentsReachTheProgramAsGiven)
{
    // No shell stands between, so $(...) and * arrive as plain text. printf repeats "%s|" for each
    // argument, so the empty last one shows as the second closing bar.
    const Result res = run("printf", {"%s|", "a b", "$(rm -rf x)", "*", "'q'\"", ""}, {.captureOutput = true});
    ASSERT_TRUE(res.succeeded());
    EXPECT_EQ(res.output, "a b|$(rm -rf x)|*|'q'\"||");
}

TEST(Process, WorkingFolderAndEmptyInput)
{
    testing::TempDir dir;
    EXPECT_EQ(run("pwd", {}, {.workingFolder = dir.path(), .captureOutput = true}).output,
              dir.path().string() + "\n");
    // standard input is empty: a program that reads it ends at once
    const Result cat = run("cat", {}, {.captureOutput = true});
    EXPECT_TRUE(cat.succeeded());
    EXPECT_EQ(cat.output, "");
}

TEST(Process, OurOpenFilesStayOurs)
{
    testing::TempDir dir;
    const auto file = dir.write("ZPERSON.DBF", "x");
    // without O_CLOEXEC, as a careless open would leave it
    const int fd = ::dup2(::open(file.c_str(), O_RDONLY), 50);
    // The fixed number lets the child look for the descriptor by name.
    ASSERT_EQ(fd, 50);
    EXPECT_EQ(run("sh", {"-c", "[ -e /dev/fd/50 ]"}).exitCode, 1);
    // Shows that the shell's check can succeed, so the 1 above means that descriptor 50 is absent.
    EXPECT_EQ(run("sh", {"-c", "[ -e /dev/fd/1 ]"}).exitCode, 0);
    ::close(fd);
}

TEST(Process, FailuresToStartAreReported)
{
    const Result missing = run("kb-no-such-program", {"x"});
    EXPECT_EQ(missing.status, Result::Status::NotStarted);
    EXPECT_EQ(missing.error, "Програмата \"kb-no-such-program\" не е намерена!");

    // The program exists, so the folder alone is the cause.
    const Result noFolder = run("true", {}, {.workingFolder = "/nonexistent/kb"});
    EXPECT_EQ(noFolder.status, Result::Status::NotStarted);
    EXPECT_EQ(noFolder.error, "Папката \"/nonexistent/kb\" не съществува!");

    // $$ is the shell's own process number: it ends itself by the signal and has no exit code to
    // report.
    const Result killed = run("sh", {"-c", "kill -TERM $$"});
    EXPECT_EQ(killed.status, Result::Status::Signalled);
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_FALSE(killed.succeeded());
}

} // namespace
} // namespace kb::process
