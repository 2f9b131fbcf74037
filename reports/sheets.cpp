/*
 * Builds the advance, payroll and insurance sheets from the persons in z.wzPerson. For each person
 * computeListed runs first and the figures are then read from z.oSm, so they must be taken before
 * the next person is computed. Accepted persons become rows, joinSheetUnits repeats each row under
 * the units it belongs to, and the result goes to run.cursor with its layout name in run.cRep.
 * When the join gives no rows, those two are left as they were, though run.cSubject is already
 * set.
 */
#include "reports/sheets.h"

#include <algorithm>
#include <map>

#include "calendar/calendar_types.h"
#include "data/expr/object.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::textOf;
using frame::trimmedOf;

namespace {

double r2(double v)
{
    return roundHalfAway(v, 2);
}

double pnum(frame::ZFormc& z, std::string_view name)
{
    // A profile value that is not a number counts as 0.
    const Value v = profileValue(z, name);
    return v.isNumber() ? v.asNumber() : 0;
}

struct Month {
    Date first, last;
};

Month monthOf(const frame::ZPbl& ob)
{
    Month m;
    m.first = Date::fromYmd(ob.CurGod, static_cast<unsigned>(ob.CurMes), 1).value_or(Date());
    // The last day is the first of the next month less one day. For month 12 of 2023 the
    // comparison adds 1 to the year, giving 1 January 2024 and then 31 December 2023.
    m.last = Date::fromYmd(ob.CurGod + (ob.CurMes == 12), ob.CurMes == 12 ? 1u : static_cast<unsigned>(ob.CurMes + 1), 1)
                 .value_or(Date())
                 .addDays(-1);
    return m;
}

// Sum of the amounts (or of column 5) of the deductions of a standard kind.
double deductions(const frame::ZFormc& z, std::string_view vid, bool rate)
{
    double s = 0;
    if (!z.oU)
        return 0;
    for (const payroll::Line& l : z.oSm->Aku) {
        const int k = z.oU->SeekKod(l.code());
        // SeekKod's position counts from 1, hence the k - 1. Only trailing blanks are trimmed, so
        // the leading blank in kinds such as " 56" is significant and callers must pass it.
        if (k > 0 && text::trimRight(z.oU->Vid[static_cast<std::size_t>(k - 1)]) == text::trimRight(vid))
            s += rate ? l.number(5) : l.amount();
    }
    return s;
}

// Rounds the month's part and the correction's part separately, so the sum can differ from
// rounding once. With 10.10 and 10.10 at 6 percent it gives 0.61 + 0.61 = 1.22, while 20.20 at 6
// percent would give 1.21.
double split(double base, double correction, double p)
{
    return r2(base * p / 100) + r2(correction * p / 100);
}

bool isEmployed(const data::Record& p, const Month& m, bool leftAfterEnd = false)
{
    const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
    // No start date means not employed. Someone leaving on 15 June counts for June by default, but
    // not with leftAfterEnd, which wants a leaving date after the month's last day or none at all.
    return !post.isEmpty() && post <= m.last && (nap.isEmpty() || (leftAfterEnd ? nap > m.last : nap >= m.first));
}

// The columns every sheet row begins with.
data::Record& appendPerson(data::Cursor& rows, const data::Record& p, bool position = true)
{
    data::Record& r = rows.append();
    r.set("zpParent", textOf(p, "zpParent"));
    r.set("zpEgn", textOf(p, "zpEgn"));
    r.set("Ime", fullName(p));
    // The insurance sheets pass false because their field list has no zdIme.
    if (position)
        r.set("zdIme", textOf(p, "zdIme"));
    return r;
}

} // namespace

namespace {

// Pairs every unit, in ztSort order, with every row it matches, so a row comes out once for each
// matching unit. A row of unit "0102" goes under "", "01" and "0102" by leading part, but only
// under "" and "0102" when exact.
data::Cursor joinUnitsMarked(const data::Cursor& rows, const data::Cursor& wrzTree, bool exact,
                             std::string_view unitField, bool markOwn)
{
    std::vector<FieldDef> defs = rows.fields().defs();
    for (const char* f : {"ztKey", "ztParent", "ztText", "ztSort"})
        defs.push_back(FieldDef::C(f, std::string_view(f) == "ztText" ? 60 : 6));
    if (markOwn)
        defs.push_back(FieldDef::L(OwnUnitField));
    data::Cursor out("wzVed", data::makeFields(std::move(defs)));
    // Sorting pointers leaves wrzTree itself untouched, and the stable sort keeps its order among
    // units with equal ztSort.
    std::vector<const data::Record*> units;
    for (const data::Record& u : wrzTree)
        units.push_back(&u);
    std::stable_sort(units.begin(), units.end(), [](const data::Record* a, const data::Record* b) {
        return textOf(*a, "ztSort") < textOf(*b, "ztSort");
    });
    auto matches = [exact](std::string_view key, std::string_view unit) {
        return exact ? key.empty() || unit == key : unit.substr(0, key.size()) == key;
    };
    // The deepest listed unit above (or at) a row's unit: the row is printed
    // there alone, so each person is listed once whatever the unit list holds.
    auto ownUnit = [&](std::string_view unit) {
        std::string best;
        bool found = false;
        for (const data::Record* u : units) {
            const std::string key(text::trimRight(textOf(*u, "ztKey")));
            // The found flag is needed because the root's key is empty too, so an empty best alone
            // would not tell a match from none. With units "", "01" and "0102", a row of "010203"
            // ends at "0102".
            if (matches(key, unit) && (!found || key.size() > best.size())) {
                best = key;
                found = true;
            }
        }
        return best;
    };
    // Runs parallel to rows, so own[i] belongs to rows[i]; it stays empty unless the mark is
    // wanted.
    std::vector<std::string> own;
    if (markOwn)
        for (const data::Record& r : rows)
            own.push_back(ownUnit(text::trimRight(textOf(r, unitField))));
    for (const data::Record* u : units) {
        const std::string key(text::trimRight(textOf(*u, "ztKey")));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const data::Record& r = rows[i];
            if (!matches(key, text::trimRight(textOf(r, unitField))))
                continue;
            // Values go in by position, so this must follow the order in which defs was filled:
            // the row's columns, the four unit columns, then the mark.
            std::vector<Value> values = r.values();
            for (const char* f : {"ztKey", "ztParent", "ztText", "ztSort"})
                values.emplace_back(textOf(*u, f));
            if (markOwn)
                values.emplace_back(own[i] == key);
            out.append(data::Record(out.fieldsPtr(), std::move(values)));
        }
    }
    return out;
}

} // namespace

data::Cursor joinUnits(const data::Cursor& rows, const data::Cursor& wrzTree, bool exact, std::string_view unitField)
{
    return joinUnitsMarked(rows, wrzTree, exact, unitField, false);
}

data::Cursor joinSheetUnits(const data::Cursor& rows, const data::Cursor& wrzTree)
{
    return joinUnitsMarked(rows, wrzTree, false, "zpParent", true);
}

void runAdvanceSheet(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Авансова ведомост";
    const frame::ZPbl& ob = *z.oOb;
    // An advance month outside 1 to 12 falls back to the current month. It only picks the name
    // shown; the date limits below come from CurGod and CurMes.
    const int m = ob.MesAvs >= 1 && ob.MesAvs <= 12 ? ob.MesAvs : ob.CurMes;
    run.cMesec = std::string(text::trim(ob.Mesec[static_cast<std::size_t>(m - 1)]));
    run.vars.set("cMesec", run.cMesec);
    const Month month = monthOf(ob);
    data::Cursor rows("wzVed",
                      data::makeFields({FieldDef::C("zpParent", 6), FieldDef::C("zpEgn", 10), FieldDef::C("Ime", 62),
                                        FieldDef::C("zdIme", 60), FieldDef::N("NachisSt", 12, 2),
                                        FieldDef::N("PrevAV", 12, 2), FieldDef::N("PrevDK", 12, 2)}));
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        computeListed(z, i);
        const Date nap = dateOf(p, "zpDataNap");
        if (!nap.isEmpty() && nap < month.first)
            continue;
        const payroll::ObstSum& sm = *z.oSm;
        // Compared after rounding, so an advance that comes to 0.00 gives no row.
        if (r2(sm.NAvans) == 0)
            continue;
        data::Record& r = appendPerson(rows, p);
        r.set("NachisSt", r2(sm.NAvans));
        r.set("PrevAV", r2(sm.PrevAV));
        r.set("PrevDK", r2(sm.PrevDK));
    }
    data::Cursor ved = joinSheetUnits(rows, run.wrzTree);
    if (ved.empty())
        return;
    run.cRep = "report\\VedAvns";
    run.cursor = std::make_shared<data::Cursor>(std::move(ved));
}

std::string VedZap(frame::ZFormc& z, ReportRun& run, std::string_view excluded)
{
    run.cSubject = "Ведомост заплати";
    const frame::ZPbl& ob = *z.oOb;
    const Month month = monthOf(ob);
    data::Cursor rows("wzVed",
                      data::makeFields({FieldDef::C("zpParent", 6), FieldDef::C("zpEgn", 10), FieldDef::C("Ime", 62),
                                        FieldDef::C("zdIme", 60), FieldDef::N("NachisSt", 12, 2),
                                        FieldDef::N("UdrSt", 12, 2), FieldDef::N("PrevDK", 12, 2),
                                        FieldDef::N("Poluch", 12, 2), FieldDef::N("AbsSum", 12, 2),
                                        FieldDef::D("zpDataPost"), FieldDef::D("zpDataNap"),
                                        FieldDef::N("zpRabVrem", 5, 2)}));
    bool advance = false;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        const std::string vid = trimmedOf(p, "zpVidOsig");
        computeListed(z, i);
        const payroll::ObstSum& sm = *z.oSm;
        advance = sm.SprAvans;
        bool take;
        if (advance) {
            // In an advance run the excluded kinds are not consulted, and the person must still be
            // employed after the month's end.
            take = vid != "12" && vid != "14" && frame::numericOf(p, "Broj_U") > 0 && isEmployed(p, month, true) &&
                   r2(sm.NachisSt) > 0;
        } else {
            // A person with an empty insured kind is never left out by the list.
            const bool out = !vid.empty() && calendar::inCodeList(excluded, vid);
            // A positive AbsSum admits a person who was not employed in the month, for example one
            // who left earlier. Kind 12 also needs a positive Ob.
            take = (vid != "12" || sm.Ob > 0) && !out && frame::numericOf(p, "Broj_N") > 0 &&
                   (sm.AbsSum > 0 || isEmployed(p, month));
        }
        if (!take)
            continue;
        data::Record& r = appendPerson(rows, p);
        r.set("NachisSt", r2(sm.NachisSt));
        r.set("UdrSt", r2(sm.UdrSt));
        r.set("PrevDK", r2(sm.PrevDK));
        // The difference is rounded from the unrounded amounts. 100.004 less 50.006 shows 50.00,
        // although the two columns read 100.00 and 50.01.
        r.set("Poluch", r2(sm.NachisSt - sm.UdrSt));
        if (!advance) {
            r.set("AbsSum", r2(sm.AbsSum));
            r.set("zpDataPost", Value(dateOf(p, "zpDataPost")));
            r.set("zpDataNap", Value(dateOf(p, "zpDataNap")));
        }
        r.set("zpRabVrem", frame::numericOf(p, "zpRabVrem"));
    }
    data::Cursor ved = joinSheetUnits(rows, run.wrzTree);
    if (ved.empty())
        return {};
    run.cRep = "report\\VedZapl";
    run.cursor = std::make_shared<data::Cursor>(std::move(ved));
    return run.cRep;
}

// The health layout depends on neither year nor funds, and funds matter only from 2005 on.
std::string insuranceLayout(bool health, int year, bool funds)
{
    if (health)
        return "report\\VedZzo";
    if (year < 2005)
        return "report\\VedDoo";
    return funds ? "report\\VedDoo05_FND" : "report\\VedDoo05";
}

namespace {

data::FieldsPtr insuranceFields()
{
    // insuranceRows writes its computed values by these names, so a value added there needs a
    // field here. Three decimals leave room for the percentages that are not rounded to two.
    std::vector<FieldDef> f = {FieldDef::C("zpParent", 6), FieldDef::C("zpEgn", 10), FieldDef::C("Ime", 62)};
    for (const char* n :
         {"ProcZzo", "brDeca", "KzoOb", "KzoBB", "KzoSR", "sBtVaz", "pSrb", "pSol", "pDrw", "pGvrs", "sGvrs", "pFpk",
          "pUnf", "pPrf", "pTzpb", "SumFrzR", "SumOzmR", "SumTzpR", "SumPkbR", "SumPrPpf", "SumFrzS", "SumOzmL",
          "SumPkbL", "pOl1", "pOl2", "pOl3", "pOl4", "pOl5", "sSrb", "sSol", "sDrw", "sFpk", "sUnf", "sPrf", "sOl1",
          "sOl2", "sOl3", "sOl4", "sOl5"})
        f.push_back(FieldDef::N(n, 12, 3));
    f.push_back(FieldDef::L("Sled59"));
    for (const char* n : {"BrutFrz", "SumaFrz", "Avans"})
        f.push_back(FieldDef::N(n, 12, 2));
    for (const char* n : {"bOl2", "bOl3", "bOl4", "bOl5"})
        f.push_back(FieldDef::L(n));
    f.push_back(FieldDef::N("SumFrzL", 12, 2));
    f.push_back(FieldDef::C("zpVidOsig", 2));
    f.push_back(FieldDef::C("zVIme", 80));
    return data::makeFields(std::move(f));
}

} // namespace

data::Cursor insuranceRows(frame::ZFormc& z, bool health)
{
    data::Cursor rows("wzVed", insuranceFields());
    const frame::ZPbl& ob = *z.oOb;
    const int year = ob.CurGod;
    const bool old = year <= 2003;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        const std::string vid = trimmedOf(p, "zpVidOsig");
        computeListed(z, i);
        if (z.Doo)
            z.Doo->Izch(std::to_string(year));
        const payroll::ObstSum& sm = *z.oSm;
        // Kinds other than 12 need at least one line in Akn. Kind 12 needs a contract date
        // instead, and is left out of an advance run.
        const bool first = (!sm.Akn.empty() && vid != "12") ||
                           (vid == "12" && !dateOf(p, "zpDogDat").isEmpty() && !sm.SprAvans);
        if (!first || !frame::logicalOf(p, "zpTrNoi"))
            continue;
        // Someone for whom none of the sheet's percentages applies is skipped before anything is
        // worked out.
        if (health ? sm.ProcZzo == 0
                   : sm.ProcFrz + sm.ProcOzm + sm.ProcPkb + sm.ProcUpf + sm.ProcTzp + sm.ProcGvrs == 0)
            continue;
        auto P = [&](const char* n) { return pnum(z, n); };
        // Up to 2003 this amount is moved on the health sheet from KzoBB to KzoOb, so their total
        // is unchanged. The size test guards the index.
        const double noi3 = old && sm.aNoiSt.size() > 3 ? sm.aNoiSt[3] : 0;
        const bool after2008 = year > 2008;
        const bool self = vid == "12";
        const double kzo = sm.KzoOb + sm.Kzo22;
        // Every entry is written to the row by name in the loop further down. Reading a name not
        // yet set would insert it as 0, so each percentage must be stored before the sums that use
        // it.
        std::map<std::string, double> v;
        v["ProcZzo"] = sm.ProcZzo;
        v["brDeca"] = deductions(z, " 56", true);
        if (!health) {
            v["KzoOb"] = kzo + sm.KObMM;
            v["KzoBB"] = sm.KzoBB + sm.KBBMM;
            v["KzoSR"] = sm.KzoSr + sm.KSrMM;
            v["sBtVaz"] = sm.ProcGvrs != 0 ? std::min(sm.BtVaz, kzo + sm.KObMM) : 0;
            v["pSrb"] = P("Srb");
            v["pSol"] = P("Sol");
            v["pDrw"] = P("Drw");
            v["pOl1"] = P("Ol1");
            v["pOl2"] = P("Ol2");
        } else {
            v["KzoOb"] = sm.ZzoOb + sm.ZObMM + noi3;
            v["KzoBB"] = sm.ZzoBB + sm.ZBBMM - noi3;
            v["KzoSR"] = sm.ZzoMz + sm.ZMzMM;
            v["sBtVaz"] = 0;
            // For kind 12 after 2008, Zso1 and Zsr1 change places between pSrb and pOl1.
            v["pSrb"] = self && after2008 ? P("Zso1") : P("Zsr1");
            v["pSol"] = P("Zsr3");
            v["pDrw"] = P("Zsr2");
            v["pOl1"] = self && after2008 ? P("Zsr1") : P("Zso1");
            v["pOl2"] = deductions(z, old ? " 56" : " 57", true);
        }
        // 0.125 becomes 0.13 for 2005 but stays 0.125 for 2006. It must be rounded before sDrw is
        // worked out from it below.
        v["pDrw"] = roundHalfAway(v["pDrw"], year < 2006 ? 2 : 3);
        v["pGvrs"] = sm.ProcGvrs;
        // BtVaz caps only the month's own base; the correction is charged in full. With BtVaz 500,
        // kzo 600, KObMM 50 and 0.1 percent this gives 0.50 + 0.05 = 0.55.
        v["sGvrs"] = r2(std::min(sm.BtVaz, kzo) * sm.ProcGvrs / 100) + r2(sm.KObMM * sm.ProcGvrs / 100);
        v["pFpk"] = P("Fpk");
        v["pUnf"] = P("Unf");
        v["pPrf"] = sm.Uchitel ? ob.PrUchF : P("Prff");
        v["pTzpb"] = P("TzpR");
        v["SumFrzR"] = split(kzo, sm.KObMM, P("FrzR"));
        v["SumOzmR"] = split(kzo, sm.KObMM, P("OzmR"));
        v["SumTzpR"] = split(kzo, sm.KObMM, P("TzpR"));
        v["SumPkbR"] = split(kzo, sm.KObMM, P("PkbR"));
        v["SumPrPpf"] = split(kzo, sm.KObMM, P("PrPpf"));
        // Kind 12 takes its rate from the computed percentages, with ProcOzm added up to 2008. The
        // others take the rate found on their " 50" deduction lines, so without such a line it is
        // 0.
        const double pp = self ? sm.ProcFrz + (after2008 ? 0 : sm.ProcOzm) : deductions(z, " 50", true);
        const double q = after2008 ? 0 : sm.ProcOzm * (1 - P("PrR"));
        // Kzo22 is charged at the rate of the " 54" deductions, apart from KzoOb, and the
        // correction is rounded on its own.
        v["SumFrzS"] = r2(sm.KzoOb * (pp - q) / 100 + sm.Kzo22 * deductions(z, " 54", true) / 100) +
                       r2(sm.KObMM * (pp - q) / 100);
        // After 2008 the month's rate is ProcOzm less OzmR, so 5 and 2.8 leave 2.2. Before that it
        // is a share of ProcOzm set by PrR, so 5 and 0.6 leave 2. The correction uses the
        // difference in both cases.
        const double rr = after2008 ? sm.ProcOzm - P("OzmR") : sm.ProcOzm * (1 - P("PrR"));
        v["SumOzmL"] = r2(sm.KzoOb * rr / 100) + r2(sm.KObMM * (sm.ProcOzm - P("OzmR")) / 100);
        // Up to 2008 the month's part is the amount deducted under " 58"; later it is worked out
        // from the percentages.
        v["SumPkbL"] = (after2008 ? r2(sm.KzoOb * (sm.ProcPkb - P("PkbR")) / 100) : deductions(z, " 58", false)) +
                       r2(sm.KObMM * (sm.ProcPkb - P("PkbR")) / 100);
        v["pOl3"] = roundHalfAway(P("Ol3"), year < 2006 ? 2 : 3);
        v["pOl4"] = 0;
        v["pOl5"] = P("Ol5");
        if (!health) {
            v["sSrb"] = split(sm.KzoBB, sm.KBBMM, v["pSrb"]);
            v["sSol"] = split(sm.KzoSr, sm.KSrMM, v["pSol"]);
            v["sDrw"] = split(kzo, sm.KObMM, v["pDrw"]);
        } else {
            v["sSrb"] = split(sm.ZzoOb + noi3, sm.ZObMM, v["pSrb"]);
            const double days = sm.DniNePL + sm.DniNePR + sm.DniNePD;
            // Takes the share of ZzoMz that falls on the PR and PD days. 300 over 2 + 1 + 3 days,
            // with DniNePL the 2, gives 300 / 6 * 4 = 200. No days gives 0 instead of a division
            // by zero.
            const double u = days == 0 ? 0 : sm.ZzoMz / days * (sm.DniNePR + sm.DniNePD);
            v["sSol"] = r2(u * v["pSol"] / 100) + r2(sm.ZMzMM * v["pSol"] / 100);
            v["sDrw"] = split(sm.ZzoBB - noi3, sm.ZBBMM, v["pDrw"]);
        }
        v["sFpk"] = split(sm.KzoOb, sm.KObMM, v["pFpk"]);
        v["sUnf"] = split(sm.KzoOb + sm.KzoSr + sm.Kzo22, sm.KObMM, v["pUnf"]);
        // From 2014 the base also includes KzoSr and its correction KSrMM.
        v["sPrf"] = year >= 2014 ? split(sm.KzoOb + sm.KzoSr, sm.KObMM + sm.KSrMM, v["pPrf"])
                                 : split(sm.KzoOb, sm.KObMM, v["pPrf"]);
        v["sOl1"] = split(sm.KzoBB, sm.KBBMM, P("Ol1"));
        if (!health) {
            v["sOl2"] = deductions(z, " 53", false);
            // Here and in the sums below, kind 12 is worked out from base and percentage, while
            // the others add up their actual deduction lines.
            v["sOl3"] = self ? split(sm.KzoOb, sm.KObMM, P("Ol3"))
                             : deductions(z, " 50", false) + deductions(z, " 51", false) +
                                   deductions(z, " 54", false) + deductions(z, " 58", false);
        } else {
            v["sOl2"] = self ? split(sm.ZzoOb, sm.ZObMM, after2008 ? P("Zsr1") : P("Zso1"))
                             : deductions(z, " 55", false) + deductions(z, " 65", false);
            v["sOl3"] = deductions(z, old ? " 56" : " 57", false);
        }
        v["sOl4"] = 0;
        v["sOl5"] = self ? split(sm.KzoOb, sm.KObMM, P("Ol5")) : deductions(z, " 52", false);
        // From 2014 the other two parts are taken off the total; before that the column repeats
        // SumFrzS.
        const double frzL = year >= 2014 ? v["SumFrzS"] - v["SumOzmL"] - v["SumPkbL"] : v["SumFrzS"];

        // A row whose three bases add up to 0 is dropped unless LVo23 is set.
        const bool keep = v["KzoOb"] + v["KzoBB"] + v["KzoSR"] != 0 || sm.LVo23;
        if (!keep)
            continue;
        data::Record& r = appendPerson(rows, p, false);
        // pDrw and pOl3 keep the rounding they already have, because from 2006 it goes to three
        // decimals and r2 would lose the last one.
        for (auto& [name, value] : v)
            r.set(name, name == "pDrw" || name == "pOl3" ? value : r2(value));
        const Value s59 = profileValue(z, "Sled59");
        r.set("Sled59", s59.isLogical() && s59.asLogical());
        r.set("BrutFrz", r2(sm.NachisSt));
        r.set("SumaFrz", r2(sm.NachisSt));
        r.set("Avans", r2(sm.Avans));
        if (!health) {
            // These flags mark an amount that differs from percentage times base, both rounded.
            // With a KzoSr of 200 and 5 percent the expected sum is 10.00, so 9.99 sets bOl2.
            r.set("bOl2", r2(v["sOl2"]) != r2(v["pOl2"] * sm.KzoSr / 100));
            r.set("bOl3", r2(v["sOl3"]) != r2(v["pOl3"] * sm.KzoOb / 100));
        } else {
            r.set("bOl2", old && r2(v["sOl2"]) != r2(sm.KzoOb * v["pOl1"] / 100));
            r.set("bOl3", old && r2(v["sOl3"]) != r2(sm.KzoOb * sm.ProcZzo * 0.05 * v["brDeca"] / 100));
        }
        r.set("bOl4", false);
        r.set("bOl5", r2(v["sOl5"]) != r2(v["pOl5"] * (sm.KzoOb + sm.KzoSr) / 100));
        r.set("SumFrzL", r2(frzL));
        // Left blank here; runInsuranceSheet fills both columns when the rows are wanted by kind.
        r.set("zpVidOsig", std::string());
        r.set("zVIme", std::string());
    }
    return rows;
}

void runInsuranceSheet(frame::ZFormc& z, ReportRun& run, bool health, const InsuranceOptions& options)
{
    run.cSubject = health ? "Ведомост за здравно осигуряване" : "Ведомост за социално осигуряване";
    const int year = z.oOb->CurGod;
    data::Cursor rows = insuranceRows(z, health);
    if (year >= 2005 && options.byKind) {
        std::map<std::string, std::string> kinds;
        // When a code occurs twice, emplace keeps the first name.
        for (const data::Record& k : firmCursor(z, "zVidOsig"))
            kinds.emplace(trimmedOf(k, "zvKod"), trimmedOf(k, "zvIme"));
        std::map<std::string, std::string> vidOf;
        // The rows carry no kind yet, so it is looked up by unit and personal number together.
        // Persons sharing both keep the kind of the last one.
        for (const data::Record& p : *z.wzPerson)
            vidOf[std::string(text::trimRight(textOf(p, "zpParent"))) + "|" + trimmedOf(p, "zpEgn")] =
                trimmedOf(p, "zpVidOsig");
        data::Cursor kept("wzVed", rows.fieldsPtr());
        for (data::Record r : rows) {
            const std::string vid = vidOf[std::string(text::trimRight(textOf(r, "zpParent"))) + "|" + trimmedOf(r, "zpEgn")];
            const auto k = kinds.find(vid);
            // A row whose kind is not in zVidOsig is left off the sheet.
            if (k == kinds.end())
                continue;
            r.set("zpVidOsig", vid);
            r.set("zVIme", k->second);
            kept.append(std::move(r));
        }
        // Sorted before the join, which walks the rows in order inside each unit, so the kinds
        // stay together under every unit. The stable sort keeps the persons' order within a kind.
        std::stable_sort(kept.begin(), kept.end(), [](const data::Record& a, const data::Record& b) {
            return textOf(a, "zpVidOsig") < textOf(b, "zpVidOsig");
        });
        rows = std::move(kept);
    }
    data::Cursor ved = joinSheetUnits(rows, run.wrzTree);
    if (ved.empty())
        return;
    run.cRep = insuranceLayout(health, year, !health && year >= 2005 && options.funds);
    run.cursor = std::make_shared<data::Cursor>(std::move(ved));
}

} // namespace kb::reports
