#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "calendar/calendar_store.h"
#include "calendar/law_holidays.h"
#include "calendar/tests/fixture.h"

namespace kb::calendar {
namespace {

using test::FirmFolder;
using test::ymd;

std::string dm(const Date& d)
{
    return d.toText().substr(0, 5);
}

// The rest days of art. 154(2) for holidays on a Saturday or Sunday: to 2026
// as the reference lists them (2017, 2021, 2023 and 2024 confirmed by
// published calendars), 2027 to 2030 worked out by hand from the weekdays:
// 2027 1 May on a Saturday (Holy Saturday; 3 May Easter Monday) and 25, 26
// December on a weekend; 2028 1 January, 6 May and 24 December (25 and 26
// are Monday and Tuesday); 2029 3 March, 6 May and 22 September; 2030
// 3 March and 22 September.
const std::map<int, std::set<std::string>> SecondArticleDays = {
    {2017, {"02.01", "08.05", "27.12"}}, {2018, {"05.03", "07.05", "24.09"}},
    {2019, {"04.03", "23.09"}},          {2020, {"25.05", "07.09", "28.12"}},
    {2021, {"04.05", "27.12", "28.12"}}, {2022, {"03.01", "02.05", "27.12", "28.12"}},
    {2023, {"02.01", "08.05", "27.12"}}, {2024, {"04.03", "23.09"}},
    {2025, {"26.05", "08.09"}},          {2026, {"25.05", "07.09", "28.12"}},
    {2027, {"04.05", "27.12", "28.12"}}, {2028, {"03.01", "08.05", "27.12"}},
    {2029, {"05.03", "07.05", "24.09"}}, {2030, {"04.03", "23.09"}},
};

TEST(LawHolidays, TheRestDaysOfEachYearFromTheLaw)
{
    for (int year = 2016; year <= 2030; ++year) {
        SCOPED_TRACE(year);
        std::set<std::string> second, first;
        for (const LawRestDay& r : lawRestDays(year)) {
            const std::chrono::weekday w{r.day.days()};
            EXPECT_TRUE(w != std::chrono::Saturday && w != std::chrono::Sunday) << r.day.toText();
            EXPECT_EQ(r.day.year(), year);
            (r.note.find("ал. 2") != std::string::npos ? second : first).insert(dm(r.day));
        }
        const auto expected = SecondArticleDays.find(year);
        EXPECT_EQ(second, expected == SecondArticleDays.end() ? std::set<std::string>{} : expected->second)
            << "no automatic rest days before 2017";
        // Every official holiday on a working day, the Easter days included.
        const Date easter = VelikDen(year);
        for (const Date& h : {ymd(year, 1, 1), ymd(year, 3, 3), easter.addDays(-2), easter.addDays(1),
                              ymd(year, 5, 24), ymd(year, 12, 25)}) {
            const std::chrono::weekday w{h.days()};
            if (w != std::chrono::Saturday && w != std::chrono::Sunday)
                EXPECT_TRUE(first.count(dm(h))) << h.toText();
        }
        EXPECT_FALSE(first.count("01.11")) << "the day of the enlighteners is no general holiday";
    }
    // 2024: Гергьовден on Easter Monday is on a working day; no extra day.
    EXPECT_FALSE(SecondArticleDays.at(2024).count("07.05"));
}

TEST(LawHolidays, AYearsTableMadeFromTheLawGivesItsCalendar)
{
    FirmFolder firm;
    writeLawHolidayTable(firm.path(), 2027);
    const auto table = HolidayTable::load(firm.path(), 2027);
    ASSERT_TRUE(table);
    // January 2027: New Year on a Friday, then the weekend.
    const MonthDays january = defaultMonth(2027, 1, &*table);
    EXPECT_EQ(january.VidDen.substr(0, 4), "0001");
    EXPECT_EQ(january.RabDni, 20);
    // December 2027: 24 Friday, 25 and 26 on the weekend, 27 and 28 off.
    const MonthDays december = defaultMonth(2027, 12, &*table);
    EXPECT_EQ(december.VidDen.substr(23, 5), "00000");
    EXPECT_EQ(december.VidDen[28], '1');
    EXPECT_EQ(december.RabDni, 20);
    EXPECT_NE(lawTableMadeMessage(2027).find("2027"), std::string::npos);
}

} // namespace
} // namespace kb::calendar
