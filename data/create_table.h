#pragma once

// Creating an empty table from its definition through the table store.

#include <filesystem>
#include <memory>

#include "data/table_defs.h"
#include "platform/dbf/database.h"
#include "platform/dbf/table.h"

namespace kb::data {

struct CreateTableOptions {
    kb::dbf::Access access = kb::dbf::Access::Exclusive; // how the new table stays open
    bool overwrite = false; // replace an existing file (not in use); otherwise an existing file is an error
    std::shared_ptr<kb::dbf::Io> io; // the store's default when empty
};

// Creates the empty table `def` in `folder` under its file name, matched
// without regard to case against what the folder holds (an existing
// nachotp.dbf is NACHOTP.DBF), with the definition's fields and code-page
// mark. A table of the firm database is created without a back-link: listing
// it in the container writes that (createInDatabase). Throws
// kb::dbf::DbfError when the store refuses (the file exists, the folder
// cannot be written); nothing is left half-written.
kb::dbf::Table createTable(const std::filesystem::path& folder, const TableDef& def,
                           const CreateTableOptions& options = {});

// Creates the empty table `def` beside the container and lists it there,
// which gives it the back-link. The table is left closed.
void createInDatabase(kb::dbf::Database& database, const TableDef& def, const CreateTableOptions& options = {});

} // namespace kb::data
