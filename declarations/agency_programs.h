#pragma once

// The agencies' own desktop programs that the firm-data page starts: the
// insurance institute's declaration program of a year, the revenue agency's
// contract-notification program (the later one and the older one) and the
// institute's desktop program. None of their batch, script or program files
// is ever run from a firm or template folder: each program is a command that
// the administrator sets in the installation's AgencyPrograms.MEM (the
// program folder), started with an argument list in the folder it works on.
// A program without a command is absent.
//
// AgencyPrograms.MEM, one pair of keys per program:
//     <Name>      the program (a path, or a name looked up in PATH)
//     <Name>Args  its arguments, separated by blanks (no shell, no quoting)
// Names: NoiDeclaration, Contract, OldContract, NssiDesktop.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace kb::declarations {

inline constexpr const char* AgencySettingsFile = "AgencyPrograms.MEM";

enum class AgencyProgram {
    NoiDeclaration, // the institute's declaration program of a year (RO<year>\)
    Contract,       // the later notification program (WTD<year>\)
    OldContract,    // the older notification program (TD<year>\)
    NssiDesktop,    // the institute's desktop program (NOI\ of the program folder)
};

std::string agencyProgramKey(AgencyProgram p);

class AgencyPrograms {
public:
    struct Command {
        std::string program;
        std::vector<std::string> args;
    };
    // Starts a command in a folder; `wait` false returns at once. The
    // default runs it by platform/process (a start without wait is waited
    // for on a thread of its own).
    using Runner = std::function<process::Result(const Command& c, const std::filesystem::path& folder, bool wait)>;

    // Reads the commands of AgencyPrograms.MEM in the program folder; a
    // missing or unreadable file gives no program at all.
    explicit AgencyPrograms(const std::filesystem::path& programFolder, Runner runner = {});

    bool present(AgencyProgram p) const;
    // The configured program file's date and size as text, to tell when it
    // was replaced; nothing when its command names no file found here.
    std::optional<std::string> programStamp(AgencyProgram p) const;
    // Starts the program in `folder`; NotStarted when it is absent.
    process::Result start(AgencyProgram p, const std::filesystem::path& folder, bool wait) const;

private:
    std::vector<std::pair<AgencyProgram, Command>> m_commands;
    Runner m_run;
};

} // namespace kb::declarations
