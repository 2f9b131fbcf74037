/*
 * Creates empty table files from definitions and can list them in a database container, using one
 * path lookup for both steps.
 */
#include "data/create_table.h"

#include "platform/paths.h"

namespace kb::data {

namespace {

std::filesystem::path fileIn(const std::filesystem::path& folder, const TableDef& def)
{
    return kb::paths::resolve(folder, def.fileName);
}

} // namespace

kb::dbf::Table createTable(const std::filesystem::path& folder, const TableDef& def,
                           const CreateTableOptions& options)
{
    kb::dbf::CreateOptions create;
    create.codePageMark = def.codePageMark;
    create.access = options.access;
    create.overwrite = options.overwrite;
    create.io = options.io;
    return kb::dbf::Table::create(fileIn(folder, def), def.fields, create);
}

void createInDatabase(kb::dbf::Database& database, const TableDef& def, const CreateTableOptions& options)
{
    const auto folder = database.path().parent_path();
    // The file must exist and be closed before it is listed, since by default it is created with
    // exclusive access. If creation throws, the container is left untouched.
    createTable(folder, def, options).close();
    database.addTable(fileIn(folder, def));
}

} // namespace kb::data
