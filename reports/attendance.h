#pragma once

// The attendance form (kind 19 from 2007): one line per employment with a
// letter for every day of the month, the counts of the letters, the worked
// days and hours; printed through report\Forma76 or written as the month's
// sheet of the yearly workbook ZAPEXCEL\<year>\Forma76.xlsx. Up to 2006 the
// kind lists the month's child aid instead (report\VedZspd).

#include <optional>
#include <string>

#include "platform/date.h"
#include "reports/excel.h"

namespace kb::reports {

inline constexpr const char* MsgBadAbsenceDefinition =
    "Грешна дефиниция на отсъствията. От Общи данни -> Нач./Удр. пуснете Актуализация за коригиране на проблема и "
    "опитайте пак.";

// f_76L: the day letters of the employment just computed into oKal and oSm
// (Izch_DA), with its hire and leave dates.
std::string f_76L(const frame::ZFormc& z, const Date& hire, const Date& leaving);

// Make_Forma76: builds run.cursor for the current period and returns the
// layout ("report\Forma76" or "report\VedZspd"), or "" when there is nothing.
std::string Make_Forma76(frame::ZFormc& z, ReportRun& run);

// The month sheet's question before it is written again.
std::string forma76AskAgain(std::string_view month);

// Ex_Forma76: the month's sheet of the yearly workbook from run.cursor;
// nothing when the user keeps a written month. `lZvena`: "Сборове по звена".
std::optional<ExcelResult> Ex_Forma76(frame::ZFormc& z, ReportRun& run, bool lZvena);

} // namespace kb::reports
