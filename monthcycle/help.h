#pragma once

// Context help on the maker's web site: the help link table
// Hlp\<program file>_HTML.DBF in the folder of the running program file, a
// row per help number (hlpid) with the page's address (htmlink). An address
// without a scheme is a path below the site's base address (a setting), so
// the shipped table names no host. Help_Run opens the page of a number, or
// the first row's page when the number has no row.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf/field_def.h"
#include "platform/shell.h"

namespace kb::frame {
class Shell;
}

namespace kb::monthcycle {

inline constexpr const char* HelpFolder = "Hlp";
inline constexpr const char* HelpTableSuffix = "_HTML.DBF";

// Help numbers of the pages and dialogs; page n of the main window has n × 10000.
inline constexpr int HelpPersonPage = 10000;
inline constexpr int HelpFirmDataPage = 40000;
inline constexpr int HelpNewInst = 90100;

// hlpid N(6), htmlink C(254).
std::vector<dbf::FieldDef> helpTableFields();
// <folder>/Hlp/<stem>_HTML.DBF
std::filesystem::path helpTablePath(const std::filesystem::path& programFileFolder, std::string_view programFileStem);

class HelpLinks {
public:
    // `baseUrl` is the site's base address ("https://…/"), empty when none is set.
    HelpLinks(std::filesystem::path table, std::string baseUrl);

    // The table is installed (the program is offline without it).
    bool exists() const;
    // The address for help number h: the trimmed htmlink of the row of h,
    // else of the first row; nothing without the table, without rows, or for
    // a relative address when no base address is set. The table is read on
    // first use and kept; a table that cannot be read counts as empty.
    std::optional<std::string> page(int h);
    // Opens page(h) with the desktop's handler; nothing when no page was found.
    std::optional<shell::Result> Help_Run(int h, frame::Shell& shell);

private:
    void load();

    std::filesystem::path m_table;
    std::string m_baseUrl;
    bool m_loaded = false;
    std::vector<std::pair<int, std::string>> m_rows; // in table order
};

} // namespace kb::monthcycle
