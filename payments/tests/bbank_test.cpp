// The Bulbank and Raiffeisen transfers on the payroll tests' fixture firm of
// March 2016: layouts by marker files, payment kinds, golden files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "declarations/tests/golden.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/bbank.h"
#include "payments/dorsek.h"
#include "payments/tests/bank_fixture.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "report/layout.h"
#include "report/list_preview.h"
#include "report/text_metrics.h"

namespace kb::payments {
namespace {

using declarations::test::expectGolden;
using declarations::test::readAll;

using test::A1;
using test::A2;
using test::A3;
using test::NoBank;
using test::Own;

// Runs transfers on the March firm: a test changes s, in or the marker files and calls run()
// again. Both members keep their values between the runs of a test, so what the next step should
// not inherit has to be set back.
class BbTest : public test::MarchFirm {
protected:
    void SetUp() override
    {
        // The base comes first, as it opens the firm that run() works on.
        MarchFirm::SetUp();
        s.Ska = Own;
        s.Ref = "123";
        s.File = "BulB.TXT";
        // With 0 neither the cover letter nor the mass order is shown, so tests that leave it need
        // no answer scripted for the letter.
        s.BrPis = 0;
        in.letter = in.payment = in.end = *Date::fromYmd(2016, 3, 5);
        in.month = 3;
        in.year = 2016;
        in.monthName = "Март";
    }
    // The bank decides the settings name, but s.File is not switched along; a test that wants
    // another file name for Raiffeisen sets it itself.
    BbRun run(BbBank bank = BbBank::Bulbank)
    {
        return runBBank(firm.z(), bank, bank == BbBank::Raiffeisen ? "Opis_RF.MEM" : "Opis_BB.MEM", s, in, "");
    }
    BbSettings s;
    BbInputs in;
};

// The markers pile up, since none is removed, so each step shows that the new one outranks those
// before it. MULTICESH counts for Bulbank alone: Raiffeisen keeps the short UniCredit layout until
// RAIFAIZEN appears. bbBankOf ignores the case of the letters.
TEST_F(BbTest, LayoutByMarkerFiles)
{
    EXPECT_EQ(bbLayout(firm.folder(), BbBank::Bulbank), BbLayout::FixWin);
    marker("UNICREDIT");
    EXPECT_EQ(bbLayout(firm.folder(), BbBank::Bulbank), BbLayout::UniCredit);
    marker("UNI_V_P");
    EXPECT_EQ(bbLayout(firm.folder(), BbBank::Bulbank), BbLayout::UniCreditShort);
    marker("MULTICESH");
    EXPECT_EQ(bbLayout(firm.folder(), BbBank::Bulbank), BbLayout::Messages);
    EXPECT_EQ(bbLayout(firm.folder(), BbBank::Raiffeisen), BbLayout::UniCreditShort);
    marker("RAIFAIZEN");
    EXPECT_EQ(bbLayout(firm.folder(), BbBank::Raiffeisen), BbLayout::Messages);
    EXPECT_EQ(bbBankOf("opis_rf.mem"), BbBank::Raiffeisen);
    EXPECT_EQ(bbBankOf("Opis_BB.MEM"), BbBank::Bulbank);
}

TEST_F(BbTest, MessagesOfBothBanks)
{
    marker("MULTICESH");
    marker("RAIFAIZEN");
    // Each person has the same amounts under 955 and 967, and a run takes the lines of its own
    // bank. 1000 + 234 + 0.50 give the total of 1234.50 checked below.
    add("8001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}, {"967", A1, 1000}});
    add("7502020000", "_1", {{"955", A2, 234.00, "UNCRBGSF"}, {"967", A2, 234.00}});
    add("6001010000", "_2", {{"955", A3, 0.50}, {"967", A3, 0.50}});
    BbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    expectGolden(r.file, "bbank_messages_2016_03.txt");
    const std::string t = text::cp1251ToUtf8(readAll(r.file));
    // The reference is the date, 160305, and s.Ref filled with zeros to ten digits. The next
    // message has it raised by one, from 123 to 124.
    EXPECT_NE(t.find(":20:1603050000000123\r\n"), std::string::npos);
    EXPECT_NE(t.find(":20:1603050000000124\r\n"), std::string::npos);
    // The number of transfers, 3, and their total, then the end of the message, a form feed and at
    // once the header of the next. UNCR7000 is the part of Own after its check digits.
    EXPECT_NE(t.find(":B1T:0000000003BGN000000001234,50\r\n-}\f{1:F01UNCR7000"), std::string::npos);
    EXPECT_NE(t.find(":32A:160305BGN0,50\r\n"), std::string::npos);
    EXPECT_NE(t.find(":70:ЗАПЛАТА МАРТ 2016\r\n/\r\n"), std::string::npos);
    // The form feed follows the last message too, not only those with another after them.
    EXPECT_EQ(t.substr(t.size() - 3), "-}\f");

    s.File = "RaiB.Txt";
    r = run(BbBank::Raiffeisen);
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    expectGolden(r.file, "rbank_messages_2016_03.txt");
    const std::string u = text::cp1251ToUtf8(readAll(r.file));
    EXPECT_EQ(u.rfind("{1:T01UNCR7000", 0), 0u);
    // Raiffeisen has the reason broken after its first word, where the Bulbank file above keeps it
    // in one line.
    EXPECT_NE(u.find(":70:ЗАПЛАТА\r\nМАРТ 2016\r\n/NTYPE/000000000000\r\n/OPNAT/J\r\n"), std::string::npos);
    EXPECT_NE(u.find("/PROL/NORM/MASS/\r\n-}\f"), std::string::npos);
}

TEST_F(BbTest, UniCreditAndFixWinLines)
{
    // The payees differ in how they come to a BIC: one has it in the line, the next gets it by the
    // bank code.
    add("8001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}});
    add("7502020000", "_1", {{"955", A2, 234.5}});
    add("6001010000", "_2", {{"955", NoBank, 10}}); // no BIC anywhere
    marker("UNICREDIT");
    BbRun r = run();
    expectGolden(r.file, "bbank_unicredit.txt");
    marker("UNI_V_P");
    r = run();
    expectGolden(r.file, "bbank_unicredit_short.txt");
    // UNI_V_P remains, yet the run goes back to FIX WIN: that marker shortens the UniCredit layout
    // and chooses nothing by itself.
    std::filesystem::remove(firm.folder() / "UNICREDIT");
    s.Kon = "BULBANK";
    r = run();
    expectGolden(r.file, "bbank_fixwin.txt");
    // Typed in small letters, the reason comes out in capitals; the text of OsnPlD is the one
    // looked for beside 234.50.
    s.OsnPl = "заплата март";
    s.OsnPlD = "заплата за месец март";
    r = run();
    expectGolden(r.file, "bbank_fixwin_reason.txt");
    const std::string lines = text::cp1251ToUtf8(readAll(r.file));
    // Bank_Kod gave the second its BIC and so its reason; the third has neither.
    EXPECT_NE(lines.find(" 234.50 ЗАПЛАТА ЗА МЕСЕЦ МАРТ"), std::string::npos);
    EXPECT_NE(lines.find(" 10.00\r\n"), std::string::npos);
}

// What one person with a salary (955) and two loans (953 and 954) should give for a payment kind:
// the sum of each group and the number of transfers.
struct KindCase {
    int kind;
    bool loanKinds;
    double salaries, loans;
    std::size_t count;
};

TEST_F(BbTest, PaymentKindsAndLoans)
{
    add("8001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}, {"953", A2, 100}, {"954", A3, 50}});
    // Kind 1 takes all three lines, with loans of 100 + 50. Kind 3 leaves out 953, and kind 4
    // takes nothing but 953.
    const KindCase cases[] = {
        {1, false, 1000, 150, 3},
        {3, true, 1000, 50, 2},
        {4, true, 0, 100, 1},
    };
    for (const KindCase& c : cases) {
        in.kind = c.kind;
        const BbRun r = run();
        EXPECT_EQ(r.transfers.transfers.size(), c.count) << c.kind;
        EXPECT_DOUBLE_EQ(r.transfers.salaries, c.salaries) << c.kind;
        EXPECT_DOUBLE_EQ(r.transfers.loans, c.loans) << c.kind;
    }
    // Raiffeisen takes none of Bulbank's kinds.
    in.kind = 1;
    EXPECT_EQ(run(BbBank::Raiffeisen).outcome, RunOutcome::NoPayees);
    EXPECT_EQ(firm.prompter.last().text, "Няма данни за предаване в Райфайзен БАНК.");
}

TEST_F(BbTest, AdvanceByItsLineOrTheSecondAccount)
{
    add("8001010000", "_1", {{"955", A1, 1000}, {"953", A2, 100}}, 300);  // '060': to the salary account
    add("7502020000", "_1", {{"955", A2, 800}, {"061", "", 200, "", A3}}); // '061': the second IBAN
    add("6001010000", "_1", {{"955", A3, 700}});                          // neither: nothing
    add("5501010000", "_2", {{"955", NoBank, 900}, {"061", "", 150, "", "BG00BAD"}}); // bad second: salary's
    // Kind 2 pays the advance in place of the salary, so none of the 955 amounts may appear, nor
    // the loan of 100.
    in.kind = 2;
    const BbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    ASSERT_EQ(r.transfers.transfers.size(), 3u) << "no loans in an advance";
    const auto& t = r.transfers.transfers;
    // The order of adding does not decide: 7502020000, added second, comes first.
    EXPECT_EQ(t[0].iban, A3);
    EXPECT_DOUBLE_EQ(t[0].amount, 200);
    EXPECT_EQ(t[0].bic, "STSABGSF") << "Bank_Kod's BIC for the second account";
    EXPECT_EQ(t[1].iban, A1);
    EXPECT_DOUBLE_EQ(t[1].amount, 300);
    // BG00BAD is no valid account, so the 150 go to the account of the 955 line, even though no
    // BIC is known for that one.
    EXPECT_EQ(t[2].iban, NoBank);
    EXPECT_DOUBLE_EQ(t[2].amount, 150);
}

struct ClientCase {
    const char* name;
    std::string egn;
    double realSalary, realTrips;
    double amount; // 0: no transfer
};

// In client mode R is RealZapl + RealKom and P is the deduction line + KomSum. The smaller one is
// paid, but R counts only when it is not 0: in the second case R = 2050 lies above P = 1030, so
// 1030 is paid.
TEST_F(BbTest, TheClientModePaysTheSmallerOfRealAndPaid)
{
    firm.z().VKom = true;
    // The last case has a number of 8 characters: with the 22 of the account that makes 30 instead
    // of 10 + 22 = 32, and no transfer comes of it.
    const ClientCase cases[] = {
        {"real below paid", "8001010000", 800, 50, 850},   // R = 800 + 50, P = 1000 + 30
        {"real above paid", "8001010000", 2000, 50, 1030}, // the paid amount
        {"nothing real", "8001010000", 0, 0, 1030},        // R = 0: P
        {"number and account not 32", "80010100", 800, 50, 0},
    };
    for (const ClientCase& c : cases) {
        // Leaves one person at a time; those of the earlier cases would otherwise be paid along
        // with the new one.
        firm.z().wzPerson->clear();
        add(c.egn, "_1", {{"955", A1, 1000}}, -1, "Иван",
            {{"RealZapl", data::Value(c.realSalary)}, {"RealKom", data::Value(c.realTrips)}, {"KomSum", data::Value(30.0)}});
        const BbRun r = run();
        if (c.amount == 0) {
            EXPECT_TRUE(r.transfers.transfers.empty()) << c.name;
            // There is no first transfer to look at in this case.
            continue;
        }
        ASSERT_EQ(r.transfers.transfers.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(r.transfers.transfers[0].amount, c.amount) << c.name;
    }
}

TEST_F(BbTest, ChildAidAndTheCompletion)
{
    // The number and _1 match the child-aid row of the fixture, 40 + 10 = 50. With the salary of
    // 1000 and the loan of 100 this makes the 1150.00 of the completion text.
    add("5001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}, {"953", A2, 100}});
    s.BrPis = 2;
    dorsek("UNCRBGSF", Own);
    firm.prompter.script({frame::Answer::Yes});
    const BbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_DOUBLE_EQ(r.transfers.childAid, 50);
    EXPECT_EQ(bbCompletion(2, r.transfers, frame::currencyOf(2016, 3)),
              "Предаването на данните мина успешно. Предадени са данни за 2 от 2 лица на обща стойност 1150.00лв., в "
              "това число помощи за деца 50.00лв. и за погасяване на кредити 100.00лв.");
    // BrPis 2 shows the letter and the list twice, as pairs, and the mass order once after them.
    EXPECT_EQ(shown, (std::vector<std::string>{"report\\PPisBulB", "report\\SpisBulB", "report\\PPisBulB",
                                                "report\\SpisBulB", "report\\NarMasPl_BB"}));
    EXPECT_TRUE(r.keepOpen);

    // No letter asked for: the order still follows; none with BB_BrPis 0 or
    // while the product's table is held.
    shown.clear();
    firm.prompter.script({frame::Answer::No});
    run();
    EXPECT_EQ(shown, std::vector<std::string>{"report\\NarMasPl_BB"});
    shown.clear();
    {
        // While this table is open the run cannot use the product's accounts, and keepOpen comes
        // back false. The block ends the hold before the next run.
        dbf::Table held = dbf::Table::open(firm.folder().parent_path() / "Dorsek" / "D7" / "BANKI.DBF");
        firm.prompter.script({frame::Answer::No});
        EXPECT_FALSE(run().keepOpen);
    }
    s.BrPis = 0;
    run();
    // shown was last cleared before the run with the held table, so this covers both runs: no
    // order while the table is held, and none with BrPis 0.
    EXPECT_TRUE(shown.empty());
}

TEST_F(BbTest, RefusalsAndNegativeTransfers)
{
    const std::filesystem::path file = firm.folder() / "BulB.TXT";
    // A file of an earlier run; the refusal has to leave its bytes as they were.
    std::ofstream(file, std::ios::binary) << "older";
    add("8001010000", "_1", {{"955", A1, 1000}});
    add("7502020000", "_1", {{"955", A1, 500}});
    add("6001010000", "_1", {{"955", A2, -20}});
    BbRun r = run();
    // Two persons share A1, which stops the whole run. The person with the negative amount is
    // noted all the same.
    EXPECT_EQ(r.outcome, RunOutcome::Duplicate);
    EXPECT_TRUE(r.keepOpen);
    EXPECT_EQ(readAll(file), "older");
    ASSERT_EQ(r.transfers.notes.leftOut.size(), 1u);
    EXPECT_EQ(r.transfers.notes.leftOut[0].egn, "6001010000");
    EXPECT_EQ(r.transfers.notes.leftOut[0].reason, "сумата за превод е отрицателна (-20.00)");
    marker("MULTICESH");
    // The message layout needs a known bank code in the ordering account. The shared A1 is still
    // there, so NotMade instead of Duplicate shows that this check comes first; the same goes for
    // the blank file name below.
    s.Ska = NoBank;
    r = run();
    EXPECT_EQ(r.outcome, RunOutcome::NotMade);
    EXPECT_EQ(firm.prompter.last().text, "Грешен банков код в сметката на наредителя! Прекратявам Обработката!");
    s.Ska = Own;
    s.File = " ";
    EXPECT_EQ(run().outcome, RunOutcome::NotMade);
    EXPECT_EQ(firm.prompter.last().title, frame::TitleFailedAttempt);
}

// Sends the rows through the report layouts of the build and the firm's own expressions, so a
// field that a layout wants and the row lacks can show up here and not only in print.
TEST_F(BbTest, TheLetterAndTheOrderPrint)
{
    s.Spes = "Иван Петров,Мария Иванова";
    s.BIme = "УниКредит Булбанк";
    const BbLetter letter = bbLetter(s, "Демо ООД", 3, 1234.5);
    DorsekAccount a;
    a.bankName = "Уникредит Булбанк";
    a.fill = "0";
    const MassOrder o{"Демо ООД", "БИСЕРА", "BGN", "USB", 1234.56, 3, in.letter};
    frame::ExpressionHost& host = frame::expressions(firm.z());
    report::FixedTextMetrics metrics;
    // The same kind of row has to suit both order layouts.
    const std::pair<const char*, report::RowList> cases[] = {
        {"PPisBulB", bbLetterRow(s, in, letter, 3, 1234.5)},
        {"NarMasPl_BB", massOrderRow(a, o)},
        {"NarMasPl_Pb", massOrderRow(a, o)},
    };
    for (const auto& [name, rows] : cases) {
        const report::Layout layout =
            report::parseLayout(name, readAll(std::filesystem::path(KB_BINARY_DIR) / "report" / name));
        const std::string dump =
            report::dumpPages(report::paginate(layout, rows, host.evaluator(), host.environment(), metrics));
        // string_view compares the text, whereas == on the plain pointer would compare addresses.
        // The letter is searched for its second signatory, the orders for 1234.56 in stotinki with
        // leading zeros.
        const char* want = std::string_view(name) == "PPisBulB" ? "/Мария Иванова/" : "000000123456";
        EXPECT_NE(dump.find(want), std::string::npos) << name << "\n" << dump;
    }
}

TEST(MassOrder, TheRowOfTheOrder)
{
    DorsekAccount a;
    a.fill = "0";
    a.bankName = "Банка";
    MassOrder o{"Демо", "БИСЕРА", "BGN", "USB", 1234.56, 3, *Date::fromYmd(2016, 3, 5)};
    const report::RowList rows = massOrderRow(a, o);
    ASSERT_EQ(rows.rows.size(), 1u);
    // Gives an empty text for a field that is not text, so a number in place of a filled string
    // fails the comparison.
    const auto field = [&](const char* name) {
        data::Value v;
        EXPECT_TRUE(rows.rows[0].get(name, v)) << name;
        return v.isText() ? v.asText() : std::string();
    };
    // 1234.56 becomes 123456 stotinki, filled from the left with a.fill to 12 characters; the
    // count 3 is filled to 5 in the same way.
    EXPECT_EQ(field("SUMA"), "000000123456");
    EXPECT_EQ(field("BRRED"), "00003");
    EXPECT_EQ(field("DO"), "Банка");
    // The fill may be longer than one character: a width of 5 leaves four places before the 7, and
    // "12" repeated gives 1212.
    EXPECT_EQ(dorsekFilled("12", 7, 5), "12127");
}

TEST(BbLetter, TextsOfTheCoverLetter)
{
    BbSettings s;
    s.dDog = *Date::fromYmd(2015, 1, 20);
    // The trailing blank stays in the letter, before the closing quote, while a single blank
    // stands in front of the name.
    s.BIme = " УниКредит Булбанк ";
    s.Ska = Own;
    s.Taxa = 0.2;
    s.Spes = "Иван Петров,Мария Иванова";
    const BbLetter l = bbLetter(s, "Демо ООД", 3, 1234.5);
    // The whole paragraph is compared, its eight leading blanks included. Own appears in groups of
    // four characters, and 1234.5 gets two decimals.
    EXPECT_EQ(l.first, "        Моля, на основание \"Договор от 20.01.2015г. за обслужване работните заплати на "
                       "служителите на фирма Демо ООД чрез местни дебитни банкови карти в национална валута издадени "
                       "от УниКредит Булбанк \" да бъдат заверени картовите сметки на служителите ни съгласно "
                       "приложения списък и дискета, като се задължи фирмената ни сметка в лева при Вас № BG90 UNCR "
                       "7000 1234 5678 90 с обща сума от 1234.50 лева.");
    // The fee is taken for each person: 3 times 0.20.
    EXPECT_NE(l.second.find("такса в размер на 0.60 лева"), std::string::npos);
    // The comma separates the signatories. Each gets slashes and a line of its own, with no line
    // break after the last.
    EXPECT_EQ(l.specimens, "/Иван Петров/\r\n/Мария Иванова/");
}

} // namespace
} // namespace kb::payments
