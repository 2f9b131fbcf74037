/*
 * Reads firm tables whole into memory and lists a register's years. A missing table gives a cursor
 * without fields as well as without rows.
 */
#include "frame/firm_cursor.h"

#include <functional>
#include <set>
#include <string>

#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"

namespace kb::frame {

data::Cursor firmCursor(const ZFormc& z, std::string_view name)
{
    if (!data::tableExists(z.firmFolder, name))
        return data::Cursor(std::string(name), data::makeFields({}));
    auto t = data::openTable(z.firmFolder, name, readOnlyOpen());
    return data::readCursor(t, std::string(name));
}

std::vector<int> registerYears(const data::Cursor& zDodGod)
{
    // Drops repeats and sorts downwards: 2023, 2025, 2023 give 2025, 2023.
    std::set<int, std::greater<>> years;
    for (const data::Record& r : zDodGod)
        if (const int y = wholeNumberOf(r, "God"); y > 0)
            years.insert(y);
    return {years.begin(), years.end()};
}

} // namespace kb::frame
