// The Bulbank and Raiffeisen transfers on the payroll tests' fixture firm of
// March 2016: layouts by marker files, payment kinds, golden files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "declarations/tests/golden.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/bbank.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "report/list_preview.h"

namespace kb::payments {
namespace {

using data::Value;
using declarations::test::expectGolden;
using declarations::test::readAll;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Person;

constexpr const char* Own = "BG90UNCR70001234567890";
constexpr const char* A1 = "BG63UNCR70001234567891";
constexpr const char* A2 = "BG36UNCR70001234567892";
constexpr const char* A3 = "BG55STSA93001111111111";
constexpr const char* NoBank = "BG84ZZZZ12340000000001";

class BbTest : public ::testing::Test {
protected:
    BbTest() : firm(period()) {}
    static payroll::test::Period period()
    {
        payroll::test::Period p;
        p.year = 2016;
        p.month = 3;
        return p;
    }
    void SetUp() override
    {
        for (const char* kod : {"955", "953", "954", "967", "061"})
            firm.add("zRekwU", {{"zrKod", Value(kod)},
                                {"zrVid", Value(kod)},
                                {"zrIme", Value("Превод")},
                                {"zrAtrib", Value("ROUND(zFormc.oSm.Izpl,2)")},
                                {"zrDo0", Value(true)},
                                {"zrFond", Value("99")},
                                {"zrObl", Value(false)},
                                {"zrVhPol", Value("036B06046B09")},
                                {"zrPrik", Value("1")},
                                {"zrExFish", Value("")},
                                {"zrSysKod", Value(true)}});
        auto desc = [&](const char* kod, const char* vid, int len, int dec, int column) {
            firm.add("zInCnts", {{"ziKod", Value(kod)},         {"ziVid", Value(vid)},
                                 {"ziLbl", Value(kod)},         {"ziLen", Value(double(len))},
                                 {"ziDec", Value(double(dec))}, {"ziAkit", Value(double(column))},
                                 {"ziIn", Value("")},           {"ziObj", Value("")},
                                 {"ziVhd", Value(true)},        {"ziClas", Value("txt")},
                                 {"ziEnab", Value(true)}});
        };
        desc("B06", "C", 8, 0, 6);
        desc("B09", "C", 22, 0, 9);
        // The child aid of one employment.
        firm.add("zSpd", {{"zsParent", Value("_1")}, {"Egn", Value("5001010000")}, {"Suma6", Value(40.0)},
                          {"Suma7", Value(10.0)}, {"SmOld", Value(0.0)}});
        firm.open();
        firm.z().oOb->FirmNm = "Демо ООД";
        firm.z().oOb->setClock([] { return frame::LocalMoment{*Date::fromYmd(2016, 3, 5), 10, 30, 0}; });
        const std::filesystem::path templ = firm.folder().parent_path() / "Empty" / "NewData";
        std::filesystem::create_directories(templ);
        for (const char* t : {"BANK_KOD.DBF", "BANK_BIC.DBF"})
            std::filesystem::copy_file(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData" / t, templ / t,
                                       std::filesystem::copy_options::overwrite_existing);
        report::setListPreviewer([this](frame::ZFormc&, const report::ListReport& r, const report::RowSource&) {
            shown.push_back(r.layout);
            return true;
        });
        s.Ska = Own;
        s.Ref = "123";
        s.File = "BulB.TXT";
        s.BrPis = 0;
        in.letter = in.payment = in.end = *Date::fromYmd(2016, 3, 5);
        in.month = 3;
        in.year = 2016;
        in.monthName = "Март";
    }
    void TearDown() override { report::setListPreviewer({}); }
    bool saw(const std::string& text) const
    {
        for (const auto& m : firm.prompter.shown())
            if (m.text == text)
                return true;
        return false;
    }
    void marker(const char* name) { std::ofstream(firm.folder() / name) << ""; }
    // An employment with deduction lines (kind, IBAN, amount, BIC) and an
    // optional advance line.
    struct L {
        std::string kind, iban;
        double amount = 0;
        std::string bic, second;
    };
    void add(const std::string& egn, const std::string& parent, std::vector<L> lines, double advance = -1,
             const std::string& name = "Иван")
    {
        Person p;
        p.egn = egn;
        p.parent = parent;
        p.name = name;
        p.akn = {line("001")};
        p.aku = {line(" 60")};
        if (advance >= 0)
            p.aku.push_back(line("060", {{5, Value(advance)}}));
        for (const L& l : lines) {
            std::vector<std::pair<int, Value>> c = {{5, Value(l.iban)}, {11, Value(l.amount)}};
            if (!l.bic.empty())
                c.push_back({6, Value(l.bic)});
            if (!l.second.empty())
                c.push_back({9, Value(l.second)});
            p.aku.push_back(line(l.kind, c));
        }
        firm.addPerson(p);
    }
    BbRun run(BbBank bank = BbBank::Bulbank)
    {
        return runBBank(firm.z(), bank, bank == BbBank::Raiffeisen ? "Opis_RF.MEM" : "Opis_BB.MEM", s, in, "");
    }
    Firm firm;
    BbSettings s;
    BbInputs in;
    std::vector<std::string> shown;
};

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
    add("8001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}, {"967", A1, 1000}});
    add("7502020000", "_1", {{"955", A2, 234.00, "UNCRBGSF"}, {"967", A2, 234.00}});
    add("6001010000", "_2", {{"955", A3, 0.50}, {"967", A3, 0.50}});
    BbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    expectGolden(r.file, "bbank_messages_2016_03.txt");
    const std::string t = text::cp1251ToUtf8(readAll(r.file));
    EXPECT_NE(t.find(":20:1603050000000123\r\n"), std::string::npos);
    EXPECT_NE(t.find(":20:1603050000000124\r\n"), std::string::npos);
    EXPECT_NE(t.find(":B1T:0000000003BGN000000001234,50\r\n-}\f{1:F01UNCR7000"), std::string::npos);
    EXPECT_NE(t.find(":32A:160305BGN0,50\r\n"), std::string::npos);
    EXPECT_NE(t.find(":70:ЗАПЛАТА МАРТ 2016\r\n/\r\n"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 3), "-}\f");

    s.File = "RaiB.Txt";
    r = run(BbBank::Raiffeisen);
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    expectGolden(r.file, "rbank_messages_2016_03.txt");
    const std::string u = text::cp1251ToUtf8(readAll(r.file));
    EXPECT_EQ(u.rfind("{1:T01UNCR7000", 0), 0u);
    EXPECT_NE(u.find(":70:ЗАПЛАТА\r\nМАРТ 2016\r\n/NTYPE/000000000000\r\n/OPNAT/J\r\n"), std::string::npos);
    EXPECT_NE(u.find("/PROL/NORM/MASS/\r\n-}\f"), std::string::npos);
}

TEST_F(BbTest, UniCreditAndFixWinLines)
{
    add("8001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}});
    add("7502020000", "_1", {{"955", A2, 234.5}});
    marker("UNICREDIT");
    BbRun r = run();
    expectGolden(r.file, "bbank_unicredit.txt");
    marker("UNI_V_P");
    r = run();
    expectGolden(r.file, "bbank_unicredit_short.txt");
    std::filesystem::remove(firm.folder() / "UNICREDIT");
    s.Kon = "BULBANK";
    r = run();
    expectGolden(r.file, "bbank_fixwin.txt");
    s.OsnPl = "заплата март";
    s.OsnPlD = "заплата за месец март";
    r = run();
    expectGolden(r.file, "bbank_fixwin_reason.txt");
    const std::string t = readAll(r.file);
    const auto lines = text::cp1251ToUtf8(t);
    // The transfer whose BIC Bank_Kod gave carries the reason; all have one here.
    EXPECT_NE(lines.find("UNCRBGSF\r\n"), std::string::npos);
}

struct KindCase {
    int kind;
    bool loanKinds;
    double salaries, loans;
    std::size_t count;
};

TEST_F(BbTest, PaymentKindsAndLoans)
{
    add("8001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}, {"953", A2, 100}, {"954", A3, 50}});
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
    add("8001010000", "_1", {{"955", A1, 1000}}, 300);                  // '060': to the salary account
    add("7502020000", "_1", {{"061", A2, 0, "", A3}, {"955", A2, 800}}); // '061': the second IBAN
    add("6001010000", "_1", {{"955", A3, 700}});                         // neither: nothing
    in.kind = 2;
    const BbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    ASSERT_EQ(r.transfers.transfers.size(), 1u);
    EXPECT_EQ(r.transfers.transfers[0].iban, A1);
    EXPECT_DOUBLE_EQ(r.transfers.transfers[0].amount, 300);
}

TEST_F(BbTest, ChildAidAndTheCompletion)
{
    add("5001010000", "_1", {{"955", A1, 1000, "UNCRBGSF"}, {"953", A2, 100}});
    s.BrPis = 2;
    firm.prompter.script({frame::Answer::Yes});
    const BbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_DOUBLE_EQ(r.transfers.childAid, 50);
    EXPECT_EQ(bbCompletion(2, r.transfers),
              "Предаването на данните мина успешно. Предадени са данни за 2 лица на обща стойност 1150.00лв., в "
              "това число помощи за деца 50.00лв. и за погасяване на кредити 100.00лв.");
    EXPECT_EQ(shown, (std::vector<std::string>{"report\\PPisBulB", "report\\SpisBulB", "report\\PPisBulB",
                                                "report\\SpisBulB"}));
    EXPECT_TRUE(r.keepOpen);
}

TEST_F(BbTest, RefusalsAndNegativeTransfers)
{
    const std::filesystem::path file = firm.folder() / "BulB.TXT";
    std::ofstream(file, std::ios::binary) << "older";
    add("8001010000", "_1", {{"955", A1, 1000}});
    add("7502020000", "_1", {{"955", A1, 500}});
    add("6001010000", "_1", {{"955", A2, -20}});
    BbRun r = run();
    EXPECT_EQ(r.outcome, RunOutcome::Duplicate);
    EXPECT_TRUE(r.keepOpen);
    EXPECT_EQ(readAll(file), "older");
    EXPECT_TRUE(saw("За лицето ИВАН ПЕТРОВ ИВАНОВ сумата за превод е отрицателна. Няма да бъде включено в "
                    "списъка!"));
    marker("MULTICESH");
    s.Ska = NoBank;
    r = run();
    EXPECT_EQ(r.outcome, RunOutcome::NotMade);
    EXPECT_EQ(firm.prompter.last().text, "Грешен банков код в сметката на наредителя! Прекратявам Обработката!");
    s.Ska = Own;
    s.File = " ";
    EXPECT_EQ(run().outcome, RunOutcome::NotMade);
    EXPECT_EQ(firm.prompter.last().title, frame::TitleFailedAttempt);
}

TEST(BbLetter, TextsOfTheCoverLetter)
{
    BbSettings s;
    s.dDog = *Date::fromYmd(2015, 1, 20);
    s.BIme = " УниКредит Булбанк ";
    s.Ska = Own;
    s.Taxa = 0.2;
    s.Spes = "Иван Петров,Мария Иванова";
    const BbLetter l = bbLetter(s, "Демо ООД", 3, 1234.5);
    EXPECT_EQ(l.first, "        Моля, на основание \"Договор от 20.01.2015г. за обслужване работните заплати на "
                       "служителите на фирма Демо ООД чрез местни дебитни банкови карти в национална валута издадени "
                       "от УниКредит Булбанк \" да бъдат заверени картовите сметки на служителите ни съгласно "
                       "приложения списък и дискета, като се задължи фирмената ни сметка в лева при Вас № BG90 UNCR "
                       "7000 1234 5678 90 с обща сума от 1234.50 лева.");
    EXPECT_NE(l.second.find("такса в размер на 0.60 лева"), std::string::npos);
    EXPECT_EQ(l.specimens, "/Иван Петров/\r\n/Мария Иванова/");
}

} // namespace
} // namespace kb::payments
