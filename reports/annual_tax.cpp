/*
 * Sums a person's monthly register rows into one row per personal number and payment year, then
 * works out the reliefs, the tax base and the tax still due from such a row. certificateTotals
 * builds the rows, annualTaxInput copies the columns the arithmetic needs out of one of them, and
 * annualTax calculates from that input alone. No state is kept between the calls, so a caller may
 * change the input before the last step.
 */
#include "reports/annual_tax.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

#include "frame/kinds.h"
#include "frame/record_text.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

const char* const PersonColumns[] = {"zkName", "zkTate",  "zkFamil", "zkEgn",    "zkNasM",  "zkObstina",
                                     "zkAdres", "zkPol", "zkLKart", "zkLKData", "zkLKRpu"};

const char* const SumColumns[] = {"Os_obd",   "Os_Osg",  "Os_Doo",     "Os_ZO",     "Os_Zzb",    "Os_DobO",
                                  "Os_DobZ",  "Os_AvDod", "Ob_obd",    "Os_Osg12",  "Os_Telk",   "Ob_Osg",
                                  "Ob_Doo",   "Ob_ZO",   "Ob_DobO",    "Ob_Zzb",    "Ob_DobZ",   "Ob_AvDod",
                                  "Ob_AvDodDr", "Ob_DobD10", "Ob_DobD50", "BtVaz", "NKlas"};

double num(const data::Record& r, std::string_view field)
{
    return numericOf(r, field);
}

std::string_view slice(const std::string& s, std::size_t at, std::size_t n)
{
    return at >= s.size() ? std::string_view() : std::string_view(s).substr(at, n);
}

// The accruals of the seniority-class kinds in the row's annual item string.
double seniorityClass(const data::Record& r, const frame::RekN& oN)
{
    const int nach = static_cast<int>(num(r, "Nach"));
    const std::string codes = textOf(r, "GodPer");
    std::string amounts = textOf(r, "GodDatN");
    // GodDtN1 carries the amounts on from position 254. The first part is padded to exactly that
    // length, since a shorter text would shift the amounts that follow.
    if (r.has("GodDtN1")) {
        amounts.resize(254, ' ');
        amounts += textOf(r, "GodDtN1");
    }
    double total = 0;
    // Amounts are found by position, so `at` moves on for items that are not summed too: 11
    // characters, plus 2 in front for an absence kind. A plain item, an absence and another plain
    // item are read at 0, 13 and 24.
    std::size_t at = 0;
    for (int i = 0; i < nach; ++i) {
        const std::string code(slice(codes, static_cast<std::size_t>(i) * 3, 3));
        const int k = oN.SeekKod(code);
        if (k > 0 && oN.Ots[static_cast<std::size_t>(k - 1)])
            at += 2;
        const double amount = std::atof(std::string(text::trim(slice(amounts, at, 11))).c_str());
        at += 11;
        if (k > 0) {
            const std::string vid(text::trim(oN.Vid[static_cast<std::size_t>(k - 1)]));
            if (vid == "005" || vid == "006")
                total += amount;
        }
    }
    return total;
}

} // namespace

data::Cursor certificateTotals(const data::Cursor& wzFish, std::string_view egn, std::string_view year,
                               const frame::RekN* oN)
{
    std::vector<FieldDef> defs;
    const data::Fields* in = wzFish.fieldsPtr().get();
    // A person column keeps its definition from wzFish. One missing there becomes a text column of
    // 25 and stays blank, except zkEgn, which is filled from Egn.
    for (const char* c : PersonColumns) {
        if (in && in->contains(c))
            defs.push_back((*in)[in->indexOf(c)]);
        else
            defs.push_back(FieldDef::C(c, 25));
    }
    defs.push_back(FieldDef::C("God", 4));
    for (const char* c : SumColumns)
        defs.push_back(FieldDef::N(c, 12, 2));
    data::Cursor out("wzVed", data::makeFields(std::move(defs)));
    const std::string wantEgn(text::trim(egn)), wantYear(text::trim(year));
    std::map<std::pair<std::string, std::string>, std::size_t> rowOf;
    for (const data::Record& r : wzFish) {
        const std::string e = trimmedOf(r, "Egn"), y = trimmedOf(r, "God");
        if ((!wantEgn.empty() && e != wantEgn) || (!wantYear.empty() && y != wantYear))
            continue;
        // The map holds an index, which stays valid however the cursor stores its records as it
        // grows. out.size() is read before the append, so it is the index the new row gets.
        auto [it, added] = rowOf.emplace(std::pair{e, y}, out.size());
        if (added) {
            data::Record& t = out.append();
            for (const char* c : PersonColumns)
                if (r.has(c))
                    t.set(c, r[c]);
            if (!r.has("zkEgn"))
                t.set("zkEgn", Value(e));
            t.set("God", Value(y));
            for (const char* c : SumColumns)
                t.set(c, Value(0.0));
        }
        data::Record& t = out[it->second];
        const bool selfInsured = trimmedOf(r, "VidOsig") == "12";
        const double lov = num(r, "Lov"), zzb = num(r, "Zzb"), dov = num(r, "Dov");
        const double lovDr = num(r, "LovDr"), zzbDr = num(r, "ZzbDr"), dovDr = num(r, "DovDr");
        // Ob_Osg adds the Dr amounts that Os_Osg leaves out: Lov 10, LovDr 5, Zzb 3 and Dov 4 give
        // Os_Osg 17 and Ob_Osg 22.
        const std::pair<const char*, double> adds[] = {
            {"Os_obd", num(r, "OblDoh")},
            {"Os_Osg", lov + zzb + dov},
            {"Os_Doo", lov},
            {"Os_ZO", dov},
            {"Os_Zzb", zzb},
            {"Os_DobO", num(r, "Dobo")},
            {"Os_DobZ", num(r, "DobZ")},
            {"Os_AvDod", num(r, "DodMes")},
            {"Ob_obd", num(r, "OblDoh") + num(r, "OblDr")},
            {"Os_Osg12", num(r, "Osg12")},
            {"Os_Telk", num(r, "Telk")},
            {"Ob_Osg", selfInsured ? num(r, "Osg12") : lov + lovDr + zzb + zzbDr + dov + dovDr},
            {"Ob_Doo", lov + lovDr},
            {"Ob_ZO", dov + dovDr},
            {"Ob_DobO", num(r, "Dobo") + num(r, "DoboDr")},
            {"Ob_Zzb", zzb + zzbDr},
            {"Ob_DobZ", num(r, "DobZ") + num(r, "DobZDr")},
            {"Ob_AvDod", num(r, "DodMes") + num(r, "DodDr")},
            {"Ob_AvDodDr", num(r, "DodDr")},
            {"Ob_DobD10", num(r, "DobD10")},
            {"Ob_DobD50", num(r, "DobD50")},
            {"BtVaz", num(r, "BtVaz")},
            {"NKlas", oN ? seniorityClass(r, *oN) : 0.0},
        };
        // Rounding after each addition keeps binary fractions from building up over the months.
        for (const auto& [column, amount] : adds)
            t.set(column, Value(roundHalfAway(numericOf(t, column) + amount, 2)));
    }
    return out;
}

AnnualTax annualTax(const AnnualTaxInput& in)
{
    auto r2 = [](double v) { return roundHalfAway(v, 2); };
    AnnualTax t;
    // With `a` zero outside a final recalculation, both kinds of run can share the lines below.
    const double a = in.finalRecalc ? in.abroad : 0.0;
    t.base = r2(in.obd - in.osg - a);
    const double b = t.base;
    t.nTD1 = r2(std::min(in.dobD10, b * 0.5));
    t.nTD3 = r2(std::min(in.dobD50, b * 0.5));
    t.nOsgChujb = a;
    if (!in.finalRecalc)
        return t;
    t.nTD2 = r2(std::min(in.donations, b * 0.15));
    // With b = 10000 the single limits of nTD1, nTD2 and nTD3 are 5000, 1500 and 5000, together
    // 11500, of which the joint limit of 65% lets 6500 through. The dialog's nOsgDoo and nOsgZzo
    // share the 10% limits, 1000 each here, with dobO and dobZ.
    const double suma = b - in.nLosg - r2(std::min(b * 0.1, in.dobO + in.nOsgDoo)) -
                        r2(std::min(b * 0.1, in.dobZ + in.nOsgZzo)) - r2(std::min(b * 0.65, t.nTD1 + t.nTD2 + t.nTD3)) -
                        in.n22v - in.n22g;
    t.nSuma = r2(std::max(0.0, suma));
    t.nBol = a;
    // Rounding comes before trunc so that 4.9999999 does not turn into 4. The cut goes towards
    // zero: a tax of 100.00 gives 4 with 95.50 withheld and -4 with 104.50 withheld.
    t.nNachisSt = std::trunc(r2(r2(t.nSuma * in.rate) - in.withheld));
    return t;
}

AnnualTaxInput annualTaxInput(const data::Record& totals)
{
    // finalRecalc stays false and the rate 0, so for the tax still due the caller sets them and
    // the dialog entries before annualTax.
    AnnualTaxInput in;
    in.obd = num(totals, "Ob_obd");
    in.osg = num(totals, "Ob_Osg");
    in.dobD10 = num(totals, "Ob_DobD10");
    in.dobD50 = num(totals, "Ob_DobD50");
    in.dobO = num(totals, "Ob_DobO");
    in.dobZ = num(totals, "Ob_DobZ");
    in.withheld = num(totals, "Ob_AvDod");
    return in;
}

} // namespace kb::reports
