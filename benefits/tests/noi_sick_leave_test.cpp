// The sick-leave XML for the desktop program: its bytes for a sheet over
// three months against a golden file, the variants of its person and
// certificate, and its name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "benefits/noi_sick_leave.h"
#include "benefits/noi_xml.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace kb::benefits::test {
namespace {

namespace fs = std::filesystem;

// The result is dereferenced without a check, so callers may pass only dates that exist in the
// calendar.
Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

using kb::testing::readFile;

// Gives the text after the first open, up to the first close that follows it. A missing open
// yields a "<missing ...>" string, so the failed comparison names the tag. A missing close does
// not throw: the count becomes huge and substr cuts it at the end of s.
std::string between(const std::string& s, const std::string& open, const std::string& close)
{
    const std::size_t a = s.find(open);
    if (a == std::string::npos)
        return "<missing " + open + ">";
    const std::size_t b = s.find(close, a + open.size());
    return s.substr(a + open.size(), b - a - open.size());
}

// Shared by input() and the name test. The one-digit month, day, minute and second show which
// parts of a file name are padded.
const NoiClock Clock{ymd(2016, 3, 5), 14, 7, 9};

// A fresh set of boxes for each call, so a test may change its copy. Text4 and Text5 run from 28
// January to 3 March 2016, which touches three months and crosses 29 February. The golden file
// depends on every value here.
BolBoxes boxes()
{
    BolBoxes b;
    b.Combo1 = 1;
    b.Text4 = ymd(2016, 1, 28);
    b.Text5 = ymd(2016, 3, 3);
    b.Text8 = 1;
    b.Text9 = 2;
    b.Text10 = "01";
    b.Text11 = ymd(2016, 1, 28);
    b.Text12 = " 7 ";
    b.Text13 = ymd(2016, 3, 4);
    b.Combo4 = 2;
    b.Combo5 = 1;
    b.Combo6 = 3;
    b.Text14 = ymd(2015, 6, 1);
    return b;
}

// The base case: an employed person with a notice and a term. Variants changes copies of it, and
// an edit here also changes what the golden file must hold.
Bpril9Input input()
{
    Bpril9Input in;
    // Keys are the names of leaf elements in the firm's Company file, values their texts. Some
    // values carry blanks, so the golden bytes also fix how those are written.
    in.company = {{"FlagDelegated", "true"}, {"NSSI_RO", "22"}, {"NSSI_RO_Name", "София-град"},
                  {"BulRegion", "София-град"}, {"BulCity", "София"}, {"BulPostalCode", " 1000 "},
                  {"BulAddress", "ул. Шипка No. 5"}, {"BulPhone", "029876543"}, {"BulCellPhoneNumber", ""},
                  {"BulMail", " office@firm.bg "}};
    in.representative = std::array<std::string, 5>{"Мария", "Петрова", "Иванова", "Управител", "София"};
    in.Bulstat = "123456789";
    // Bytes AB and BB are the quotes « and » in cp1251. Together with & and the literal angle
    // brackets they put every kind of replaced or escaped character into one name.
    in.FirmNm = text::cp1251ToUtf8("\xAB") + "Мир & Син" + text::cp1251ToUtf8("\xBB") + " <ООД>";
    in.zkName = "Иван";
    in.zkTate = "Петров";
    in.zkFamil = "Иванов";
    in.zkEgn = "8001010000";
    in.zkNasM = "София";
    in.zkPKod = "1000";
    in.zkAdres = "ул. Витоша № 1";
    in.zkLTel = "0888123456";
    in.zkMail = "ivan@mail.bg:secret";
    in.zpVidOsig = "01";
    in.district = "София-град";
    in.hasNotice = true;
    in.contractTerm = ymd(2016, 12, 31);
    in.number = "Е20160012345";
    in.pieces = {"0120162831048", "0220160129218", "0320160103038"};
    in.producerId = "471208935";
    in.clock = Clock;
    return in;
}

TEST(Bpril9, GoldenSheetOverThreeMonths)
{
    const std::string bytes = bpril9Xml(boxes(), input());
    const fs::path golden = fs::path(KB_SOURCE_DIR) / "benefits" / "tests" / "golden" / "bpril9.xml";
    // Compares bytes, so element order, spacing and encoding all count. A wanted change of the
    // output needs the golden file changed with it.
    EXPECT_EQ(bytes, readFile(golden));
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    // The process id keeps test runs at the same time from sharing the file.
    const fs::path file = fs::temp_directory_path() / ("kb-bpril9-" + std::to_string(::getpid()) + ".xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint reads it.
    std::ofstream(file, std::ios::binary) << bytes;
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
        EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
    fs::remove(file);
}

TEST(Bpril9, Variants)
{
    // A self-insured person with an end date, a foreigner, a landline.
    Bpril9Input in = input();
    // With "12" the end date goes to SelfEmploymentDateExpire and EmploymentType becomes 9. The
    // contract term from input() is still set, yet EmploymentDateExpire stays empty.
    in.zpVidOsig = "12";
    in.zpDataNap = ymd(2016, 6, 30);
    in.zkLnch = true;
    in.zkLTel = "+35988812345";
    in.company.erase("NSSI_RO");
    in.representative.reset();
    BolBoxes b = boxes();
    b.Text19 = ymd(2016, 2, 1);
    b.Text20 = "15/2016";
    b.Text21 = ymd(2016, 1, 29);
    b.Combo7 = 2;
    b.Text18 = 45.5;
    b.Check2 = true;
    b.Text7 = "BG80BNBG96611020345678";
    b.Combo2 = "BNBGBGSD";
    in.bankName = "БНБ";
    const std::string x = bpril9Xml(b, in);
    EXPECT_EQ(between(x, "<Certificates>", "<SixMonths"),
              "<RiskInsured>1</RiskInsured><EmploymentType>9</EmploymentType><EmploymentDateExpire><Day/><Month/>"
              "<Year/></EmploymentDateExpire><SelfEmploymentType>1</SelfEmploymentType><SelfEmploymentDateExpire>"
              "<Day>30</Day><Month>6</Month><Year>2016</Year></SelfEmploymentDateExpire>");
    EXPECT_EQ(between(x, "<FlagEGN>", "</FlagEGN>"), "2");
    EXPECT_EQ(between(x, "<EGNPhone>", "</EGNPhone>"), "+35988812345"); // mobile only with 13 characters
    // The key was erased from the company values above, so 1 is the value used when the Company
    // file gives no office.
    EXPECT_EQ(between(x, "<NSSI_RO>", "</NSSI_RO>"), "1");
    EXPECT_NE(x.find("<Representative/>"), std::string::npos);
    // Combo7 and Text18 are each entered once but written twice, for the beginning and for the
    // end. The amount gets two decimals: 45.5 becomes 45.50.
    EXPECT_EQ(between(x, "<FlagJobTransfer>", "</JobTransfer>"),
              "1</FlagJobTransfer><JobTransfer><DateOfJobTransfer><Day>1</Day><Month>2</Month><Year>2016</Year>"
              "</DateOfJobTransfer><OrderNumberOfJobTransfer>15/2016</OrderNumberOfJobTransfer><DateOfJobTransfer2>"
              "<Day>29</Day><Month>1</Month><Year>2016</Year></DateOfJobTransfer2><Salary_Begin>1</Salary_Begin>"
              "<SalaryMeasureForJobTransfered>2</SalaryMeasureForJobTransfered><SalaryForJobTransfered>45.50"
              "</SalaryForJobTransfered><Salary_End>1</Salary_End><SalaryMeasureForJobTransferedEnd>2"
              "</SalaryMeasureForJobTransferedEnd><SalaryForJobTransferedEnd>45.50</SalaryForJobTransferedEnd>");
    EXPECT_EQ(between(x, "<BankAccountDeclared>", "<otherBankData>"),
              "0</BankAccountDeclared><FlagBankAccount>0</FlagBankAccount><IBAN>BG80BNBG96611020345678</IBAN>"
              "<BIC>BNBGBGSD</BIC><BankName>БНБ</BankName>");

    // An employment without a notice, or whose first notice has no term.
    in = input();
    // The term of 31 December 2016 is still in the input, so this shows that a term without a
    // notice does not count.
    in.hasNotice = false;
    EXPECT_EQ(between(bpril9Xml(boxes(), in), "<EmploymentType>", "</EmploymentType>"), "0");
    in.hasNotice = true;
    in.contractTerm = Date();
    EXPECT_EQ(between(bpril9Xml(boxes(), in), "<EmploymentType>", "<SelfEmploymentType>"),
              "0</EmploymentType><EploymentDateExpire><Day/><Month/><Year/></EploymentDateExpire>");
}

TEST(Bpril9, NameAndItsReuse)
{
    // The date part is year, day, month: 5 March 2016 gives 2016-05-3, with the day padded and the
    // month not. The time is padded throughout.
    EXPECT_EQ(bpril9Name("123456789", Clock), "p9Save123456789_2016-05-3--14-07-09.xml");
    for (const char* k : {"p9Save123456789_2016-05-3--14-07-09.xml", "P9SAVE1.XML"})
        EXPECT_TRUE(keptBpril9Name(k)) << k;
    // Start and ending alone do not suffice: "p9Save/../x.xml" has both and is refused because it
    // is a path.
    for (const char* k : {"", "01;02;", "p9Save.txt", "..\\p9Save1.xml", "p9Save/../x.xml", "x_p9Save1.xml"})
        EXPECT_FALSE(keptBpril9Name(k)) << k;
}

} // namespace
} // namespace kb::benefits::test
