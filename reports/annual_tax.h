#pragma once

// The annual income-tax arithmetic of the tax certificate, one function for
// its printed layouts and its word-processor document:
//   - certificateTotals: the certificate cursor's months of a person summed
//     into one row per personal number and payment year (wzVed);
//   - annualTax: the reliefs, the annual tax base and the tax still due.
// Amounts round to 2 decimals half away from zero.

#include <string_view>

#include "data/record.h"

namespace kb::frame {
class RekN;
}

namespace kb::reports {

// The columns of a totals row, besides the person's data (zkName, zkTate,
// zkFamil, zkEgn, zkNasM, zkObstina, zkAdres, zkPol, zkLKart, zkLKData,
// zkLKRpu) and God:
//   Os_obd OblDoh; Os_Osg Lov+Zzb+Dov; Os_Doo Lov; Os_ZO Dov; Os_Zzb Zzb;
//   Os_DobO Dobo; Os_DobZ DobZ; Os_AvDod DodMes; Ob_obd OblDoh+OblDr;
//   Os_Osg12 Osg12; Os_Telk Telk; Ob_Osg Osg12 on rows of insured kind '12',
//   else Lov+LovDr+Zzb+ZzbDr+Dov+DovDr; Ob_Doo Lov+LovDr; Ob_ZO Dov+DovDr;
//   Ob_DobO Dobo+DoboDr; Ob_Zzb Zzb+ZzbDr; Ob_DobZ DobZ+DobZDr;
//   Ob_AvDod DodMes+DodDr; Ob_AvDodDr DodDr; Ob_DobD10; Ob_DobD50; BtVaz;
//   NKlas the accruals of the standard kinds '005' and '006' (seniority
//   class; 0 without `oN`).
// `wzFish`: the certificate cursor (register rows with the person's columns,
// Osg12 and Telk). `egn` and `year` restrict it; empty: every person, year.
data::Cursor certificateTotals(const data::Cursor& wzFish, std::string_view egn = {}, std::string_view year = {},
                               const frame::RekN* oN = nullptr);

// What the arithmetic reads: the totals and, for a final recalculation, the
// certificate dialog's entries.
struct AnnualTaxInput {
    double obd = 0;      // Ob_obd: the year's taxable income from all employers
    double osg = 0;      // Ob_Osg: the year's mandatory contributions
    double dobD10 = 0;   // Ob_DobD10
    double dobD50 = 0;   // Ob_DobD50
    double dobO = 0;     // Ob_DobO: voluntary pension contributions
    double dobZ = 0;     // Ob_DobZ: voluntary health contributions
    double withheld = 0; // Ob_AvDod: the tax withheld in the year
    bool finalRecalc = false;
    // the certificate dialog (ignored without a final recalculation)
    double abroad = 0;    // mandatory contributions paid abroad (A)
    double donations = 0; // nGrDogDod
    double nLosg = 0;     // non-taxable amount for reduced working capacity
    double nOsgDoo = 0;   // personal contributions for unemployment or qualification
    double nOsgZzo = 0;   // personal contributions for voluntary health insurance
    double n22v = 0, n22g = 0;
    double rate = 0; // PlosDanG, the annual flat tax rate as a fraction
};

struct AnnualTax {
    double base = 0; // B = obd - osg - A
    double nTD1 = 0, nTD2 = 0, nTD3 = 0;
    double nOsgChujb = 0; // A
    double nSuma = 0;     // the annual tax base (final recalculation)
    double nBol = 0;      // A (final recalculation)
    double nNachisSt = 0; // the tax still due in whole leva; negative: to be refunded
};

AnnualTax annualTax(const AnnualTaxInput& in);

// The input from a totals row of certificateTotals.
AnnualTaxInput annualTaxInput(const data::Record& totals);

} // namespace kb::reports
