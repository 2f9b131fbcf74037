#pragma once

// The monthly payroll sheet (kind 7) as the month's sheet of the yearly
// workbook ZAPEXCEL\<year>\Vedomost.xlsx: one column per accrual and
// deduction kind, the insurable incomes, the totals and the employer's
// contributions by profile row, with unit headings and subtotals when sums
// by unit are chosen. Kinds and contribution rows without a figure in the
// month are left out of the sheet.

#include <optional>

#include "reports/excel.h"

namespace kb::reports {

// The sheet's column headings (row 4) and the first person row.
inline constexpr int VedFirstRow = 6;
inline constexpr const char* VedAskAgain =
    "Внимание, вече има изготвена ведомост за този месец. Желаете ли да я изтрия и да я създам отново?";

// Opens (or makes) the year's workbook, asks before replacing a written
// month, and writes the sheet from run.cursor (wzVed of kind 7). Nothing
// when the user keeps the written month.
std::optional<ExcelResult> Ex_Vedomost(frame::ZFormc& z, ReportRun& run, bool lSbor);

// The year's workbook, made from the template (or as twelve empty month
// sheets) when missing; the path.
std::filesystem::path vedomostWorkbook(frame::ZFormc& z);

} // namespace kb::reports
