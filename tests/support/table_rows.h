#pragma once

// Filling a test's tables: rows given by field name, the other fields blank.

#include <vector>

#include "data/table_access.h"

namespace kb::testing {

void appendNamedRows(kb::dbf::Table& table, const std::vector<data::Changes>& rows);

} // namespace kb::testing
