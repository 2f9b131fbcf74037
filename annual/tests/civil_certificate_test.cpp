// The civil-contract income certificate's text file, byte for byte, by tax
// year, with the payments the income-kind list lacks and the file replaced.

#include <gtest/gtest.h>

#include <fstream>

#include "annual/civil_certificate.h"
#include "data/create_table.h"
#include "data/table_defs.h"
#include "declarations/tests/golden.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "platform/paths.h"
#include "platform/xlsx.h"
#include "platform/zip.h"
#include "tests/support/office_convert.h"

namespace kb::annual::test {
namespace {

using data::Value;
using payroll::test::Firm;
using payroll::test::ymd;

// A firm ready for the certificate: its header data, the templates' folder, the income-kind list
// and a template file for 2013 to 2015. Years outside these lack a template unless a test adds
// one.
struct CertificateFirm {
    Firm firm;
    std::filesystem::path tpl;
    CertificateFirm()
    {
        // The firm is opened first, since its header data is then set through the object it gives
        // access to.
        firm.open();
        frame::ZPbl& ob = *firm.z().oOb;
        ob.Bulstat = "121212121";
        ob.FirmNm = "Ромашка ООД";
        ob.FirmGr = "Пловдив";
        ob.FirmAdr = "ул. Капитан Райчо 12";
        // The folder lies beside the firm's own, inside the fixture's temporary tree, so a test
        // can replace templates without touching the shipped ones.
        tpl = paths::resolve(firm.folder(), "..\\Empty\\NewData");
        std::filesystem::create_directories(tpl);
        data::createTable(tpl, data::tableDef("VidDohodGrDg")).close();
        // Kind "77", which one payment carries, is left out on purpose: that payment has to be
        // reported to the user.
        for (const auto& [kod, kodgr] : std::vector<std::pair<const char*, const char*>>{{"01", "0714"}, {"02", "0306"}})
            payroll::test::appendRow(tpl, "VidDohodGrDg",
                                     {{"Kod", Value(kod)}, {"KodGr", Value(kodgr)}, {"Ime", Value("вид")}});
        // Plain text under a workbook's name is enough for tests that look only at the text file;
        // those that read the workbook put a real one in its place.
        for (int yy : {13, 14, 15})
            std::ofstream(tpl / ("TAXINK" + std::to_string(yy) + ".xlsx")) << "template";
    }

    // An in-memory cursor with the fields of the Honorar table and, added to them, the payee's
    // names and the foreigner flag.
    data::Cursor payments() const
    {
        std::vector<kb::dbf::FieldDef> defs = data::tableDef("Honorar").fields;
        for (const char* f : {"zkName", "zkTate", "zkFamil"})
            defs.push_back(kb::dbf::FieldDef::C(f, 20));
        defs.push_back(kb::dbf::FieldDef::L("zkLnch"));
        data::Cursor c("wzVed", data::makeFields(defs));
        auto add = [&](const char* egn, const char* kind, double suma, double dod, const char* name, bool foreigner) {
            data::Record r(c.fieldsPtr());
            r.set("Egn", Value(egn));
            r.set("VidDst", Value(kind));
            r.set("VidOsg", Value("14"));
            r.set("Suma", Value(suma));
            r.set("DOD", Value(dod));
            r.set("zkName", Value(name));
            r.set("zkTate", Value("Петров"));
            // The blank at the end of the family name checks the trimming, as names are expected
            // joined by single blanks: "Иван Петров Колев".
            r.set("zkFamil", Value("Колев "));
            r.set("zkLnch", Value(foreigner));
            c.append(r);
        };
        // The rows are neither sorted nor summed. Kind 01 of 8001010001 comes twice and must
        // become one line, 600 + 400 = 1000 with tax 60 + 40 = 100, and the foreigner, entered
        // fourth, must come first.
        add("8001010001", "02", 500, 50, "Иван", false);
        add("8001010001", "01", 600, 60, "Иван", false);
        add("8001010001", "01", 400, 40, "Иван", false);
        add("1000000009", "01", 300, 30, "John", true);
        add("8001010001", "77", 70, 7, "Иван", false);
        return c;
    }
};

TEST(CivilCertificate, TextFileByTaxYear)
{
    // 2015: the agency's code as stored; 2014: the 2014 codes ('02' is "306"
    // and two blanks); 2013: "1" and the kind, seven blanks before the year.
    for (const auto& [year, golden] : std::vector<std::pair<int, const char*>>{
             {2015, "civil_certificate_2015.txt"}, {2014, "civil_certificate_2014.txt"},
             {2013, "civil_certificate_2013.txt"}}) {
        SCOPED_TRACE(year);
        // A new firm for each year, so that the NAP folder holds only that year's file when its
        // entries are counted.
        CertificateFirm f;
        std::vector<std::string> trashed;
        CertificateOptions o;
        // Takes the place of the desktop's trash: it notes the name, removes the file so that the
        // new one can be written, and reports success.
        o.trash = [&](const std::filesystem::path& p) {
            trashed.push_back(p.filename().string());
            std::filesystem::remove(p);
            return true;
        };
        Ex_GodOblGr(f.firm.z(), f.payments(), ymd(year, 12, 31), o);
        const std::string name = "121212121_" + std::to_string(year) + ".TXT";
        const auto file = f.firm.folder() / "NAP" / name;
        ASSERT_TRUE(std::filesystem::exists(file));
        declarations::test::expectGolden(file, golden);
        const auto& shown = f.firm.prompter.shown();
        // There are at least two messages, first the payment left out and last the file created;
        // the count is asserted before either is read.
        ASSERT_GE(shown.size(), 2u);
        EXPECT_NE(shown[0].text.find("8001010001 Иван Петров Колев, вид доход \"77\", 70.00 лв."), std::string::npos)
            << shown[0].text;
        EXPECT_NE(shown.back().text.find(name), std::string::npos);

        // Again: the old file goes to the trash, the new one takes its place.
        Ex_GodOblGr(f.firm.z(), f.payments(), ymd(year, 12, 31), o);
        // Exactly one name after two runs: the first found nothing to replace, the second replaced
        // one file.
        EXPECT_EQ(trashed, std::vector<std::string>{name});
        declarations::test::expectGolden(file, golden);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.firm.folder() / "NAP"), {}), 1);
    }
}

// For 2005 the figures come from the monthly table zDodGod and the names from zKadri. The payments
// cursor is passed as well, but none of its sums appears in the result.
TEST(CivilCertificate, UpToTwoThousandFiveFromTheRegister)
{
    CertificateFirm f;
    for (const char* t : {"zDodGod", "zKadri"})
        data::createTable(f.firm.folder(), data::tableDef(t)).close();
    payroll::test::appendRow(f.firm.folder(), "zKadri",
                             {{"zkEgn", Value("8001010001")}, {"zkName", Value("Иван")}, {"zkFamil", Value("Колев")}});
    // Adds one month for one person. Each figure takes 11 characters, so `amounts` holds two, as
    // Nach says, and `tax` one, as Udrag says.
    auto month = [&](const char* egn, const char* kind, const char* god, const char* mes, const char* amounts,
                     const char* tax) {
        payroll::test::appendRow(f.firm.folder(), "zDodGod",
                                 {{"God", Value(god)}, {"Mes", Value(mes)}, {"Egn", Value(egn)},
                                  {"VidOsig", Value(kind)}, {"Nach", Value(2)}, {"Udrag", Value(1)},
                                  {"GodPer", Value(" 90001 95")}, {"GodDatN", Value(amounts)},
                                  {"GodDatU", Value(tax)}});
    };
    // Two months of a civil contract paid in 2005 and one paid in 2006; the
    // salary item is no part of it; a manager's row without any is left out.
    month("8001010001", "14", "2005", " 3", "     400.00    1000.00", "      60.00");
    month("8001010001", "14", "2005", " 4", "     100.50    1000.00", "      15.10");
    month("8001010001", "14", "2006", " 1", "     999.00    1000.00", "      99.00");
    month("8001010002", "10", "2005", " 4", "       0.00    1000.00", "       0.00");
    Ex_GodOblGr(f.firm.z(), f.payments(), ymd(2005, 12, 31));
    const std::string text = declarations::test::readAll(f.firm.folder() / "NAP" / "121212121_2005.TXT");
    // The first line of the file is skipped; the payees begin after its line end.
    const std::string line = text.substr(text.find("\r\n") + 2);
    EXPECT_EQ(line.substr(0, 20), "00001008001010001   ");
    // Two fields of 13 characters from offset 102, the income and then the tax, both aligned to
    // the right.
    EXPECT_EQ(line.substr(102, 26), "       500.50        75.10");
    // The substring runs to the end of the text, so this also proves that no line follows and that
    // the manager without any such income was left out.
    EXPECT_EQ(line.substr(128), "01      \r\n");
    EXPECT_EQ(f.firm.prompter.last().text, "В папка NAP\\ на фирмата е създаден файл 121212121_2005.TXT в "
                                           "съответствие с изискванията на чл. 57 от ЗОДФЛ.");
}

TEST(CivilCertificate, IncomeCodesAndAMissingTemplate)
{
    // The codes used for 2014. A kind outside the conversion, such as "05", comes back unchanged.
    EXPECT_EQ(fVidDst("01"), "30714");
    EXPECT_EQ(fVidDst("02"), "306");
    EXPECT_EQ(fVidDst("09"), "401");
    EXPECT_EQ(fVidDst("05"), "05");

    CertificateFirm f;
    Ex_GodOblGr(f.firm.z(), f.payments(), ymd(2016, 12, 31));
    EXPECT_EQ(f.firm.prompter.last().text, "Липсва шаблонът TAXINK16.xlsx за 2016 г. в папката с шаблоните. "
                                           "Справката по граждански договори не е създадена.");
    // The template is looked for before anything is written, so not even the folder for the text
    // file appears.
    EXPECT_FALSE(std::filesystem::exists(f.firm.folder() / "NAP"));
}

// Part `name` of a package, as stored.
std::string packagePart(const std::filesystem::path& file, const std::string& name)
{
    zip::ZipReader z(file);
    for (std::size_t i = 0; i < z.count(); ++i)
        if (z.entry(i).name == name) {
            // The part is extracted to a temporary file beside the package and removed once read,
            // which needs a folder that can be written to.
            const auto out = file.parent_path() / ".part";
            z.extract(i, out);
            std::string text = declarations::test::readAll(out);
            std::filesystem::remove(out);
            return text;
        }
    // A package without such a part gives an empty string.
    return {};
}

// The shipped template of the year with an income-code list of the test's own.
void certificateTemplate(const std::filesystem::path& folder, int yy)
{
    const std::string name = "TAXINK" + std::to_string(yy) + ".xlsx";
    xlsx::Workbook wb = xlsx::Workbook::open(std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData" / name);
    xlsx::Sheet nom = wb.sheet(*wb.findSheet("Nom"));
    // "0306" and "0714" are the codes the fixture gives kinds 02 and 01. "0101" belongs to no
    // payment, so it can appear in a line only through the rule of taking the list's first code.
    const std::pair<const char*, const char*> codes[] = {{"0101", "първи вид"}, {"0306", "по граждански договор"},
                                                         {"0714", "друг вид"}};
    // The list begins in row 2, so the three codes take rows 2 to 4, with the code in column 1 and
    // its name in column 2.
    for (int i = 0; i < 3; ++i) {
        nom.setText(i + 2, 1, codes[i].first);
        nom.setText(i + 2, 2, codes[i].second);
    }
    // Replaces the plain text file that the fixture wrote under this name.
    wb.save(folder / name);
}

// Here the income-kind list and the template are the shipped ones, so the test fails if the two
// stop agreeing on the codes.
TEST(CivilCertificate, The2024CertificateIsMadeFromTheShippedCodes)
{
    CertificateFirm f;
    const std::filesystem::path built = std::filesystem::path(KB_BINARY_DIR) / "Empty" / "NewData";
    // overwrite_existing is needed where the fixture already made a file of that name, as
    // copy_file would otherwise throw.
    for (const char* name : {"VIDDOHODGRDG.DBF", "TAXINK24.xlsx"})
        std::filesystem::copy_file(built / name, f.tpl / name, std::filesystem::copy_options::overwrite_existing);
    Ex_GodOblGr(f.firm.z(), f.payments(), ymd(2024, 12, 31));

    const std::string text = declarations::test::readAll(f.firm.folder() / "NAP" / "121212121_2024.TXT");
    std::vector<std::string> codes;
    // Starts after the first line and steps from one line end to the next, taking what follows
    // offset 128 as the code. It relies on each line, the last one too, ending in "\r\n";
    // otherwise the search would not move on to the end of the text.
    for (std::size_t at = text.find("\r\n") + 2; at < text.size(); at = text.find("\r\n", at) + 2)
        codes.push_back(text.substr(at + 128, text.find("\r\n", at) - at - 128));
    // By personal number: the foreigner's kind 01, then the other payee's 01 and 02.
    EXPECT_EQ(codes, (std::vector<std::string>{"30714      ", "30714      ", "306        "}));

    xlsx::Workbook wb = xlsx::Workbook::open(f.firm.folder() / "TAXINK24.xlsx");
    xlsx::Sheet s = wb.sheet(*wb.findSheet("SprFL"));
    // The lines begin in row 12, so row 12 is the foreigner's kind 01 and row 14 the other payee's
    // kind 02; the name beside the code comes from the shipped list.
    EXPECT_EQ(s.text(12, 13), "30714");
    EXPECT_EQ(s.text(12, 14), "Доходи от извънтрудови правоотношения");
    EXPECT_EQ(s.text(14, 13), "306");
    EXPECT_EQ(s.text(14, 14), "Доходи от упражняване на свободна професия");
}

// The two years stand for the two layouts: from 2014 on the totals row moves down below the lines,
// while up to 2013 there is none to check.
TEST(CivilCertificate, WorkbookLinesAboveTheTotalsRow)
{
    for (const int year : {2015, 2013}) {
        SCOPED_TRACE(year);
        CertificateFirm f;
        certificateTemplate(f.tpl, year % 100);
        Ex_GodOblGr(f.firm.z(), f.payments(), ymd(year, 12, 31));
        const auto file = f.firm.folder() / ("TAXINK" + std::to_string(year % 100) + ".xlsx");
        ASSERT_TRUE(std::filesystem::exists(file)) << f.firm.prompter.last().text;
        // The finished workbook is handed to the desktop once, and nothing else is opened.
        EXPECT_EQ(f.firm.shell.opened(), (std::vector<kb::test::Opened>{{kb::test::Opened::Kind::Path, file.string()}}));
        EXPECT_NE(f.firm.prompter.last().text.find("създаден файл " + file.filename().string() + " в съответствие"),
                  std::string::npos);
        // The template's sheet is protected, the firm's copy not.
        EXPECT_NE(packagePart(f.tpl / file.filename(), "xl/worksheets/sheet1.xml").find("<sheetProtection"),
                  std::string::npos);
        EXPECT_EQ(packagePart(file, "xl/worksheets/sheet1.xml").find("<sheetProtection"), std::string::npos);
        xlsx::Workbook wb = xlsx::Workbook::open(file);
        xlsx::Sheet s = wb.sheet(*wb.findSheet("SprFL"));
        // The foreigner first (by personal number), then one payee's two kinds.
        struct Row {
            const char *no, *foreign, *egn, *names;
            double income, tax;
            const char *code, *kind;
        };
        // Both years share these lines except for the code and its name. The order is by personal
        // number and then by kind, so 0714 (kind 01) stands before 0306 (kind 02).
        const Row rows2015[] = {{"1", "да", "1000000009", "John Петров Колев", 300, 30, "0714", "друг вид"},
                                {"2", "не", "8001010001", "Иван Петров Колев", 1000, 100, "0714", "друг вид"},
                                {"3", "не", "8001010001", "Иван Петров Колев", 500, 50, "0306", "по граждански договор"}};
        for (int i = 0; i < 3; ++i) {
            const Row& e = rows2015[i];
            const int r = 12 + i;
            EXPECT_EQ(s.text(r, 1), e.no);
            EXPECT_EQ(s.text(r, 2), e.foreign);
            EXPECT_EQ(s.text(r, 5), e.egn);
            EXPECT_EQ(s.text(r, 6), e.names);
            EXPECT_EQ(s.value(r, 10).number, e.income);
            EXPECT_EQ(s.value(r, 11).number, e.tax);
            // Up to 2013 every line takes the list's first code.
            EXPECT_EQ(s.text(r, 13), year < 2014 ? "0101" : e.code);
            EXPECT_EQ(s.text(r, 14), year < 2014 ? "първи вид" : e.kind);
        }
        EXPECT_EQ(s.text(12, 3), "1");
        // The firm's folder is written into the sheet as an absolute path, so the expected value
        // is made absolute too.
        EXPECT_EQ(s.text(1, 25), std::filesystem::absolute(f.firm.folder()).string());
        if (year < 2014) {
            // Three lines fill rows 12 to 14, and row 15 stays empty in this layout.
            EXPECT_TRUE(s.isEmpty(15, 1));
            continue;
        }
        // The totals row moved below the lines with its sums and its name.
        EXPECT_EQ(wb.namedRangeRow(*wb.findSheet("SprFL"), "Sum"), 15);
        EXPECT_EQ(s.text(15, 6), "Общо:");
        // An added row's foreigner cells take the defaults 52 rows below it.
        EXPECT_EQ(s.value(13, 3).text, "C66");
        EXPECT_EQ(s.text(66, 2), "не");
        // For a formula cell the value's text is the formula itself. Its range must cover all the
        // lines and stop above the totals row.
        EXPECT_EQ(s.value(15, 10).text, "SUM(J12:J14)");
        EXPECT_EQ(s.value(15, 11).text, "SUM(K12:K14)");
        EXPECT_EQ(s.text(90, 1), "Брой лица:");
        EXPECT_EQ(s.value(90, 2).number, 3);
        EXPECT_EQ(s.text(4, 5), "121212121");
        EXPECT_EQ(s.text(4, 6), "Ромашка ООД");
        // The town and the address are joined with a blank into one cell.
        EXPECT_EQ(s.text(4, 9), "Пловдив ул. Капитан Райчо 12");
        // GTEST_SKIP returns from the whole test, not just from this pass of the loop.
        if (!kb::testing::officeAvailable())
            GTEST_SKIP() << "LibreOffice is not installed";
        const auto sheets = kb::testing::officeSheets(file);
        ASSERT_EQ(sheets.count("SprFL"), 1u);
        // The stored cells hold formulas, so the results are taken from LibreOffice's own
        // calculation: 300 + 1000 + 500 = 1800 for the income and 30 + 100 + 50 = 180 for the tax.
        EXPECT_EQ(kb::testing::officeCell(sheets.at("SprFL"), 15, 10), "1800");
        EXPECT_EQ(kb::testing::officeCell(sheets.at("SprFL"), 15, 11), "180");
    }
}

} // namespace
} // namespace kb::annual::test
