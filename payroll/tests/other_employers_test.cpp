// The annual-taxation register rows of an employment as the other employers'
// dialog reads and writes them, on real tables of a firm made from the
// template, and the checks of a row's period.

#include <gtest/gtest.h>

#include "data/table_access.h"
#include "frame/users.h"
#include "frame/zpbl.h"
#include "payroll/other_employers.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;

// Each Register test starts from its own template firm, puts raw rows into zDodGod, works through
// an AnnualRegister bound to one Egn and one unit, then reads the table back. A save runs from
// find, or from an AnnualRow built by hand, to store, which takes the month worked as arguments
// and the month of payment from the row. The rights and the archived mark live in the firm's
// shared z(), so a test sets them before it calls store. The last test needs no firm and calls
// plain functions on literals.
constexpr const char* Egn = "8001010000";

class Register : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test dereferences firm
        // while it is still null.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        firm = templateFirm(december2026());
    }
    void addRow(const data::Changes& c) { appendRow(firm->folder(), "zDodGod", c); }
    std::vector<data::Record> rows() { return tableRows(firm->folder(), "zDodGod"); }
    // Each call builds a new register over the same z(), which lets one test compare two units.
    // The "01" is the value a save puts in VidOsig.
    AnnualRegister of(const char* unit) { return AnnualRegister(firm->z(), Egn, unit, "01"); }

    std::unique_ptr<Firm> firm;
};

// Trimmed, because character fields may carry padding; where the padding itself matters, the tests
// read the field directly.
std::string textOf(const data::Record& r, const char* f)
{
    return std::string(text::trim(r.get(f).asText()));
}

TEST_F(Register, AnAccumulatedRowIsShownAndItsSaveKeepsTheAnnualItems)
{
    // As the month's accumulation writes it: the month's row, then the advance
    // row of the same month worked, and a row of the other employment '_12'.
    addRow({{"Egn", Value(Egn)}, {"Zveno", Value("_1")}, {"ZaGod", Value("2026")}, {"ZaMes", Value("11")},
            {"God", Value("2026")}, {"Mes", Value("12")}, {"OblDoh", Value(1200.5)}, {"DodMes", Value(120.05)},
            {"GodPer", Value("001 50")}, {"GodDatN", Value("    1200.50")}, {"Nach", Value(1.0)}});
    // Same month worked as the row above and only Mes differs, so find(2026, 11) has two
    // candidates and must return the first, with Mes 12.
    addRow({{"Egn", Value(Egn)}, {"Zveno", Value("_1")}, {"ZaGod", Value("2026")}, {"ZaMes", Value("11")},
            {"God", Value("2026")}, {"Mes", Value("11")}, {"OblDoh", Value(300.0)}});
    // '_12' begins with '_1', so a comparison by prefix would mix the two employments.
    addRow({{"Egn", Value(Egn)}, {"Zveno", Value("_12")}, {"ZaGod", Value("2025")}, {"ZaMes", Value(" 3")},
            {"God", Value("2025")}, {"Mes", Value(" 4")}, {"OblDoh", Value(99.0)}});

    AnnualRegister reg = of("_1");
    // Two rows of 2026 give the year once.
    EXPECT_EQ(reg.workedYears(), (std::vector<std::string>{"2026"}));
    EXPECT_EQ(of("_12").workedYears(), (std::vector<std::string>{"2025"}));
    EXPECT_FALSE(reg.find(2025, 3)) << "the other employment's row";
    std::optional<AnnualRow> row = reg.find(2026, 11);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->God, "2026");
    EXPECT_EQ(row->Mes, 12);
    EXPECT_DOUBLE_EQ(row->amounts[0], 1200.5);
    EXPECT_DOUBLE_EQ(row->amounts[2], 120.05);

    row->amounts[1] = 450; // OblDr
    row->amounts[19] = 10; // DobD50
    // The row still carries the recno that find gave it, so store rewrites that record and the
    // count stays at 3.
    ASSERT_TRUE(reg.store(2026, 11, *row));
    const std::vector<data::Record> after = rows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_DOUBLE_EQ(after[0].get("OblDr").asNumber(), 450);
    EXPECT_DOUBLE_EQ(after[0].get("DobD50").asNumber(), 10);
    // These were seeded and never edited here; a save that rebuilt the record from the dialog's
    // amounts would lose them.
    EXPECT_EQ(textOf(after[0], "GodPer"), "001 50");
    EXPECT_EQ(textOf(after[0], "GodDatN"), "1200.50");
    EXPECT_DOUBLE_EQ(after[0].get("Nach").asNumber(), 1);
    EXPECT_EQ(textOf(after[0], "VidOsig"), "01");
    // The advance row and the other employment's row as they were.
    EXPECT_DOUBLE_EQ(after[1].get("OblDoh").asNumber(), 300);
    // Would be 450 if store picked its target by month worked instead of by record.
    EXPECT_DOUBLE_EQ(after[1].get("OblDr").asNumber(), 0);
    EXPECT_EQ(textOf(after[1], "Mes"), "11");
    EXPECT_DOUBLE_EQ(after[2].get("OblDoh").asNumber(), 99);
}

TEST_F(Register, AMonthWithoutARowInsertsOneAndClearsTheArchivedMark)
{
    {
        // The inner block ends the life of t before store changes the same table.
        auto t = data::openTable(firm->folder(), "zCnfg");
        data::replaceFields(t, data::readRows(t).front().recno, {{"c_Prik", Value(true)}});
    }
    // The mark is held twice, in zCnfg and in oOb; both are set so that the clearing of each can
    // be seen.
    firm->z().oOb->Prik = true;
    AnnualRegister reg = of("_12");
    ASSERT_FALSE(reg.find(2026, 3));
    // With recno left at its default, store inserts a record.
    AnnualRow row;
    row.God = "2026";
    row.Mes = 3;
    row.amounts[18] = 25; // DobD10
    ASSERT_TRUE(reg.store(2026, 3, row));
    const std::vector<data::Record> after = rows();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(textOf(after[0], "Zveno"), "_12");
    // Compared untrimmed: month 3 is stored right-aligned in two characters, as " 3".
    EXPECT_EQ(after[0].get("ZaMes").asText(), " 3");
    EXPECT_EQ(after[0].get("Mes").asText(), " 3");
    EXPECT_DOUBLE_EQ(after[0].get("DobD10").asNumber(), 25);
    EXPECT_TRUE(text::trim(after[0].get("GodPer").asText()).empty());
    EXPECT_FALSE(firm->z().oOb->Prik);
    auto cnfg = data::openTable(firm->folder(), "zCnfg");
    EXPECT_FALSE(data::readRows(cnfg).front().record.get("c_Prik").asLogical());
    EXPECT_FALSE(of("_1").find(2026, 3)) << "'_1' never reads the row of '_12'";
    // A second save of the same row updates it.
    row.recno = reg.find(2026, 3)->recno;
    row.amounts[18] = 30;
    ASSERT_TRUE(reg.store(2026, 3, row));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_DOUBLE_EQ(rows()[0].get("DobD10").asNumber(), 30);
}

TEST_F(Register, WithoutTheRightNothingIsWritten)
{
    // Both are needed to refuse the save: no full access, and a list of rights holding just this
    // one entry.
    firm->z().FullDos = false;
    firm->z().wrDosPot = {"ZZMI"};
    AnnualRow row;
    row.God = "2026";
    row.Mes = 3;
    EXPECT_FALSE(of("_1").store(2026, 3, row));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(firm->prompter.last().text, frame::MsgNoRights);
}

TEST(OtherEmployers, PeriodChecksCaptionsAndLimits)
{
    // An empty error means the period is accepted. Year 0 counts as earlier than 2026, so it gives
    // the same message as a payment made too early; 2027 with month 0 passes the order of years
    // and fails as incomplete.
    struct Case {
        const char* what;
        int zaGod, zaMes, god, mes;
        std::optional<std::string_view> error;
    } cases[] = {
        {"paid in the month worked", 2026, 5, 2026, 5, std::nullopt},
        {"paid a month later, across the year", 2025, 12, 2026, 1, std::nullopt},
        {"paid a month before", 2026, 5, 2026, 4, MsgPaidBeforeWorked},
        {"no payment year", 2026, 5, 0, 5, MsgPaidBeforeWorked},
        {"no payment month in a later year", 2026, 5, 2027, 0, MsgPeriodIncomplete},
    };
    for (const Case& c : cases)
        EXPECT_EQ(annualPeriodError(c.zaGod, c.zaMes, c.god, c.mes), c.error) << c.what;

    EXPECT_EQ(donationsCaption(2006), "Дарения 10%:");
    EXPECT_EQ(donationsCaption(2007), "Дарения 5%:");
    // The width includes the decimal point: 8 less the point and 2 decimals leaves 5 whole digits,
    // and 11 leaves 8.
    EXPECT_DOUBLE_EQ(fieldLimit("zMesIzm", "DrOblDoh"), 99999.99) << "N(8,2)";
    EXPECT_DOUBLE_EQ(fieldLimit("zMesIzm", "DrDobO"), 99999999.99) << "N(11,2)";
}

} // namespace
} // namespace kb::payroll::test
