/*
 * Works out what the date picker shows and how its date moves, without any window. layoutMonth
 * places the days of one month in week rows and marks them from the stored calendar, the holiday
 * table or the weekday, while withMonth, withYear and calculate return the next shown date. In all
 * of them an empty shown date stands for today.
 */
#include "calendar/ui/month_view.h"

#include <chrono>
#include <cstdio>

#include "platform/number.h"
#include "platform/text.h"

namespace kb::calendar::ui {

namespace {

unsigned lastDay(int year, unsigned month)
{
    using namespace std::chrono;
    return static_cast<unsigned>(
        year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{month}}}.day());
}

// Monday 0 .. Sunday 6.
int column(const Date& d)
{
    // The ISO encoding runs from Monday 1 to Sunday 7, so one less gives the column.
    return static_cast<int>(std::chrono::weekday{d.days()}.iso_encoding()) - 1;
}

// A count as the picker's labels show it: two characters, right-aligned.
std::string two(long n)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%2ld", n);
    return buf;
}

// An amount with two decimals, trimmed.
std::string amount(double v)
{
    return std::string(text::trim(formatFixed(v, 20, 2).value_or("")));
}

} // namespace

MonthView layoutMonth(const Date& shownDate, PickerData& data)
{
    const Date shown = shownDate.isEmpty() ? Date::today() : shownDate;
    const int year = shown.year();
    const unsigned month = shown.month();

    MonthView view;
    const std::optional<StoredMonth> stored = data.storedMonth(year, month);
    if (stored) {
        view.hasStored = true;
        // The day count is the length of the trimmed mark text, not the length of the month.
        view.calendarDays = two(static_cast<long>(text::width(text::trim(stored->vidDen))));
        view.workingDays = two(static_cast<long>(roundHalfAway(stored->rabDni, 0)));
        view.minWage = amount(stored->kMinZap) + " лв.";
        view.limits = amount(stored->kMinOsg) + "-" + amount(stored->kMaxOsg) + " лв.";
    }

    // In August 2026 the 1st is a Saturday, so the 1st and 2nd end row 0, the 30th ends row 4, and
    // Monday the 31st wraps to row 0, column 0, which is still empty.
    int row = 0;
    const unsigned last = lastDay(year, month);
    for (unsigned d = 1; d <= last; ++d) {
        const Date day = *Date::fromYmd(year, month, d);
        const int col = column(day);
        bool red;
        if (stored) {
            // A stored month decides alone, with no look at the holiday table or the weekday; a
            // day past the end of its marks is not red.
            red = d <= stored->vidDen.size() && stored->vidDen[d - 1] == '0';
        } else if (const std::optional<bool> listed = data.listedRestDay(day)) {
            red = *listed;
        } else {
            red = col >= 5;
        }
        DayCell& cell = view.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        cell.day = d;
        cell.red = red;
        cell.bold = data.isPraznik(day);
        if (d == shown.day()) {
            view.focusRow = row;
            view.focusColumn = col;
        }
        // A new week row after each Sunday; a sixth week shares the first row,
        // whose first days are empty in such a month.
        if (col == 6)
            row = (row + 1) % MonthView::Rows;
    }
    return view;
}

Date withMonth(const Date& shown, unsigned month)
{
    const Date from = shown.isEmpty() ? Date::today() : shown;
    // From 31 March to April, min(31, 30) gives 30 April.
    const unsigned day = std::min(from.day(), lastDay(from.year(), month));
    return *Date::fromYmd(from.year(), month, day);
}

Date withYear(const Date& shown, int year)
{
    const Date from = shown.isEmpty() ? Date::today() : shown;
    if (const auto d = Date::fromYmd(year, from.month(), from.day()))
        return *d;
    return Date();
}

Calculation calculate(const Date& shown, long days, const Date& start, const Date& result)
{
    const Date old = shown.isEmpty() ? Date::today() : shown;
    Calculation c;
    c.days = days;
    // With 1 March as start and 11 March as result, the days become 10. They are then added to the
    // old shown date, not to the start box, and a result before the start moves it backwards.
    if (days == 0 && !result.isEmpty() && !start.isEmpty())
        c.days = static_cast<long>((result.days() - start.days()).count());
    c.shown = old.addDays(c.days);
    c.start = old;
    c.result = c.shown;
    return c;
}

} // namespace kb::calendar::ui
