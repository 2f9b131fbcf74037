#include "data/create_table.h"

#include "platform/paths.h"

namespace kb::data {

kb::dbf::Table createTable(const std::filesystem::path& folder, const TableDef& def,
                           const CreateTableOptions& options)
{
    kb::dbf::CreateOptions create;
    create.codePageMark = def.codePageMark;
    if (def.inContainer())
        create.databaseLink = ContainerLink;
    create.access = options.access;
    create.overwrite = options.overwrite;
    create.io = options.io;
    // An existing ZPERSON.DBF is found as zPerson.dbf too, so the store sees
    // it instead of making a second file beside it.
    return kb::dbf::Table::create(kb::paths::resolve(folder, def.fileName), def.fields, create);
}

} // namespace kb::data
