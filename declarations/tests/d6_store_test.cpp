// The Declaration 6 store: the month's rows from the run's accumulators, and
// their replacement in the firm's tables.

#include <gtest/gtest.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/d6_store.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "platform/dbf/table.h"

namespace kb::declarations::test {
namespace {

using data::Value;
using frame::numericOf;
using payroll::test::Firm;
using payroll::test::Period;
using payroll::test::ymd;

// Feeds hand-filled D6Run accumulators to d6Rows, which splits them into rows for three tables:
// dek6 for the month, dek6d for tax with a payment date, dek627 for earlier months. storeD6 is
// then run on a real folder to check which rows it replaces, and addTax and addFailedTax are
// checked as the sources of the tax total. MonthFirm opens a fixture firm for one year and month,
// which decide the row kinds and dates. d6Rows also writes flags into the run it is given, so the
// run is an output as well as an input.
struct MonthFirm {
    Firm firm;
    explicit MonthFirm(int year, int month) : firm([&] {
        Period p;
        p.year = year;
        p.month = month;
        return p;
    }())
    {
        firm.open();
    }
    frame::ZPbl& ob() { return *firm.z().oOb; }
};

double num(const data::Record& r, const char* f) { return numericOf(r, f); }

TEST(D6Store, MonthRows)
{
    MonthFirm f(2016, 3);
    struct Case {
        const char* name;
        D6Run run;
        int dek6, dek6d, dek627;
        double dan38, dan38Dod;
        int vidPl, vidPlGr;
    };
    // The shared base is one person transferred and paid on 10 April 2016. fill runs last, so a
    // case can override it, as the one with the empty date does.
    auto run = [](auto fill) {
        D6Run r;
        r.transferred = 1;
        r.dDatPl = ymd(2016, 4, 10);
        fill(r);
        return r;
    };
    // A positive net tax goes to Zap_Dek6D: 50 less the art. 49 part of 20 leaves 30 there, and
    // the 20 adds a second Zap_Dek6 row. A net of 40 - 55 = -15 is stored in neither table.
    // Without a payment date the 7 stays in Zap_Dek6.
    const std::vector<Case> cases = {
        {"nothing", run([](D6Run&) {}), 1, 0, 0, 0, 0, 0, 0},
        {"tax to Zap_Dek6D", run([](D6Run& r) { r.main.Doo = 100; r.main.Dan38 = 40; }), 1, 1, 0, 0, 40, 5, 0},
        {"refund above the tax", run([](D6Run& r) { r.main.Doo = 100; r.main.Dan38 = 40; r.nDodKor = 55; }),
         1, 0, 0, 0, 0, 5, 0},
        {"civil contracts only", run([](D6Run& r) { r.civil.Doo = 12.5; }), 1, 0, 0, 0, 0, 0, 4},
        {"art. 49 row", run([](D6Run& r) { r.main.Dan38 = 50; r.nDod49 = 20; }), 2, 1, 0, 0, 30, 5, 0},
        {"empty payment date keeps the tax", run([](D6Run& r) { r.main.Dan38 = 7; r.dDatPl = Date(); }),
         1, 0, 0, 7, 0, 5, 0},
    };
    // Copied because d6Rows changes the run it gets, while the cases are const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<D6Rows> rows = d6Rows(c.run, f.ob());
        ASSERT_TRUE(rows);
        ASSERT_EQ(static_cast<int>(rows->dek6.size()), c.dek6);
        EXPECT_EQ(static_cast<int>(rows->dek6d.size()), c.dek6d);
        EXPECT_EQ(static_cast<int>(rows->dek627.size()), c.dek627);
        // The month's own row comes first; an art. 49 row follows it.
        const data::Record& m = rows->dek6.front();
        EXPECT_EQ(num(m, "God"), 2016);
        EXPECT_EQ(num(m, "Mes"), 3);
        EXPECT_EQ(num(m, "Dan38"), c.dan38);
        EXPECT_EQ(num(m, "VidPl"), c.vidPl);
        EXPECT_EQ(num(m, "VidPlGr"), c.vidPlGr);
        if (!rows->dek6d.empty()) {
            EXPECT_EQ(num(rows->dek6d[0], "Dan38Dod"), c.dan38Dod);
            EXPECT_EQ(rows->dek6d[0]["DatPlDod"].asDate(), ymd(2016, 4, 30));
        }
        if (c.run.dDatPl.isEmpty()) {
            EXPECT_TRUE(m["DatPl"].asDate().isEmpty());
            EXPECT_TRUE(m["DatPlGr"].asDate().isEmpty());
        } else {
            EXPECT_EQ(m["DatPl"].asDate(), ymd(2016, 4, 30)); // from 2016 the month's last day
            // The two dates differ: DatPl moves to the end of the payment month, April, while
            // DatPlGr holds the end of March, the month declared.
            EXPECT_EQ(m["DatPlGr"].asDate(), ymd(2016, 3, 31));
        }
    }
}

TEST(D6Store, MonthRowsUpTo2013)
{
    struct Case {
        const char* name;
        int year;
        int kind;
        double nDod49;
        std::vector<std::pair<int, double>> rows; // VidPl and Dan38 of each row
        // Expected values of the flags that d6Rows sets in the run.
        bool taxWithoutDate, art49WithoutDate;
    };
    // With tax 40 and art. 49 tax 15, the month's row keeps 25 in both years. Only 2013 adds a row
    // for the 15; in 2012 it appears in no row.
    const Case cases[] = {
        // Accrued, unpaid: the tax goes into a second row of kind 3 without dates.
        {"2012 accrued", 2012, D6Kind::Accrued, 0, {{2, 0}, {3, 40}}, true, false},
        {"2012 paid", 2012, D6Kind::Paid, 0, {{3, 40}}, false, false},
        {"2012 advance", 2012, D6Kind::Advance, 0, {{1, 40}}, false, false},
        // From 2013 every month row is of kind 5, the art. 49 tax a row of kind 9.
        {"2013 accrued", 2013, D6Kind::Accrued, 0, {{5, 0}, {5, 40}}, true, false},
        {"2013 art. 49", 2013, D6Kind::Paid, 15, {{5, 25}, {9, 15}}, false, true},
        {"2012 art. 49 only subtracted", 2012, D6Kind::Paid, 15, {{3, 25}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonthFirm f(c.year, 3);
        D6Run run;
        run.transferred = 1;
        // Only the accrued cases lack a payment date, and they are the ones whose 40 moves to a
        // second row.
        run.dDatPl = c.kind == D6Kind::Accrued ? Date() : ymd(c.year, 4, 10);
        run.nVidPl = c.kind;
        run.main.Doo = 100;
        run.main.Dan38 = 40;
        run.nDod49 = c.nDod49;
        const std::optional<D6Rows> rows = d6Rows(run, f.ob());
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->dek6d.empty()); // the tax stays in Zap_Dek6 up to 2013
        ASSERT_EQ(rows->dek6.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(num(rows->dek6[i], "VidPl"), c.rows[i].first) << i;
            EXPECT_EQ(num(rows->dek6[i], "Dan38"), c.rows[i].second) << i;
        }
        // The extra row carries tax alone. Doo must be 0 in it, or the month's 100 would be
        // counted twice.
        if (c.rows.size() > 1) {
            const data::Record& extra = rows->dek6.back();
            EXPECT_EQ(num(extra, "Doo"), 0);
            EXPECT_TRUE(extra["DatPl"].asDate().isEmpty());
            EXPECT_TRUE(extra["DatPlGr"].asDate().isEmpty());
        }
        EXPECT_EQ(run.taxWithoutDate, c.taxWithoutDate);
        EXPECT_EQ(run.art49WithoutDate, c.art49WithoutDate);
    }
}

TEST(D6Store, NobodyTransferred)
{
    MonthFirm f(2016, 3);
    // With nobody transferred and no tax d6Rows returns no rows at all, so callers must test the
    // optional before reading it.
    D6Run none;
    EXPECT_FALSE(d6Rows(none, f.ob()));
    D6Run taxOnly; // positive tax alone: Declaration 6 only
    taxOnly.main.Dan38 = 10;
    taxOnly.dDatPl = ymd(2016, 3, 25);
    ASSERT_TRUE(d6Rows(taxOnly, f.ob()));
    EXPECT_TRUE(taxOnly.lSamoDek6);
}

TEST(D6Store, EarlierMonths)
{
    // January: the previous month of kind 27 is December; a share of an
    // earlier month of the same December joins its row, another month gets
    // its own.
    MonthFirm f(2016, 1);
    D6Run r;
    r.transferred = 2;
    r.dDatPl = ymd(2016, 1, 20);
    r.main = {.Doo = 500, .Zzo = 200, .Unff = 100};
    r.nDoo27 = 30;
    r.nUnff27 = 10;
    // December is put in first, yet the rows are expected in calendar order, November before
    // December.
    r.earlier[{2015, 12}] = {.Doo = 5, .Unff = 1, .UchF = 0, .Zzo = 2};
    r.earlier[{2015, 11}] = {.Doo = 7, .Unff = 0, .UchF = 0, .Zzo = 3};
    const std::optional<D6Rows> rows = d6Rows(r, f.ob());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->dek627.size(), 2u);
    const data::Record& nov = rows->dek627[0];
    const data::Record& dec = rows->dek627[1];
    EXPECT_EQ(num(nov, "God"), 2015);
    EXPECT_EQ(num(nov, "Mes"), 11);
    EXPECT_EQ(num(nov, "Doo"), 7);
    EXPECT_EQ(num(dec, "Mes"), 12);
    // The kind 27 share and the earlier-month share add up: 30 + 5 = 35 for Doo and 10 + 1 = 11
    // for Unff. Zzo has only the earlier share, 2.
    EXPECT_EQ(num(dec, "Doo"), 35);
    EXPECT_EQ(num(dec, "Unff"), 11);
    EXPECT_EQ(num(dec, "Zzo"), 2);
    // God and Mes name the month the money is for; zaGod and zaMes name the run's own month.
    EXPECT_EQ(num(dec, "zaGod"), 2016);
    EXPECT_EQ(num(dec, "zaMes"), 1);
    EXPECT_EQ(num(dec, "VidPl"), 5);
    EXPECT_EQ(dec["DatPl"].asDate(), ymd(2016, 1, 31)); // from 2016 the last day of the payment month
    // What goes to earlier months is taken out of the current one, so the total stays the same:
    // 500 - 35 - 7 = 458, 100 - 11 - 0 = 89 and 200 - 2 - 3 = 195.
    EXPECT_EQ(num(rows->dek6[0], "Doo"), 458);
    EXPECT_EQ(num(rows->dek6[0], "Unff"), 89);
    EXPECT_EQ(num(rows->dek6[0], "Zzo"), 195);
}

TEST(D6Store, ReplacesOnlyTheMonth)
{
    MonthFirm f(2016, 3);
    const auto folder = f.firm.folder();
    {
        // Rows for February and March; only March belongs to the run. The inner scope ends the
        // table's use before storeD6 needs it.
        kb::dbf::Table t = data::createTable(folder, data::tableDef("Zap_Dek6D"));
        for (int mes : {2, 3}) {
            data::Record row(data::tableDef("Zap_Dek6D").recordFields);
            row.set("God", Value(2016));
            row.set("Mes", Value(mes));
            row.set("Dan38Dod", Value(9.0));
            data::appendRecord(t, row);
        }
    }
    // Erase mode: the funds, no tax, so the month's tax row goes.
    D6Run erase;
    erase.erase = true;
    erase.transferred = 1;
    erase.dDatPl = ymd(2016, 3, 31);
    erase.main.Doo = 20;
    ASSERT_TRUE(storeD6(folder, erase, f.ob()));
    kb::dbf::Table d = data::openTable(folder, "Zap_Dek6D");
    const auto left = data::readRows(d);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(num(left[0].record, "Mes"), 2);
    d.close();

    // A second run replaces its own month's row.
    D6Run again;
    again.transferred = 1;
    again.dDatPl = ymd(2016, 3, 31);
    again.main.Doo = 30;
    ASSERT_TRUE(storeD6(folder, again, f.ob()));
    kb::dbf::Table t = data::openTable(folder, "Zap_Dek6");
    const auto rows = data::readRows(t);
    // The 20 of the first run is replaced, neither kept beside the new row nor added to it.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(num(rows[0].record, "Doo"), 30);

    // Held by another user: the store refuses and changes nothing.
    D6Run third = again;
    third.main.Doo = 99;
    // The handle t, still open on Zap_Dek6, plays the other user, so it must not be closed before
    // this call.
    EXPECT_ANY_THROW(storeD6(folder, third, f.ob()));
    t.close();
}

TEST(D6Store, Accumulators)
{
    MonthFirm f(2016, 3);
    payroll::ObstSum sm(f.firm.z());
    sm.IzDod = 40;
    sm.RzDod = 15;
    D6Run r;
    // Kind "01" adds IzDod and RzDod, 40 + 15 = 55, and the 15 is also kept in nDod49. The call
    // for "14" leaves both totals as they are.
    addTax(r, sm, "01", 2016);
    addTax(r, sm, "14", 2016); // civil contracts add no tax
    EXPECT_EQ(r.main.Dan38, 55);
    EXPECT_EQ(r.nDod49, 15);
    sm.Dod_Duk = 10;
    addTax(r, sm, "90", 2016);
    // Kind "90" raises the total by 30, which equals IzDod less Dod_Duk, 40 - 10.
    EXPECT_EQ(r.main.Dan38, 85);
    D6Run erased;
    erased.erase = true;
    addTax(erased, sm, "01", 2016);
    // In erase mode no tax is gathered, which is why storeD6 then finds none for the month and
    // removes its tax row.
    EXPECT_EQ(erased.main.Dan38, 0);

    // Failed checks: worked days without insurable income.
    payroll::ObstSum failed(f.firm.z());
    failed.IzDod = 12;
    failed.aNoiDn = {5};
    D6Run g;
    addFailedTax(g, failed, "01", 2016);
    EXPECT_EQ(g.main.Dan38, 12);
    // With insurable income present the same call adds nothing: g keeps its 12 instead of reaching
    // 24.
    failed.KzoOb = 100;
    addFailedTax(g, failed, "01", 2016);
    EXPECT_EQ(g.main.Dan38, 12);
}

} // namespace
} // namespace kb::declarations::test
