/*
 * Checks which captions and controls the program shows for a given year and month, and how a
 * contribution share is split into two texts. The first test walks a table of dates placed around
 * the changes and compares the switches field by field. The second feeds single shares to
 * contributionSplit.
 */
#include <gtest/gtest.h>

#include "frame/ui/era_switches.h"

namespace kb::frame::ui {
namespace {

// Numbers months in one unbroken sequence: December 2010 gives 2010 * 12 + 12 = 24132 and January
// 2011 gives 24133.
int period(int year, int month)
{
    return year * 12 + month;
}

TEST(EraSwitches, CaptionsAndControlsByYearAndPeriod)
{
    struct Row {
        const char* name;
        int year, month;
        const char* kind19;
        const char* button4;
        const char* monthly;
        bool dataFor, sick, kind37, oldFields, secondNoi, flatTax, split;
    };
    // Neighbouring rows pin down the edges. For example, kind37 is off in December 2010, on in
    // January and July 2011 and off again in August, so the year alone cannot decide it.
    const Row rows[] = {
        {"2006", 2006, 12, "Помощи деца", "Помощи деца", "Данни НОИ", true, false, false, true, true, false, true},
        {"2007", 2007, 1, "Форма 76", "Помощи деца", "Данни НОИ", true, false, false, false, false, false, true},
        {"2008", 2008, 6, "Форма 76", "Помощи деца", "Данни НОИ", true, false, false, false, false, true, true},
        {"2009", 2009, 1, "Форма 76", "Обезщетения за НОИ", "Деклар. 1 и 6", false, true, false, false, false, true,
         false},
        {"December 2010", 2010, 12, "Форма 76", "Обезщетения за НОИ", "Деклар. 1 и 6", false, true, false, false, false,
         true, false},
        {"January 2011", 2011, 1, "Форма 76", "Обезщетения за НОИ", "Деклар. 1 и 6", false, true, true, false, false,
         true, false},
        {"July 2011", 2011, 7, "Форма 76", "Обезщетения за НОИ", "Деклар. 1 и 6", false, true, true, false, false, true,
         false},
        {"August 2011", 2011, 8, "Форма 76", "Обезщетения за НОИ", "Деклар. 1 и 6", false, true, false, false, false,
         true, false},
    };
    for (const Row& r : rows) {
        // Names the row in a failure message, since the expectations are shared by all rows.
        SCOPED_TRACE(r.name);
        const EraSwitches e = eraSwitches(r.year, period(r.year, r.month));
        EXPECT_EQ(e.reportKind19, r.kind19);
        EXPECT_EQ(e.paySheetButton4, r.button4);
        EXPECT_EQ(e.firstMonthly, r.monthly);
        EXPECT_EQ(e.showDataFor, r.dataFor);
        EXPECT_EQ(e.showSickLabel, r.sick);
        EXPECT_EQ(e.offerReportKind37, r.kind37);
        EXPECT_EQ(e.oldFirmFields, r.oldFields);
        // The old and new firm fields must be exact opposites, so one column serves both.
        EXPECT_EQ(e.newFirmFields, !r.oldFields);
        EXPECT_EQ(e.secondNoiAndNotices, r.secondNoi);
        EXPECT_EQ(e.flatTax, r.flatTax);
        EXPECT_EQ(e.contributionSplit, r.split);
    }
    EXPECT_EQ(eraSwitches(2008, period(2008, 1)).firstMonthlyTip, "Трансфер на даните за месеца в програмата на НОИ");
}

TEST(EraSwitches, ContributionSplitOfTheKeyedShare)
{
    EXPECT_EQ(contributionSplit(0.8), (std::pair<std::string, std::string>{"80", "20"}));
    EXPECT_EQ(contributionSplit(0.65), (std::pair<std::string, std::string>{"65", "35"}));
    // The first text is padded to two characters, hence the blank before 0, while the second takes
    // the rest up to 100.
    EXPECT_EQ(contributionSplit(0.0), (std::pair<std::string, std::string>{" 0", "100"}));
}

} // namespace
} // namespace kb::frame::ui
