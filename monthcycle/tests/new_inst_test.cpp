/*
 * Runs firm installation against a real demo installation in a temporary folder and then reads the
 * resulting tables and files back from disk. The plain tests pin down the helpers first: firm
 * numbering, unit keys and the remembered source. The fixture tests build a choice, adjust the
 * demo data or the choice where a case needs it, call NewInst, and compare the new firm's folder,
 * the firm list and the prompter's messages with what is expected. Failures are checked for
 * leftovers as well as for their message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Empty/tool/demo_build.h"
#include "data/table_access.h"
#include "frame/multi_firm.h"
#include "frame/users.h"
#include "monthcycle/new_inst.h"
#include "personnel/unit_keys.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle {
namespace {

namespace fs = std::filesystem;
using data::Value;

// Character fields in a DBF are padded with spaces to their width, so values are trimmed before
// comparing. Where the padding itself is under test, as with Mes " 2", asText is compared
// directly.
std::string trimmed(const Value& v) { return std::string(kb::text::trim(v.asText())); }

TEST(NewFirmNumber, FollowsTheGreatestNumberOfTheList)
{
    struct Case {
        std::vector<std::string> paths;
        int want;
    };
    for (const Case& c : std::vector<Case>{{{}, 1},
                                           {{"Firma1\\", "Firma3\\"}, 4},
                                           {{"firma2\\", "D:\\PAY\\FIRMA7\\"}, 8},
                                           {{"Other\\"}, 2},
                                           {{"Firma0\\"}, 2}})
        EXPECT_EQ(newFirmNumber(c.paths), c.want) << ::testing::PrintToString(c.paths);
}

TEST(InstUnits, KeysFollowTheUnitKeyRules)
{
    InstUnits u;
    // Ten top-level units take the keys past _9, so the last one shows that A follows 9. The
    // blanks around each name must be gone from the stored text.
    for (int i = 1; i <= 10; ++i)
        u.add(std::nullopt, false, " Звено " + std::to_string(i) + " ");
    EXPECT_EQ(u.units().back().key, "_A");
    EXPECT_EQ(u.units().back().text, "Звено 10");
    // With true the new unit goes below the given key, with false beside it. So _2 gets the child
    // _21, _21 gets the sibling _22, and the next child of _2 is _23.
    u.add(std::string("_2"), true, "a");
    u.add(std::string("_21"), false, "b");
    EXPECT_EQ(u.add(std::string("_2"), true, "c"), std::optional<std::string>("_23"));
    // Tree order: the sub-units follow their parent.
    EXPECT_EQ(u.units()[2].key, "_21");
    // The order is now _1, _2, _21, _22, _23, _3, which puts _3 at index 5 although it was added
    // before the three sub-units.
    EXPECT_EQ(u.units()[5].key, "_3");

    std::string why;
    std::string key = "_5";
    // Each pass adds one character: _51, _511, _5111, _51111. That fifth level is the deepest
    // allowed, so the next add returns no key and fills why.
    for (int depth = 0; depth < 4; ++depth)
        key = *u.add(key, true, "deeper");
    EXPECT_EQ(key, "_51111");
    EXPECT_FALSE(u.add(key, true, "too deep", &why));
    EXPECT_EQ(why, personnel::MsgUnitDepth);

    InstUnits wide;
    // One parent can hold 66 children; the 67th is refused with a different message from the depth
    // limit. ASSERT stops at the first early refusal, since the check after the loop means nothing
    // unless all 66 went in.
    for (int i = 1; i <= 66; ++i)
        ASSERT_TRUE(wide.add(std::nullopt, false, "x"));
    EXPECT_FALSE(wide.add(std::nullopt, false, "67th", &why));
    EXPECT_EQ(why, personnel::MsgUnitLimit);
    wide.clear();
    EXPECT_TRUE(wide.empty());
}

// Gives each test its own freshly built demo installation, so a test may append rows or rename
// folders without affecting the others.
struct Installation : ::testing::Test {
    Installation()
    {
        tmpl::buildDemo(fs::path(KB_BINARY_DIR) / "Empty", fs::path(KB_SOURCE_DIR) / "Empty" / "demo", inst,
                        "demo-pass-1");
    }
    NewInstChoice choice(int month = 2, int year = 2024)
    {
        NewInstChoice c;
        c.firmName = "Нова Фирма ООД";
        c.month = month;
        c.year = year;
        // The keys come out as _1 for the firm, _2 for the civil contracts unit and _11 for the
        // workshop. The third add relies on the first having received _1.
        InstUnits u;
        u.add(std::nullopt, false, c.firmName);
        u.add(std::nullopt, false, std::string(CivilContractsUnit));
        u.add(std::string("_1"), true, "Цех");
        c.units = u.units();
        c.userName = "Мария";
        c.password = "нова-парола 7";
        return c;
    }
    // Opens the table anew on each call, so a test sees what is on disk at that moment, also after
    // NewInst has changed it.
    std::vector<data::Row> rows(const fs::path& folder, std::string_view table)
    {
        dbf::Table t = data::openTable(folder, table);
        return data::readRows(t);
    }
    // Lists each kind's code, with a star appended when it is not a system kind: a firm's own 901
    // reads "901*", a system 9Z9 stays "9Z9".
    std::vector<std::string> kinds(const fs::path& folder, std::string_view table)
    {
        std::vector<std::string> out;
        for (const auto& r : rows(folder, table))
            out.push_back(trimmed(r.record.get("zrVid")) + (r.record.get("zrSysKod").asLogical() ? "" : "*"));
        return out;
    }
    kb::testing::TempDir root;
    // Members are initialised in declaration order, so root must stay before inst and inst before
    // firm.
    fs::path inst = root.path() / "inst";
    // The demo lists a single firm, in Firma1, so the next installation is expected in Firma2.
    fs::path firm = inst / "Firma2";
    test::RecordingPrompter prompter;
};

TEST_F(Installation, InstallsTheFirmFromTheTemplate)
{
    // A holiday exception that makes Saturday 3 February 2024 a working day.
    {
        // The inner block ends the life of np before NewInst runs. Vid false marks the day as
        // working, and month and day are right-aligned in two characters.
        dbf::Table np = data::openTable(inst / "Empty" / "NewData", "NP2024");
        data::Record r(data::fieldsOf(np));
        r.set("Mes", Value(std::string(" 2")));
        r.set("Den", Value(std::string(" 3")));
        r.set("Vid", Value(false));
        data::appendRecord(np, r);
    }
    ASSERT_TRUE(NewInst(inst, choice(), prompter));
    EXPECT_EQ(prompter.shown().front().text, MsgInstallDone);
    EXPECT_FALSE(fs::exists(inst / "CURFIRM.MEM"));

    auto list = rows(inst, "FCONFIG");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(trimmed(list[1].record.get("frmname")), "Нова Фирма ООД");
    EXPECT_EQ(trimmed(list[1].record.get("work_path")), "Firma2\\");

    auto cal = rows(firm, "zKalen");
    ASSERT_FALSE(cal.empty());
    const auto& k = cal.back().record;
    EXPECT_EQ(trimmed(k.get("God")), "2024");
    EXPECT_EQ(k.get("Mes").asText(), " 2");
    // One digit per day, 1 for working: 29 digits for February 2024, a leap year. Its 21 weekdays
    // plus Saturday the 3rd make the 22 in RabDni.
    EXPECT_EQ(trimmed(k.get("Kod")), "01");
    // Thursday 1 February; Saturday the 3rd works.
    EXPECT_EQ(trimmed(k.get("Vid_Den")), "11101111100111110011111001111");
    EXPECT_EQ(k.get("RabDni").asNumber(), 22);

    auto cnfg = rows(firm, "zCnfg");
    EXPECT_EQ(cnfg[0].record.get("c_BrDni").asNumber(), 29);
    EXPECT_EQ(cnfg[0].record.get("c_God").asNumber(), 2024);
    EXPECT_EQ(cnfg[0].record.get("c_Month").asNumber(), 2);
    EXPECT_EQ(trimmed(cnfg[0].record.get("c_Firm")), "Нова Фирма ООД");
    EXPECT_EQ(SettingsFile::read(firm / "FStart.MEM").number("nObD"), 29);
    EXPECT_TRUE(data::tableExists(firm, "DOO2024"));

    // Each row becomes key|parent|text|sort. The sort value is the key filled up with z to six
    // characters, so _11zzz sorts before _1zzzz and a unit comes after its sub-units. The total
    // row has no key and gets zzzzzz, which puts it last.
    std::vector<std::string> tree;
    for (const auto& r : rows(firm, "zTree"))
        tree.push_back(trimmed(r.record.get("ztKey")) + "|" + trimmed(r.record.get("ztParent")) + "|" +
                       trimmed(r.record.get("ztText")) + "|" + trimmed(r.record.get("ztSort")));
    EXPECT_EQ(tree, (std::vector<std::string>{"_1||Нова Фирма ООД|_1zzzz", "_11|_1|Цех|_11zzz",
                                              "_2||Граждански договори|_2zzzz", "||Общо за предприятието|zzzzzz"}));

    // The template's system kinds in place of the template firm's own, none of the '-' ones.
    auto n = kinds(firm, "zRekwN");
    EXPECT_FALSE(n.empty());
    for (const auto& v : n)
        EXPECT_FALSE(v.starts_with('-')) << v;
    EXPECT_EQ(n.size(), rows(inst / "Empty" / "NewData", "iRekwN").size());
    EXPECT_EQ(rows(firm, "zTablicy").size(), rows(inst / "Empty" / "NewData", "iTablicy").size());

    // The firm is listed and its user gets in with the chosen password.
    frame::MultiFirm mf;
    ASSERT_TRUE(mf.Init(inst, inst, prompter));
    // Firms are counted from 1 here, so number 2 is the row at index 1 of FCONFIG. The assertion
    // guards the lookups by number below.
    ASSERT_EQ(mf.Br, 2);
    EXPECT_EQ(mf.firmName(2), "Нова Фирма ООД");
    auto users = frame::readUsers(mf.firmPath(2));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(std::string(kb::text::trim(users[0].Ime)), "Мария");
    EXPECT_TRUE(frame::passwordMatches(users[0].Pass, "нова-парола 7"));
    EXPECT_FALSE(frame::passwordMatches(users[0].Pass, "друга"));
    // The stored value must not contain the first word of the password in readable form.
    EXPECT_EQ(users[0].Pass.find("нова"), std::string::npos);
}

TEST_F(Installation, KindsFromAnotherFirmLeaveOutItsOwnAndDashKinds)
{
    const fs::path demo = inst / "Firma1";
    // Each table gets one row per case: 901 is not a system kind, -01 is a system kind with a
    // dash, 9Z9 is a plain system kind. Because -01 carries the system flag, its absence later can
    // only come from the dash.
    for (const char* table : {"zRekwN", "zRekwU"}) {
        dbf::Table t = data::openTable(demo, table);
        data::Record own(data::fieldsOf(t));
        own.set("zrVid", Value(std::string("901")));
        own.set("zrSysKod", Value(false));
        data::appendRecord(t, own);
        data::Record dash(data::fieldsOf(t));
        dash.set("zrVid", Value(std::string("-01")));
        dash.set("zrSysKod", Value(true));
        data::appendRecord(t, dash);
        data::Record sys(data::fieldsOf(t));
        sys.set("zrVid", Value(std::string("9Z9")));
        sys.set("zrSysKod", Value(true));
        data::appendRecord(t, sys);
    }
    NewInstChoice c = choice();
    c.source = "Firma1\\";
    ASSERT_TRUE(NewInst(inst, c, prompter));
    for (const char* table : {"zRekwN", "zRekwU"}) {
        auto got = kinds(firm, table);
        EXPECT_NE(std::find(got.begin(), got.end(), "9Z9"), got.end()) << table;
        // The star is needed in the search: kinds would report a copied 901 as "901*", so looking
        // for "901" would pass even if the row had been copied.
        EXPECT_EQ(std::find(got.begin(), got.end(), "901*"), got.end()) << table;
        EXPECT_EQ(std::find(got.begin(), got.end(), "-01"), got.end()) << table;
    }
}

TEST_F(Installation, ADuplicateNameOrAFailedCopyLeavesNothing)
{
    NewInstChoice c = choice();
    // Takes the name from the firm list itself, so it matches the installed firm exactly.
    c.firmName = trimmed(rows(inst, "FCONFIG")[0].record.get("frmname"));
    EXPECT_FALSE(NewInst(inst, c, prompter));
    EXPECT_EQ(prompter.last().text, std::string(MsgFirmInstalledPrefix) + "Firma2" + std::string(MsgFirmInstalledSuffix));
    EXPECT_FALSE(fs::exists(firm));
    EXPECT_EQ(rows(inst, "FCONFIG").size(), 1u);

    // A source firm that lacks one of the tables: the folder goes, the list stays.
    fs::create_directories(inst / "Half");
    // Half holds zRekwN alone, while an installation also takes zRekwU from its source firm. The
    // source folder therefore exists but cannot supply everything.
    fs::copy_file(data::tablePath(inst / "Firma1", "zRekwN"), inst / "Half" / "ZREKWN.DBF");
    c = choice();
    c.source = "Half\\";
    EXPECT_FALSE(NewInst(inst, c, prompter));
    // Only the start is compared, as the message may go on with details of the failure.
    EXPECT_TRUE(prompter.last().text.starts_with(MsgInstallFailed)) << prompter.last().text;
    EXPECT_FALSE(fs::exists(firm));
    EXPECT_EQ(rows(inst, "FCONFIG").size(), 1u);
    // CURFIRM.MEM is still there after a failed installation, whereas a successful one ends
    // without it.
    EXPECT_TRUE(fs::exists(inst / "CURFIRM.MEM"));

    // Comes last because it takes the template away from any later step. A fresh choice is used,
    // since c still names Half as its source.
    fs::rename(inst / "Empty", inst / "Gone");
    EXPECT_FALSE(NewInst(inst, choice(), prompter));
    EXPECT_EQ(prompter.last().text, MsgCopyFailed);
    EXPECT_FALSE(fs::exists(firm));
    EXPECT_EQ(rows(inst, "FCONFIG").size(), 1u);
}

TEST(Source, KeptInOtFirmaMem)
{
    kb::testing::TempDir dir;
    // With nothing stored in the folder, the template is the source. A stored path comes back
    // unchanged, including its closing backslash.
    EXPECT_EQ(readSource(dir.path()), TemplateSource);
    writeSource(dir.path(), "Firma3\\");
    EXPECT_EQ(readSource(dir.path()), "Firma3\\");
}

} // namespace
} // namespace kb::monthcycle
