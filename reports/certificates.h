#pragma once

// The certificate for the sick-leave benefits of persons who leave (kind 5).

#include <string_view>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

// The selected person's employment (`egn` and `unit`), or every employment
// within the unit filter that left in the month (not a civil contract); one
// that left before the month's last day has a second row without the leaving
// date. Columns zkName, zkTate, zkFamil, zpEgn, zpParent, zpDataNap.
data::Cursor udostovRows(const frame::ZFormc& z, std::string_view egn, std::string_view unit, std::string_view filter);
// "report\Udostov" with rows.
void runSickCertificate(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports

namespace kb::reports {

// Kind 11: the employments within the unit filter with a sick-leave accrual
// (a kind flagged Bol) that get a payslip-like month (not '12' with an
// accrual, or '12' with a contract date); every column of the person cursor.
data::Cursor sickLeaveRows(frame::ZFormc& z, std::string_view filter);
// `continuing`: the sick leaves continuing from the month before
// ("report\OldBol2"), else those begun in the month ("report\OldBol1").
void runSickLeaveList(frame::ZFormc& z, ReportRun& run, bool continuing);

} // namespace kb::reports
