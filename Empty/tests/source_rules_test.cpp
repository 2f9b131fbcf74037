// The rules of the CSV sources and the tool's refusal of a row that does not fit.

#include <fstream>
#include <gtest/gtest.h>

#include <unistd.h>

#include "Empty/tests/template_fixture.h"
#include "Empty/tool/template_build.h"

namespace kb::tmpl {
namespace {

namespace fs = std::filesystem;

TEST(CsvReader, QuotedCellsKeepCommasBreaksQuotesAndBlanks)
{
    // The text mixes both line ends and has an empty line, a break inside quotes and a last cell
    // with nothing in it.
    const auto csv = parseCsv("Mes,Den,note\n"
                              " 1, 2,\"a, b\"\n"
                              "\n"
                              "12,31,\"two\nlines with \"\"quotes\"\"\"\r\n"
                              " 3, 3,\n",
                              "t.csv");
    ASSERT_EQ(csv.records.size(), 3u);
    // Blanks at the start of a cell are data and stay, as in " 1"; the tables write one-digit days
    // and months that way.
    EXPECT_EQ(csv.records[0].cells, (std::vector<std::string>{" 1", " 2", "a, b"}));
    EXPECT_EQ(csv.records[1].line, 4u);
    EXPECT_EQ(csv.records[1].cells[2], "two\nlines with \"quotes\"");
    EXPECT_EQ(csv.records[2].line, 6u); // the quoted break counts as a line
    EXPECT_EQ(csv.records[2].cells[2], "");
}

TEST(CsvReader, MalformedTextNamesFileAndLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"a,b\n1,2\n3\n", "t.csv:3: редът има 1 клетки, а заглавието 2"},
        {"a,b\n1,\"2\n", "t.csv:2: кавичката не е затворена"},
        {"a\nx\"y\n", "t.csv:2: кавичка в клетка без кавички"},
        {"a\n\"x\"y\n", "t.csv:2: текст след затварящата кавичка"},
        {"a\n\xC0\n", "t.csv:2: текстът не е в UTF-8"},
        {"", "t.csv:1: липсва редът с имената на колоните"},
    };
    for (const auto& c : cases) {
        try {
            parseCsv(c.text, "t.csv");
            // Reached only when nothing was thrown. It does not end the loop, so the remaining
            // cases are still tried.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

std::vector<std::vector<kb::Scalar>> rows(const char* table, const std::string& text)
{
    // Takes the same way from text to values as a source file: the table name gives the
    // definition, and the definition gives the encoding the text must fit. The text has to begin
    // with its heading line.
    const auto def = definitionFor(table);
    EXPECT_TRUE(def.has_value()) << table;
    return rowsFor(parseCsv(text, "t.csv"), *def, encodingFor(*def));
}

TEST(SourceRows, ValuesBecomeTheFieldsOfTheDefinition)
{
    // The headings match the fields whatever their case, here "mes" for Mes. The column "note" has
    // no field and is passed over, although another unknown column is refused, as "Day" is in the
    // next test.
    const auto r = rows("NP2024", "mes,Den,Vid,note\n 5, 6,T,holiday\n12,21,F,\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::get<std::string>(r[0][0]), " 5"); // leading blank kept
    EXPECT_EQ(std::get<bool>(r[0][2]), true);
    EXPECT_EQ(std::get<bool>(r[1][2]), false);

    const auto k = rows("zKalen", "God,KMaxOsg,KMinZap\n2026,2111.64,\n");
    const auto& f = kb::data::tableDef("zKalen");
    // A row has one value for each field of the definition, not for each column of the source, so
    // the values are found by field position. An empty cell and a missing column both give a
    // blank, not a zero.
    ASSERT_EQ(k[0].size(), f.fields.size());
    EXPECT_DOUBLE_EQ(std::get<double>(k[0][static_cast<std::size_t>(*f.recordFields->find("KMaxOsg"))]), 2111.64);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(k[0][*f.recordFields->find("KMinZap")])); // empty: blank
    EXPECT_TRUE(std::holds_alternative<std::monostate>(k[0][*f.recordFields->find("Vid_Den")])); // no column

    // 29 February is taken because 2024 is a leap year; the same day of 2023 is refused in the
    // next test.
    const auto p = rows("zPerson", "zpDataPost,zpDataNap\n2024-02-29,\n");
    EXPECT_EQ(std::get<kb::Date>(p[0][*kb::data::tableDef("zPerson").recordFields->find("zpDataPost")]),
              *kb::Date::fromYmd(2024, 2, 29));
}

TEST(SourceRows, ARowThatDoesNotFitIsRefusedWithFileAndLine)
{
    struct Case {
        const char* table;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"zKalen", "God,Mes\n2024, 1\n20245, 2\n", "t.csv:3: поле God C(4): „20245“ има 5 знака"},
        {"zKalen", "RabDni\n123\n", "t.csv:2: поле RabDni N(2): „123“ не се побира"},
        {"zKalen", "KMinZap\n1.234\n", "t.csv:2: поле KMinZap N(11,2): „1.234“ има повече десетични знаци от полето"},
        {"zKalen", "KMinZap\n1e3\n", "t.csv:2: поле KMinZap N(11,2): „1e3“ не е число"},
        {"zKalen", "KMinZap\n 12\n", "t.csv:2: поле KMinZap N(11,2): „ 12“ не е число"},
        {"zPerson", "zpDataPost\n2023-02-29\n", "t.csv:2: поле zpDataPost D: „2023-02-29“ не е дата (гггг-мм-дд)"},
        {"zPerson", "zpDataPost\n01.02.2023\n", "t.csv:2: поле zpDataPost D: „01.02.2023“ не е дата (гггг-мм-дд)"},
        {"NP2024", "Mes,Den,Vid\n 1, 1,.T.\n", "t.csv:2: поле Vid L: „.T.“ не е T или F"},
        {"zVidOsig", "zvKod,zvIme\n01,中\n", "t.csv:2: поле zvIme C(80): „中“ съдържа знака „中“, който кодовата таблица 1251 няма"},
        {"BulNok", "Nok1,Nok2\n0111,Ё\n", "t.csv:2: поле Nok2 C(180): „Ё“ съдържа знака „Ё“, който кодовата таблица МИК няма"},
        {"NP2024", "Mes,Day\n 1, 1\n", "t.csv:1: таблица NP2024 няма поле „Day“"},
        {"NP2024", "Mes,MES\n 1, 1\n", "t.csv:1: колоната „MES“ е дадена два пъти"},
    };
    for (const auto& c : cases) {
        try {
            rows(c.table, c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SourceError& e) {
            // The whole message is compared, so a change in the wording of the tool has to be made
            // here too.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SourceNames, FileStemsNameTheirTables)
{
    EXPECT_EQ(definitionFor("iRekwN")->name, "iRekwN");
    // The name is matched whatever its case, and the file name comes out in upper case.
    EXPECT_EQ(definitionFor("np2024")->fileName, "NP2024.DBF");
    EXPECT_EQ(definitionFor("UPD202608")->fileName, "UPD202608.DBF");
    EXPECT_EQ(definitionFor("NKP2011UK")->fileName, "NKP2011UK.DBF");
    // The digits after the prefix are checked as well: 202608 ends in a month and 202613 does not.
    // NP needs a year of four digits.
    EXPECT_FALSE(definitionFor("UPD202613"));
    EXPECT_FALSE(definitionFor("NP24"));
    EXPECT_FALSE(definitionFor("zNothing"));
}

class BuildFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder bears the name of the running test and the process id, so tests that run at
        // the same time do not share one.
        m_root = fs::temp_directory_path() /
                 ("kb_template_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        m_src = m_root / "src";
        m_out = m_root / "out";
        // Creating the inner folder creates m_src on the way. m_out is left uncreated, so the
        // first build of each test starts without earlier output.
        fs::create_directories(m_src / "NewData");
        // The directory iterator does not go into subfolders, so the two levels are copied one
        // after the other; the empty name stands for the source folder itself.
        for (const char* sub : {"", "NewData"})
            for (const auto& e : fs::directory_iterator(test::sourceDir() / sub))
                if (e.path().extension() == ".csv")
                    fs::copy_file(e.path(), m_src / sub / e.path().filename());
    }
    void TearDown() override { fs::remove_all(m_root); }

    void writeSource(const std::string& name, const std::string& text)
    {
        std::ofstream(m_src / name, std::ios::binary) << text;
    }

    fs::path m_root, m_src, m_out;
};

TEST_F(BuildFolder, ARefusedBuildNamesEveryFaultAndLeavesTheEarlierBuild)
{
    // This build must succeed first: it makes the output that the refused build has to leave in
    // place, and it shows that the copied sources are good before they are spoilt.
    const auto first = buildTemplate(m_src, m_out);
    EXPECT_GT(first.tables, 21);
    const auto np = test::readBuilt(m_out / "NewData" / "NP2024.DBF");

    // Three faults of different kinds: a day of three characters, a code of three characters where
    // the field has two, and a file whose name fits no table. The last has no data rows, so its
    // name alone is the fault.
    writeSource("NewData/NP2024.csv", "Mes,Den,Vid,note\n 1, 1,T,\n 3,123,T,bad day\n");
    writeSource("zCenz.csv", "zcKod,zcIme\n001,x\n");
    writeSource("NewData/NP24.csv", "Mes,Den,Vid\n");
    try {
        buildTemplate(m_src, m_out);
        FAIL() << "a bad source was accepted";
    } catch (const SourceErrors& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("NewData/NP2024.csv:3: поле Den C(2): „123“ има 3 знака"), std::string::npos) << m;
        EXPECT_NE(m.find("zCenz.csv:2: поле zcKod C(2): „001“ има 3 знака"), std::string::npos) << m;
        EXPECT_NE(m.find("NewData/NP24.csv: няма таблица с името „NP24“"), std::string::npos) << m;
        // All three faults come in one exception, so the build goes on through the other sources
        // after the first bad one. The exact count also shows that the untouched sources add none.
        EXPECT_EQ(e.errors().size(), 3u);
    }
    // The good table of the first build is still there with its rows, and the work folder is gone
    // even though the build ended in an exception.
    EXPECT_EQ(test::readBuilt(m_out / "NewData" / "NP2024.DBF").size(), np.size());
    EXPECT_TRUE(fs::exists(m_out / "ZDATA.DBC"));
    EXPECT_FALSE(fs::exists(m_out / ".mktemplate-work"));
}

TEST_F(BuildFolder, AFirmTableWithoutASourceIsRefused)
{
    // One source is missing and one lies in the wrong folder. The moved file is reported for its
    // place, and zDoo is then reported as having no source, although only iDoo was moved.
    fs::remove(m_src / "zCnfg.csv");
    fs::rename(m_src / "NewData" / "iDoo.csv", m_src / "iDoo.csv");
    try {
        buildTemplate(m_src, m_out);
        FAIL() << "accepted";
    } catch (const SourceErrors& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("iDoo.csv: таблица iDoo е на папка Empty\\NewData\\"), std::string::npos) << m;
        EXPECT_NE(m.find("zCnfg.csv: липсва източник на таблица zCnfg"), std::string::npos) << m;
        EXPECT_NE(m.find("zDoo.csv: липсва източник на таблица zDoo"), std::string::npos) << m;
    }
    // No build came before this one, so a database file here could only come from the refused
    // build.
    EXPECT_FALSE(fs::exists(m_out / "ZDATA.DBC"));
}

} // namespace
} // namespace kb::tmpl
