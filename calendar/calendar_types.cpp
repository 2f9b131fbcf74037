/*
 * Builds a period's month limits, finds accrual kinds by linear search, and turns code and number
 * texts into values the calendar can compare. The functions share no state.
 */
#include "calendar/calendar_types.h"

#include <cstdlib>

#include "platform/number.h"

namespace kb::calendar {

FirmPeriod FirmPeriod::of(int year, int month)
{
    FirmPeriod p;
    p.CurGod = year;
    p.CurMes = month;
    p.BegDat = Date::fromYmd(year, static_cast<unsigned>(month), 1).value_or(Date());
    // An invalid month, such as 13, leaves both dates empty.
    if (!p.BegDat.isEmpty()) {
        using namespace std::chrono;
        const year_month_day_last last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
        p.EndDat = Date(year_month_day{last});
    }
    return p;
}

const AccrualKind* KindList::find(std::string_view ownCode) const
{
    for (const auto& k : m_kinds)
        if (k.Kod == ownCode)
            return &k;
    return nullptr;
}

bool inCodeList(std::string_view list, std::string_view code)
{
    if (code.empty())
        return false;
    // The comma is part of the search, so the last code in the list needs one too: "025" is found
    // in "020,025," but not in "020,025".
    std::string needle(code);
    needle += ',';
    return list.find(needle) != std::string_view::npos;
}

double textNumber(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    // The filtered copy keeps exponents from strtod: "1e3" reads as 1, " -2.5.7" as -2.5.
    std::string buf;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        buf += s[i++];
    bool point = false;
    bool digit = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            buf += c;
            digit = true;
        } else if (c == '.' && !point) {
            buf += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digit)
        return 0;
    return std::strtod(buf.c_str(), nullptr);
}

std::optional<std::string> strWhole(long long n, int width)
{
    return formatFixed(static_cast<double>(n), width, 0);
}

} // namespace kb::calendar
