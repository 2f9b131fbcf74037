/*
 * Checks the calendar functions below the expression layer: Easter and the holidays, default
 * months, the holiday table with its copy from a template, working-day counts, and the small text
 * and sum helpers. The stored data is written into temporary firm folders by the fixture and read
 * back through the functions under test. The Easter table serves two tests, one for the date
 * itself and one for the holidays around it.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_store.h"
#include "calendar/tests/fixture.h"
#include "calendar/zapfnc.h"

namespace kb::calendar {
namespace {

using test::FirmFolder;
using test::ymd;

// The expected date in parts, turned into a Date by ymd inside the loops.
struct EasterCase {
    int year;
    unsigned month;
    unsigned day;
};

// Orthodox Easter Sunday of the years the firms work in.
const EasterCase KnownEasters[] = {
    {2010, 4, 4},  {2011, 4, 24}, {2012, 4, 15}, {2013, 5, 5},  {2014, 4, 20}, {2015, 4, 12},
    {2016, 5, 1},  {2017, 4, 16}, {2018, 4, 8},  {2019, 4, 28}, {2020, 4, 19}, {2021, 5, 2},
    {2022, 4, 24}, {2023, 4, 16}, {2024, 5, 5},  {2025, 4, 20}, {2026, 4, 12}, {2027, 5, 2},
    {2028, 4, 16}, {2029, 4, 8},  {2030, 4, 28},
};

TEST(VelikDen, OrthodoxEaster)
{
    for (const auto& c : KnownEasters)
        EXPECT_EQ(VelikDen(c.year, true), ymd(c.year, c.month, c.day)) << c.year;
    EXPECT_EQ(VelikDen(2000, true), ymd(2000, 4, 30));
    // The Julian calendar lags the Gregorian by 13 days until the end of February 2100 and by 14
    // after it, so a fixed 13 would give 1 May here.
    EXPECT_EQ(VelikDen(2100, true), ymd(2100, 5, 2)) << "n = 14 from 2100 on";
    EXPECT_EQ(VelikDen(24, true), ymd(2024, 5, 5)) << "a year below 100 is of this century";
}

TEST(IsPraznik, EasterDaysOfKnownYears)
{
    for (const auto& c : KnownEasters) {
        const Date easter = ymd(c.year, c.month, c.day);
        // The holidays run from Good Friday (-2) to Easter Monday (+1).
        for (int d = -2; d <= 1; ++d)
            EXPECT_TRUE(isPraznik(easter.addDays(d))) << c.year << " Easter " << d;
        // The two days outside the range hold because none of them meets a fixed holiday in these
        // years. An Easter on 4 May would not fit: its Thursday is 1 May and its Tuesday 6 May.
        EXPECT_FALSE(isPraznik(easter.addDays(-3))) << c.year << " Thursday before Easter";
        EXPECT_FALSE(isPraznik(easter.addDays(2))) << c.year << " Tuesday after Easter";
    }
}

// In 2025 both churches share 20 April; 2024 and 2019 show that the flag really changes the
// computation.
TEST(VelikDen, WesternEaster)
{
    EXPECT_EQ(VelikDen(2024, false), ymd(2024, 3, 31));
    EXPECT_EQ(VelikDen(2025, false), ymd(2025, 4, 20));
    EXPECT_EQ(VelikDen(2019, false), ymd(2019, 4, 21));
}

TEST(IsPraznik, FixedListAndEaster)
{
    // 13 April is Easter Monday in 2026 but an ordinary Sunday in 2025, so the movable days must
    // be computed for the year of the date. The ordinary Saturday shows that a weekend alone is no
    // holiday.
    const struct {
        const char* what;
        Date day;
        bool holiday;
    } cases[] = {
        {"New Year", ymd(2024, 1, 1), true},
        {"Liberation Day", ymd(2025, 3, 3), true},
        {"Good Friday", ymd(2023, 4, 14), true},
        {"Easter Saturday", ymd(2024, 5, 4), true},
        {"Easter Sunday", ymd(2025, 4, 20), true},
        {"Easter Monday", ymd(2026, 4, 13), true},
        {"Easter Monday of another year", ymd(2025, 4, 13), false},
        {"Labour Day", ymd(2024, 5, 1), true},
        {"St George's Day", ymd(2024, 5, 6), true},
        {"24 May", ymd(2024, 5, 24), true},
        {"Unification", ymd(2024, 9, 6), true},
        {"Independence", ymd(2024, 9, 22), true},
        {"1 November is listed as no holiday", ymd(2024, 11, 1), false},
        {"Christmas Eve", ymd(2024, 12, 24), true},
        {"Christmas", ymd(2024, 12, 25), true},
        {"Second day of Christmas", ymd(2024, 12, 26), true},
        {"ordinary Saturday", ymd(2024, 3, 9), false},
        {"empty date", Date(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPraznik(c.day), c.holiday) << c.what;
}

TEST(DefaultMonth, HolidayTableThenWeekdays)
{
    // March 2025: the 1st is a Saturday, the 3rd (Monday) an official
    // holiday; suppose the 8th, a Saturday, is worked in exchange.
    HolidayTable h;
    // Month and day are two-place texts with a leading blank; true marks a day off and false a day
    // worked.
    h.set(" 3", " 3", true);
    h.set(" 3", " 8", false);
    const auto m = defaultMonth(2025, 3, &h);
    EXPECT_EQ(m.VidDen, "0001111101111100111110011111001");
    // The lost Monday and the worked Saturday cancel out, so the count equals that of the plain
    // month below and the map itself has to be compared.
    EXPECT_EQ(m.RabDni, 21);

    const auto plain = defaultMonth(2025, 3, nullptr);
    // Without a table the weekdays alone decide, and even 3 March counts as worked.
    EXPECT_EQ(plain.VidDen, "0011111001111100111110011111001");
    EXPECT_EQ(plain.RabDni, 21);
    EXPECT_EQ(defaultMonth(2024, 2, nullptr).VidDen.size(), 29u);
}

TEST(HolidayTable, ReadFromTheFirmFolderAndCopiedFromTheTemplate)
{
    FirmFolder firm;
    FirmFolder templ;
    templ.holiday(2025, 12, 24, true);
    templ.holiday(2025, 12, 27, false);

    // A year without a table gives an empty result, which is not the same as a table without
    // entries.
    EXPECT_FALSE(HolidayTable::load(firm.path(), 2025));
    EXPECT_FALSE(copyHolidayTable(firm.path(), templ.path(), 2030)) << "neither folder has 2030";
    ASSERT_TRUE(copyHolidayTable(firm.path(), templ.path(), 2025));
    const auto h = HolidayTable::load(firm.path(), 2025);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->lookup(12, 24), true);
    EXPECT_EQ(h->lookup(12, 27), false);
    // A date that is not listed has no answer of its own, so the caller can fall back to the
    // weekday.
    EXPECT_EQ(h->lookup(12, 23), std::nullopt);

    // A firm copy that exists is kept, not replaced.
    templ.holiday(2025, 12, 29, true);
    // True means that the firm has a table afterwards, whether it was copied now or already there.
    EXPECT_TRUE(copyHolidayTable(firm.path(), templ.path(), 2025));
    EXPECT_EQ(HolidayTable::load(firm.path(), 2025)->lookup(12, 29), std::nullopt);
}

// Sets up a source for each way a day can be judged: the loaded map for the current month, stored
// calendars for February, and a holiday table alone for December 2023. The two February kinds
// differ on Fridays, so a count reveals which one was read.
class WorkingDays : public ::testing::Test {
protected:
    WorkingDays()
    {
        // The current month is March 2024; its loaded day map (kind '01')
        // has the 4th off as well as the weekends.
        m_period = FirmPeriod::of(2024, 3);
        // The fifth character is the first 1 after the weekend: the 4th, a Monday, is set to 0 to
        // tell this map from the plain week.
        m_loaded = "1000111100111110011111001111100";
        // February 2024 of kind '02' works only Mondays to Thursdays.
        m_firm.calendar(2024, 2, "02", "10001111000111100011110001111");
        m_firm.calendar(2024, 2, "01", "11001111100111110011111001111");
        // 2023 has no stored calendars, only its holiday table.
        m_firm.holiday(2023, 12, 25, true);
        m_firm.holiday(2023, 12, 26, true);
        // A Saturday worked in exchange, against the weekday rule.
        m_firm.holiday(2023, 12, 30, false);
    }
    int days(Date from, Date to, std::string_view kind = "01")
    {
        return FRDnNoKal(m_firm.path(), m_period, m_loaded, from, to, kind);
    }
    FirmFolder m_firm;
    FirmPeriod m_period;
    std::string m_loaded;
};

TEST_F(WorkingDays, CurrentMonthCountsByTheLoadedDayMap)
{
    // The month has 21 weekdays, less the 4th.
    EXPECT_EQ(days(ymd(2024, 3, 1), ymd(2024, 3, 31)), 20);
    EXPECT_EQ(days(ymd(2024, 3, 4), ymd(2024, 3, 4), "02"), 0) << "the kind plays no part in the current month";
    EXPECT_EQ(days(ymd(2024, 3, 10), ymd(2024, 3, 1)), 0) << "end before start";
    EXPECT_EQ(days(Date(), ymd(2024, 3, 1)), 0);
}

TEST_F(WorkingDays, PreviousMonthByTheKindPassed)
{
    // 26-29 February (Monday to Thursday) are working days of both kinds;
    // 1-5 March come from the loaded map: Friday 1 and Tuesday 5.
    EXPECT_EQ(days(ymd(2024, 2, 26), ymd(2024, 3, 5), "02"), 4 + 2);
    EXPECT_EQ(days(ymd(2024, 2, 23), ymd(2024, 3, 5), "02"), 4 + 2) << "Friday 23 is a rest day of kind '02'";
    // Friday 23 and 26-29 February make five by kind "01"; in March the 1st and the 5th make two.
    EXPECT_EQ(days(ymd(2024, 2, 23), ymd(2024, 3, 5), "01"), 5 + 2);
}

TEST_F(WorkingDays, HolidayTableThenWeekdaysAcrossYears)
{
    // 22 Dec 2023 (Fri) .. 2 Jan 2024 (Tue): 2023 from its holiday table
    // (22, 27, 28, 29 and the Saturday 30 worked; 25, 26 off); January 2024
    // has neither a calendar nor a holiday table: Monday 1 and Tuesday 2.
    EXPECT_EQ(days(ymd(2023, 12, 22), ymd(2024, 1, 2)), 5 + 2);
    // A future year with nothing stored counts Monday to Friday.
    EXPECT_EQ(days(ymd(2031, 12, 1), ymd(2031, 12, 31)), 23);
}

TEST(CalendarProcedures, PeriodsAndMonths)
{
    // The period number is year * 12 + month: 24288 + 3.
    EXPECT_EQ(DataToMes(3, 2024), 24291);
    EXPECT_EQ(DataToMes(ymd(2011, 1, 31)), 24133);
    EXPECT_EQ(MaxDayM(2, 2024), 29);
    EXPECT_EQ(MaxDayM(2, 2023), 28);
    EXPECT_EQ(MaxDayM(2, 2100), 28) << "Gregorian: no leap day in 2100";
    EXPECT_EQ(MaxDayM(2, 2000), 29);
    EXPECT_EQ(MaxDayM(4, 2024), 30);
    EXPECT_EQ(MaxDayM(12, 2024), 31);

    const auto p = FirmPeriod::of(2024, 2);
    EXPECT_EQ(p.EndDat, ymd(2024, 2, 29));
    EXPECT_TRUE(FPTekM(ymd(2024, 2, 1), ymd(2024, 2, 29), p));
    // Both ends must lie in the month; a period that merely overlaps it is refused.
    EXPECT_FALSE(FPTekM(ymd(2024, 1, 31), ymd(2024, 2, 29), p));
    EXPECT_FALSE(FPTekM(ymd(2024, 2, 10), Date(), p)) << "an empty date is not in the month";
}

TEST(Zapfnc, BirdDay)
{
    EXPECT_EQ(BirdDay("7501020018", false, Date()), ymd(1975, 1, 2));
    // In the personal number 40 is added to the month for births from 2000 on, so 45 less 40 is
    // May.
    EXPECT_EQ(BirdDay("0545100018", false, Date()), ymd(2005, 5, 10)) << "month part 45: May of 20yy";
    // Digits that make no real date give an empty date and no error.
    EXPECT_EQ(BirdDay("7502300018", false, Date()), Date()) << "30 February";
    EXPECT_EQ(BirdDay("75A1020018", false, Date()), Date());
    EXPECT_EQ(BirdDay("", true, ymd(1980, 7, 7)), ymd(1980, 7, 7)) << "a foreigner's date as given";
}

TEST(Zapfnc, LZeroAndDocumentPhrases)
{
    EXPECT_EQ(LZero(7, 2, 0), "07");
    EXPECT_EQ(LZero(0, 4, 0), "");
    // The width of 7 includes the point and both decimals.
    EXPECT_EQ(LZero(12.5, 7, 2), "0012.50");
    EXPECT_EQ(LZero(123, 2, 0), std::nullopt) << "never cut";

    EXPECT_EQ(fPrMod(", ЕГН", "", ""), "");
    // With no value the last argument gives the number of dots to fill in by hand; without it, as
    // in the line above, the whole phrase disappears.
    EXPECT_EQ(fPrMod(", лична карта №", "", "", 9), ", лична карта № .........");
    EXPECT_EQ(fPrMod(" заплата ", " 850.00 ", " лв."), "заплата 850.00 лв.");
    // The blank before the value stays even when the text in front is empty.
    EXPECT_EQ(fPrMod("", "5", ""), " 5");
    EXPECT_EQ(fPrMod("срок", "", "дни", 3), "срок ... дни");
}

TEST(Zapfnc, SumsOfAnAnnualRecord)
{
    // "181" is not taxable and "100" is, so the sick pay of 180 is split when the taxable sum is
    // made.
    KindList kinds({
        {.Kod = "001", .Vid = "001", .Obl = true},
        {.Kod = "100", .Vid = "100", .Ots = true, .Bol = true, .Obl = true},
        {.Kod = "181", .Vid = "181", .Ots = true, .Bol = true},
        {.Kod = "022", .Vid = "022", .Obl = true},
    });
    AnnualRecord r;
    r.Nach = 5;
    r.Udrag = 1;
    // base pay; employer sick pay (2 days); institute benefit (3 days); a
    // code no longer among the kinds (an amount alone); separately insured
    r.GodPer = "001100181777022 50";
    // The unknown code 777 has no kind to mark it as an absence, so its item is read as eleven
    // characters without days. Reading days there would shift the 200 that follows.
    r.GodDatN = std::string("    1000.00") + " 2" + "      60.00" + " 3" + "     120.00" + "      10.00" +
                "     200.00";
    const auto s = sumAnnualAccruals(r, kinds, "100,", "181,", "022,");
    // 1000 + 60 + 120 + 10 + 200; the unknown code still counts in the total.
    EXPECT_DOUBLE_EQ(s.total, 1390.0);
    EXPECT_DOUBLE_EQ(s.sickPay, 180.0);
    EXPECT_DOUBLE_EQ(s.separatelyInsured, 200.0);
    // 1000 + 60 + 200: the benefit of 120 and the unknown 10 stay out.
    EXPECT_DOUBLE_EQ(s.taxable, 1260.0);
    EXPECT_DOUBLE_EQ(annualTaxable(r, s), 1260.0);

    AnnualRecord figureOnly;
    figureOnly.OblDoh = 845.5;
    EXPECT_DOUBLE_EQ(annualTaxable(figureOnly, sumAnnualAccruals(figureOnly, kinds, "", "", "")), 845.5);
}

} // namespace
} // namespace kb::calendar
