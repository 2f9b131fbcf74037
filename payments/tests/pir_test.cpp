// The Piraeus Bank files on the fixture firm of March 2016.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "declarations/tests/golden.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "payments/pir.h"
#include "payments/tests/bank_fixture.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::payments {
namespace {

using declarations::test::expectGolden;
using declarations::test::readAll;
using test::A1;
using test::NoBank;

// Both accounts carry the bank code PIRB, which sends a payee into the bank's own file; other
// codes go to the XML. This one is the firm's account.
constexpr const char* Pir1 = "BG54PIRB91701234567890";
constexpr const char* Pir2 = "BG27PIRB91701234567891";

class PirTest : public test::MarchFirm {
protected:
    // The folder name contains a dot on purpose: a search for the extension must not take .16 for
    // one.
    void SetUp() override
    {
        MarchFirm::SetUp();
        s.Dog = "77";
        s.Ska = Pir1;
        s.File = "BANK.TXT";
        std::filesystem::create_directories(firm.folder() / "Banki.16");
    }
    PirRun run() { return runPir(firm.z(), s, *Date::fromYmd(2016, 3, 5), pirDescription(firm.z())); }
    std::string lastText() const { return firm.prompter.last().text; }
    PirSettings s;
};

TEST_F(PirTest, OwnBankLinesAndTheOtherBanksXml)
{
    add("8001010000", "_1", {{"980", Pir2, 600}});
    add("8001010000", "_2", {{"980", Pir2, 400.25}}); // one record for both units
    add("7502020000", "_1", {{"980", A1, 1234.56}});
    add("6001010000", "_1", {{"980", NoBank, 10}}); // no bank known: empty BIC and name
    add("5501010000", "_1", {{"980", Pir1, 0}}); // nothing to pay
    EXPECT_EQ(pirDescription(firm.z()), "ZAPLATI 3 2016");
    const PirRun r = run();
    ASSERT_FALSE(r.ownFile.empty());
    ASSERT_FALSE(r.xmlFile.empty());
    EXPECT_EQ(r.xmlFile, firm.folder() / "BANK.XML");
    expectGolden(r.ownFile, "pir_own_2016_03.txt");
    expectGolden(r.xmlFile, "pir_other_2016_03.xml");
    const std::string own = readAll(r.ownFile);
    // Each record takes 192 bytes, so the first payee's starts at offset 192, after the header.
    ASSERT_EQ(own.size(), 2u * 192);
    EXPECT_EQ(own.substr(192, 50), "D" + text::padRight(Pir2, 34) + "000000000100025");
    const std::string xml = text::cp1251ToUtf8(readAll(r.xmlFile));
    EXPECT_NE(xml.find("    <Amount>1234.560</Amount>\r\n"), std::string::npos);
    EXPECT_NE(xml.find("    <CorrespondedBIC></CorrespondedBIC>\r\n    <CorrespondedBankName></CorrespondedBankName>"),
              std::string::npos);
    // Asks xmllint whether the XML is well formed; the tool must be installed, or the command
    // returns nonzero and the check fails.
    EXPECT_EQ(std::system(("xmllint --noout " + r.xmlFile.string()).c_str()), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"report\\SpisDsk", "report\\SpisDsk"}));
    EXPECT_FALSE(r.postRun) << "no program is named";
}

// The extension is replaced in the XML name or added where there is none, while the own file keeps
// its name as given. The post-processing program is found through the settings file in the
// registry's folder, not in the firm's.
TEST_F(PirTest, XmlNameAndThePostProcessingProgram)
{
    EXPECT_EQ(pirXmlName("Banki.16\\BANK.TXT"), "Banki.16\\BANK.XML");
    EXPECT_EQ(pirXmlName("MASS"), "MASS.XML");
    EXPECT_EQ(pirXmlName("A:\\MASS"), "A:\\MASS.XML");

    // A firm whose payees all bank at Piraeus; the batch file of the firm is never run.
    add("8001010000", "_1", {{"980", Pir2, 600}});
    std::ofstream(firm.folder() / "CriptPir.bat") << "echo > ran.txt\r\n";
    s.File = "Banki.16\\MASS";
    auto registry = std::make_shared<frame::MultiFirm>();
    registry->OsnZapDir = firm.folder().parent_path();
    firm.z().oPath = registry;
    const std::filesystem::path script = firm.folder().parent_path() / "post.sh";
    // The script appends its argument to a relative path. A second run would add a second line,
    // and a run from another folder would put ran.txt elsewhere, so one comparison proves both.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> ran.txt\n";
    // Without the execute permission the script could not be started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    SettingsFile post;
    post.set("Pir_Post", script.string());
    post.write(registry->OsnZapDir / std::string(PirPostFile));
    const PirRun r = run();
    EXPECT_EQ(r.ownFile, firm.folder() / "Banki.16" / "MASS");
    EXPECT_TRUE(r.postRun);
    EXPECT_EQ(readAll(firm.folder() / "ran.txt"), r.ownFile.string() + "\n") << "run once, in the firm folder";
    const auto& shown = firm.prompter.shown();
    // Guards the index below: with fewer than two messages, size() - 2 would wrap around to a huge
    // number.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2].text, "Няма суми за превеждане по картови сметки в Други Банки!");
    EXPECT_EQ(lastText(), "Предаването на данните мина успешно. Предадени са данни за 1 от 1 лица на обща стойност "
                          "600.00лв.");
}

// First a firm without payees, then one account shared by two personal numbers. The second refusal
// must leave the older file's content unchanged.
TEST_F(PirTest, RefusalsWriteNothing)
{
    EXPECT_EQ(run().ownFile, std::filesystem::path());
    EXPECT_EQ(lastText(), "Няма суми за превеждане по картови сметки!");
    add("8001010000", "_1", {{"980", Pir2, 600}});
    add("7502020000", "_1", {{"980", Pir2, 100}});
    std::ofstream(firm.folder() / "BANK.TXT", std::ios::binary) << "older";
    run();
    EXPECT_EQ(firm.prompter.last().icon, frame::Icon::Stop);
    EXPECT_NE(lastText().find("7502020000"), std::string::npos);
    EXPECT_EQ(readAll(firm.folder() / "BANK.TXT"), "older");
}

// With a path that cannot be created the run ends with the message for the own file, and the empty
// ownFile tells the caller that nothing was written.
TEST_F(PirTest, ADrivePathCannotBeMade)
{
    add("8001010000", "_1", {{"980", Pir2, 600}});
    s.File = "A:\\BANK.TXT";
    const PirRun r = run();
    EXPECT_TRUE(r.ownFile.empty());
    EXPECT_EQ(lastText(), "Проблем при създаването на файла за въвтрешни преводи. Прекъсвам обработката.");
}

} // namespace
} // namespace kb::payments
