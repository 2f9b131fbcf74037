#pragma once

// The stored month calendars (zKalen), the holiday tables of each year
// (NP<year>), official holidays and Easter, and the working days between two
// dates.
//
// The calendar day string Vid_Den holds one character per day of the month,
// '1' a working day and '0' a rest day, blank after the month's last day.
// NP<year> lists the exceptions of one year to the rule that Monday to Friday
// are working days (Vid true: a rest day; false: a Saturday worked).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_types.h"
#include "platform/date.h"

namespace kb::calendar {

// One row of zKalen, texts as stored (Vid_Den with its trailing blanks).
struct CalendarRow {
    std::string God; // C(4)
    std::string Mes; // C(2), right-aligned
    std::string Kod; // C(2), calendar kind
    std::string Vid_Den;
    int RabDni = 0;
    double KMinZap = 0;
    double KMinOsg = 0;
    double KMaxOsg = 0;
};

// Every row of the firm's zKalen ordered by God, Mes, Kod (as texts); empty
// when the firm folder has no zKalen.
std::vector<CalendarRow> readCalendars(const std::filesystem::path& firmFolder);

// A month as the calendar texts hold it: ' 1' .. '12'.
std::string monthText(int month);
// The key of a stored month: year (4) + month (2, right-aligned) + kind.
std::string calendarKey(int year, int month, std::string_view kind = {});

// The table name of a year's holidays: "NP2024".
std::string holidayTableName(int year);

class HolidayTable {
public:
    // The year's table in `folder`; nothing when the folder has none.
    static std::optional<HolidayTable> load(const std::filesystem::path& folder, int year);

    // A listed day: true when it is a rest day, false when it is worked;
    // nothing when it is not listed. Looked up by the exact texts of the
    // month and the day, each two characters right-aligned.
    std::optional<bool> lookup(int month, int day) const;
    void set(std::string_view mes, std::string_view den, bool rest);

private:
    std::map<std::string, bool> m_days; // Mes + Den as stored
};

// Copies the year's holiday table from the template folder into the firm
// folder when the firm lacks it. True when the firm folder holds the table
// afterwards (false: neither folder has it).
bool copyHolidayTable(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder,
                      int year);

// The default day string of a month and its working days: listed days as the
// holiday table says, the others Monday to Friday working.
struct MonthDays {
    std::string VidDen; // exactly the month's days, no trailing blanks
    int RabDni = 0;
};
MonthDays defaultMonth(int year, int month, const HolidayTable* holidays);

// Easter Sunday of the year (a year below 100 is 2000 + year): the Orthodox
// date when `orthodox`, else the Western one.
Date VelikDen(int year, bool orthodox = true);

// True when the date is an official holiday of the fixed list (1 November
// is listed and answers false).
bool isPraznik(const Date& date);

// Year × 12 + month.
int DataToMes(const Date& date);
int DataToMes(int month, int year);

// True when both dates lie in the firm's current month; an empty date does not.
bool FPTekM(const Date& from, const Date& to, const FirmPeriod& period);

// Days of the month by the Gregorian rule (February 2100 has 28).
int MaxDayM(int month, int year);

// Working days from `from` to `to` inclusive; 0 when `to` is before `from` or
// either is empty. Days of the firm's current month count by the day string
// of the month loaded in the day map (`loadedVidDen`); a day beyond that
// string's end, and days of other months, count by the firm's zKalen row of
// the kind, else by the firm's holiday table of the day's year, else Monday
// to Friday.
int FRDnNoKal(const std::filesystem::path& firmFolder, const FirmPeriod& period, std::string_view loadedVidDen,
              const Date& from, const Date& to, std::string_view kind = "01");

} // namespace kb::calendar
