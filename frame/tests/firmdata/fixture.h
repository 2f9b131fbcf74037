#pragma once

// A firm folder with its parameter object loaded, and helpers to make
// outside tables (the institute program's, the template's) in a folder.

#include <filesystem>
#include <string_view>
#include <vector>

#include "data/table_access.h"
#include "frame/tests/params/firm_fixture.h"
#include "frame/zpbl.h"
#include "platform/dbf/field_def.h"
#include "platform/scalar.h"

namespace kb::firmdata::test {

using params::test::Firm;
using params::test::TempDir;

// Loads (again) the firm's oOb on a fixed day.
frame::ZPbl& load(Firm& f);

// A free table with the given fields and rows.
void makeTable(const std::filesystem::path& folder, std::string_view name, const std::vector<dbf::FieldDef>& fields,
               const std::vector<std::vector<Scalar>>& rows);

// The first row's field of a firm table.
data::Value firstValue(const std::filesystem::path& folder, std::string_view table, std::string_view field);

} // namespace kb::firmdata::test
