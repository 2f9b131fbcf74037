#pragma once

// A temporary firm folder with the few tables a calendar test needs, made
// with the real table store.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "data/table_defs.h"
#include "platform/date.h"
#include "tests/support/temp_dir.h"

namespace kb::calendar::test {

class FirmFolder {
public:
    FirmFolder() = default;
    FirmFolder(const FirmFolder&) = delete;
    FirmFolder& operator=(const FirmFolder&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }

    // Appends rows (field name, value pairs) to a table of the system,
    // creating it empty from its definition first when it is missing.
    using Fields = std::vector<std::pair<std::string, data::Value>>;
    void add(std::string_view table, const std::vector<Fields>& rows);
    void add(const data::TableDef& def, const std::vector<Fields>& rows);

    // One zKalen row.
    void calendar(int year, int month, std::string_view kind, std::string_view vidDen);
    // One row of the year's holiday table NP<year>.
    void holiday(int year, int month, int day, bool rest);

    // Every live row of a table.
    std::vector<data::Record> rows(std::string_view table) const;

private:
    kb::testing::TempDir m_dir;
};

inline Date ymd(int y, unsigned m, unsigned d) { return *Date::fromYmd(y, m, d); }

} // namespace kb::calendar::test
