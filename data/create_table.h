#pragma once

// Creating an empty table from its definition through the table store.

#include <filesystem>
#include <memory>

#include "data/table_defs.h"
#include "platform/dbf/table.h"

namespace kb::data {

// The back-link that a table of the firm database carries to its container.
inline constexpr const char* ContainerLink = "zdata.dbc";

struct CreateTableOptions {
    kb::dbf::Access access = kb::dbf::Access::Exclusive; // how the new table stays open
    bool overwrite = false; // replace an existing file (not in use); otherwise an existing file is an error
    std::shared_ptr<kb::dbf::Io> io; // the store's default when empty
};

// Creates the empty table `def` in `folder` under its file name, matched
// without regard to case against what the folder holds, with the definition's
// fields and code-page mark; a table of the firm database gets the back-link
// to ZDATA.DBC (adding it to the container is the container's business).
// Throws kb::dbf::DbfError when the store refuses (the file exists, a folder
// or file cannot be written); nothing is left half-written.
kb::dbf::Table createTable(const std::filesystem::path& folder, const TableDef& def,
                           const CreateTableOptions& options = {});

} // namespace kb::data
