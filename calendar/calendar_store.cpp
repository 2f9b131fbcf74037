/*
 * Decides which days are worked from three sources in falling order: a stored zKalen month, the
 * year's NP table of exceptions, and the Monday to Friday rule. FRDnNoKal walks a date range
 * through these, putting the loaded month's day string before them; defaultMonth builds a fresh
 * day string from the last two. Easter is computed and feeds the holiday list of isPraznik, which
 * is separate from the NP tables and does not affect the day counts.
 */
#include "calendar/calendar_store.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "calendar/record_util.h"
#include "data/table_access.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

using namespace std::chrono;
using Internal::numberOf;
using Internal::textOf;

bool weekdayWorking(const Date& d)
{
    const unsigned w = weekday{d.days()}.iso_encoding(); // 1 Monday .. 7 Sunday
    return w <= 5;
}

} // namespace

std::vector<CalendarRow> readCalendars(const std::filesystem::path& firmFolder)
{
    std::vector<CalendarRow> rows;
    if (!data::tableExists(firmFolder, "zKalen"))
        return rows;
    auto table = data::openTable(firmFolder, "zKalen", Internal::readOnly());
    for (const auto& row : data::readRows(table)) {
        const auto& r = row.record;
        CalendarRow c;
        c.God = textOf(r, "God");
        c.Mes = textOf(r, "Mes");
        c.Kod = textOf(r, "Kod");
        c.Vid_Den = textOf(r, "Vid_Den");
        c.RabDni = static_cast<int>(numberOf(r, "RabDni"));
        c.KMinZap = numberOf(r, "KMinZap");
        c.KMinOsg = numberOf(r, "KMinOsg");
        c.KMaxOsg = numberOf(r, "KMaxOsg");
        rows.push_back(std::move(c));
    }
    // The keys compare as texts, which suits the right-aligned month: " 9" sorts before "10"
    // because a blank precedes the digits. The stable sort keeps rows with equal keys in table
    // order, so the first match in FRDnNoKal is the earlier one.
    std::stable_sort(rows.begin(), rows.end(), [](const CalendarRow& a, const CalendarRow& b) {
        if (a.God != b.God)
            return a.God < b.God;
        if (a.Mes != b.Mes)
            return a.Mes < b.Mes;
        return a.Kod < b.Kod;
    });
    return rows;
}

std::string monthText(int month)
{
    return text::padLeft(std::to_string(month), 2);
}

std::string calendarKey(int year, int month, std::string_view kind)
{
    // calendarKey(2024, 3, "01") gives "2024 301"; the fixed widths keep key order the same as
    // time order.
    return text::padLeft(std::to_string(year), 4) + monthText(month) + std::string(kind);
}

std::string holidayTableName(int year)
{
    return "NP" + std::to_string(year);
}

std::optional<HolidayTable> HolidayTable::load(const std::filesystem::path& folder, int year)
{
    const std::string name = holidayTableName(year);
    if (!data::tableExists(folder, name))
        return std::nullopt;
    auto table = data::openTable(folder, name, Internal::readOnly());
    HolidayTable h;
    for (const auto& row : data::readRows(table)) {
        const auto& vid = row.record.get("Vid");
        h.set(textOf(row.record, "Mes"), textOf(row.record, "Den"), vid.isLogical() && vid.asLogical());
    }
    return h;
}

void HolidayTable::set(std::string_view mes, std::string_view den, bool rest)
{
    // The first row of a day decides, as a lookup of the first match would.
    m_days.emplace(std::string(mes) + std::string(den), rest);
}

std::optional<bool> HolidayTable::lookup(int month, int day) const
{
    const auto it = m_days.find(monthText(month) + text::padLeft(std::to_string(day), 2));
    if (it == m_days.end())
        return std::nullopt;
    return it->second;
}

bool copyHolidayTable(const std::filesystem::path& firmFolder, const std::filesystem::path& templateFolder,
                      int year)
{
    const std::string name = holidayTableName(year);
    // An existing firm table is kept as it is, so the firm's own entries are not overwritten by
    // the template.
    if (data::tableExists(firmFolder, name))
        return true;
    if (!data::tableExists(templateFolder, name))
        return false;
    const auto from = data::tablePath(templateFolder, name);
    const auto to = data::tablePath(firmFolder, name);
    // Copied beside and renamed into place, so that a reader never meets half a table.
    auto temp = to;
    temp += ".tmp";
    // A .tmp left by an interrupted copy is replaced. File errors throw from here or from the
    // rename, and the final name does not appear until the rename succeeds.
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(temp, to);
    return true;
}

MonthDays defaultMonth(int year, int month, const HolidayTable* holidays)
{
    MonthDays m;
    const int days = MaxDayM(month, year);
    for (int d = 1; d <= days; ++d) {
        bool working;
        const auto listed = holidays ? holidays->lookup(month, d) : std::nullopt;
        // The listed flag means rest, so it is inverted: a listed Saturday with false becomes '1',
        // a listed Monday with true becomes '0'.
        if (listed)
            working = !*listed;
        else
            working = weekdayWorking(*Date::fromYmd(year, static_cast<unsigned>(month), static_cast<unsigned>(d)));
        m.VidDen += working ? '1' : '0';
        if (working)
            ++m.RabDni;
    }
    return m;
}

Date VelikDen(int year, bool orthodox)
{
    const int y = year < 100 ? 2000 + year : year;
    if (orthodox) {
        // Works out the Julian date first. For 2024: c = 10, a = 0, b = 1, d = 205 % 30 = 25, e =
        // 160 % 7 = 6; d + e = 31 is above 9, so the Julian date is 31 - 9 = 22 April.
        const int c = y % 19, a = y % 4, b = y % 7;
        const int d = (19 * c + 15) % 30;
        const int e = (2 * a + 4 * b + 6 * d + 6) % 7;
        const Date julian = d + e > 9 ? *Date::fromYmd(y, 4, static_cast<unsigned>(d + e - 9))
                                      : *Date::fromYmd(y, 3, static_cast<unsigned>(22 + d + e));
        // The days between the Julian and Gregorian calendars: for 2024, 0 + 3 × 1 + 10 = 13,
        // which turns 22 April into 5 May. For 2100 it is 1 + 3 + 10 = 14.
        const int n = (y / 100) % 4 + 3 * ((y - 1600) / 400) + 10;
        return julian.addDays(n);
    }
    // The Gregorian computus (anonymous algorithm).
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024 h = 4, l = 5 and m = 0, so the sum is 123: 123 / 31 = 3 and 123 % 31 + 1 = 31,
    // giving 31 March.
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return *Date::fromYmd(y, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

bool isPraznik(const Date& date)
{
    if (date.isEmpty())
        return false;
    // The four movable days hang on the Orthodox date: in 2024, with Easter on 5 May, they are 3
    // to 6 May.
    const Date easter = VelikDen(date.year(), true);
    struct Entry {
        Date day;
        bool answer;
    };
    auto fixed = [&](unsigned m, unsigned d) { return *Date::fromYmd(date.year(), m, d); };
    const Entry list[] = {
        {fixed(1, 1), true},          {fixed(3, 3), true},          {easter.addDays(-2), true},
        {easter.addDays(-1), true},   {easter, true},               {easter.addDays(1), true},
        {fixed(5, 1), true},          {fixed(5, 6), true},          {fixed(5, 24), true},
        {fixed(9, 6), true},          {fixed(9, 22), true},         {fixed(11, 1), false},
        {fixed(12, 24), true},        {fixed(12, 25), true},        {fixed(12, 26), true},
    };
    for (const auto& e : list)
        if (e.day == date)
            return e.answer;
    return false;
}

int DataToMes(const Date& date)
{
    if (date.isEmpty())
        return 0;
    // Consecutive months differ by 1 even across the year's end: December 2024 is 24300 and
    // January 2025 is 24301.
    return date.year() * 12 + static_cast<int>(date.month());
}

int DataToMes(int month, int year)
{
    return year * 12 + month;
}

bool FPTekM(const Date& from, const Date& to, const FirmPeriod& period)
{
    auto inMonth = [&](const Date& d) { return !d.isEmpty() && d >= period.BegDat && d <= period.EndDat; };
    return inMonth(from) && inMonth(to);
}

int MaxDayM(int month, int year)
{
    switch (month) {
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

int FRDnNoKal(const std::filesystem::path& firmFolder, const FirmPeriod& period, std::string_view loadedVidDen,
              const Date& from, const Date& to, std::string_view kind)
{
    if (from.isEmpty() || to.isEmpty() || to < from)
        return 0;
    std::optional<std::vector<CalendarRow>> calendars; // read on the first day that needs them
    std::map<int, std::optional<HolidayTable>> holidays;
    const CalendarRow* row = nullptr;
    int rowPeriod = 0;

    int count = 0;
    for (Date d = from; d <= to; d = d.addDays(1)) {
        const unsigned day = d.day();
        // The loaded string wins inside the firm's month, so the count follows the day map's
        // present state. Any mark but '0' is one working day here, whereas a stored row adds its
        // digit's value.
        if (d >= period.BegDat && d <= period.EndDat && day <= loadedVidDen.size()) {
            if (loadedVidDen[day - 1] != '0')
                ++count;
            continue;
        }
        const int p = DataToMes(d);
        // The row is searched once for each month the range enters. Year and month compare as
        // numbers, so the padding of the stored texts does not matter.
        if (p != rowPeriod) {
            rowPeriod = p;
            if (!calendars)
                calendars = readCalendars(firmFolder);
            row = nullptr;
            for (const auto& c : *calendars)
                if (textNumber(c.God) == d.year() && textNumber(c.Mes) == d.month() && text::trim(c.Kod) == text::trim(kind)) {
                    row = &c;
                    break;
                }
        }
        // A matching row settles the day even where its string is short or holds a blank: nothing
        // is added, and the holiday table is not asked.
        if (row) {
            if (day <= row->Vid_Den.size()) {
                const char ch = row->Vid_Den[day - 1];
                if (ch >= '0' && ch <= '9')
                    count += ch - '0';
            }
            continue;
        }
        // A missing table is remembered too, as an empty optional, so each year is looked for in
        // the folder once per call.
        auto it = holidays.find(d.year());
        if (it == holidays.end())
            it = holidays.emplace(d.year(), HolidayTable::load(firmFolder, d.year())).first;
        const auto listed = it->second ? it->second->lookup(static_cast<int>(d.month()), static_cast<int>(day))
                                       : std::nullopt;
        if (listed)
            count += *listed ? 0 : 1;
        else if (weekdayWorking(d))
            ++count;
    }
    return count;
}

} // namespace kb::calendar
