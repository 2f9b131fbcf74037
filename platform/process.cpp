#include "platform/process.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kb::process {

namespace {

std::string inQuotes(const std::string& s)
{
    return "\"" + s + "\"";
}

// Closes the descriptors and destroys the spawn attributes on every return.
struct SpawnGuard {
    posix_spawn_file_actions_t actions{};
    bool actionsReady = false;
    int pipeRead = -1;
    int pipeWrite = -1;

    ~SpawnGuard()
    {
        if (actionsReady)
            posix_spawn_file_actions_destroy(&actions);
        if (pipeRead >= 0)
            ::close(pipeRead);
        if (pipeWrite >= 0)
            ::close(pipeWrite);
    }
};

} // namespace

Result run(const std::string& program, const std::vector<std::string>& args, const Options& options)
{
    Result result;
    std::error_code ec;
    if (!options.workingFolder.empty() && !std::filesystem::is_directory(options.workingFolder, ec)) {
        result.error = "Папката " + inQuotes(options.workingFolder.string()) + " не съществува!";
        return result;
    }

    SpawnGuard g;
    if (posix_spawn_file_actions_init(&g.actions) != 0) {
        result.error = "Програмата " + inQuotes(program) + " не може да бъде стартирана!";
        return result;
    }
    g.actionsReady = true;
    posix_spawn_file_actions_addopen(&g.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            result.error = "Програмата " + inQuotes(program) + " не може да бъде стартирана!";
            return result;
        }
        g.pipeRead = fds[0];
        g.pipeWrite = fds[1];
        posix_spawn_file_actions_adddup2(&g.actions, g.pipeWrite, STDOUT_FILENO);
    }
    // The program gets standard input, output and error only, not our open
    // tables and archives.
    posix_spawn_file_actions_addclosefrom_np(&g.actions, 3);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&g.actions, options.workingFolder.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &g.actions, nullptr, argv.data(), environ);
    if (rc != 0) {
        result.error = rc == ENOENT ? "Програмата " + inQuotes(program) + " не е намерена!"
                                    : "Програмата " + inQuotes(program) + " не може да бъде стартирана!";
        return result;
    }

    if (options.captureOutput) {
        ::close(g.pipeWrite);
        g.pipeWrite = -1;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(g.pipeRead, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            result.output.append(buf, static_cast<std::size_t>(n));
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = "Програмата " + inQuotes(program) + " не може да бъде стартирана!";
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.status = Result::Status::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.status = Result::Status::Signalled;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

} // namespace kb::process
