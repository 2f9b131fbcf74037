#pragma once

// A calendar date with a distinct empty value, as the tables store it
// (a D field of blanks is the empty date). Arithmetic goes through sys_days.

#include <chrono>
#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kb {

// Reading the parts of the empty date: a fault of the caller, which should
// have asked isEmpty() first (a date box left empty, a D field of blanks).
class EmptyDateError : public std::logic_error {
public:
    EmptyDateError();
};

class Date {
public:
    Date() = default; // the empty date
    explicit Date(std::chrono::year_month_day ymd);
    explicit Date(std::chrono::sys_days days);

    // An invalid day (31 April) gives nothing.
    static std::optional<Date> fromYmd(int year, unsigned month, unsigned day);
    // "yyyymmdd" as a D field stores it; eight blanks (or an empty text) is the empty date.
    static std::optional<Date> fromDtos(std::string_view s);
    // "dd.mm.yyyy" as shown to the user; an empty text, or one of only blanks
    // and points (a masked box left empty), is the empty date.
    static std::optional<Date> fromText(std::string_view s);
    static Date today();

    bool isEmpty() const { return !m_ymd.has_value(); }
    // The parts of a date; EmptyDateError for the empty date.
    std::chrono::year_month_day ymd() const
    {
        if (!m_ymd)
            throwEmpty();
        return *m_ymd;
    }
    std::chrono::sys_days days() const { return std::chrono::sys_days{ymd()}; }
    int year() const;
    unsigned month() const;
    unsigned day() const;

    // "yyyymmdd", or eight blanks for the empty date.
    std::string toDtos() const;
    // "dd.mm.yyyy", or an empty text for the empty date.
    std::string toText() const;

    // The empty date stays empty.
    Date addDays(long days) const;

    // The empty date sorts before every date.
    friend bool operator==(const Date&, const Date&) = default;
    friend std::strong_ordering operator<=>(const Date& a, const Date& b);

private:
    [[noreturn]] static void throwEmpty();

    std::optional<std::chrono::year_month_day> m_ymd;
};

} // namespace kb
