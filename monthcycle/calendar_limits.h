#pragma once

// The month's minimum wage and insurable-income bounds in the calendars of
// one year and month (KMinZap, KMinOsg, KMaxOsg of zKalen, every calendar
// kind): what the month closing and the annual accumulation store.

#include "platform/dbf/table.h"

namespace kb::frame {
class ZPbl;
}

namespace kb::monthcycle {

// Writes the firm's MinZapl, ZoMin and ZoMax into every zKalen row of the
// year and month; the table is open for writing.
void writeCalendarLimits(kb::dbf::Table& zKalen, const frame::ZPbl& ob, int year, int month);

} // namespace kb::monthcycle
