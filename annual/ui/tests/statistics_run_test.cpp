// Kind 34's annual report on the demo firm: the template of the year copied
// into ZAPEXCEL\<year>, filled from the register and opened; a second run
// only says that the form is filled.

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "annual/statistics.h"
#include "annual/statistics_run.h"
#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "platform/process.h"
#include "platform/xlsx.h"
#include "platform/xlsx_writer.h"
#include "reports/tests/demo_session.h"
#include "tests/support/office_convert.h"
#include "tests/support/table_rows.h"

namespace kb::annual {
namespace {

namespace fs = std::filesystem;
using data::Value;

// Runs the statistics forms on the demo firm and inspects the workbooks left in the firm's
// ZAPEXCEL folder for the year. The run tests go through Ex_Nsi_Izb with a lambda in place of the
// dialog; its NsiChoice gives the year and the form, 1 for the NF workbook and 2 for the structure
// of earnings. Templates must lie under Empty/NewData and the register must hold rows for the year
// before the call. The same call is then repeated, and finding the workbook already there, it must
// answer with a message. A last test covers the file names alone.
TEST(StatisticsRun, AnnualReportOfTheDemoFirm)
{
    if (!reports::test::DemoFirm::templateBuilt())
        GTEST_SKIP() << "no template firm";
    reports::test::DemoFirm demo;
    demo.open();
    frame::ZFormc& z = demo.session.z;
    // The year's template, as the statistics office ships it.
    const fs::path templates = demo.program / "Empty" / "NewData" / "2012";
    fs::create_directories(templates);
    // A minimal template: the numbers 1000 and 1020 stand in column 7 of rows 13 and 17, and the
    // results are checked beside them in column 8.
    xlsx::NewSheet t;
    t.name = "TRUD";
    t.number(13, 7, 1000);
    t.number(17, 7, 1020);
    xlsx::writeWorkbook(templates / "NF_2012.xlsx", {t});
    {
        // The block closes the register before the run opens it.
        auto reg = data::openTable(z.firmFolder, "zDodGod");
        std::vector<data::Changes> rows;
        // One person for all twelve months, with the month padded to two characters: " 1" to " 9",
        // then "10" to "12".
        for (int m = 1; m <= 12; ++m)
            rows.push_back({{"Egn", Value("7503120443")}, {"God", Value("2012")},
                            {"Mes", Value(m < 10 ? " " + std::to_string(m) : std::to_string(m))},
                            {"ZaGod", Value("2012")},
                            {"ZaMes", Value(m < 10 ? " " + std::to_string(m) : std::to_string(m))},
                            {"VidOsig", Value("01")}, {"Kateg", Value(" 2")}, {"Dlag", Value("11207023")},
                            {"RabVrem", Value(8.0)}, {"Nach", Value(1.0)}, {"GodPer", Value("101")},
                            {"GodDatN", Value("    1000.00")}, {"OtDnMs", Value(21.0)}});
        kb::testing::appendNamedRows(reg, rows);
    }
    // Stands in for the dialog and also checks that the year of the register rows is among those
    // offered.
    auto dialog = [](const std::vector<int>& years) {
        EXPECT_NE(std::find(years.begin(), years.end(), 2012), years.end());
        return NsiChoice{true, 2012, 1};
    };
    Ex_Nsi_Izb(z, "", dialog);
    // The copy does not keep the template's name: NF_2012.xlsx becomes NF_2008.xlsx, the name
    // nfName gives for 2012.
    const fs::path made = z.firmFolder / "ZAPEXCEL" / "2012" / "NF_2008.xlsx";
    // If the workbook is not there, the last message shown to the user is printed, as it is likely
    // to say why.
    ASSERT_TRUE(fs::exists(made)) << (demo.session.prompter.shown().empty() ? "" : demo.session.prompter.shown().back().text);
    ASSERT_FALSE(demo.session.shell.opened().empty());
    EXPECT_NE(demo.session.shell.opened().back().target.find("NF_2008.xlsx"), std::string::npos);
    xlsx::Workbook wb = xlsx::Workbook::open(made);
    EXPECT_EQ(wb.sheet(0).value(13, 8).kind, xlsx::CellValue::Kind::Number) << "1000 written";
    if (kb::testing::officeAvailable()) {
        const auto sheets = kb::testing::officeSheets(made);
        ASSERT_EQ(sheets.count("TRUD"), 1u) << "LibreOffice opens the filled workbook";
        // The one person, present in all twelve months, comes out as 1 in the row of 1020.
        EXPECT_EQ(kb::testing::officeCell(sheets.at("TRUD"), 17, 8), "1");
    }

    // Counted before the second run, so that exactly one new message can be required of it.
    const std::size_t shown = demo.session.prompter.shown().size();
    Ex_Nsi_Izb(z, "", dialog);
    ASSERT_EQ(demo.session.prompter.shown().size(), shown + 1);
    EXPECT_EQ(demo.session.prompter.shown().back().text,
              "ВНИМАНИЕ! За избраната година статистическата форма е попълнена. Ако желаете да я направите "
              "отново, отидете в папка ZAPEXCEL\\2012 на сътветната фирма и изтрйте файл NF_2008.xlsx и "
              "DataS_NF8.xlsx!");
    EXPECT_EQ(demo.session.prompter.shown().back().title, "ВНИМАНИЕ!!!");

    // No template for the year: the stop message.
    Ex_Nsi_Izb(z, "", [](const std::vector<int>&) { return NsiChoice{true, 2011, 1}; });
    EXPECT_EQ(demo.session.prompter.shown().back().text, "За избраната година няма инсталирана статистическа форма.");
}

// The structure of earnings for unit _2 of the demo firm (with _21 below it):
// the template and the occupation list copied, the workbook filled with the
// unit's October persons and opened; a second run only says the form is
// filled, and missing firm data stops the chooser.
TEST(StatisticsRun, StructureOfEarningsOfAUnit)
{
    if (!reports::test::DemoFirm::templateBuilt())
        GTEST_SKIP() << "no template firm";
    reports::test::DemoFirm demo;
    demo.open();
    frame::ZFormc& z = demo.session.z;
    const fs::path fixtures = KB_ANNUAL_FIXTURES;
    const fs::path templates = demo.program / "Empty" / "NewData";
    fs::create_directories(templates / "2012");
    fs::create_directories(templates / "2011");
    fs::copy_file(fixtures / "SES_2012.xlsx", templates / "2012" / "SES_2012.xlsx");
    // The occupation list is put in the folder of 2011, not 2012, yet it must arrive beside the
    // 2012 workbook. This covers finding it in an earlier year's folder.
    fs::copy_file(fixtures / "ankpd2005.xlsx", templates / "2011" / "ankpd2005.xlsx");
    {
        auto reg = data::openTable(z.firmFolder, "zDodGod");
        std::vector<data::Changes> rows;
        // One person in a unit outside the choice, one in the chosen unit _2 and one in _21 below
        // it.
        const std::tuple<const char*, const char*, const char*> people[] = {
            {"_1", "7503120443", "11207023"}, {"_2", "8002031601", "83222002"}, {"_21", "9211210867", "43212014"}};
        // Every person gets a row for September and one for October. Only October counts, so each
        // person of the unit must appear once in the form, not twice.
        for (const auto& [unit, egn, position] : people)
            for (const char* m : {" 9", "10"})
                rows.push_back({{"Zveno", Value(unit)}, {"Egn", Value(egn)}, {"God", Value("2012")},
                                {"Mes", Value(m)}, {"ZaGod", Value("2012")}, {"ZaMes", Value(m)},
                                {"VidOsig", Value("01")}, {"Dlag", Value(position)}, {"RabVrem", Value(8.0)},
                                {"Nach", Value(1.0)}, {"GodPer", Value("001")}, {"GodDatN", Value("    1000.00")},
                                {"OtDnMs", Value(20.0)}});
        kb::testing::appendNamedRows(reg, rows);
    }
    ASSERT_TRUE(data::tableExists(z.firmFolder, "UVED62"));
    {
        // Only the person of unit _2 has a notice. Its basis "12" is what the form shows as "4" in
        // column 19.
        auto uved = data::openTable(z.firmFolder, "UVED62");
        kb::testing::appendNamedRows(uved, {{{"uParent", Value("_2")}, {"Egn", Value("8002031601")},
                                             {"ODog", Value("12")}, {"Pred", Value(*Date::fromYmd(2012, 5, 2))}}});
    }
    auto dialog = [](const std::vector<int>&) { return NsiChoice{true, 2012, 2}; };
    const std::size_t before = demo.session.prompter.shown().size();
    Ex_Nsi_Izb(z, "_2", dialog);
    const fs::path out = z.firmFolder / "ZAPEXCEL" / "2012";
    const fs::path made = out / "SES_2012.xlsx";
    ASSERT_TRUE(fs::exists(made));
    EXPECT_TRUE(fs::exists(out / "ankpd2005.xlsx"));
    // A successful run shows one message, the reminder to complete the firm's data by hand.
    ASSERT_EQ(demo.session.prompter.shown().size(), before + 1);
    EXPECT_EQ(demo.session.prompter.shown().back().text,
              "ВНИМАНИЕ! След програмното попълване на данните в таблицата на НСИ, за които разполагаме с "
              "информация, не забравяйте да доокомплектовате данните за фирмата и да съхраните данните. Таблицата "
              "ще бъде записана в папка ZAPEXCEL\\2012 на сътветната фирма във файл SES_2012.xlsx!");
    ASSERT_FALSE(demo.session.shell.opened().empty());
    EXPECT_NE(demo.session.shell.opened().back().target.find("SES_2012.xlsx"), std::string::npos);
    {
        xlsx::Workbook wb = xlsx::Workbook::open(made);
        EXPECT_EQ(wb.sheet(0).text(8, 6), "102");
        EXPECT_EQ(wb.sheet(0).text(6, 6), z.oOb->Bulstat);
        // The sheet is found by its name, so its position in the workbook does not matter. The
        // persons start at row 11.
        xlsx::Sheet b = wb.sheet(*wb.findSheet("Част Б"));
        EXPECT_EQ(b.text(11, 8), "8002031601");
        EXPECT_EQ(b.text(11, 19), "4") << "the sent notice's basis 12";
        EXPECT_EQ(b.text(12, 8), "9211210867") << "the unit below";
        // The row after the two expected persons must be empty, which rules out both unit _1 and
        // repeated September rows.
        EXPECT_TRUE(b.isEmpty(13, 8)) << "unit _1 is not in the unit";
    }
    if (kb::testing::officeAvailable()) {
        const auto sheets = kb::testing::officeSheets(made);
        ASSERT_EQ(sheets.count("Част Б"), 1u) << "LibreOffice opens the filled workbook";
        EXPECT_EQ(kb::testing::officeCell(sheets.at("Част Б"), 12, 8), "9211210867");
    }

    // The finished SES_2012.xlsx from the first run is what turns this one into a mere message.
    Ex_Nsi_Izb(z, "_2", dialog);
    EXPECT_EQ(demo.session.prompter.shown().back().text,
              "ВНИМАНИЕ! За избраната година статистическата форма е попълнена. Ако желаете да я направите "
              "отново, отидете в папка ZAPEXCEL\\2012 на сътветната фирма и изтрйте всички Excel таблици на които "
              "първите четири знака на името са \"SES_\" и са с разширение \"XLSX\"!");
    EXPECT_EQ(demo.session.prompter.shown().back().title, "ВНИМАНИЕ!!!");

    // A blank counts as missing just like an empty text, and both gaps are reported in one
    // message. The workbook still exists at this point, yet the message is about the firm's data,
    // so that check comes before the one for a filled form.
    z.oOb->Boss.clear();
    z.oOb->Telefon = " ";
    Ex_Nsi_Izb(z, "_2", dialog);
    EXPECT_EQ(demo.session.prompter.shown().back().text,
              "Не е въведен ръководител на фирмата.\nНе е въведен телефон за контакт.\nОтстранете проблемите и "
              "опитайте пак.");
    EXPECT_EQ(demo.session.prompter.shown().back().title, "ВНИМАВИЕ!");
}

TEST(StatisticsRun, WorkbookNames)
{
    // The names do not simply repeat the chosen year: 2012 still gives 2008 and the digit 8, while
    // 2007 gives 2007 and 7. The messages and the paths in the tests above depend on this.
    EXPECT_EQ(nfName(2012), "NF_2008.xlsx");
    EXPECT_EQ(dataSName(2012), "DataS_NF8.xlsx");
    EXPECT_EQ(nfName(2007), "NF_2007.xlsx");
    EXPECT_EQ(dataSName(2007), "DataS_NF7.xlsx");
}

} // namespace
} // namespace kb::annual
