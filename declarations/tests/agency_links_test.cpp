// The links to the agencies' programs on real folders: the template firm
// Empty\ beside the firm, the agencies' DOS tables in MIK, the commands of
// AgencyPrograms.MEM run by a recording runner.

#include <gtest/gtest.h>

#include <fstream>

#include "data/table_access.h"
#include "declarations/agency_links.h"
#include "declarations/tests/golden.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::declarations::test {
namespace {

namespace fs = std::filesystem;
using data::Value;
using kb::dbf::FieldDef;

// The same options serve for filling a table and for reading back what the links wrote, so
// Cyrillic text keeps its encoding both ways.
kb::dbf::OpenOptions mik()
{
    kb::dbf::OpenOptions o;
    o.encoding = kb::dbf::Encoding::Mik;
    return o;
}

// Makes a DOS table with its folder. The new file is closed and then opened again through
// data::openTable, so the rows are appended with the MIK encoding. A field that a row doesn't name
// keeps what a new Record holds, and without rows just the structure is left, as in an agency
// program nobody has used yet.
void table(const fs::path& folder, const char* name, const std::vector<FieldDef>& fields,
           const std::vector<data::Changes>& rows = {})
{
    fs::create_directories(folder);
    kb::dbf::Table::create(folder / (std::string(name) + ".DBF"), fields).close();
    kb::dbf::Table t = data::openTable(folder, name, mik());
    for (const data::Changes& c : rows) {
        data::Record r(data::fieldsOf(t));
        for (const auto& [f, v] : c)
            r.set(f, v);
        data::appendRecord(t, r);
    }
}

// Stands in for a program or batch file of which the tests need no more than its presence. The
// temporary stream is closed at the end of the statement, so the file is complete before the next
// call looks for it.
void touch(const fs::path& f)
{
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "x";
}

// The firm and the template are sister folders, since the links look for Empty beside the firm.
// The order of the members matters: root comes before the paths made from it, and prompter and
// shell come before z, which is built on them.
struct Links : ::testing::Test {
    kb::testing::TempDir root;
    fs::path firm = root.path() / "Firma1";
    fs::path empty = root.path() / "Empty";
    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z{prompter, shell};
    Links()
    {
        fs::create_directories(firm);
        z.firmFolder = firm;
        // ZPbl is built on z itself, so it is made in the constructor's body, when z is complete.
        // The number and percent set below are what the EMPLOYER table is later expected to hold.
        z.oOb = std::make_shared<frame::ZPbl>(z);
        z.oOb->CurGod = 2016;
        z.oOb->Bulstat = "121212121";
        z.oOb->PrTzPb = 0.7;
    }
    frame::ZPbl& ob() { return *z.oOb; }
};

TEST_F(Links, DataForCopiesTheProgramButNoExecutableAndChecksTheCodes)
{
    // No program in the template: the box is cleared with the message naming the folder.
    EXPECT_FALSE(linkNoiData(z, true));
    EXPECT_NE(prompter.last().text.find("в папка RO2016\\, която"), std::string::npos);
    EXPECT_TRUE(ob().NoiDir.empty());

    const fs::path ro = empty / "RO2016";
    // Both tables start without rows, so the single EMPLOYER row found further down can come from
    // nowhere but the link.
    table(ro, "EMPLOYEE", {FieldDef::C("Egn", 10)});
    table(ro, "EMPLOYER", {FieldDef::C("bulstat", 13), FieldDef::N("ikd", 2), FieldDef::N("Pr_Trz", 5, 2),
                           FieldDef::N("Fl_ZGV", 1)});
    touch(ro / "PROG.EXE");
    touch(ro / "U_CMD1.BAT");
    // This code must arrive as the number 7 in the field ikd; after the link Id_Rab itself reads
    // "-1".
    ob().Id_Rab = "7";
    EXPECT_TRUE(linkNoiData(z, true));
    EXPECT_EQ(ob().NoiDir, "RO2016\\");
    EXPECT_EQ(ob().Id_Rab, "-1"); // the next save takes the program's number
    // The folder and its tables are copied into the firm, the executable stays in the template.
    EXPECT_FALSE(fs::exists(firm / "RO2016" / "PROG.EXE"));
    {
        kb::dbf::Table t = data::openTable(firm / "RO2016", "EMPLOYER", mik());
        const auto rows = data::readRows(t);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(text::trim(rows[0].record["bulstat"].asText()), "121212121");
        EXPECT_EQ(rows[0].record["ikd"].asNumber(), 7);
        EXPECT_EQ(rows[0].record["Pr_Trz"].asNumber(), 0.7);
        EXPECT_EQ(rows[0].record["Fl_ZGV"].asNumber(), 1);
    }

    // The firm's program now: another economic-activity number clears the box.
    ob().Id_Rab = "8";
    // EMPLOYER in the firm's copy still holds 7 from the first link, so 8 disagrees with it.
    // Putting 7 back is enough for the next call to succeed.
    EXPECT_FALSE(linkNoiData(z, true));
    EXPECT_EQ(prompter.last().text, "Съжалявам, различни кодове на Булстат и Икономическа дейност в двете програми. "
                                    "Отстранете разликите и опитайте пак.");
    ob().Id_Rab = "7";
    EXPECT_TRUE(linkNoiData(z, true));

    // Unticking while the number is filled ticks it again; without it, No keeps it.
    EXPECT_TRUE(linkNoiData(z, false));
    ob().Id_Rab.clear();
    // The return value is the new state of the tick box: No leaves it ticked (true), Yes unticks
    // it (false) and empties NoiDir.
    prompter.script({frame::Answer::No});
    EXPECT_TRUE(linkNoiData(z, false));
    prompter.script({frame::Answer::Yes});
    EXPECT_FALSE(linkNoiData(z, false));
    EXPECT_TRUE(ob().NoiDir.empty());

    // The right click: the other RO years, and the DOS fix offered.
    fs::create_directories(firm / "RO2014");
    fs::create_directories(empty / "RO2014");
    touch(empty / "RO2014" / "U_CMD1.BAT");
    ob().NoiDir = "RO2016\\";
    // The firm has RO2014 and RO2016 by now. The year NoiDir points to is left out, so 2014 alone
    // remains.
    EXPECT_EQ(pastNoiYears(firm, ob().NoiDir), std::vector<std::string>{"2014"});
    // For both years the template has U_CMD1.BAT and the firm has no U_CMD.BAT, so the fix is
    // offered. Once the firm's RO2016 gets that file, the same question about 2016 is answered
    // with false.
    EXPECT_TRUE(dosErrorOffered(z, "2014"));
    EXPECT_TRUE(dosErrorOffered(z, "2016"));
    touch(firm / "RO2016" / "U_CMD.BAT");
    EXPECT_FALSE(dosErrorOffered(z, "2016"));
    // A firm folder that doesn't exist gives an empty list and throws nothing.
    EXPECT_TRUE(pastNoiYears(root.path() / "none", "").empty());
}

TEST_F(Links, NoticesInstallOnceAndCarryTheOldProgramOver)
{
    // The older program of 2003 in the firm, the later one of 2016 in the template.
    const fs::path td = firm / "TD2003";
    // One contract with padded texts ("Иван ", " 12 ") and with the Sr and Pre date numbers left
    // unset, so the carry-over meets both.
    table(td, "RTD",
          {FieldDef::C("KKor", 1), FieldDef::C("TDok", 1), FieldDef::C("Egn", 10), FieldDef::C("flag", 1),
           FieldDef::C("Ime", 15), FieldDef::C("Prez", 15), FieldDef::C("Fam", 15), FieldDef::N("OsDog", 2),
           FieldDef::C("NoTD", 10), FieldDef::N("DsDen", 2), FieldDef::N("DsMes", 2), FieldDef::N("DsGod", 4),
           FieldDef::N("Zap", 9, 2), FieldDef::N("SrDen", 2), FieldDef::N("SrMes", 2), FieldDef::N("SrGod", 4),
           FieldDef::C("Dlaj", 30), FieldDef::N("Nkp", 8), FieldDef::C("Lid", 4), FieldDef::C("Nok1", 4),
           FieldDef::N("PreDen", 2), FieldDef::N("PreMes", 2), FieldDef::N("PreGod", 4), FieldDef::L("fluve")},
          {{{"KKor", Value("0")}, {"TDok", Value("1")}, {"Egn", Value("7001011234")}, {"flag", Value("0")},
            {"Ime", Value("Иван ")}, {"Prez", Value("Петров")}, {"Fam", Value("Иванов")}, {"OsDog", Value(1.0)},
            {"NoTD", Value(" 12 ")}, {"DsDen", Value(5.0)}, {"DsMes", Value(3.0)}, {"DsGod", Value(2003.0)},
            {"Zap", Value(450.5)}, {"Dlaj", Value("Счетоводител")}, {"Nkp", Value(24110001.0)},
            {"Lid", Value("7412")}, {"Nok1", Value("1")}, {"fluve", Value(true)}}});
    table(td, "Employer",
          {FieldDef::C("bulstat", 13), FieldDef::C("Naim", 40), FieldDef::C("ruso", 2), FieldDef::C("adrr", 40),
           FieldDef::C("telr", 15), FieldDef::C("mail", 30), FieldDef::C("nps", 4)},
          {{{"bulstat", Value("121212121")}, {"Naim", Value("Фирма ")}, {"ruso", Value("22")},
            {"adrr", Value("ул. Първа 1")}, {"telr", Value("02 123")}, {"nps", Value("1000")}}});
    // Kod 22 equals ruso of the Employer row above, so the code there has a name to be found.
    table(td, "Ruso", {FieldDef::C("Kod", 2), FieldDef::C("Ime", 20)}, {{{"Kod", Value("22")}, {"Ime", Value("София")}}});
    table(td, "Pred",
          {FieldDef::C("ime", 15), FieldDef::C("prez", 15), FieldDef::C("fam", 15), FieldDef::C("egn", 10),
           FieldDef::C("lKart", 9), FieldDef::D("dlKart")},
          {{{"ime", Value("Мария")}, {"prez", Value("Петрова")}, {"fam", Value("Иванова")},
            {"egn", Value("7501011234")}, {"lKart", Value("123456789")}, {"dlKart", Value(payroll::test::ymd(2001, 2, 3))}}});
    // The template needs files of its own to be installed; the executable is there to show that it
    // isn't copied with the rest.
    touch(empty / "WTD2016" / "NKID.DAT");
    touch(empty / "WTD2016" / "PContract.exe");

    // The answer must be scripted before the call that asks for it.
    prompter.script({frame::Answer::Yes});
    EXPECT_TRUE(linkNotices(z, true, "2016.03.04.05.06.07"));
    EXPECT_EQ(ob().TdDir, "WTD2016\\");
    EXPECT_FALSE(fs::exists(firm / "WTD2016" / "PContract.exe"));
    // The golden files hold the whole expected content, so a change in the carried fields or in
    // their layout shows up here.
    expectGolden(firm / "WTD2016" / "initexe.ini", "agency_initexe.ini");
    expectGolden(firm / "WTD2016" / "TmpData.dat", "agency_TmpData.dat");

    // Installed already: not copied again.
    EXPECT_TRUE(linkNotices(z, true, ""));
    EXPECT_EQ(prompter.last().title, "ВНИМАНИE");
    EXPECT_NE(prompter.last().text.find("вече е инсталирана"), std::string::npos);
    EXPECT_FALSE(linkNotices(z, false, ""));
    EXPECT_TRUE(ob().TdDir.empty());
}

TEST_F(Links, TheButtonsStartOnlyTheAdministratorsCommands)
{
    std::vector<std::pair<AgencyPrograms::Command, fs::path>> started;
    // Notes what would be started and from which folder, and reports an exit with code 0, so no
    // real process runs. It refers to `started`, which is declared first and so outlives every
    // AgencyPrograms given this runner.
    const auto runner = [&](const AgencyPrograms::Command& c, const fs::path& folder, bool) {
        started.emplace_back(c, folder);
        process::Result r;
        r.status = process::Result::Status::Exited;
        r.exitCode = 0;
        return r;
    };
    touch(firm / "WTD2016" / "NKID.DAT");
    touch(firm / "WTD2016" / "PC.BAT"); // never run
    ob().TdDir = "WTD2016\\";
    {
        // The root has no settings file yet, so no command is known: the click ends in a message
        // and the runner isn't called, although PC.BAT lies in the folder.
        const AgencyPrograms none(root.path(), runner);
        startNotices(z, none);
        EXPECT_EQ(prompter.last().title, "ВНИМАНИЕ !!!");
        EXPECT_TRUE(started.empty());
    }
    SettingsFile mem;
    mem.set("Contract", Scalar(std::string("/opt/agency/pcontract")));
    // The arguments are one text in the settings and are split at the blank: "--firm data" reaches
    // the runner as two.
    mem.set("ContractArgs", Scalar(std::string("--firm data")));
    mem.write(root.path() / AgencySettingsFile);
    // Built after the settings are written. The test makes no file at this program's path, so the
    // announcement tested further down doesn't come in between and the first click starts it.
    const AgencyPrograms programs(root.path(), runner);
    startNotices(z, programs);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first.program, "/opt/agency/pcontract");
    EXPECT_EQ(started[0].first.args, (std::vector<std::string>{"--firm", "data"}));
    EXPECT_EQ(started[0].second, firm / "WTD2016");

    // A program file that is found: a new one (or one never started from the
    // folder) is announced instead of started; the next click starts it.
    const fs::path installed = root.path() / "pcontract";
    touch(installed);
    mem.set("Contract", Scalar(installed.string()));
    mem.write(root.path() / AgencySettingsFile);
    const AgencyPrograms real(root.path(), runner);
    // Emptied so that the counts below concern the installed program alone.
    started.clear();
    startNotices(z, real);
    EXPECT_TRUE(started.empty());
    // rfind from position 0 compares the beginning of the message; what follows it is free.
    EXPECT_EQ(prompter.last().text.rfind("Версията на програмата на НОИ е актуализирана!", 0), 0u);
    startNotices(z, real);
    EXPECT_EQ(started.size(), 1u);
    // Appending changes the file from 1 byte to 7, which makes it a new version. The count stays
    // at 1 because this click announces and doesn't start.
    std::ofstream(installed, std::ios::app) << "update";
    startNotices(z, real);
    EXPECT_EQ(started.size(), 1u) << "replaced: announced again";

    // From 2009 without NoiPath the first button opens the benefit documents.
    bool benefits = false;
    // The callback takes the place of the window with the benefit documents; the fixture's year
    // 2016 is past the limit.
    startNoi(z, programs, [&] { benefits = true; });
    EXPECT_TRUE(benefits);
    // With TdDir empty the configured command doesn't matter: the user is told that the box isn't
    // ticked.
    ob().TdDir.clear();
    startNotices(z, programs);
    EXPECT_EQ(prompter.last().text, "Не сте указали че ще работите с програмата на НОИ за уведомления.");
}

TEST_F(Links, TheActivityLabelOpensTheAgencysPageOrSaysWhereItIs)
{
    // Without a settings file the built-in address is used. Offline it must still reach the user,
    // in the message.
    EXPECT_EQ(activityPageUrl(root.path()), "https://www.nap.bg/page?id=429");
    openActivityPage(z, root.path(), false);
    EXPECT_TRUE(shell.opened().empty()) << "offline: nothing is opened";
    EXPECT_NE(prompter.last().text.find("https://www.nap.bg/page?id=429"), std::string::npos);

    SettingsFile mem;
    // The site ends in a slash and the expected target has a single one there, so joining must not
    // double it.
    mem.set("NapSite", Scalar(std::string("https://nra.example/")));
    mem.write(root.path() / AgencySettingsFile);
    // Forgets the offline message, so that the check for no messages speaks of the online call
    // alone.
    prompter.clear();
    openActivityPage(z, root.path(), true);
    ASSERT_EQ(shell.opened().size(), 1u);
    EXPECT_EQ(shell.opened()[0].target, "https://nra.example/page?id=429");
    EXPECT_TRUE(prompter.shown().empty());
    // When the shell can't open the page, the address is shown in a message, just as offline.
    shell.failWith("няма програма за уеб страници");
    openActivityPage(z, root.path(), true);
    EXPECT_NE(prompter.last().text.find("https://nra.example/page?id=429"), std::string::npos);
}

} // namespace
} // namespace kb::declarations::test
