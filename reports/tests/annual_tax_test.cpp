/*
 * Checks the annual tax arithmetic in two stages: certificateTotals sums register months into a
 * row per person and year, annualTaxInput turns such a row into the input, and annualTax works out
 * reliefs, taxable sum and tax due. The first test feeds annualTax directly with hand-made inputs,
 * so its caps can be checked without a register. The second builds a small wzFish cursor and
 * follows one person's months through the totals into the input. No firm or database is opened.
 */
#include <gtest/gtest.h>

#include "reports/annual_tax.h"

namespace kb::reports {
namespace {

using data::Value;
using dbf::FieldDef;

TEST(AnnualTax, ReliefsCapsAndTaxDue)
{
    struct Case {
        const char* what;
        AnnualTaxInput in;
        double nTD1, nTD2, nTD3, nSuma, nNachisSt;
    };
    // Takes its argument by value, so the named inputs below stay unchanged. The last part of the
    // test depends on this: it reuses donations without the final recalculation flag.
    auto final = [](AnnualTaxInput in) {
        in.finalRecalc = true;
        in.rate = 0.10;
        return in;
    };
    // B is 22000 - 2000 = 20000, so 2500 is cut to 2000, the sum becomes 18000 and the tax at 10 %
    // is 1800.
    AnnualTaxInput pension;
    pension.obd = 22000;
    pension.osg = 2000;
    pension.dobO = 2500; // capped at 10 % of B = 2000
    AnnualTaxInput donations;
    donations.obd = 20000;
    donations.dobD10 = 8000;
    donations.dobD50 = 6000;
    donations.donations = 3500; // 15 % of B = 3000; all three together cut to 65 % = 13000
    // The tax of 1200 less the withheld 1234.56 gives -34.56, and -34 is expected: the fraction is
    // cut towards zero, where rounding down would give -35.
    AnnualTaxInput refund;
    refund.obd = 12000;
    refund.withheld = 1234.56;
    // The 10 % pension cap follows the lowered B: 10 % of 19000 is 1900, so 2500 counts as 1900.
    // After 500, 100 and 400 more, 16100 is left and the tax is 1610.
    AnnualTaxInput abroad = pension;
    abroad.abroad = 1000; // B = 19000
    abroad.nLosg = 500;
    abroad.n22v = 400;
    abroad.nOsgZzo = 100;
    // 2024, 2,000.00 a month and two children: the relief of 2 x 6,000 lowers
    // the base 24000 - 13.78 % (3307.20) = 20692.80 to 8692.80, tax 869.28;
    // 12 x 172.44 = 2069.28 was withheld, so 1,200 comes back.
    AnnualTaxInput children2024;
    children2024.obd = 24000;
    children2024.osg = 3307.20;
    children2024.withheld = 2069.28;
    children2024.n22v = 12000;
    const Case cases[] = {
        {"2024, two children", final(children2024), 0, 0, 0, 8692.80, -1200},
        {"pension capped", final(pension), 0, 0, 0, 18000, 1800},
        {"donations at 65 %", final(donations), 8000, 3000, 6000, 7000, 700},
        {"refund: fraction dropped", final(refund), 0, 0, 0, 12000, -34},
        {"abroad, non-taxable, child, health", final(abroad), 0, 0, 0, 19000 - 500 - 1900 - 100 - 400, 1610},
    };
    for (const Case& c : cases) {
        const AnnualTax t = annualTax(c.in);
        EXPECT_DOUBLE_EQ(t.nTD1, c.nTD1) << c.what;
        EXPECT_DOUBLE_EQ(t.nTD2, c.nTD2) << c.what;
        EXPECT_DOUBLE_EQ(t.nTD3, c.nTD3) << c.what;
        EXPECT_DOUBLE_EQ(t.nSuma, c.nSuma) << c.what;
        EXPECT_DOUBLE_EQ(t.nNachisSt, c.nNachisSt) << c.what;
    }
    // Without a final recalculation only the two donation reliefs count; the
    // amount paid abroad is not read.
    AnnualTaxInput plain = donations;
    plain.abroad = 5000;
    const AnnualTax t = annualTax(plain);
    EXPECT_DOUBLE_EQ(t.base, 20000);
    EXPECT_DOUBLE_EQ(t.nTD1, 8000);
    EXPECT_DOUBLE_EQ(t.nTD2, 0);
    EXPECT_DOUBLE_EQ(t.nOsgChujb, 0);
    EXPECT_DOUBLE_EQ(t.nSuma, 0);
    EXPECT_DOUBLE_EQ(t.nNachisSt, 0);
}

TEST(AnnualTax, TotalsPerPersonAndYear)
{
    // Four months of two persons over two years, which must fall into three groups. The Os_ and
    // Ob_ totals differ by the OblDr and LovDr amounts, which is why these are filled with values
    // easy to tell apart.
    data::Cursor fish("wzFish", data::makeFields({FieldDef::C("God", 4), FieldDef::C("Egn", 10),
                                                  FieldDef::C("VidOsig", 2), FieldDef::C("zkName", 20),
                                                  FieldDef::N("OblDoh", 11, 2), FieldDef::N("OblDr", 11, 2),
                                                  FieldDef::N("Lov", 11, 2), FieldDef::N("LovDr", 11, 2),
                                                  FieldDef::N("Zzb", 11, 2), FieldDef::N("Dov", 11, 2),
                                                  FieldDef::N("DodMes", 11, 2), FieldDef::N("DodDr", 11, 2),
                                                  FieldDef::N("Osg12", 12, 2), FieldDef::N("Telk", 11, 2)}));
    auto row = [&](const char* god, const char* egn, const char* vid, double obl, double lov, double osg12) {
        data::Record& r = fish.append();
        r.set("God", Value(std::string(god)));
        r.set("Egn", Value(std::string(egn)));
        r.set("VidOsig", Value(std::string(vid)));
        r.set("zkName", Value(std::string("Иван")));
        r.set("OblDoh", Value(obl));
        r.set("OblDr", Value(100.0));
        r.set("Lov", Value(lov));
        r.set("LovDr", Value(10.0));
        r.set("Zzb", Value(1.1));
        r.set("Dov", Value(2.2));
        r.set("DodMes", Value(50.0));
        r.set("Osg12", Value(osg12));
    };
    row("2024", "8001010001", "01", 1000, 100, 0);
    // A self-insured month: Lov is 0 and Osg12 holds the person's own contributions, so the total
    // can show which of the two sources a month used.
    row("2024", "8001010001", "12", 800, 0, 150.35);
    row("2023", "8001010001", "01", 900, 90, 0);
    row("2024", "8001010002", "01", 700, 70, 0);
    const data::Cursor all = certificateTotals(fish);
    ASSERT_EQ(all.size(), 3u);
    const data::Cursor one = certificateTotals(fish, "8001010001", "2024");
    ASSERT_EQ(one.size(), 1u);
    const data::Record& t = one[0];
    // The field is padded with blanks to its width; four Cyrillic letters take 8 bytes, hence the
    // cut at 8.
    EXPECT_EQ(t["zkName"].asText().substr(0, 8), "Иван");
    // 1000 + 800. The next total adds OblDr of 100 for both months and reaches 2000.
    EXPECT_DOUBLE_EQ(t["Os_obd"].asNumber(), 1800);
    EXPECT_DOUBLE_EQ(t["Ob_obd"].asNumber(), 2000);
    EXPECT_DOUBLE_EQ(t["Os_Osg"].asNumber(), 100 + 2 * 3.3);
    // the self-insured month counts its own contributions, the other month
    // this and the other employers' contributions
    EXPECT_DOUBLE_EQ(t["Ob_Osg"].asNumber(), 150.35 + 100 + 10 + 1.1 + 2.2);
    EXPECT_DOUBLE_EQ(t["Os_Osg12"].asNumber(), 150.35);
    EXPECT_DOUBLE_EQ(t["Ob_AvDod"].asNumber(), 100);
    const AnnualTaxInput in = annualTaxInput(t);
    // The tax input starts from the wider income total, Ob_obd, not from the 1800 of Os_obd.
    EXPECT_DOUBLE_EQ(in.obd, 2000);
    EXPECT_DOUBLE_EQ(in.withheld, 100);
}

} // namespace
} // namespace kb::reports
