#pragma once

// A database container (ZDATA.DBC): itself a table whose rows of type
// "Table" name the tables of the database, with its memo file (.DCT) beside.
// Containers written by the earlier release are read; the ones created here
// keep that field list, with the memo fields left empty.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/table.h"

namespace kb::dbf {

class Database {
public:
    // The field list of a container.
    static const std::vector<FieldDef>& containerFields();

    // Opens shared unless `options` say otherwise. Throws DbfError when the
    // file is missing, in use exclusively, or not a container.
    static Database open(const std::filesystem::path& dbc, const OpenOptions& options = {});
    // A new empty container (and its empty memo file), left open shared.
    // Throws DbfError when the file exists.
    static Database create(const std::filesystem::path& dbc, std::shared_ptr<Io> io = {});

    const std::filesystem::path& path() const { return m_table.path(); }

    // The names of the listed tables, as stored (trimmed), re-read each call.
    std::vector<std::string> tables();
    // Case-insensitive.
    bool contains(std::string_view tableName);

    // Lists the table file (named by its file's stem, in lower case) and
    // writes the container's back-link into the table (FoxPro-layout tables;
    // the dBase layout has no room for it). The table must not be open
    // exclusively. False when it was listed already (the back-link is then
    // still brought up to date).
    bool addTable(const std::filesystem::path& tableFile);

    Table& table() { return m_table; }

private:
    explicit Database(Table table, std::shared_ptr<Io> io);
    void requireLayout();

    Table m_table;
    std::shared_ptr<Io> m_io;
    int m_type = -1;
    int m_name = -1;
    int m_id = -1;
    int m_parent = -1;
};

} // namespace kb::dbf
