/*
 * Checks the month calendar from a stored row to the questions asked about an absence. The row and
 * loaded helpers build calendar rows and hand them to Init, and FillKal then picks one month by
 * key. Later steps work on that month's day map, one three-character code a day, which picture
 * shortens to a string so that a whole month is compared at once. The employment window and the
 * accrual lines are laid over the map, and the counts are read from the result. The period check
 * runs from a table of cases against a prompter that records the boxes shown.
 */
#include <gtest/gtest.h>

#include "calendar/kalen.h"
#include "calendar/tests/fixture.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar {
namespace {

using frame::Answer;
using frame::Icon;
using test::ymd;
using kb::test::RecordingPrompter;
using kb::test::Shown;

CalendarRow row(int year, int month, std::string kind, const std::string& days)
{
    CalendarRow r;
    r.God = std::to_string(year);
    r.Mes = monthText(month);
    r.Kod = std::move(kind);
    // The map is padded with spaces to 31 places, so February 2024 gets 29 day marks and two
    // blanks. A longer string must not be passed: the unsigned subtraction would wrap to a huge
    // length.
    r.Vid_Den = days + std::string(31 - days.size(), ' ');
    for (char c : days)
        r.RabDni += c == '1';
    return r;
}

// March 2024 by the weekday rule: Friday 1, weekends 2-3, 9-10, 16-17, 23-24, 30-31.
const std::string March2024 = "1001111100111110011111001111100";

// The map as one character a day: '1' working, '0' rest or outside, '#'
// period days, 'L' leave '020', 'S' sick leave '100', '7' the kind '07#'.
std::string picture(const Kalen& k)
{
    std::string s;
    // A code not listed here becomes '?', so an unexpected mark fails the comparison instead of
    // passing for a rest day.
    for (const auto& c : k.aKal)
        s += c == "001" ? '1' : c == "000" ? '0' : c == "00#" ? '#' : c == "020" ? 'L' : c == "100" ? 'S' : c == "07#" ? '7' : '?';
    return s;
}

Kalen loaded()
{
    Kalen k;
    // Kind 02 differs from kind 01 only in day 1, a Friday turned to rest. That one day shows
    // which of the two March rows was loaded.
    k.Init({row(2024, 2, "01", defaultMonth(2024, 2, nullptr).VidDen), row(2024, 3, "02", "0" + March2024.substr(1)),
            row(2024, 3, "01", March2024)});
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // Kalen.
    EXPECT_TRUE(k.FillKal(calendarKey(2024, 3, "01")));
    return k;
}

TEST(Kalen, LoadsAStoredMonth)
{
    Kalen k;
    // Kind 02 is stored first, so taking simply the first March row would fail the check for "01"
    // below.
    k.Init({row(2024, 3, "02", "0" + March2024.substr(1)), row(2024, 3, "01", March2024)});
    ASSERT_TRUE(k.FillKal("2024 3")) << "a key without a kind takes the month's lowest kind";
    EXPECT_EQ(k.Kod, "01");
    EXPECT_EQ(k.VidDen, March2024);
    EXPECT_EQ(k.BrDni, 31);
    EXPECT_EQ(k.RabDni, 21);
    EXPECT_EQ(k.BegDate, ymd(2024, 3, 1));
    EXPECT_EQ(k.EndDate, ymd(2024, 3, 31));
    EXPECT_EQ(picture(k), March2024);
    EXPECT_EQ(k.aKal[1], "000");

    // The key is the year, the month padded to two places and the kind: "2024 302" is March 2024
    // of kind 02. Its rest day on the 1st brings 21 working days down to 20.
    ASSERT_TRUE(k.FillKal("2024 302"));
    EXPECT_EQ(k.RabDni, 20);

    // A failed load must not leave March in place: the day count drops to 0, the map empties, and
    // DniOts then finds no working days.
    EXPECT_FALSE(k.FillKal("2024 401")) << "no stored April";
    EXPECT_EQ(k.BrDni, 0);
    EXPECT_TRUE(k.aKal.empty());
    EXPECT_EQ(k.DniOts(ymd(2024, 4, 1), ymd(2024, 4, 30)), 0);
}

TEST(Kalen, EmploymentWindow)
{
    // A hire date later than the leaving date means a return. With leaving on the 10th and return
    // on the 20th, days 1-10 and 20-31 keep their marks and the nine days between become '0'. The
    // return counts only when the leaving falls in the same month; after a leaving in February the
    // whole of March stays outside.
    const struct {
        const char* what;
        Date hire;
        Date leaving;
        std::string expected;
    } cases[] = {
        {"no dates", Date(), Date(), March2024},
        {"hired on the 15th", ymd(2024, 3, 15), Date(), std::string(14, '0') + March2024.substr(14)},
        {"left on the 10th", ymd(2020, 1, 1), ymd(2024, 3, 10), March2024.substr(0, 10) + std::string(21, '0')},
        {"left on the 10th, back on the 20th", ymd(2024, 3, 20), ymd(2024, 3, 10),
         March2024.substr(0, 10) + std::string(9, '0') + March2024.substr(19)},
        {"left on the 10th, back next month", ymd(2024, 4, 2), ymd(2024, 3, 10),
         March2024.substr(0, 10) + std::string(21, '0')},
        {"left last month, back on the 20th: outside", ymd(2024, 3, 20), ymd(2024, 2, 10), std::string(31, '0')},
        {"hired next month", ymd(2024, 4, 1), Date(), std::string(31, '0')},
        {"left last month", ymd(2020, 1, 1), ymd(2024, 2, 29), std::string(31, '0')},
        {"hired and left within the month", ymd(2024, 3, 5), ymd(2024, 3, 7),
         std::string(4, '0') + "111" + std::string(24, '0')},
    };
    for (const auto& c : cases) {
        // Each case starts from a freshly loaded month, so the window cut by one case cannot show
        // in the next.
        Kalen k = loaded();
        k.InitLKal(c.hire, c.leaving);
        EXPECT_EQ(picture(k), c.expected) << c.what;
    }
}

// GoogleTest builds a new fixture for each test, so the map changed by one test is whole again in
// the next. Kinds 00# and 07# share the same Vid and are told apart by the last three characters
// of Vhd, 070 against 072.
class DayMap : public ::testing::Test {
protected:
    DayMap()
        : m_kinds({
              {.Kod = "001", .Vid = "001"},
              {.Kod = "020", .Vid = "020", .Ots = true},
              {.Kod = "100", .Vid = "100", .Fnd = "01", .Ots = true, .Bol = true},
              {.Kod = "00#", .Vid = "00#", .Vhd = "021022070", .Ots = true},
              {.Kod = "07#", .Vid = "00#", .Vhd = "021022072", .Ots = true},
          })
    {
    }
    Kalen m_k = loaded();
    KindList m_kinds;
};

TEST_F(DayMap, AbsencesCoverWorkingDaysInsideTheEmployment)
{
    const std::vector<AccrualLine> lines = {
        {"001", 0, Date(), Date()},                        // not an absence
        {"020", 3, ymd(2024, 2, 28), ymd(2024, 3, 4)},     // from the previous month: days 1 and 4
        {"100", 2, ymd(2024, 3, 9), ymd(2024, 3, 10)},     // a weekend only: marks nothing
        {"100", 2, ymd(2024, 3, 12), ymd(2024, 3, 13)},    //
        {"020", 1, ymd(2024, 3, 13), ymd(2024, 3, 13)},    // a later line on the 13th wins
        {"020", 5, ymd(2024, 3, 26), ymd(2024, 4, 5)},     // into April, but left on the 27th
        {"020", 2, ymd(2024, 1, 10), ymd(2024, 1, 11)},    // wholly before the month
    };
    // The lines are laid on in list order and only on working days. The first leave covers 28
    // February to 4 March but marks just days 1 and 4, as 2-3 is a weekend. On the 13th the sick
    // leave gives way to the leave line after it, and the last leave stops at the 27th with the
    // employment.
    m_k.FillLKal(Date(), ymd(2024, 3, 27), lines, m_kinds);
    // days:            1234567890123456789012345678901
    EXPECT_EQ(picture(m_k), "L00L1111001SL110011111001LL0000");
    EXPECT_EQ(m_k.aKal[0], "020");
    EXPECT_EQ(m_k.aKal[3], "020");
    EXPECT_EQ(m_k.aKal[11], "100");
    EXPECT_EQ(m_k.aKal[12], "020");
    EXPECT_EQ(m_k.aKal[25], "020");
    EXPECT_EQ(m_k.aKal[26], "020");
    EXPECT_EQ(m_k.BrVidD("001"), 13);
    EXPECT_EQ(m_k.BrVidD("020"), 5);
    // Both ends of the range are included: days 1 and 4 are the two counted.
    EXPECT_EQ(m_k.BrVidDPer("020", 1, 4), 2);
    EXPECT_EQ(m_k.BrVidDPer("020", 20, 99), 2) << "the last day is capped at the month's";
    EXPECT_EQ(m_k.BrRDMes(), 13 + 5 + 1) << "worked days and absence days whose code reads non-zero";
    EXPECT_EQ(m_k.nV11_Per, 0);
}

TEST_F(DayMap, PeriodDaysLines)
{
    // A counted period-days line (third field not '072') marks working days
    // only; a '072' line marks rest days too, but only while no counted line
    // came before it.
    const std::vector<AccrualLine> first072 = {
        {"07#", 0, ymd(2024, 3, 1), ymd(2024, 3, 3)},
        {"00#", 0, ymd(2024, 3, 8), ymd(2024, 3, 10)},
        {"07#", 0, ymd(2024, 3, 16), ymd(2024, 3, 18)},
    };
    // The first '072' line marks 1-3 March, weekend included. The counted line then marks only
    // Friday the 8th out of 8-10, and because of it the last line marks Monday the 18th but not
    // the weekend of 16-17.
    m_k.FillLKal(Date(), Date(), first072, m_kinds);
    EXPECT_EQ(m_k.nV11_Per, 1);
    // The stored span keeps the line's first and last day, 8 and 10, although only the 8th was
    // marked.
    EXPECT_EQ((m_k.aV11[0]), (std::array<int, 2>{8, 10}));
    //                       1234567890123456789012345678901
    EXPECT_EQ(picture(m_k), "7771111#00111110071111001111100");
    EXPECT_EQ(m_k.aKal[0], "07#");
    EXPECT_EQ(m_k.aKal[16], "000") << "after a counted line the '072' line keeps off rest days";
    EXPECT_EQ(m_k.BrRDMes(), 18 + 4) << "'07#' reads as 7 and counts, '00#' reads as 0";

    // Paid by days: only the period days count as worked.
    m_k.SwapDniL("001", "000");
    m_k.SwapDniL("00#", "001");
    EXPECT_EQ(m_k.BrVidD("001"), 1);
}

TEST_F(DayMap, WorkingDaysOfAPeriodInTheLoadedMonth)
{
    // The part outside the loaded month is cut off: of 20 February to 5 March only 1, 4 and 5
    // March count. A period wholly in another month gives 0.
    EXPECT_EQ(m_k.DniOts(ymd(2024, 2, 20), ymd(2024, 3, 5)), 3);
    EXPECT_EQ(m_k.DniOts(ymd(2024, 3, 25), ymd(2024, 4, 9)), 5);
    EXPECT_EQ(m_k.DniOts(ymd(2024, 2, 1), ymd(2024, 2, 29)), 0);
    EXPECT_EQ(m_k.DniOts(ymd(2024, 4, 1), ymd(2024, 4, 3)), 0);
    EXPECT_EQ(m_k.DniOts(ymd(2024, 3, 9), ymd(2024, 3, 10)), 0);
}

TEST(Kalen, EmployerPaidSickDaysByEra)
{
    // The dates stand on both sides of each change, the last day of one era and the first of the
    // next. An empty date gives the same 3 as the time before 2004.
    EXPECT_EQ(Kalen::BolZSRab(ymd(2003, 12, 31)), 3);
    EXPECT_EQ(Kalen::BolZSRab(Date()), 3);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2004, 1, 1)), 1);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2010, 6, 30)), 1);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2010, 7, 1)), 3);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2023, 1, 9)), 3);
    // Two days for an incapacity that starts after 31 December 2023.
    EXPECT_EQ(Kalen::BolZSRab(ymd(2023, 12, 31)), 3);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2024, 1, 1)), 2);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2025, 5, 12)), 2);
    EXPECT_EQ(Kalen::BolZSRab(ymd(2026, 3, 2)), 2);
    EXPECT_EQ(Kalen::LDOfM(2, 2024), 29);
    // 2100 divides by 100 but not by 400, so it is no leap year.
    EXPECT_EQ(Kalen::LDOfM(2, 2100), 28);
    EXPECT_EQ(Kalen::LDOfM(4, 2024), 30);
    // A day the month lacks gives an empty date and does not roll over to 1 May.
    EXPECT_EQ(Kalen::nToD(31, 4, 2024), Date());
    EXPECT_EQ(Kalen::nToD(30, 4, 2024), ymd(2024, 4, 30));
}

TEST_F(DayMap, OverlapWithOtherAbsences)
{
    const std::vector<AccrualLine> lines = {
        {"020", 3, ymd(2024, 3, 11), ymd(2024, 3, 13)},
        {"001", 0, ymd(2024, 3, 1), ymd(2024, 3, 31)}, // not an absence
        {"100", 2, ymd(2024, 3, 18), ymd(2024, 3, 19)},
    };
    const Shown dayTaken{Shown::Kind::Message, "ВНИМАНИЕ!", std::string(MsgDayTaken), Icon::Stop, {}, {}};
    const Shown overlaps{Shown::Kind::Message, "ВНИМАНИЕ!", std::string(MsgPeriodOverlaps), Icon::Stop, {}, {}};
    const struct {
        const char* what;
        Date from;
        // Without an end date only the single day is checked.
        std::optional<Date> to;
        // Place of the line being corrected, counted from 1, so that it does not collide with
        // itself; 0 leaves no line out.
        int item;
        bool ok;
        std::vector<Shown> shown;
    } cases[] = {
        {"a day inside another absence", ymd(2024, 3, 12), std::nullopt, 0, false, {dayTaken}},
        {"touching before", ymd(2024, 3, 7), ymd(2024, 3, 10), 0, true, {}},
        {"touching after", ymd(2024, 3, 14), ymd(2024, 3, 17), 0, true, {}},
        {"starts inside", ymd(2024, 3, 13), ymd(2024, 3, 15), 0, false, {dayTaken}},
        {"covers another's start", ymd(2024, 3, 8), ymd(2024, 3, 11), 0, false, {overlaps}},
        {"covers both", ymd(2024, 3, 1), ymd(2024, 3, 31), 0, false, {overlaps, overlaps}},
        {"correcting the line itself", ymd(2024, 3, 11), ymd(2024, 3, 14), 1, true, {}},
    };
    for (const auto& c : cases) {
        RecordingPrompter prompter;
        // A start day inside another absence gives one "day taken" box and ends the check.
        // Otherwise there is a box for each absence the period runs over, so 1-31 March gives two.
        // The 001 line spans the whole month and still blocks nothing, because its kind is not
        // marked as an absence.
        EXPECT_EQ(m_k.OvrPer(c.from, c.to, lines, m_kinds, c.item, prompter), c.ok) << c.what;
        EXPECT_EQ(m_k.lRet, c.ok) << c.what;
        EXPECT_EQ(prompter.shown(), c.shown) << c.what;
    }
}

// The period check of the item editor: one row per situation, with the
// answers given and the boxes expected.
struct ValDoCase {
    const char* what;
    int year; // the current month is March of this year
    std::string kind;
    Date from;
    Date to;
    std::vector<Answer> answers;
    bool ok;
    std::vector<std::string> texts; // the texts of the boxes shown, in order
    // Employer-paid days already used in the year. Before 2007 the new days are added and compared
    // with 15: 14 + 2 = 16 asks about passing 15, while 13 + 2 = 15 does not and falls to the
    // question about more than 1 day.
    double bolOtrab = 0;
    // 0 stands for a new line and 1 for correcting an existing one, where the questions about
    // employer days are left out.
    int mode = 0;
    std::string insured = "01";
    // Lines already entered in the month. They can block the period by overlapping it, or supply
    // the employer line that a benefit of kind 101 or 181 is otherwise questioned about.
    std::vector<AccrualLine> lines = {};
    Date leaving = Date();
};

// GoogleTest finds this overload by the argument's type and prints the situation in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ValDoCase& c, std::ostream* os)
{
    *os << c.what;
}

class ValDo : public ::testing::TestWithParam<ValDoCase> {};

TEST_P(ValDo, AsksAndRefuses)
{
    const ValDoCase& c = GetParam();
    KindList kinds({
        {.Kod = "020", .Vid = "020", .Ots = true},
        {.Kod = "100", .Vid = "100", .Fnd = "01", .Ots = true, .Bol = true},
        {.Kod = "101", .Vid = "101", .Fnd = "02", .Ots = true, .Bol = true},
        {.Kod = "181", .Vid = "181", .Fnd = "02", .Ots = true, .Bol = true},
        {.Kod = "103", .Vid = "103", .Fnd = "01", .Ots = true, .Bol = true},
    });
    Kalen k;
    // Only March is loaded, so the days of a period in another month come from the workingDays
    // callback below.
    k.Init({row(c.year, 3, "01", defaultMonth(c.year, 3, nullptr).VidDen)});
    ASSERT_TRUE(k.FillKal(calendarKey(c.year, 3, "01")));

    AbsenceCheck check;
    check.period = FirmPeriod::of(c.year, 3);
    check.kind = kinds.find(c.kind);
    check.mode = c.mode;
    check.lines = c.lines;
    // The check holds a pointer to the local list, which has to outlive the ValDo call.
    check.kinds = &kinds;
    check.bolOtrab = c.bolOtrab;
    check.leavingDate = c.leaving;
    check.calendarKind = "01";
    check.insuredKind = c.insured;
    // Working days of other months by the weekday rule.
    check.workingDays = [](const Date& from, const Date& to, std::string_view) {
        int n = 0;
        // Both ends count, and ISO weekdays 1 to 5 are Monday to Friday. 24-28 February 2011 gives
        // Thursday, Friday and Monday, 3 days and no question; starting on the 23rd gives 4 and
        // the question about more than 3.
        for (Date d = from; d <= to; d = d.addDays(1))
            n += std::chrono::weekday{d.days()}.iso_encoding() <= 5;
        return n;
    };

    RecordingPrompter prompter;
    for (Answer a : c.answers)
        prompter.script({a});
    // A period running past the month's end is not asked about too few days: 31 March to 2 April
    // 2011 has two working days against a norm of 3 and still passes without a box.
    EXPECT_EQ(k.ValDo(c.from, c.to, check, prompter), c.ok);
    std::vector<std::string> texts;
    for (const auto& s : prompter.shown())
        texts.push_back(s.text);
    // Comparing the whole list also catches a box too many or a wrong order. The refusal of an end
    // before the start must come alone, even though that case lies after the leaving date.
    EXPECT_EQ(texts, c.texts);
    for (const auto& s : prompter.shown()) {
        EXPECT_EQ(s.title, "ВНИМАНИЕ!");
        if (s.kind == Shown::Kind::Question) {
            // The default is No, the answer that refuses the period.
            EXPECT_EQ(s.defaultAnswer, Answer::No);
            EXPECT_EQ(s.icon, Icon::Question);
        }
    }
}

// These strings have to stay above ValDoCases. Objects at namespace scope in one source file are
// initialised in the order they are defined, and the table copies them while it is being built.
const std::string Less3 = askEmployerDays(false, 3);
const std::string More3 = askEmployerDays(true, 3);
const std::string More1 = askEmployerDays(true, 1);
const std::string Less1 = askEmployerDays(false, 1);
const std::string Less2 = askEmployerDays(false, 2);
const std::string More2 = askEmployerDays(true, 2);

// March 2011 starts on a Tuesday; March 2006 on a Wednesday; 10 March 2025
// is a Monday.
const ValDoCase ValDoCases[] = {
    {"to before from: refused, nothing else asked", 2011, "100", ymd(2011, 3, 10), ymd(2011, 3, 9), {}, false,
     {std::string(MsgToBeforeFrom)}, 0, 0, "01", {}, ymd(2011, 3, 5)},
    {"two employer days in 2011: fewer than 3", 2011, "100", ymd(2011, 3, 1), ymd(2011, 3, 2), {Answer::Yes}, true,
     {Less3}},
    {"three employer days: nothing asked", 2011, "100", ymd(2011, 3, 1), ymd(2011, 3, 3), {}, true, {}},
    {"four employer days: more than 3, answered No", 2011, "100", ymd(2011, 3, 1), ymd(2011, 3, 4), {Answer::No},
     false, {More3}},
    {"running into April is not asked about fewer days", 2011, "100", ymd(2011, 3, 31), ymd(2011, 4, 2), {}, true, {}},
    {"previous month by its working days", 2011, "100", ymd(2011, 2, 24), ymd(2011, 2, 28), {}, true, {}},
    {"previous month, four working days", 2011, "100", ymd(2011, 2, 23), ymd(2011, 2, 28), {Answer::Yes}, true,
     {More3}},
    {"from 2024 two employer days: nothing asked", 2025, "100", ymd(2025, 3, 10), ymd(2025, 3, 11), {}, true, {}},
    {"from 2024 one employer day: fewer than 2", 2025, "100", ymd(2025, 3, 10), ymd(2025, 3, 10), {Answer::Yes},
     true, {Less2}},
    {"from 2024 three employer days: more than 2", 2025, "100", ymd(2025, 3, 10), ymd(2025, 3, 12), {Answer::No},
     false, {More2}},
    {"correcting a line asks nothing", 2011, "100", ymd(2011, 3, 1), ymd(2011, 3, 2), {}, true, {}, 0, 1},
    {"insured kind 12 asks nothing", 2011, "100", ymd(2011, 3, 1), ymd(2011, 3, 2), {}, true, {}, 0, 0, "12"},
    {"standard kind 103 asks nothing", 2011, "103", ymd(2011, 3, 1), ymd(2011, 3, 2), {}, true, {}},
    {"institute benefit without an employer line", 2011, "181", ymd(2011, 3, 4), ymd(2011, 3, 10), {Answer::No},
     false, {std::string(AskNoEmployerLine)}},
    {"institute benefit after the employer line", 2011, "181", ymd(2011, 3, 4), ymd(2011, 3, 10), {}, true, {}, 0, 0,
     "01", {{"100", 3, ymd(2011, 3, 1), ymd(2011, 3, 3)}}},
    {"overlap stops the check", 2011, "100", ymd(2011, 3, 2), ymd(2011, 3, 3), {}, false,
     {std::string(MsgDayTaken)}, 0, 0, "01", {{"020", 2, ymd(2011, 3, 1), ymd(2011, 3, 2)}}},
    {"after the leaving date, answered No", 2011, "020", ymd(2011, 3, 1), ymd(2011, 3, 9), {Answer::No}, false,
     {std::string(AskAfterLeaving)}, 0, 0, "01", {}, ymd(2011, 3, 8)},
    {"after the leaving date, answered Yes", 2011, "100", ymd(2011, 3, 7), ymd(2011, 3, 9), {Answer::Yes}, true,
     {std::string(AskAfterLeaving)}, 0, 0, "01", {}, ymd(2011, 3, 8)},
    {"before 2007: past 15 employer days in the year", 2006, "100", ymd(2006, 3, 1), ymd(2006, 3, 2),
     {Answer::Yes}, true, {std::string(AskOver15)}, 14},
    {"before 2007: one day is the era's N", 2006, "100", ymd(2006, 3, 1), ymd(2006, 3, 1), {}, true, {}, 14},
    {"before 2007: two days, more than 1", 2006, "100", ymd(2006, 3, 1), ymd(2006, 3, 2), {Answer::Yes}, true,
     {More1}, 13},
    {"before 2007: a weekend is fewer than 1", 2006, "100", ymd(2006, 3, 4), ymd(2006, 3, 5), {Answer::Yes}, true,
     {Less1}, 10},
    {"before 2007: not asked about fewer at exactly 15", 2006, "100", ymd(2006, 3, 4), ymd(2006, 3, 5), {}, true, {},
     15},
    {"before 2007: benefit before 15 employer days", 2006, "101", ymd(2006, 3, 6), ymd(2006, 3, 8), {Answer::No},
     false, {std::string(AskNoEmployer15)}, 10},
    {"before 2007: benefit after 15 employer days", 2006, "101", ymd(2006, 3, 6), ymd(2006, 3, 8), {}, true, {}, 15},
    {"before 2007: benefit after this month's employer line", 2006, "101", ymd(2006, 3, 6), ymd(2006, 3, 8), {},
     true, {}, 10, 0, "01", {{"100", 1, ymd(2006, 3, 3), ymd(2006, 3, 3)}}},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants each one
// unique. Two situations that differ only in punctuation would end up with the same name.
std::string caseName(const ::testing::TestParamInfo<ValDoCase>& info)
{
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // A letter after any dropped character is raised, so "from 2024 one employer day:
            // fewer than 2" becomes From2024OneEmployerDayFewerThan2.
            name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// A single case runs under the name Kalen/ValDo.AsksAndRefuses/ followed by what caseName returns,
// so rewording a situation renames its test.
INSTANTIATE_TEST_SUITE_P(Kalen, ValDo, ::testing::ValuesIn(ValDoCases), caseName);

} // namespace
} // namespace kb::calendar
