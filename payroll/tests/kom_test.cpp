// The client's real salaries on a firm made from the template: the real
// salary for the worked days, the card and cash split, the two modes of the
// trip allowance, what the page stores and rewrites, and the lists' cursor.

#include <gtest/gtest.h>

#include <fstream>

#include "data/table_access.h"
#include "frame/users.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/kom_salary.h"
#include "payroll/kom_store.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;
namespace fs = std::filesystem;

// Builds an employment with one accrual and five deductions. The two-digit deduction codes carry a
// leading space, so they are three characters wide like '001'. `month` holds field values for the
// stored month row, which is how the tests preset RealZapl or Kom_Den.
Person employee(std::string egn, std::string parent, data::Changes month = {})
{
    Person p;
    p.egn = std::move(egn);
    p.parent = std::move(parent);
    p.percents = percents2024();
    p.month = std::move(month);
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return p;
}

class Kom : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so no test goes on to
        // dereference an empty m_firm.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
    }
    // A second call destroys the firm before it, so references taken earlier from sm(), z() or
    // open() must not be used afterwards.
    Firm& open(const std::vector<Person>& persons)
    {
        m_firm = Firm::withPersons(persons, december2026());
        return *m_firm;
    }
    ObstSum& sm() { return m_firm->sm(); }
    frame::ZFormc& z() { return m_firm->z(); }
    data::Record stored(const std::string& egn, const std::string& parent) { return m_firm->storedRow(egn, parent); }
    // Reads the mark from the table and not from the session's own state, so it shows what a save
    // really wrote.
    bool archived()
    {
        auto t = data::openTable(m_firm->folder(), "zCnfg");
        return data::readRows(t).front().record.get("c_Prik").asLogical();
    }
    // Sets the mark straight in the table. A test that expects archived() to be false after a save
    // calls this first, or the check would pass without the save doing anything.
    void setArchived()
    {
        auto t = data::openTable(m_firm->folder(), "zCnfg");
        data::replaceFields(t, data::readRows(t).front().recno, {{"c_Prik", Value(true)}});
    }
    // A card transfer of standard kind '955' paying `amount`, the account in
    // column 5 and a bank code in each of columns 6 and 7.
    void addCardTransfer(double amount)
    {
        Line l("955", "Превод по карта - Булбанк");
        l(5) = Value(std::string("BG80BNBG96611020345678"));
        l(6) = Value(std::string("BNBGBGSF"));
        l(7) = Value(std::string("66110203"));
        l(20) = Value(amount);
        // The list and its count are separate fields, so Broj_U has to be brought in line after
        // the push.
        sm().Aku.push_back(l);
        sm().Broj_U = static_cast<int>(sm().Aku.size());
    }
    // The month's figures as the real-salary formula reads them.
    void month(double rabDni, double firstGroupDays, double secondGroup)
    {
        sm().RabDni = rabDni;
        // Both arrays are refilled with zeros before one element of each is set, so no figure from
        // a previous case leaks into the next. The days go to element 0 and the benefit to element
        // 1.
        sm().aNoiDn.assign(4, 0.0);
        sm().aNoiSt.assign(4, 0.0);
        sm().aNoiDn[0] = firstGroupDays;
        sm().aNoiSt[1] = secondGroup;
    }

    std::unique_ptr<Firm> m_firm;
};

TEST_F(Kom, RealSalaryForTheWorkedDays)
{
    struct Case {
        const char* name;
        double real, rabDni, days, secondGroup, line103;
        // The second case is 1000 / 20 * 10 + 150 = 650. In the third the '103' line takes the 150
        // out again, leaving 500. A real salary of 0 gives 0 and not the bare benefit, while 0
        // working days drop just the quotient and leave 150.
        double expected;
    } cases[] = {
        {"the whole month", 1000, 20, 20, 0, 0, 1000.00},
        {"half the days and a benefit", 1000, 20, 10, 150, 0, 650.00},
        {"the benefit only from '103' lines", 1000, 20, 10, 150, 150, 500.00},
        {"no real salary, whatever the benefits", 0, 20, 10, 150, 0, 0.00},
        {"no working days: the quotient counts 0", 1000, 0, 10, 150, 0, 150.00},
        // 1234.56 / 21 * 13 = 764.2514... rounded
        {"rounded to the cent", 1234.56, 21, 13, 0, 0, 764.25},
    };
    open({employee("8001010000", "_1")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting again discards the '103' line that an earlier case pushed. Without it the case
        // with no working days would come to 150 - 150 = 0 instead of 150.
        ASSERT_TRUE(m_firm->select("8001010000", "_1"));
        month(c.rabDni, c.days, c.secondGroup);
        if (c.line103) {
            Line l("103", "Командировъчни");
            // Column 20 holds the line's amount, the figure that is set against the benefit.
            l(20) = Value(c.line103);
            sm().Akn.push_back(l);
            sm().Broj_N = static_cast<int>(sm().Akn.size());
        }
        EXPECT_DOUBLE_EQ(Dunel_Rzp(z(), c.real), c.expected);
    }
}

TEST_F(Kom, TheFourFunctionsWithAndWithoutACardTransfer)
{
    open({employee("8001010000", "_1", {{"RealZapl", Value(1000.0)}})});
    frame::ZPbl& ob = *z().oOb;
    // Runs the text through the firm's expression evaluator with the sheet's variables, so the
    // tests also cover the names and default arguments that formulas use, beyond the direct C++
    // calls.
    auto eval = [&](std::string_view text) {
        auto& host = frame::expressions(z());
        return host.evaluator().evaluate(text, host.environment(&sm().variables()));
    };
    // Without one: the accrued minus the deducted total, blanks.
    EXPECT_DOUBLE_EQ(Dunel_izp(z()), sm().NachisSt - sm().UdrSt);
    // The account comes back as 10 blanks and the bank code as 8, not as empty strings, so a
    // caller that looks for a missing account has to trim first.
    EXPECT_EQ(Dunel_Ska(z()), std::string(10, ' '));
    EXPECT_EQ(Dunel_Bae(z()), std::string(8, ' '));
    // Dunel_Rzp defaults to the stored RealZapl.
    month(20, 20, 0);
    EXPECT_DOUBLE_EQ(eval("Dunel_Rzp()").asNumber(), 1000.00);
    // An explicit argument takes the place of the stored 1000. With 20 of 20 days worked and no
    // benefit the amount comes through unscaled, so the result shows which of the two was used.
    EXPECT_DOUBLE_EQ(eval("Dunel_Rzp(500)").asNumber(), 500.00);

    addCardTransfer(1234.5);
    EXPECT_DOUBLE_EQ(eval("Dunel_izp()").asNumber(), 1234.5);
    EXPECT_EQ(eval("Dunel_Ska()").asText(), "BG80BNBG96611020345678");
    // The flag picks the column of the transfer line: column 6 when it is set, column 7 when it is
    // not.
    ob.Iban = true;
    EXPECT_EQ(eval("Dunel_Bae()").asText(), "BNBGBGSF");
    ob.Iban = false;
    EXPECT_EQ(Dunel_Bae(z()), "66110203");
}

TEST_F(Kom, TheSplitIntoCardCashAndPayroll)
{
    open({employee("8001010000", "_1")});
    month(20, 20, 0); // the real salary for the worked days is the monthly one
    // With no card transfer on the sheet, the pay is the accrued total less the deducted one. It
    // is kept unrounded here because payrollPay is compared unrounded and payrollNoCard to the
    // cent.
    const double payrollPay = sm().NachisSt - sm().UdrSt;
    {
        SCOPED_TRACE("no card transfer");
        KomBoxes b;
        b.realMonthly = 1500;
        b.tripSum = 80;
        // payrollPay is left unset in the boxes on purpose: without an account the computation has
        // to fill it from the sheet.
        komCompute(z(), b, KomMode::Direct, 0);
        EXPECT_DOUBLE_EQ(b.payrollPay, payrollPay);
        EXPECT_TRUE(b.account.empty());
        EXPECT_EQ(b.card, 0);
        EXPECT_DOUBLE_EQ(b.payrollNoCard, roundHalfAway(payrollPay, 2));
        EXPECT_DOUBLE_EQ(b.difference, 80);
    }
    struct Case {
        const char* name;
        double realMonthly, realTrips;
        // First case: 1300 + 200 = 1500 real against 1200 on the payroll, so 1200 goes to the card
        // and 300 is cash. Second case: 1000 real is below 1200, so the card gets 1000, no cash is
        // left and 200 shows as the difference.
        double card, cash, difference;
    } cases[] = {
        // payroll total 1000.00 + 200.00 = 1200.00
        {"the real total above the payroll total", 1300, 200, 1200, 300, 0},
        {"the real total below it", 1000, 0, 1000, 0, 200},
        {"no real total: the payroll total to the card", 0, 0, 1200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KomBoxes b;
        // With an account present the computation keeps the payrollPay given here. The boxes can
        // therefore be filled by hand, without a transfer line on the sheet.
        b.account = "BG80BNBG96611020345678";
        b.payrollPay = 1000;
        b.realMonthly = c.realMonthly;
        b.realTrips = c.realTrips;
        b.tripSum = 200;
        komCompute(z(), b, KomMode::Direct, 0);
        EXPECT_DOUBLE_EQ(b.payrollTotal, 1200);
        EXPECT_DOUBLE_EQ(b.card, c.card);
        EXPECT_DOUBLE_EQ(b.cash, c.cash);
        EXPECT_DOUBLE_EQ(b.difference, c.difference);
        EXPECT_EQ(b.payrollNoCard, 0);
    }
}

TEST_F(Kom, TheLoadTakesTheCardTransferAndThePerDayModeItsDefault)
{
    // KomSum is 999, which is no product of the 8 stored days and the 25 used below, so the checks
    // can tell a sum that was kept from one that was computed.
    open({employee("8001010000", "_1",
                   {{"RealZapl", Value(1500.0)}, {"RealKom", Value(100.0)}, {"Kom_Den", Value(0.0)},
                    {"Dni_Kom_F", Value(8.0)}, {"KomSum", Value(999.0)}})});
    month(20, 20, 0);
    addCardTransfer(1200);
    // The firm-wide 25 is passed here too, but the direct mode leaves the stored 999 alone. The
    // real total is 1500 + 100 = 1600, and the pay is the 1200 of the transfer line.
    const KomBoxes direct = komLoad(z(), KomMode::Direct, 25);
    EXPECT_DOUBLE_EQ(direct.payrollPay, 1200);
    EXPECT_EQ(direct.account, "BG80BNBG96611020345678");
    EXPECT_DOUBLE_EQ(direct.realTotal, 1600);
    EXPECT_DOUBLE_EQ(direct.tripSum, 999);
    EXPECT_EQ(direct.days, 8) << "the direct mode keeps the stored days";
    // A direct load followed by no edit must compare equal to the stored row, or the page would
    // count as changed as soon as it opened.
    EXPECT_FALSE(komChanged(direct, KomStored::of(stored("8001010000", "_1"))));

    // A per-day amount of 0 takes the firm-wide one; the sum follows the days.
    const KomBoxes perDay = komLoad(z(), KomMode::PerDay, 25);
    EXPECT_DOUBLE_EQ(perDay.perDay, 25);
    // 8 days x 25 = 200, which makes the payroll total 1200 + 200 = 1400. All of it goes to the
    // card, and the remaining 1600 - 1400 = 200 is cash.
    EXPECT_DOUBLE_EQ(perDay.tripSum, 200);
    EXPECT_DOUBLE_EQ(perDay.payrollTotal, 1400);
    EXPECT_DOUBLE_EQ(perDay.daysNeeded, 16); // (1600 - 1200) / 25
    EXPECT_DOUBLE_EQ(perDay.card, 1400);
    EXPECT_DOUBLE_EQ(perDay.cash, 200);
    // The load alone makes the boxes differ from the row: the per-day amount went from 0 to 25 and
    // the sum from 999 to 200.
    EXPECT_TRUE(komChanged(perDay, KomStored::of(stored("8001010000", "_1"))));
}

TEST_F(Kom, TheSaveStoresTheFiveFieldsOfTheEmploymentOnly)
{
    // The same person is employed in '_1' and in '_12', and the first key is a prefix of the
    // second. A lookup by prefix would hit both rows.
    open({employee("8001010000", "_1"), employee("8001010000", "_12")});
    const data::Record other = stored("8001010000", "_12");
    setArchived();
    // The values follow the order RealZapl, RealKom, Kom_Den, Dni_Kom_F, KomSum. They all differ,
    // so two swapped fields would show in the checks.
    const KomStored v{1500.25, 300, 20, 7, 140};
    ASSERT_EQ(komSave(z(), v), KomStoreResult::Stored);
    const data::Record row = stored("8001010000", "_1");
    EXPECT_DOUBLE_EQ(row.get("RealZapl").asNumber(), 1500.25);
    EXPECT_DOUBLE_EQ(row.get("RealKom").asNumber(), 300);
    EXPECT_DOUBLE_EQ(row.get("Kom_Den").asNumber(), 20);
    EXPECT_DOUBLE_EQ(row.get("Dni_Kom_F").asNumber(), 7);
    EXPECT_DOUBLE_EQ(row.get("KomSum").asNumber(), 140);
    EXPECT_EQ(stored("8001010000", "_12"), other) << "a unit key never matches a longer one";
    EXPECT_FALSE(archived());
    // The rebuilt cursor holds what was stored.
    ASSERT_TRUE(m_firm->select("8001010000", "_1"));
    EXPECT_DOUBLE_EQ(KomStored::of((*z().wzPerson)[*z().wzPersonRow]).RealZapl, 1500.25);

    // A user barred from saving monthly changes stores nothing.
    setArchived();
    // Both settings are needed to bar the user: full access is switched off and the function is
    // put on the list of those denied.
    z().FullDos = false;
    z().wrDosPot = {std::string(frame::FnSaveMonth)};
    const data::Record before = stored("8001010000", "_1");
    EXPECT_EQ(komSave(z(), KomStored{1, 2, 3, 4, 5}), KomStoreResult::Refused);
    // Stops the test before last() is asked for a message that was not shown.
    ASSERT_FALSE(m_firm->prompter.shown().empty());
    EXPECT_EQ(m_firm->prompter.last().text, frame::MsgNoRights);
    EXPECT_EQ(stored("8001010000", "_1"), before);
    EXPECT_TRUE(archived());
}

TEST_F(Kom, AnotherUsersSaveInBetweenIsNotOverwritten)
{
    open({employee("8001010000", "_1")});
    {
        auto t = data::openTable(m_firm->folder(), "zMesIzm");
        // The table changes after open() has built the cursor, so the row no longer matches what
        // the session read. That mismatch is what makes the save refuse, even though RealKom is
        // not the field checked below.
        for (const data::Row& r : data::readRows(t))
            data::replaceFields(t, r.recno, {{"RealKom", Value(77.0)}});
    }
    EXPECT_EQ(komSave(z(), KomStored{1000, 0, 0, 0, 0}), KomStoreResult::Refused);
    EXPECT_EQ(m_firm->prompter.last().text, MsgStoredMeanwhile);
    EXPECT_DOUBLE_EQ(stored("8001010000", "_1").get("RealZapl").asNumber(), 0);
}

TEST_F(Kom, TheFirmWidePerDayAmountRewritesTheRowsThatFollowIt)
{
    // Two rows carry the firm-wide 20 and one has its own 18. Whether a row follows the firm is
    // judged by its stored Kom_Den being equal to the old amount.
    open({employee("7501010003", "_1", {{"Kom_Den", Value(20.0)}, {"Dni_Kom_F", Value(5.0)}, {"KomSum", Value(100.0)}}),
          employee("8001010000", "_2", {{"Kom_Den", Value(20.0)}, {"Dni_Kom_F", Value(3.0)}, {"KomSum", Value(60.0)}}),
          employee("8501010005", "_2", {{"Kom_Den", Value(18.0)}, {"Dni_Kom_F", Value(4.0)}, {"KomSum", Value(72.0)}})});
    writeKomNaDen(m_firm->folder(), 20);
    ASSERT_EQ(readKomNaDen(m_firm->folder()), 20.0);

    // Barred: the file and the rows as they were.
    z().FullDos = false;
    z().wrDosPot = {std::string(frame::FnSaveMonth)};
    // A refusal is an empty optional, which keeps it distinct from a change that found 0 rows to
    // rewrite.
    EXPECT_EQ(komChangePerDay(z(), 20, 25), std::nullopt);
    EXPECT_EQ(m_firm->prompter.last().text, frame::MsgNoRights);
    EXPECT_EQ(readKomNaDen(m_firm->folder()), 20.0);
    EXPECT_DOUBLE_EQ(stored("7501010003", "_1").get("Kom_Den").asNumber(), 20);

    z().FullDos = true;
    z().wrDosPot.clear();
    setArchived();
    // The result is the number of rows rewritten. Their sums follow from the days: 5 x 25 = 125
    // and 3 x 25 = 75, while the row at 18 keeps its 72.
    EXPECT_EQ(komChangePerDay(z(), 20, 25), 2);
    EXPECT_EQ(readKomNaDen(m_firm->folder()), 25.0);
    EXPECT_FALSE(archived());
    struct Row {
        const char* egn;
        const char* parent;
        double komDen, komSum;
    } rows[] = {{"7501010003", "_1", 25, 125}, {"8001010000", "_2", 25, 75}, {"8501010005", "_2", 18, 72}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.egn);
        const data::Record s = stored(r.egn, r.parent);
        EXPECT_DOUBLE_EQ(s.get("Kom_Den").asNumber(), r.komDen);
        EXPECT_DOUBLE_EQ(s.get("KomSum").asNumber(), r.komSum);
    }
}

TEST_F(Kom, TheListsCursor)
{
    Person noPay = employee("8501010005", "_2");
    noPay.akn.clear();
    // Like noPay this employment has no accrual line, but its stored real salary of 800 is enough
    // to put it on the list.
    Person realOnly = employee("7501010003", "_2", {{"RealZapl", Value(800.0)}});
    realOnly.akn.clear();
    open({employee("8001010000", "_1", {{"RealZapl", Value(2000.0)}, {"RealKom", Value(150.0)}}),
          employee("8001010000", "_12"), noPay, realOnly});
    {
        auto t = data::openTable(m_firm->folder(), "zTree");
        // The sort values run against the order of the keys, so a list sorted by unit key would
        // fail the check on the order.
        for (auto [key, parent, name, sort] : {std::tuple{"_1", "", "Администрация", "2"},
                                               {"_12", "_1", "Склад", "3"}, {"_2", "", "Производство", "1"}}) {
            data::Record row(data::fieldsOf(t));
            row.set("ztKey", Value(std::string(key)));
            row.set("ztParent", Value(std::string(parent)));
            row.set("ztText", Value(std::string(name)));
            row.set("ztSort", Value(std::string(sort)));
            data::appendRecord(t, row);
        }
    }
    const data::Cursor ved = wzVed(z());
    EXPECT_EQ(ved.name(), "wzVed");
    std::vector<std::string> keys;
    for (const data::Record& r : ved)
        keys.push_back(r.get("zpegn").asText() + "/" + r.get("zveno").asText() + "/" +
                       std::string(text::trimRight(r.get("ztText").asText())));
    // By ztSort: '_2' (1), '_1' (2), '_12' (3); no accrual and no real salary: not listed.
    EXPECT_EQ(keys, (std::vector<std::string>{"7501010003/_2/Производство", "8001010000/_1/Администрация",
                                              "8001010000/_12/Склад"}));
    // Row 0 belongs to unit '_2', which sorts first. The employment in '_1' is therefore the
    // second row.
    const data::Record& first = ved[1];
    EXPECT_EQ(first.get("ime").asText(), "Иван Петров Иванов");
    EXPECT_EQ(first.get("Egn").asText(), "8001010000");
    EXPECT_EQ(first.get("zpparent").asText(), "_1");
    EXPECT_DOUBLE_EQ(first.get("RealKom").asNumber(), 150);
    // The worked-days amount, not the monthly one: the person was computed
    // for the row, so Dunel_Rzp gives the same.
    ASSERT_TRUE(m_firm->select("8001010000", "_1"));
    EXPECT_DOUBLE_EQ(first.get("RealZapl").asNumber(), Dunel_Rzp(z()));
    EXPECT_DOUBLE_EQ(first.get("Izplateno").asNumber(), roundHalfAway(Dunel_izp(z()), 2));
    EXPECT_EQ(first.get("Ska").asText(), std::string(10, ' '));
    EXPECT_DOUBLE_EQ(first.get("ProcFrz").asNumber(), sm().ProcFrz);
}

} // namespace
} // namespace kb::payroll::test
