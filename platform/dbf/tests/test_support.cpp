/*
 * Helpers for the table-store tests. TempDir ties a fresh folder to an object's lifetime,
 * fileBytes and liveRecords capture state for comparison, and runPython feeds a script to a child
 * interpreter and collects its stdout and exit code. pythonHasModule is built on runPython, so a
 * test can ask for a module first.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kb::dbf::test {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kbdbf-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so m_path is taken from tmpl only afterwards.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code remove_all does not throw on a failed removal, which in a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::vector<Record> liveRecords(Table& table)
{
    std::vector<Record> out;
    table.forEachLive(
        [&](std::uint32_t recno, const std::vector<kb::Scalar>& values) { out.push_back({recno, values}); });
    return out;
}

std::string fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool pythonHasModule(const std::string& module)
{
    if (::access(DebianPython, X_OK) != 0)
        return false;
    return runPython("import " + module, {}).exitCode == 0;
}

PythonResult runPython(const std::string& script, const std::vector<std::string>& args)
{
    // The script goes through a pipe on stdin and the arguments through
    // argv, so nothing is spliced into a shell command.
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        // "-" makes Python read the program from stdin; args then start at sys.argv[1].
        std::vector<std::string> argv = {DebianPython, "-"};
        argv.insert(argv.end(), args.begin(), args.end());
        // These pointers lead into argv's strings, so argv must not change after this.
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        ::execv(DebianPython, cargv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    const std::string program = script + "\n";
    (void)!::write(toChild[1], program.data(), program.size());
    ::close(toChild[1]);
    PythonResult r;
    char buf[4096];
    ssize_t n;
    // Output is drained before waitpid, because a child blocked on a full pipe would never exit.
    while ((n = ::read(fromChild[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<std::size_t>(n));
    ::close(fromChild[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace kb::dbf::test
