/*
 * Converts dates between the stored form, the displayed form and a calendar value, with emptiness
 * as a separate state. Both parsers test for the empty date first, then the shape and the digits,
 * and leave the calendar check to fromYmd. Their result therefore has three outcomes: no value for
 * bad text, an empty Date for a blank field, or a real date.
 */
#include "platform/date.h"

#include <cstdio>

namespace kb {

namespace {

// An empty text is not a number, so it gives false.
bool digits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// The caller must have checked the text with digits(); the short fields passed here cannot
// overflow an int.
int number(std::string_view s)
{
    int n = 0;
    for (char c : s)
        n = n * 10 + (c - '0');
    return n;
}

bool blank(std::string_view s)
{
    return s.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

EmptyDateError::EmptyDateError()
    : std::logic_error("Празна дата: денят, месецът и годината ѝ не могат да се прочетат")
{
}

// Stores the value unchecked; fromYmd is the way in for parts that may not form a real day.
Date::Date(std::chrono::year_month_day ymd)
    : m_ymd(ymd)
{
}

Date::Date(std::chrono::sys_days days)
    : m_ymd(std::chrono::year_month_day{days})
{
}

std::optional<Date> Date::fromYmd(int year, unsigned month, unsigned day)
{
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                          std::chrono::day{day}};
    if (!ymd.ok())
        return std::nullopt;
    return Date(ymd);
}

std::optional<Date> Date::fromDtos(std::string_view s)
{
    if (blank(s))
        return Date();
    if (s.size() != 8 || !digits(s))
        return std::nullopt;
    return fromYmd(number(s.substr(0, 4)), number(s.substr(4, 2)), number(s.substr(6, 2)));
}

std::optional<Date> Date::fromText(std::string_view s)
{
    // A date box with the dd.mm.yyyy mask left empty reads "  .  .    " or "..".
    if (s.find_first_not_of(" .") == std::string_view::npos)
        return Date();
    if (s.size() != 10 || s[2] != '.' || s[5] != '.')
        return std::nullopt;
    const auto d = s.substr(0, 2), m = s.substr(3, 2), y = s.substr(6, 4);
    if (!digits(d) || !digits(m) || !digits(y))
        return std::nullopt;
    return fromYmd(number(y), number(m), number(d));
}

Date Date::today()
{
    const auto now = std::chrono::system_clock::now();
    return Date(std::chrono::floor<std::chrono::days>(now));
}

void Date::throwEmpty()
{
    throw EmptyDateError();
}

int Date::year() const
{
    return static_cast<int>(ymd().year());
}

unsigned Date::month() const
{
    return static_cast<unsigned>(ymd().month());
}

unsigned Date::day() const
{
    return static_cast<unsigned>(ymd().day());
}

std::string Date::toDtos() const
{
    if (isEmpty())
        return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", year(), month(), day());
    return buf;
}

std::string Date::toText() const
{
    if (isEmpty())
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", day(), month(), year());
    return buf;
}

Date Date::addDays(long n) const
{
    if (isEmpty())
        return *this;
    // Counting in days carries over months and years: 31.12.2023 plus 1 gives 01.01.2024, and a
    // negative `n` goes back.
    return Date(days() + std::chrono::days{n});
}

std::strong_ordering operator<=>(const Date& a, const Date& b)
{
    // days() would throw for an empty date, so emptiness is compared first. False orders before
    // true, which puts the empty date first, and two empty dates come out equal, in agreement with
    // operator==.
    if (a.isEmpty() || b.isEmpty())
        return !a.isEmpty() <=> !b.isEmpty();
    return a.days() <=> b.days();
}

} // namespace kb
