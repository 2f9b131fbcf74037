#pragma once

// The staff list (kind 28): the month's employments under each listed unit
// (a unit row takes the persons of exactly its key, the firm's root takes
// everyone), with the positions of the firm or, when chosen, of the
// employment-contract notices.

#include <string>
#include <string_view>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

inline constexpr const char* StaffAskNotices =
    "Имате възможност длъжностите да бъдат изтеглени от програмата за уведомленията, но трябва да сте сигурни че "
    "всички хора са въведени там и датите на постъпване в двете програми съвпадат. Ще ползвате ли тази възможност?";

// The print cursor; asks about the notices when their program's folder is
// set. "report\Shtatno" with rows, else "".
std::string Shtatno(frame::ZFormc& z, ReportRun& run);
// The spreadsheet cursor: every field of wzPerson, the unit fields and Prag.
std::string ShtatnoForSheet(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports
