/*
 * Picks the rows of one year from the template table and returns them as field name and value
 * pairs, the form appendNamedRows() takes.
 */
#include "tests/support/template_rows.h"

#include <filesystem>
#include <string>

#include "frame/record_text.h"

namespace kb::testing {

std::vector<data::Changes> templateDooRows(int year)
{
    const std::filesystem::path newData = std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData";
    std::vector<data::Changes> out;
    if (!data::tableExists(newData, "iDoo"))
        return out;
    kb::dbf::Table t = data::openTable(newData, "iDoo", frame::readOnlyOpen());
    // The year is compared as text: for 2024 the trimmed field must read exactly "2024".
    for (const data::Row& r : data::readRows(t))
        if (frame::trimmedOf(r.record, "God") == std::to_string(year)) {
            data::Changes row;
            // Only these fields are carried over, in this order.
            for (const char* f : {"God", "Vid", "Paragraf", "Fond", "Ime", "Procent", "VidPlast"})
                row.emplace_back(f, r.record[f]);
            out.push_back(std::move(row));
        }
    return out;
}

} // namespace kb::testing
