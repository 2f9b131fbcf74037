/*
 * Builds installations of one or more firms, runs the upgrade fAktPera over them and reads the
 * result back from the tables, the marker files and the recorded messages. The usual evidence is
 * the marker AUPD followed by the firm's year: it stands in the firm folder after a completed
 * upgrade and is absent after a skipped or failed one. Firms and their tables are prepared before
 * the run that is to meet them. Some tests change the data and run again on the same installation,
 * so their second half depends on what the first left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/change_prag.h"
#include "monthcycle/akt_pera.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/tests/upgrade_fixture.h"
#include "platform/dbf/firm_lock.h"

namespace kb::monthcycle::test {
namespace {

using frame::Answer;

// Only the existence of the file counts, not its content. On a case-sensitive file system the name
// must be spelled exactly, as in Kal2000.MEM.
bool marker(const fs::path& firm, const std::string& name)
{
    return fs::exists(firm / name);
}

// Reads the first row, so the table must hold at least one. The rows are keyed by field names in
// capitals, hence the conversion: c_Month is looked up as C_MONTH.
double cnfgNumber(const fs::path& firm, const std::string& field)
{
    return number(rows(firm, "zCnfg").front().at(kb::text::toUpper(field)));
}

TEST(AktPera, FirmHeldByAnotherIsSkippedAndNamed)
{
    Install in;
    const fs::path a = in.firm("Първа", "Firma1", 2026, 12);
    const fs::path b = in.firm("Втора", "Firma2", 2026, 12);
    dbf::FirmLock other(b, dbf::FirmLock::Mode::Shared); // another user works with the second firm
    // Set beforehand so that the false expected below proves the run clears it, even when a firm
    // was skipped and the result is false.
    lFirst = true;
    EXPECT_FALSE(fAktPera(in.args()));
    EXPECT_FALSE(lFirst);
    EXPECT_TRUE(marker(a, "AUPD2026.MEM"));
    EXPECT_TRUE(marker(a, "Kal2000.MEM"));
    EXPECT_FALSE(marker(b, "AUPD2026.MEM"));
    ASSERT_EQ(in.prompter.shown().size(), 1u);
    EXPECT_EQ(in.prompter.last().text, firmInUseMessage("Втора"));
    EXPECT_EQ(in.prompter.last().icon, frame::Icon::Stop);

    // The month closing of the second firm passes its own lock.
    in.prompter.clear();
    // The shared lock has to go first, or the exclusive one on the same folder could not be taken.
    other.release();
    dbf::FirmLock own(b, dbf::FirmLock::Mode::Exclusive);
    AktPeraArgs args = in.args("Втора");
    // The lock is lent by address, so own must outlive the call.
    args.heldLock = &own;
    EXPECT_TRUE(fAktPera(args));
    EXPECT_TRUE(marker(b, "AUPD2026.MEM"));
    EXPECT_TRUE(in.prompter.shown().empty());
}

TEST(AktPera, TheUpdaterPutsBackAnInterruptedClosingBeforeTheUpgrade)
{
    Install in;
    const fs::path a = in.firm("Първа", "Firma1", 2026, 12);
    // A closing of November killed after its backup: zCnfg already moved on.
    CloseBackup::take(a, 2026, 11, {});
    // The backup was taken while zCnfg still said December 2026. Moving the table to January 2027
    // only afterwards gives the recovery something to undo, seen by c_Month going from 1 back to
    // 12.
    setAll(a, "zCnfg", {{"c_Month", Value(1)}, {"c_God", Value(2027)}});
    AktPeraArgs args = in.args();
    // The hook runs before a firm's upgrade, and its false result keeps that firm from being
    // upgraded. It captures in by reference, so in must live as long as args is used.
    args.beforeFirm = [&](const fs::path& firm) { return repairInterruptedRunHeld(firm, in.prompter); };
    EXPECT_TRUE(fAktPera(args));
    EXPECT_FALSE(closeInterrupted(a));
    EXPECT_EQ(cnfgNumber(a, "c_Month"), 12) << "the firm as before the closing";
    EXPECT_EQ(in.prompter.shown().front().text, MsgCloseInterrupted);
    // Upgraded after: its markers stay, and no later opening puts them away.
    EXPECT_TRUE(marker(a, "AUPD2026.MEM"));

    // A recovery that fails leaves the firm untouched by the upgrade.
    const fs::path b = in.firm("Втора", "Firma2", 2026, 12);
    CloseBackup::take(b, 2026, 11, {});
    // With its BackUp folder gone the closing still counts as interrupted but has nothing to be
    // restored from, so the hook fails.
    fs::remove_all(b / "BackUp");
    in.prompter.clear();
    // The same args serve again although the second firm was added after they were built: the run
    // finds the firms by itself.
    EXPECT_FALSE(fAktPera(args));
    EXPECT_TRUE(closeInterrupted(b));
    EXPECT_FALSE(marker(b, "AUPD2026.MEM"));
    EXPECT_NE(in.prompter.last().text.find(MsgCloseNotRecovered), std::string::npos);
}

TEST(AktPera, NameNotInTheListUpgradesNothing)
{
    Install in;
    const fs::path a = in.firm("Първа", "Firma1", 2026, 12);
    // The given name starts with the name of an existing firm, which shows that a matching
    // beginning is not enough.
    EXPECT_FALSE(fAktPera(in.args("Първа ООД")));
    EXPECT_EQ(in.prompter.last().text, NoFirmMessage);
    EXPECT_EQ(in.prompter.last().icon, frame::Icon::Question);
    EXPECT_FALSE(marker(a, "AUPD2026.MEM"));
}

TEST(AktPera, OldAbsoluteFoldersBecomeRelative)
{
    Install in;
    // The firm really lies in Firma2 under the test root, not at the stored path. Only the last
    // folder with its backslash is kept, the former value survives in FConfig.Old, and the marker
    // shows that the same run still found the firm.
    const fs::path a = in.firm("Първа", "Firma2", 2026, 12, "C:\\Program Files\\Kivro\\Kambrel\\Firma2\\");
    EXPECT_TRUE(fAktPera(in.args()));
    EXPECT_EQ(text(rows(in.root.path(), "FCONFIG").front().at("WORK_PATH")), "Firma2\\");
    EXPECT_EQ(text(rows(in.root.path(), "FConfig.Old").front().at("WORK_PATH")),
              "C:\\Program Files\\Kivro\\Kambrel\\Firma2\\");
    EXPECT_TRUE(marker(a, "AUPD2026.MEM"));
}

TEST(AktPera, CalendarTreeAndKeyedFormulas)
{
    Install in;
    const fs::path f = in.firm("Първа", "Firma1", 2026, 12);
    // March of two years: the 2002 row holds KMinZap 100 and must end with 100, 170 and 850, while
    // the 2009 row has no amounts and must stay at zero.
    add(f, "zKalen",
        {{{"God", Value("2002")}, {"Mes", Value(" 3")}, {"Kod", Value("09")}, {"KMinZap", Value(100)}},
         {{"God", Value("2009")}, {"Mes", Value(" 3")}, {"Kod", Value("09")}}});
    // Two rows without ztKey go in and one must remain, while the keyed row stays: roots 1, units
    // 1.
    add(f, "zTree",
        {{{"ztText", Value("Общо")}, {"ztSort", Value("zzzzzz")}},
         {{"ztText", Value("Общо 2")}, {"ztSort", Value("zzzzzz")}},
         {{"ztKey", Value("_1")}, {"ztText", Value("Цех")}, {"ztSort", Value("_1zzzz")}}});
    add(f, "zTablicy", {{{"Kod", Value("Q1")}, {"Ime", Value("Своя")}, {"Formula", Value("1")}}});
    EXPECT_TRUE(fAktPera(in.args()));
    int seen = 0;
    for (const auto& r : rows(f, "zKalen")) {
        // The month keeps its leading blank, so March 2002 with code 09 gives "2002 309".
        const std::string key = text(r.at("GOD")) + text(r.at("MES")) + text(r.at("KOD"));
        // Counts the rows reached, since a missing row would otherwise skip its checks in silence.
        seen += key == "2002 309" || key == "2009 309";
        if (key == "2002 309")
            EXPECT_EQ((std::vector<double>{number(r.at("KMINZAP")), number(r.at("KMINOSG")), number(r.at("KMAXOSG"))}),
                      (std::vector<double>{100, 170, 850}));
        if (key == "2009 309")
            EXPECT_EQ(number(r.at("KMINZAP")) + number(r.at("KMINOSG")) + number(r.at("KMAXOSG")), 0);
    }
    EXPECT_EQ(seen, 2);
    int roots = 0, units = 0;
    for (const auto& r : rows(f, "zTree"))
        (text(r.at("ZTKEY")).empty() ? roots : units)++;
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(units, 1);
    // The firm's own row Q1 must outlive the replacement of its table.
    EXPECT_EQ(formulaOf(f, "Q1"), "1");
    EXPECT_NE(formulaOf(f, "N6"), "<none>");
    // The container still lists the replaced tables.
    dbf::Database db = dbf::Database::open(f / "ZDATA.DBC");
    for (const char* t : {"zFondove", "zTablicy", "zInCnts", "zDoo"})
        EXPECT_TRUE(db.contains(t)) << t;
    EXPECT_EQ(rows(f, "zFondove").size(), rows(in.tpl(), "iFondove").size());
}

TEST(AktPera, KindsMergeByStandardCode)
{
    Install in;
    const fs::path f26 = in.firm("Нова", "Firma1", 2026, 12);
    const fs::path f05 = in.firm("Стара", "Firma2", 2005, 12);
    add(in.tpl(), "iRekwN",
        {{{"zrKod", Value("150")}, {"zrVid", Value("150")}, {"zrBol", Value(true)}, {"zrAtrib", Value("SICKNEW")},
          {"zrSysKod", Value(true)}}});
    add(in.tpl(), "iRekwU",
        {{{"zrKod", Value(" 77")}, {"zrVid", Value("-  ")}, {"zrSysKod", Value(true)}},
         {{"zrKod", Value(" 80")}, {"zrVid", Value("00$")}, {"zrAtrib", Value("NEW")}},
         {{"zrKod", Value(" 90")}, {"zrVid", Value(" 90")}, {"zrFond", Value("99")}, {"zrAtrib", Value("CARD")}}});
    for (const fs::path& f : {f26, f05}) {
        // Own and standard codes differ on purpose: 151 takes the template's SICKNEW through
        // standard code 150, in 2026 only, and 152 moves from 006 to 005 in both years.
        add(f, "zRekwN",
            {{{"zrKod", Value("151")}, {"zrVid", Value("150")}, {"zrAtrib", Value("OLD")}, {"zrSysKod", Value(true)},
              {"zrIme", Value("Болничен")}},
             {{"zrKod", Value("152")}, {"zrVid", Value("006")}, {"zrIme", Value("Класове Професионален опит")},
              {"zrSysKod", Value(true)}}});
        // Codes 70 and 71 share standard code 77, but only 70 is a system row and follows the
        // template to "-". Under 00$ the own code decides, so 80 gets NEW and 81 keeps OWN. Code
        // 91 takes CARD from the template's 90 through the shared standard code.
        add(f, "zRekwU",
            {{{"zrKod", Value(" 70")}, {"zrVid", Value(" 77")}, {"zrSysKod", Value(true)}},
             {{"zrKod", Value(" 71")}, {"zrVid", Value(" 77")}},
             {{"zrKod", Value(" 80")}, {"zrVid", Value("00$")}, {"zrAtrib", Value("OWN")}},
             {{"zrKod", Value(" 81")}, {"zrVid", Value("00$")}, {"zrAtrib", Value("OWN")}},
             {{"zrKod", Value(" 91")}, {"zrVid", Value(" 90")}, {"zrAtrib", Value("OWN")}}});
    }
    EXPECT_TRUE(fAktPera(in.args()));
    for (const auto& s : in.prompter.shown())
        ADD_FAILURE() << s.text;
    // Only the own code is trimmed for the lookup. The standard code keeps its leading blank,
    // which is why 71 is compared with " 77".
    auto kinds = [](const fs::path& f, const char* table) {
        std::map<std::string, std::pair<std::string, std::string>> out; // own code → standard code, formula
        for (const auto& r : rows(f, table))
            out[std::string(kb::text::trim(text(r.at("ZRKOD"))))] = {text(r.at("ZRVID")), text(r.at("ZRATRIB"))};
        return out;
    };
    for (const fs::path& f : {f26, f05}) {
        SCOPED_TRACE(f.filename().string());
        const auto n = kinds(f, "zRekwN");
        const auto u = kinds(f, "zRekwU");
        EXPECT_EQ(n.at("151").second, f == f26 ? "SICKNEW" : "OLD");
        EXPECT_EQ(n.at("152").first, "005");
        EXPECT_EQ(u.at("70").first, "-");
        EXPECT_EQ(u.at("71").first, " 77");
        EXPECT_EQ(u.at("80").second, "NEW");
        EXPECT_EQ(u.at("81").second, "OWN");
        EXPECT_EQ(u.at("91").second, "CARD");
    }
    EXPECT_EQ(formulaOf(f05, "N6"), "<none>");
    EXPECT_EQ(formulaOf(f05, "N7"), "<none>");
    EXPECT_EQ(formulaOf(f05, "BR"), "<none>");
    EXPECT_NE(formulaOf(f26, "BR"), "<none>");
}

TEST(AktPera, MarkersKeepScriptsButTheYearStepsRunAgain)
{
    Install in;
    const fs::path f26 = in.firm("Нова", "Firma1", 2026, 12);
    const fs::path f12 = in.firm("Стара", "Firma2", 2012, 5);
    EXPECT_TRUE(fAktPera(in.args()));
    EXPECT_TRUE(marker(f12, "AUPD2012.MEM"));
    EXPECT_TRUE(marker(f12, "AUPD201205.MEM"));
    EXPECT_EQ(cnfgNumber(f12, "c_ZoMax"), 2000);
    // Overwrites what the first run set, to show what the second writes again: c_ZoMin of the 2026
    // firm stays 1 because its marker is there, while c_ZoMax of the 2012 firm returns to 2000.
    for (const fs::path& f : {f26, f12})
        setAll(f, "zCnfg", {{"c_ZoMin", Value(1)}, {"c_ZoMax", Value(1)}});
    EXPECT_TRUE(fAktPera(in.args()));
    EXPECT_EQ(cnfgNumber(f26, "c_ZoMin"), 1);
    EXPECT_EQ(cnfgNumber(f12, "c_ZoMax"), 2000); // the yearly script of 2012 on every call
}

TEST(AktPera, FailingScriptRowKeepsTheMarkerUnwritten)
{
    Install in;
    const fs::path f = in.firm("Нова", "Firma1", 2026, 12);
    fs::remove(data::tablePath(in.tpl(), "UPD2026"));
    // Row 1 calls a function that does not exist and row 2 sets 4321. The failing row must not
    // stop the next one, yet it withholds the marker, and a single message names the script and
    // the row.
    in.script("UPD2026", {scriptRow("zCnfg", "", "c_ZoMin", "&NoSuchFunction()"),
                          scriptRow("zCnfg", "", "c_ZoMax", "", 4321)});
    EXPECT_FALSE(fAktPera(in.args()));
    EXPECT_FALSE(marker(f, "AUPD2026.MEM"));
    EXPECT_EQ(cnfgNumber(f, "c_ZoMax"), 4321);
    ASSERT_EQ(in.prompter.shown().size(), 1u);
    EXPECT_NE(in.prompter.last().text.find("UPD2026.DBF"), std::string::npos);
    EXPECT_NE(in.prompter.last().text.find("ред 1"), std::string::npos);
}

TEST(AktPera, MissingTemplateStopsThatFirmOnly)
{
    Install in;
    const fs::path a = in.firm("Първа", "Firma1", 2026, 12);
    fs::remove(data::tablePath(in.tpl(), "iFondove"));
    EXPECT_FALSE(fAktPera(in.args()));
    ASSERT_EQ(in.prompter.shown().size(), 1u);
    EXPECT_NE(in.prompter.last().text.find("Първа"), std::string::npos);
    EXPECT_NE(in.prompter.last().text.find("iFondove"), std::string::npos);
    EXPECT_FALSE(marker(a, "AUPD2026.MEM"));
    EXPECT_FALSE(frame::ChangePrag(in.root.path() / "none", in.tpl(), 0, 2026)); // activity 0: no table opened
}

TEST(AktPera, OccupationQuestionOncePerRun)
{
    Install in;
    data::createTable(in.tpl(), data::yearlyTableDef("NKP", 2026));
    // The old code is old_m and old_s joined: 1111 and 0001 give the 11110001 put into every
    // firm's zDlagnos below.
    add(in.tpl(), "NKP2026UK",
        {{{"old_m", Value("1111")}, {"old_s", Value("0001")}, {"mkod", Value("2222")}, {"skod", Value("0009")}}});
    std::vector<fs::path> firms;
    for (int i = 1; i <= 10; ++i) {
        firms.push_back(in.firm("Фирма " + std::to_string(i), "Firma" + std::to_string(i), 2026, 1));
        add(firms.back(), "zDlagnos", {{{"zdKod", Value("11110001")}, {"zdIme", Value("Стара")}}});
    }
    // One answer for ten firms: the No holds for the whole run, so the old code has to be found in
    // all ten afterwards.
    in.prompter.script({Answer::No});
    EXPECT_TRUE(fAktPera(in.args()));
    ASSERT_EQ(in.prompter.shown().size(), 1u);
    EXPECT_EQ(in.prompter.last().text, NkpQuestion);
    EXPECT_EQ(in.prompter.last().title, frame::TitleStrong);
    for (const fs::path& f : firms) {
        bool old = false;
        for (const auto& r : rows(f, "zDlagnos"))
            old = old || text(r.at("ZDKOD")) == "11110001";
        EXPECT_TRUE(old);
    }
}

} // namespace
} // namespace kb::monthcycle::test
