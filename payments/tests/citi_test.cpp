// The Citibank file on the fixture firm of March 2016.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "declarations/tests/golden.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "payments/citi.h"
#include "payments/pain001.h"
#include "payments/pir.h"
#include "payments/tests/bank_fixture.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::payments {
namespace {

using declarations::test::expectGolden;
using declarations::test::readAll;
using test::A1;
using test::A2;
using test::A3;
using test::NoBank;

// Holds one set of Citi settings for a test. SetUp fills s, a test may then change its file name
// or folder, and run() passes s with the fixture firm to runCiti, so whatever is assigned to s
// holds for later runs in the same test.
class CitiTest : public test::MarchFirm {
protected:
    void SetUp() override
    {
        MarchFirm::SetUp();
        firm.z().oOb->Bulstat = "123456789";
        // Date and time are fixed so that the output can be compared with stored files. The first
        // test calls run() without a date and still expects 20160305 in the header.
        firm.z().oOb->setClock([] { return frame::LocalMoment{*Date::fromYmd(2016, 3, 5), 9, 8, 7}; });
        // The run expects its output folder to exist already; a folder that is missing ends in the
        // CitiNoFolder message, as the refusal test shows.
        std::filesystem::create_directories(firm.folder() / "Banki");
        // Must follow the base SetUp, which provides the firm folder. Loading also leaves
        // OPIS_CT.MEM there. The ampersand in the name exercises the escaping in the XML form.
        s = loadCitiSettings(firm.folder(), "Демо & Син ООД");
        s.Frm = "Демо & Син ООД";
        s.Ska = test::Own;
    }
    CitiRun run(const Date& d = Date()) { return runCiti(firm.z(), s, d, ""); }
    std::string lastText() const { return firm.prompter.last().text; }
    CitiSettings s;
};

TEST_F(CitiTest, TheMessageAndTheTextOfTheSamePayments)
{
    EXPECT_TRUE(std::filesystem::exists(firm.folder() / "OPIS_CT.MEM")) << "the defaults written at opening";
    add("8001010000", "_1", {{"972", A1, 1000}, {"964", A2, 150, "", "", "Мария Петрова", "Издръжка №5", "дете"}});
    // 1000 + 234.50 to the same account become one payment of 1234.50.
    add("8001010000", "_2", {{"972", A1, 234.5}}); // the same account: summed, the higher unit
    add("7502020000", "_1", {{"963", A3, 0}, {"972", NoBank, 50}}); // nothing payable: told, passed over
    add("6001010000", "_1", {{"964", A2, 80, "", "", "Мария Петрова", "Издръжка", ""}}); // 964s may share
    CitiRun r = run();
    ASSERT_FALSE(r.file.empty());
    EXPECT_EQ(r.file, firm.folder() / "Banki" / "Citi_Zap201603.txt");
    expectGolden(r.file, "citi_2016_03.txt");
    EXPECT_EQ(r.payments.size(), 3u);
    std::vector<std::string> named;
    for (const LeftOut& l : r.notes.leftOut)
        named.push_back(l.egn + " " + l.account + ": " + l.reason);
    EXPECT_EQ(named, (std::vector<std::string>{"7502020000 " + std::string(A3) + ": сумата за превод е 0.00",
                                               "7502020000 " + std::string(NoBank) +
                                                   ": за сметката няма открит банков клон"}));
    // Six entries were added, but the two to A1 count once, which gives 5; the zero amount and the
    // account without a bank are left out, so 3 remain.
    EXPECT_NE(firm.prompter.last().text.find("Предадени са данни за 3 от 5 лица"), std::string::npos)
        << firm.prompter.last().text;
    // The text form is written in cp1251, so it is converted before comparison with the literals
    // here.
    const std::string t = text::cp1251ToUtf8(readAll(r.file));
    EXPECT_EQ(t.substr(0, 20), "#BG#DFT#20160305####");
    EXPECT_NE(t.find("#ZPO0000000000001#"), std::string::npos);

    // The extension selects the XML form, while #GD and #MC in the name become 2016 and 03.
    s.File = "Citi_Zap#GD#MC.xml";
    // An explicit date takes the place of the clock: the execution date below is the 7th, not the
    // 5th.
    r = run(*Date::fromYmd(2016, 3, 7));
    EXPECT_EQ(r.file.filename(), "Citi_Zap201603.xml");
    expectGolden(r.file, "citi_2016_03.xml");
    // No conversion here: the XML is already UTF-8.
    const std::string x = readAll(r.file);
    EXPECT_NE(x.find("<Nm>Демо &amp; Син ООД</Nm>"), std::string::npos);
    EXPECT_NE(x.find("<Ustrd>Заплата за м. Март 2016г.</Ustrd>"), std::string::npos);
    EXPECT_NE(x.find("<ReqdExctnDt>2016-03-07</ReqdExctnDt>"), std::string::npos);
    // Both payments of the first person carry the personal number.
    std::size_t egn = 0;
    // Stepping at past the start of each match keeps find from returning the same one forever.
    for (std::size_t at = 0; (at = x.find("<Inf>EGN/8001010000</Inf>", at)) != std::string::npos; ++at)
        ++egn;
    EXPECT_EQ(egn, 2u);
    // Needs xmllint on the path; it checks only that the file is well formed, and a nonzero exit
    // fails the test.
    EXPECT_EQ(std::system(("xmllint --noout " + r.file.string()).c_str()), 0);
}

TEST_F(CitiTest, ClientVariantByTheInstallationsSettings)
{
    // The client settings are read from the folder above the firm's, so the registry must be
    // attached and the file written there before loadCitiClient is called.
    auto registry = std::make_shared<frame::MultiFirm>();
    registry->OsnZapDir = firm.folder().parent_path();
    firm.z().oPath = registry;
    SettingsFile k;
    k.set("CT_KPref", std::string("Citi_Client_"));
    k.set("CT_KLit1", std::string("S"));
    k.set("CT_KKod1", std::string("0101"));
    k.set("CT_KLit2", std::string("V"));
    k.set("CT_KKod2", std::string("0202"));
    k.write(registry->OsnZapDir / std::string(PirPostFile));
    // After the prefix comes "vt"; its first letter matches the second configured letter V
    // regardless of case, giving 0202.
    EXPECT_EQ(citiSubCode(loadCitiClient(firm.z()), "Citi_Client_vt#GD.txt").unit, "0202");
    // "ab" starts with neither S nor V, so the unit is the name part itself in capitals.
    EXPECT_EQ(citiSubCode(loadCitiClient(firm.z()), "Citi_Client_ab#GD.txt").unit, "AB");
    EXPECT_TRUE(citiSubCode(loadCitiClient(firm.z()), "Citi_Zap#GD.txt").sub.empty());

    add("8001010000", "_1", {{"972", A1, 1000}, {"964", A2, 150, "", "", "Мария Петрова", "Издръжка", ""}});
    // "sofia" starts with S, so the unit is 0101, which closes the file in the last check.
    s.File = "Citi_Client_sofia#GD.txt";
    const CitiRun r = run();
    ASSERT_EQ(r.payments.size(), 1u) << "no 964 in the client variant";
    expectGolden(r.file, "citi_client.txt");
    const std::string t = readAll(r.file);
    EXPECT_NE(t.find("#BUL#123456789#"), std::string::npos);
    EXPECT_NE(t.find("#SPO0000000000001#"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 7), "#0101\r\n");
}

TEST_F(CitiTest, RefusalsLeaveTheOlderFile)
{
    add("8001010000", "_1", {{"972", A1, 100}});
    // Two persons with a 972 to one account make the run refuse, unlike the 964 payments to A2 in
    // the first test, which may share one.
    add("7502020000", "_1", {{"972", A1, 100}});
    const std::filesystem::path file = firm.folder() / "Banki" / "Citi_Zap201603.txt";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the run.
    std::ofstream(file, std::ios::binary) << "older";
    CitiRun r = run();
    EXPECT_TRUE(r.file.empty());
    EXPECT_EQ(firm.prompter.last().title, "внимание!!!");
    EXPECT_EQ(readAll(file), "older");
    s.Dir = "Липсва";
    r = run();
    EXPECT_TRUE(r.keepOpen);
    EXPECT_EQ(lastText(), CitiNoFolder);
}

TEST(Pain001, NestingAndEscaping)
{
    Pain001 m;
    m.msgId = "1";
    m.initiator = "A<B";
    // Filled by position, so reordering the fields of the transfer type would silently shift these
    // values.
    m.transfers.push_back({"I", "E", 1234.5, "BGN", "DEBT", "BIC", "N", "IBAN", "", "R"});
    const std::string x = pain001Xml(m);
    // Indentation and CRLF line ends are part of the expected bytes, not just the element order.
    EXPECT_NE(x.find("\r\n      <InitgPty>\r\n        <Nm>A&lt;B</Nm>\r\n        <Id>\r\n          <OrgId>\r\n"),
              std::string::npos);
    EXPECT_NE(x.find("          <InstdAmt Ccy=\"BGN\">1234.50</InstdAmt>\r\n"), std::string::npos);
    EXPECT_EQ(x.find("RgltryRptg"), std::string::npos) << "none without a text";
    EXPECT_EQ(x.find("PmtTpInf"), std::string::npos);
    EXPECT_EQ(x.substr(x.size() - 13), "</Document>\r\n");
}

} // namespace
} // namespace kb::payments
