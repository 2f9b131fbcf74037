/*
 * Turns a year and a period into plain captions and flags, with 2007, 2008 and 2009 as the turning
 * points, and formats the two percentages of the pay sheet. Nothing is kept between calls.
 */
#include "frame/ui/era_switches.h"

#include <cstdio>

#include "platform/number.h"

namespace kb::frame::ui {

// The period counts months as year * 12 + month: January 2011 is 24133 and July 2011 is 24139. It
// is not checked against the year.
EraSwitches eraSwitches(int year, int periodNumber)
{
    EraSwitches e;
    e.reportKind19 = year < 2007 ? "Помощи деца" : "Форма 76";
    e.paySheetButton4 = year < 2009 ? "Помощи деца" : "Обезщетения за НОИ";
    if (year < 2009) {
        e.firstMonthly = "Данни НОИ";
        e.firstMonthlyTip = "Трансфер на даните за месеца в програмата на НОИ";
        e.showDataFor = true;
        e.showSickLabel = false;
    } else {
        e.firstMonthly = "Деклар. 1 и 6";
        e.firstMonthlyTip = "Оттук можете да изготвите текстовите файлове за Декларация 1 и Декларация 6";
        e.showDataFor = false;
        e.showSickLabel = true;
    }
    // January to July 2011.
    e.offerReportKind37 = periodNumber >= 2011 * 12 + 1 && periodNumber <= 2011 * 12 + 7;
    e.oldFirmFields = year < 2007;
    e.newFirmFields = year >= 2007;
    e.secondNoiAndNotices = year < 2007;
    e.flatTax = year >= 2008;
    e.contributionSplit = year < 2009;
    return e;
}

std::pair<std::string, std::string> contributionSplit(double employerShare)
{
    // Rounding comes before the cast, which would cut 0.57 * 100 (just under 57) to 56. A share of
    // 0.95 gives "95" and " 5".
    const long employer = static_cast<long>(roundHalfAway(employerShare * 100, 0));
    char a[24], b[24];
    std::snprintf(a, sizeof a, "%2ld", employer);
    std::snprintf(b, sizeof b, "%2ld", 100 - employer);
    return {a, b};
}

} // namespace kb::frame::ui
