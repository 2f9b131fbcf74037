// The previous-month correction on real tables of a firm made from the
// template: December 2026 is the current month, November 2026 is closed and
// its snapshot row is in AllPerson. The employment's base pay is 2100.00 in
// both months and nothing else is accrued, so November's daily rate is
// 2100 / 21 = 100.00: each working day of an unpaid leave there takes 100.00
// from the base pay, the taxable accruals and the insurable incomes.
// November 2026 has its working days on the 25th, 26th, 27th and 30th of the
// last week.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "data/table_access.h"
#include "frame/users.h"
#include "frame/zpbl.h"
#include "payroll/messages.h"
#include "payroll/month_correction.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/dbf/io.h"
#include "platform/text.h"

namespace kb::payroll::test {
namespace {

using data::Value;
namespace fs = std::filesystem;

// All employments and snapshots in these tests share this one number, so load() can select by it
// without a parameter.
constexpr const char* Egn = "8001010000";

// The stored month and its snapshot are both built from this person, so they start out equal and a
// correction has nothing to book except what the absence changes.
Person employee()
{
    Person p;
    p.egn = Egn;
    p.osnZap = 2100;
    p.specG = 0;
    p.percents = percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 58"), line(" 60")};
    return p;
}

// The members are public because the last test's case lambdas receive a Correction&. Protected
// members could not be reached through a reference to the base class from the derived test class.
class Correction : public ::testing::Test {
public:
    // Tests with a table of cases call this again for each case to get a fresh firm, so it has to
    // replace whatever the previous case left.
    void SetUp() override
    {
        if (Firm::builtTemplate().empty())
            GTEST_SKIP() << "the build made no template firm";
        m_firm = std::make_unique<Firm>(december2026());
        m_firm->useTemplate(Firm::builtTemplate());
        m_firm->open();
    }
    // The current month and November's snapshot stored, the sheet loaded.
    void store(const Person& current, const std::vector<Person>& snapshots = {employee()})
    {
        m_firm->storePerson(current);
        for (const Person& s : snapshots)
            m_firm->storeSnapshot(s, 2026, 11);
        // Comes after all the rows are stored, because the cursor is built from the tables and
        // would miss later changes.
        load();
    }
    void load()
    {
        m_firm->buildCursor();
        // A failed ASSERT leaves this helper and not the calling test, which goes on with no
        // employment selected.
        ASSERT_TRUE(m_firm->select(Egn, "_1"));
    }
    ObstSum& sm() { return m_firm->sm(); }

    // An absence added on the sheet and corrected, as the item editor's OK does.
    CorrectionResult add(Line absenceLine)
    {
        // The dates are read from columns 9 and 10 before the line is moved into the list.
        // Swapping these two statements would read a moved-from line.
        PendingAbsence pending{absenceLine.code(), absenceLine.date(9), absenceLine.date(10)};
        sm().Akn.push_back(std::move(absenceLine));
        sm().Broj_N = static_cast<int>(sm().Akn.size());
        // An empty position means an added absence, while remove() passes the position of the line
        // to take out. m_io is null unless a test has put in failing writes.
        const CorrectionResult r = AddKorMO(m_firm->z(), pending, std::nullopt, m_io);
        // Reloading makes the later checks see what was written to the tables and not what the
        // call left in memory.
        load();
        return r;
    }
    CorrectionResult remove(std::string_view code, Date from)
    {
        int at = 0;
        for (std::size_t i = 0; i < sm().Akn.size(); ++i)
            if (sm().Akn[i].code() == code && sm().Akn[i].date(9) == from)
                at = static_cast<int>(i) + 1;
        EXPECT_GT(at, 0);
        PendingAbsence none;
        const CorrectionResult r = AddKorMO(m_firm->z(), none, at, m_io);
        load();
        return r;
    }

    // The stored rows, and November's month as its items read.
    data::Record monthRow()
    {
        auto t = data::openTable(m_firm->folder(), "zMesIzm");
        return data::readRows(t).front().record;
    }
    std::vector<data::Record> snapshotRows()
    {
        auto t = data::openTable(m_firm->folder(), "AllPerson");
        std::vector<data::Record> out;
        for (data::Row& r : data::readRows(t))
            out.push_back(std::move(r.record));
        return out;
    }
    Unpacked november(std::size_t row = 0)
    {
        // Rows are counted in table order whatever their month, so a test with a single snapshot
        // of another month can use this too. at() throws when the row is missing.
        const data::Record r = snapshotRows().at(row);
        StoredItems s;
        s.Broj_N = static_cast<int>(r.get("Broj_N").asNumber());
        s.Broj_U = static_cast<int>(r.get("Broj_U").asNumber());
        s.VhodPera = r.get("VhodPera").asText();
        s.PeraDatN = r.get("PeraDatN").asText();
        s.PeraDtN1 = r.get("PeraDtN1").asText();
        s.PeraDatU = r.get("PeraDatU").asText();
        s.PeraDtU1 = r.get("PeraDtU1").asText();
        // The packed strings are cut up with the current sheet's layouts, which therefore have to
        // fit the snapshot's items as well.
        return unpackItems(s, sm().layouts());
    }
    // The '990' line of the current month as stored and computed; null when none.
    const Line* correction()
    {
        // Item_Akn gives a 1-based position and 0 when the code is absent. The pointer refers into
        // the sheet's list, so fetch it again after add(), remove() or load().
        const int i = sm().Item_Akn("990");
        return i > 0 ? &sm().Akn[static_cast<std::size_t>(i - 1)] : nullptr;
    }
    // The string holds three characters for each line, accruals before deductions, so one
    // comparison checks which lines are stored and in what order.
    std::string codes() { return std::string(text::trimRight(monthRow().get("VhodPera").asText())); }

    std::unique_ptr<Firm> m_firm;
    std::shared_ptr<FailingWrites> m_io;
};

// The day count covers the current month alone, although the dates may begin in the month before.
// The days there are left for the correction to count.
Line unpaid(Date from, Date to, int daysInDecember, const char* code = "030")
{
    return absence(code, daysInDecember, from, to);
}

TEST_F(Correction, AnAbsenceFromThe25thToThe5thChangesNovemberAndBooksTheDifference)
{
    store(employee());
    ASSERT_TRUE(CheckOtsMM(m_firm->z(), ymd(2026, 11, 25), m_firm->z().oOb->BegDat, Egn, "_1"));
    // 1 to 4 December are the 4 working days of the current month; the 5th is a Saturday.
    ASSERT_EQ(add(unpaid(ymd(2026, 11, 25), ymd(2026, 12, 5), 4)), CorrectionResult::Booked);

    // November: a copy of the line with its 4 working days there; 001 = 17 x 100.00.
    const Unpacked nov = november();
    ASSERT_EQ(nov.error, "");
    ASSERT_EQ(nov.Akn.size(), 2u);
    EXPECT_EQ(nov.Akn[1].code(), "030");
    EXPECT_EQ(nov.Akn[1].number(8), 4);
    EXPECT_EQ(nov.Akn[1].date(9), ymd(2026, 11, 25));

    // December keeps its line of 4 days and gains the correction.
    EXPECT_EQ(codes(), "001030990 50 52 55 58 60");
    const Line* k = correction();
    ASSERT_TRUE(k);
    // November falls from 21 x 100 = 2100 to 17 x 100 = 1700, so -400 is booked. The line must
    // carry it in the taxable and insurable columns too, or contributions would still be figured
    // on the old income.
    EXPECT_NEAR(k->number(5), -400, 0.0005);
    EXPECT_NEAR(k->amount(), -400, 0.0005);
    EXPECT_NEAR(k->number(13), -400, 0.0005) << "taxable accruals";
    EXPECT_NEAR(k->number(14), -400, 0.0005) << "insurable income";
    EXPECT_NEAR(k->number(17), -400, 0.0005) << "health insurable income";
    EXPECT_EQ(sm().Akn[1].number(8), 4);
    // The archived mark in memory has to be off after a booked correction, because the month has
    // changed since.
    EXPECT_FALSE(m_firm->z().oOb->Prik);
    EXPECT_TRUE(m_firm->prompter.shown().empty()) << m_firm->prompter.last().text;
}

// Each step as the pay sheet runs it, with the sum of '990' after it.
TEST_F(Correction, AbsencesAddUpInTheCorrectionUntilTheirChangesCancel)
{
    store(employee());
    struct Step {
        const char* what;
        std::function<CorrectionResult()> run;
        std::optional<double> sum; // nothing: no '990' line
    };
    // The steps depend on their order, as each works on the tables the previous one left. 2 and 3
    // November add 2 x 100 to the first 400, making 600, and the removals undo them one at a time.
    const Step steps[] = {
        {"25 November to 5 December: 4 days", [&] { return add(unpaid(ymd(2026, 11, 25), ymd(2026, 12, 5), 4)); },
         -400},
        {"2 to 3 November: 2 more days", [&] { return add(unpaid(ymd(2026, 11, 2), ymd(2026, 11, 3), 0)); }, -600},
        {"the second removed again", [&] { return remove("030", ymd(2026, 11, 2)); }, -400},
        {"the first removed: the changes cancel", [&] { return remove("030", ymd(2026, 11, 25)); }, std::nullopt},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.run(), CorrectionResult::Booked);
        const Line* k = correction();
        // Compares the presence of the line with the presence of an expected sum, so both optional
        // values below are read just when they exist.
        ASSERT_EQ(k != nullptr, s.sum.has_value());
        if (k)
            EXPECT_NEAR(k->amount(), *s.sum, 0.0005);
    }
    // After the last removal the '990' line is gone altogether, not kept with an amount of 0, and
    // November is back to its single accrual.
    EXPECT_EQ(codes(), "001 50 52 55 58 60");
    EXPECT_EQ(november().Akn.size(), 1u);
}

TEST_F(Correction, ARemovalWithoutACorrectionLineBooksANewOneEvenAtZero)
{
    struct Case {
        const char* what;
        bool copyInNovember;
        double sum;
    };
    const Case cases[] = {{"November holds the copy", true, 400}, {"November does not", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // December starts with the absence but without a '990' line, as when the absence was
        // entered and no correction was booked for it.
        Person dec = employee();
        dec.akn.push_back(unpaid(ymd(2026, 11, 25), ymd(2026, 12, 5), 4));
        Person nov = employee();
        if (c.copyInNovember)
            nov.akn.push_back(unpaid(ymd(2026, 11, 25), ymd(2026, 12, 5), 4));
        store(dec, {nov});
        // With the copy, November rises from 1700 to 2100 and +400 is booked. Without it nothing
        // changes there, yet a '990' line with 0 is still made, unlike a sum that cancels on an
        // existing line.
        ASSERT_EQ(remove("030", ymd(2026, 11, 25)), CorrectionResult::Booked);
        ASSERT_TRUE(correction());
        EXPECT_NEAR(correction()->amount(), c.sum, 0.0005);
        EXPECT_EQ(codes(), "001990 50 52 55 58 60");
        EXPECT_EQ(november().Akn.size(), 1u);
    }
}

TEST_F(Correction, AnAbsenceOfTheSameDayInNovemberIsReplaced)
{
    Person nov = employee();
    // It starts on the same day as the absence added below but ends earlier, so a match on the
    // start date is what decides that it is replaced.
    nov.akn.push_back(unpaid(ymd(2026, 11, 25), ymd(2026, 11, 26), 2));
    store(employee(), {nov});
    ASSERT_EQ(add(unpaid(ymd(2026, 11, 25), ymd(2026, 12, 5), 4)), CorrectionResult::Booked);
    const Unpacked n = november();
    // Two lines, the base pay and one absence. Three would mean the old absence stayed beside the
    // new and its days were deducted twice.
    ASSERT_EQ(n.Akn.size(), 2u);
    EXPECT_EQ(n.Akn[1].number(8), 4);
    EXPECT_EQ(n.Akn[1].date(10), ymd(2026, 12, 5));
    // From 19 days to 17.
    EXPECT_NEAR(correction()->amount(), -200, 0.0005);
}

TEST_F(Correction, UnpaidLeaveWithoutServiceTakesNovembersHealthPercent)
{
    Person nov = employee();
    // 7.5 differs from the current month's 8, so the checks can tell which month's health percent
    // was used or overwritten.
    nov.percents.emplace_back("ProcZzo", Value(7.5));
    store(employee(), {nov});
    ASSERT_EQ(add(unpaid(ymd(2026, 11, 25), ymd(2026, 12, 5), 4, "031")), CorrectionResult::Booked);
    const Unpacked n = november();
    // The leave '031' brings a ' 57' deduction into November that the person did not have before,
    // so it is looked for by code and not by position.
    const auto l57 = std::find_if(n.Aku.begin(), n.Aku.end(), [](const Line& l) { return l.code() == " 57"; });
    ASSERT_NE(l57, n.Aku.end()); // its percent is computed from the month's ProcZzo, not stored
    EXPECT_EQ(snapshotRows()[0].get("ProcZzo").asNumber(), 7.5);
    EXPECT_EQ(std::string(text::trimRight(snapshotRows()[0].get("VhodPera").asText())),
              "001031 50 52 55 57 58 60");
    EXPECT_EQ(monthRow().get("ProcZzo").asNumber(), 8) << "the current month keeps its own percentages";
}

TEST_F(Correction, OnlyTheMonthJustBeforeWithOneSnapshotRowIsCorrected)
{
    struct Case {
        const char* what;
        Date from;
        int rows; // snapshot rows of November
        bool want;
    };
    const Case cases[] = {
        {"the previous month", ymd(2026, 11, 25), 1, true},
        {"two months back", ymd(2026, 10, 26), 1, false},
        {"the current month", ymd(2026, 12, 2), 1, false},
        {"no snapshot row", ymd(2026, 11, 25), 0, false},
        {"two snapshot rows", ymd(2026, 11, 25), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        store(employee(), std::vector<Person>(static_cast<std::size_t>(c.rows), employee()));
        // With no row stored at all, the answer could come from a missing table. A row for October
        // makes sure it is the missing month that is tested.
        if (c.rows == 0)
            m_firm->storeSnapshot(employee(), 2026, 10); // the table is there
        EXPECT_EQ(CheckOtsMM(m_firm->z(), c.from, m_firm->z().oOb->BegDat, Egn, "_1"), c.want);
    }
}

TEST_F(Correction, PaidLeaveKeepsEachMonthsBaseDays)
{
    Person dec = employee();
    // The two months get different base days, 21 and 22, so column 12 of each line shows which
    // month it was filled from.
    dec.month = {{"GOtpRabD", Value(21.0)}};
    Person nov = employee();
    nov.month = {{"GOtpRabD", Value(22.0)}};
    store(dec, {nov});
    // 27 November to 3 December spans 3 working days in December and 2 in November. The copy must
    // get its own count instead of taking over the 3.
    ASSERT_EQ(add(absence("020", 3, ymd(2026, 11, 27), ymd(2026, 12, 3), {{7, Value(100.0)}})),
              CorrectionResult::Booked);
    EXPECT_EQ(sm().Akn[static_cast<std::size_t>(sm().Item_Akn("020") - 1)].number(12), 21);
    const Unpacked n = november();
    EXPECT_EQ(n.Akn.at(1).code(), "020");
    EXPECT_EQ(n.Akn.at(1).number(12), 22);
    EXPECT_EQ(n.Akn.at(1).number(8), 2) << "27 and 30 November";
}

TEST_F(Correction, NoSnapshotRowAsksWhetherToDropTheAbsence)
{
    store(employee(), {});
    m_firm->storeSnapshot(employee(), 2026, 10);
    load();
    for (auto answer : {frame::Answer::Yes, frame::Answer::No}) {
        SCOPED_TRACE(answer == frame::Answer::Yes ? "yes" : "no");
        m_firm->prompter.script({answer});
        PendingAbsence pending{"030", ymd(2026, 11, 25), ymd(2026, 12, 5)};
        // The line is pushed and the call made directly, not through add(), because add() ends
        // with a reload that would hide what the answer did to the list in memory.
        sm().Akn.push_back(unpaid(pending.MOOt, pending.MODo, 4));
        EXPECT_EQ(AddKorMO(m_firm->z(), pending), CorrectionResult::NoSnapshot);
        EXPECT_EQ(m_firm->prompter.last().text, AskDropAbsence);
        // "Yes" drops the line and leaves the pending absence filled. "No" keeps the line and
        // clears the pending absence.
        EXPECT_EQ(sm().Item_Akn("030") > 0, answer == frame::Answer::No);
        EXPECT_EQ(pending.empty(), answer == frame::Answer::No);
        // Puts the stored month back, so the second answer does not start with a line kept by the
        // first.
        load();
    }
}

// January 2026 corrects December 2025: December is recomputed and stored in
// leva, and the change is booked in January in euro at the fixed rate.
TEST_F(Correction, DecemberOfLevaCorrectedFromJanuaryStaysInLevaAndBooksInEuro)
{
    // Replaces the December firm that SetUp made with one whose current month is January 2026,
    // which makes December 2025 the month before it.
    Period january = december2026();
    january.year = 2026;
    january.month = 1;
    m_firm = std::make_unique<Firm>(january);
    m_firm->useTemplate(Firm::builtTemplate());
    m_firm->open();
    Person jan = employee();
    jan.osnZap = 1073.72; // 2100 leva converted at the crossing
    m_firm->storePerson(jan);
    m_firm->storeSnapshot(employee(), 2025, 12);
    load();
    ASSERT_TRUE(CheckOtsMM(m_firm->z(), ymd(2025, 12, 29), m_firm->z().oOb->BegDat, Egn, "_1"));
    // The 6 days are January's share. The two December days are counted by the correction from the
    // calendar of the earlier month.
    ASSERT_EQ(add(unpaid(ymd(2025, 12, 29), ymd(2026, 1, 9), 6)), CorrectionResult::Booked);

    // December 2025 has 19 working days in the calendar (24 to 26 and 31
    // December are days off): the 29th and 30th take 2 x 2100 / 19 = 221.05
    // leva from December, which keeps its leva salary.
    const Unpacked dec = november();
    ASSERT_EQ(dec.error, "");
    ASSERT_EQ(dec.Akn.size(), 2u);
    EXPECT_EQ(dec.Akn[1].number(8), 2);
    EXPECT_NEAR(snapshotRows()[0].get("zpOsnZap").asNumber(), 2100, 0.0005);
    // January books the -221.05 leva as euro: 221.05 / 1.95583 = 113.0211.
    const Line* k = correction();
    ASSERT_TRUE(k);
    EXPECT_NEAR(k->amount(), -113.02, 0.0005);
    EXPECT_NEAR(k->number(13), -113.02, 0.0005) << "taxable accruals";
    EXPECT_NEAR(k->number(14), -113.02, 0.0005) << "insurable income";
    // The correction line is dated with the first day of the month it corrects, not of the month
    // it is booked in.
    EXPECT_EQ(k->date(9), ymd(2025, 12, 1));
}

TEST_F(Correction, ARefusalOrAFailedWriteLeavesBothRowsAsTheyWere)
{
    struct Case {
        const char* what;
        std::function<void(Correction&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"barred from saving monthly changes",
         [](Correction& t) {
             t.m_firm->z().FullDos = false;
             t.m_firm->z().wrDosPot = {"ZZMI"};
         },
         std::string(frame::MsgNoRights)},
        {"another user stored the month meanwhile",
         [](Correction& t) {
             auto m = data::openTable(t.m_firm->folder(), "zMesIzm");
             data::replaceFields(m, data::readRows(m).front().recno, {{"ProcZzo", Value(7.0)}});
         },
         std::string(MsgStoredMeanwhile)},
        {"the month's row fails to write after the snapshot's",
         [](Correction& t) {
             // Writes fail for this one table, so the snapshot's row is already written when the
             // error comes. It has to be put back for both rows to stay as they were.
             t.m_io = std::make_shared<FailingWrites>();
             t.m_io->name = "ZMESIZM";
             t.m_io->armed = true;
         },
         "не могат да бъдат записани"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Drops the failing writes a previous case may have left, since the fixture and its
        // members live on through the whole loop.
        m_io.reset();
        store(employee());
        {
            auto t = data::openTable(m_firm->folder(), "zCnfg");
            data::replaceFields(t, data::readRows(t).front().recno, {{"c_Prik", Value(true)}});
        }
        // The table was marked after the sheet was loaded, so the mark in memory is set by hand to
        // agree with it.
        m_firm->z().oOb->Prik = true;
        // Runs before the copies below are taken, so the change made in the name of another user
        // counts as part of the state to be kept.
        c.arrange(*this);
        const auto config = [&] {
            auto t = data::openTable(m_firm->folder(), "zCnfg");
            return data::readRows(t).front().record;
        };
        const data::Record configBefore = config();
        const data::Record month = monthRow();
        const auto snapshots = snapshotRows();
        PendingAbsence pending{"030", ymd(2026, 11, 25), ymd(2026, 12, 5)};
        // add() is avoided on purpose: its reload would rebuild the cursor, and the last check
        // could no longer tell whether the call itself had restored the selection.
        sm().Akn.push_back(unpaid(pending.MOOt, pending.MODo, 4));
        EXPECT_EQ(AddKorMO(m_firm->z(), pending, std::nullopt, m_io), CorrectionResult::Refused);
        EXPECT_EQ(monthRow(), month);
        EXPECT_EQ(snapshotRows(), snapshots);
        EXPECT_EQ(config(), configBefore) << "the archived mark stays";
        EXPECT_TRUE(m_firm->z().oOb->Prik);
        // Exactly one message is allowed, so a refusal inside the save must not be reported a
        // second time by its caller.
        ASSERT_EQ(m_firm->prompter.shown().size(), 1u) << "one refusal";
        EXPECT_NE(m_firm->prompter.last().text.find(c.message), std::string::npos) << m_firm->prompter.last().text;
        EXPECT_TRUE(m_firm->z().wzPersonRow.has_value()) << "the cursor is back on the employment";
    }
}

} // namespace
} // namespace kb::payroll::test
