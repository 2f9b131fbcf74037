/*
 * Follows a tax scale from its stored row through the editor FrmDod and back. The editor takes the
 * bands from the firm's object, shows rates as percent and hides the open upper bound. Its save
 * checks the bands and restores that bound; applyTaxScale then puts them into the object in use
 * and into zTablicy if the row exists. 'M' is the monthly scale in row 10 and 'G' the annual one
 * in row 11. A band is four numbers: upper bound, fixed tax, rate and lower bound.
 */
#include <gtest/gtest.h>

#include "frame/keyed_formulas.h"
#include "frame/tax_scale_editor.h"
#include "frame/tests/firmdata/fixture.h"
#include "platform/text.h"

namespace kb::firmdata::test {
namespace {

using frame::FrmDod;

// Monthly: 0-200 free, 200-1000 at 10 %, 1000-... at 20 %.
std::string monthlyScale()
{
    // Rates are stored as fractions. The fixed tax of a band is the tax on everything below it:
    // (1000 - 200) * 0.10 = 80 for the last one.
    return frame::encodeTaxScale({{200, 0, 0, 0}, {1000, 0, 0.10, 200}, {frame::OpenUpperBound, 80, 0.20, 1000}});
}

struct ScaleFirm {
    Firm f;
    // Without row 11 the firm loads with an empty annual scale. With it, the annual scale starts
    // from the same text as the monthly one.
    explicit ScaleFirm(bool withAnnualRow = true)
    {
        f.cnfg({{"c_God", 2007.0}, {"c_Month", 3.0}, {"c_BrDni", 31.0}});
        params::test::appendRow(f.folder, "zTablicy", {{"Kod", "10"}, {"Formula", monthlyScale()}});
        if (withAnnualRow)
            params::test::appendRow(f.folder, "zTablicy", {{"Kod", "11"}, {"Formula", monthlyScale()}});
        load(f);
    }
};

TEST(FrmDod, LoadsPercentAndHidesTheLastBound)
{
    ScaleFirm s;
    FrmDod d(*s.f.z.oOb, 'M');
    ASSERT_EQ(d.Gr, 3);
    // The stored rate 0.10 appears as 10. Dod is indexed from 0, while bandCaption, lowerShown and
    // saynad count bands from 1.
    EXPECT_EQ(d.Dod[1], (FrmDod::Band{1000, 0, 10, 200}));
    EXPECT_EQ(d.Dod[2][0], 0);
    EXPECT_EQ(d.bandCaption(1), "необлагаеми");
    EXPECT_EQ(d.bandCaption(3), "за горницата над 1000 лв.");
    EXPECT_FALSE(d.NewIzch);
}

TEST(FrmDod, RefreshCarriesBand2IntoBand3)
{
    ScaleFirm s;
    FrmDod d(*s.f.z.oOb, 'M');
    d.Dod[1][0] = 1200; // band 2's upper bound edited
    // Recomputes band 3 from band 2: its lower bound becomes 1200 and its fixed tax, 80 until now,
    // is worked out again.
    d.saynad(3);
    EXPECT_EQ(d.lowerShown(3), 1200);
    EXPECT_EQ(d.bandCaption(3), "за горницата над 1200 лв.");
    // (1200 - 200) * 10 / 100 + 0
    EXPECT_DOUBLE_EQ(d.Dod[2][1], 100);
}

TEST(FrmDod, SaveChecksRisingBoundsAndRates)
{
    struct Case {
        const char* name;
        int count;
        // Runs after setCount, so an edit may index an added band such as Dod[3].
        void (*edit)(FrmDod&);
        bool valid;
    } cases[] = {
        {"unchanged", 3, [](FrmDod&) {}, true},
        {"equal_rates", 3, [](FrmDod& d) { d.Dod[2][2] = 10; }, true},
        {"lower_rate", 3, [](FrmDod& d) { d.Dod[2][2] = 5; }, false},
        {"equal_bounds", 3, [](FrmDod& d) { d.Dod[1][0] = 200; }, true},
        {"lower_bound", 3, [](FrmDod& d) { d.Dod[1][0] = 150; }, false},
        {"added_band_left_zero", 4, [](FrmDod&) {}, false},
        {"added_band_filled", 4,
         [](FrmDod& d) {
             // With four bands the third is no longer the last, so it needs an upper bound of its
             // own, and the new last band needs a rate not below the 20 before it.
             d.Dod[2][0] = 2000;
             d.Dod[3][2] = 30;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScaleFirm s;
        FrmDod d(*s.f.z.oOb, 'M');
        d.setCount(c.count);
        ASSERT_EQ(static_cast<int>(d.Dod.size()), c.count);
        c.edit(d);
        EXPECT_EQ(d.save(s.f.prompter), c.valid);
        // NewIzch reports a successful save; a refused one leaves it false.
        EXPECT_EQ(d.NewIzch, c.valid);
        if (c.valid) {
            EXPECT_EQ(d.Dod.back()[0], frame::OpenUpperBound);
            EXPECT_TRUE(s.f.prompter.shown().empty());
        } else {
            EXPECT_EQ(s.f.prompter.last().text, frame::MsgScaleInvalid);
        }
    }
}

TEST(FrmDod, LoweringTheCountDropsTheLastBand)
{
    ScaleFirm s;
    FrmDod d(*s.f.z.oOb, 'M');
    d.setCount(5);
    d.Dod[2][0] = 2000;
    d.Dod[2][2] = 20;
    d.Dod[3] = {3000, 0, 25, 0};
    d.Dod[4] = {0, 0, 30, 0};
    // Drops Dod[4], which makes the band typed with 3000 the last one. The save then replaces that
    // bound with the open one and keeps the rate of 25.
    d.setCount(4);
    ASSERT_TRUE(d.save(s.f.prompter));
    EXPECT_EQ(d.Dod.size(), 4u);
    EXPECT_EQ(d.Dod[3][0], frame::OpenUpperBound);
    EXPECT_EQ(d.Dod[3][2], 25);
}

TEST(ApplyTaxScale, StoresTheRowAndIsUsedAtOnce)
{
    for (bool rowExists : {true, false}) {
        SCOPED_TRACE(rowExists ? "annual_row" : "no_annual_row");
        ScaleFirm s(rowExists);
        // The monthly scale with band 2's bound raised to 1200 and the fixed tax refreshed.
        FrmDod m(*s.f.z.oOb, 'M');
        m.Dod[1][0] = 1200;
        m.saynad(3);
        // Must come before applyTaxScale, because it puts the open bound back into the last band,
        // which the editor holds as 0.
        ASSERT_TRUE(m.save(s.f.prompter));
        frame::applyTaxScale(s.f.z, 'M', m.Dod);
        // The reference is used again after the load below, so the test relies on load refilling
        // this same object.
        const frame::ZPbl& o = *s.f.z.oOb;
        EXPECT_EQ(o.NeobMes, 200);
        // The annual free amount follows from the monthly one: 200 * 12 = 2400.
        EXPECT_EQ(o.NeobGod, 2400);
        EXPECT_EQ(o.DodM[2].lower, 1200);
        // 1500: (1500 - 1200) * 0.2 + 100
        EXPECT_DOUBLE_EQ(o.IDodM(1500), 160);
        const auto rows = params::test::rowsOf(s.f.folder, "zTablicy");
        // The stored field may carry trailing blanks, so they are trimmed before it is compared
        // with the text in memory.
        EXPECT_EQ(text::trimRight(rows[0].get("Formula").asText()), o.TablS("10"));

        FrmDod g(*s.f.z.oOb, 'G');
        g.Gr = 3; // without the row the firm has no annual scale to start from
        // Typed as in the editor: rates in percent, the last bound left 0 for save to fill, and a
        // fixed tax of (500 - 100) * 10 / 100 = 40.
        g.Dod = {{100, 0, 0, 0}, {500, 0, 10, 0}, {0, 40, 30, 0}};
        ASSERT_TRUE(g.save(s.f.prompter));
        frame::applyTaxScale(s.f.z, 'G', g.Dod);
        EXPECT_DOUBLE_EQ(o.DodG[2].rate, 0.30);
        // Without the row the scale holds in memory only.
        load(s.f);
        if (rowExists) {
            ASSERT_EQ(o.DodG.size(), 3u);
            EXPECT_DOUBLE_EQ(o.DodG[2].rate, 0.30);
        } else {
            EXPECT_TRUE(o.DodG.empty());
        }
        // Row 10 exists in both runs, so the raised monthly bound survives the load either way.
        ASSERT_EQ(o.DodM.size(), 3u);
        EXPECT_EQ(o.DodM[2].lower, 1200);
    }
}

TEST(ApplyTaxScale, EqualBoundsAreStoredAndLoaded)
{
    ScaleFirm s;
    FrmDod m(*s.f.z.oOb, 'M');
    m.Dod[1][0] = 200; // band 2 ends where band 1 does
    // The fixed tax of band 3 becomes (200 - 200) * 10 / 100 + 0 = 0.
    m.saynad(3);
    ASSERT_TRUE(m.save(s.f.prompter));
    frame::applyTaxScale(s.f.z, 'M', m.Dod);
    load(s.f);
    const frame::ZPbl& o = *s.f.z.oOb;
    EXPECT_TRUE(s.f.prompter.shown().empty());
    // The empty band is kept as a band of its own, so the count is still 3 after loading.
    ASSERT_EQ(o.DodGrM, 3);
    EXPECT_EQ(o.DodM[2].lower, 200);
    // 500: (500 - 200) * 0.2 + 0, band 2 being empty
    EXPECT_DOUBLE_EQ(o.IDodM(500), 60);
}

} // namespace
} // namespace kb::firmdata::test
