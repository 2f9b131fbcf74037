/*
 * Keeps the list of a database's tables as rows of a container table, and writes into each listed
 * table a link back to the container. Opening and creating both end in the constructor, which
 * looks up the field positions that the other methods use as indexes. The list is read from the
 * rows on every call, so no copy can go stale. Adding a table writes the link first, then checks
 * for the name and appends the row under one lock.
 */
#include "platform/dbf/database.h"

#include <algorithm>

#include "platform/text.h"

namespace kb::dbf {

namespace {

constexpr std::string_view TableType = "Table";
constexpr double DatabaseObjectId = 1;

// The rows every container starts with: the database object and its four
// properties holders, each its own parent's child.
constexpr std::string_view SkeletonNames[] = {"Database", "TransactionLog", "StoredProceduresSource",
                                              "StoredProceduresObject", "StoredProceduresDependencies"};

// A value that is not text, null included, gives an empty string, so such a row can't match the
// "Table" type.
std::string trimmed(const kb::Scalar& v)
{
    const auto* s = std::get_if<std::string>(&v);
    return s ? std::string(text::trim(*s)) : std::string();
}

// The container as the table's back-link names it: relative to the table's
// folder, with Windows separators ("zdata.dbc", "..\data\zdata.dbc").
std::string linkFor(const std::filesystem::path& table, const std::filesystem::path& dbc)
{
    std::error_code ec;
    const auto tableDir = std::filesystem::absolute(table, ec).parent_path();
    const auto dbcAbs = std::filesystem::absolute(dbc, ec);
    auto rel = dbcAbs.lexically_relative(tableDir);
    // The relative path is empty when the two have no common root, and the full path is stored
    // instead. For /d/firm/a.dbf and /d/zdata.dbc the link becomes "..\zdata.dbc".
    std::string s = rel.empty() ? dbcAbs.string() : rel.generic_string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

} // namespace

const std::vector<FieldDef>& Database::containerFields()
{
    static const std::vector<FieldDef> fields = {
        {"OBJECTID", FieldType::Integer, 4, 0},  {"PARENTID", FieldType::Integer, 4, 0},
        FieldDef::C("OBJECTTYPE", 10),           FieldDef::C("OBJECTNAME", 128),
        {"PROPERTY", FieldType::Memo, 4, 0},     {"CODE", FieldType::Memo, 4, 0},
        FieldDef::C("RIINFO", 6),                {"USER", FieldType::Memo, 4, 0},
    };
    return fields;
}

Database::Database(Table table, std::shared_ptr<Io> io) : m_table(std::move(table)), m_io(std::move(io))
{
    requireLayout();
}

void Database::requireLayout()
{
    // Only the type and name fields are required. The two id fields may stay -1 in a container
    // that lacks them, so addTable tests each before using it as an index.
    m_type = m_table.fieldIndex("OBJECTTYPE");
    m_name = m_table.fieldIndex("OBJECTNAME");
    m_id = m_table.fieldIndex("OBJECTID");
    m_parent = m_table.fieldIndex("PARENTID");
    if (m_type < 0 || m_name < 0)
        throw DbfError("Файлът " + m_table.path().filename().string() + " не е база данни.");
}

Database Database::open(const std::filesystem::path& dbc, const OpenOptions& options)
{
    return Database(Table::open(dbc, options), options.io);
}

Database Database::create(const std::filesystem::path& dbc, std::shared_ptr<Io> io)
{
    CreateOptions co;
    co.databaseContainer = true;
    co.access = Access::Shared;
    co.io = io;
    Database db(Table::create(dbc, containerFields(), co), io);
    std::vector<std::vector<kb::Scalar>> rows;
    double id = 0;
    for (std::string_view name : SkeletonNames) {
        auto row = db.m_table.blankRecord();
        // The ids run from 1 to 5 and every parent is 1, which makes the first row its own parent.
        row[static_cast<std::size_t>(db.m_id)] = ++id;
        row[static_cast<std::size_t>(db.m_parent)] = DatabaseObjectId;
        row[static_cast<std::size_t>(db.m_type)] = std::string("Database");
        row[static_cast<std::size_t>(db.m_name)] = std::string(name);
        rows.push_back(std::move(row));
    }
    db.m_table.appendMany(rows);
    return db;
}

std::vector<std::string> Database::tables()
{
    // The two text fields only: the memo file is never needed for the list.
    std::vector<std::string> names;
    // The values come in the order the fields are asked for: v[0] is the type, v[1] the name.
    m_table.forEachLive({m_type, m_name}, [&](std::uint32_t, const std::vector<kb::Scalar>& v) {
        if (text::equalsNoCase(trimmed(v[0]), TableType))
            names.push_back(trimmed(v[1]));
    });
    return names;
}

bool Database::contains(std::string_view tableName)
{
    const auto wanted = text::trim(tableName);
    for (const std::string& n : tables())
        if (text::equalsNoCase(n, wanted))
            return true;
    return false;
}

bool Database::addTable(const std::filesystem::path& tableFile)
{
    const std::string name = text::toLower(tableFile.stem().string());

    // The back-link first: when the table cannot be opened, nothing changes.
    {
        // This block closes the table again before the container is locked.
        OpenOptions oo;
        oo.io = m_io;
        Table t = Table::open(tableFile, oo);
        const std::string link = linkFor(tableFile, m_table.path());
        // A dBase-layout table has no room for it; it is listed all the same.
        if (t.databaseLink() != link)
            t.setDatabaseLink(link);
    }

    // Held until the return, so that no other append can slip in between the name check, the
    // search for the highest id and the new row.
    Table::AppendLock lock(m_table);
    if (contains(name))
        return false;
    // The new id is one above the highest found: 6 after the five starting rows, 1 when no row has
    // a number.
    double maxId = 0;
    if (m_id >= 0)
        m_table.forEachLive({m_id}, [&](std::uint32_t, const std::vector<kb::Scalar>& v) {
            if (const auto* d = std::get_if<double>(&v[0]))
                maxId = std::max(maxId, *d);
        });
    auto row = m_table.blankRecord();
    if (m_id >= 0)
        row[static_cast<std::size_t>(m_id)] = maxId + 1;
    // A character parent field is left blank, since the encoder refuses a number there.
    if (m_parent >= 0 && m_table.fields()[static_cast<std::size_t>(m_parent)].type != FieldType::Character)
        row[static_cast<std::size_t>(m_parent)] = DatabaseObjectId;
    row[static_cast<std::size_t>(m_type)] = std::string(TableType);
    row[static_cast<std::size_t>(m_name)] = name;
    m_table.append(row);
    return true;
}

} // namespace kb::dbf
