// The order and agreement dialogs' rules: order numbers by person, today's
// dates, the compensation lines, the day a notice runs from, the leave
// schedule, the variant that takes no number, the agreement's date.

#include <gtest/gtest.h>

#include "personnel/agreement_forms.h"
#include "personnel/order_forms.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace kb::personnel {
namespace {

// An impossible date throws here and does not reach the form under test.
Date d(int y, unsigned m, unsigned day)
{
    return Date::fromYmd(y, m, day).value();
}

TEST(TerminationOrder, NumbersByPersonDatesOfTheDayAndCompensations)
{
    testing::TempDir dir;
    const Date monday = d(2016, 3, 7), tuesday = d(2016, 3, 8);
    {
        // An empty folder: numbering starts at 1 and the basis comes from the built-in text.
        TerminationOrderForm first(dir.path(), monday, "8001010000", {}, false);
        EXPECT_EQ(first.Text1, "1");
        EXPECT_EQ(first.Text3, "чл.325 т.1 от Кодекса на труда");
        first.Text5 = "обезщетение";
        first.confirm();
    }
    // The person is the one last confirmed, so the number stays 1 and the compensations come back.
    TerminationOrderForm same(dir.path(), monday, "8001010000", {}, false);
    EXPECT_EQ(same.Text1, "1") << "a repeated order for the same person";
    EXPECT_EQ(same.Text5, "обезщетение");
    // A new person takes the stored number plus one, 1 + 1 = 2. The day differs as well, which is
    // why both dates move to tuesday.
    TerminationOrderForm other(dir.path(), tuesday, "9002020000", {}, false);
    EXPECT_EQ(other.Text1, "2");
    EXPECT_TRUE(other.Text5.empty()) << "another person's compensations are dropped";
    EXPECT_EQ(other.Text2, tuesday) << "the first run of a day takes today";
    EXPECT_EQ(other.Text4, tuesday);

    std::vector<MonthLine> lines(3);
    lines[0] = {"014", "Обезщетение отпуск", "", "55.00", 1};
    lines[1] = {"024", "Обезщетение отпуск", "", "110.00", 2};
    lines[2] = {"222", "Обезщетение чл.222", "", "900.00", 0};
    TerminationOrderForm month(dir.path(), tuesday, "9002020000", lines, false);
    // A line with 0 days shows no day count, only blanks up to the amount, and 1 takes the
    // singular "ден". Lines are parted by CR LF, with none after the last.
    EXPECT_EQ(month.Text5, "     -Обезщетение отпуск  1 ден 55.00 лв.\r\n"
                           "     -Обезщетение отпуск  2 дни 110.00 лв.\r\n"
                           "     -Обезщетение чл.222         900.00 лв.");
}

TEST(Notice, TheDayFromWhichItRunsAndSeparateBases)
{
    // The expected days fit this rule: take the day after the end and go back one month, stopping
    // at that month's last day. For 30.03.2015 that is 31.03, then 28.02, as February has no 31st.
    // An empty end gives an empty day.
    const struct {
        Date end, from;
    } cases[] = {
        {d(2016, 3, 31), d(2016, 3, 1)},
        {d(2015, 3, 30), d(2015, 2, 28)},
        {d(2016, 3, 30), d(2016, 2, 29)}, // leap year
        {d(2016, 1, 14), d(2015, 12, 15)},
        {Date(), Date()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(noticeFrom(c.end), c.from) << c.end.toText();

    testing::TempDir dir;
    NoticeForm employer(dir.path(), d(2016, 3, 7), true, Date(), true);
    // The text is filled with blanks to 40 characters, so the later comparisons trim it.
    EXPECT_EQ(employer.Text2, text::padRight("чл.328 ал.1 т. от КТ", 40));
    EXPECT_TRUE(employer.check1Enabled);
    employer.Text2 = "чл.328 ал.1 т.2 от КТ   ";
    employer.confirm();
    // Opened in the same folder after the employer's confirm(), yet it shows its own basis: the
    // two are stored apart.
    NoticeForm employee(dir.path(), d(2016, 3, 7), false, Date(), false);
    EXPECT_EQ(text::trim(employee.Text2), "чл.326 ал.1 и ал.2 от КТ");
    EXPECT_FALSE(employee.check1Enabled) << "only a woman may be married";
    // A third form reads back the employer's confirmed basis, not the employee's.
    EXPECT_EQ(text::trim(NoticeForm(dir.path(), d(2016, 3, 7), true, Date(), true).Text2), "чл.328 ал.1 т.2 от КТ");
}

// Input shared by the leave tests; the month sets both the current day, the 3rd, and the month of
// the order.
LeaveOrderOpening leaveOpening(const std::filesystem::path& firm, int month)
{
    LeaveOrderOpening in;
    in.firm = firm;
    in.today = d(2016, month, 3);
    in.egn = "8001010000";
    in.year = 2016;
    in.month = month;
    in.boss = "Петър Стоянов";
    in.vidBos = "Управител";
    in.firmName = "Демо ООД";
    // Code lists that sort the month's lines: 200 goes to the GPO texts and 201 to the GPOMG
    // texts, while 014 is in neither list.
    in.listGP = "200,";
    in.listMG = "201,";
    in.GOtpDopal = 2;
    // Stands in for the calendar by counting every day, both ends included: 14 to 18 March is 4 +
    // 1 = 5.
    in.workingDays = [](const Date& a, const Date& b) { return static_cast<int>((b.days() - a.days()).count()) + 1; };
    in.substitutes = {{"Анна Иванова Петрова", "Счетоводител"}};
    return in;
}

TEST(LeaveOrder, ScheduleLinesLeavesAndTheVariantThatTakesNoNumber)
{
    testing::TempDir dir;
    LeaveOrderOpening in = leaveOpening(dir.path(), 3);
    // The leave of 14 March comes before that of 1 March, so that the sorting by first day shows.
    in.lines = {{"200", "Платен отпуск", "", "", 0, d(2016, 3, 14), d(2016, 3, 18), 0},
                {"201", "Отпуск минали години", "", "", 0, d(2016, 3, 1), d(2016, 3, 2), 2015},
                {"014", "Обезщетение", "", "", 0, d(2016, 3, 1), d(2016, 3, 1), 0}};
    LeaveOrderForm f(in);
    EXPECT_EQ(f.GrafGod, "2016");
    // The 2 additional days are GOtpDopal and are part of the 5, not added to them.
    EXPECT_EQ(f.GPO1, "- За периода от: 14.03.2016 г. до: 18.03.2016 г. - 5 дни платен годишен отпуск за 2016 г. "
                      "(в това число 2 дни допълнителен платен отпуск)");
    // The year is the last field of the line, 2015, and not the year of the dates.
    EXPECT_EQ(f.GPOMG1, "- За периода от: 01.03.2016 г. до: 02.03.2016 г. - 2 дни платен годишен отпуск за 2015 г.");
    // 5 days of this year's leave and 2 of the earlier year's; the compensation line adds nothing.
    EXPECT_EQ(f.GrafObsto, 7);
    ASSERT_EQ(f.leaves.size(), 2u) << "compensations are no leave";
    EXPECT_EQ(f.leaves[0].name, "Отпуск минали години") << "sorted by first day";
    EXPECT_EQ(f.Combo2, 0) << "two leaves: none chosen";
    // Counts from 0 in the sorted order, so 1 is the leave of 14 March.
    f.chooseLeave(1);
    EXPECT_EQ(f.Ot, "14.03.2016");
    EXPECT_EQ(f.Dni, "5");
    EXPECT_EQ(f.Text6, "До Петър Стоянов Управител на Демо ООД");
    // Picks the first substitute; confirm() then brings that person's position into Dlag.
    f.Combo1 = 1;
    f.Combo3Text = "ПОКАНА";
    EXPECT_EQ(LeaveOrderForm::requestCaption("Утвърден"), "Утвърден на");
    EXPECT_EQ(LeaveOrderForm::requestCaption("ПОКАНА"), "Заявка до");
    f.Text1 = "1";
    f.confirm();
    EXPECT_EQ(f.Dlag, "Счетоводител");
    EXPECT_EQ(SettingsFile::read(dir.path() / LeaveOrderFile).text("ZapOtpNo"), "1");

    in.egn = "9002020000";
    // Another person than the one confirmed, so the number offered is 1 + 1 = 2.
    LeaveOrderForm next(in);
    EXPECT_EQ(next.Text1, "2");
    next.Combo3Text = "ПОКАНА";
    next.confirm();
    EXPECT_EQ(SettingsFile::read(dir.path() / LeaveOrderFile).text("ZapOtpNo"), "1")
        << "a variant other than the standard one keeps the number";
    // The confirm() above kept the number at 1 but the person is now the last one, so this form
    // offers 1 again and storing it changes nothing.
    LeaveOrderForm standard(in);
    standard.Combo3Text = "Стандартен";
    standard.confirm();
    EXPECT_EQ(SettingsFile::read(dir.path() / LeaveOrderFile).text("ZapOtpNo"), "1")
        << "the same person again: the number shown is the stored one";
}

TEST(LeaveOrder, InNovemberTheScheduleTakesNextYearsLeaveOnly)
{
    testing::TempDir dir;
    LeaveOrderOpening in = leaveOpening(dir.path(), 11);
    // Both lines have the same code and differ in year only, so the year alone decides which one
    // is listed.
    in.lines = {{"200", "Платен отпуск", "", "", 0, d(2016, 11, 14), d(2016, 11, 15), 0},
                {"200", "Платен отпуск", "", "", 0, d(2017, 1, 9), d(2017, 1, 10), 0}};
    // With no additional days the bracketed part of the text must disappear.
    in.GOtpDopal = 0;
    LeaveOrderForm f(in);
    // The current day is in November 2016, and the schedule is already that of the following year.
    EXPECT_EQ(f.GrafGod, "2017");
    EXPECT_EQ(f.GPO1, "- За периода от: 09.01.2017 г. до: 10.01.2017 г. - 2 дни платен годишен отпуск за 2017 г.");
    // The leave of November 2016 is left out altogether, not moved to the second line.
    EXPECT_TRUE(f.GPO2.empty());
}

// The inputs are added one at a time to show the precedence: today when nothing else is given,
// then the month's change, then the notification.
TEST(AgreementForm, TheDateOfTheNotificationOrTheMonthsChange)
{
    testing::TempDir dir;
    AgreementOpening in;
    in.firm = dir.path();
    in.today = d(2016, 3, 20);
    in.firstOfMonth = d(2016, 3, 1);
    // Opening this temporary form also writes the settings file that is read next.
    EXPECT_EQ(AgreementForm(in).Text3, in.today);
    const SettingsFile s = SettingsFile::read(dir.path() / AgreementSettingsFile);
    EXPECT_EQ(s.text("cOsn2"), "чл.119");
    in.monthChange = d(2016, 3, 15);
    EXPECT_EQ(AgreementForm(in).Text3, d(2016, 3, 15));
    // monthChange is still 15 March, so a result of 10 March shows the notification winning. The
    // one of 1 February lies before firstOfMonth and is not taken.
    in.notifications = {d(2016, 2, 1), d(2016, 3, 10)};
    EXPECT_EQ(AgreementForm(in).Text3, d(2016, 3, 10));
}

} // namespace
} // namespace kb::personnel
