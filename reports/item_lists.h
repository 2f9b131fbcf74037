#pragma once

// The payment-item lists of the month (kind 9) and of a period from the
// annual-taxation register (kind 10), and the lists of paid and untaken
// annual leave (kind 12): their cursors, values and layout names.

#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

// What frmPoPera answered: the own codes of the chosen kinds in their order
// and the column switches.
struct ItemChoice {
    std::vector<std::string> accruals, deductions;
    bool rowNo = false, egn = false, bank = false, position = false, service = false;
    bool lBaz = false, lSum = false, lPPis = false;
    bool all = false; // every kind was chosen
};

// A code list ("001,025,") of own codes.
std::string codeList(const std::vector<std::string>& codes);

// --- Kind 9 ---------------------------------------------------------------------

// The leading columns of a row and the two heading lines (each without its
// last character) for the switches; `maxName` and `maxPosition` the longest
// name and position of the list.
struct LeadingColumns {
    std::string ch1, ch2;
};
LeadingColumns leadingHeadings(const ItemChoice& c, int maxName, int maxPosition);
std::string leadingText(const ItemChoice& c, int rowNo, std::string_view egn, std::string_view name,
                        std::string_view bank, std::string_view position, int years, int months, int days,
                        int maxName, int maxPosition);

// The person rows with a chosen code among their accruals or deductions
// (every row when nothing was chosen) that get a payslip-like month, under
// each listed unit of `wrzTree` they belong to, ordered by ztSort: every
// column of wzPerson, ztDrugo, the unit's columns, ztDrTxt, and RedNom (the
// row number in the list) and cRed (the leading columns of the row).
// Each person is computed (MonthFailure for a month that fails).
struct MonthItems {
    data::Cursor wzFish{"wzFish", nullptr};
    LeadingColumns head;
    int maxName = 0, maxPosition = 0;
};
MonthItems monthItemRows(frame::ZFormc& z, const ItemChoice& c, const data::Cursor& wrzTree);
void runMonthItems(frame::ZFormc& z, ReportRun& run, const ItemChoice& c);

// --- Kind 10 --------------------------------------------------------------------

// The register rows whose work period lies from `fromPeriod` to `toPeriod`
// (year * 12 + month), of `egn` (all when empty), with an item, whose unit
// begins with `unitFilter`; ordered by unit, personal number, payment year
// and month.
std::vector<std::size_t> periodRegisterRows(const data::Cursor& zDodGod, int fromPeriod, int toPeriod,
                                            std::string_view egn, std::string_view unitFilter);
// Those of them with a chosen code, with zkName, zkTate, zkFamil and the
// unit's columns of zTree, ordered by unit key; cPera holds the chosen items
// of the row (name, days of an absence, amount, one a line), nPeraN and
// nPeraU their sums, nPeraD the days.
data::Cursor periodItemRows(frame::ZFormc& z, const data::Cursor& zDodGod, const std::vector<std::size_t>& rows,
                            const data::Cursor& zKadri, const data::Cursor& zTree, const ItemChoice& c);
void runPeriodItems(frame::ZFormc& z, ReportRun& run, int fromYear, int fromMonth, int toYear, int toMonth,
                    const ItemChoice& c);
// "01'2016 - 03'2016".
std::string itemPeriodText(int fromYear, int fromMonth, int toYear, int toMonth);

// --- Kind 12 --------------------------------------------------------------------

// The own codes of the accrual kinds of standard kinds in the code list 'MG'.
std::string pastLeaveCodes(const frame::ZFormc& z);

// Without the leave register: the employments with an item (with
// `onlyPastLeave` only those with a past years' leave accrual) under the
// listed units. "report\OldOtp".
void runLeaveList(frame::ZFormc& z, ReportRun& run, bool onlyPastLeave);

// With the register: variant 1 untaken leave at the end of `year`
// ("report\OldOtp_S"), 2 past years' leave used this month
// ("report\OldOtp_M"), 3 untaken leave up to now for `year`
// ("report\OldOtp_D"; 0: the current year).
data::Cursor untakenAtYearEnd(frame::ZFormc& z, const data::Cursor& wrzTree, int year);
data::Cursor pastLeaveUsed(frame::ZFormc& z, const data::Cursor& wrzTree);
data::Cursor untakenUpToNow(frame::ZFormc& z, const data::Cursor& wrzTree, int year);
void runLeaveRegisterList(frame::ZFormc& z, ReportRun& run, int variant, int year);

} // namespace kb::reports
