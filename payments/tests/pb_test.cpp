// The Postal Bank and Allianz information file on the fixture firm of March 2016.

#include <gtest/gtest.h>

#include "declarations/tests/golden.h"
#include "frame/prompter.h"
#include "payments/citi.h"
#include "payments/pb.h"
#include "payments/tests/bank_fixture.h"
#include "platform/text.h"

namespace kb::payments {
namespace {

using declarations::test::expectGolden;
using declarations::test::readAll;
using test::A1;
using test::A2;
using test::A3;
using test::NoBank;

// Holds the settings and inputs as members, so a test changes just what it needs and calls run
// again on the same firm.
class PbTest : public test::MarchFirm {
protected:
    // The settings are loaded after the base SetUp, since they need the firm's folder and name.
    // The #EGN in OsnPl is replaced by each payee's personal number, and the text goes out in
    // capitals.
    void SetUp() override
    {
        MarchFirm::SetUp();
        s = loadPbSettings(firm.folder(), "OPIS_PB.MEM", firm.z().oOb->FirmNm);
        s.ObsBnk = "UNCRBGSF";
        s.SkaPl = test::Own;
        s.OsnPl = "Заплата #EGN";
        in.compiled = *Date::fromYmd(2016, 3, 5);
    }
    // The flag picks the bank and its settings file name, but both banks get the same s and in.
    PbRun run(bool postal = true)
    {
        return runPb(firm.z(), postal, postal ? "OPIS_PB.MEM" : "Opis_AB.MEM", s, in, "");
    }
    PbSettings s;
    PbInputs in;
};

// One payee comes from each employment, from its first 950 line, so the 99 is neither paid nor
// counted: 1000.50 + 234 + 0.50 = 1235.00. The header and three payees make 4 records with 3 line
// breaks. The 951 line waits for the Allianz run at the end.
TEST_F(PbTest, RecordsInTheLoopOrderAndNoEndAfterTheLast)
{
    add("8001010000", "_2", {{"950", A1, 1000.5, "UNCRBGSF"}, {"950", A1, 99}}); // the first line only
    add("7502020000", "_1", {{"950", A2, 234}});                                  // BIC from Bank_Kod
    add("6001010000", "_1", {{"950", A3, 0.5, "STSABGSF"}, {"951", A2, 70}});
    add("5501010000", "_1", {{"950", NoBank, 50}}); // no BIC anywhere: left out and named
    dorsek("UNCRBGSF", test::Own);
    const PbRun r = run();
    ASSERT_EQ(r.outcome, RunOutcome::Written);
    EXPECT_EQ(r.file, firm.folder() / "INF.TXT");
    expectGolden(r.file, "pb_2016_03.txt");
    const std::string t = text::cp1251ToUtf8(readAll(r.file));
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 3) << "4 records";
    EXPECT_NE(t.back(), '\n');
    EXPECT_NE(t.find("ЗАПЛАТА 7502020000;;БИСЕРА;002;;"), std::string::npos);
    EXPECT_EQ(t.rfind("OMP;DP;20160305;UNCRBGSF;" + std::string(test::Own) + ";", 0), 0u);
    EXPECT_EQ(shown, (std::vector<std::string>{"report\\SpisBulB", "report\\NarMasPl_Pb"}));
    EXPECT_EQ(firm.prompter.last().title, frame::TitleTransferEnd);
    EXPECT_NE(firm.prompter.last().text.find("ЕГН 5501010000, сметка " + std::string(NoBank) +
                                             ": няма BIC на банката на сметката"),
              std::string::npos);
    EXPECT_NE(firm.prompter.last().text.find("Предадени са данни за 3 от 4 лица на обща стойност 1235.00лв."),
              std::string::npos);

    // Allianz takes its own kind from the same firm.
    in.execution = *Date::fromYmd(2016, 3, 7);
    const PbRun ab = run(false);
    ASSERT_EQ(ab.payees.size(), 1u);
    EXPECT_NE(text::cp1251ToUtf8(readAll(ab.file)).find(";002;20160307;"), std::string::npos);
}

// The refusal names the account and both personal numbers, and comes before the list is shown and
// before the older file is touched.
TEST_F(PbTest, OneAccountOfTwoPersonsStopsAndLeavesTheOlderFile)
{
    std::ofstream(firm.folder() / "INF.TXT", std::ios::binary) << "older";
    add("8001010000", "_1", {{"950", A1, 100, "UNCRBGSF"}});
    add("8001010000", "_2", {{"950", A1, 100, "UNCRBGSF"}}); // one person in two units passes
    add("7502020000", "_1", {{"950", A1, 100, "UNCRBGSF"}});
    const PbRun r = run();
    EXPECT_EQ(r.outcome, RunOutcome::Duplicate);
    EXPECT_EQ(firm.prompter.last().text, "Един и същи IBAN: " + std::string(A1) +
                                             " за две различни ЕГН-та: 8001010000 и 7502020000. Прекъсвам обработката");
    EXPECT_EQ(readAll(firm.folder() / "INF.TXT"), "older");
    EXPECT_TRUE(shown.empty());

    // The duplicate is still in the firm, yet the answer is now NotMade, so the target folder is
    // checked before the accounts.
    s.Path = "Липсва";
    EXPECT_EQ(run().outcome, RunOutcome::NotMade);
    EXPECT_EQ(firm.prompter.last().text, PbNotMade);
}

// A separator inside a value would shift the fields after it. The first format replaces semicolons
// and line breaks, the second the # sign, each character by one blank, so CR LF leaves two.
TEST(Separators, InsideAValueBecomeBlanks)
{
    Payee p;
    p.name = "ИВАН;ПЕТРОВ";
    p.bank = "БАНКА\r\nКЛОН";
    p.reason = "ЗАПЛАТА#1";
    PbSettings s;
    const std::string pb = text::cp1251ToUtf8(pbFile({p}, s, {}));
    EXPECT_NE(pb.find(";ИВАН ПЕТРОВ;"), std::string::npos);
    EXPECT_NE(pb.find(";БАНКА  КЛОН;"), std::string::npos);
    CitiPayment c;
    c.name = "ИВАН#ПЕТРОВ";
    const std::string ct = text::cp1251ToUtf8(citiText({c}, CitiSettings{}, "ЗАПЛАТА#3", "", Date::today(), {}));
    EXPECT_NE(ct.find("#ИВАН ПЕТРОВ#"), std::string::npos);
    EXPECT_NE(ct.find("#ЗАПЛАТА 3#"), std::string::npos);
    // Counts the separators of the whole text: a # let through from the name or the reason would
    // raise the number above 84.
    EXPECT_EQ(std::count(ct.begin(), ct.end(), '#'), 84);
}

} // namespace
} // namespace kb::payments
