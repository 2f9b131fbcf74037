// Every bank path over the same seven payees of March 2016: what each writes
// (golden files), whom it names as left out and why, its closing count, the
// header against its records with half-stotinka amounts, and the emptied
// date refused before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <filesystem>
#include <functional>

#include "data/table_access.h"
#include "declarations/tests/golden.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/bbank.h"
#include "payments/citi.h"
#include "payments/dsk.h"
#include "payments/pb.h"
#include "payments/pir.h"
#include "payments/tests/bank_fixture.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::payments {
namespace {

using data::Value;
using declarations::test::expectGolden;
using declarations::test::readAll;

// What a run left behind, whatever its bank.
struct Outcome {
    // Empty when the run wrote nothing, which is how the tests tell a refusal; outcomeOf adds at
    // most one file.
    std::vector<std::filesystem::path> files; // those written
    std::size_t written = 0;
    RunNotes notes;
};

// One row of the table in bankPaths(): what a run needs and what it should leave behind. The rows
// are filled by position, so a new field goes at the end with a default, as names has.
struct BankPath {
    const char* name;
    const char* kind;
    const char* golden;    // of the first file written
    const char* header;    // the header's total of the four rounded amounts; empty: the layout has none
    bool dated;            // an emptied date box refuses the run
    std::vector<const char*> markers; // the layout's marker files in the firm folder
    std::function<Outcome(frame::ZFormc&, const Date&)> run;
    std::vector<frame::Answer> answers; // after the question of the doubtful account
    bool names = true;                  // the layout carries the payees' names
};

// GoogleTest finds this by the argument's type and prints the name in failure messages; without it
// the parameter would appear as raw bytes.
void PrintTo(const BankPath& p, std::ostream* os)
{
    *os << p.name;
}

// The kinds the March firm lacks, and the own code each gets here.
constexpr const char* OtherKinds[] = {"975", "974", "965", "985", "987", "970", "945"};

// Turns 975 into Z75; kinds that the March firm already has, such as 950, come back unchanged.
// SetUp and sevenPayees both go through here, so a deduction line carries the same code under
// which its kind was added.
std::string ownCode(const std::string& vid)
{
    for (const char* k : OtherKinds)
        if (vid == k)
            return "Z" + vid.substr(1);
    return vid;
}

class BankPaths : public test::MarchFirm {
protected:
    // Adds the kinds first, because MarchFirm::SetUp opens the firm.
    void SetUp() override
    {
        // The other banks' kinds besides those of the March firm, under own
        // codes of their own (the template firm has a 975 that pays the net).
        for (const char* vid : OtherKinds)
            firm.add("zRekwU", {{"zrKod", Value(ownCode(vid))},
                                {"zrVid", Value(vid)},
                                {"zrIme", Value("Превод")},
                                {"zrAtrib", Value("ROUND(zFormc.oSm.Izpl,2)")},
                                {"zrDo0", Value(true)},
                                {"zrFond", Value("99")},
                                {"zrObl", Value(false)},
                                {"zrVhPol", Value("036B06046B09B17B18B19")},
                                {"zrPrik", Value("1")},
                                {"zrExFish", Value("")},
                                {"zrSysKod", Value(true)}});
        MarchFirm::SetUp();
        // The First Investment and Postal runs are given Banki as their path, and SevenPayees
        // checks that a refused run leaves it empty.
        std::filesystem::create_directories(firm.folder() / "Banki");
    }

    // The seven payees on deduction kind `kind`. The half-stotinka amounts
    // round up each (451.62 three times is 1354.86, where the unrounded sum
    // 1354.845 would make a header of 1354.85 disagree with its records).
    void sevenPayees(const std::string& kind)
    {
        struct Seven {
            const char *egn, *name, *tate, *famil, *iban;
            double amount;
        };
        // Three should reach the file: 8001010000, 6001010000 and 3001010000. The others fail for
        // one reason each: wrong check digits (09 would be right), a blank in the account (BG28
        // fits it with a 1 in that place), a foreign country, a zero amount. Changing a row
        // changes the golden files and the closing texts in SevenPayees too.
        const Seven seven[] = {
            {"8001010000", "Иван", "Петров", "Иванов", "BG09UNCR70001234567893", 451.615},
            {"7502020000", "Петър", "Колев", "Петров", "BG10UNCR70001234567893", 300}, // check digits off by one
            {"6001010000", "José", "", "Müller", "bg79uncr70001234567894", 451.615},    // typed in small letters
            {"5502020000", "Мария", "Иванова", "Костова", "BG28STSA9300 111111112", 451.615}, // a blank for a digit
            {"4001010000", "Ханс", "", "Шмит", "DE89370400440532013000", 200},            // a valid German account
            // 53 characters with the blanks.
            {"3001010000", "Константин", "Александров", "Попхристодуловски-Петропавлова", "BG52UNCR70001234567895",
             451.615},
            {"2001010000", "Стоян", "Георгиев", "Стоянов", "BG25UNCR70001234567896", 0},
        };
        for (const Seven& s : seven) {
            payroll::test::Person p;
            p.egn = s.egn;
            p.parent = "_1";
            p.name = s.name;
            p.tate = s.tate;
            p.famil = s.famil;
            p.akn = {payroll::test::line("001")};
            // The kind's own code, not the kind, goes into the line. Column 6 stays empty, so no
            // payee brings a BIC along.
            p.aku = {payroll::test::line(" 60"),
                     payroll::test::line(ownCode(kind), {{5, Value(s.iban)}, {11, Value(s.amount)}})};
            firm.addPerson(p);
        }
    }

    // The names of Bank_Kod for the codes beginning with `code` with a line break in them.
    void breakBankName(const std::string& code)
    {
        // This is the copy beside the firm folder. SetUp copies the table anew, so the change does
        // not reach the next test.
        auto t = data::openTable(firm.folder().parent_path() / "Empty" / "NewData", "Bank_Kod");
        for (const data::Row& row : data::readRows(t))
            if (frame::textOf(row.record, "B_Kod").rfind(code, 0) == 0)
                t.replace(row.recno, {{"B_Ime", std::string("УНИКРЕДИТ\r\nБУЛБАНК")}});
    }

    // The first closing message of the test, or null if none has come. After two complete runs it
    // still gives that of the first.
    const kb::test::Shown* closing() const
    {
        for (const auto& m : firm.prompter.shown())
            if (m.text.find("Предадени са данни за") != std::string::npos)
                return &m;
        return nullptr;
    }
};


// Brings the banks' different results to one form. The file is taken over only when the run says
// it was written, so a name left in a failed result does not count; the count and the notes are
// kept in both cases.
Outcome outcomeOf(bool written, const std::filesystem::path& file, std::size_t count, const RunNotes& notes)
{
    Outcome o;
    if (written)
        o.files.push_back(file);
    o.written = count;
    o.notes = notes;
    return o;
}

// Serves the runs that return a DskRun, runIng among them; the count is that of the payees.
Outcome of(const DskRun& r)
{
    return outcomeOf(r.outcome == RunOutcome::Written, r.file, r.payees.size(), r.notes);
}

// Here the count is that of the transfers, not of persons: one person with a salary and a loan
// gives two. With one line each, as in sevenPayees, both numbers agree.
Outcome of(const BbRun& r)
{
    return outcomeOf(r.outcome == RunOutcome::Written, r.file, r.transfers.transfers.size(), r.transfers.notes);
}

// The run lambdas build their settings anew at each call, so nothing changed in them by the
// refused run reaches the real one.
std::vector<BankPath> bankPaths()
{
    // Makes the run for one bank and file name. Both are captured by value, because the inner
    // lambda is called after bb is gone.
    const auto bb = [](BbBank bank, const char* file) {
        return [bank, file](frame::ZFormc& z, const Date& d) {
            BbSettings s;
            s.Ska = test::Own;
            s.Ref = "123";
            s.File = file;
            s.BrPis = 0;
            s.Kon = "BULBANK";
            BbInputs in;
            // All three dates come from one argument, so an empty d empties every date of the form
            // at once.
            in.letter = in.payment = in.end = d;
            in.month = 3;
            in.year = 2016;
            in.monthName = "Март";
            return of(runBBank(z, bank, bank == BbBank::Raiffeisen ? "Opis_RF.MEM" : "Opis_BB.MEM", s, in, ""));
        };
    };
    // Where a header text is given, it shows the same sum, 451.62 three times, in the layout's own
    // form: 00000000135486 in stotinki for DSK, 1354.86 plain or padded with zeros or blanks,
    // 000000001354,86 with a decimal comma in the Bulbank and Raiffeisen messages. The Postal and
    // FIX WIN texts hold the number of payees, 3, as well.
    return {
        {"DSK", "975", "paths_dsk.txt", "00000000135486", false, {},
         [](frame::ZFormc& z, const Date&) {
             DskSettings s;
             s.SkaPl = test::Own;
             return of(runDsk(z, s));
         },
         {}},
        {"First Investment", "974", "paths_fib.txt", "", true, {},
         [](frame::ZFormc& z, const Date& d) {
             FibSettings s;
             s.Path = "Banki";
             s.SkaPl = test::Own;
             return of(runFib(z, s, d, 0, ""));
         },
         {}},
        {"Municipal", "965", "paths_ob.txt", "0000000000001354.86", false, {},
         [](frame::ZFormc& z, const Date&) {
             ObSettings s;
             s.Ska = test::Own;
             ObInputs in;
             in.reason = in.controlReason = "Заплата за месец Март 2016г.";
             return of(runOb(z, s, in));
         },
         {frame::Answer::No}, false},
        {"United Bulgarian", "985", "paths_obb.txt", "              1354.86", true, {},
         [](frame::ZFormc& z, const Date& d) {
             ObbSettings s;
             s.SkaR = test::Own;
             return of(runObb(z, s, d));
         },
         {}},
        {"ING messages", "987", "paths_ing.txt", ":02:1354.86\r\n", true, {},
         [](frame::ZFormc& z, const Date& d) {
             IngSettings s;
             s.SkaR = test::Own;
             return of(runIng(z, s, d));
         },
         {}},
        {"Biochim", "970", "paths_bio.txt", "", false, {},
         [](frame::ZFormc& z, const Date&) {
             BioSettings s;
             s.Ska = test::Own;
             return of(runBio(z, s, false, ""));
         },
         {frame::Answer::No}},
        {"Central Cooperative", "945", "paths_ckb.txt", "", true, {},
         [](frame::ZFormc& z, const Date& d) {
             CkbSettings s;
             s.Ska = test::Own;
             s.Bic = "UNCRBGSF";
             s.InfO.clear();
             const CkbRun r = runCkb(z, s, d, "Заплата");
             return outcomeOf(r.outcome == RunOutcome::Written, r.bankFile, r.payees.size(), r.notes);
         },
         {}},
        {"Postal", "950", "paths_pb.txt", ";1354.86;3;", true, {},
         [](frame::ZFormc& z, const Date& d) {
             // Loaded settings first, then the values this test depends on; the second date of the
             // run is left empty.
             PbSettings s = loadPbSettings(z.firmFolder, "OPIS_PB.MEM", "Демо ООД");
             s.Path = "Banki";
             s.SkaPl = test::Own;
             s.ObsBnk = "UNCRBGSF";
             const PbRun r = runPb(z, true, "OPIS_PB.MEM", s, {d, Date()}, "");
             return outcomeOf(r.outcome == RunOutcome::Written, r.file, r.payees.size(), r.notes);
         },
         {}},
        {"Piraeus", "980", "paths_pir.xml", "", true, {},
         [](frame::ZFormc& z, const Date& d) {
             PirSettings s;
             s.Ska = test::Own;
             // Nobody here banks with Piraeus: only the other banks' XML.
             const PirRun r = runPir(z, s, d, "ZAPLATI 3 2016");
             // Counts as written only with the XML there and no own file, so a payee wrongly taken
             // for a Piraeus customer leaves files empty and fails the test. Both lists are
             // counted.
             return outcomeOf(!r.xmlFile.empty() && r.ownFile.empty(), r.xmlFile, r.own.size() + r.other.size(),
                              r.notes);
         },
         {}},
        {"Citibank", "963", "paths_citi.txt", "", false, {},
         [](frame::ZFormc& z, const Date& d) {
             CitiSettings s = loadCitiSettings(z.firmFolder, "Демо ООД");
             s.Ska = test::Own;
             const CitiRun r = runCiti(z, s, d, "");
             // A file name in the result is taken as the sign of success.
             return outcomeOf(!r.file.empty(), r.file, r.payments.size(), r.notes);
         },
         {}},
        {"Bulbank FIX WIN", "955", "paths_bb_fixwin.txt", "     3      1354.86 ", true, {},
         bb(BbBank::Bulbank, "BulB.TXT"), {}},
        {"Bulbank UniCredit", "955", "paths_bb_unicredit.txt", "BGN        1354.86\r\n", true, {"UNICREDIT"},
         bb(BbBank::Bulbank, "BulB.TXT"), {}},
        {"Bulbank messages", "955", "paths_bb_messages.txt", "BGN000000001354,86\r\n", true, {"MULTICESH"},
         bb(BbBank::Bulbank, "BulB.TXT"), {}},
        {"Raiffeisen messages", "967", "paths_rf_messages.txt", "BGN000000001354,86\r\n", true, {"RAIFAIZEN"},
         bb(BbBank::Raiffeisen, "RaiB.Txt"), {}},
    };
}

// WithParamInterface and not TestWithParam, since BankPaths already derives from testing::Test and
// a second such base would be ambiguous.
class EveryBankPath : public BankPaths, public ::testing::WithParamInterface<BankPath> {};

TEST_P(EveryBankPath, SevenPayees)
{
    const BankPath& path = GetParam();
    {
        // The markers choose the layout and so must stand before the first run, the refused one
        // included.
        for (const char* m : path.markers)
            marker(m);
        sevenPayees(path.kind);
        const Date day = *Date::fromYmd(2016, 3, 5);
        if (path.dated) {
            // Taken before the run, so that the check of the last message cannot be met by an
            // older one.
            const std::size_t before = firm.prompter.shown().size();
            const Outcome refused = path.run(firm.z(), Date());
            EXPECT_TRUE(refused.files.empty());
            ASSERT_GT(firm.prompter.shown().size(), before);
            EXPECT_NE(firm.prompter.last().text.find("Не е въведена дата"), std::string::npos)
                << firm.prompter.last().text;
            EXPECT_TRUE(std::filesystem::is_empty(firm.folder() / "Banki"));
        }
        firm.prompter.script({frame::Answer::No}); // the doubtful account stays out
        // The layout's own questions follow that of the doubtful account, in the order in which
        // the run asks them. Nothing is scripted before the refused run, so no answer meant for
        // the real run can be used up there.
        for (frame::Answer a : path.answers)
            firm.prompter.script({a});
        const Outcome o = path.run(firm.z(), day);
        ASSERT_FALSE(o.files.empty()) << (firm.prompter.shown().empty() ? "" : firm.prompter.last().text);
        // Seven payees less the four left out.
        EXPECT_EQ(o.written, 3u);
        std::vector<std::string> named;
        for (const LeftOut& l : o.notes.leftOut)
            named.push_back(l.egn);
        // Sorted, one expected list serves for all paths, whatever the order in which each reports
        // the payees.
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::string>{"2001010000", "4001010000", "5502020000", "7502020000"}));
        // Code page 1251 has no é and no ü, so José Müller is the one name here that cannot be
        // written as entered, and the change has to be reported.
        ASSERT_EQ(o.notes.changed.size(), 1u);
        EXPECT_EQ(o.notes.changed[0].written, "Jose Muller");
        const kb::test::Shown* end = closing();
        ASSERT_NE(end, nullptr);
        EXPECT_NE(end->text.find("Предадени са данни за 3 от 7 лица"), std::string::npos) << end->text;
        // The reasons must reach the user in the closing message, with person and account, and not
        // only stand in the notes. The texts are compared letter by letter, so a message reworded
        // in the program has to be changed here too.
        for (const char* why : {"Петър Колев Петров, ЕГН 7502020000, сметка BG10UNCR70001234567893: Грешно въведена "
                                "IBAN - сметка! (не е потвърдена)",
                                "Ханс Шмит, ЕГН 4001010000, сметка DE89370400440532013000: сметката е в чужда "
                                "държава (DE), а файлът е за сметки в България",
                                "Стоян Георгиев Стоянов, ЕГН 2001010000, сметка BG25UNCR70001234567896: сумата за "
                                "превод е 0.00",
                                "Мария Иванова Костова, ЕГН 5502020000, сметка BG28STSA9300 111111112: IBAN - "
                                "сметката мохе да съдържа главни букви на латиница (A - Z) и цифри (0 - 9).",
                                "José Müller, ЕГН 6001010000: Jose Muller"})
            EXPECT_NE(end->text.find(why), std::string::npos) << why << "\n" << end->text;
        // The files are in code page 1251 and the literals here in UTF-8, so the bytes are
        // converted before searching.
        const std::string bytes = text::cp1251ToUtf8(readAll(o.files.front()));
        if (*path.header)
            EXPECT_NE(bytes.find(path.header), std::string::npos) << bytes;
        // Compared in capitals, so a layout may write the name either way.
        if (path.names)
            EXPECT_NE(text::toUpper(bytes).find("JOSE MULLER"), std::string::npos) << bytes;
        expectGolden(o.files.front(), path.golden);
    }
}

INSTANTIATE_TEST_SUITE_P(BankFiles, EveryBankPath, ::testing::ValuesIn(bankPaths()),
                         [](const ::testing::TestParamInfo<BankPath>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "Bulbank FIX WIN" becomes BulbankFIXWIN. Two rows must
                             // not end up with the same name, or the registration fails.
                             std::string name;
                             for (char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// The same seven payees with the answer Yes: the account with the wrong check digits joins the
// other three, and 3 becomes 4 in the result and in the closing count.
TEST_F(BankPaths, AConfirmedDoubtfulAccountIsWritten)
{
    sevenPayees("975");
    firm.prompter.script({frame::Answer::Yes});
    DskSettings s;
    s.SkaPl = test::Own;
    const DskRun r = runDsk(firm.z(), s);
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_EQ(r.payees.size(), 4u);
    // The question has to be the first message of the run and must name person and account, since
    // the user decides by them.
    const auto& asked = firm.prompter.shown().front();
    EXPECT_EQ(asked.kind, kb::test::Shown::Kind::Question);
    EXPECT_NE(asked.text.find("Петър Колев Петров, ЕГН 7502020000, сметка BG10UNCR70001234567893"),
              std::string::npos);
    EXPECT_NE(closing()->text.find("Предадени са данни за 4 от 7 лица"), std::string::npos);
}

TEST_F(BankPaths, ALineBreakInABankNameAddsNoLine)
{
    sevenPayees("987");
    IngSettings s;
    s.SkaR = test::Own;
    firm.prompter.script({frame::Answer::No});
    const DskRun plain = runIng(firm.z(), s, *Date::fromYmd(2016, 3, 5));
    // Read before the second run, which may write to the same file name.
    const std::string before = readAll(plain.file);
    breakBankName("UNCR");
    // Each run asks again about the doubtful account and needs its own answer.
    firm.prompter.script({frame::Answer::No});
    const DskRun broken = runIng(firm.z(), s, *Date::fromYmd(2016, 3, 5));
    const std::string after = readAll(broken.file);
    // Equal counts would also hold if the second run had not read the changed name; the search at
    // the end proves that it did. CR and LF each become one blank, hence the two blanks between
    // the words.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), std::count(before.begin(), before.end(), '\n'));
    EXPECT_EQ(std::count(after.begin(), after.end(), '\r'), std::count(before.begin(), before.end(), '\r'));
    EXPECT_NE(text::cp1251ToUtf8(after).find("УНИКРЕДИТ  БУЛБАНК\r\n"), std::string::npos);
}

// Calls the file builder directly, without a firm. 1234567.50 has 10 characters for a field of 9;
// cut to fit, it would be a different amount, so the whole file is refused.
TEST(BankFileFields, AnAmountTooWideForItsFieldIsRefusedNamingThePayee)
{
    Payee p;
    p.name = "Иван Петров Иванов";
    p.iban = "BG09UNCR70001234567893";
    p.amount = 1234567.5;
    try {
        ckbBankFile({p}, CkbSettings(), "Демо ООД", *Date::fromYmd(2016, 3, 5));
        // Reached only if nothing was thrown; without it the test would pass on a missing refusal.
        ADD_FAILURE() << "written";
    } catch (const BankFileError& e) {
        EXPECT_STREQ(e.what(), "Сумата 1234567.50 на Иван Петров Иванов не се побира в полето от 9 знака на файла. "
                               "Файлът не е създаден.");
    }
    // The same payee with an amount of 6 characters goes through, so the refusal came from the
    // amount alone.
    p.amount = 123.45;
    EXPECT_NO_THROW(ckbBankFile({p}, CkbSettings(), "Демо ООД", *Date::fromYmd(2016, 3, 5)));
}

} // namespace
} // namespace kb::payments
