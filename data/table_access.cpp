/*
 * Turns table names into files and carries rows between open tables and Records. Bulk reading
 * makes one shared read of the live rows and gives each Record a position in it, leaving the
 * values to be made later; readRecord() converts its single row at once. Writing goes the other
 * way: field names are matched against the table first, and the table is called to write only when
 * every name was found.
 */
#include "data/table_access.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace kb::data {

namespace {

bool hasExtension(std::string_view name)
{
    const auto slash = name.find_last_of("\\/");
    const auto dot = name.find_last_of('.');
    // A dot counts only after the last separator: in "ARC.OLD\zFish" the dot is at 3 and the
    // separator at 7, so ".DBF" is still added.
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

} // namespace

std::filesystem::path tablePath(const std::filesystem::path& folder, std::string_view name)
{
    std::string file(name);
    if (!hasExtension(name))
        file += ".DBF";
    return paths::resolve(folder, file);
}

bool tableExists(const std::filesystem::path& folder, std::string_view name)
{
    // A missing file or a folder of that name gives false.
    return std::filesystem::is_regular_file(tablePath(folder, name));
}

kb::dbf::Table openTable(const std::filesystem::path& folder, std::string_view name,
                         const kb::dbf::OpenOptions& options)
{
    return kb::dbf::Table::open(tablePath(folder, name), options);
}

FieldsPtr fieldsOf(const kb::dbf::Table& table)
{
    return makeFields(table.fields());
}

namespace {

Record toRecord(const FieldsPtr& fields, const std::vector<kb::Scalar>& values)
{
    std::vector<Value> vs;
    vs.reserve(values.size());
    for (const auto& s : values)
        vs.emplace_back(s);
    return Record(fields, std::move(vs));
}

// The live rows of one read, which the rows' Records share.
std::shared_ptr<const kb::dbf::Rows> readLive(kb::dbf::Table& table)
{
    return std::make_shared<const kb::dbf::Rows>(table.readLiveRows());
}

} // namespace

std::vector<Row> readRows(kb::dbf::Table& table)
{
    const FieldsPtr fields = fieldsOf(table);
    const auto live = readLive(table);
    std::vector<Row> rows;
    rows.reserve(live->size());
    // The position i counts live rows only, so the record number has to come from the row itself.
    // Every Record holds `live`, which lasts until the last of them lets it go.
    for (std::size_t i = 0; i < live->size(); ++i)
        rows.push_back(Row{(*live)[i].recno(), Record(fields, live, i)});
    return rows;
}

Cursor readCursor(kb::dbf::Table& table, std::string cursorName)
{
    const FieldsPtr fields = fieldsOf(table);
    const auto live = readLive(table);
    Cursor cursor(std::move(cursorName), fields);
    cursor.reserve(live->size());
    for (std::size_t i = 0; i < live->size(); ++i)
        cursor.append(Record(fields, live, i));
    return cursor;
}

Record readRecord(kb::dbf::Table& table, std::uint32_t recno)
{
    return toRecord(fieldsOf(table), table.read(recno));
}

std::uint32_t appendRecord(kb::dbf::Table& table, const Record& row)
{
    // Starting from the table's blank record fills the fields that the row lacks and keeps the
    // values in the table's order, whatever the row's order.
    std::vector<kb::Scalar> values = table.blankRecord();
    const auto& defs = row.fields();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const int at = table.fieldIndex(defs[i].name);
        if (at < 0)
            throw FieldError("Няма поле " + defs[i].name + " в " + table.path().filename().string());
        // A null in the row leaves the blank value in place; replaceFields() by contrast passes a
        // null on as its scalar.
        if (!row.at(i).isNull())
            values[static_cast<std::size_t>(at)] = row.at(i).scalar();
    }
    return table.append(values);
}

void replaceFields(kb::dbf::Table& table, std::uint32_t recno, const Changes& changes)
{
    std::vector<kb::dbf::Assignment> assignments;
    assignments.reserve(changes.size());
    for (const auto& [name, value] : changes) {
        // One unknown name stops the whole change, as replace() is called only after the loop.
        if (table.fieldIndex(name) < 0)
            throw FieldError("Няма поле " + name + " в " + table.path().filename().string());
        assignments.push_back({name, value.scalar()});
    }
    table.replace(recno, assignments);
}

} // namespace kb::data
