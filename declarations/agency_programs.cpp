/*
 * Maps each agency program to a command from the installation's settings file and runs it in a
 * folder chosen by the caller. The constructor reads the commands once, and the other methods
 * search that list, so later changes to the file need a new object. How a command is run is left
 * to a replaceable runner.
 */
#include "declarations/agency_programs.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

// The constructor walks this list, so an enumerator missing here would never get a command.
constexpr AgencyProgram All[] = {AgencyProgram::NoiDeclaration, AgencyProgram::Contract, AgencyProgram::OldContract,
                                 AgencyProgram::NssiDesktop};

// Runs of blanks and tabs yield no empty arguments: "  -a   b" gives "-a" and "b".
std::vector<std::string> words(std::string_view s)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!w.empty())
                out.push_back(std::move(w));
            // Needed after the move, which leaves the string in an unspecified state.
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        out.push_back(std::move(w));
    return out;
}

process::Result runCommand(const AgencyPrograms::Command& c, const std::filesystem::path& folder, bool wait)
{
    process::Options o;
    o.workingFolder = folder;
    if (wait)
        return process::run(c.program, c.args, o);
    // The lambda copies the command and options because the thread can outlive this call. The
    // result returned below says only that the start was handed over, not how the program ended.
    std::thread([c, o] { process::run(c.program, c.args, o); }).detach();
    process::Result r;
    r.status = process::Result::Status::Exited;
    r.exitCode = 0;
    return r;
}

} // namespace

// The text is both the settings key and the name in the error message; changing one detaches the
// configured command.
std::string agencyProgramKey(AgencyProgram p)
{
    switch (p) {
    case AgencyProgram::NoiDeclaration: return "NoiDeclaration";
    case AgencyProgram::Contract: return "Contract";
    case AgencyProgram::OldContract: return "OldContract";
    case AgencyProgram::NssiDesktop: return "NssiDesktop";
    }
    return {};
}

AgencyPrograms::AgencyPrograms(const std::filesystem::path& programFolder, Runner runner)
    : m_run(runner ? std::move(runner) : Runner(runCommand))
{
    SettingsFile mem;
    try {
        mem = SettingsFile::read(programFolder / AgencySettingsFile);
    } catch (const std::exception&) {
        // Leaves the list empty, so each program counts as absent.
        return;
    }
    for (AgencyProgram p : All) {
        const std::string key = agencyProgramKey(p);
        const std::string program(text::trim(mem.text(key)));
        if (program.empty())
            continue;
        m_commands.push_back({p, Command{program, words(mem.text(key + "Args"))}});
    }
}

bool AgencyPrograms::present(AgencyProgram p) const
{
    for (const auto& [q, c] : m_commands)
        if (q == p)
            return true;
    return false;
}

std::optional<std::string> AgencyPrograms::programStamp(AgencyProgram p) const
{
    for (const auto& [q, c] : m_commands) {
        if (q != p)
            continue;
        std::filesystem::path file(c.program);
        // A bare name is looked up in the colon-separated PATH; the first folder holding a regular
        // file of that name wins.
        if (!file.has_parent_path()) {
            const char* path = std::getenv("PATH");
            std::string_view dirs = path ? path : "";
            file.clear();
            while (!dirs.empty() && file.empty()) {
                const std::size_t colon = dirs.find(':');
                const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / c.program;
                std::error_code ec;
                if (std::filesystem::is_regular_file(candidate, ec))
                    file = candidate;
                dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
            }
        }
        std::error_code ec;
        if (file.empty() || !std::filesystem::is_regular_file(file, ec))
            return std::nullopt;
        const auto time = std::filesystem::last_write_time(file, ec);
        const auto size = std::filesystem::file_size(file, ec);
        if (ec)
            return std::nullopt;
        // Meant for comparison as a whole: a change in time or size gives another text.
        return std::to_string(time.time_since_epoch().count()) + " " + std::to_string(size);
    }
    return std::nullopt;
}

process::Result AgencyPrograms::start(AgencyProgram p, const std::filesystem::path& folder, bool wait) const
{
    // An absent program never reaches the runner; the caller gets a result with an error text.
    for (const auto& [q, c] : m_commands)
        if (q == p)
            return m_run(c, folder, wait);
    process::Result r;
    r.error = "Няма зададена команда за програмата " + agencyProgramKey(p) + ".";
    return r;
}

} // namespace kb::declarations
