#pragma once

// The calendar on the shared context: the day map under zFormc
// (zFormc.oKal) and the calendar's procedures, registered with the
// context's expression host; the context as the calendar's host; and what
// the past-year part of the leave dialog needs of it.

#include <functional>
#include <memory>

#include "calendar/host.h"
#include "calendar/leave_base.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::calendar {

// Adds oKal to zFormc's members and registers the calendar's procedures with
// the context's expression host; safe to call again (a firm switch).
void registerCalendar(frame::ZFormc& z);

// The current person-month of a context (oSm) as the calendar reads it, or
// null while there is none. The payroll, which owns oSm, provides it once per
// run (payroll::registerPayroll); without it the calendar sees no person-month.
using PersonMonthOf = std::function<std::unique_ptr<PersonMonth>(const frame::ZFormc&)>;
void providePersonMonth(PersonMonthOf source);

// The context as the calendar's host: the firm folder, oOb, oN, oKal, oSm,
// the current row of wzPerson and oVh. Reads them at each call, so it can be
// kept while they are re-made.
std::unique_ptr<CalendarHost> contextHost(frame::ZFormc& z);

// The keyed formulas of oOb (TablM), evaluated with its current year set to
// the year asked for and restored afterwards.
std::unique_ptr<KeyedValues> contextKeyedValues(frame::ZFormc& z);

// The past-year leave of the employment selected in the tree (Egn, Par) at
// the current row of wzPerson: its insured kind, birth, the pension percent of
// oSm, the template folder ..\Empty\NewData\ of the firm.
PastLeave::Setup pastLeaveSetup(frame::ZFormc& z);

} // namespace kb::calendar
