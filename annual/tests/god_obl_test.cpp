// The monthly accumulation over a fixture firm whose person-months are
// computed by the real payroll: which employments are kept, the rows of both
// registers read back through the item string's decoder, the payment periods,
// the December advance, a repeated run, the refusals and failed writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "annual/god_obl.h"
#include "annual/labour_form.h"
#include "annual/labour_statistics.h"
#include "calendar/annual_items.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xlsx.h"
#include "platform/xlsx_writer.h"
#include "tests/support/office_convert.h"
#include "tests/support/temp_dir.h"
#include "tests/support/template_rows.h"

namespace kb::annual::test {
namespace {

using data::Value;
using frame::Answer;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;
using payroll::test::absence;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;
using payroll::test::ymd;

// A descriptor of a civil-contract item's column (period, kind of income, hand-over).
data::Changes descriptor(const char* kod, const char* vid, int len, int column, const char* target)
{
    // The label is the item code with a colon, and the column number goes into ziAkit as a double.
    // That number is the position at which civilItem puts the value, so the two have to be changed
    // together.
    return {{"ziKod", Value(kod)},         {"ziVid", Value(vid)},       {"ziLbl", Value(std::string(kod) + ":")},
            {"ziLen", Value(double(len))}, {"ziDec", Value(0.0)},       {"ziAkit", Value(double(column))},
            {"ziIn", Value("")},           {"ziObj", Value(target)},    {"ziVhd", Value(true)},
            {"ziClas", Value("txt")},      {"ziEnab", Value(true)}};
}

// Fixture shared by the accumulation tests: the payroll firm plus what GodObl needs on top of it.
// The hooks made here point back into this object, so it has to outlive them.
struct AccumFirm {
    Firm firm;

    // The lambda only builds the period that Firm is constructed with. The optional callback may
    // add further rows, and it runs before the firm is opened, while the tables are still being
    // gathered.
    explicit AccumFirm(int year, int month, const std::function<void(Firm&)>& more = {})
        : firm([&] {
              Period p;
              p.year = year;
              p.month = month;
              return p;
          }())
    {
        for (const data::Changes& r : kb::testing::templateDooRows(year))
            firm.add("zDoo", r);
        // A civil contract with the period of the work, the kind of income and the hand-over date.
        data::Changes civil = payroll::test::accrual("091", "Граждански договор с период", "ROUND(zFormc.oSm.Izpl,2)",
                                                     false, "04", true, "041042043044046061062063064");
        // The accrual helper has no argument for zrVid used here, so the field is overwritten in
        // the finished row. The code is three characters wide with a leading blank, the same form
        // in which fSumPer is later asked for " 90,091,".
        for (auto& [name, value] : civil)
            if (name == "zrVid")
                value = Value(" 90");
        firm.add("zRekwN", civil);
        // A formula giving a nine-digit constant, too wide for the item string. It harms no other
        // test, because it counts only for a person whose accruals list 099.
        firm.add("zRekwN", payroll::test::accrual("099", "Несъразмерна", "123456789", false, "01", true, ""));
        firm.add("zInCnts", descriptor("061", "D", 8, 12, "zFormc.oSm.OtDate"));
        firm.add("zInCnts", descriptor("062", "D", 8, 13, "zFormc.oSm.DoDate"));
        firm.add("zInCnts", descriptor("063", "C", 2, 14, "zFormc.oSm.GrDogN"));
        firm.add("zInCnts", descriptor("064", "D", 8, 15, "zFormc.oSm.OtDate"));
        firm.add("zRekwU", payroll::test::deduction(" 96", "Необлагаем минимум", "0", false, "02", ""));
        firm.add("zTree", {{"ztKey", Value("_1")}, {"ztText", Value("Счетоводство")}});
        if (more)
            more(firm);
        // The rows have to be added before this call. The empty annual register is created
        // afterwards in the folder of the open firm, so bytes() can be compared even before a
        // first run.
        firm.open();
        data::createTable(firm.folder(), data::tableDef("zDodGod")).close();
    }

    GodOblHooks hooks(Date paid)
    {
        // Both questions are answered from one date: the day as given, the month from its year and
        // month, for example 1/2017 for 10 January 2017. The period that askPaymentMonth is
        // offered is ignored.
        GodOblHooks h;
        h.askPaymentDate = [paid] { return std::optional<Date>(paid); };
        h.askPaymentMonth = [paid](PaymentPeriod) {
            return std::optional<PaymentPeriod>(PaymentPeriod{paid.year(), static_cast<int>(paid.month())});
        };
        // Each switching of the toolbar is recorded in order, so that a test can see it go off
        // before the work and on again after it.
        h.changeTool = [this](bool on) { toolbar.push_back(on); };
        return h;
    }

    std::vector<data::Record> rows(const char* table) const
    {
        // Honorar does not exist until a run has written it, so a table that is not there reads as
        // having no rows.
        if (!data::tableExists(firm.folder(), table))
            return {};
        return payroll::test::tableRows(firm.folder(), table);
    }
    // The register rows of a person.
    std::vector<data::Record> of(const std::string& egn, const char* table = "zDodGod") const
    {
        // The comparison uses the trimmed field, while the rows keep their table order. Tests rely
        // on that order when they take the first and second row of a person.
        std::vector<data::Record> out;
        for (const data::Record& r : rows(table))
            if (trimmedOf(r, "Egn") == egn)
                out.push_back(r);
        return out;
    }
    std::string bytes(const char* table) const
    {
        // Reads the raw file, header included, so a comparison also notices a change that leaves
        // the rows alike. Binary mode keeps the bytes as they are on disk, and a file that cannot
        // be opened gives an empty string.
        std::ifstream in(data::tablePath(firm.folder(), table), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    calendar::AnnualItems items(const data::Record& r)
    {
        // The item string is decoded with the kinds of this firm's own items, so the codes added
        // by the constructor are known to the decoder.
        const calendar::RekNKinds kinds(*firm.z().oN);
        return calendar::decodeAnnualItems(calendar::annualRecordOf(r), kinds);
    }

    std::vector<bool> toolbar;
};

// The starting person of the tests: one accrual and four deductions, which is where the counts
// Nach 1 and Udrag 4 come from. The percents are those of 2014, so tests of 2007 replace them.
Person employee(const char* egn, double salary = 1000)
{
    Person p;
    p.egn = egn;
    p.osnZap = salary;
    p.percents = payroll::test::percents2014();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 60")};
    return p;
}

// A civil-contract item: contract, account number and date, amount, period, kind of income.
payroll::Line civilItem(double amount, Date account, const char* kind)
{
    // The numbers are positions within the payroll line. Positions 12 to 15 are those given to the
    // descriptors 061 to 064, and the register test reads 6, 12, 14 and 15 back as DogNom, PerOt,
    // VidDst and DatPrev. Position 9, the date of the account, decides the month of payment for
    // insured kind 14.
    return line("091", {{6, Value("Д-1")},
                        {7, Value(ymd(2016, 1, 4))},
                        {8, Value("С-7")},
                        {9, Value(account)},
                        {11, Value(amount)},
                        {12, Value(ymd(2016, 2, 1))},
                        {13, Value(ymd(2016, 2, 29))},
                        {14, Value(kind)},
                        {15, Value(ymd(2016, 3, 1))}});
}

// Five persons are set up and four must be kept. The one dropped has both left before March and
// has no payroll line in it; either condition alone is not enough, as the fourth person shows.
TEST(GodObl, KeepsTheEmploymentsOfTheMonthAndWritesTheirRows)
{
    AccumFirm f(2016, 3);
    f.firm.addPerson(employee("7501010001"));
    Person absent = employee("7501010002");
    // The 12 days are handed over as a number beside the dates, and the same 12 has to come back
    // from the item string below.
    absent.akn = {line("001"), absence("030", 12, ymd(2016, 3, 1), ymd(2016, 3, 16))};
    f.firm.addPerson(absent);
    Person gone = employee("7501010003");
    gone.nap = ymd(2016, 1, 31);
    // Both lists are emptied, since the lines taken over from employee() would otherwise count as
    // pay in the month.
    gone.akn.clear();
    gone.aku.clear();
    f.firm.addPerson(gone); // left before the month, nothing in it
    Person goneWithPay = gone;
    goneWithPay.egn = "7501010004";
    // A copy of the dropped person with one accrual of 300 added. This line is the sole difference
    // that matters, so it alone explains why the employment is kept.
    goneWithPay.akn = {line("050", {{5, Value(300.0)}})};
    f.firm.addPerson(goneWithPay); // left before the month, paid in it
    Person civil = employee("7501010005");
    civil.vidOsig = "14";
    // Two items on the same account date. The second leaves the kind of income empty, which has to
    // arrive in Honorar as "01".
    civil.akn = {civilItem(400, ymd(2016, 4, 5), "02"), civilItem(100, ymd(2016, 4, 5), "")};
    civil.aku = {line(" 95")};
    f.firm.addPerson(civil);

    const GodOblResult r = GodObl(f.firm.z(), f.hooks(ymd(2016, 3, 31)));
    ASSERT_TRUE(r.ran) << f.firm.prompter.last().text;
    // Exactly one pair of calls: off at the start, on at the end.
    EXPECT_EQ(f.toolbar, (std::vector<bool>{false, true}));

    // One row per kept employment; the month worked on every row.
    EXPECT_EQ(f.rows("zDodGod").size(), 4u);
    // ZaGod and ZaMes hold the month worked and are the same on each row, while God and Mes hold
    // the month of payment and may differ from person to person. Months are right-aligned in two
    // characters, hence " 3".
    EXPECT_TRUE(f.of("7501010003").empty());
    for (const data::Record& row : f.rows("zDodGod")) {
        EXPECT_EQ(textOf(row, "ZaGod"), "2016");
        EXPECT_EQ(textOf(row, "ZaMes"), " 3");
    }

    const data::Record a = f.of("7501010001").at(0);
    EXPECT_EQ(textOf(a, "God"), "2016");
    EXPECT_EQ(textOf(a, "Mes"), " 3");
    // The codes stand one after another without a separator, three characters each, accruals
    // before deductions. "001" followed by " 50", " 52", " 55" and " 60" therefore reads as if
    // blanks had been put between them.
    EXPECT_EQ(frame::rtrim(textOf(a, "GodPer")), "001 50 52 55 60");
    EXPECT_EQ(numericOf(a, "Nach"), 1);
    EXPECT_EQ(numericOf(a, "Udrag"), 4);
    // An accrual amount takes 11 characters, right-aligned with two decimals: four blanks and
    // "1000.00".
    EXPECT_EQ(frame::rtrim(textOf(a, "GodDatN")), "    1000.00");
    const calendar::AnnualItems ai = f.items(a);
    ASSERT_EQ(ai.deductions.size(), 4u);
    // fSumPer adds the accruals of its first list and takes off the deductions of its second. Item
    // 60 is the fourth deduction, so the result is 1000 less deductions[3].
    EXPECT_DOUBLE_EQ(calendar::fSumPer(ai, "001,", " 60,"), 1000 - ai.deductions[3].amount);
    EXPECT_GT(numericOf(a, "OblDoh"), 0);
    EXPECT_GT(numericOf(a, "RabDrw"), 0);

    // The absence accrual carries its days before its amount.
    const data::Record b = f.of("7501010002").at(0);
    EXPECT_EQ(calendar::fSumPerDn(f.items(b), "030,"), 12);
    // The first 11 characters are the amount of item 001, so item 030 begins at position 11 and
    // its first two characters are the days.
    EXPECT_EQ(textOf(b, "GodDatN").substr(11, 2), "12");

    EXPECT_EQ(f.of("7501010004").size(), 1u);

    // Insured kind 14 whose account is dated in April: paid in April; two
    // Honorar rows, the tax and contributions on the first only.
    const data::Record c = f.of("7501010005").at(0);
    // The answer of the hooks is 31 March, yet this row says April: the account's date goes before
    // the answer here. ZaMes was checked above and is still March.
    EXPECT_EQ(textOf(c, "Mes"), " 4");
    // Both items share one code and are summed over it: 400 + 100.
    EXPECT_DOUBLE_EQ(calendar::fSumPer(f.items(c), " 90,091,", ""), 500);
    const auto hon = f.of("7501010005", "Honorar");
    ASSERT_EQ(hon.size(), 2u);
    // Honorar keeps the month worked in Mes, unlike the annual register row of the same person,
    // which has " 4" there.
    EXPECT_EQ(textOf(hon[0], "Mes"), " 3");
    EXPECT_EQ(textOf(hon[0], "VidDst"), "02");
    EXPECT_EQ(textOf(hon[1], "VidDst"), "01");
    EXPECT_EQ(trimmedOf(hon[0], "DogNom"), "Д-1");
    EXPECT_EQ(hon[0]["PerOt"].asDate(), ymd(2016, 2, 1));
    EXPECT_EQ(hon[0]["DatPrev"].asDate(), ymd(2016, 3, 1));
    EXPECT_DOUBLE_EQ(numericOf(hon[0], "Suma"), 400);
    EXPECT_GT(numericOf(hon[0], "DOD"), 0);
    EXPECT_EQ(numericOf(hon[1], "DOD"), 0);
    EXPECT_EQ(numericOf(hon[1], "OsgR") + numericOf(hon[1], "OsgL"), 0);

    EXPECT_EQ(f.firm.prompter.last().title, "УСПЕШНО НАТРУПВАНЕ");
    EXPECT_EQ(f.firm.prompter.last().icon, frame::Icon::Information);
    char totals[96];
    // The expected sentence is built from the returned totals, so this checks that the message and
    // the result agree, and says nothing of the amounts themselves.
    std::snprintf(totals, sizeof totals, "%.2fлв. и удръжки - %.2fлв.", r.accrued, r.deducted);
    EXPECT_EQ(f.firm.prompter.last().text,
              "Натрупването на данните за годшно облагане мина успешно. Натрупани са начисления на обща стойност " +
                  std::string(totals));
    EXPECT_GT(r.accrued, 1000);

    // The calendars of the month take the firm's bounds.
    for (const data::Record& k : f.rows("zKalen"))
        if (trimmedOf(k, "Mes") == "3")
            EXPECT_DOUBLE_EQ(numericOf(k, "KMinZap"), f.firm.z().oOb->MinZapl);
}

// The rows to be replaced are found by the month worked and not by person. That is why the March
// row of 7501010009, who is no employee of this firm, disappears while the February row of the
// employee stays.
TEST(GodObl, ASecondRunReplacesTheMonthOnly)
{
    AccumFirm f(2016, 3);
    f.firm.addPerson(employee("7501010001"));
    // A row of the other-employers dialog in this month, and one of February.
    payroll::test::appendRow(f.firm.folder(), "zDodGod",
                             {{"God", Value("2016")}, {"Mes", Value(" 3")}, {"Egn", Value("7501010009")},
                              {"ZaGod", Value("2016")}, {"ZaMes", Value(" 3")}, {"OblDr", Value(50.0)}});
    payroll::test::appendRow(f.firm.folder(), "zDodGod",
                             {{"God", Value("2016")}, {"Mes", Value(" 2")}, {"Egn", Value("7501010001")},
                              {"ZaGod", Value("2016")}, {"ZaMes", Value(" 2")}, {"OblDoh", Value(900.0)}});
    ASSERT_TRUE(GodObl(f.firm.z(), f.hooks(ymd(2016, 3, 31))).ran);
    // The same month again: its rows have to be replaced, or the employee would end up with two
    // for March.
    ASSERT_TRUE(GodObl(f.firm.z(), f.hooks(ymd(2016, 3, 31))).ran);
    EXPECT_TRUE(f.of("7501010009").empty());
    const auto mine = f.of("7501010001");
    ASSERT_EQ(mine.size(), 2u);
    // A multiset keeps duplicates and ignores order, so a doubled March row would show here
    // whatever its place in the table.
    std::multiset<std::string> months;
    for (const auto& r : mine)
        months.insert(textOf(r, "ZaMes"));
    EXPECT_EQ(months, (std::multiset<std::string>{" 2", " 3"}));
}

// The same December salary, paid on 10 January 2017, is accumulated twice in fresh firms, once for
// each answer to the question about the advance. Yes splits the income over two tax years and two
// rows; No leaves it whole in January.
TEST(GodObl, DecemberPaidInJanuary)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "advance moved" : "advance kept");
        AccumFirm f(2016, 12);
        Person p = employee("7501010001");
        // The advance of 300, as a deduction line. This is the amount that moves to 2016 when the
        // answer is Yes.
        p.aku.push_back(line("060", {{7, Value(300.0)}}));
        f.firm.addPerson(p);
        // The answer has to be queued before the run, because the question is asked in the middle
        // of it.
        f.firm.prompter.script({yes ? Answer::Yes : Answer::No});
        ASSERT_TRUE(GodObl(f.firm.z(), f.hooks(ymd(2017, 1, 10))).ran);
        EXPECT_EQ(f.firm.prompter.shown().at(0).text,
                  "Желаете ли аванса от заплатата за м. Декември да бъде включен, като доход за 2016 г. и да бъде "
                  "изключен от дохода за 2017 г. ?");
        const auto rows = f.of("7501010001");
        // The salary row comes first and the advance row second; the checks below index them in
        // that order.
        ASSERT_EQ(rows.size(), yes ? 2u : 1u);
        const data::Record& main = rows[0];
        EXPECT_EQ(textOf(main, "God"), "2017");
        EXPECT_EQ(textOf(main, "Mes"), " 1");
        // Taken from the payroll state that the run leaves behind. That works because the firm has
        // a single person, so no later one has replaced the figure.
        const double taxable = f.firm.sm().OblSum;
        // With Yes the January row loses the 300 that the December row gains, so that the two
        // together still make up the taxable sum.
        EXPECT_NEAR(numericOf(main, "OblDoh"), yes ? taxable - 300 : taxable, 0.005);
        if (yes) {
            const data::Record& adv = rows[1];
            EXPECT_EQ(textOf(adv, "God"), "2016");
            EXPECT_EQ(textOf(adv, "Mes"), "12");
            EXPECT_EQ(textOf(adv, "ZaMes"), "12");
            EXPECT_DOUBLE_EQ(numericOf(adv, "OblDoh"), 300);
            // The advance row carries income and the base salary but no item string, which keeps
            // the accruals and deductions from being counted in both rows.
            EXPECT_EQ(numericOf(adv, "Nach") + numericOf(adv, "Udrag"), 0);
            EXPECT_DOUBLE_EQ(numericOf(adv, "OsnZap"), 1000);
            EXPECT_EQ(numericOf(adv, "Lov"), 0);
        }
    }
}

// The taxable income cannot exceed the salary of 300, while twice the minimum is 400. The
// difference would be negative, and the row has to show 0 instead.
TEST(GodObl, BeforeTwoThousandEightTheMinimumDeductionClearsASmallIncome)
{
    AccumFirm f(2007, 3);
    Person p = employee("7501010001", 300);
    p.percents = payroll::test::percents2007();
    p.aku.push_back(line(" 96"));
    f.firm.addPerson(p);
    // Set on the open firm's settings in memory, after opening and before the run that reads it.
    f.firm.z().oOb->NeobMes = 200; // twice that is above the taxable income
    ASSERT_TRUE(GodObl(f.firm.z(), f.hooks(ymd(2007, 3, 31))).ran) << f.firm.prompter.last().text;
    EXPECT_EQ(numericOf(f.of("7501010001").at(0), "OblDoh"), 0);
}

// Three ways to end without a write, tried in turn on one firm: advance mode, a cancelled date and
// an amount too wide. The person with item 099 is present throughout, but the first two stop the
// run before that item matters.
TEST(GodObl, WritesNothingWhenRefusedCancelledOrTooWide)
{
    AccumFirm f(2016, 3);
    Person big = employee("7501010001");
    big.akn.push_back(line("099"));
    f.firm.addPerson(big);
    // Taken before the first attempt, so the single comparison at the end covers all three.
    const std::string before = f.bytes("zDodGod");

    f.firm.sm().SprAvans = true;
    EXPECT_FALSE(GodObl(f.firm.z(), f.hooks(ymd(2016, 3, 31))).ran);
    EXPECT_EQ(f.firm.prompter.last().text, MsgAdvanceMode);
    EXPECT_EQ(f.firm.prompter.last().title, "ВНИМАНИЕ");
    f.firm.sm().SprAvans = false;

    GodOblHooks cancelled = f.hooks(ymd(2016, 3, 31));
    cancelled.askPaymentDate = [] { return std::optional<Date>(); };
    // A cancelled date is the user's own choice and must pass in silence, so the number of
    // messages is compared before and after.
    const std::size_t shown = f.firm.prompter.shown().size();
    EXPECT_FALSE(GodObl(f.firm.z(), cancelled).ran);
    EXPECT_EQ(f.firm.prompter.shown().size(), shown);

    const GodOblResult r = GodObl(f.firm.z(), f.hooks(ymd(2016, 3, 31)));
    // A run can end without success in two ways: refusals and cancelling just leave ran false,
    // while an item that does not fit also sets failed.
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(f.firm.prompter.last().title, "ГРЕШКА!");
    // The message has to give the item's code and name and then the person's number and name, so
    // that the user can find the line to correct.
    EXPECT_NE(f.firm.prompter.last().text.find("099 Несъразмерна на 7501010001 Иван Петров Иванов"),
              std::string::npos)
        << f.firm.prompter.last().text;
    EXPECT_EQ(f.bytes("zDodGod"), before);
    // The failure comes before the second register is created; not even an empty table may be left
    // behind.
    EXPECT_FALSE(data::tableExists(f.firm.folder(), "Honorar"));
}

// Both registers have to change together or not at all. The failure is moved one write further on
// each pass, so it strikes each step of the run, including those that come after one register has
// already been changed.
TEST(GodObl, AFailedWriteLeavesBothRegistersAsTheyWere)
{
    AccumFirm f(2016, 3);
    Person civil = employee("7501010005");
    civil.vidOsig = "14";
    civil.akn = {civilItem(400, ymd(2016, 3, 5), "01")};
    civil.aku = {line(" 95")};
    f.firm.addPerson(civil);
    f.firm.addPerson(employee("7501010001"));
    // This run creates Honorar and fills both registers. Without it the failing runs would have no
    // old rows to lose, and the comparison would prove little.
    ASSERT_TRUE(GodObl(f.firm.z(), f.hooks(ymd(2016, 3, 31))).ran); // rows to be replaced
    const std::string annual = f.bytes("zDodGod"), honorar = f.bytes("Honorar");

    // Every write of the run in turn fails half done.
    auto io = std::make_shared<payroll::test::FailingWrites>();
    GodOblHooks h = f.hooks(ymd(2016, 3, 31));
    h.io = io;
    int failures = 0;
    for (int n = 0; n < 200; ++n) {
        io->armed = true;
        // The number of writes let through before the failing one: with n = 0 the first write
        // fails, with n = 1 the second.
        io->skip = n;
        const GodOblResult r = GodObl(f.firm.z(), h);
        // A run that succeeds had fewer writes than were let through, so each of its steps has had
        // its failure and the loop is done.
        if (r.ran)
            break;
        ++failures;
        SCOPED_TRACE("write " + std::to_string(n));
        ASSERT_TRUE(r.failed);
        EXPECT_EQ(f.firm.prompter.last().title, "ГРЕШКА!");
        // Compared with the state after the first run and not with the previous pass, so small
        // changes cannot add up unnoticed. The next pass also relies on starting from these same
        // files.
        EXPECT_EQ(f.bytes("zDodGod"), annual);
        EXPECT_EQ(f.bytes("Honorar"), honorar);
    }
    // Guards against a loop that ends on its first pass because the failing writer was not used.
    EXPECT_GT(failures, 3);
}

// The statistics take each kept person as the accumulation hands it over.
struct StatisticsPass final : AccumWorkbooks {
    LabourStatistics stats;
    void prepare(frame::ZFormc&) override {}
    void addPerson(frame::ZFormc& z) override { stats.addPerson(z); }
    std::string finish(frame::ZFormc&) override { return {}; }
};

TEST(LabourStatistics, FiguresOfTheMonthByEra)
{
    for (const int year : {2007, 2016}) {
        SCOPED_TRACE(year);
        AccumFirm f(year, 3);
        Person stays = employee("7501010001");
        stays.kateg = "05";
        // The number of leave days is passed as such, so the figure is 5 in both years although
        // the same dates fall on other weekdays.
        stays.akn = {line("001"), absence("020", 5, ymd(year, 3, 7), ymd(year, 3, 11))};
        if (year < 2008)
            stays.percents = payroll::test::percents2007();
        f.firm.addPerson(stays);
        Person inAndOut = stays; // a woman hired and leaving within the month
        inAndOut.egn = "7501010002";
        // From 2 to 20 March with both ends counted is 20 - 2 + 1 = 19 days, the share used for
        // the headcount below.
        inAndOut.post = ymd(year, 3, 2);
        inAndOut.nap = ymd(year, 3, 20);
        inAndOut.akn = {line("001")};
        f.firm.addPerson(inAndOut);
        StatisticsPass pass;
        GodOblHooks h = f.hooks(ymd(year, 3, 31));
        h.workbooks = &pass;
        ASSERT_TRUE(GodObl(f.firm.z(), h).ran) << f.firm.prompter.last().text;
        const LabourFigures& s = pass.stats.figures();
        // Looks a code up without adding it to the map. A code that was never counted reads as 0,
        // so an expected 0 does not tell a missing code from a zero one.
        auto at = [&](const char* code) {
            const auto it = s.p1.find(code);
            return it == s.p1.end() ? 0.0 : it->second;
        };
        EXPECT_EQ(at("1000"), 1);
        EXPECT_EQ(at("1100"), 1);
        EXPECT_EQ(at("1200"), 1);
        EXPECT_EQ(at("1301"), year < 2008 ? 1 : 0); // only the one employed through the month
        // The array starts at 0, so category "05" is found at index 4.
        EXPECT_EQ(s.categories[4], 1);             // nor in the category counts
        // Paid-leave days: into 3210 before 2008; from 2008 into 3200 and 3210 both.
        EXPECT_EQ(at("3210"), 5);
        EXPECT_EQ(at("3200"), year < 2008 ? 0 : 5);
        // Headcount: the whole month, and 19 of its 31 days.
        EXPECT_NEAR(at("2000"), 1 + 19.0 / 31, 1e-9);
        EXPECT_GT(at("4010"), 0);
    }
}

// The registers are finished whatever becomes of the workbooks: the run still counts as done, and
// the exception's text is shown as a separate message after the one of success.
TEST(GodObl, AWorkbookThatFailsLeavesTheRegisterWrittenAndIsNamed)
{
    struct Failing final : AccumWorkbooks {
        int persons = 0;
        void prepare(frame::ZFormc&) override {}
        void addPerson(frame::ZFormc&) override
        {
            // Counted before the throw, so the number is that of the calls made and not of those
            // completed.
            ++persons;
            throw std::runtime_error("Файлът ZAPEXCEL\\G20161\\EE01022.xlsx не може да бъде отворен.");
        }
        std::string finish(frame::ZFormc&) override { return {}; }
    } failing;
    AccumFirm f(2016, 3);
    f.firm.addPerson(employee("7501010001"));
    f.firm.addPerson(employee("7501010002"));
    GodOblHooks h = f.hooks(ymd(2016, 3, 31));
    h.workbooks = &failing;
    EXPECT_TRUE(GodObl(f.firm.z(), h).ran);
    EXPECT_EQ(f.rows("zDodGod").size(), 2u);
    EXPECT_EQ(failing.persons, 1); // told no more after its failure
    const auto& shown = f.firm.prompter.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "УСПЕШНО НАТРУПВАНЕ");
    EXPECT_EQ(shown[1].text, "Файлът ZAPEXCEL\\G20161\\EE01022.xlsx не може да бъде отворен.");
    EXPECT_EQ(shown[1].icon, frame::Icon::Exclamation);
}

// One set-up that qualifies for the form, then one field changed at a time. The first check
// matters most: it shows that the later refusals come from the changed field and not from a
// missing folder or template.
TEST(LabourStatistics, NoFormForAFirmKeyedByAPersonalNumber)
{
    AccumFirm f(2016, 3);
    std::filesystem::create_directories(f.firm.folder() / "ZAPEXCEL");
    const auto tpl = paths::resolve(f.firm.folder(), "..\\Empty\\NewData");
    std::filesystem::create_directories(tpl);
    // The content is no workbook. The answer depends on the file being there, not on what it
    // holds.
    std::ofstream(tpl / "OTCHET_2016.xlsx") << "template";
    frame::ZPbl& ob = *f.firm.z().oOb;
    ob.NoiDir = "..\\NOI";
    ob.Bulstat = "121212121";
    EXPECT_TRUE(labourStatisticsTemplate(f.firm.z()));
    // Ten digits, the length of a personal number, in place of nine.
    ob.Bulstat = "7501010001";
    EXPECT_FALSE(labourStatisticsTemplate(f.firm.z()));
    // Put back first, so that the empty NoiDir is the only reason left for a refusal.
    ob.Bulstat = "121212121";
    ob.NoiDir.clear();
    EXPECT_FALSE(labourStatisticsTemplate(f.firm.z()));
}

// The budget template: codes in column 13 of rows 8 to 52, amounts in 14
// and 15; a text format "x" blocks a cell.
void budgetTemplate(const std::filesystem::path& file, double carried = 0)
{
    xlsx::NewSheet s;
    s.name = "69-05-2004";
    // Only this amount cell gets a format. The report has to give it to the others, down to row 52
    // and into column 15, which the test checks.
    s.format(8, 14, {.numFmt = "#,##0.00"});
    s.number(10, 13, 880131);                     // the pension fund of those born after 1959
    s.number(11, 13, 880131.2);                   // the same, rounded, with a blocked employee cell
    s.text(11, 15, "x", {.numFmt = "\"x\""});
    s.number(12, 13, 880104);                     // health insurance of benefits: its payment kind is left out
    s.number(13, 13, 550131);                     // no "8"
    s.text(14, 13, "880131");                     // a text, no code
    // With 0 nothing is written, so the cell stays empty as in a template that has not been used.
    if (carried)
        s.number(10, 14, carried);
    xlsx::writeWorkbook(file, {s});
}

// The amounts of a month are added to those in the file of the month before. February holds 100 in
// the cell for the pension fund, so March must show 100 plus the employer's contribution, however
// often March is run.
TEST(BudgetReport, RunsOnFromThePreviousMonthAndLeavesBlockedCells)
{
    AccumFirm f(2016, 3);
    f.firm.addPerson(employee("7501010001"));
    f.firm.z().oOb->lBudjet = true;
    const auto folder = f.firm.folder() / "ZAPEXCEL" / "2016";
    std::filesystem::create_directories(folder);
    budgetTemplate(f.firm.folder() / std::string(BudgetTemplate));
    budgetTemplate(folder / "SPRAVKA-69-05-2004-02-3517-VOR.xlsx", 100);
    const auto march = folder / "SPRAVKA-69-05-2004-03-3517-VOR.xlsx";
    double er = 0, ee = 0;
    // The checks inside use ASSERT, which returns from the function it stands in, so this lambda
    // has to return void. The expected amounts are left in er and ee for the checks outside.
    auto run = [&] {
        MonthWorkbooks books(ymd(2016, 4, 5));
        GodOblHooks h = f.hooks(ymd(2016, 3, 31));
        h.workbooks = &books;
        f.firm.prompter.clear();
        ASSERT_TRUE(GodObl(f.firm.z(), h).ran) << f.firm.prompter.last().text;
        // The contribution profile knows the code as 550131 and the template as 880131: the last
        // four digits agree and the first two do not. Row 13, which repeats the profile's form,
        // has to stay empty.
        for (const frame::ProfileEntry& e : f.firm.z().Doo->entries())
            if (text::trim(e.Paragraf) == "550131") {
                er = e.erAmt;
                ee = e.eeAmt;
            }
        ASSERT_GT(er, 0);
    };
    for (int pass = 0; pass < 2; ++pass) { // a second run starts from February's file again
        SCOPED_TRACE(pass);
        run();
        const auto& shown = f.firm.prompter.shown();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, "Файла ZAPEXCEL\\2016\\SPRAVKA-69-05-2004-03-3517-VOR.xlsx беше създаден успешно в "
                                 "папката на фирмата!");
        EXPECT_EQ(shown[0].title, "ВНИМАНИЕ!");
        EXPECT_EQ(shown[1].title, "УСПЕШНО НАТРУПВАНЕ");
        xlsx::Workbook wb = xlsx::Workbook::open(march);
        xlsx::Sheet s = wb.sheet(0);
        // Had the second pass started from March's own file, this would be 100 plus twice the
        // contribution.
        EXPECT_NEAR(s.value(10, 14).number, 100 + er, 0.005);
        EXPECT_NEAR(s.value(10, 15).number, ee, 0.005);
        // Nothing is carried over in this row, so it shows the month alone. The code 880131.2 is
        // rounded before it is compared, and so counts as 880131.
        EXPECT_NEAR(s.value(11, 14).number, er, 0.005);
        EXPECT_EQ(s.text(11, 15), "x");
        EXPECT_EQ(s.numberFormat(11, 15), "\"x\"");
        for (const int row : {12, 13, 14})
            EXPECT_TRUE(s.isEmpty(row, 14)) << row;
        // The amount cells take the format of the first one back.
        EXPECT_EQ(s.numberFormat(10, 14), "#,##0.00");
        EXPECT_EQ(s.numberFormat(52, 15), "#,##0.00");
        EXPECT_EQ(s.text(2, 5), text::trim(f.firm.z().oOb->FirmNm));
        // Dates are stored as day serials: 42460 is the last day of the month worked, and 42465,
        // five days later, is the 5 April given to MonthWorkbooks.
        EXPECT_EQ(s.value(4, 9).number, 42460); // 31.03.2016
        EXPECT_EQ(s.numberFormat(4, 9), "dd.mm.yyyy");
        EXPECT_EQ(s.value(60, 3).number, 42465);
    }
    // Without February's file the month starts from the template.
    std::filesystem::remove(folder / "SPRAVKA-69-05-2004-02-3517-VOR.xlsx");
    run();
    // March's file of the earlier passes is still there with its 100 included; the amount without
    // it shows that this file was not used as the start.
    EXPECT_NEAR(xlsx::Workbook::open(march).sheet(0).value(10, 14).number, er, 0.005);
    // A skip marks the whole test as skipped, so it comes after the checks that need no office
    // program. What follows reads the file with a second program, independently of the library
    // that wrote it.
    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto sheets = kb::testing::officeSheets(march);
    ASSERT_EQ(sheets.count("69-05-2004"), 1u);
    EXPECT_EQ(kb::testing::officeCell(sheets.at("69-05-2004"), 11, 15), "x");
}

// Neither workbook can be made, as both templates exist only as .xls. That must not cost the
// register its row, and the two reasons have to reach the user.
TEST(BudgetReport, TemplatesFoundOnlyInTheOldFormatAreNamedAfterTheRegisterIsWritten)
{
    AccumFirm f(2016, 1);
    f.firm.addPerson(employee("7501010001"));
    frame::ZPbl& ob = *f.firm.z().oOb;
    ob.lBudjet = true;
    // A few letters are enough here: the old file is named in the message but not filled in.
    std::ofstream(f.firm.folder() / "_DDS-11-2004-Monthly-Report--1.xls") << "old";
    std::filesystem::create_directories(f.firm.folder() / "ZAPEXCEL");
    const auto tpl = paths::resolve(f.firm.folder(), "..\\Empty\\NewData");
    std::filesystem::create_directories(tpl);
    std::ofstream(tpl / "OTCHET_2016.xls") << "old";
    ob.NoiDir = "..\\NOI";
    ob.Bulstat = "121212121";
    MonthWorkbooks books;
    GodOblHooks h = f.hooks(ymd(2016, 1, 31));
    h.workbooks = &books;
    ASSERT_TRUE(GodObl(f.firm.z(), h).ran);
    EXPECT_EQ(f.rows("zDodGod").size(), 1u);
    // Both reasons come in one message, the budget report first, parted by a line break. The
    // second name is expected with its extension in capitals although the file was created in
    // small letters.
    EXPECT_EQ(f.firm.prompter.last().text,
              "Липсва шаблонът _DDS-11-2004-Monthly-Report--1.xlsx в папката на фирмата (има само "
              "_DDS-11-2004-Monthly-Report--1.xls, който програмата не попълва). Справката за бюджетните "
              "организации не е създадена.\nЛипсва шаблонът OTCHET_2016.xlsx в папката с шаблоните (има само "
              "OTCHET_2016.XLS, който програмата не попълва). Статистическата форма ЕЕ01022 не е попълнена.");
}

// The statistics form's template: a title page, the codes of "p1" in column
// E (numbers and texts) and the page "p2".
void labourTemplate(const std::filesystem::path& file)
{
    xlsx::NewSheet title;
    title.name = "zagl_str";
    xlsx::NewSheet p1;
    p1.name = "p1";
    // The codes take rows 7 to 14 in the order of the list, so 1000 is in row 7, 3200 in row 11
    // and 4300 in row 14. The tests address the rows by these numbers.
    int row = 7;
    for (const char* code : {"1000", "1100", "1200", "3120", "3200", "3210", "4010", "4300"}) {
        // Odd rows hold the code as text and even ones as a number, because both kinds of cell
        // have to be recognised.
        if (row % 2)
            p1.text(row, 5, code);
        else
            p1.number(row, 5, std::stod(code));
        p1.number(row, 8, 99); // last run's March figures
        ++row;
    }
    p1.text(63, 4, "1000"); // outside the codes' column
    xlsx::NewSheet p2;
    p2.name = "p2";
    xlsx::writeWorkbook(file, {title, p1, p2});
}

// The form is filled twice for the same month. The second pass meets a workbook that already has
// March's figures, and they must be replaced and not added to.
TEST(LabourForm, TheQuartersWorkbookGetsTheMonthsColumnOnce)
{
    AccumFirm f(2016, 3);
    Person stays = employee("7501010001");
    stays.kateg = "05";
    stays.akn = {line("001"), absence("020", 5, ymd(2016, 3, 7), ymd(2016, 3, 11))};
    f.firm.addPerson(stays);
    Person inAndOut = stays;
    inAndOut.egn = "7501010002";
    inAndOut.post = ymd(2016, 3, 2);
    inAndOut.nap = ymd(2016, 3, 20);
    inAndOut.akn = {line("001")};
    f.firm.addPerson(inAndOut);
    std::filesystem::create_directories(f.firm.folder() / "ZAPEXCEL");
    const auto tpl = paths::resolve(f.firm.folder(), "..\\Empty\\NewData");
    std::filesystem::create_directories(tpl);
    labourTemplate(tpl / "OTCHET_2016.xlsx");
    labourTemplate(tpl / "T2_2016.xlsx");
    frame::ZPbl& ob = *f.firm.z().oOb;
    ob.NoiDir = "..\\NOI";
    // Written with blanks on purpose: the title page has to show the number without them.
    ob.Bulstat = "121 212 121";
    ob.Boss = "Иван Петров";
    // The folder name is G, the year and the quarter: March 2016 belongs to quarter 1, which gives
    // G20161.
    const auto form = f.firm.folder() / "ZAPEXCEL" / "G20161" / "EE01022.xlsx";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        MonthWorkbooks books(ymd(2016, 4, 5));
        GodOblHooks h = f.hooks(ymd(2016, 3, 31));
        h.workbooks = &books;
        f.firm.prompter.clear();
        ASSERT_TRUE(GodObl(f.firm.z(), h).ran);
        // Only the message of success: a form that was filled in adds none of its own.
        EXPECT_EQ(f.firm.prompter.shown().size(), 1u) << f.firm.prompter.last().text;
        xlsx::Workbook wb = xlsx::Workbook::open(form);
        xlsx::Sheet p1 = wb.sheet(*wb.findSheet("p1"));
        // March is the quarter's third month: column 8.
        const std::pair<int, double> expected[] = {{7, 1}, {8, 1}, {9, 1}, {10, 99}, {11, 5}, {12, 5}, {14, 0}};
        // Row 10 holds 3120, which is not filled for 2016 and so keeps the template's 99. Row 14
        // holds 4300, which has no amount this month but must lose the old 99 and show 0.
        for (const auto& [r, v] : expected)
            EXPECT_EQ(p1.value(r, 8).number, v) << p1.text(r, 5);
        EXPECT_GT(p1.value(13, 8).number, 0);
        // Row 63 has a code in column 4. Codes are looked for in column 5 only, so no figure may
        // appear here.
        EXPECT_TRUE(p1.isEmpty(63, 8));
        xlsx::Sheet title = wb.sheet(*wb.findSheet("zagl_str"));
        EXPECT_EQ(title.text(7, 9), "121212121");
        EXPECT_EQ(title.text(12, 6), "първо");
        EXPECT_EQ(title.text(32, 4), "Иван Петров");
        EXPECT_EQ(title.value(30, 9).number, 42465);
        xlsx::Sheet p2 = wb.sheet(*wb.findSheet("p2"));
        EXPECT_EQ(p2.value(30, 11).number, 1); // category 5: the one employed at the end of the month
        EXPECT_EQ(p2.value(30, 7).number, 0);
        EXPECT_EQ(p2.value(7, 9).number, 0);
        EXPECT_EQ(wb.activeSheet(), *wb.findSheet("zagl_str"));
    }
    EXPECT_TRUE(std::filesystem::exists(form.parent_path() / "T2.xlsx"));
    if (!kb::testing::officeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto sheets = kb::testing::officeSheets(form);
    ASSERT_EQ(sheets.count("p1"), 1u);
    EXPECT_EQ(kb::testing::officeCell(sheets.at("p1"), 11, 8), "5");
    EXPECT_EQ(kb::testing::officeCell(sheets.at("zagl_str"), 12, 6), "първо");
}

// Calls fillLabourForm directly with made-up figures, which allows a month of 2006 without a firm
// or a payroll run for it.
TEST(LabourForm, TheMonthsColumnAndTheOldTitlePage)
{
    kb::testing::TempDir dir;
    const auto file = dir.path() / "EE01022.xlsx";
    labourTemplate(file);
    LabourFigures f;
    // The fractions test the rounding to whole numbers: 2.6 is shown as 3, and the sum 1234.5 as
    // 1235.
    f.p1 = {{"1000", 3}, {"3120", 2.6}, {"3200", 7}};
    f.civilCount = 2;
    f.civilSum = 1234.5;
    // The district of the years before 2007, from the institute program's name.
    const std::pair<const char*, const char*> districts[] = {
        {"СОФИЯ ГРАД", "СОФИЯ - град"}, {"СОФИЯ", "СОФИЯ-ОКРЪГ"}, {"ПЛОВДИВ", "ПЛОВДИВ"}};
    for (const auto& [name, shown] : districts) {
        // Opened afresh from the file for each district and not saved, so no pass sees what the
        // one before it has written.
        xlsx::Workbook wb = xlsx::Workbook::open(file);
        LabourFormHeader h;
        h.district = name;
        h.today = ymd(2006, 5, 2);
        fillLabourForm(wb, f, h, 2006, 4); // the quarter's first month: column 6
        EXPECT_EQ(wb.sheet(0).text(5, 3), shown);
        EXPECT_EQ(wb.sheet(0).text(12, 6), "второ");
        xlsx::Sheet p1 = wb.sheet(1);
        EXPECT_EQ(p1.value(7, 6).number, 3);
        EXPECT_EQ(p1.value(10, 6).number, 3); // before 2008 3120 is a code of its own
        EXPECT_TRUE(p1.isEmpty(11, 6));       // and 3200 none
        EXPECT_EQ(p1.value(7, 8).number, 99); // another month's column stays
        xlsx::Sheet p2 = wb.sheet(2);
        EXPECT_EQ(p2.value(8, 7).number, 2);
        EXPECT_EQ(p2.value(8, 10).number, 1235);
    }
    // April is in the second quarter, hence the 2 after the year.
    EXPECT_EQ(labourFormFolder(2006, 4), "ZAPEXCEL\\G20062");
}

} // namespace
} // namespace kb::annual::test
