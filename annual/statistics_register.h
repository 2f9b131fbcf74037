#pragma once

// The annual report's counting read from the firm's tables: the register
// rows of the year, the persons, the positions and the calendar.

#include <map>
#include <string>

#include "annual/statistics.h"
#include "calendar/calendar_types.h"
#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

// What a register row is read with.
struct StatSources {
    calendar::KindList accruals, deductions;
    std::map<std::string, const data::Record*> persons; // zKadri by personal number
    std::map<std::string, double> positionHours;        // zdChas by zdKod (trimmed)
};

StatRow statRowOf(const data::Record& row, const StatSources& s);

// The register rows of `year` (ZaGod) by month worked, read as above.
std::map<int, std::vector<StatRow>> statRowsOf(const data::Cursor& zDodGod, int year, const StatSources& s);

// The year's counting over the firm's tables.
YearStatistics Ex_Nsi_Count(const frame::ZFormc& z, int year);

} // namespace kb::annual
