#pragma once

// Small tables that the computation reads for every person (the child data
// zSpd, the position thresholds DLG_PRAG and Prag<year>), read once and read
// again only when the file changes on disk, so that computing a whole firm
// does not open a table per person and another user's write is still seen.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::payroll::Internal {

class TableCache {
public:
    // The live rows of table `name` (as data/table_access resolves it) in
    // `folder`; nullptr when the folder has no such table. Throws
    // kb::dbf::DbfError when the file exists but cannot be read.
    const std::vector<data::Record>* rows(const std::filesystem::path& folder, std::string_view name);

private:
    struct Entry {
        std::filesystem::file_time_type mtime{};
        std::uintmax_t size = 0;
        std::vector<data::Record> rows;
    };
    std::map<std::filesystem::path, Entry> m_entries;
};

} // namespace kb::payroll::Internal
