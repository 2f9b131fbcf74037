/*
 * Checks how the firm list is read, how a firm is opened, and how switching and deleting change
 * the list. The tests build an installation on disk, let MultiFirm::Init() read it, and then look
 * at the registry's fields, the messages recorded by the session and the files left in the
 * folders. During a switch ChFirm() calls back into Host, whose startUp() runs the real openFirm()
 * on the session. Answers to questions have to be scripted before the call that asks them.
 * CURFIRM.MEM carries the chosen position from one MultiFirm to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/multi_firm.h"
#include "frame/tests/firm/fixture.h"
#include "platform/dbf/database.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/settings_file.h"

namespace kb::frame::test {
namespace {

using kb::test::Shown;

// The main window's part of a switch: its start-up opens the firm.
struct Host final : FirmHost {
    // Holds the callbacks in the order they came, so that one comparison covers the course of a
    // whole switch, a failed attempt and the way back included.
    std::vector<std::string> calls;
    void beforeSwitch(bool network) override { calls.push_back(network ? "before network" : "before"); }
    FirmOpen startUp(ZFormc& z) override
    {
        // The folder must already be set in the context when this is called. Its last part is
        // enough, as the root is a temporary path.
        calls.push_back("startUp " + z.firmFolder.filename().string());
        return openFirm(z);
    }
    void enableTree() override { calls.push_back("enableTree"); }
};

// Positions in the list count from 1, so 0 can stand for a file without nCurFirm.
double remembered(const Installation& inst)
{
    return SettingsFile::read(inst.root() / "CURFIRM.MEM").number("nCurFirm", 0);
}

// The settings start out empty, so nCurFirm is the only value written.
void remember(const Installation& inst, double pos)
{
    SettingsFile f;
    f.set("nCurFirm", pos);
    f.write(inst.root() / "CURFIRM.MEM");
}

// Both numbers are positions in the list sorted by name, counted from 1, and not in the order of
// the FCONFIG rows.
struct OrderCase {
    const char* name;
    double curFirm; // 0: no CURFIRM.MEM
    int dirData;
};

class RegistryOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RegistryOrder, ListsFirmsByNameAndOpensTheRememberedOne)
{
    Installation inst;
    inst.firm("Firma1");
    inst.firm("Firma2");
    // Written against the alphabet on purpose: Init() has to put Алфа first and move its path,
    // Firma1, along with the name.
    inst.firmList({{"Бета", "Firma2\\"}, {"Алфа", "Firma1\\"}});
    if (GetParam().curFirm > 0)
        remember(inst, GetParam().curFirm);
    Session s;
    MultiFirm reg;
    ASSERT_TRUE(reg.Init(inst.root(), inst.root(), s.prompter));
    EXPECT_EQ(reg.Firms, (std::vector<std::string>{"Алфа", "Бета"}));
    EXPECT_EQ(reg.Paths, (std::vector<std::filesystem::path>{inst.root() / "Firma1", inst.root() / "Firma2"}));
    EXPECT_EQ(reg.Br, 2);
    EXPECT_EQ(reg.DirData, GetParam().dirData);
    EXPECT_EQ(reg.LastFirm, 0);
    EXPECT_EQ(reg.OsnZapDir, inst.root());
    EXPECT_TRUE(s.prompter.shown().empty());
}

// With two firms in the list, no remembered position opens 1, position 2 opens 2, and position 5
// is brought back to the last firm, 2.
INSTANTIATE_TEST_SUITE_P(Cases, RegistryOrder,
                         ::testing::Values(OrderCase{"NoRememberedFirm", 0, 1}, OrderCase{"RememberedSecond", 2, 2},
                                           OrderCase{"RememberedBeyondTheList", 5, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, FolderKindsOfTheList)
{
    Installation inst;
    const auto absolute = inst.firm("Other");
    inst.firmList({{"Без фирми", "Firma0\\"}});
    Session s;
    MultiFirm reg;
    // An empty list opens Firma0 below the start folder.
    std::filesystem::remove(inst.root() / "FCONFIG.DBF");
    // The table exists but has no rows, which is a different case from having no FCONFIG at all.
    addRows(inst.root(), "FCONFIG", {});
    ASSERT_TRUE(reg.Init(inst.root(), inst.root(), s.prompter));
    EXPECT_EQ(reg.Br, 1);
    EXPECT_EQ(reg.firmPath(1), inst.root() / "Firma0");
    EXPECT_EQ(reg.firmName(1), "");

    // firmList() appends, so the old file goes first.
    std::filesystem::remove(inst.root() / "FCONFIG.DBF");
    // The names sort in the order they are written here, so positions 1, 2 and 3 below are these
    // three rows. The first path ends in a slash, which firmPath() does not give back.
    inst.firmList({{"А", absolute.string() + "/"}, {"Б", "\\\\server\\share\\Firma1\\"}, {"В", "C:\\KAMBREL\\Firma3\\"}});
    ASSERT_TRUE(reg.Init(inst.root(), inst.root(), s.prompter));
    EXPECT_EQ(reg.firmPath(1), absolute);
    EXPECT_FALSE(reg.isNetworkPath(1));
    EXPECT_TRUE(reg.isNetworkPath(2));
    EXPECT_TRUE(reg.firmPath(2).empty()); // not reachable from this machine
    EXPECT_TRUE(reg.firmPath(3).empty());
}

TEST(Registry, WithoutAListTheStartFolderIsTheFirm)
{
    Installation inst;
    const auto firm = inst.firm("Alone");
    Session s;
    MultiFirm reg;
    // Here the start folder is the firm itself and the root has no FCONFIG, so the list is made of
    // that one folder.
    ASSERT_TRUE(reg.Init(firm, inst.root(), s.prompter));
    EXPECT_EQ(reg.Br, 1);
    EXPECT_EQ(reg.firmPath(1), firm);

    std::filesystem::remove(firm / "ZDATA.DBC");
    EXPECT_FALSE(reg.Init(firm, inst.root(), s.prompter));
    EXPECT_EQ(s.prompter.last(),
              (Shown{Shown::Kind::Message, "КРАЙ!", std::string(MsgNoPayrollData), Icon::Stop, {}, {}}));
}

// Each test starts with three firms listed and Firma1 open: there is no CURFIRM.MEM, so Init()
// leaves DirData at 1. Position 3 is the firm that cannot be opened.
class Switching : public ::testing::Test {
protected:
    void SetUp() override
    {
        inst.firm("Firma1");
        inst.firm("Firma2");
        std::filesystem::create_directories(inst.root() / "Firma3"); // no ZDATA.DBC
        inst.firmList({{"Алфа", "Firma1\\"}, {"Бета", "Firma2\\"}, {"Гама", "Firma3\\"}});
        // A failed ASSERT in SetUp() also keeps the test body from running, so the tests can count
        // on an open firm.
        ASSERT_TRUE(reg.Init(inst.root(), inst.root(), s.prompter));
        s.z.firmFolder = reg.firmPath(reg.DirData);
        ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    }

    // Declared first and so destroyed last: the session lets go of its files before the temporary
    // folder is removed.
    Installation inst;
    Session s;
    MultiFirm reg;
    Host host;
};

TEST_F(Switching, TheChosenFirmIsRememberedAcrossRestarts)
{
    // The person and the unit belong to the firm being left, so the switch has to empty both.
    s.z.Egn = "7501010005";
    s.z.Par = "_1";
    EXPECT_EQ(reg.ChFirm(s.z, 2, host), SwitchResult::Switched);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"before", "startUp Firma2", "enableTree"}));
    EXPECT_EQ(reg.DirData, 2);
    EXPECT_EQ(reg.LastFirm, 1);
    EXPECT_EQ(s.z.firmFolder, inst.root() / "Firma2");
    EXPECT_TRUE(s.z.zdata && s.z.firmLock);
    EXPECT_EQ(s.z.Egn, "");
    EXPECT_EQ(s.z.Par, "");
    EXPECT_EQ(remembered(inst), 2);

    // Reopening the open firm makes it its own way back.
    EXPECT_EQ(reg.ChFirm(s.z, 2, host), SwitchResult::Switched);
    EXPECT_EQ(reg.LastFirm, 2);

    // A new object stands for a restarted program; CURFIRM.MEM is its only link with the switch
    // above.
    MultiFirm next;
    ASSERT_TRUE(next.Init(inst.root(), inst.root(), s.prompter));
    EXPECT_EQ(next.DirData, 2);
}

TEST_F(Switching, AFirmWithoutDataShowsWhyAndTheOpenFirmComesBack)
{
    EXPECT_EQ(reg.ChFirm(s.z, 3, host), SwitchResult::WentBack);
    EXPECT_EQ(s.prompter.last(),
              (Shown{Shown::Kind::Message, "КРАЙ!", std::string(MsgNoPayrollData), Icon::Stop, {}, {}}));
    // Two rounds in one call: the failed start of Firma3, then Firma1 again. The tree is enabled
    // once, after the start that succeeded.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"before", "startUp Firma3", "before", "startUp Firma1", "enableTree"}));
    EXPECT_EQ(reg.DirData, 1);
    // The failed attempt does not count as a firm to go back to, so this stays as it was before
    // the call.
    EXPECT_EQ(reg.LastFirm, 0);
    EXPECT_EQ(s.z.firmFolder, inst.root() / "Firma1");
    EXPECT_TRUE(s.z.zdata);
    EXPECT_EQ(remembered(inst), 1);

    EXPECT_EQ(reg.ChFirm(s.z, 2, host), SwitchResult::Switched);
    EXPECT_EQ(reg.LastFirm, 1);
}

TEST_F(Switching, AFirmHeldAloneByAnotherUserIsNotOpened)
{
    // The firm lock alone is enough to keep others out, so no tables are named. `other` lives to
    // the end of the test and holds Firma2 all that time.
    OtherUser other(inst.root() / "Firma2", {}, OtherUser::Hold::FirmExclusive);
    EXPECT_EQ(reg.ChFirm(s.z, 2, host), SwitchResult::WentBack);
    EXPECT_EQ(s.prompter.last().text, MsgFirmInUse);
    EXPECT_EQ(reg.DirData, 1);

    // The open firm's database taken alone by another user meanwhile (a
    // restore): neither firm can be opened, and the program ends.
    kb::dbf::OpenOptions alone;
    alone.access = kb::dbf::Access::Exclusive;
    // The session must give up its own shared hold first, or the exclusive open below could not
    // succeed.
    closeFirm(s.z);
    auto held = kb::dbf::Database::open(inst.root() / "Firma1" / "ZDATA.DBC", alone);
    // The firm asked for and the firm to go back to are the same one, position 1, so there is
    // nothing left to fall back on.
    EXPECT_EQ(reg.ChFirm(s.z, 1, host), SwitchResult::EndProgram);
    EXPECT_FALSE(s.z.zdata);
}

TEST_F(Switching, DeletingRemovesOnlyTheChosenRow)
{
    // A second firm of the same name in another folder.
    inst.firm("Firma4");
    // The new row comes last in the table, so the rows are Алфа, Бета, Гама, Бета. Sorted, the two
    // named Бета are 2 (Firma2) and 3 (Firma4), and a deletion by name alone could hit the wrong
    // one.
    addRows(inst.root(), "FCONFIG", {{{"frmname", data::Value("Бета")}, {"work_path", data::Value("Firma4\\")}}});
    remember(inst, 1);
    ASSERT_TRUE(reg.Init(inst.root(), inst.root(), s.prompter));
    ASSERT_EQ(reg.Firms, (std::vector<std::string>{"Алфа", "Бета", "Бета", "Гама"}));
    // Set by hand, without a switch, to put both positions behind the row that is going to be
    // deleted.
    reg.DirData = 3; // the second Бета is open
    reg.LastFirm = 4;

    s.prompter.script({Answer::Yes, Answer::Yes});
    // With position 2 gone, the later ones move up by one: DirData goes from 3 to 2 and LastFirm
    // from 4 to 3, so both still mean the same firms.
    EXPECT_TRUE(reg.deleteFirm(2, s.prompter));
    EXPECT_EQ(s.prompter.shown().size(), 2u);
    EXPECT_EQ(s.prompter.shown()[0].text, std::string(AskDeleteFirm1) + "Бета" + std::string(AskDeleteFirm1End));
    EXPECT_EQ(s.prompter.shown()[1].text, AskDeleteFirm2);
    EXPECT_EQ(s.prompter.shown()[1].title, TitleDeleteFirm);
    EXPECT_EQ(s.prompter.shown()[1].defaultAnswer, Answer::No);

    EXPECT_EQ(reg.Firms, (std::vector<std::string>{"Алфа", "Бета", "Гама"}));
    EXPECT_EQ(reg.firmPath(2), inst.root() / "Firma4");
    EXPECT_EQ(reg.DirData, 2); // still the open firm
    EXPECT_EQ(reg.LastFirm, 3);
    // These rows come in table order, not sorted by name, which is why Firma3 stands before
    // Firma4.
    const auto list = rows(inst.root(), "FCONFIG");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(text(list[0], "work_path"), "Firma1\\");
    EXPECT_EQ(text(list[1], "work_path"), "Firma3\\");
    EXPECT_EQ(text(list[2], "work_path"), "Firma4\\"); // the other Бета stays
    // A saved position counts in the old list, so the file goes when a row does.
    EXPECT_FALSE(std::filesystem::exists(inst.root() / "CURFIRM.MEM"));
    // Deleting takes the firm off the list; its folder and data stay on disk.
    EXPECT_TRUE(std::filesystem::exists(inst.root() / "Firma2" / "ZDATA.DBC"));
}

TEST_F(Switching, DeletingIsRefusedForTheOpenFirmAndTheOnlyOne)
{
    s.prompter.clear();
    EXPECT_FALSE(reg.deleteFirm(1, s.prompter));
    EXPECT_EQ(s.prompter.last().text, MsgDeleteOpenFirm);

    // The second question answered with No leaves the registry and the table as they were.
    s.prompter.script({Answer::Yes, Answer::No});
    EXPECT_FALSE(reg.deleteFirm(2, s.prompter));
    EXPECT_EQ(reg.Br, 3);
    EXPECT_EQ(rows(inst.root(), "FCONFIG").size(), 3u);

    // Two answers for each of the two deletions. Position 3 goes before 2, so neither number
    // shifts in between.
    s.prompter.script({Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes});
    EXPECT_TRUE(reg.deleteFirm(3, s.prompter));
    EXPECT_TRUE(reg.deleteFirm(2, s.prompter));
    EXPECT_FALSE(reg.deleteFirm(1, s.prompter));
    // Firm 1 is both the open one and the last one here; the message about the last firm is the
    // one shown.
    EXPECT_EQ(s.prompter.last().text, MsgDeleteLastFirm);
    EXPECT_EQ(reg.Br, 1);
}

TEST(FirmOpen, HeldByAnotherGoesByTheErrorsKindNotItsText)
{
    using kb::dbf::DbfError;
    EXPECT_TRUE(heldByAnother(DbfError("Таблицата T.DBF е заета.", DbfError::Kind::HeldByAnother)));
    // Made without a kind, this error is not taken for a held table, although its text says just
    // that.
    EXPECT_FALSE(heldByAnother(DbfError("Таблицата T.DBF се използва от друг потребител.")));
}

TEST(FirmOpen, RemovesTheTemporaryFilesOfEndedWriters)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    // A child that ends at once gives a process number that was real and is no longer running. It
    // has to be waited for, because an ended child still counts as a process until then.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string mine = std::to_string(::getpid());
    // Both kinds of name carry the writer's process number. The files with this process's own
    // number must survive, as their writer is still running.
    for (const std::string& name : {"ZMESIZM.DBF.~kb" + dead + "_1", ".UPGFILL.MEM.tmp" + dead + "-0",
                                    "ZMESIZM.DBF.~kb" + mine + "_2", ".UPGFILL.MEM.tmp" + mine + "-3"})
        std::ofstream(firm / name) << "0123456789";
    Session s;
    s.z.firmFolder = firm;
    ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    EXPECT_FALSE(std::filesystem::exists(firm / ("ZMESIZM.DBF.~kb" + dead + "_1")));
    EXPECT_FALSE(std::filesystem::exists(firm / (".UPGFILL.MEM.tmp" + dead + "-0")));
    EXPECT_TRUE(std::filesystem::exists(firm / ("ZMESIZM.DBF.~kb" + mine + "_2")));
    EXPECT_TRUE(std::filesystem::exists(firm / (".UPGFILL.MEM.tmp" + mine + "-3")));
    EXPECT_TRUE(s.prompter.shown().empty());
}

TEST(FirmOpen, ADamagedTableIsReportedAndRepairedOnlyWhenTheUserAgrees)
{
    using ::testing::HasSubstr;
    Installation inst;
    const auto firm = inst.firm("Firma1");
    const auto path = firm / "ZEXTRA.DBF";
    std::uintmax_t cut = 0;
    {
        auto t = kb::dbf::Table::create(path, {kb::dbf::FieldDef::C("EGN", 10)});
        for (const char* v : {"r1", "r2", "r3"})
            t.append({std::string(v)});
        // A row takes 11 bytes, the deletion flag and 10 for EGN. Cutting 6 bytes off the end
        // leaves 6 of the third row's 11, so two rows are whole.
        cut = std::filesystem::file_size(path) - 6; // the end mark and 5 bytes of the third row
    }
    std::filesystem::resize_file(path, cut);

    Session s;
    s.z.firmFolder = firm;
    s.prompter.script({Answer::No});
    // Refusing the repair does not stop the firm from opening, and the file keeps its cut size.
    ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    ASSERT_EQ(s.prompter.shown().size(), 1u);
    const auto& asked = s.prompter.shown()[0];
    EXPECT_EQ(asked.kind, Shown::Kind::Question);
    EXPECT_EQ(asked.defaultAnswer, Answer::No);
    EXPECT_THAT(asked.text, HasSubstr("ZEXTRA.DBF"));
    EXPECT_THAT(asked.text, HasSubstr("2 цели записа"));
    EXPECT_THAT(asked.text, HasSubstr(std::string(AskRepairTable)));
    EXPECT_EQ(std::filesystem::file_size(path), cut);

    s.prompter.clear();
    s.prompter.script({Answer::Yes});
    ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    EXPECT_EQ(s.prompter.last(), (Shown{Shown::Kind::Message, std::string(TitleAttention),
                                        "Таблицата ZEXTRA.DBF е поправена. Повреденият файл е запазен като "
                                        "ZEXTRA.DBF.bad.",
                                        Icon::Information, {}, {}}));
    // The damaged file is kept beside the repaired one at the size it had.
    EXPECT_EQ(std::filesystem::file_size(firm / "ZEXTRA.DBF.bad"), cut);
    auto t = kb::dbf::Table::open(path);
    EXPECT_FALSE(t.damage().has_value());
    EXPECT_EQ(t.readLiveRows().size(), 2u);

    // After the repair a further opening has nothing to ask.
    s.prompter.clear();
    ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    EXPECT_TRUE(s.prompter.shown().empty());
}

TEST(FirmOpen, ASettingsTableWithNoRowIsRefused)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    {
        // Deleting a DBF row only marks it; pack() takes the marked rows out of the file, and the
        // table is opened exclusively for that.
        auto t = kb::dbf::Table::open(*paths::findFile(firm, "ZCNFG.DBF"), {kb::dbf::Access::Exclusive, false, {}, {}});
        for (const auto& row : t.readLiveRows())
            t.remove(row.recno());
        t.pack();
    }
    Session s;
    s.z.firmFolder = firm;
    EXPECT_EQ(openFirm(s.z), FirmOpen::Broken);
    EXPECT_NE(s.prompter.last().text.find("повредена: няма нито един запис"), std::string::npos) << s.prompter.last().text;
    EXPECT_FALSE(s.z.zdata) << "the firm is not opened";
}

TEST(FirmOpen, AFolderWhoseLocksDoNotExcludeIsWarnedOfOnce)
{
    Installation inst;
    const auto firm = inst.firm("Firma1");
    // Here the locks do exclude, and the check leaves nothing behind.
    EXPECT_TRUE(kb::dbf::locksExclude(firm));
    for (const auto& e : std::filesystem::directory_iterator(firm))
        EXPECT_EQ(e.path().filename().string().find(".kblockcheck"), std::string::npos);

    // A share mounted without them.
    setLockCheck([](const std::filesystem::path&) { return false; });
    Session s;
    s.z.firmFolder = firm;
    ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    ASSERT_EQ(s.prompter.shown().size(), 1u);
    EXPECT_EQ(s.prompter.last().text, MsgLocksDoNotExclude);
    // The same session opens the same folder again, and the count of messages stays at 1.
    ASSERT_EQ(openFirm(s.z), FirmOpen::Opened);
    EXPECT_EQ(s.prompter.shown().size(), 1u) << "said once";
    // The replaced check would outlast this test, so the real one is put back for those that run
    // after it in this process.
    setLockCheck(kb::dbf::locksExclude);
}

} // namespace
} // namespace kb::frame::test
