#pragma once

// Statutory rules that changed over the years, each looked up here by its
// period. The charts and their sources are kept in the statutory reference.

#include "platform/date.h"

namespace kb::calendar {

struct EmployerSickRule {
    int fromPeriod;      // year * 12 + month of the first incapacity start the row covers
    int days;            // working days the employer pays
    bool agreedPayFloor; // 70 % of the month's daily average, but not less than 70 % of the agreed daily pay
};

// The rule for an incapacity that starts on `start`; an empty date reads as
// the earliest period.
// What the employer pays for the first days of a temporary incapacity, by the
// period of the incapacity's first day (КСО art. 40 (5), formerly (4)).
const EmployerSickRule& employerSickRule(const Date& start);

// True when, in the month, a person working without a labour contract is
// insured only if the month's pay less the recognised expenses reaches the
// minimum wage (КСО art. 4 (3) 5); below it only the tax is due.
bool civilContractMinimumWageThreshold(int year, int month);

// The employer's percent for the guaranteed-receivables fund in the year, as
// the template's yearly contribution rows carry it (0 before 2005).
double guaranteedReceivablesRate(int year);

} // namespace kb::calendar
