#pragma once

// Small tables that the computation reads for every person (the child data
// zSpd, the position thresholds DLG_PRAG and Prag<year>), read once and read
// again only when the file changes on disk, so that computing a whole firm
// does not open a table per person and another user's write is still seen.
// A lookup costs one stat call: of the file when there is one (rewritten or
// gone), of the folder when there is none (a table added; looked at again at
// most once a second).

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record.h"

namespace kb::payroll::Internal {

class TableCache {
public:
    // The live rows of table `name` (as data/table_access resolves it) in
    // `folder`; nullptr when the folder has no such table. Throws
    // kb::dbf::DbfError when the file exists but cannot be read.
    const std::vector<data::Record>* rows(const std::filesystem::path& folder, std::string_view name);

    struct Stamp {
        std::time_t seconds = 0;
        long nanoseconds = 0;
        std::uintmax_t size = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

private:
    struct Entry {
        bool resolved = false;
        std::chrono::steady_clock::time_point checked{};
        Stamp folder;
        bool exists = false;
        std::filesystem::path path;
        bool loaded = false;
        Stamp file;
        std::vector<data::Record> rows;
    };
    std::unordered_map<std::string, Entry> m_entries; // folder | name
};

} // namespace kb::payroll::Internal
