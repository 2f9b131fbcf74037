#pragma once

// Rows of the template tables that the build makes (the build tree's
// Empty\NewData\), for a test firm's own tables.

#include <vector>

#include "data/table_access.h"

namespace kb::testing {

// The statutory contribution rows of the year from the template's iDoo, with
// the fields of zDoo; empty when the build made no template.
std::vector<data::Changes> templateDooRows(int year);

} // namespace kb::testing
