/*
 * Checks the month calendar dialog: how days fall into its grid, how turning a day changes the
 * counts, and what a save writes. CalFirm stores March 2026 and loads the parameter object and the
 * day map; a test then calls fillkal, startEdit, chcolor and save or cancel in that order. A save
 * reaches beyond zKalen: it moves month records in zMesIzm and clears the archive mark in zCnfg.
 * The last test makes sure these change together or not at all.
 */
#include <gtest/gtest.h>

#include "calendar/kalen.h"
#include "calendar/month_calendar.h"
#include "frame/tests/firmdata/fixture.h"
#include "platform/dbf/dbf_error.h"
#include "platform/text.h"

namespace kb::firmdata::test {
namespace {

using calendar::ConKalen;

// March 2026 begins on a Sunday and has 31 days.
const char* March2026 = "0111110011111001111100111110011";

struct CalFirm {
    Firm f;
    // `archived` sets the stored archive mark. With it on, a test can see a save clear it; the
    // tests without a stored month turn it off.
    explicit CalFirm(bool archived = true)
    {
        // The empty tables come first, because rows are added to them below and by mesIzm().
        for (const char* t : {"zKalen", "zNomKal", "zMesIzm"})
            params::test::createEmpty(f.folder, t);
        f.cnfg({{"c_God", 2026.0}, {"c_Month", 3.0}, {"c_BrDni", 31.0}, {"c_Prik", archived}});
        params::test::appendRow(f.folder, "zKalen", {{"God", "2026"}, {"Mes", " 3"}, {"Kod", "01"}, {"Vid_Den", March2026},
                                                     {"RabDni", 21.0}, {"KMinZap", 933.0}});
        params::test::appendRow(f.folder, "zNomKal", {{"znKod", "01"}, {"znIme", "Основен"}});
        params::test::appendRow(f.folder, "zNomKal", {{"znKod", "02"}, {"znIme", "Сменен"}});
        // Comes after the rows are written, since the parameters are read from zCnfg here.
        load(f);
        f.z.oKal = std::make_shared<calendar::Kalen>();
        f.z.oKal->Init(f.folder);
    }
    void mesIzm(const char* egn, double days)
    {
        params::test::appendRow(f.folder, "zMesIzm", {{"zmParent", "1"}, {"zmEgn", egn}, {"OtrabDni", days}});
    }
};

// Columns run from Monday at 0 to Sunday at 6. With the 1st in column 6, a cell holds row * 7 +
// column - 5, so row 4, column 6 is the 29th. The 30th would need a sixth row and goes to the free
// start of row 0.
TEST(ConKalen, GridWrapsTheSixthRowAndMarksRestDays)
{
    CalFirm c;
    ConKalen k(c.f.z);
    k.fillkal(2026, 3, "", true);
    // Asked with an empty code, the dialog settles on the stored kind "01".
    EXPECT_EQ(k.Kod, "01");
    // The month names count from 0, so March is at 2.
    EXPECT_EQ(k.monthName(), c.f.z.oOb->Mesec[2]);
    struct Cell {
        int row, column, day;
    } cells[] = {
        {0, 6, 1},  // Sunday the 1st
        {1, 0, 2},  // Monday
        {4, 6, 29}, // the fifth row's Sunday
        {0, 0, 30}, // the sixth row wraps under Monday and Tuesday
        {0, 1, 31},
        {0, 2, 0},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.day);
        EXPECT_EQ(k.dayAt(cell.row, cell.column), cell.day);
    }
    EXPECT_TRUE(k.isRest(1));
    EXPECT_FALSE(k.isRest(2));
    EXPECT_EQ(k.workingDays(), 21);
    // What is left of the 31 days after the 21 working ones.
    EXPECT_EQ(k.restDays(), 10);
    EXPECT_EQ(k.kinds().size(), 2u);
}

// The steps run on one dialog, so the counts carry on from the line before: 21, 20, 21, 22. Days 0
// and 32 lie outside the month and must change nothing.
TEST(ConKalen, TurningDaysCountsBothWays)
{
    CalFirm c;
    ConKalen k(c.f.z);
    k.fillkal(2026, 3, "01", true);
    k.startEdit();
    struct Step {
        int day;
        int working;
        bool rest;
    } steps[] = {
        {2, 20, true},  // a working day becomes rest
        {2, 21, false}, // and back
        {1, 22, false}, // a bold day becomes working
        {0, 22, false}, // a button without a day does nothing
        {32, 22, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.day);
        k.chcolor(s.day);
        EXPECT_EQ(k.workingDays(), s.working);
        // Rest is asked just for real days; 0 and 32 have no state to compare.
        if (s.day >= 1 && s.day <= 31)
            EXPECT_EQ(k.isRest(s.day), s.rest);
    }
    // Drops the edits, so the count returns from 22 to the stored 21.
    k.cancel();
    EXPECT_EQ(k.workingDays(), 21);
    EXPECT_FALSE(k.editing());
}

// A record worked in full has as many days as the month had. When the count goes from 21 to 20,
// the two records with 21 follow to 20, while the one with 18 stays. With no day turned, nothing
// moves, yet the archive mark is still cleared.
TEST(ConKalen, SaveOnTheFirmPageMovesFullMonthsAndClearsTheArchiveMark)
{
    struct Case {
        const char* name;
        int turnDay; // 0: no change
        int rabDni;
        std::vector<double> otrabAfter;
    } cases[] = {
        {"count_21_to_20", 2, 20, {20, 18, 20}},
        {"count_unchanged", 0, 21, {21, 18, 21}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        CalFirm c;
        c.mesIzm("1", 21);
        c.mesIzm("2", 18);
        c.mesIzm("3", 21);
        ConKalen k(c.f.z);
        k.fillkal(2026, 3, "01", true);
        // Closing is open while the month is archived, shut during editing, and stays shut after
        // the save, because the mark is gone by then.
        ASSERT_TRUE(k.closingEnabled());
        k.startEdit();
        EXPECT_FALSE(k.closingEnabled());
        // For the unchanged case this is day 0, which does nothing.
        k.chcolor(t.turnDay);
        const auto out = k.save();
        EXPECT_TRUE(out.stored);
        EXPECT_FALSE(k.editing());
        const auto rows = params::test::rowsOf(c.f.folder, "zKalen");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].get("RabDni").asNumber(), t.rabDni);
        EXPECT_EQ(rows[0].get("KMinZap").asNumber(), 933.0); // limits stay
        std::vector<double> otrab;
        for (const auto& r : params::test::rowsOf(c.f.folder, "zMesIzm"))
            otrab.push_back(r.get("OtrabDni").asNumber());
        EXPECT_EQ(otrab, t.otrabAfter);
        EXPECT_FALSE(firstValue(c.f.folder, "zCnfg", "c_Prik").asLogical());
        EXPECT_FALSE(c.f.z.oOb->Prik);
        EXPECT_FALSE(k.closingEnabled());
        EXPECT_EQ(c.f.prompter.last().text, calendar::MsgCalendarSaved);
        EXPECT_EQ(c.f.prompter.last().icon, frame::Icon::Stop);
        EXPECT_EQ(k.ppDni, t.rabDni);
        // The shared day map has to follow the stored row; other code using it would still see the
        // old count otherwise.
        EXPECT_EQ(c.f.z.oKal->RabDni, t.rabDni); // reloaded from the stored row
    }
}

TEST(ConKalen, SaveWithoutAStoredRow)
{
    // On the firm page nothing is stored; inside the month closing a row is inserted or replaced.
    struct Case {
        const char* name;
        bool prik;
        int month;
        std::size_t rowsAfter;
        bool stored;
    } cases[] = {
        {"firm_page_missing", false, 4, 1, false},
        {"closing_inserts", true, 4, 2, true},
        {"closing_replaces", true, 3, 1, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        CalFirm c(false);
        ConKalen k(c.f.z);
        // Tells the dialog that it runs inside the month closing, where a missing month may be
        // inserted; on the firm page it may not.
        k.Prik = t.prik;
        k.fillkal(2026, t.month, "01", true);
        // April has no stored row, so its map is empty and has to be filled by hand here.
        if (c.f.z.oKal->BrDni == 0) {
            // The closing puts its proposal into the day map before it shows the dialog.
            const auto proposal = calendar::defaultMonth(2026, t.month, nullptr);
            c.f.z.oKal->VidDen = proposal.VidDen;
            c.f.z.oKal->BrDni = static_cast<int>(proposal.VidDen.size());
            c.f.z.oKal->RabDni = proposal.RabDni;
            c.f.z.oKal->aKal.clear();
            for (char ch : proposal.VidDen)
                c.f.z.oKal->aKal.push_back(std::string("00") + ch);
        }
        k.startEdit();
        if (t.prik)
            k.fillkal(2026, t.month, "01", false);
        const auto out = k.save();
        EXPECT_EQ(out.stored, t.stored);
        EXPECT_EQ(out.closeDialog, t.prik);
        EXPECT_EQ(k.editing(), t.prik || !t.stored); // the closing ends editing itself
        // zKalen starts with one row for March. April adds a second in the closing, while March is
        // replaced and stays at one.
        EXPECT_EQ(params::test::rowsOf(c.f.folder, "zKalen").size(), t.rowsAfter);
        EXPECT_TRUE(c.f.prompter.shown().empty());
    }
}

TEST(ConKalen, ASaveThatCannotReachTheMonthRecordsStoresNothing)
{
    // Another user holds zMesIzm alone: the save must not leave the calendar
    // stored and the archive mark cleared with the month records unmoved.
    CalFirm c;
    c.mesIzm("1", 21);
    c.mesIzm("2", 18);
    ConKalen k(c.f.z);
    k.fillkal(2026, 3, "01", true);
    k.startEdit();
    k.chcolor(2);
    {
        // The block limits the lock: `held` closes at its end, which frees zMesIzm for the second
        // save.
        dbf::OpenOptions alone;
        alone.access = dbf::Access::Exclusive;
        auto held = data::openTable(c.f.folder, "zMesIzm", alone);
        EXPECT_THROW(k.save(), dbf::DbfError);
    }
    const auto kalen = params::test::rowsOf(c.f.folder, "zKalen");
    ASSERT_EQ(kalen.size(), 1u);
    EXPECT_EQ(kalen[0].get("RabDni").asNumber(), 21.0);
    // The stored text is filled with blanks to the field's width, so they are cut before
    // comparing.
    EXPECT_EQ(text::trimRight(kalen[0].get("Vid_Den").asText()), March2026);
    EXPECT_TRUE(firstValue(c.f.folder, "zCnfg", "c_Prik").asLogical());
    EXPECT_TRUE(c.f.z.oOb->Prik);
    EXPECT_EQ(params::test::rowsOf(c.f.folder, "zMesIzm")[0].get("OtrabDni").asNumber(), 21.0);
    EXPECT_TRUE(k.editing()); // the edits are still there to save again
    EXPECT_EQ(k.workingDays(), 20);

    // Once the table is free the same save goes through.
    const auto out = k.save();
    EXPECT_TRUE(out.stored);
    // One of the two records had the full 21 days; the other, with 18, is not counted.
    EXPECT_EQ(out.movedRecords, 1);
    EXPECT_EQ(params::test::rowsOf(c.f.folder, "zKalen")[0].get("RabDni").asNumber(), 20.0);
    EXPECT_FALSE(firstValue(c.f.folder, "zCnfg", "c_Prik").asLogical());
}

} // namespace
} // namespace kb::firmdata::test
