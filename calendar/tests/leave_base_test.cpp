/*
 * Checks the leave base record, the working-days coefficient and PastLeave, the editor of leave
 * left over from earlier years. The fixture creates an empty NachOtp register in a firm folder, a
 * statutory table for 2014 in a template folder and a few keyed formulas. Tests put rows straight
 * into the register with row(), act through an editor() and read the result back from the file
 * with rowsOfYear(), so what is checked is what was stored. One prompter serves all editors of a
 * test: its messages add up, and an answer has to be scripted before the call that asks for it.
 */
#include <gtest/gtest.h>

#include <map>

#include "calendar/leave_base.h"
#include "calendar/tests/fixture.h"
#include "calendar/zapfnc.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"

namespace kb::calendar {
namespace {

using data::Value;
using frame::Answer;
using kb::test::RecordingPrompter;
using test::FirmFolder;
using test::ymd;

// The keyed formulas of a firm, by key and year.
class Keyed final : public KeyedValues {
public:
    // A pair that is not entered reads as 0, so a formula has to be entered for the exact year a
    // test uses: 'OP' of 2014 says nothing about 2013.
    std::map<std::pair<std::string, int>, double> values;
    double value(std::string_view key, int year) override
    {
        const auto it = values.find({std::string(key), year});
        return it == values.end() ? 0 : it->second;
    }
};

constexpr const char* Egn = "0045010018"; // month digits 45: born after 1959

TEST(LeaveBase, BornAfter1959)
{
    // The year digits 00 alone would pass for 1900. The month digits 45 are 5 with 40 added, the
    // mark of births from 2000 on, so this is May 2000.
    EXPECT_TRUE(bornAfter1959("0045010018", false, Date())) << "born in 2000 or later";
    EXPECT_TRUE(bornAfter1959("6001010018", false, Date()));
    EXPECT_FALSE(bornAfter1959("5912310018", false, Date()));
    EXPECT_TRUE(bornAfter1959("", true, ymd(1960, 1, 1))) << "a foreigner by the birth date";
    // The second argument hands the decision to the date: 7501 would give 1975, yet 31 December
    // 1959 wins, one day short of the limit.
    EXPECT_FALSE(bornAfter1959("7501010018", true, ymd(1959, 12, 31)));
}

TEST(LeaveBase, FieldsAndCoefficient)
{
    data::Record r(data::tableDef("zMesIzm").recordFields);
    r.set("GOtpMes", Value(11));
    r.set("GOtpGod", Value(2023));
    r.set("GOtpRabD", Value(21));
    r.set("GOtpBrut", Value(1850.4));
    r.set("RPlOtp", Value(20));
    r.set("INpOtp", Value(2));
    const LeaveBase b = LeaveBase::of(r);
    EXPECT_EQ(b.GOtpMes, 11);
    EXPECT_EQ(b.GOtpGod, 2023);
    EXPECT_DOUBLE_EQ(b.GOtpBrut, 1850.4);
    EXPECT_EQ(b.RPlOtp, 20);
    EXPECT_EQ(b.INpOtp, 2);
    EXPECT_EQ(b.MinOtp, 0);
    // 21 / 22 is 0.95454545, so the exact comparison holds only for a result rounded to four
    // decimals. A second argument of 0 gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(workingDaysCoefficient(21, 22), 0.9545);
    EXPECT_DOUBLE_EQ(workingDaysCoefficient(21, 0), 0);
}

class PastYears : public ::testing::Test {
protected:
    PastYears()
    {
        data::createTable(m_firm.path(), data::tableDef("NachOtp")).close();
        // Only insured kind 01 has a row, and its Tzp of 0 leads the editor to the firm's own
        // accident percent.
        m_template.add(data::yearlyTableDef("DOO", 2014),
                       {{{"VidOs", Value("01")}, {"Pens", Value(12.8)}, {"Upf", Value(5.0)}, {"Tzp", Value(0.0)},
                         {"Ozm", Value(3.5)}, {"Pkb", Value(1.0)}, {"Zzo", Value(8.0)}, {"Dzp1", Value(12.0)}}});
        // 'OR' and 'OO' are the employer's share of a percentage, while 'OP' is the employee's
        // part in percentage points.
        m_keyed.values = {{{"OR", 2008}, 0.75}, {{"OP", 2014}, 7.9}, {{"OO", 2014}, 0.6}, {{"OR", 2016}, 0.56}};
    }
    // The current month is March 2016, so 2015 is the last leave year the editor takes and
    // February 2016 the last month of use.
    PastLeave editor(double procFrz = 17.8, bool born = true, std::string kind = "01")
    {
        PastLeave::Setup s;
        s.firmFolder = m_firm.path();
        s.templateFolder = m_template.path();
        s.egn = Egn;
        s.zParent = "_1";
        s.period = FirmPeriod::of(2016, 3);
        s.period.PrTzPb = 0.7;
        s.insuredKind = std::move(kind);
        s.bornAfter1959 = born;
        s.procFrz = procFrz;
        return PastLeave(s, m_keyed, m_prompter);
    }
    // Writes past the editor's checks. Empty vGod and vMes make a balance row, filled ones a row
    // of later use. The pension parts 7.25 and 21.75 add up to 29.
    void row(const char* god, const char* vGod, const char* vMes, int due, int used, const char* unit = "_1")
    {
        NachOtpRow r;
        r.Egn = Egn;
        r.zParent = unit;
        r.God = god;
        r.vGod = vGod;
        r.vMes = vMes;
        r.DniOtp = due;
        r.DniRazh = used;
        r.Suma = 100;
        r.pct.PnsL = 7.25;
        r.pct.PnsR = 21.75;
        appendRegisterRow(m_firm.path(), r);
    }
    // Reads the file anew and keeps its row order, which lets tests pick out the balance row by
    // index. Rows of other employments are left out.
    std::vector<NachOtpRow> rowsOfYear(const char* god)
    {
        std::vector<NachOtpRow> out;
        for (const auto& e : readRegister(m_firm.path()))
            if (sameKey(e.row.God, god) && sameKey(e.row.zParent, "_1"))
                out.push_back(e.row);
        return out;
    }
    FirmFolder m_firm;
    FirmFolder m_template;
    Keyed m_keyed;
    RecordingPrompter m_prompter;
};

TEST_F(PastYears, YearsTheRegisterPartTakes)
{
    auto e = editor();
    for (const char* y : {"2000", "2015", " 2010"})
        EXPECT_TRUE(e.acceptsYear(y)) << y;
    for (const char* y : {"2016", "1999", "201", "", "2015.5"})
        EXPECT_FALSE(e.acceptsYear(y)) << y;
}

TEST_F(PastYears, BalanceShownLessItsLaterUseAndSavedAnew)
{
    row("2012", "", "", 20, 5);
    // The use of 2014 is written before that of 2013, so only sorting can bring 2013 to the front
    // of usage.
    row("2012", "2014", " 2", 0, 4);
    row("2012", "2013", " 7", 0, 3);
    row("2010", "", "", 10, 0);
    row("2011", "", "", 9, 0, "_2"); // another employment of the person
    auto e = editor();
    EXPECT_EQ(e.years(), (std::vector<int>{2010, 2012}));

    // 20 due less 5 used is 15; the usage rows take 4 + 3 = 7, which leaves 8.
    const auto v = e.show(2012);
    ASSERT_TRUE(v.hasBalance);
    EXPECT_EQ(v.days, 15);
    EXPECT_EQ(v.usedLater, 7);
    EXPECT_EQ(v.remaining(), 8);
    ASSERT_EQ(v.usage.size(), 2u);
    EXPECT_EQ(v.usage[0].vGod, "2013") << "ordered by year and month of use";
    EXPECT_DOUBLE_EQ(v.pct.pension, 29);

    // Saving stores the shown 15 days as due with 0 used. If the 5 used days stayed in the row,
    // the next show would take them off again and give 10.
    ASSERT_TRUE(e.saveBalance(2012, v.days, v.sum, v.pct));
    const auto rows = rowsOfYear("2012");
    ASSERT_EQ(rows.size(), 3u) << "no new row";
    EXPECT_EQ(rows[0].DniOtp, 15);
    EXPECT_EQ(rows[0].DniRazh, 0);
}

TEST_F(PastYears, PercentagesSplitByTheKeyedFormulas)
{
    auto e = editor();
    // Before 2009 by 'OR' of the leave year: 29 × 0.75 and 29 × 0.25.
    ASSERT_TRUE(e.saveBalance(2008, 10, 500, {.pension = 29.0, .sickness = 4.0}));
    auto r2008 = rowsOfYear("2008");
    ASSERT_EQ(r2008.size(), 1u);
    EXPECT_DOUBLE_EQ(r2008[0].pct.PnsR, 21.75);
    EXPECT_DOUBLE_EQ(r2008[0].pct.PnsL, 7.25);
    EXPECT_DOUBLE_EQ(r2008[0].pct.OzmR, 3.0);
    EXPECT_EQ(text::trimRight(r2008[0].zParent), "_1");
    // The split goes by the leave year 2008, not by the year of use: 'OR' of 2010 is not entered
    // and would put 0 on the employer's side.
    ASSERT_TRUE(e.saveUsage(2008, 2010, 3, 4, 200, {.pension = 29.0}));
    r2008 = rowsOfYear("2008");
    ASSERT_EQ(r2008.size(), 2u);
    EXPECT_EQ(r2008[1].vMes, " 3") << "the month right-aligned, as the month closing writes it";
    EXPECT_DOUBLE_EQ(r2008[1].pct.PnsR, 21.75);

    // From 2009 the pension by 'OP' over the employment's pension percent,
    // the others by 'OO'; the universal fund by 'OR' of the current year.
    ASSERT_TRUE(e.saveBalance(2014, 5, 250, {.pension = 17.8, .sickness = 3.5, .upf = 5.0, .health = 8.0}));
    // Pension: 17.8 × 7.9 / 17.8 = 7.9 for the employee and 9.9 for the employer. Sickness: 3.5 ×
    // 0.6 = 2.1 and 1.4. Universal fund: 5 × 0.56 = 2.8 and 2.2.
    const auto p = rowsOfYear("2014").at(0).pct;
    EXPECT_NEAR(p.PnsL, 7.9, 1e-9);
    EXPECT_NEAR(p.PnsR, 9.9, 1e-9);
    EXPECT_NEAR(p.OzmR, 2.1, 1e-9);
    EXPECT_NEAR(p.OzmL, 1.4, 1e-9);
    EXPECT_NEAR(p.ZzoR, 4.8, 1e-9);
    EXPECT_NEAR(p.UpfR, 2.8, 1e-9);
    EXPECT_NEAR(p.UpfL, 2.2, 1e-9);

    // Without a pension percent the employee share counts as 0.
    auto noPension = editor(0);
    // 'OP' is divided by the pension percent, so a percent of 0 needs its own path; the whole 17.8
    // then falls to the employer.
    ASSERT_TRUE(noPension.saveBalance(2013, 5, 250, {.pension = 17.8}));
    EXPECT_DOUBLE_EQ(rowsOfYear("2013").at(0).pct.PnsR, 17.8);
    EXPECT_DOUBLE_EQ(rowsOfYear("2013").at(0).pct.PnsL, 0);
}

TEST_F(PastYears, ProposalFromTheStatutoryTable)
{
    // With no balance stored, show() offers the percentages of the table and no days, the same
    // proposal that proposeForUse() gives for a row of use.
    const auto born = editor().show(2014);
    EXPECT_FALSE(born.hasBalance);
    EXPECT_EQ(born.days, 0);
    EXPECT_EQ(born.pct, (FundPercents{.pension = 12.8, .accident = 0.7, .sickness = 3.5, .unemployment = 1.0,
                                      .upf = 5.0, .health = 8.0, .zd1 = 12.0}))
        << "the firm's accident percent where the table has 0";
    // For someone born before 1960 the universal fund's points go into the pension: 12.8 + 5.0 =
    // 17.8.
    const auto older = editor(17.8, false).show(2014);
    EXPECT_DOUBLE_EQ(older.pct.pension, 17.8) << "pension with the universal fund";
    EXPECT_DOUBLE_EQ(older.pct.upf, 0);
    EXPECT_EQ(editor(17.8, true, "12").show(2014).pct, FundPercents{}) << "insured kind 12 or more";
    EXPECT_EQ(editor().show(2013).pct, FundPercents{}) << "no DOO2013";
    EXPECT_EQ(editor().proposeForUse(2014), born.pct);
}

// Until 2004 the table's Tzp is the work-accident percent; from 2005 it holds
// the guaranteed-receivables percent, and the accident percent is the firm's.
TEST_F(PastYears, TheAccidentPercentOfTheTableOnlyUntil2004)
{
    const std::pair<int, double> cases[] = {{2004, 0.5}, {2005, 0.7}, {2007, 0.7}};
    for (const auto& [year, accident] : cases) {
        // The tables from 2005 on hold 0.1 here, a value that must not come out as the accident
        // percent; the 0.7 expected is PrTzPb of the period.
        m_template.add(data::yearlyTableDef("DOO", year),
                       {{{"VidOs", Value("01")}, {"Pens", Value(29.0)}, {"Tzp", Value(year <= 2004 ? 0.5 : 0.1)}}});
        EXPECT_DOUBLE_EQ(editor().show(year).pct.accident, accident) << year;
    }
}

TEST_F(PastYears, RefusedSavesStoreNothing)
{
    auto e = editor();
    // Each refusal shows one message: one here and three below make the 4 counted.
    EXPECT_FALSE(e.saveBalance(2012, 0, 100, {}));
    ASSERT_EQ(m_prompter.shown().size(), 1u);
    EXPECT_EQ(m_prompter.last().text, MsgNoDays);
    EXPECT_EQ(m_prompter.last().icon, frame::Icon::Exclamation);

    EXPECT_FALSE(e.saveUsage(2012, 2012, 5, 3, 100, {})) << "the year of use must follow the leave year";
    EXPECT_FALSE(e.saveUsage(2012, 2016, 3, 3, 100, {})) << "the current month is not past";
    EXPECT_FALSE(e.saveUsage(2012, 2015, 13, 3, 100, {}));
    EXPECT_EQ(m_prompter.shown().size(), 4u);
    EXPECT_EQ(m_prompter.last().text, MsgBadUsePeriod);
    EXPECT_EQ(m_prompter.last().title, "ВНИМАНИЕ!!!");
    EXPECT_EQ(m_prompter.last().icon, frame::Icon::Stop);
    EXPECT_TRUE(readRegister(m_firm.path()).empty());

    // February 2016 is the last month before the current one. A usage row needs no balance row,
    // and the leave year with the year and month of use identifies it, so the second save puts 5
    // days in place of 3.
    ASSERT_TRUE(e.saveUsage(2012, 2016, 2, 3, 100, {}));
    ASSERT_TRUE(e.saveUsage(2012, 2016, 2, 5, 160, {})) << "the same month of use is corrected";
    const auto rows = rowsOfYear("2012");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].DniRazh, 5);
}

TEST_F(PastYears, DeletingABalanceTakesItsUsageRows)
{
    row("2012", "", "", 20, 5);
    row("2012", "2013", " 7", 0, 3);
    row("2012", "2014", " 2", 0, 4);
    row("2011", "", "", 9, 0);
    auto e = editor();

    m_prompter.script({Answer::Yes});
    EXPECT_TRUE(e.deleteUsage(2012, "2013", " 7"));
    EXPECT_EQ(rowsOfYear("2012").size(), 2u) << "the balance row stays";
    EXPECT_EQ(m_prompter.last().text, AskDeleteUsage);
    EXPECT_EQ(m_prompter.last().defaultAnswer, Answer::No);

    // A No leaves both rows. The Yes that follows removes the balance of 2012 together with its
    // remaining usage row, while 2011 keeps its own.
    m_prompter.script({Answer::No});
    EXPECT_FALSE(e.deleteBalance(2012));
    EXPECT_EQ(rowsOfYear("2012").size(), 2u);
    m_prompter.script({Answer::Yes});
    EXPECT_TRUE(e.deleteBalance(2012));
    EXPECT_TRUE(rowsOfYear("2012").empty());
    EXPECT_EQ(rowsOfYear("2011").size(), 1u);
    EXPECT_EQ(m_prompter.last().title, TitleDeleteRecord);
    EXPECT_EQ(m_prompter.last().icon, frame::Icon::Information);
}

} // namespace
} // namespace kb::calendar
