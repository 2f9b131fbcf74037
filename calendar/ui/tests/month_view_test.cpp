#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "calendar/ui/firm_picker_data.h"
#include "calendar/ui/month_view.h"
#include "data/create_table.h"
#include "data/table_access.h"

namespace kb::calendar::ui {
namespace {

namespace fs = std::filesystem;

Date d(int y, unsigned m, unsigned day)
{
    return *Date::fromYmd(y, m, day);
}

// A firm folder beside its template folder, with a few rows in zKalen and in
// the template's holiday tables.
class PickerFirm : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("kb_picker_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Firma1");
        fs::create_directories(m_root / "Empty" / "NewData");
        auto kalen = data::createTable(firm(), data::tableDef("zKalen"));
        // March 2024 of kind 02 first in the file: the lowest kind wins, whatever the order.
        addCalendar(kalen, "2024", " 3", "02", std::string(31, '0'), 0);
        // March 2024, kind 01: Wednesday the 6th a rest day, Saturday the 9th worked.
        std::string days;
        for (unsigned day = 1; day <= 31; ++day)
            days += std::chrono::weekday{d(2024, 3, day).days()}.iso_encoding() <= 5 ? '1' : '0';
        days[5] = '0';
        days[8] = '1';
        addCalendar(kalen, "2024", " 3", "01", days, 20);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path firm() const { return m_root / "Firma1"; }
    fs::path templ() const { return m_root / "Empty" / "NewData"; }

    static void addCalendar(dbf::Table& t, std::string god, std::string mes, std::string kod, std::string vid,
                            int rabDni)
    {
        data::Record r(data::fieldsOf(t));
        r.set("God", god);
        r.set("Mes", mes);
        r.set("Kod", kod);
        r.set("Vid_Den", vid);
        r.set("RabDni", rabDni);
        r.set("KMinZap", 933.0);
        r.set("KMinOsg", 933.0);
        r.set("KMaxOsg", 3750.0);
        data::appendRecord(t, r);
    }

    void holidays(int year, std::initializer_list<std::tuple<const char*, const char*, bool>> rows)
    {
        auto t = data::createTable(templ(), data::yearlyTableDef("NP", year));
        for (const auto& [mes, den, vid] : rows) {
            data::Record r(data::fieldsOf(t));
            r.set("Mes", mes);
            r.set("Den", den);
            r.set("Vid", vid);
            data::appendRecord(t, r);
        }
    }

    fs::path m_root;
};

TEST(MonthLayout, DaysFallInTheirWeekdayColumns)
{
    struct Row {
        const char* name;
        Date shown;
        unsigned day;
        int row, column;
    };
    struct NoData final : PickerData {
        std::optional<StoredMonth> storedMonth(int, unsigned) override { return std::nullopt; }
        std::optional<bool> listedRestDay(const Date&) override { return std::nullopt; }
        bool isPraznik(const Date&) override { return false; }
    } data;
    const Row rows[] = {
        {"first of February 2024 is a Thursday", d(2024, 2, 10), 1, 0, 3},
        {"29 February 2024 in the fifth row", d(2024, 2, 10), 29, 4, 3},
        {"Monday after the first Sunday starts row two", d(2024, 2, 10), 5, 1, 0},
        // March 2025 begins on a Saturday and needs six weeks: the last day
        // takes the empty Monday of the first row.
        {"a sixth week wraps to the first row", d(2025, 3, 1), 31, 0, 0},
        {"30 March 2025 stays in row five", d(2025, 3, 1), 30, 4, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const MonthView v = layoutMonth(r.shown, data);
        EXPECT_EQ(v.cells[r.row][r.column].day, r.day);
    }
    const MonthView feb = layoutMonth(d(2024, 2, 10), data);
    EXPECT_EQ(feb.focusRow, 1);
    EXPECT_EQ(feb.focusColumn, 5); // Saturday the 10th
    EXPECT_EQ(feb.cells[0][0].day, 0u);
    EXPECT_TRUE(feb.cells[1][5].red);  // Saturday, by the weekday rule
    EXPECT_FALSE(feb.cells[1][4].red); // Friday
    EXPECT_FALSE(feb.hasStored);
}

TEST_F(PickerFirm, StoredMonthDecidesRestDaysAndShowsItsData)
{
    // The holiday table would make 6 March worked and 9 March a rest day; the
    // stored month says otherwise and wins.
    holidays(2024, {{" 3", " 6", false}, {" 3", " 9", true}});
    FirmPickerData data(firm(), templ());
    const MonthView v = layoutMonth(d(2024, 3, 6), data);
    ASSERT_TRUE(v.hasStored);
    EXPECT_EQ(v.calendarDays, "31");
    EXPECT_EQ(v.workingDays, "20");
    EXPECT_EQ(v.minWage, "933.00 лв.");
    EXPECT_EQ(v.limits, "933.00-3750.00 лв.");
    // 1 March 2024 is a Friday: row 0, column 4; the 6th is Wednesday of row 1.
    EXPECT_TRUE(v.cells[1][2].red);   // 6 March, '0' in the day string
    EXPECT_FALSE(v.cells[1][5].red);  // Saturday 9 March, '1'
    EXPECT_TRUE(v.cells[1][6].red);   // Sunday 10 March
    EXPECT_FALSE(fs::exists(firm() / "NP2024.DBF")); // no copy was needed
}

TEST_F(PickerFirm, WithoutStoredMonthTheHolidayTableIsCopiedAndRead)
{
    // May 2024: Easter is 5 May, so 3 to 6 May are official holidays; the
    // table moves the day off of Saturday 18 May (worked) to a rest day.
    holidays(2024, {{" 5", " 1", true}, {" 5", " 6", true}, {" 5", "18", false}, {" 5", "24", true}});
    FirmPickerData data(firm(), templ());
    const MonthView v = layoutMonth(d(2024, 5, 1), data);
    EXPECT_FALSE(v.hasStored);
    EXPECT_TRUE(fs::exists(firm() / "NP2024.DBF"));
    // 1 May 2024 is a Wednesday: row 0, column 2.
    struct Row {
        const char* name;
        int row, column;
        unsigned day;
        bool red, bold;
    };
    const Row rows[] = {
        {"listed rest day, Labour Day", 0, 2, 1, true, true},
        {"Thursday 2 May, unlisted", 0, 3, 2, false, false},
        {"Good Friday, unlisted in this table", 0, 4, 3, false, true},
        {"Easter Saturday", 0, 5, 4, true, true},
        {"Easter Monday, listed", 1, 0, 6, true, true},
        {"Saturday 18 May listed as worked", 2, 5, 18, false, false},
        {"Sunday 19 May", 2, 6, 19, true, false},
        {"24 May listed", 3, 4, 24, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const DayCell& c = v.cells[r.row][r.column];
        EXPECT_EQ(c.day, r.day);
        EXPECT_EQ(c.red, r.red);
        EXPECT_EQ(c.bold, r.bold);
    }
}

TEST_F(PickerFirm, AYearWithoutAnyTableFollowsTheWeekdays)
{
    FirmPickerData data(firm(), templ());
    const MonthView v = layoutMonth(d(2099, 6, 1), data); // 1 June 2099 is a Monday
    EXPECT_FALSE(v.hasStored);
    EXPECT_FALSE(v.cells[0][0].red);
    EXPECT_TRUE(v.cells[0][5].red);
    EXPECT_TRUE(v.cells[0][6].red);
    EXPECT_FALSE(fs::exists(firm() / "NP2099.DBF"));
}

TEST(PickerChoices, MonthYearAndCalculator)
{
    EXPECT_EQ(withMonth(d(2024, 1, 31), 2), d(2024, 2, 29));
    EXPECT_EQ(withMonth(d(2023, 1, 31), 2), d(2023, 2, 28));
    EXPECT_EQ(withMonth(d(2024, 3, 31), 4), d(2024, 4, 30));
    EXPECT_EQ(withMonth(d(2024, 3, 15), 7), d(2024, 7, 15));
    EXPECT_EQ(withYear(d(2024, 2, 29), 2023), Date());
    EXPECT_EQ(withYear(d(2024, 2, 29), 2028), d(2028, 2, 29));
    EXPECT_EQ(withYear(d(2024, 5, 6), 1900), d(1900, 5, 6));

    struct Row {
        const char* name;
        Date shown;
        long days;
        Date start, result;
        long wantDays;
        Date wantShown;
    };
    const Row rows[] = {
        {"0 days, no result: the date stays", d(2024, 3, 5), 0, d(2024, 3, 5), Date(), 0, d(2024, 3, 5)},
        {"0 days, result 10 days on", d(2024, 3, 5), 0, d(2024, 3, 5), d(2024, 3, 15), 10, d(2024, 3, 15)},
        {"days forward into the next month", d(2024, 3, 25), 10, d(2024, 3, 25), Date(), 10, d(2024, 4, 4)},
        {"days back across a year", d(2024, 1, 5), -10, d(2024, 1, 5), Date(), -10, d(2023, 12, 26)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Calculation c = calculate(r.shown, r.days, r.start, r.result);
        EXPECT_EQ(c.days, r.wantDays);
        EXPECT_EQ(c.shown, r.wantShown);
        EXPECT_EQ(c.start, r.shown);
        EXPECT_EQ(c.result, r.wantShown);
    }
}

} // namespace
} // namespace kb::calendar::ui
