#pragma once

// The holiday table of a year made from the Labour Code alone, for a year
// whose table the program does not ship: the official holidays of art. 154(1)
// (the fixed days and the Orthodox Easter days, Good Friday from 2010) that
// fall on a working day, and from 2017 the rest days of art. 154(2): a
// holiday other than the Easter days on a Saturday or Sunday gives the first
// working day after it off, one per such holiday. Days moved by a Council of
// Ministers decision are not in the law; the user enters them.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/date.h"

namespace kb::dbf {
class Io;
}

namespace kb::calendar {

// One exception to the rule that Monday to Friday are working days, as a
// row of NP<year> holds it (here always a rest day).
struct LawRestDay {
    Date day;
    std::string note; // the holiday's name and the article
};

// The year's rest days on working days, in date order.
std::vector<LawRestDay> lawRestDays(int year);

// Writes NP<year> into the folder from lawRestDays (an existing table is
// replaced). `io` replaces the store's I/O (the month closing's own).
void writeLawHolidayTable(const std::filesystem::path& folder, int year, std::shared_ptr<dbf::Io> io = {});

// What the month closing says when it made a year's table from the law.
std::string lawTableMadeMessage(int year);

} // namespace kb::calendar
