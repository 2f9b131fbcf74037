#include "declarations/agency_programs.h"

#include <thread>

#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

constexpr AgencyProgram All[] = {AgencyProgram::NoiDeclaration, AgencyProgram::Contract, AgencyProgram::OldContract,
                                 AgencyProgram::NssiDesktop};

std::vector<std::string> words(std::string_view s)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!w.empty())
                out.push_back(std::move(w));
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
    std::thread([c, o] { process::run(c.program, c.args, o); }).detach();
    process::Result r;
    r.status = process::Result::Status::Exited;
    r.exitCode = 0;
    return r;
}

} // namespace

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

process::Result AgencyPrograms::start(AgencyProgram p, const std::filesystem::path& folder, bool wait) const
{
    for (const auto& [q, c] : m_commands)
        if (q == p)
            return m_run(c, folder, wait);
    process::Result r;
    r.error = "Няма зададена команда за програмата " + agencyProgramKey(p) + ".";
    return r;
}

} // namespace kb::declarations
