// The account routines, the shared steps of the bank files and the DSK file,
// on the payroll tests' fixture firm.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "declarations/tests/golden.h"
#include "frame/iban.h"
#include "frame/record_text.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/dsk.h"
#include "payments/iban_tools.h"
#include "payments/mass_payment.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "report/layout.h"
#include "report/list_preview.h"
#include "report/paginate.h"
#include "report/text_metrics.h"

namespace kb::payments {
namespace {

using data::Value;
using declarations::test::expectGolden;
using declarations::test::readAll;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Person;

// Passes the IBAN check and serves both as the firm's own account and as a payee's. Where two
// different personal numbers share it in a run, the duplicate check is meant to fire.
constexpr const char* Valid = "BG80BNBG96611020345678";

// One row per account. An empty fault means the account is accepted; otherwise it must equal the
// message constant, so the table also fixes which fault is reported when an account could fail
// several checks.
struct IbanCase {
    const char* name;
    std::string account;
    std::string_view fault;
};

// The check is stricter than a bare remainder test. Raising 80 to 81 moves the mod 97 remainder
// from 1 to 2, but 99 and 02 differ by exactly 97 and give the same remainder, so the digits must
// also be compared with the computed ones. The Cyrillic case is 22 characters but 24 bytes in
// UTF-8, and it must fail for its characters, not its length. Blanks around an account are
// ignored.
TEST(Iban, ChecksAsTheBankFilesNeed)
{
    const IbanCase cases[] = {
        {"valid", Valid, {}},
        {"blanks around", std::string("  ") + Valid + " ", {}},
        {"check digits raised", "BG81BNBG96611020345678", frame::MsgIbanWrong},
        {"check digits congruent but not equal", "BG99BNBG96610000000008", frame::MsgIbanWrong},
        {"the right digits of that one", "BG02BNBG96610000000008", {}},
        {"lower-case country", "bg80BNBG96611020345678", frame::MsgIbanChars},
        {"a Cyrillic letter among 22 characters", "BG80BNBG966110203456АВ", frame::MsgIbanChars},
        {"21 characters", "BG80BNBG9661102034567", frame::MsgIbanLength},
        {"23 characters", "BG80BNBG966110203456789", frame::MsgIbanLength},
        {"empty", "", frame::MsgIbanLength},
    };
    // The case name is printed on failure because the loop gives the same source position for each
    // row.
    for (const IbanCase& c : cases)
        EXPECT_EQ(frame::ibanFault(c.account), c.fault) << c.name;
}

TEST(Iban, TheExpressionFormSilencedByAnySecondArgument)
{
    Firm firm;
    firm.open();
    // Registration puts the payment functions within reach of the expression evaluator, so it has
    // to come before the first eval call.
    registerPaymentProcedures(firm.z());
    auto& host = frame::expressions(firm.z());
    auto eval = [&](const std::string& text) { return host.evaluator().evaluate(text, host.environment()); };
    // The second argument is .F. and still silences the message: its presence counts, not its
    // value. This call has to come before the one-argument form, because the prompter must still
    // be empty here.
    EXPECT_EQ(eval("Iban_97('BG81BNBG96611020345678', .F.)"), Value(false));
    EXPECT_TRUE(firm.prompter.shown().empty());
    EXPECT_EQ(eval("Iban_97('BG81BNBG96611020345678')"), Value(false));
    EXPECT_EQ(firm.prompter.last().text, frame::MsgIbanWrong);
    EXPECT_EQ(firm.prompter.last().title, frame::TitleIbanError);
    EXPECT_EQ(eval(std::string("Iban_97('") + Valid + "')"), Value(true));
    EXPECT_EQ(eval(std::string("Iban_4('") + Valid + "')"), Value("BG80 BNBG 9661 1020 3456 78"));
    // 22 characters fall into five groups of four and one of two, and the five blanks between them
    // make 27.
    EXPECT_EQ(Iban_4(Valid).size(), 27u);
}

// Builds a payee directly, without a firm or payroll behind it, for the tests of the pure
// functions. Fields not passed here keep their defaults.
Payee payee(std::string egn, std::string parent, std::string iban, double amount, std::string name = "Иван Петров")
{
    Payee p;
    p.egn = std::move(egn);
    p.parent = std::move(parent);
    p.iban = std::move(iban);
    p.amount = amount;
    p.name = std::move(name);
    return p;
}

TEST(Duplicates, OnlyAnAccountOfTwoPersonalNumbersIsRefused)
{
    // One person paid from two units on one account is no duplicate.
    EXPECT_EQ(Chk_Dub_Iban({payee("8001010000", "_1", Valid, 10), payee("8001010000", "_2", Valid, 20)}), "");
    // The second account carries trailing blanks and is still matched, so accounts are compared
    // trimmed. The answer lists each personal number of the shared account, 7502020000 before
    // 8001010000 although it was passed second, and leaves out the third payee, whose account is
    // its own.
    EXPECT_EQ(Chk_Dub_Iban({payee("8001010000", "_1", Valid, 10), payee("7502020000", "_1", Valid + std::string("  "), 5),
                            payee("6001010000", "_1", "BG02BNBG96610000000008", 5)}),
              "Дублиран IBAN за различни ЕГН-та:\r\n"
              " - BG80BNBG96611020345678, 7502020000\r\n"
              " - BG80BNBG96611020345678, 8001010000\r\n"
              "Отстранете проблема.");
}

// A name without a backslash gives an empty folder; otherwise the split falls after the last
// backslash, which stays with the folder. Half a stotinka rounds up, so 12.345 becomes 1235. Each
// separator, CR and LF turns into one blank, so a line break leaves two and the text keeps its
// length.
TEST(Output, FolderFromTheFileName)
{
    EXPECT_EQ(deriveFolder("MASPL_#Z.TXT").folder, "");
    const FolderAndName split = deriveFolder("D:\\X\\MPL #Z.TXT");
    EXPECT_EQ(split.folder, "D:\\X\\");
    EXPECT_EQ(split.name, "MPL #Z.TXT");
    EXPECT_EQ(zeroFilled(1234, 14), "00000000001234");
    EXPECT_EQ(stotinki(12.345), 1235);
    EXPECT_EQ(withoutBreaks("a;b\r\nc", ";"), "a b  c");
}

// Checks the layout by character position. The bank's fields are cut or padded to fixed widths, so
// a name one character too long would shift whatever follows it. The firm's name is cut at 38
// characters and the person's at 35, both in capitals.
TEST(Dsk, FixedWidthLinesInTheBanksCodePage)
{
    DskSettings s;
    s.SkaPl = Valid;
    const std::vector<Payee> payees = {
        payee("8001010000", "_1", "BG02BNBG96610000000008", 12.34, "Стоян Петров Костадиновски-Димитровски"),
        payee("7502020000", "_1", Valid, 250.50)};
    const std::string bytes = dskFile(payees, s, "Фирма с много дълго име за банковия файл ООД", *Date::fromYmd(2015, 11, 2), 10, 2015);
    // The literals here are UTF-8, so the file is converted before comparing. From then on find
    // and size count bytes while text::width and text::substr count characters; the two must not
    // be mixed on Cyrillic text.
    const std::string t = text::cp1251ToUtf8(bytes);
    const std::string header = t.substr(0, t.find("\r\n"));
    EXPECT_EQ(text::width(header), 107u);
    EXPECT_EQ(header.substr(0, 10), "DP20151102");
    EXPECT_EQ(text::substr(header, 38, 38), "ФИРМА С МНОГО ДЪЛГО ИМЕ ЗА БАНКОВИЯ ФА");
    // The total is in stotinki: 12.34 + 250.50 = 262.84, written as 26284 filled to 14 digits,
    // followed by the count of 2 payees in six digits.
    EXPECT_EQ(text::substr(header, 76, 24), "0000" "00000000026284" "000002");
    // Skips the header and its two-byte line end, then takes the text up to the next line end.
    // Start and length are both byte counts in the converted text.
    const std::string first = t.substr(header.size() + 2, t.find("\r\n", header.size() + 2) - header.size() - 2);
    EXPECT_EQ(text::width(first), 145u);
    EXPECT_EQ(text::substr(first, 26, 35), "СТОЯН ПЕТРОВ КОСТАДИНОВСКИ-ДИМИТРОВ");
    EXPECT_EQ(text::substr(first, 61, 14), "00000000001234");
    // The month comes from the last two arguments, October 2015, and not from the file's date of 2
    // November.
    EXPECT_EQ(text::substr(first, 75, 17), "ЗАПЛАТИ М.10.2015");
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
    // Measured on the unconverted bytes, where one character is one byte: a header of 107 and two
    // lines of 145, each with CR LF, give 403.
    EXPECT_EQ(bytes.size(), 107 + 2 + 2 * (145 + 2));
}

// The fixture firm of October 2015 with three employments paid through DSK.
class DskRunTest : public ::testing::Test {
protected:
    // The firm needs its period at construction, before SetUp runs, so the period comes from a
    // static function that touches no member.
    DskRunTest() : firm(period()) {}
    static payroll::test::Period period()
    {
        payroll::test::Period p;
        p.year = 2015;
        p.month = 10;
        return p;
    }
    // The firm is opened first, since the object behind oOb is used right after. The clock is
    // pinned so that dates taken from it do not change from run to run and the golden files can be
    // compared byte for byte.
    void SetUp() override
    {
        firm.open();
        firm.z().oOb->FirmNm = "Демо ООД";
        firm.z().oOb->setClock([] { return frame::LocalMoment{*Date::fromYmd(2015, 11, 2), 10, 30, 0}; });
        // The run does not create a missing folder but reports that the file was not made, so the
        // default target folder has to exist beforehand.
        std::filesystem::create_directories(firm.folder() / "Banki");
        // Replaces the preview with a recorder, so no window opens and a test can see which layout
        // was shown and with how many rows. Returning true reports the preview as done.
        report::setListPreviewer([this](frame::ZFormc&, const report::ListReport& r, const report::RowSource& rows) {
            shownLayout = r.layout;
            shownRows = rows.size();
            return true;
        });
    }
    // The previewer is shared beyond this fixture and the lambda holds this, so it must be cleared
    // before the fixture is destroyed; a later preview would otherwise write into a dead object.
    void TearDown() override { report::setListPreviewer({}); }
    // Adds an employment whose account sits in field 5 of the deduction line of kind 975, the kind
    // the DSK file gathers. Adding the same personal number with another parent gives a second
    // employment, not a second person.
    void add(const std::string& egn, const std::string& parent, const std::string& iban, double pay)
    {
        Person p;
        p.egn = egn;
        p.parent = parent;
        p.osnZap = pay;
        p.akn = {line("001")};
        p.aku = {line(" 60"), line("975", {{5, Value(iban)}})};
        firm.addPerson(p);
    }
    Firm firm;
    std::string shownLayout;
    std::size_t shownRows = 0;
};

// Follows a run from the gathered employments to the file, the list, the closing message and the
// saved settings. The first person's two units stay two payees here, so the message counts 3 of 4
// although there are three personal numbers.
TEST_F(DskRunTest, WritesTheBanksFileAndShowsTheList)
{
    add("8001010000", "_1", Valid, 1000);
    add("8001010000", "_2", Valid, 500); // the same person in another unit
    add("7502020000", "_1", "BG02BNBG96610000000008", 800);
    add("6001010000", "_1", "", 0); // nothing to pay
    DskSettings s;
    s.SkaPl = Valid;
    const DskRun run = runDsk(firm.z(), s);
    // An assertion that stops the test, because the later checks read a file that exists only
    // after a successful run.
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    EXPECT_EQ(run.file, firm.folder() / "Banki" / "MASPL_2015-10.TXT");
    EXPECT_EQ(run.payees.size(), 3u);
    expectGolden(run.file, "dsk_2015_10.txt");
    EXPECT_EQ(shownLayout, "report\\SpisDsk");
    EXPECT_EQ(shownRows, 3u);
    // One closing message, naming the one left out.
    ASSERT_EQ(firm.prompter.shown().size(), 1u);
    const std::string& end = firm.prompter.last().text;
    EXPECT_NE(end.find("Предадени са данни за 3 от 4 лица"), std::string::npos) << end;
    // This person has neither an amount nor an account. The zero amount is the reason given, so it
    // takes precedence over the empty account.
    EXPECT_NE(end.find("\r\nНе са включени във файла:\r\n - Иван Петров Иванов, ЕГН 6001010000: сумата за превод е 0.00"),
              std::string::npos)
        << end;
    // The settings were kept for the next time.
    EXPECT_EQ(loadDskSettings(firm.folder()).SkaPl, Valid);
}

// The duplicate check must come before the output file is opened, since opening it for writing
// would already empty the older one. The list is shown even so.
TEST_F(DskRunTest, ARefusalLeavesAnOlderFileAsItWas)
{
    const std::filesystem::path file = firm.folder() / "Banki" / "MASPL_2015-10.TXT";
    std::ofstream(file, std::ios::binary) << "older";
    add("8001010000", "_1", Valid, 1000);
    add("7502020000", "_1", Valid, 800);
    DskSettings s;
    s.SkaPl = Valid;
    const DskRun run = runDsk(firm.z(), s);
    EXPECT_EQ(run.outcome, RunOutcome::Duplicate);
    EXPECT_EQ(firm.prompter.last().title, frame::TitleTransferEnd);
    EXPECT_EQ(firm.prompter.last().icon, frame::Icon::Stop);
    EXPECT_NE(firm.prompter.last().text.find("7502020000"), std::string::npos);
    EXPECT_EQ(readAll(file), "older");
    EXPECT_EQ(shownRows, 2u) << "the list still helps to find the persons";
}

// Two ways to end without a file. With a zero amount the run stops for want of payees and never
// reaches the folder; the second half adds a person with pay to get past that point and then fails
// on the missing folder.
TEST_F(DskRunTest, NobodyToPayOrNoFolderWritesNothing)
{
    add("8001010000", "_1", Valid, 0);
    DskSettings s;
    s.SkaPl = Valid;
    EXPECT_EQ(runDsk(firm.z(), s).outcome, RunOutcome::NoPayees);
    // rfind from position 0 compares just the beginning, as the message goes on with the persons
    // left out.
    EXPECT_EQ(firm.prompter.last().text.rfind(DskNoPayees, 0), 0u) << "then whom it left out";
    EXPECT_FALSE(std::filesystem::exists(firm.folder() / "Banki" / "MASPL_2015-10.TXT"));

    add("7502020000", "_1", Valid, 800);
    s.Path = "Липсва";
    EXPECT_EQ(runDsk(firm.z(), s).outcome, RunOutcome::NotMade);
    EXPECT_EQ(firm.prompter.last().text, MsgFileNotMade);
    // A mistyped folder must not be created silently.
    EXPECT_FALSE(std::filesystem::exists(firm.folder() / "Липсва"));
}

// An older settings file has no folder of its own, just a full path in PB_Inf. Loading splits it
// into Path and Inf and fills the absent Ctg with seven blanks. With no settings file at all, the
// folder falls back to Banki.
TEST_F(DskRunTest, SettingsOfAnOlderFileAndTheFolderFromTheName)
{
    SettingsFile old;
    old.set("PB_SkaPl", std::string(Valid));
    old.set("PB_Inf", std::string("D:\\ZAPL\\MASPL_#Z.TXT"));
    old.write(firm.folder() / "OPIS_DSK.MEM");
    const DskSettings s = loadDskSettings(firm.folder());
    EXPECT_EQ(s.Ctg, "       ");
    EXPECT_EQ(s.Path, "D:\\ZAPL\\");
    EXPECT_EQ(s.Inf, "MASPL_#Z.TXT");
    EXPECT_EQ(loadDskSettings(firm.folder() / "none").Path, "Banki");
}

// The narrowing lasts as long as the NarrowedPersons object: the constructor replaces the person
// list by the picked ones and leaving the block brings back the full list in its earlier order.
// Within the block unit _1 comes before _2, so 7502020000 leads although it was added second.
TEST_F(DskRunTest, APickedSetNarrowsThePersonsForTheRunOnly)
{
    add("8001010000", "_2", Valid, 1000);
    add("7502020000", "_1", "BG02BNBG96610000000008", 800);
    add("6001010000", "_1", Valid, 600);
    {
        const NarrowedPersons only(firm.z(), selectionKey("8001010000", "_2") + selectionKey("7502020000", "_1"));
        ASSERT_EQ(firm.z().wzPerson->size(), 2u);
        EXPECT_EQ(frame::textOf((*firm.z().wzPerson)[0], "zpEgn"), "7502020000") << "by unit key first";
        GatherRule rule;
        rule.vid = "975";
        EXPECT_EQ(gatherPayees(firm.z(), rule).payees.size(), 2u);
    }
    ASSERT_EQ(firm.z().wzPerson->size(), 3u);
    EXPECT_EQ(frame::textOf((*firm.z().wzPerson)[0], "zpEgn"), "8001010000");
    EXPECT_EQ(frame::textOf((*firm.z().wzPerson)[2], "zpEgn"), "6001010000");
}

// The other banks' files on the same firm: the payees of each bank's
// deduction kind, golden files byte for byte.
class BankFilesTest : public DskRunTest {
protected:
    // Adds the deduction kinds of the other banks before the base SetUp opens the firm. Their
    // amount is NachisSt less UdrSt, rounded to two decimals, which with the fixture's figures
    // comes to nine tenths of the pay: 1000 and 500 give 1350.00 together.
    void SetUp() override
    {
        for (const char* kod : {"974", "965", "985", "987", "970", "945"})
            firm.add("zRekwU", {{"zrKod", Value(kod)},
                                {"zrVid", Value(kod)},
                                {"zrIme", Value("Превод по карта")},
                                {"zrAtrib", Value("ROUND(zFormc.oSm.NachisSt-zFormc.oSm.UdrSt,2)")},
                                {"zrDo0", Value(true)},
                                {"zrFond", Value("99")},
                                {"zrObl", Value(false)},
                                {"zrVhPol", Value("036")},
                                {"zrPrik", Value("1")},
                                {"zrExFish", Value("")},
                                {"zrSysKod", Value(true)}});
        DskRunTest::SetUp();
        const std::filesystem::path templ = firm.folder().parent_path() / "Empty" / "NewData";
        std::filesystem::create_directories(templ);
        // The bank table is copied into a folder beside the firm's. Without overwrite_existing,
        // copy_file would fail when an earlier test has left the file there.
        std::filesystem::copy_file(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData" / "BANK_KOD.DBF",
                                   templ / "BANK_KOD.DBF", std::filesystem::copy_options::overwrite_existing);
        firm.z().oOb->FirmNm = "Демо ООД";
    }
    // The same shape as add, but with the deduction kind as a parameter, since each bank gathers
    // its payees by its own kind.
    void addPaid(const std::string& egn, const std::string& parent, const std::string& vid, const std::string& iban,
                 double pay, const std::string& vidOsig = "01")
    {
        Person p;
        p.egn = egn;
        p.parent = parent;
        p.osnZap = pay;
        p.vidOsig = vidOsig;
        p.akn = {line("001")};
        p.aku = {line(" 60"), line(vid, {{5, Value(iban)}})};
        firm.addPerson(p);
    }
    std::filesystem::path banki() const { return firm.folder() / "Banki"; }
};

constexpr const char* Fib1 = "BG03FINV91501017534825";
constexpr const char* Ubb1 = "BG59UBBS80021038720010";
constexpr const char* Ing1 = "BG54INGB91451000000001";
// Its bank code has no entry in the bank table, so the account is refused for the missing branch.
constexpr const char* Unknown = "BG84ZZZZ12340000000001";

// The file name carries the banking date as day, month and year, then the number without padding:
// 5 October 2015 with 12 gives O051015p.dp12. An empty selection takes everyone, and the number
// keeps a day's second file from replacing the first.
TEST_F(BankFilesTest, FirstInvestmentBankByBankingDateAndNumber)
{
    // Chosen so that a round sum is left after the tenth withheld: 27.78 less 2.78 is 25.00, which
    // the first line shows right-aligned in 13 places.
    addPaid("8001010000", "_2", "974", Fib1, 25.0 / 0.9);
    addPaid("7502020000", "_1", "974", Valid, 1000);
    const Date day = *Date::fromYmd(2015, 10, 5);
    EXPECT_EQ(fibFileName(day, 0), "O051015p.dp0");
    EXPECT_EQ(fibFileName(day, 12), "O051015p.dp12");
    FibSettings s;
    s.Path = "Banki";
    s.SkaPl = Valid;
    DskRun run = runFib(firm.z(), s, day, 0, "");
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    expectGolden(run.file, "fib_2015_10.txt");
    const std::string line1 = text::cp1251ToUtf8(readAll(run.file)).substr(0, 108);
    EXPECT_EQ(line1.substr(23, 13), "        25.00");
    // Only the picked one, and a second file of the day beside the first.
    run = runFib(firm.z(), s, day, 1, selectionKey("7502020000", "_1"));
    EXPECT_EQ(run.payees.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(banki() / "O051015p.dp0"));
    EXPECT_TRUE(std::filesystem::exists(banki() / "O051015p.dp1"));
}

// The control record at the start holds the total of the accepted lines, 900 + 450 = 1350.00,
// zero-filled to 19 places. The account of 21 characters is left out of file and total and named
// in the message.
TEST_F(BankFilesTest, MunicipalBankControlRecordAndNoEndAfterTheLast)
{
    addPaid("8001010000", "_1", "965", Valid, 1000);
    addPaid("8001010000", "_2", "965", Valid, 500);
    addPaid("7502020000", "_1", "965", "BG80BNBG9661102034567", 800); // 21 characters: left out
    ObSettings s;
    s.Ska = std::string(22, ' ');
    ObInputs in;
    in.reason = periodText(firm.z(), "Заплата за месец ", false, "г.");
    in.controlReason = in.reason;
    firm.prompter.script({frame::Answer::No});
    const DskRun run = runOb(firm.z(), s, in);
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    EXPECT_EQ(in.reason, "Заплата за месец Октомври 2015г.");
    expectGolden(run.file, "ob_2015_10.txt");
    const std::string t = readAll(run.file);
    // The last record has no line end, unlike the DSK file, whose last line does.
    EXPECT_NE(t.substr(t.size() - 2), "\r\n");
    EXPECT_EQ(t.substr(34, 19), "0000000000001350.00");
    EXPECT_EQ(firm.prompter.last().text,
              "Предаването на данните мина успешно. Предадени са данни за 2 от 3 лица на обща стойност 1350.00лв.\r\n"
              "Не са включени във файла:\r\n"
              " - Иван Петров Иванов, ЕГН 7502020000, сметка BG80BNBG9661102034567: Грешно зададена сметка. IBAN - "
              "сметката за България се състои от 22 знака!");
    // The advance: nobody here has a '060' deduction, so nobody is paid.
    in.advance = true;
    EXPECT_EQ(runOb(firm.z(), s, in).outcome, RunOutcome::NoPayees);
    // The flag moves the text to the month after the payroll period, so October gives November.
    EXPECT_EQ(periodText(firm.z(), "Аванс за месец ", true, "г."), "Аванс за месец Ноември 2015г.");
}

// Two units of one person on one account become a single payee, which keeps the parent of the
// later unit, _2. The colon, backslashes and blank are dropped from the file name, and the cleaned
// name is saved with #Z still in it, so next month's run can fill it anew.
TEST_F(BankFilesTest, UnitedBulgarianBankGroupsAPersonsUnits)
{
    addPaid("8001010000", "_1", "985", Ubb1, 1000);
    addPaid("8001010000", "_2", "985", Ubb1, 500);
    addPaid("7502020000", "_1", "985", Unknown, 800);
    ObbSettings s;
    s.SkaR = Valid;
    s.File = "D:\\X\\MPL #Z.TXT";
    const DskRun run = runObb(firm.z(), s, *Date::fromYmd(2015, 11, 2));
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    EXPECT_EQ(run.file.filename(), "DXMPL2015-10.TXT");
    EXPECT_EQ(loadObbSettings(firm.folder()).File, "DXMPL#Z.TXT");
    ASSERT_EQ(run.payees.size(), 1u);
    EXPECT_EQ(run.payees[0].parent, "_2");
    EXPECT_NE(firm.prompter.last().text.find(
                  " - Иван Петров Иванов, ЕГН 7502020000, сметка BG84ZZZZ12340000000001: за сметката няма открит банков клон"),
              std::string::npos)
        << firm.prompter.last().text;
    expectGolden(run.file, "obb_2015_10.txt");
    EXPECT_EQ(shownLayout, "report\\SpisBulB");
}

TEST_F(BankFilesTest, IngInBothForms)
{
    addPaid("8001010000", "_1", "987", Ing1, 1000);
    addPaid("8001010000", "_2", "987", Ing1, 500);
    addPaid("7502020000", "_1", "987", Ubb1, 800);
    IngSettings s;
    s.SkaR = Valid;
    DskRun run = runIng(firm.z(), s, *Date::fromYmd(2015, 11, 2));
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    expectGolden(run.file, "ing_2015_10.txt");
    // The second form gets a file name of its own, so it does not replace the first.
    s.Txt = true;
    s.File = "MPL_ING_TXT.TXT";
    run = runIng(firm.z(), s, *Date::fromYmd(2015, 11, 2));
    expectGolden(run.file, "ing_2015_10_text.txt");
}

TEST_F(BankFilesTest, BiochimSumsAPersonsLines)
{
    addPaid("8001010000", "_1", "970", Valid, 1000);
    addPaid("8001010000", "_2", "970", Valid, 500);
    BioSettings s;
    s.Ska = "BG02BNBG96610000000008";
    firm.prompter.script({frame::Answer::Yes});
    const DskRun run = runBio(firm.z(), s, false, "");
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    EXPECT_EQ(run.file.filename(), "BioHim201510.txt");
    expectGolden(run.file, "biohim_2015_10.txt");
    EXPECT_EQ(shownLayout, "report\\SpisBioHim");
    // The line end is searched in the converted text, because an offset found in the raw bytes
    // would not fit once Cyrillic letters take two bytes each.
    EXPECT_EQ(text::width(text::cp1251ToUtf8(readAll(run.file)).substr(0, text::cp1251ToUtf8(readAll(run.file)).find("\r\n"))), 221u);
}

// A bank file name without an extension gets .TXT, and an empty name turns that file off while the
// online one is still made.
TEST_F(BankFilesTest, CentralCooperativeBankBothFilesOrEither)
{
    addPaid("8001010000", "_1", "945", Valid, 1000);
    addPaid("8001010000", "_2", "945", Valid, 500);
    addPaid("7502020000", "_1", "945", "BG02BNBG96610000000008", 800, "14");
    CkbSettings s = loadCkbSettings(firm.folder());
    EXPECT_EQ(s.Inf, "Banki\\CKB_MAS.TXT");
    s.Inf = "Banki\\CKB_MAS";
    s.Ska = Valid;
    s.Bic = "BNBGBGSF";
    const std::string reason(57, 'x');
    CkbRun run = runCkb(firm.z(), s, *Date::fromYmd(2015, 11, 2), reason);
    ASSERT_EQ(run.outcome, RunOutcome::Written);
    EXPECT_EQ(run.bankFile.filename(), "CKB_MAS.TXT");
    expectGolden(run.bankFile, "ckb_2015_10.txt");
    expectGolden(run.onlineFile, "ckb_online_2015_10.csv");
    // Removed first, so that finding no file afterwards proves the second run did not write it.
    std::filesystem::remove(run.bankFile);
    s.Inf.clear();
    run = runCkb(firm.z(), s, *Date::fromYmd(2015, 11, 2), reason);
    EXPECT_FALSE(std::filesystem::exists(banki() / "CKB_MAS.TXT"));
    EXPECT_TRUE(std::filesystem::exists(run.onlineFile));
}

// Runs each list layout through parsing and pagination with the same two payees. The total 900 +
// 450.50 must print as 1350.50, and the second payee has no reason, so an empty field is covered
// too. Fixed metrics keep the result independent of installed fonts.
TEST_F(DskRunTest, EveryPayeeListPrints)
{
    std::vector<Payee> payees = {payee("8001010000", "_1", Valid, 900), payee("7502020000", "_2", Valid, 450.5)};
    payees[0].reason = "Заплата за месец Октомври 2015г.";
    const report::RowList rows = payeeRows(payees);
    frame::ExpressionHost& host = frame::expressions(firm.z());
    report::FixedTextMetrics metrics;
    for (const char* name : {"SpisDsk", "SpisOBank", "SpisBulB", "SpisBioHim", "SpisCKB"}) {
        const report::Layout layout =
            report::parseLayout(name, readAll(std::filesystem::path(KB_BINARY_DIR) / "report" / name));
        const std::string dump =
            report::dumpPages(report::paginate(layout, rows, host.evaluator(), host.environment(), metrics));
        for (const char* text : {"Списък за масово плащане", "8001010000", "1350.50", "Общо: 2 лица"})
            EXPECT_NE(dump.find(text), std::string::npos) << name << ": " << text;
    }
}

} // namespace
} // namespace kb::payments
