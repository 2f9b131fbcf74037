#pragma once

// What the date picker shows for one month: the day buttons laid out in five
// week rows (Monday first), which days are rest days (red) and official
// holidays (bold), and the month's stored calendar data. Plain C++, so the
// layout is tested without a window; the picker window only paints it.

#include <array>
#include <optional>
#include <string>

#include "platform/date.h"

namespace kb::calendar::ui {

// One month of one calendar kind as zKalen stores it.
struct StoredMonth {
    std::string vidDen; // '1' working, '0' rest, one character per day
    double rabDni = 0;
    double kMinZap = 0;
    double kMinOsg = 0;
    double kMaxOsg = 0;
};

// Where the picker reads the firm's calendars from.
class PickerData {
public:
    virtual ~PickerData() = default;
    // The first stored month of the year and month, of any calendar kind.
    // A month's layout asks this first, then listedRestDay for its days.
    virtual std::optional<StoredMonth> storedMonth(int year, unsigned month) = 0;
    // The day's row in the year's holiday table (its Vid: true for a rest
    // day); nothing when the day is not listed or there is no table.
    virtual std::optional<bool> listedRestDay(const Date& day) = 0;
    // An official holiday (bold).
    virtual bool isPraznik(const Date& day) = 0;
};

struct DayCell {
    unsigned day = 0; // 0: an empty button
    bool red = false;
    bool bold = false;
};

struct MonthView {
    static constexpr int Rows = 5;
    std::array<std::array<DayCell, 7>, Rows> cells{};
    int focusRow = 0; // the button of the shown date
    int focusColumn = 0;
    // The labels of the stored calendar; all empty and hidden without one.
    bool hasStored = false;
    std::string calendarDays; // "Кал.Дни:"
    std::string workingDays;  // "Раб.Дни:"
    std::string minWage;      // "Мин.Заплата:"
    std::string limits;       // "Мин.-Макс.Осиг.:"
};

// The month of `shown` (an empty date shows today).
MonthView layoutMonth(const Date& shown, PickerData& data);

// The shown date after choosing another month: the same day, or the nearest
// earlier day that the month has.
Date withMonth(const Date& shown, unsigned month);
// After choosing another year: the same day and month, or the empty date when
// the new year has no such day (29 February).
Date withYear(const Date& shown, int year);

// The calculator of the picker: days to add (from its "+/-" box) and the two
// date boxes.
struct Calculation {
    long days = 0;
    Date start;  // Text2
    Date result; // Text3
    Date shown;  // the new InitDate
};
// With 0 days and a result date, the days become result - start first; then
// the shown date moves on by the days, the start box takes the old shown date
// and the result box the new one.
Calculation calculate(const Date& shown, long days, const Date& start, const Date& result);

} // namespace kb::calendar::ui
