#pragma once

// The person-month oSm as the calendar's procedures read it (its accrual
// lines, the sick days worked and the leave base), lent to the calendar
// through calendar::providePersonMonth, so the calendar needs no payroll
// header.

namespace kb::payroll {

// Provides oSm of every context to the calendar (once per run is enough).
void provideCalendarMonth();

} // namespace kb::payroll
