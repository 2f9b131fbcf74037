/*
 * Checks the data and arithmetic behind the report criteria windows rather than the windows
 * themselves. One test sends a record through a settings file in a temporary folder and back; the
 * others work on values in memory: two lists that exchange columns, defaults that follow from
 * dates and flags, a template name chosen by number, and a dialog's position. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "platform/settings_file.h"
#include "reports/report_criteria.h"
#include "tests/support/temp_dir.h"

namespace kb::reports {
namespace {

Date ymd(int y, unsigned m, unsigned d)
{
    // The result is dereferenced without a check, so pass only dates that exist in the calendar.
    return *Date::fromYmd(y, m, d);
}

TEST(ReportCriteria, BDecRemembersTheSevenValuesTrimmed)
{
    kb::testing::TempDir firm;
    EXPECT_EQ(readBDec(firm.path()).bank, ""); // no settings file: everything empty
    confirmBDec(firm.path(), {"  ОББ АД ", "Иван Петров", "Касиер ", "8001010000", "123456789", "МВР София",
                              ymd(2015, 3, 1)});
    const BDecData back = readBDec(firm.path());
    EXPECT_EQ(back.bank, "ОББ АД");
    EXPECT_EQ(back.position, "Касиер");
    EXPECT_EQ(back.issuer, "МВР София");
    EXPECT_EQ(back.issued, ymd(2015, 3, 1));
    // Reading the file directly pins its name and keys, which a round trip through readBDec would
    // not notice if both sides changed together.
    const SettingsFile f = SettingsFile::read(firm.path() / "BDEC.MEM");
    ASSERT_EQ(f.entries().size(), 7u); // the declaration date is not among them
    for (const char* key : {"bDecBanka", "bDecPrin", "bDecDlg", "bDecEgn", "bDecLK", "bDecOt", "bDecIz"})
        EXPECT_TRUE(f.contains(key)) << key;
}

TEST(ReportCriteria, SpisMovesKeepTheOrderAndAddressFillsThreeCells)
{
    Spis s;
    ASSERT_EQ(s.List1.size(), 23u);
    EXPECT_EQ(s.List1[5].caption, "Адрес");
    EXPECT_EQ(spisCells(s.List1[5]), (std::vector<std::string>{"zkNasm", "zkPKod", "zkAdres"}));
    EXPECT_EQ(spisCells(s.List1[6]), (std::vector<std::string>{"zkLKart", "DTOC(zkLKData)", "zkLKRpu"}));

    // Removing entry 5 shifts the later entries of List1 up by one and leaves 22, so the indices
    // of the next call refer to that shorter list.
    s.moveTo({5});
    EXPECT_EQ(s.List2.size(), 1u);
    EXPECT_EQ(spisCells(s.List2[0]).size(), 3u);
    // The request shrinks to 0 and 2: the second 2 is a duplicate and 40 lies past the 22 entries.
    // List2 becomes Адрес, №, Име.
    s.moveTo({2, 0, 2, 40}); // in the list's order, each once, out of range ignored
    ASSERT_EQ(s.List2.size(), 3u);
    EXPECT_EQ(s.List2[1].caption, "№");
    EXPECT_EQ(s.List2[2].caption, "Име"); // indices of the list as it stands after the first move
    s.moveBack({0});
    EXPECT_EQ(s.List1.back().caption, "Адрес"); // back to the end, not its old place
    s.allTo();
    EXPECT_TRUE(s.List1.empty());
    EXPECT_EQ(s.List2.size(), 23u);
    EXPECT_EQ(s.List2[0].caption, "№"); // the two chosen first keep their place
    // The moves above have mixed the order, so equality with spisColumns() shows that the original
    // sequence is restored, not merely the same set.
    s.allBack();
    EXPECT_EQ(s.List1, spisColumns());
    EXPECT_TRUE(s.List2.empty());
}

TEST(ReportCriteria, SrokGrAndXroGrDefaults)
{
    struct Row {
        const char* name;
        int year;
        bool d55;
        double procFrz;
        bool periodShown, pensioner;
        const char* caption;
    } rows[] = {
        {"2013 shows the period", 2013, false, 0, true, false, "Сумата е изплатена за периода"},
        {"2014 asks only the person's data", 2014, false, 0, false, false, "Данни за лицето"},
        {"deduction 55 without pension fund: pensioner", 2016, true, 0, false, true, "Данни за лицето"},
        {"deduction 55 with pension fund", 2016, true, 2.2, false, false, "Данни за лицето"},
    };
    for (const Row& r : rows) {
        // The pensioner flag needs both conditions: deduction 55 present and a fund percentage of
        // 0. With 2.2 it stays off.
        const SrokGr s = srokGrDefaults(ymd(r.year, 3, 1), ymd(r.year, 3, 31), r.year, r.d55, r.procFrz);
        EXPECT_EQ(s.periodShown, r.periodShown) << r.name;
        EXPECT_EQ(s.pensioner, r.pensioner) << r.name;
        EXPECT_FALSE(s.selfInsured) << r.name;
        EXPECT_EQ(s.caption, r.caption) << r.name;
        EXPECT_EQ(s.to, ymd(r.year, 3, 31)) << r.name;
    }
    const XroGr none = xroGrDefaults(ymd(2016, 1, 1), ymd(2016, 12, 31), false);
    EXPECT_FALSE(none.onlyPerson || none.onlyPersonEnabled || none.management);
    const XroGr one = xroGrDefaults(ymd(2016, 1, 1), ymd(2016, 12, 31), true);
    EXPECT_TRUE(one.onlyPerson && one.onlyPersonEnabled);
    EXPECT_EQ(one.from, ymd(2016, 1, 1));
}

TEST(ReportCriteria, DodGodTemplateAndPlacement)
{
    EXPECT_EQ(dodGodTemplate(27), "SLUJEBNA_BELEJKA_GRAJDANSKI_");
    EXPECT_EQ(dodGodTemplate(2), "SLUJEBNA_BELEJKA_ZDDFL_1_");
    // Bottom right, above the toolbar at 700.
    EXPECT_EQ(criteriaPlacement({0, 0, 1000, 800}, 700, 300, 200), std::make_pair(700, 500));
    // No toolbar: above the window's bottom; a dialog larger than the window stays at its top left.
    EXPECT_EQ(criteriaPlacement({10, 20, 1000, 800}, 10000, 300, 200), std::make_pair(710, 620));
    // The right edge gives 10 + 200 - 300 = -90 and the toolbar gives 120 - 200 = -80. Both fall
    // before the window's corner, so the corner 10, 20 is used.
    EXPECT_EQ(criteriaPlacement({10, 20, 200, 100}, 120, 300, 200), std::make_pair(10, 20));
}

} // namespace
} // namespace kb::reports
