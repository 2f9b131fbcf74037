#pragma once

// The new-workbook exports of the reports page: the three leave lists of
// kind 12 (by the last letter of the layout: S leave not used by the end of a
// year, D not used so far for a year, M of past years used this month) and
// the staff list of kind 28 with the columns chosen in its dialog.

#include <vector>

#include "reports/excel.h"

namespace kb::reports {

struct SpisColumn;

// Ex_Otpuski: from run.cursor (wzVed of the list) and the chosen year cRu.
ExcelResult Ex_Otpuski(frame::ZFormc& z, ReportRun& run, std::string_view cRep);

// Ex_Spis: each chosen column's expressions evaluated on every row of
// run.cursor (with sums by unit only the rows under their own unit), one
// cell each.
ExcelResult Ex_Spis(frame::ZFormc& z, ReportRun& run, const std::vector<SpisColumn>& columns, bool lSbor);

} // namespace kb::reports
