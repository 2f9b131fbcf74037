#pragma once

// The payroll and insurance sheets of the reports page: the advance sheet
// (kind 6), the payroll sheet (kind 7, VedZap), the social- and the
// health-insurance sheet (kinds 8 and 18). Each lists the month's
// employments (each computed on the way) as wzVed, every row joined to each
// unit of the run's unit list whose key begins the person's unit key, in the
// units' sort order.

#include <string>
#include <string_view>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

// The rows joined to the units (wrzTree) whose trimmed key is a leading part
// of the row's zpParent, with every unit column, ordered by ztSort (stable);
// units matching no row give nothing. `exact`: a unit takes only the rows of
// its own key (the root, with its empty key, still takes every row).
data::Cursor joinUnits(const data::Cursor& rows, const data::Cursor& wrzTree, bool exact = false,
                       std::string_view unitField = "zpParent");
// joinUnits of a sheet's rows by zpParent, with the logical column
// OwnUnitField: true on the one copy of each row under the deepest listed unit
// above the person (his own unit with sums by unit, the root or the chosen unit
// otherwise), where the layouts and the workbook list the person.
inline constexpr const char* OwnUnitField = "lOwnUnit";
data::Cursor joinSheetUnits(const data::Cursor& rows, const data::Cursor& wrzTree);

// Kind 6: "report\VedAvns" with rows.
void runAdvanceSheet(frame::ZFormc& z, ReportRun& run);
// Kind 7: `excluded` the insured kinds the dialog leaves out (its cRet);
// the layout "report\VedZapl" with rows, else empty.
std::string VedZap(frame::ZFormc& z, ReportRun& run, std::string_view excluded);

// Kinds 8 and 18.
struct InsuranceOptions {
    bool byKind = false; // "Сборни редове и по вид осигурен"
    bool funds = false;  // "Разпечатване на фондове в разбивка до 60г.  и след 59г." (social only)
};
std::string insuranceLayout(bool health, int year, bool funds);
// The rows before the options (the layout names the year's sheet).
data::Cursor insuranceRows(frame::ZFormc& z, bool health);
void runInsuranceSheet(frame::ZFormc& z, ReportRun& run, bool health, const InsuranceOptions& options);

} // namespace kb::reports
