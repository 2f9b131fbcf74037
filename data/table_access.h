#pragma once

// Tables of a folder by their names, and their rows as Records. The layers
// above open "zPerson" or "NachOtp" in the firm folder and read and write
// rows by field name; this is where a name becomes a file, found without
// regard to case, and where store values become Values and back.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record.h"
#include "platform/dbf/table.h"

namespace kb::data {

// The file of table `name` in `folder`: `name` may carry its extension or not
// (".DBF" is added) and may hold Windows-style folders ("ARXIVY\TEMP\wrU62").
// The existing file is matched without regard to case; when there is none the
// path keeps the spelling given, so a creation uses it.
std::filesystem::path tablePath(const std::filesystem::path& folder, std::string_view name);
bool tableExists(const std::filesystem::path& folder, std::string_view name);

// Opens an existing table; DbfError when it is missing or in use in a way
// that conflicts with `options`.
kb::dbf::Table openTable(const std::filesystem::path& folder, std::string_view name,
                         const kb::dbf::OpenOptions& options = {});

// The field list of an open table, as the table itself declares it.
FieldsPtr fieldsOf(const kb::dbf::Table& table);

// One live row and where it lies in its table.
struct Row {
    std::uint32_t recno = 0;
    Record record;
};

// Every live row, in record order.
std::vector<Row> readRows(kb::dbf::Table& table);
// Every live row, as a named cursor.
Cursor readCursor(kb::dbf::Table& table, std::string cursorName);
// One row by record number (deleted or not).
Record readRecord(kb::dbf::Table& table, std::uint32_t recno);

// Appends a row whose fields are matched to the table's by name: a field the
// row lacks is written blank, a field the table lacks is an error
// (FieldError naming it). Validated before a byte is written.
std::uint32_t appendRecord(kb::dbf::Table& table, const Record& row);

// Changes the named fields of one row; validated before a byte is written.
using Changes = std::vector<std::pair<std::string, Value>>;
void replaceFields(kb::dbf::Table& table, std::uint32_t recno, const Changes& changes);

} // namespace kb::data
