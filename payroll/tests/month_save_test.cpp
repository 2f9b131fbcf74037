// The pay sheet's save and reload on real tables of a firm made from the
// template: what each call stores, what it must leave alone, and the
// refusals that store nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/users.h"
#include "frame/zpbl.h"
#include "payroll/messages.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;
namespace fs = std::filesystem;

Period december(int year = 2026)
{
    Period p = december2026();
    if (year != 2026) {
        // For another year the ready-made period is thrown away and one is built from the defaults
        // with just year and month, so nothing particular to 2026 is carried over.
        p = Period();
        p.year = year;
        p.month = 12;
    }
    return p;
}

// The page as the save sees it: the boxes and the count of reloads.
class Sheet final : public PaySheetHost {
public:
    // Tests change this to play the user typing in a box. The save takes the percentages from here
    // and not from the sheet, so a change in one does not reach the other by itself.
    SheetPercents shown;
    int reloads = 0;
    SheetPercents boxes() const override { return shown; }
    void reloaded() override { ++reloads; }
};

Person employee(std::string egn = "8001010000", std::string parent = "_1")
{
    Person p;
    p.egn = std::move(egn);
    p.parent = std::move(parent);
    p.specG = 0;
    p.percents = percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return p;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> files(const fs::path& folder)
{
    // Keyed by file name, so comparing two results reveals a file that was added or removed as
    // well as one whose bytes changed. Subfolders are left out.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return out;
}

class Save : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
    }
    // A firm with the persons stored, the cursor built and the first selected.
    Firm& open(const std::vector<Person>& persons, const Period& period = december())
    {
        m_firm = Firm::withPersons(persons, period);
        // The boxes begin with the loaded percentages. Without this a save would store the default
        // values of SheetPercents over the person's own.
        m_sheet.shown = SheetPercents::of(m_firm->sm());
        return *m_firm;
    }
    data::Record stored(const std::string& egn = "8001010000", const std::string& parent = "_1",
                        std::string_view table = "zMesIzm")
    {
        return m_firm->storedRow(egn, parent, table);
    }
    data::Record configuration()
    {
        auto t = data::openTable(m_firm->folder(), "zCnfg");
        return data::readRows(t).front().record;
    }
    // As the firm data or another user's save writes it; `reread` as the
    // start-up reads it into oOb.
    void setConfiguration(const data::Changes& c, bool reread = true)
    {
        auto t = data::openTable(m_firm->folder(), "zCnfg");
        data::replaceFields(t, data::readRows(t).front().recno, c);
        // The table is closed before Init() reads the configuration again. With `reread` off the
        // session keeps its older values, which is how a test plays another user's write.
        t.close();
        if (reread)
            m_firm->z().oOb->Init();
    }
    std::vector<std::string> shown() const
    {
        // Collects every message shown so far, not just those of the last call, so a test that
        // looks for the newest takes back().
        std::vector<std::string> out;
        for (const auto& m : m_firm->prompter.shown())
            out.push_back(m.text);
        return out;
    }

    std::unique_ptr<Firm> m_firm;
    Sheet m_sheet;
};

TEST_F(Save, TheBoxesPercentagesAreStoredAndTheReloadComputesWithThem)
{
    Firm& f = open({employee()});
    // One box is changed and the others are left, so the checks below can show that both the
    // edited and the untouched percentages are stored.
    m_sheet.shown.ProcZzo = 9;
    MonthStore store(f.z(), &m_sheet);
    ASSERT_EQ(store.save(), SaveResult::Saved);
    EXPECT_EQ(stored().get("ProcZzo").asNumber(), 9);
    EXPECT_EQ(stored().get("ProcFrz").asNumber(), 14.8) << "an unchanged box stores what it shows";
    EXPECT_EQ(m_sheet.reloads, 1);
    // ' 55' at 9 x 40 % = 3.6 % of 2000.00.
    EXPECT_NEAR(f.sm().Aku[static_cast<std::size_t>(f.sm().Item_Aku(" 55") - 1)].amount(), 72.00, 0.0005);
    EXPECT_FALSE(configuration().get("c_Prik").asLogical());
    // The checks after the save warn of the health percent that differs from the statutory one.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_NE(shown().front().find("- грешен процент за параграф 561111"), std::string::npos) << shown().front();
}

TEST_F(Save, TheGuaranteeFundIsStoredAsZeroBefore2005)
{
    // The same 0.1 stands in the box in both years. 2004 stores it as 0 and 2005 stores it as
    // typed, so the limit lies between them.
    const std::pair<int, double> cases[] = {{2004, 0.0}, {2005, 0.1}};
    for (const auto& [year, want] : cases) {
        SCOPED_TRACE(year);
        Person p = employee();
        p.percents = percents2007();
        Firm& f = open({p}, december(year));
        m_sheet.shown.ProcGvrs = 0.1;
        ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(), SaveResult::Saved);
        EXPECT_EQ(stored().get("ProcGvrs").asNumber(), want);
    }
}

TEST_F(Save, TheLaterCardAccountIsStoredAndWithoutOneTheStoredStays)
{
    struct Case {
        const char* what;
        std::vector<Line> cards;
        const char* account;
    };
    const Case cases[] = {
        {"two card transfers", {line("975", {{5, Value("BG80BNBG96611020345678")}}),
                                line("987", {{5, Value("BG18RZBB91550123456789")}})},
         "BG18RZBB91550123456789"},
        {"none", {}, "BG00OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Person p = employee();
        // An account stored beforehand. With no transfer line on the sheet the save must leave it;
        // with two, the one later in the list replaces it.
        p.month = {{"zmBanka", Value("BG00OLD")}};
        for (const Line& l : c.cards)
            p.aku.push_back(l);
        Firm& f = open({p});
        ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(), SaveResult::Saved);
        EXPECT_EQ(text::trim(stored().get("zmBanka").asText()), c.account);
    }
}

TEST_F(Save, ChildDataIsDeletedInsertedOrLeftAlone)
{
    struct Case {
        const char* what;
        bool existing;
        double sum6;
        bool lPrk;
        std::size_t rows;
        // Suma6 is 30 in a row that existed before, so 30 here means it was not touched and 50
        // means the sheet's sum was written. With 0 rows the value is not checked.
        double stored;
    };
    const Case cases[] = {
        {"all sums 0: the row goes", true, 0, false, 0, 0},
        {"a sum and no row: one is added", false, 50, false, 1, 50},
        {"a sum and a row: it is updated", true, 50, false, 1, 50},
        {"the programmatic save leaves it", true, 0, true, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Firm& f = open({employee()});
        if (c.existing) {
            auto t = data::openTable(f.folder(), "zSpd");
            data::Record r(data::fieldsOf(t));
            r.set("zsParent", Value("_1"));
            r.set("Egn", Value("8001010000"));
            r.set("Suma6", Value(30.0));
            data::appendRecord(t, r);
        }
        // The row was added behind the sheet's back, so the employment is selected again to load
        // it. The sum is set after that, because selecting would replace it.
        f.select("8001010000", "_1");
        f.sm().SumCl6 = c.sum6;
        // The flag decides about an emptied sum: without it a row whose sums are all 0 is deleted,
        // with it the row stays with its 30.
        ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(c.lPrk), SaveResult::Saved);
        auto t = data::openTable(f.folder(), "zSpd");
        const auto rows = data::readRows(t);
        ASSERT_EQ(rows.size(), c.rows);
        if (!rows.empty())
            EXPECT_EQ(rows.front().record.get("Suma6").asNumber(), c.stored);
    }
}

TEST_F(Save, ContractCountersRiseToTheSheetAndGoBackOnlyWhileStillTheLast)
{
    struct Case {
        const char* what;
        std::string sheetNumber; // GrDogN of the sheet
        int givenBack;           // counters given back on the sheet (a removed line)
        double storedMeanwhile;  // what another user stored after the load; 0: nothing
        double want;
    };
    const Case cases[] = {
        {"12 over 10", "12", 0, 0, 12},
        {"a lower number leaves it", "8", 0, 0, 10},
        {"a removed last contract gives it back", "", 1, 0, 9},
        {"not when another user issued one meanwhile", "", 1, 11, 11},
        {"another user's higher number stays", "", 0, 13, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Firm& f = open({employee()});
        setConfiguration({{"c_GrDog", Value(10.0)}, {"c_GrSka", Value(10.0)}, {"c_Prik", Value(true)}});
        // The store has to be made before the counter is lowered, because it keeps the counters as
        // loaded to judge by at the save.
        MonthStore store(f.z(), &m_sheet);
        f.z().oOb->GrDog -= c.givenBack;
        f.sm().GrDogN = c.sheetNumber;
        // Written without a reread, so the session still believes the last number is 10 and the
        // save must look at the table to notice the new one.
        if (c.storedMeanwhile != 0)
            setConfiguration({{"c_GrDog", Value(c.storedMeanwhile)}}, false);
        ASSERT_EQ(store.save(), SaveResult::Saved);
        // Giving one back turns 10 into 9 just while the table still says 10. With 11 stored
        // meanwhile the 11 stays, or a number already issued would be given out twice.
        EXPECT_EQ(configuration().get("c_GrDog").asNumber(), c.want);
        EXPECT_EQ(configuration().get("c_GrSka").asNumber(), 10);
        EXPECT_FALSE(configuration().get("c_Prik").asLogical());
        // The counter in memory must follow the stored one, or the next contract on this sheet
        // would be numbered from an old value.
        EXPECT_EQ(f.z().oOb->GrDog, static_cast<long long>(c.want));
    }
}

TEST_F(Save, TheReloadPutsTheCountersBackAsLoaded)
{
    Firm& f = open({employee()});
    setConfiguration({{"c_GrDog", Value(10.0)}});
    MonthStore store(f.z(), &m_sheet);
    f.z().oOb->GrDog = 9; // a removed civil-contract line, then "Отказ"
    store.reload();
    EXPECT_EQ(f.z().oOb->GrDog, 10);
    // Saving after the reload stores 10. The lowered 9 must not survive the cancel and reach the
    // table later.
    ASSERT_EQ(store.save(), SaveResult::Saved);
    EXPECT_EQ(configuration().get("c_GrDog").asNumber(), 10);
}

TEST_F(Save, ARefusedSaveStoresNothing)
{
    struct Case {
        const char* what;
        std::function<void(Firm&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"barred from saving monthly changes",
         [](Firm& f) {
             f.z().FullDos = false;
             f.z().wrDosPot = {"ZZMI"};
         },
         std::string(frame::MsgNoRights)},
        {"no row of the month",
         [](Firm& f) {
             // Takes the month's row away after the sheet was loaded, so the save finds nothing to
             // replace and must not add a new row.
             auto t = data::openTable(f.folder(), "zMesIzm");
             t.remove(data::readRows(t).front().recno);
         },
         std::string(MsgNoMonthRow)},
        {"more items than the string holds",
         [](Firm& f) {
             for (int i = 0; i < 25; ++i)
                 f.sm().Akn.push_back(line("050", {{5, Value(1.0)}}));
         },
         std::string(MsgTooManyItems)},
        // zCnfg is written first, so it is put back.
        {"the month's row fails to write", [](Firm&) {}, "не могат да бъдат записани"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Firm& f = open({employee()});
        setConfiguration({{"c_Prik", Value(true)}});
        c.arrange(f);
        m_sheet.shown.ProcZzo = 9;
        // Every case gets the writer, but it is armed in the last one alone. The others have to
        // refuse by themselves.
        auto io = std::make_shared<FailingWrites>();
        io->name = "ZMESIZM";
        io->armed = std::string(c.what) == "the month's row fails to write";
        // Taken after the arrangement, since some cases change the tables there. Comparing the
        // whole folder also catches a write to a table that no one would think to check.
        const auto before = files(f.folder());
        EXPECT_EQ(MonthStore(f.z(), &m_sheet, io).save(), SaveResult::Refused);
        EXPECT_EQ(files(f.folder()), before);
        ASSERT_FALSE(shown().empty());
        EXPECT_NE(shown().back().find(c.message), std::string::npos) << shown().back();
        EXPECT_EQ(m_sheet.reloads, 0);
        EXPECT_TRUE(f.z().oOb->Prik);
    }
}

TEST_F(Save, AnotherProcesssSaveInBetweenIsNotOverwritten)
{
    Firm& f = open({employee()});
    // Another user stores the month while this sheet is open.
    const pid_t child = ::fork();
    if (child == 0) {
        int rc = 1;
        // No exception may escape in the child, or it would go on as a second copy of the test
        // run. A failure leaves rc at 1, and _exit ends the child without running the parent's
        // cleanup.
        try {
            auto t = data::openTable(f.folder(), "zMesIzm");
            data::replaceFields(t, data::readRows(t).front().recno, {{"ProcZzo", Value(7.0)}});
            rc = 0;
        } catch (...) {
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    MonthStore store(f.z(), &m_sheet);
    EXPECT_EQ(store.save(), SaveResult::Refused);
    EXPECT_EQ(shown().back(), MsgStoredMeanwhile);
    EXPECT_EQ(stored().get("ProcZzo").asNumber(), 7);
    // "Отказ" shows the other save, and then the sheet saves.
    store.reload();
    EXPECT_EQ(f.sm().ProcZzo, 7);
    // The boxes still show the percentages from before the reload. Saving without this line would
    // write the old 8 back over the other user's 7.
    m_sheet.shown = SheetPercents::of(f.sm());
    EXPECT_EQ(store.save(), SaveResult::Saved);
    // After a save the store must compare with the row it has just written. Comparing with the row
    // first loaded would make it refuse its own change.
    EXPECT_EQ(store.save(), SaveResult::Saved) << "a second save compares with what the first stored";
}

TEST_F(Save, RealSalaryIsKeptWhileTheClientPageHasItsTable)
{
    for (bool withTable : {false, true}) {
        SCOPED_TRACE(withTable);
        Person p = employee();
        p.month = {{"RealZapl", Value(1234.56)}};
        Firm& f = open({p});
        if (withTable)
            kb::dbf::Table::create(f.folder() / "ZVEDKOM.DBF", {kb::dbf::FieldDef::C("Egn", 10)}).close();
        ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(), SaveResult::Saved);
        // Chisto is 0 unless a formula sets it.
        EXPECT_EQ(stored().get("RealZapl").asNumber(), withTable ? 1234.56 : 0.0);
    }
}

TEST_F(Save, EmploymentsOfOnePersonInAUnitAndItsSubUnitStayApart)
{
    Person second = employee("8001010000", "_21");
    // A different base pay makes the second row differ from the first, so a save that wrote to
    // both would show in the comparison of whole records.
    second.osnZap = 1000;
    Firm& f = open({employee("8001010000", "_2"), second});
    const data::Record other = stored("8001010000", "_21");
    m_sheet.shown.ProcZzo = 9;
    ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(), SaveResult::Saved);
    EXPECT_EQ(stored("8001010000", "_2").get("ProcZzo").asNumber(), 9);
    EXPECT_EQ(stored("8001010000", "_21"), other);
}

TEST_F(Save, TheSnapshotVariantWritesOnlyItsMonth)
{
    Firm& f = open({employee()});
    // October is stored first and is therefore row 0 below, November row 1. The extra month proves
    // that the save picks its row by year and month and not by person alone.
    f.storeSnapshot(employee(), 2026, 10);
    f.storeSnapshot(employee(), 2026, 11);
    auto rows = [&] {
        auto t = data::openTable(f.folder(), "AllPerson");
        std::vector<data::Record> out;
        for (data::Row& r : data::readRows(t))
            out.push_back(std::move(r.record));
        return out;
    };
    const auto before = rows();
    const data::Record month = stored();
    f.sm().Akn.push_back(line("050", {{5, Value(100.0)}}));
    f.sm().SumA();
    // The store is made without a sheet to ask for boxes or to tell of a reload, and is given the
    // month to write to.
    ASSERT_EQ(MonthStore(f.z()).save(true, SnapshotMonth{2026, 11}, false), SaveResult::Saved);
    const auto after = rows();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(text::trimRight(after[1].get("VhodPera").asText()), "001050 50 52 55 58 60");
    EXPECT_EQ(stored(), month) << "the month record is not the target";
}

TEST_F(Save, TheReloadAfterSeveralEditsGivesTheStoredMonthBack)
{
    Firm& f = open({employee()});
    ObstSum& sm = f.sm();
    // Packed before any edit, this is the form in which the lines are stored, so one comparison
    // after the reload covers all accruals and deductions.
    const StoredItems items = sm.packItems().stored;
    const double net = sm.NachisSt - sm.UdrSt;
    sm.Akn.push_back(line("050", {{5, Value(300.0)}}));
    sm.ProcZzo = 10;
    sm.OsigDoh = "changed";
    m_sheet.shown.ProcFrz = 1;
    // The totals are recomputed with the edits before the reload, so getting the old net pay back
    // proves that the reload computes again and does not just restore the lines.
    sm.SumA();
    MonthStore(f.z(), &m_sheet).reload();
    EXPECT_EQ(sm.packItems().stored, items);
    EXPECT_EQ(sm.ProcZzo, 8);
    EXPECT_EQ(text::trimRight(sm.OsigDoh), text::trimRight((*f.z().wzPerson)[0].get("OsigDoh").asText()));
    EXPECT_NEAR(sm.NachisSt - sm.UdrSt, net, 0.0005);
    EXPECT_EQ(m_sheet.reloads, 1);
}

TEST_F(Save, ALeaverWithANextMonthAdvanceIsRemindedAfterTheSave)
{
    struct Case {
        const char* what;
        Date left;
        double advance;
        bool warned;
    };
    const Case cases[] = {
        {"left this month with an advance", ymd(2026, 12, 18), 200, true},
        {"left this month without one", ymd(2026, 12, 18), 0, false},
        {"leaves next month", ymd(2027, 1, 15), 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Person p = employee();
        p.nap = c.left;
        // The '060' line is there in all three cases, also with an advance of 0, so the reminder
        // depends on the amount and not on the line being present.
        p.aku.push_back(line("060", {{5, Value(c.advance)}}));
        Firm& f = open({p});
        ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(), SaveResult::Saved);
        // The reminder is expected as the last message, after any others the checks show. The test
        // for an empty list guards back().
        EXPECT_EQ(!shown().empty() && shown().back() == MsgAdvanceAfterLeaving, c.warned);
        EXPECT_EQ(m_sheet.reloads, 1) << "stored all the same";
        // The sheet outlives the loop's firms, so its count is reset by hand for the check on the
        // next case.
        m_sheet.reloads = 0;
    }
}

// The paid-by-days rule reads the month's lines: a '001' just added with a
// 3-day leave is a month of 20 - 3 = 17 worked days before the save as after.
TEST_F(Save, BasePayAddedWithAShortLeaveComputesAsItWillBeStored)
{
    Person p = employee();
    // The stored month has no accrual at all. If the rule read the stored lines instead of those
    // on the sheet, it would miss the base pay just added.
    p.akn = {};
    Firm& f = open({p});
    ObstSum& sm = f.sm();
    sm.Akn = {line("001"), absence("020", 3, ymd(2026, 12, 14), ymd(2026, 12, 16), {{7, Value(100.0)}})};
    // The list was assigned directly, so its count is set to match before the sums are computed.
    sm.Broj_N = 2;
    sm.SumA();
    EXPECT_EQ(sm.OtrabDni, 17);
    const double gross = sm.NachisSt;
    // The save reloads the month from the tables and computes it afresh, so equal days and gross
    // afterwards mean that both computations read the same lines.
    ASSERT_EQ(MonthStore(f.z(), &m_sheet).save(), SaveResult::Saved);
    EXPECT_EQ(sm.OtrabDni, 17);
    EXPECT_NEAR(sm.NachisSt, gross, 0.0005);
    EXPECT_EQ(stored().get("OtrabDni").asNumber(), 17);
}

} // namespace
} // namespace kb::payroll::test
