#pragma once

// The monthly recapitulations (kinds 13, 15, 16): MakeRek sums the month's
// accruals and deductions of the listed units' persons into blocks of lines
// (FishNacUdr: sections '0' items, '1' totals, '2' funds, '3' amount to pay,
// '5' contributions, '8' headcount), left and right side, then pairs the
// sides into wzFish for the layout RekMes.

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

data::FieldsPtr recapLineFields(int kind);
// The filler code: three characters of code 255 of the tables' code page
// ("яяя"), after every real code.
const std::string& fillerCode();

struct RecapCursors {
    data::Cursor lines{"FishNacUdr", nullptr};
    data::Cursor wzFish{"wzFish", nullptr};
};
// `kind` 13, 15 or 16; `units` the run's unit list (wrzTree); `zKateg` the
// staff categories (kind 15).
RecapCursors MakeRek(frame::ZFormc& z, int kind, const data::Cursor& units, const data::Cursor& zKateg);

// The branch: "report\RekMes" with rows.
void runMonthlyRecap(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports

namespace kb::reports {

// Kind 14: the register rows of the period under each chosen unit, the units
// chosen against the register's units (Zveno) as the run's scope and "Сборове
// по звена" say; "report\RekPer" with the months, "report\RekPerOb" without.
data::Cursor periodRecapRows(const data::Cursor& zDodGod, const data::Cursor& zTree, bool unitScope, bool sbor,
                             std::string_view selectedUnit, int fromPeriod, int toPeriod);
void runPeriodRecap(frame::ZFormc& z, ReportRun& run, bool detailed, int fromYear, int fromMonth, int toYear,
                    int toMonth);

} // namespace kb::reports
