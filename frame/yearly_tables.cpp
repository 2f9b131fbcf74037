/*
 * Finds the newest yearly table at or before a given year, and uses that same search to give a
 * firm its first DOO table from the template folder.
 */
#include "frame/yearly_tables.h"

#include <string>

#include "data/table_access.h"

namespace kb::frame {

namespace fs = std::filesystem;

std::optional<std::pair<int, fs::path>> newestYearly(const fs::path& folder, std::string_view prefix, int year)
{
    // With tables for 2009 and 2011, year 2012 gives 2011; a year before 2003 gives nothing.
    for (int y = year; y >= FirstYearlyTable; --y) {
        const std::string name = std::string(prefix) + std::to_string(y);
        if (data::tableExists(folder, name))
            return std::make_pair(y, data::tablePath(folder, name));
    }
    return std::nullopt;
}

int provideDoo(const fs::path& templateFolder, const fs::path& firmFolder, int year)
{
    if (newestYearly(firmFolder, "DOO", year))
        return 0;
    const auto source = newestYearly(templateFolder, "DOO", year);
    if (!source)
        return 0;
    // Written under a work name and renamed: a broken copy leaves no table.
    const fs::path target = firmFolder / source->second.filename();
    const fs::path work = firmFolder / (source->second.filename().string() + ".$CP");
    // Overwriting lets a work file left by an interrupted copy be replaced.
    fs::copy_file(source->second, work, fs::copy_options::overwrite_existing);
    fs::rename(work, target);
    return source->first;
}

} // namespace kb::frame
