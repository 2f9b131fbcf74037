// The desktop program's firm folder and its files, on a firm made from the
// template: the text routines, the files' bytes, and the folder made once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <pugixml.hpp>

#include "benefits/noi_sick_leave.h"
#include "benefits/noi_xml.h"
#include "data/table_access.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace kb::benefits::test {
namespace {

namespace fs = std::filesystem;
using data::Value;
using payroll::test::Firm;

// Builds a string from cp1251 byte values and returns it as UTF-8, so cp({0xB9}) is №. The list
// holds int because values above 0x7F do not fit a signed char without the cast.
std::string cp(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return text::cp1251ToUtf8(s);
}

using kb::testing::readFile;

// xmllint on the file: well formed; skipped where the tool is missing.
void wellFormed(const fs::path& file)
{
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        return;
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << file;
}

// Decl and Ns make up the head of every expected document. The files are compared as bytes, so the
// order of the two namespaces matters, and no line break stands between the declaration and the
// root.
const std::string Decl = R"(<?xml version="1.0" encoding="utf-8"?>)";
const std::string Ns =
    R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema")";

// KorUtp8 trims and replaces characters but does not escape: & comes back as it was, and « becomes
// a bare <. Escaping is left to the XML writer, so text passed through both is escaped once.
TEST(NoiText, KorUtp8Replacements)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  Иванов  ", "Иванов"},
        {"ул. " + cp({0xB9}) + " 5", "ул. N 5"},               // №
        {cp({0xAB}) + "Мир" + cp({0xBB}), "<Мир>"},             // « »
        {"a" + cp({0x96}) + "b" + cp({0x97}) + "c", "a-b-c"},   // the dashes
        {"a" + cp({0xA0}) + "b", "a b"},                         // no-break space
        {cp({0xA8, 0xB8}), "Ee"},                                // Ё ё are Latin
        {cp({0x80, 0x8A, 0x9A, 0xA1, 0xA2}), "БЛлУу"},           // Cyrillic replacements
        {"Sofia & Co", "Sofia & Co"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KorUtp8(c.in), c.out) << c.in;
}

TEST(NoiText, Insur019AndIsMobileBG)
{
    // 0 and 1 give the same code, and the codes are not consecutive: 3 gives 9, not 2.
    EXPECT_EQ(Insur019(0), "0");
    EXPECT_EQ(Insur019(1), "0");
    EXPECT_EQ(Insur019(2), "1");
    EXPECT_EQ(Insur019(3), "9");
    // The cases fit a rule on the trimmed length: 10 characters, 12 without a plus, or 13 with
    // one. "+35988812345" and "359888123456" both have 12 characters, but only the second passes,
    // so a bare count would not do.
    struct Case {
        const char* phone;
        bool mobile;
    } cases[] = {
        {"0888123456", true},      {" 0888123456 ", true}, {"02 9876543", true}, // any ten characters
        {"+359888123456", true},   {"+35988812345", false}, {"359888123456", true},
        {"35988812345", false},    {"088812345", false},    {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMobileBG(c.phone), c.mobile) << c.phone;
}

TEST(NoiText, DatesAndOneLine)
{
    pugi::xml_document doc;
    pugi::xml_node root = noiRoot(doc, "R");
    // The parts are appended straight to the given node, without a wrapper, and the numbers are
    // not padded. An empty Date still writes its three elements, only without text, as E shows
    // below.
    NoiXmlDate(root, *Date::fromYmd(2016, 3, 5));
    NoiXmlDate(root.append_child("E"), Date(), "D", "M", "Y");
    // The « goes through two steps: KorUtp8 turns it into <, then the writer turns that into &lt;.
    // The typed < and & take only the second step.
    noiText(root, "T", KorUtp8("A & <b> " + cp({0xAB})));
    EXPECT_EQ(noiBytes(doc), Decl + "<R" + Ns +
                                 "><Day>5</Day><Month>3</Month><Year>2016</Year><E><D/><M/><Y/></E>"
                                 "<T>A &amp; &lt;b&gt; &lt;</T></R>");
}

// The number becomes part of a folder name, so it must be digits only, 9, 10 or 13 of them.
// "12345678/" has nine characters and still fails, because a separator would change the path.
TEST(NoiText, BulstatNamesAFolderOnlyWithItsDigits)
{
    for (const char* b : {"123456789", "1234567890", "1234567890123"})
        EXPECT_TRUE(validNoiBulstat(b)) << b;
    for (const char* b : {"", "12345678", "12345678901", "..\\x", "12345678/", "BG123456789"})
        EXPECT_FALSE(validNoiBulstat(b)) << b;
}

// Raw values as a firm might hold them: a padded post code, №, and « » in the name. The tests
// below expect them adapted in the files, so do not tidy them here.
NoiFirm firmValues()
{
    NoiFirm f;
    f.Bulstat = "123456789";
    f.FirmGr = "София";
    f.PostKod = " 1000 ";
    f.FirmAdr = "ул. Шипка № 5";
    f.Telefon = "029876543";
    f.eMail = "office@firm.bg";
    f.FirmNm = cp({0xAB}) + "Мир & Син" + cp({0xBB}) + " ООД";
    return f;
}

TEST(NoiFiles, CompanyAndRepresentatives)
{
    // The office number 22 fills both BulRegionId and NSSI_RO, and its name both BulRegion and
    // NSSI_RO_Name. In the address № becomes "No.", unlike the plain "N" from KorUtp8. Fields
    // without a value stay as empty elements instead of being left out.
    EXPECT_EQ(companyXml(firmValues(), true, 22, "София-град"),
              Decl + "<Company" + Ns +
                  "><BulAddressFull><BulRegion>София-град</BulRegion><BulRegionId>22</BulRegionId><BulSubRegion/>"
                  "<BulCity>София</BulCity><BulPostalCode>1000</BulPostalCode><BulAddress>ул. Шипка No. 5</BulAddress>"
                  "<BulPhone>029876543</BulPhone><BulCellPhoneNumber/><BulMail>office@firm.bg</BulMail>"
                  "</BulAddressFull><NSSI_RO_All><NSSI_RO>22</NSSI_RO><NSSI_RO_Name>София-град</NSSI_RO_Name>"
                  "</NSSI_RO_All><Insurer><FlagDelegated>true</FlagDelegated><FlagKasa>false</FlagKasa>"
                  "<BulName>&lt;Мир &amp; Син&gt; ООД</BulName><BULSTAT>123456789</BULSTAT><BULSTATKasa/></Insurer>"
                  "<AdditionalData><Directory>c_123456789</Directory></AdditionalData></Company>");

    kb::SettingsFile mem;
    mem.set("Popp_BIme", "Мария");
    mem.set("Popp_BPrz", "Петрова");
    mem.set("Popp_BFam", "Иванова");
    mem.set("Popp_Dlg", "Управител");
    const fs::path file = fs::temp_directory_path() / ("kb-popp-" + std::to_string(::getpid()) + ".mem");
    mem.write(file);
    // The names and the position come from the settings file, while the city is the second
    // argument.
    EXPECT_EQ(representativesXml(file, "София"),
              Decl + "<RepresentativeList" + Ns +
                  "><Representative><FirstName>Мария</FirstName><SurName>Петрова</SurName><FamilyName>Иванова"
                  "</FamilyName><Position>Управител</Position><City>София</City></Representative>"
                  "</RepresentativeList>");
    fs::remove(file);
}

// Gives each test its own firm built from the template, with the NOI folder as a sibling of the
// firm's folder. The helpers work on that firm's tables, so persons must be stored before kadri
// can change them.
class NoiFolder : public ::testing::Test {
public:
    void SetUp() override
    {
        // Without a template the test is skipped and its body does not run, so the null firm
        // pointer is never used.
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        firm = std::make_unique<Firm>(payroll::test::december2026());
        firm->useTemplate(Firm::builtTemplate());
        firm->open();
        // The address lists beside the firm, as an installation has them.
        const fs::path empty = firm->folder().parent_path() / "Empty";
        // copy_file makes no folders, so Empty must already exist beside the firm. Overwriting is
        // allowed because the lists may be there already.
        for (const char* t : {"OKRAZI.DBF", "OBLASTI.DBF"})
            fs::copy_file(Firm::builtTemplate() / t, empty / t, fs::copy_options::overwrite_existing);
    }
    // A person with a salary of 2000 and the given ProcOzm percent. The loop changes an entry that
    // salaried() already made and adds none. A percent of 0 keeps the person out of Insured.xml.
    payroll::test::Person person(const char* egn, const char* unit, const char* name, double procOzm)
    {
        payroll::test::Person p = payroll::test::salaried(egn, unit, 2000);
        p.name = name;
        // Bound by reference, so the assignment reaches p itself; a copy would leave the percent
        // unchanged.
        for (auto& [field, value] : p.percents)
            if (field == "ProcOzm")
                value = Value(procOzm);
        return p;
    }
    // Changes every zKadri record whose trimmed zkEgn equals egn. When none matches nothing
    // happens and no error is raised, so a mistyped number shows only in a later assertion.
    void kadri(const char* egn, const data::Changes& changes)
    {
        dbf::Table t = data::openTable(firm->folder(), "zKadri");
        for (const data::Row& r : data::readRows(t))
            if (text::trim(r.record.get("zkEgn").asText()) == egn)
                data::replaceFields(t, r.recno, changes);
    }
    // Only the path: nothing is created here. It is the place that "..\\NOI" means, seen from the
    // firm's folder.
    fs::path noi() const { return firm->folder().parent_path() / "NOI"; }
    std::unique_ptr<Firm> firm;
};

TEST_F(NoiFolder, InsuredListsEveryInsuredEmployment)
{
    // MakeInsured does not make its target folder, as the last check of this test shows, so it
    // must exist first. With no persons stored the list is still written, as an empty root.
    fs::create_directories(noi());
    EXPECT_TRUE(MakeInsured(firm->z(), noi()));
    EXPECT_EQ(readFile(noi() / "Insured.xml"), Decl + "<InsuredList" + Ns + "/>");

    // The same zkEgn in two units: the list goes by employment, so this person is expected twice.
    firm->storePerson(person("8001010000", "_1", "Петър", 3.5));
    firm->storePerson(person("8001010000", "_2", "Петър", 3.5)); // a second employment
    firm->storePerson(person("8102020000", "_1", "Анна", 3.5));
    firm->storePerson(person("8203030000", "_1", "Борис", 0));   // not insured for the risk
    // One record for many rules: zkLnch gives FlagEGN 2, ObKod gives the SubRegion, the
    // 13-character phone goes to Mobile, the mail is trimmed and cut at the colon, and the address
    // has № replaced and its markup escaped.
    kadri("8102020000", {{"zkLnch", Value(true)}, {"zkOkrag", Value("22")}, {"ObKod", Value("2246")},
                         {"zkLTel", Value("+359888123456")}, {"zkMail", Value(" anna@mail.bg:secret ")},
                         {"zkAdres", Value("ж.к. Младост № 4 & <1>")}});
    // Nine characters, one short of a mobile number, so it is written to Phone and Mobile stays
    // empty.
    kadri("8001010000", {{"zkLTel", Value("02 987654")}});
    ASSERT_TRUE(MakeInsured(firm->z(), noi()));
    const std::string anna =
        "<Insured><FirstName>Анна</FirstName><SurName>Петров</SurName><FamilyName>Иванов</FamilyName>"
        "<FlagEGN>2</FlagEGN><EGN>8102020000</EGN><Region>22</Region><SubRegion>Столична</SubRegion>"
        "<City>София</City><Address>ж.к. Младост No. 4 &amp; &lt;1&gt;</Address><PostCode>1000</PostCode>"
        "<Phone/><Mobile>+359888123456</Mobile><Email>anna@mail.bg</Email></Insured>";
    const std::string petar =
        "<Insured><FirstName>Петър</FirstName><SurName>Петров</SurName><FamilyName>Иванов</FamilyName>"
        "<FlagEGN>0</FlagEGN><EGN>8001010000</EGN><Region>01</Region><SubRegion/><City>София</City>"
        "<Address>ул. Шипка 5</Address><PostCode>1000</PostCode><Phone>02 987654</Phone><Mobile/><Email/>"
        "</Insured>";
    // Анна comes first although she was stored after Петър and has the higher zkEgn, so the list
    // follows neither of these orders. Борис is absent.
    EXPECT_EQ(readFile(noi() / "Insured.xml"), Decl + "<InsuredList" + Ns + ">" + anna + petar + petar + "</InsuredList>");
    wellFormed(noi() / "Insured.xml");

    // A folder that does not exist is reported by the return value, not by an exception.
    EXPECT_FALSE(MakeInsured(firm->z(), noi() / "missing"));
}

TEST_F(NoiFolder, MadeOnceWithTheDialogsChoices)
{
    firm->storePerson(person("8001010000", "_1", "Петър", 3.5));
    firm->storePerson(person("8102020000", "_1", "Анна", 3.5));
    firm->storePerson(person("8203030000", "_1", "Борис", 3.5));
    // Two persons in district 22 and one in 03, so the proposed office should be 22.
    kadri("8001010000", {{"zkOkrag", Value("22")}});
    kadri("8102020000", {{"zkOkrag", Value("22")}});
    kadri("8203030000", {{"zkOkrag", Value("03")}});
    kb::SettingsFile mem;
    mem.set("Popp_BIme", "Мария");
    mem.write(firm->folder() / "POPP.MEM");

    // The callback stands in for the dialog: it counts its calls, keeps a copy of the request and
    // accepts the proposed office. It captures by reference, so asked and seen show what NoiPath
    // passed to it.
    int asked = 0;
    NoiCfgRequest seen;
    const NoiCfgAsk ask = [&](const NoiCfgRequest& r) {
        ++asked;
        seen = r;
        return NoiCfgChoice{true, r.office};
    };
    const NoiFirm f = firmValues();
    // The result is relative to the firm's folder and uses backslashes, while the files are
    // checked through the absolute path from noi().
    EXPECT_EQ(NoiPath(firm->z(), f, ask), "..\\NOI\\c_123456789");
    EXPECT_EQ(asked, 1);
    // One office per district, in the districts' order.
    ASSERT_EQ(seen.offices.size(), 28u);
    EXPECT_EQ(seen.offices.front(), "Благоевград");
    // Offices are numbered from 1 but the list is indexed from 0, so office 22 is at index 21. The
    // size is asserted first because a shorter list would make this access invalid.
    EXPECT_EQ(seen.offices[21], "София-град");
    EXPECT_EQ(seen.offices.back(), "Ямбол");
    EXPECT_EQ(seen.office, 22); // the district most persons have
    const fs::path folder = noi() / "c_123456789";
    EXPECT_EQ(seen.folder, folder.string());
    EXPECT_TRUE(fs::is_directory(folder / "Export"));
    EXPECT_TRUE(fs::is_directory(folder / "OnlineExport"));
    const std::string company = readFile(folder / "c_123456789.xml");
    EXPECT_NE(company.find("<BulRegion>София-град</BulRegion><BulRegionId>22</BulRegionId>"), std::string::npos);
    EXPECT_NE(company.find("<FlagDelegated>true</FlagDelegated>"), std::string::npos);
    // Борис lives in another district than the chosen office and is still listed: the office does
    // not filter the persons.
    EXPECT_NE(readFile(folder / "Insured.xml").find("<EGN>8203030000</EGN>"), std::string::npos);
    EXPECT_NE(readFile(folder / "Representatives.xml").find("<FirstName>Мария</FirstName>"), std::string::npos);
    for (const char* name : {"c_123456789.xml", "Insured.xml", "Representatives.xml"})
        wellFormed(folder / name);

    // A second activation finds the folder: nothing asked, nothing written.
    fs::remove(folder / "Insured.xml");
    // Insured.xml was deleted just before as a marker. If this call wrote the files again, it
    // would be back and the last check would fail.
    EXPECT_EQ(NoiPath(firm->z(), f, ask), "..\\NOI\\c_123456789");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(folder / "Insured.xml"));
}

TEST_F(NoiFolder, AVidinFirmWritesItsOfficeIntoTheCompanyFileAndTheSickLeaveXml)
{
    firm->storePerson(person("8001010000", "_1", "Петър", 3.5));
    // The record holds "05", but the files are expected to show 5, so the leading zero must be
    // gone in both elements.
    kadri("8001010000", {{"zkOkrag", Value("05")}});
    const NoiCfgAsk ask = [](const NoiCfgRequest& r) { return NoiCfgChoice{true, r.office}; };
    ASSERT_EQ(NoiPath(firm->z(), firmValues(), ask), "..\\NOI\\c_123456789");
    const fs::path company = noi() / "c_123456789" / "c_123456789.xml";
    const std::string text = readFile(company);
    EXPECT_NE(text.find("<BulRegion>Видин</BulRegion><BulRegionId>5</BulRegionId>"), std::string::npos) << text;
    EXPECT_NE(text.find("<NSSI_RO>5</NSSI_RO><NSSI_RO_Name>Видин</NSSI_RO_Name>"), std::string::npos) << text;

    // The sick-leave appendix takes the office from the Company file.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(company.c_str()));
    Bpril9Input in;
    // The XPath selects elements without child elements, which flattens the nested file into name
    // and text pairs. emplace keeps the first value if a name occurs twice, and an empty element
    // gives an empty string.
    for (const pugi::xpath_node& x : doc.select_nodes("//*[not(*)]"))
        in.company.emplace(x.node().name(), x.node().text().get());
    in.Bulstat = "123456789";
    in.zkName = "Петър";
    in.zkEgn = "8001010000";
    in.clock.date = *Date::fromYmd(2026, 12, 28); // the moment of saving, which the run always sets
    BolBoxes box;
    box.Combo1 = 1;
    box.Text4 = *Date::fromYmd(2026, 12, 1);
    box.Text5 = *Date::fromYmd(2026, 12, 5);
    const std::string xml = bpril9Xml(box, in);
    EXPECT_NE(xml.find("<NSSI_RO>5</NSSI_RO>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Видин"), std::string::npos) << xml;
}

// With no persons there is no district to count, so office 0 is proposed and the Company file gets
// an empty region with id 0. No POPP.MEM is written here, and so Representatives.xml is not made.
TEST_F(NoiFolder, NoDistrictAndNoRepresentative)
{
    NoiFirm f = firmValues();
    f.Bulstat = "1234567890";
    NoiCfgRequest seen;
    NoiPath(firm->z(), f, [&](const NoiCfgRequest& r) { seen = r; return NoiCfgChoice{}; });
    EXPECT_EQ(seen.office, 0);
    const fs::path folder = noi() / "c_1234567890";
    EXPECT_NE(readFile(folder / "c_1234567890.xml").find("<BulRegion/><BulRegionId>0</BulRegionId>"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "Representatives.xml"));
}

TEST_F(NoiFolder, RefusalsLeaveNoFolder)
{
    const NoiCfgAsk ask = [](const NoiCfgRequest&) { return NoiCfgChoice{}; };
    NoiFirm f = firmValues();
    f.Bulstat = "12345";
    // Five digits are refused before the disk is touched: not even the outer NOI folder appears.
    EXPECT_THROW(NoiPath(firm->z(), f, ask), NoiFileError);
    EXPECT_FALSE(fs::exists(noi()));

    // ..\NOI is a file: no folder can be made in it.
    std::ofstream(noi()) << "x";
    try {
        NoiPath(firm->z(), firmValues(), ask);
        // Without this line a call that does not throw would pass unnoticed. The try block is used
        // instead of EXPECT_THROW because the message is checked too: it must name the firm's
        // folder.
        ADD_FAILURE() << "a firm folder was made";
    } catch (const NoiFileError& e) {
        EXPECT_NE(std::string(e.what()).find("c_123456789"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_regular_file(noi()));
}

TEST_F(NoiFolder, UpdateInsuredOnlyWhileLinked)
{
    firm->storePerson(person("8001010000", "_1", "Петър", 3.5));
    NoiInsured insured(firm->z());
    // A reference to the firm's own state, changed after insured was built. The results below
    // therefore show that UpdateInsured reads the flag and the path at each call.
    frame::ZPbl& ob = *firm->z().oOb;
    fs::create_directories(noi() / "c_1");
    ob.lNoiXml = true;
    ob.NoiPath.clear();
    // Flag and path are both needed: here the path is empty, in the next call the flag is off.
    // Each gives false, and the check after them proves that neither wrote the file.
    EXPECT_FALSE(insured.UpdateInsured());
    ob.NoiPath = "..\\NOI\\c_1";
    ob.lNoiXml = false;
    EXPECT_FALSE(insured.UpdateInsured());
    EXPECT_FALSE(fs::exists(noi() / "c_1" / "Insured.xml"));
    ob.lNoiXml = true;
    // The relative path is resolved from the firm's folder, so the file lands in the c_1 folder
    // made above.
    EXPECT_TRUE(insured.UpdateInsured());
    EXPECT_TRUE(fs::exists(noi() / "c_1" / "Insured.xml"));
}

} // namespace
} // namespace kb::benefits::test
