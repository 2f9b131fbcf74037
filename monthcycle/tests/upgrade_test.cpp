/*
 * Applies update scripts and their table operations to real tables of a temporary firm and checks
 * the rows left behind. NewProc works through a script row by row, counts the rows that had an
 * effect and collects errors without stopping at them. Upd_NKP and Remove_Pero can be reached from
 * a script row as & expressions, and are also called directly here with small tables whose results
 * can be worked out by hand. Cop_New_File is checked on plain files with set times.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "monthcycle/tests/upgrade_fixture.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "monthcycle/akt_pera.h"
#include "monthcycle/new_proc.h"
#include "platform/dbf/database.h"
#include "platform/dbf/firm_lock.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::test {
namespace {


// The scripts run in the listed order on one firm, so each case starts from what the earlier ones
// left and the checks at the end see the sum of them all.
TEST(NewProc, RowCasesAndCounts)
{
    Install in;
    const fs::path firm = in.firm("Фирма", "Firma1", 2026, 12);
    struct Case {
        const char* name;
        std::vector<Changes> rows;
        // A row that finds no table or matches no record counts neither as effective nor as an
        // error: UPD2090 has three rows, of which one is effective and none fails.
        int effective;
        std::size_t errors;
    };
    // In UPD2097 the first four rows fail: a table named with a folder, a function that is
    // refused, an unknown field and an object reference. The fifth is still applied, which gives 1
    // effective and 4 errors. UPD2095 only evaluates 1+1 and changes nothing, so it counts 0.
    const std::vector<Case> cases = {
        {"UPD2090",
         {scriptRow("NoSuchTable", "", "x", "1"), scriptRow("zTablicy", "Kod='QQ'", "Ime", "none"),
          scriptRow("zTablicy", "Kod='10'", "Ime", "Скала")},
         1, 0},
        {"UPD2091", {scriptRow("zTablicy", "", "Kod", "ZZ", 0, true)}, 1, 0},
        {"UPD2092", {scriptRow("zCnfg", "", "c_ZoMin", "", 777)}, 1, 0},
        {"UPD2093", {scriptRow("zTablicy", "Kod='11'", "Ime", "&UPPER(LEFT(Ime,3))+'x'")}, 1, 0},
        {"UPD2094", {scriptRow("zTablicy", "", "Ime", "&Kod+'-'")}, 1, 0},
        {"UPD2095", {scriptRow("zTablicy", "", "", "&1+1")}, 0, 0},
        {"UPD2096", {scriptRow("zTablicy", "", "Formula", "&zTablicy.Kod", 0, true)}, 1, 0},
        {"UPD2097",
         {scriptRow("..\\Empty\\zCnfg", "", "c_ZoMin", "", 1), scriptRow("zTablicy", "", "Ime", "&FILETOSTR('x')"),
          scriptRow("zTablicy", "", "NoField", "1"), scriptRow("zTablicy", "Kod='10'", "Ime", "&zFormc.oOb.x"),
          scriptRow("zCnfg", "", "c_ZoMax", "", 999)},
         1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptResult r = NewProc(firm, in.script(c.name, c.rows));
        EXPECT_EQ(r.effective, c.effective);
        EXPECT_EQ(r.errors.size(), c.errors);
    }
    EXPECT_EQ(formulaOf(firm, "ZZ"), "");
    const auto tab = rows(firm, "zTablicy");
    int zz = 0;
    for (const auto& r : tab)
        if (text(r.at("KOD")) == "ZZ") {
            ++zz;
            // UPD2091 added the row with its code alone; UPD2094 then gave each row present its
            // own code and a dash.
            EXPECT_EQ(text(r.at("IME")), "ZZ-");
            EXPECT_FALSE(std::get<bool>(r.at("SYSKOD")));
        }
    EXPECT_EQ(zz, 1);
    for (const auto& r : tab)
        if (text(r.at("KOD")) == "11")
            EXPECT_EQ(text(r.at("IME")), "11-"); // the every-row value came after the conditional one
        else if (text(r.at("KOD")).empty())
            EXPECT_EQ(text(r.at("FORMULA")), "zTablicy.Kod"); // stored as its text
    const auto cnfg = rows(firm, "zCnfg").front();
    // Still the number from UPD2092: the row of UPD2097 that names its table through a folder did
    // not reach the firm's own table.
    EXPECT_EQ(number(cnfg.at("C_ZOMIN")), 777);
    EXPECT_EQ(number(cnfg.at("C_ZOMAX")), 999); // the row after the failing ones was applied
    EXPECT_EQ(rows(in.root.path() / "Empty", "zCnfg").size(), 1u);

    // The script is already in the template folder and fails in the same rows when run again. The
    // message counts rows from 1: row 2 holds FILETOSTR, row 4 the object reference.
    const ScriptResult failed = NewProc(firm, data::tablePath(in.tpl(), "UPD2097"));
    const std::string message = scriptFailureMessage(data::tablePath(in.tpl(), "UPD2097"), failed);
    EXPECT_NE(message.find("UPD2097.DBF"), std::string::npos);
    EXPECT_NE(message.find("ред 2"), std::string::npos);
    EXPECT_NE(message.find("FILETOSTR"), std::string::npos);
    EXPECT_NE(message.find("ред 4"), std::string::npos);
}

TEST(NewProc, AnExpressionRowCountsWhenItsTableOperationChangedRows)
{
    Install in;
    const fs::path firm = in.firm("Фирма", "Firma1", 2026, 12);
    // Codes take three characters each, so '001 58' is '001' followed by ' 58'. With one accrual
    // and one deduction counted, ' 58' is the deduction.
    add(firm, "zMesIzm",
        {{{"zmEgn", Value("8001010000")}, {"zmParent", Value("_1")}, {"VhodPera", Value("001 58")},
          {"Broj_N", Value(1.0)}, {"Broj_U", Value(1.0)}}});
    const ScriptResult r = NewProc(
        firm, in.script("UPD2089", {scriptRow("zMesIzm", "", "", "&Remove_Pero('zMesIzm',1,' 58')"),
                                    scriptRow("zMesIzm", "", "", "&Remove_Pero('zMesIzm',1,' 58')"), // nothing left
                                    scriptRow("zMesIzm", "", "", "&Upd_NKP('..\\NKP2011UK')")}));
    // The first row removes the code and counts; the second finds nothing left and does not; the
    // third fails.
    EXPECT_EQ(r.effective, 1);
    ASSERT_EQ(r.errors.size(), 1u) << "a table name with a folder is refused";
    const auto m = rows(firm, "zMesIzm").front();
    EXPECT_EQ(text(m.at("VHODPERA")), "001");
    EXPECT_EQ(number(m.at("BROJ_U")), 0);
}

// The bytes of every table of a folder.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> out;
    // Only names ending in upper-case .DBF are taken, so other files beside the tables are not
    // compared.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".DBF") {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return out;
}

TEST(NewProc, EveryShippedScriptTwiceGivesTheSameTables)
{
    Install in;
    const fs::path firm = in.firm("Фирма", "Firma1", 2026, 12);
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(in.tpl()))
        if (kb::text::toUpper(e.path().filename().string()).rfind("UPD", 0) == 0)
            scripts.push_back(e.path());
    // Directory order is unspecified. The year leads in the script names, so sorting runs them by
    // year and makes the test repeatable.
    std::sort(scripts.begin(), scripts.end());
    // Guards against a template folder without scripts, where the loop would pass having checked
    // nothing.
    ASSERT_GT(scripts.size(), 20u);
    // The firm is carried from one script to the next. Each script runs twice in a row, and the
    // second run must leave the same bytes, even where its rows count as effective again.
    for (const fs::path& s : scripts) {
        SCOPED_TRACE(s.filename().string());
        EXPECT_TRUE(NewProc(firm, s).ok());
        const auto once = snapshot(firm);
        EXPECT_TRUE(NewProc(firm, s).ok());
        EXPECT_EQ(snapshot(firm), once);
    }
}

TEST(UpdNkp, SingleMatchesRecodeAndPositionsMerge)
{
    Install in;
    const fs::path firm = in.firm("Фирма", "Firma1", 2026, 1);
    data::createTable(in.tpl(), data::yearlyTableDef("NKP", 2026));
    // 11110001 and 11110002 both lead to 22220009, one target each. 33330003 has two possible
    // targets, 44440001 and 55550001, so it cannot be recoded.
    add(in.tpl(), "NKP2026UK",
        {{{"old_m", Value("1111")}, {"old_s", Value("0001")}, {"mkod", Value("2222")}, {"skod", Value("0009")}},
         {{"old_m", Value("1111")}, {"old_s", Value("0002")}, {"mkod", Value("2222")}, {"skod", Value("0009")}},
         {{"old_m", Value("3333")}, {"old_s", Value("0003")}, {"mkod", Value("4444")}, {"skod", Value("0001")}},
         {{"old_m", Value("3333")}, {"old_s", Value("0003")}, {"mkod", Value("5555")}, {"skod", Value("0001")}}});
    // The template's own rows are cleared so that only the positions added below can appear in the
    // result.
    emptyTable(firm, "zDlagnos");
    emptyTable(firm, "zDodGod");
    add(firm, "zDlagnos",
        {{{"zdKod", Value("11110001")}, {"zdIme", Value("Аа")}, {"zdChas", Value(8)}},
         {{"zdKod", Value("11110002")}, {"zdIme", Value("Бб")}, {"zdChas", Value(6)}},
         {{"zdKod", Value("33330003")}, {"zdIme", Value("Вв")}, {"zdChas", Value(4)}}});
    add(firm, "zDodGod", {{{"Dlag", Value("11110001")}}, {{"Dlag", Value("33330003")}}, {{"Dlag", Value("x")}}});
    EXPECT_EQ(Upd_NKP(firm, in.tpl(), "NKP2026UK"), 1);
    std::map<std::string, std::pair<std::string, double>> positions;
    for (const auto& r : rows(firm, "zDlagnos"))
        positions[text(r.at("ZDKOD"))] = {text(r.at("ZDIME")), number(r.at("ZDCHAS"))};
    // The merged position has the name of 11110002 and the 8 of 11110001. The ambiguous 33330003
    // keeps its code.
    const std::map<std::string, std::pair<std::string, double>> expected = {{"22220009", {"Бб", 8}},
                                                                           {"33330003", {"Вв", 4}}};
    EXPECT_EQ(positions, expected);
    dbf::Table t = data::openTable(firm, "zDlagnos");
    // The map would hide two rows with the same code, so the count is what proves that the merge
    // left a single record.
    EXPECT_EQ(t.recordCount(), 2u);
}

TEST(RemovePero, CutsOneKindOutOfTheRecords)
{
    Install in;
    const fs::path firm = in.firm("Фирма", "Firma1", 2026, 12);
    // Widths by field code: two stored fields of 100 and 80 characters.
    emptyTable(firm, "zInCnts");
    // Code 003 has ziIn filled and takes no room in the stored data, so the codes 001002003
    // measure 100 + 80 = 180.
    add(firm, "zInCnts",
        {{{"ziKod", Value("001")}, {"ziLen", Value(100)}, {"ziVhd", Value(true)}},
         {{"ziKod", Value("002")}, {"ziLen", Value(80)}, {"ziVhd", Value(true)}},
         {{"ziKod", Value("003")}, {"ziLen", Value(50)}, {"ziVhd", Value(true)}, {"ziIn", Value("x")}}});
    // Both tables get the same layout: ' 50' takes 100 characters (003 adds none), ' 58' takes 80
    // and ' 60' takes 180.
    for (const char* kind : {"zRekwU", "zRekwN"}) {
        emptyTable(firm, kind);
        add(firm, kind,
            {{{"zrKod", Value(" 50")}, {"zrVhPol", Value("001003")}},
             {{"zrKod", Value(" 58")}, {"zrVhPol", Value("002")}},
             {{"zrKod", Value(" 60")}, {"zrVhPol", Value("001002")}}});
    }
    EXPECT_EQ(LenVhPl(firm, "001002003"), 180);
    emptyTable(firm, "zMesIzm");
    // A different letter for each stored field shows exactly which stretch was cut.
    const std::string a(100, 'a'), b(80, 'b'), c(100, 'c'), d(80, 'd');
    const std::string deductions = a + b + c + d; // ' 50' a, ' 58' b, ' 60' c+d: 360 characters
    // The first record has one accrual, ' 10', and three deductions. Their 360 characters do not
    // fit one character field, so they are split into 254 and 106. The second record counts ' 58'
    // as its accrual, and its data belongs to ' 60' alone.
    add(firm, "zMesIzm",
        {{{"zmEgn", Value("1")}, {"VhodPera", Value(" 10 50 58 60")}, {"Broj_N", Value(1)}, {"Broj_U", Value(3)},
          {"PeraDatU", Value(deductions.substr(0, 254))}, {"PeraDtU1", Value(deductions.substr(254))}},
         {{"zmEgn", Value("2")}, {"VhodPera", Value(" 58 60")}, {"Broj_N", Value(1)}, {"Broj_U", Value(1)},
          {"PeraDatU", Value(c + d)}}});
    Remove_Pero(firm, "zPerson", 1, " 58"); // any other table: nothing
    Remove_Pero(firm, "zMesIzm", 1, " 58");
    const auto m = rows(firm, "zMesIzm");
    ASSERT_EQ(m.size(), 2u);
    // Cutting the 80 characters after the first 100 leaves 280, so text moves across the field
    // boundary: 254 stay in PeraDatU and 26 in PeraDtU1.
    const std::string kept = a + c + d;
    EXPECT_EQ(text(m[0].at("VHODPERA")), " 10 50 60");
    EXPECT_EQ(number(m[0].at("BROJ_U")), 2);
    EXPECT_EQ(number(m[0].at("BROJ_N")), 1);
    EXPECT_EQ(text(m[0].at("PERADATU")), kept.substr(0, 254));
    EXPECT_EQ(text(m[0].at("PERADTU1")), kept.substr(254));
    EXPECT_EQ(text(m[1].at("VHODPERA")), " 58 60"); // ' 58' is an accrual there
    EXPECT_EQ(number(m[1].at("BROJ_U")), 1);

    // The widths run parallel to the codes: aa, bbb, cc. Dropping the second code drops its three
    // characters.
    EXPECT_EQ(Remove_Data("aabbbcc", " 50 58 60", {2, 3, 2}, " 58"), "aacc");
    int left = 0;
    // The code is taken out wherever it occurs, here twice.
    EXPECT_EQ(Remove_Kod(" 50 58 60 58", " 58", left), " 50 60");
    EXPECT_EQ(left, 2);
}

void touch(const fs::path& p, std::time_t when)
{
    // The temporary stream closes at the end of this statement, so its write cannot change the
    // time set below.
    std::ofstream(p) << "x";
    const struct utimbuf t{when, when};
    ::utime(p.c_str(), &t);
}

TEST(CopNewFile, CopiesMissingAndOlderByDay)
{
    kb::testing::TempDir d;
    const fs::path src = d.path() / "src", dst = d.path() / "dst";
    fs::create_directories(src);
    fs::create_directories(dst);
    // Noon leaves room on both sides: an hour later is still the same day, 24 hours later is the
    // next. Months count from 0, so 2 is March.
    struct tm noon{};
    noon.tm_year = 2024 - 1900;
    noon.tm_mon = 2;
    noon.tm_mday = 10;
    noon.tm_hour = 12;
    const std::time_t day = ::mktime(&noon);
    // An hour newer but on the same day: by day the two are equal, so the target must stay.
    touch(src / "same.dat", day + 3600);
    touch(dst / "same.dat", day);
    touch(src / "newer.dat", day + 86400);
    touch(dst / "newer.dat", day);
    touch(src / "missing.dat", day);
    // Writing the marker text moves the file's time to now, so the time is put back to keep the
    // same-day case.
    std::ofstream(dst / "same.dat") << "old";
    ::utime((dst / "same.dat").c_str(), std::array<struct utimbuf, 1>{{{day, day}}}.data());
    // The list ends in a comma, and absent.dat is in neither folder; both must pass without
    // leaving a file.
    Cop_New_File(src, dst, "same.dat,newer.dat,missing.dat,absent.dat,");
    // A target folder that does not exist is not created.
    Cop_New_File(src, d.path() / "nowhere", "newer.dat,");
    std::ifstream same(dst / "same.dat");
    std::string s;
    same >> s;
    EXPECT_EQ(s, "old");
    EXPECT_TRUE(fs::exists(dst / "missing.dat"));
    EXPECT_FALSE(fs::exists(dst / "absent.dat"));
    EXPECT_FALSE(fs::exists(d.path() / "nowhere"));
    struct stat st{};
    ::stat((dst / "newer.dat").c_str(), &st);
    // The copy carries the source's time and not the moment of copying.
    EXPECT_EQ(st.st_mtime, day + 86400);
}

} // namespace
} // namespace kb::monthcycle::test
