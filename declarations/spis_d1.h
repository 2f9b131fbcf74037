#pragma once

// The rows of the report SpisD1, the list of the persons in a Declaration 1
// text file: every field of both tables of each record, Egn and the other
// key fields once (Lnr is the head's, as the file writes it), and Dni, the joined days as the file writes them.

#include "declarations/d1_file.h"
#include "report/paginate.h"

namespace kb::declarations {

report::RowList spisD1Rows(const D1File& file);

} // namespace kb::declarations
