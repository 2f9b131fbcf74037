// The closing of December 2025 into January 2026 converts the carried
// amounts into euro once; the figures are worked by hand at 1.95583.

#include "monthcycle/euro_crossing.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/month_close.h"
#include "monthcycle/tests/close_fixture.h"
#include "monthcycle/tests/dying_io.h"
#include "payroll/item_string.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/leftovers.h"
#include "platform/text.h"

namespace kb::monthcycle {
namespace {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Person;
using payroll::test::ymd;
using test::filesOf;
using test::RecordingHost;
using test::rows;

// A loan of the firm's own, kept from month to month: the balance left (047,
// column 5) and the instalment (053, column 6), which the kind deducts.
const char* const LoanKind = "070";

payroll::test::Period december2025()
{
    payroll::test::Period p;
    p.year = 2025;
    p.month = 12;
    p.MinZapl = 1077;
    p.ZoMin = 1077;
    p.ZoMax = 4130;
    return p;
}

// Three employments: one above the 2025 ceiling, one with a standing
// deduction and a loan, one on leave from 22 December 2025 to 9 January 2026.
std::vector<Person> threePersons()
{
    Person high = test::employee("8001010000");
    high.osnZap = 5000;
    Person loan = test::employee("8102020000");
    loan.osnZap = 2000;
    loan.aku.push_back(line(" 56", {{6, Value(100.0)}}));
    loan.aku.push_back(line(LoanKind, {{5, Value(1500.0)}, {6, Value(150.0)}}));
    Person leave = test::employee("8203030000");
    leave.osnZap = 900;
    leave.akn.push_back(payroll::test::absence("020", 12, ymd(2025, 12, 22), ymd(2026, 1, 9),
                                               {{7, Value(42.857143)}, {12, Value(21.0)}}));
    return {high, loan, leave};
}

// Runs `run` in a child process whose I/O dies at its planned write: true
// when the child died there.
bool diesMidway(const std::function<void()>& run)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            run();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == test::DyingIo::ExitCode;
}

class EuroCrossing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
    }
    Firm& open()
    {
        m_firm = std::make_unique<Firm>(december2025());
        m_firm->useTemplate(Firm::builtTemplate());
        m_firm->open();
        addLoanKind(*m_firm);
        auto cnfg = data::openTable(m_firm->folder(), "zCnfg");
        data::replaceFields(cnfg, data::readRows(cnfg).front().recno, {{"c_GlDete", Value(100.0)}});
        for (const Person& p : threePersons())
            m_firm->storePerson(p);
        m_firm->buildCursor();
        return *m_firm;
    }
    static void addLoanKind(Firm& f)
    {
        {
            auto t = data::openTable(f.folder(), "zRekwU");
            data::Record r(data::fieldsOf(t));
            r.set("zrKod", Value(std::string(LoanKind)));
            r.set("zrVid", Value(std::string(LoanKind)));
            r.set("zrIme", Value(std::string("Кредит")));
            r.set("zrAtrib", Value(std::string("ROUND(zFormc.oSm.Izpl,2)")));
            r.set("zrVhPol", Value(std::string("047053")));
            r.set("zrPrik", Value(std::string("1")));
            data::appendRecord(t, r);
        }
        frame::ZFormc& z = f.z();
        z.oU = std::make_shared<frame::RekU>(z);
        z.oU->Init();
        z.oSm = std::make_shared<payroll::ObstSum>(z);
    }
    // The employment's stored line of the kind on the side, after the closing.
    payroll::Line stored(std::string_view egn, payroll::Side side, std::string_view code)
    {
        const data::Record r = m_firm->storedRow(egn, "_1");
        payroll::StoredItems s;
        s.Broj_N = static_cast<int>(r.get("Broj_N").asNumber());
        s.Broj_U = static_cast<int>(r.get("Broj_U").asNumber());
        s.VhodPera = r.get("VhodPera").asText();
        s.PeraDatN = r.get("PeraDatN").asText();
        s.PeraDtN1 = r.get("PeraDtN1").asText();
        s.PeraDatU = r.get("PeraDatU").asText();
        s.PeraDtU1 = r.get("PeraDtU1").asText();
        const payroll::Unpacked u = payroll::unpackItems(s, m_firm->z().oSm->layouts());
        EXPECT_EQ(u.error, "");
        for (const payroll::Line& l : side == payroll::Side::Accruals ? u.Akn : u.Aku)
            if (text::trim(l.code()) == text::trim(code))
                return l;
        ADD_FAILURE() << egn << " has no line " << code;
        return {};
    }
    double salary(std::string_view egn)
    {
        for (const data::Record& r : rows(m_firm->folder(), "zPerson"))
            if (text::trim(r.get("zpEgn").asText()) == egn)
                return r.get("zpOsnZap").asNumber();
        ADD_FAILURE() << "no employment of " << egn;
        return 0;
    }

    // The firm closed into January 2026 as a release without the conversion
    // leaves it: December's salaries and child allowance, no mark.
    Firm& closedUnconverted()
    {
        Firm& f = open();
        f.prompter.script({Answer::Yes});
        EXPECT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
        setSalaries({{"8001010000", 5000}, {"8102020000", 2000}, {"8203030000", 900}});
        auto cnfg = data::openTable(f.folder(), "zCnfg");
        data::replaceFields(cnfg, data::readRows(cnfg).front().recno,
                            {{"c_GlDete", Value(100.0)}, {std::string(EuroMarkField), Value(std::string("   "))}});
        f.z().oOb->Init();
        return f;
    }
    void setSalaries(const std::vector<std::pair<std::string, double>>& salaries)
    {
        auto t = data::openTable(m_firm->folder(), "zPerson");
        for (const auto& r : data::readRows(t))
            for (const auto& [egn, amount] : salaries)
                if (text::trim(r.record.get("zpEgn").asText()) == egn)
                    data::replaceFields(t, r.recno, {{"zpOsnZap", Value(amount)}});
    }

    std::unique_ptr<Firm> m_firm;
    RecordingHost host;
};

TEST_F(EuroCrossing, DecemberIntoJanuaryConvertsEveryCarriedAmountOnce)
{
    Firm& f = open();
    f.prompter.script({Answer::Yes});
    ASSERT_EQ(closeMonth(f.z(), host), CloseResult::Closed);
    EXPECT_TRUE(euroConverted(f.folder()));

    // Pay goes up to the cent whenever the third decimal is above 0:
    // 5000 / 1.95583 = 2556.4594, 2000 / 1.95583 = 1022.5838, 900 / 1.95583 = 460.1627.
    EXPECT_DOUBLE_EQ(salary("8001010000"), 2556.46);
    EXPECT_DOUBLE_EQ(salary("8102020000"), 1022.59);
    EXPECT_DOUBLE_EQ(salary("8203030000"), 460.17);
    // Deductions by the general rule: 100 / 1.95583 = 51.1292; the loan's
    // instalment 150 -> 76.6938, its balance 1500 -> 766.9378.
    EXPECT_DOUBLE_EQ(stored("8102020000", payroll::Side::Deductions, " 56").number(6), 51.13);
    const payroll::Line loan = stored("8102020000", payroll::Side::Deductions, LoanKind);
    EXPECT_DOUBLE_EQ(loan.number(5), 766.94);
    EXPECT_DOUBLE_EQ(loan.number(6), 76.69);
    // The leave carried into January keeps its days; its daily average of the
    // December base, 42.857143 / 1.95583 = 21.9125093, goes up at six decimals.
    const payroll::Line leave = stored("8203030000", payroll::Side::Accruals, "020");
    EXPECT_DOUBLE_EQ(leave.number(7), 21.912510);
    EXPECT_EQ(leave.date(10), ymd(2026, 1, 9));

    // The firm's own child allowance by the general rule.
    EXPECT_DOUBLE_EQ(rows(f.folder(), "zCnfg").front().get("c_GlDete").asNumber(), 51.13);

    // December's snapshot stays in leva.
    for (const data::Record& r : rows(f.folder(), "AllPerson"))
        if (text::trim(r.get("zpEgn").asText()) == "8102020000")
            EXPECT_DOUBLE_EQ(r.get("zpOsnZap").asNumber(), 2000.0);

    // January computed in euro, with the year's figures as its upgrade sets
    // them (minimum wage 620.20, ceiling 2111.64).
    {
        auto cnfg = data::openTable(f.folder(), "zCnfg");
        data::replaceFields(cnfg, data::readRows(cnfg).front().recno,
                            {{"c_MinZapl", Value(620.20)}, {"c_ZoMin", Value(620.20)}, {"c_ZoMax", Value(2111.64)}});
    }
    f.z().oOb->Init();
    f.buildCursor();
    auto amountOf = [&](const std::vector<payroll::Line>& lines, std::string_view code) {
        for (const payroll::Line& l : lines)
            if (text::trim(l.code()) == text::trim(code))
                return l.amount();
        ADD_FAILURE() << "no line " << code;
        return 0.0;
    };
    // Above the ceiling in 2025 (5000 > 4130) and in 2026 (2556.46 > 2111.64).
    ASSERT_TRUE(f.select("8001010000", "_1"));
    EXPECT_DOUBLE_EQ(f.sm().NachisSt, 2556.46);
    EXPECT_DOUBLE_EQ(f.sm().KzoOb, 2111.64);
    // 1022.59 at the 2026 rates of the employee: pension 6.58 % = 67.29,
    // supplementary 2.2 % = 22.50, health 3.2 % = 32.72, sickness and
    // unemployment 1.8 % = 18.41; tax 10 % of 1022.59 - 140.92 = 88.17; the
    // standing deduction 51.13 and the loan's instalment 76.69.
    ASSERT_TRUE(f.select("8102020000", "_1"));
    EXPECT_DOUBLE_EQ(f.sm().NachisSt, 1022.59);
    const struct {
        const char* code;
        double amount;
    } deductions[] = {{" 50", 67.29}, {" 52", 22.50}, {" 55", 32.72}, {" 58", 18.41},
                      {" 60", 88.17}, {" 56", 51.13}, {LoanKind, 76.69}};
    for (const auto& d : deductions)
        EXPECT_DOUBLE_EQ(amountOf(f.sm().Aku, d.code), d.amount) << d.code;
    // 15 of January's 20 working days worked: 460.17 x 15 / 20 = 345.13; the
    // 5 days of leave at 21.912510 = 109.56.
    ASSERT_TRUE(f.select("8203030000", "_1"));
    EXPECT_DOUBLE_EQ(amountOf(f.sm().Akn, "001"), 345.13);
    EXPECT_DOUBLE_EQ(amountOf(f.sm().Akn, "020"), 109.56);

    // A second conversion finds the mark and converts nothing.
    const auto converted = filesOf(f.folder());
    const EuroConversion again = convertFirmToEuro(f.z());
    EXPECT_EQ(again.amounts, 0);
    EXPECT_EQ(filesOf(f.folder()), converted);
}

TEST_F(EuroCrossing, AKilledConversionIsPutBackByteForByte)
{
    long total = 0;
    {
        Firm& f = open();
        auto io = std::make_shared<test::DyingIo>(-1);
        CloseOptions o;
        o.io = io;
        f.prompter.script({Answer::Yes});
        ASSERT_EQ(closeMonth(f.z(), host, o), CloseResult::Closed);
        total = io->writes();
        m_firm.reset();
    }
    // The conversion makes the last writes before the new period: kill in them.
    for (long k = total - 24; k < total; k += 3) {
        SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(total));
        Firm& f = open();
        const auto before = filesOf(f.folder());
        ASSERT_TRUE(diesMidway([&] {
            f.prompter.script({Answer::Yes});
            CloseOptions o;
            o.io = std::make_shared<test::DyingIo>(k);
            closeMonth(f.z(), host, o);
        }));
        kb::test::RecordingPrompter prompter;
        ASSERT_TRUE(repairInterruptedClose(f.folder(), prompter));
        dbf::removeLeftovers(f.folder());
        EXPECT_EQ(filesOf(f.folder()), before);
        EXPECT_FALSE(euroConverted(f.folder()));
    }
}

TEST_F(EuroCrossing, AFirmClosedIntoJanuaryUnconvertedIsConvertedAtItsOpeningOnly)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, double>> salaries; // over December's
        bool withoutDecember;                                 // a firm made in 2026
        bool converts;
        double salary; // of 8102020000 after the opening
    } cases[] = {
        {"as the earlier release left it", {}, false, true, 1022.59},
        // 2100 / 1.95583 = 1073.7129: up to the cent.
        {"one salary raised in leva", {{"8102020000", 2100}}, false, true, 1073.72},
        {"converted by hand", {{"8001010000", 2556.46}, {"8102020000", 1022.59}, {"8203030000", 460.17}}, false,
         false, 1022.59},
        {"made in 2026", {}, true, false, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Firm& f = closedUnconverted();
        setSalaries(c.salaries);
        if (c.withoutDecember) {
            auto t = data::openTable(f.folder(), "AllPerson");
            for (const auto& r : data::readRows(t))
                t.remove(r.recno);
        }
        const std::size_t shown = f.prompter.shown().size();
        EXPECT_EQ(convertLateCrossing(f.z()), c.converts ? LateCrossing::Converted : LateCrossing::None);
        EXPECT_DOUBLE_EQ(salary("8102020000"), c.salary);
        EXPECT_EQ(euroConverted(f.folder()), c.converts);
        if (!c.converts) {
            EXPECT_EQ(f.prompter.shown().size(), shown);
            continue;
        }
        EXPECT_EQ(f.prompter.last().text, MsgEuroConvertedLate);
        EXPECT_DOUBLE_EQ(salary("8001010000"), 2556.46);
        EXPECT_DOUBLE_EQ(rows(f.folder(), "zCnfg").front().get("c_GlDete").asNumber(), 51.13);
        EXPECT_DOUBLE_EQ(f.z().oOb->GlDete, 51.13);
        EXPECT_FALSE(closeInterrupted(f.folder()));
        EXPECT_TRUE(fs::exists(f.folder() / std::string(EuroBackupFolder) / "ZPERSON.DBF"));
        // The next opening finds the mark.
        EXPECT_EQ(convertLateCrossing(f.z()), LateCrossing::None);
        EXPECT_DOUBLE_EQ(salary("8102020000"), c.salary);
    }
}

TEST_F(EuroCrossing, AnOpeningsConversionKilledIsPutBackAndMadeAgain)
{
    long total = 0;
    {
        closedUnconverted();
        auto io = std::make_shared<test::DyingIo>(-1);
        ASSERT_EQ(convertLateCrossing(m_firm->z(), io), LateCrossing::Converted);
        total = io->writes();
        m_firm.reset();
    }
    Firm& f = closedUnconverted();
    const auto before = filesOf(f.folder());
    ASSERT_TRUE(diesMidway([&] { convertLateCrossing(f.z(), std::make_shared<test::DyingIo>(total - 3)); }));
    kb::test::RecordingPrompter prompter;
    ASSERT_TRUE(repairInterruptedClose(f.folder(), prompter));
    EXPECT_EQ(prompter.last().text, MsgEuroInterrupted);
    dbf::removeLeftovers(f.folder());
    EXPECT_EQ(filesOf(f.folder()), before);
    EXPECT_EQ(convertLateCrossing(f.z()), LateCrossing::Converted);
    EXPECT_DOUBLE_EQ(salary("8102020000"), 1022.59);
}

} // namespace
} // namespace kb::monthcycle
