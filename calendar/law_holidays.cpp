/*
 * Works out which weekdays of a year are days off under the Labour Code and stores them as a
 * table. A sorted list of named holidays is built first; those on weekdays go into a map keyed by
 * date, and weekend ones may then claim a later free weekday. The map keeps one note per date and
 * supplies the date order of the result. The table writer runs this calculation itself, so it
 * needs nothing but the year and the target folder.
 */
#include "calendar/law_holidays.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "calendar/calendar_store.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"

namespace kb::calendar {

namespace {

constexpr const char* FirstArticle = "КТ чл. 154, ал. 1";
constexpr const char* SecondArticle = "КТ чл. 154, ал. 2";

bool weekend(const Date& d)
{
    const std::chrono::weekday w{d.days()};
    return w == std::chrono::Saturday || w == std::chrono::Sunday;
}

// The easter flag matters for weekend days: a flagged holiday gives no substitute day off.
struct Holiday {
    Date day;
    std::string name;
    bool easter;
};

std::vector<Holiday> holidaysOf(int year)
{
    auto fixed = [&](unsigned m, unsigned d, const char* name) { return Holiday{*Date::fromYmd(year, m, d), name, false}; };
    std::vector<Holiday> out = {
        fixed(1, 1, "Нова година"),
        fixed(3, 3, "Ден на Освобождението"),
        fixed(5, 1, "Ден на труда"),
        fixed(5, 6, "Гергьовден"),
        fixed(5, 24, "Ден на светите братя Кирил и Методий"),
        fixed(9, 6, "Ден на Съединението"),
        fixed(9, 22, "Ден на Независимостта"),
        fixed(12, 24, "Бъдни вечер"),
        fixed(12, 25, "Рождество Христово"),
        fixed(12, 26, "Рождество Христово"),
    };
    const Date easter = VelikDen(year, true);
    if (year >= 2010)
        out.push_back({easter.addDays(-2), "Велики петък", true});
    out.push_back({easter.addDays(-1), "Велика събота", true});
    out.push_back({easter, "Великден", true});
    out.push_back({easter.addDays(1), "Велики понеделник", true});
    // Fixed holidays were added before the Easter days, and the stable sort keeps them first on a
    // shared date, which settles the order of names in a joined note.
    std::stable_sort(out.begin(), out.end(), [](const Holiday& a, const Holiday& b) { return a.day < b.day; });
    return out;
}

std::string dayMonth(const Date& d)
{
    return d.toText().substr(0, 5);
}

} // namespace

std::vector<LawRestDay> lawRestDays(int year)
{
    const std::vector<Holiday> holidays = holidaysOf(year);
    auto isHoliday = [&](const Date& d) {
        return std::any_of(holidays.begin(), holidays.end(), [&](const Holiday& h) { return h.day == d; });
    };
    std::map<Date, std::string> rest;
    for (const Holiday& h : holidays) {
        if (weekend(h.day))
            continue;
        auto [it, added] = rest.emplace(h.day, h.name + "; " + FirstArticle);
        // In 2024 Easter Monday fell on 6 May, so the note already made for that day gets the
        // second name and " и " put in front, and the article stays once at the end.
        if (!added) // one day, two holidays
            it->second = h.name + " и " + it->second;
    }
    if (year >= 2017)
        for (const Holiday& h : holidays) {
            if (h.easter || !weekend(h.day))
                continue;
            // Weekdays already taken are skipped, including substitutes given earlier in this
            // loop. Labour Day on Saturday 1 May 2021 passes Easter Sunday and Monday and gives
            // Tuesday 4 May; 25 and 26 December 2021, a weekend, give 27 and 28 December.
            for (Date d = h.day.addDays(1); d.year() == year; d = d.addDays(1))
                if (!weekend(d) && !isHoliday(d) && !rest.count(d)) {
                    rest.emplace(d, "почивен ден за " + h.name + " на " + dayMonth(h.day) + "; " + SecondArticle);
                    break;
                }
        }
    std::vector<LawRestDay> out;
    for (auto& [day, note] : rest)
        out.push_back({day, std::move(note)});
    return out;
}

void writeLawHolidayTable(const std::filesystem::path& folder, int year, std::shared_ptr<dbf::Io> io)
{
    data::CreateTableOptions o;
    o.overwrite = true;
    o.io = std::move(io);
    auto t = data::createTable(folder, data::yearlyTableDef("NP", year), o);
    for (const LawRestDay& r : lawRestDays(year)) {
        data::Record row(data::fieldsOf(t));
        row.set("Mes", data::Value(monthText(static_cast<int>(r.day.month()))));
        // The day goes through the same formatter as the month, so both columns hold text of one
        // form.
        row.set("Den", data::Value(monthText(static_cast<int>(r.day.day()))));
        row.set("Vid", data::Value(true));
        data::appendRecord(t, row);
    }
    t.close();
}

std::string lawTableMadeMessage(int year)
{
    return "Няма инсталиран календар на празниците за " + std::to_string(year) +
           " г. Създаден е по Кодекса на труда: официалните празници, Великден и почивните дни за празници в "
           "събота или неделя. Дните, разместени с решение на Министерския съвет, въведете ръчно в календара.";
}

} // namespace kb::calendar
