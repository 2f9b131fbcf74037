// The official holidays and moved days in the holiday tables NP<year> and in
// the day strings of the template calendar.

#include <chrono>
#include <map>
#include <set>
#include <gtest/gtest.h>

#include "Empty/tests/template_fixture.h"
#include "calendar/law_holidays.h"
#include "platform/date.h"

namespace kb::tmpl {
namespace {

using namespace std::chrono;
using test::builtDir;
using test::readBuilt;
using test::text;

// The day strings of kind '01' by (year, month).
const std::map<std::pair<int, int>, std::string>& dayStrings()
{
    static const auto m = [] {
        std::map<std::pair<int, int>, std::string> out;
        for (const auto& r : readBuilt(builtDir() / "ZKALEN.DBF"))
            out[{std::stoi(text(r.values[0])), std::stoi(text(r.values[1]))}] = text(r.values[3]);
        return out;
    }();
    return m;
}

// '1' working, '0' rest, by the template calendar.
char dayOf(const kb::Date& d)
{
    return dayStrings().at({d.year(), static_cast<int>(d.month())}).at(d.day() - 1);
}

kb::Date date(int y, unsigned m, unsigned d)
{
    return *kb::Date::fromYmd(y, m, d);
}

bool weekend(const kb::Date& d)
{
    const weekday w{d.days()};
    return w == Saturday || w == Sunday;
}

// Orthodox Easter Sunday, as published for each year.
const std::map<int, kb::Date>& easter()
{
    static const std::map<int, kb::Date> e = {
        {2003, date(2003, 4, 27)}, {2004, date(2004, 4, 11)}, {2005, date(2005, 5, 1)},  {2006, date(2006, 4, 23)},
        {2007, date(2007, 4, 8)},  {2008, date(2008, 4, 27)}, {2009, date(2009, 4, 19)}, {2010, date(2010, 4, 4)},
        {2011, date(2011, 4, 24)}, {2012, date(2012, 4, 15)}, {2013, date(2013, 5, 5)},  {2014, date(2014, 4, 20)},
        {2015, date(2015, 4, 12)}, {2016, date(2016, 5, 1)},  {2017, date(2017, 4, 16)}, {2018, date(2018, 4, 8)},
        {2019, date(2019, 4, 28)}, {2020, date(2020, 4, 19)}, {2021, date(2021, 5, 2)},  {2022, date(2022, 4, 24)},
        {2023, date(2023, 4, 16)}, {2024, date(2024, 5, 5)},  {2025, date(2025, 4, 20)}, {2026, date(2026, 4, 12)},
    };
    return e;
}

TEST(Holidays, EasterMondayIsARestDayAndGoodFridayFrom2010)
{
    for (const auto& [year, sunday] : easter()) {
        SCOPED_TRACE(year);
        EXPECT_EQ(weekday{sunday.days()}, Sunday);
        EXPECT_EQ(dayOf(sunday.addDays(1)), '0');
        EXPECT_EQ(dayOf(sunday.addDays(-2)), year >= 2010 ? '0' : '1');
    }
}

TEST(Holidays, FixedHolidaysOnWeekdaysAreRestDays)
{
    const std::pair<unsigned, unsigned> fixed[] = {{1, 1}, {3, 3}, {5, 1}, {5, 6}, {5, 24},
                                                   {9, 6}, {9, 22}, {12, 24}, {12, 25}, {12, 26}};
    for (int y = 2003; y <= 2026; ++y)
        for (const auto& [m, d] : fixed) {
            const auto day = date(y, m, d);
            if (!weekend(day))
                EXPECT_EQ(dayOf(day), '0') << day.toText();
        }
    EXPECT_EQ(dayOf(date(2024, 11, 1)), '1'); // a day off for schools only
}

TEST(Holidays, MovedAndReplacementDays)
{
    struct Case {
        kb::Date day;
        char expected;
    };
    const Case cases[] = {
        {date(2009, 12, 31), '0'}, {date(2009, 12, 19), '1'}, // moved by decision, Saturday worked
        {date(2010, 5, 7), '0'},   {date(2010, 5, 15), '1'},
        {date(2012, 1, 2), '0'},   {date(2012, 1, 21), '1'},
        {date(2014, 5, 2), '0'},   {date(2014, 5, 5), '0'},   {date(2014, 5, 10), '1'}, {date(2014, 5, 31), '1'},
        {date(2016, 3, 4), '0'},   {date(2016, 3, 12), '1'},
        {date(2015, 9, 7), '1'},                                // 6 September 2015 on a Sunday: no day off before 2017
        {date(2017, 1, 2), '0'},   {date(2017, 12, 27), '0'}, // a holiday on a weekend gives the next working day
        {date(2021, 5, 4), '0'},   {date(2021, 12, 27), '0'}, {date(2021, 12, 28), '0'},
        {date(2022, 12, 27), '0'}, {date(2022, 12, 28), '0'}, {date(2023, 1, 2), '0'},
        {date(2024, 3, 4), '0'},   {date(2024, 5, 7), '1'},   // Гергьовден on Easter Monday gives no extra day
        {date(2025, 12, 31), '0'}, {date(2026, 1, 2), '0'},  {date(2026, 12, 28), '0'},
        {date(2026, 12, 29), '1'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayOf(c.day), c.expected) << c.day.toText();
}

TEST(Holidays, HolidayTablesListExactlyTheExceptionsOfTheCalendar)
{
    for (int y = 2003; y <= 2026; ++y) {
        SCOPED_TRACE(y);
        std::map<std::pair<unsigned, unsigned>, bool> listed;
        for (const auto& r : readBuilt(builtDir() / "NewData" / ("NP" + std::to_string(y) + ".DBF"))) {
            const std::string mes = std::get<std::string>(r.values[0]), den = std::get<std::string>(r.values[1]);
            ASSERT_EQ(mes.size(), 2u);
            ASSERT_EQ(den.size(), 2u);
            EXPECT_TRUE(listed.emplace(std::pair(std::stoul(mes), std::stoul(den)), std::get<bool>(r.values[2])).second);
        }
        for (unsigned m = 1; m <= 12; ++m) {
            const std::string& days = dayStrings().at({y, static_cast<int>(m)});
            for (unsigned d = 1; d <= days.size(); ++d) {
                const auto day = date(y, m, d);
                const char byWeekday = weekend(day) ? '0' : '1';
                auto it = listed.find({m, d});
                if (it == listed.end()) {
                    EXPECT_EQ(days[d - 1], byWeekday) << day.toText();
                } else {
                    EXPECT_EQ(days[d - 1], it->second ? '0' : '1') << day.toText();
                    EXPECT_NE(days[d - 1], byWeekday) << day.toText() << " listed but no exception";
                }
            }
        }
    }
}

// The tables of the years without a moving decision are the law's alone:
// the program's own rule, which makes a table for a year none is shipped
// of, gives them day for day.
TEST(Holidays, TablesOfYearsWithoutDecisionsAreTheLaw)
{
    for (int y : {2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024, 2027, 2028, 2029, 2030}) {
        SCOPED_TRACE(y);
        std::set<std::pair<unsigned, unsigned>> shipped, law;
        for (const auto& r : readBuilt(builtDir() / "NewData" / ("NP" + std::to_string(y) + ".DBF"))) {
            EXPECT_TRUE(std::get<bool>(r.values[2]));
            shipped.emplace(std::stoul(std::get<std::string>(r.values[0])), std::stoul(std::get<std::string>(r.values[1])));
        }
        for (const auto& r : calendar::lawRestDays(y))
            law.emplace(r.day.month(), r.day.day());
        EXPECT_EQ(shipped, law);
    }
}

} // namespace
} // namespace kb::tmpl
