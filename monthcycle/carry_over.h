#pragma once

// The carry-over of a person-month's items into the next month at the month
// closing: each accrual and deduction line is handled on its own, field by
// field in the order of its kind's field codes, by the carry-over rule of the
// field's descriptor (ziLnm, compared without regard to case); a field with
// another or no rule is carried unchanged. A line that a rule drops, or whose
// kind drops its lines at closing (Prk '2', absences excepted), goes and the
// lines after it move up. A kept line then runs its kind's closing statement.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/line.h"
#include "platform/date.h"

namespace kb::monthcycle {

// One field of a kind, in the kind's order: the column its descriptor places
// it in (5..19) and its carry-over rule.
struct CarryField {
    std::string code;
    int column = 0;
    std::string rule;
};

// What the carry-over needs of a line's kind.
struct CarryKind {
    std::string vid;      // the standard code
    bool absence = false; // accrual kinds only (Ots)
    bool leave = false;   // the standard code is in the 'GP' or 'MG' list
    std::string prk;      // '2': dropped at closing
    std::vector<CarryField> fields;
};

struct CarryMonth {
    Date first, last; // the new month's first and last day
    // Working days of the new month's calendar between two dates (DniOts).
    std::function<double(Date from, Date to)> workingDays;
    double izDod = 0;    // the income tax of the month recomputed over the new calendar
    double izcSrGot = 0; // the daily average of paid leave (IzcSrGot)
    double gotpRabD = 0; // the working days of the leave base month
    double* otrabDni = nullptr; // the worked days, reduced by the absences carried
    // The kind of a line's own code; nullptr for a code without a kind (the
    // line is carried unchanged).
    std::function<const CarryKind*(std::string_view code)> kindOf;
    // Runs the kind's closing statement on the kept line (the index of the
    // line in the list as it stands); throws to stop the closing.
    std::function<void(std::vector<payroll::Line>& lines, std::size_t index)> closingStatement;
};

// The accruals (Akn) and the deductions (Aku) carried; the lists shrink by
// the lines dropped.
void carryAccruals(std::vector<payroll::Line>& lines, const CarryMonth& month);
void carryDeductions(std::vector<payroll::Line>& lines, const CarryMonth& month);

// A length of service: years, months, days.
struct Service {
    int years = 0, months = 0, days = 0;
    bool operator==(const Service&) const = default;
};

// One month more: month 11 becomes month 0 of the next year.
Service plusMonth(Service s);

// Before 2009, the service a closed month adds to a person's: a month for one
// hired on or before the month's first day (employedDays nothing); otherwise
// the days employed in the month, a month more when they fill one with the
// days already held. Nothing changes for no days employed.
Service serviceBefore2009(Service s, std::optional<int> employedDays, int monthDays);

// From 2009, the days an employment's insured days add: none without legal
// daily hours; otherwise the insured days over 21 a 30-day month, scaled by
// the share of the daily hours when that is below a half.
int insuredServiceDays(double total2, double total4, double total5);
// The service after the month: a month more when the days pass 29 or the
// insured days cover the month's working days (then the days stay).
Service serviceFrom2009(Service s, int days, double insuredDays, double workingDays);

} // namespace kb::monthcycle
