/*
 * Checks how CreatOtp builds the leave register from the annual payroll rows, how its rows are
 * moved between units and read for remaining days, and how the daily average and the fund
 * percentages are worked out. The fixture fills the kinds and three tables of a firm folder but
 * creates no register, so a test that needs one calls CreatOtp or makes the table itself. The days
 * due come from zMesIzm, the days used and the amounts from zDodGod; a past year with days left
 * gets a balance row, and leave taken in a later year a row of its own.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_store.h"
#include "calendar/nach_otp.h"
#include "calendar/tests/fixture.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "platform/text.h"

namespace kb::calendar {
namespace {

using data::Value;
using test::FirmFolder;

// Each person stands for one outcome: A keeps days and uses some later, B takes the percentages of
// 2001, C and D get no balance row.
constexpr const char* A = "7501020018"; // born after 1959
constexpr const char* B = "5001010018"; // born 1950
constexpr const char* C = "8001010018"; // of insured kind 05
constexpr const char* D = "8202020018"; // used more than was due

// Builds one month of a person. codes holds three characters a kind, nach kinds in all; amounts
// holds 11 characters a kind, with two characters of days in front where the kind is an absence.
// So "001120" goes with 1000.00, then "10" and 500.00.
FirmFolder::Fields annual(const char* egn, const char* unit, const char* kind, int year, int month, int nach,
                          const std::string& codes, const std::string& amounts, int worked, double taxable)
{
    return {{"Egn", Value(egn)},
            {"Zveno", Value(unit)},
            {"VidOsig", Value(kind)},
            {"ZaGod", Value(std::to_string(year))},
            {"ZaMes", Value(monthText(month))},
            {"Nach", Value(nach)},
            {"GodPer", Value(codes)},
            {"GodDatN", Value(amounts)},
            {"OtDnMs", Value(worked)},
            {"OblDoh", Value(taxable)}};
}

// Right-aligned to 11 characters, the width at which the amounts are cut apart; the buffer has
// room for that and the closing zero.
std::string amount(double a)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%11.2f", a);
    return buf;
}

class Register : public ::testing::Test {
protected:
    Register()
    {
        // Kod is the code in the annual rows and Vid the standard kind behind it. With 120 under
        // 020 and 124 under 024, a search by Kod alone would miss the leave.
        m_kinds.add({.Kod = "001", .Vid = "001"});
        m_kinds.add({.Kod = "020", .Vid = "020", .Ots = true});
        m_kinds.add({.Kod = "120", .Vid = "020", .Ots = true}); // the firm's own code for paid leave
        m_kinds.add({.Kod = "124", .Vid = "024", .Ots = true}); // leave of past years
        m_kinds.add({.Kod = "030", .Vid = "030", .Ots = true}); // unpaid leave

        m_firm.add("zKadri", {{{"zkEgn", Value(A)}}, {{"zkEgn", Value(B)}}, {{"zkEgn", Value(C)}}, {{"zkEgn", Value(D)}}});
        // RPlOtp gives the days due for a year. D gets 10 against 12 used, and C has no row here.
        m_firm.add("zMesIzm", {{{"zmEgn", Value(A)}, {"zmParent", Value("_1")}, {"RPlOtp", Value(20)}},
                               {{"zmEgn", Value(B)}, {"zmParent", Value("_2")}, {"RPlOtp", Value(20)}},
                               {{"zmEgn", Value(D)}, {"zmParent", Value("_1")}, {"RPlOtp", Value(10)}}});
        m_firm.add("zDodGod", {
            // 2014: 10 + 2 days of paid leave under two own codes; the last
            // month before December with more than 9 days worked had 1100.00
            // over 20 worked and 2 leave days: 50.00 a day.
            annual(A, "_1", "01", 2014, 5, 2, "001120", amount(1000) + "10" + amount(500), 11, 1500),
            annual(A, "_1", "01", 2014, 11, 2, "001020", amount(1000) + " 2" + amount(100), 20, 1100),
            annual(A, "_1", "01", 2014, 12, 1, "001", amount(2000), 21, 2000),
            // 2015 (the current year): 3 days of 2014's leave in March, and unpaid leave
            annual(A, "_1", "01", 2015, 3, 3, "001124030", amount(900) + " 3" + amount(150) + " 1" + amount(0), 18,
                   1050),
            // 2001, written by an old release with the first amount left-aligned
            annual(B, "_2", "01", 2001, 6, 1, "001", "630.00", 21, 630),
            annual(C, "_1", "05", 2014, 4, 1, "001", amount(800), 21, 800),
            annual(D, "_1", "01", 2014, 7, 2, "001020", amount(400) + "12" + amount(600), 10, 1000),
        });
    }

    // The empty default of vGod picks the balance row, a year picks a row of use. The pointer goes
    // into rows and is good only as long as that vector; null means no match.
    const NachOtpRow* find(const std::vector<RegisterEntry>& rows, const char* egn, const char* god,
                           const char* vGod = "")
    {
        for (const auto& e : rows)
            if (sameKey(e.row.Egn, egn) && sameKey(e.row.God, god) && sameKey(e.row.vGod, vGod))
                return &e.row;
        return nullptr;
    }

    FirmFolder m_firm;
    KindList m_kinds;
};

TEST_F(Register, BuiltFromTheAnnualRegister)
{
    ASSERT_TRUE(CreatOtp(m_firm.path(), {2015, &m_kinds, "024,"}));
    const auto rows = readRegister(m_firm.path());
    // A's balance of 2014, A's use in 2015 and B's balance of 2001.
    ASSERT_EQ(rows.size(), 3u);

    const NachOtpRow* a2014 = find(rows, A, "2014");
    ASSERT_TRUE(a2014);
    EXPECT_TRUE(a2014->isBalance());
    EXPECT_EQ(a2014->DniOtp, 20);
    EXPECT_EQ(a2014->DniRazh, 12) << "leave found by its kind's standard code, whatever the own code";
    // 20 due less 10 under 120 and 2 under 020 leaves 8 days at 1100 / (20 + 2) = 50.00. December
    // is passed over, though its 2000.00 over 21 days would give a higher rate.
    EXPECT_DOUBLE_EQ(a2014->Suma, 400.00);
    // 2014, born after 1959: pension 27 and universal fund 2, split 25 / 75
    const RegisterPercents p2014{.PnsL = 6.75, .PnsR = 20.25, .OzmL = 0.75, .OzmR = 2.25, .Tzp = 0.7, .PkbL = 1,
                                 .PkbR = 3, .ZzoL = 1.5, .ZzoR = 4.5, .UpfL = 0.5, .UpfR = 1.5};
    // The accident percent 0.7 stands whole, as it has no employee part; the others split as the
    // pension does, health 6 into 1.5 and 4.5.
    EXPECT_EQ(a2014->pct, p2014);

    // The leave of past years taken in March 2015 is booked to 2014, with 2015 as the year of use.
    // The unpaid day of the same month does not count.
    const NachOtpRow* used = find(rows, A, "2014", "2015");
    ASSERT_TRUE(used);
    EXPECT_EQ(used->vMes, " 3") << "the month as the annual row holds it";
    EXPECT_EQ(used->DniRazh, 3);
    EXPECT_DOUBLE_EQ(used->Suma, 150.00);
    EXPECT_FALSE(find(rows, A, "2015")) << "the current year gets no balance row";

    // B used no leave, so all 20 days are left. The amount comes out right only if the
    // left-aligned 630.00 was read as one amount.
    const NachOtpRow* b2001 = find(rows, B, "2001");
    ASSERT_TRUE(b2001);
    EXPECT_DOUBLE_EQ(b2001->Suma, 600.00); // 630 / 21 × 20
    EXPECT_DOUBLE_EQ(b2001->pct.PnsL, 5.8) << "2001: pension 29, employee share 20 %";
    EXPECT_DOUBLE_EQ(b2001->pct.PnsR, 23.2);
    EXPECT_DOUBLE_EQ(b2001->pct.UpfR, 0);

    EXPECT_FALSE(find(rows, C, "2014")) << "insured kind 05";
    // 10 due less 12 used is below zero, and such a year gets no row.
    EXPECT_FALSE(find(rows, D, "2014")) << "no days left";

    // The old left-aligned amount was put right-aligned.
    bool repaired = false;
    // Looks in the annual table itself: building the register also rewrites the old row there.
    for (const auto& r : m_firm.rows("zDodGod"))
        if (sameKey(r.get("Egn").asText(), B))
            repaired = text::trimRight(r.get("GodDatN").asText()) == "     630.00";
    EXPECT_TRUE(repaired);

    EXPECT_FALSE(CreatOtp(m_firm.path(), {2015, &m_kinds, "024,"})) << "an existing register is kept";
    EXPECT_EQ(readRegister(m_firm.path()).size(), 3u);
}

TEST_F(Register, RowsMoveWithTheEmployment)
{
    ASSERT_TRUE(CreatOtp(m_firm.path(), {2015, &m_kinds, "024,"}));
    EXPECT_EQ(moveRegisterRows(m_firm.path(), A, "", "_4"), 0) << "a register not yet keyed by unit";

    // This register is filled by hand so that its rows carry unit keys.
    FirmFolder keyed;
    data::createTable(keyed.path(), data::tableDef("NachOtp")).close();
    auto add = [&](const char* egn, const char* god, const char* unit) {
        NachOtpRow r;
        r.Egn = egn;
        r.God = god;
        r.zParent = unit;
        r.DniOtp = 5;
        appendRegisterRow(keyed.path(), r);
    };
    add(A, "2013", "_1");
    add(A, "2014", "_1");
    add(A, "2014", "_12"); // another employment of the same person
    add(B, "2014", "_1");
    add(B, "2012", "_2");

    // Person and unit must both match: A's two rows of "_1" move, while "_12" and B's "_1" stay.
    // The second call finds nothing left. rekeyRegisterUnit takes no person and goes by the unit
    // alone.
    EXPECT_EQ(moveRegisterRows(keyed.path(), A, "_1", "_4"), 2);
    EXPECT_EQ(moveRegisterRows(keyed.path(), A, "_1", "_4"), 0);
    EXPECT_EQ(rekeyRegisterUnit(keyed.path(), "_2", "_5"), 1);
    EXPECT_EQ(rekeyRegisterUnit(keyed.path(), "_", "_9"), 0) << "a key never matches a longer one";
    std::vector<std::string> units;
    for (const auto& e : readRegister(keyed.path()))
        units.emplace_back(text::trimRight(e.row.zParent));
    // The rows keep their places in the file; only the keys in them differ.
    EXPECT_EQ(units, (std::vector<std::string>{"_4", "_4", "_12", "_1", "_5"}));
    EXPECT_EQ(readRegister(keyed.path())[0].row.DniOtp, 5) << "only the unit key changes";
}

TEST_F(Register, RemainingDaysOfALeaveYear)
{
    EXPECT_EQ(remainingLeaveDays(m_firm.path(), A, "2014"), 0) << "no register file";
    ASSERT_TRUE(CreatOtp(m_firm.path(), {2015, &m_kinds, "024,"}));
    // The balance gives 20 − 12, and the row of use in 2015 takes off 3 more.
    EXPECT_EQ(remainingLeaveDays(m_firm.path(), A, "2014"), 20 - 12 - 3);
    EXPECT_EQ(remainingLeaveDays(m_firm.path(), A + std::string(""), "2013"), 0);

    NachOtpRow due;
    due.Egn = C;
    due.God = "2012";
    due.DniOtp = 15;
    appendRegisterRow(m_firm.path(), due);
    // The copy brings the person and leave year along; its due days are cleared so that the 15
    // stand on the balance row alone. The uses of 10 + 8 exceed them by 3, and the result stops at
    // 0.
    NachOtpRow use = due;
    use.DniOtp = 0;
    use.vGod = "2013";
    use.vMes = " 2";
    use.DniRazh = 10;
    appendRegisterRow(m_firm.path(), use);
    use.vMes = " 5";
    use.DniRazh = 8;
    appendRegisterRow(m_firm.path(), use);
    EXPECT_EQ(remainingLeaveDays(m_firm.path(), C, "2012"), 0) << "not -3";
}

TEST(LeaveAverage, IzcSrGot)
{
    // The better of two hourly rates is multiplied by the daily hours: at 4 hours 1000 / 20 / 4 =
    // 12.5, times 4 is 50 again. The hourly minimum is rounded to six decimals first: 3.333333 × 8
    // = 26.666664, and an unrounded 26.666667 would miss the 1e-9 tolerance.
    const struct {
        const char* what;
        double rabD, otrD, brut, hours, minWage, expected;
    } cases[] = {
        // hourly gross 1000 / 20 / 8 = 6.25 beats the hourly minimum 560 / 21 / 8 = 3.333333
        {"8 hours", 21, 20, 1000, 8, 560, 50.00},
        {"4 hours", 21, 20, 1000, 4, 560, 50.00},
        {"the minimum wins", 21, 20, 400, 8, 560, 3.333333 * 8},
        {"no days worked: the minimum", 21, 0, 1000, 8, 560, 3.333333 * 8},
        {"no hours", 21, 20, 1000, 0, 560, 0},
        {"no base month", 0, 0, 0, 8, 560, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(IzcSrGot(c.minWage, c.rabD, c.otrD, c.brut, c.hours), c.expected, 1e-9) << c.what;
}

TEST(ClosingPercents, SplitByDeductionsFrom2009AndByTheProfileBefore)
{
    const MonthPercents m{.ProcFrz = 17.8, .ProcOzm = 3.5, .ProcPkb = 1.0, .ProcZzo = 8, .ProcUpf = 5,
                          .ProcTzp = 0.7, .ProcZd1 = 12, .ProcZd2 = 0};
    // The employee parts are the deductions themselves, and the employer gets the rest: 17.8 − 7.9
    // = 9.9. Sickness and unemployment have one common deduction, shared out by their percentages:
    // 1.4 × 3.5 / 4.5 = 1.0889 and 1.4 × 1 / 4.5 = 0.3111.
    const auto p = closingPercents(2015, m, {.pension = 7.9, .health = 3.2, .upf = 2.2, .ozmAndPkb = 1.4}, 0);
    EXPECT_DOUBLE_EQ(p.PnsL, 7.9);
    EXPECT_NEAR(p.PnsR, 9.9, 1e-12);
    EXPECT_NEAR(p.OzmL, 3.5 * 1.4 / 4.5, 1e-12);
    EXPECT_NEAR(p.OzmL + p.OzmR, 3.5, 1e-12);
    EXPECT_NEAR(p.PkbL, 1.0 * 1.4 / 4.5, 1e-12);
    EXPECT_NEAR(p.ZzoR, 4.8, 1e-12);
    EXPECT_NEAR(p.UpfR, 2.8, 1e-12);
    EXPECT_DOUBLE_EQ(p.Tzp, 0.7);
    EXPECT_DOUBLE_EQ(p.ZD1, 12);

    // For 2008 the last argument is the employer's share and no deductions are needed: 17.8 × 0.65
    // = 11.57, which leaves 6.23 to the employee.
    const auto old = closingPercents(2008, m, {}, 0.65);
    EXPECT_NEAR(old.PnsR, 17.8 * 0.65, 1e-12);
    EXPECT_NEAR(old.PnsL, 17.8 * 0.35, 1e-12);
    EXPECT_NEAR(old.ZzoR, 8 * 0.65, 1e-12);
}

} // namespace
} // namespace kb::calendar
