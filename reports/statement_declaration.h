#pragma once

// The employer's statement-declaration for the unemployment benefit (kind
// 31): the months before the end of the insurance, newest first, gathered
// from the person's annual rows into a table of 9 months (16 before 2007),
// the first free day, the position and codes of the last employment, and
// whether the full period and the base were found. The dialog that takes
// the document's own data belongs to the declarations (report_services.h).

#include <optional>
#include <string>
#include <vector>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

inline constexpr const char* MsgDeklChanged =
    "Направили сте промени, които не са отразени в данните за годишно облагане. Желателно е да натрупате отново "
    "данните за годишно облагане и да опитате отново!";
inline constexpr const char* MsgDeklAccumulate =
    "Тази справка е желателно да се пуска след като е направено натрупване на данните за годишно облагане!";
inline constexpr const char* AskDekl9 =
    "За лицето няма данни за последните 9 месеца преди прекратяване на осигуряването. Ще продължите ли?";
inline constexpr const char* AskDekl16 =
    "За лицето няма данни за последните 16 месеца преди прекратяване на осигуряването. Ще продължите ли?";
inline constexpr const char* AskDeklNoLeave = "За лицето не е въведена дата на напускане. Ще продължите ли?";

struct DeklMonth {
    std::string Col1; // month name and year
    double Col2 = 0, Col3 = 0, Col4 = 0, Col5 = 0;
    std::string Col6, Col7; // month (right-aligned), year
};

// The input of the scan: one annual row of the person with what the scan
// reads from around it.
struct DeklRow {
    int zaGod = 0, zaMes = 0;
    std::string vidOsig;
    Date dataNap;
    double rabVrem = 0;
    std::string position, lNkid;
    double rbDnMs = 0, otDnMs = 0;
    double noiDays = 0;    // absence days of the institute's income groups
    double income = 0;     // the insurable income of the row's era
    double unpaidDays = 0; // own codes '030' and '031'
    double minWage = 0;    // KMinZap of the row's month
};

struct DeklTable {
    std::vector<DeklMonth> months; // newest first
    int found = 0;                 // months collected
    bool leaveFound = false;
    Date firstFree;
    double workingTime = 8;
    std::string position, nkid;
    int nBrN = 0;
    bool lBaz = false;
    bool declined = false; // a question was answered No
};

// Steps of the scan over the person's rows (any order); `year` the current
// period's year; the questions are asked through the prompter.
DeklTable scanDekl(std::vector<DeklRow> rows, int year, const std::vector<std::string>& monthNames,
                   frame::Prompter& prompter);

// The whole kind up to the dialog; with the dialog (report_services.h) the
// layout "report\DeklBezr…" and crDekl, else "" (with the not-built message
// when nobody provides the dialog).
std::string DeklBezr(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports
