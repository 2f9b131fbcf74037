/*
 * Finds the table, tries to open it alone and lets it go at once, so the answer holds only for
 * that moment and the caller's own open can still fail.
 */
#include "monthcycle/used_table.h"

#include <string>

#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::monthcycle {

bool Used_Table(const std::filesystem::path& folder, std::string_view table)
{
    std::string name(table);
    const std::string up = text::toUpper(name);
    const std::size_t slash = up.find_last_of("\\/");
    // The dot is looked for from the last slash on, so "Firma.1\zKadri" still gets its ".DBF".
    if (up.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        name += ".DBF";
    const auto file = paths::findFile(folder, name);
    if (!file)
        return true;
    try {
        dbf::OpenOptions options;
        options.access = dbf::Access::Exclusive;
        options.readOnly = true;
        dbf::Table t = dbf::Table::open(*file, options);
        return false;
    } catch (const dbf::DbfError&) {
        // Held by another (DbfError::Kind::HeldByAnother) or not a table:
        // either way the caller cannot have it alone.
        return true;
    } catch (const paths::PathError&) {
        return true;
    }
}

} // namespace kb::monthcycle
