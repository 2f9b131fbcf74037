/*
 * Builds the rows of two recapitulations: the monthly one, where accruals face deductions, and one
 * for a chosen period, filtered from stored register rows. MakeRek picks the persons of each
 * listed unit, computes them one after another through the evaluator, adds their lines to the
 * current Group, and lets closeGroup append totals when the unit or subgroup changes. The
 * accumulators oN, oU and oFnd belong to the evaluator and serve every group in turn, so they are
 * cleared before the first group and after each closing. The two run functions pass rows to the
 * report only when there are some.
 */
#include "reports/recap.h"

#include <algorithm>
#include <map>

#include "calendar/calendar_types.h"
#include "calendar/fondove.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::textOf;
using frame::trimmedOf;

// Fillers hold a place on one side where the other side has a line. Because lines are sorted by
// code inside a section, they must compare after real codes, or blanks would appear between the
// items. The lines of sections 1 and 3 carry this code too, being alone on their side of the
// section.
const std::string& fillerCode()
{
    // Code 255 of the tables' code page, after every real code.
    static const std::string f = "яяя";
    return f;
}

// Drugo holds what subGroup returns, so it needs two characters for the category codes of kind 15
// and one otherwise. Ime is cut to 30 here, although Group keeps up to 60 characters for ImeN of
// wzFish.
data::FieldsPtr recapLineFields(int kind)
{
    return data::makeFields({FieldDef::C("ztKey", 6), FieldDef::C("Drugo", kind == 15 ? 2 : 1), FieldDef::C("Grp", 1),
                             FieldDef::C("Typ", 1), FieldDef::C("Kod", 3), FieldDef::C("Ime", 30),
                             FieldDef::N("Chas", 9, 2), FieldDef::N("Dni", 7), FieldDef::N("Suma", 11, 2),
                             FieldDef::C("Fond", 4), FieldDef::C("VidPl", 6), FieldDef::N("Prc", 7, 3),
                             FieldDef::N("SumaL", 11, 2)});
}

namespace {

// Item names on a recapitulation: their first 60 characters.
constexpr std::size_t ImeWidth = 60;

// One group's lines as they are written.
struct Group {
    // Unit key and subgroup value. The pair is unique among the groups, and the final sorts rely
    // on that to keep each group's lines together.
    std::string key, sub;
    struct Line {
        // typ picks the side when the rows are paired: "0" goes left, and the "2" used by the
        // other lines goes right.
        std::string grp, typ, kod, ime, fond, vidPl;
        double chas = 0, dni = 0, suma = 0, prc = 0, sumaL = 0;
    };
    std::vector<Line> lines;
    // Positions are kept instead of pointers, because lines may reallocate while items are still
    // being added.
    std::map<std::string, std::size_t> accruals, deductions; // own code -> line
    // Number of distinct accrual and deduction codes so far; closeGroup levels the two with
    // fillers.
    int left = 0, right = 0;
    std::vector<frame::ProfileEntry> profile; // summed group amounts, in row order

    // The returned reference holds only until the next add, which may move the vector. Callers
    // therefore set all amounts before they write the facing filler.
    Line& add(std::string grp, std::string typ, std::string kod, std::string ime = {})
    {
        Line& l = lines.emplace_back();
        l.grp = std::move(grp);
        l.typ = std::move(typ);
        l.kod = std::move(kod);
        l.ime = text::left(ime, ImeWidth);
        return l;
    }
    void filler(const std::string& grp, const std::string& typ) { add(grp, typ, fillerCode()); }
};

// Splits a unit by staff category for kind 15 and by sex for kind 16, where "0" sorts men ahead of
// women. Other kinds get one constant value, so a unit stays a single group.
std::string subGroup(int kind, const data::Record& p)
{
    if (kind == 15)
        return trimmedOf(p, "zpKateg");
    if (kind == 16)
        return frame::logicalOf(p, "zkPol") ? "0" : "1";
    return " ";
}

// Appends everything after the items from the accumulated sums, so it has to run before
// clearGroupSums. Each section must end with as many left lines as right ones: MakeRek pairs the
// sides by position over the whole report, and one missing filler would shift all later rows.
void closeGroup(frame::ZFormc& z, Group& g)
{
    frame::RekN& n = *z.oN;
    frame::RekU& u = *z.oU;
    // fillers of section 0 on the shorter side
    for (int i = g.left; i < g.right; ++i)
        g.filler("0", "0");
    // At most one of the two loops runs. With 3 accrual codes and 5 deduction codes the first adds
    // two left fillers and this one adds nothing.
    for (int i = g.right; i < g.left; ++i)
        g.filler("0", "2");
    g.add("1", "0", fillerCode(), "Общо начислено:").suma = n.ObS;
    g.add("1", "2", fillerCode(), "Общо удържано:").suma = u.ObS;
    double accrualFunds = 0, deductionFunds = 0;
    int fl = 0, fr = 0;
    if (z.oFnd) {
        calendar::Fondove& f = *z.oFnd;
        // Funds with a zero sum are left out. The first character of the fund code chooses the
        // side, and the same choice decides which of the two totals the sum enters.
        for (std::size_t i = 0; i < f.fndK.size() && i < f.ObS.size(); ++i) {
            if (f.ObS[i] == 0)
                continue;
            const bool left = !f.fndK[i].empty() && f.fndK[i][0] == '0';
            g.add("2", left ? "0" : "2", f.fndK[i], std::string(text::trim(f.fndI[i]))).suma = f.ObS[i];
            (left ? accrualFunds : deductionFunds) += f.ObS[i];
            ++(left ? fl : fr);
        }
    }
    for (int i = fl; i < fr; ++i)
        g.filler("2", "0");
    for (int i = fr; i < fl; ++i)
        g.filler("2", "2");
    // Funds on the left less funds on the right: 1000.00 against 224.50 gives 775.50. Without oFnd
    // both totals stay 0 and so does this line.
    g.add("3", "0", fillerCode(), "Сума за изплащане:").suma = roundHalfAway(accrualFunds - deductionFunds, 2);
    g.filler("3", "2");

    // Contribution lines: payable ('0'), then drawn ('1'), with the fund totals.
    for (const char* vid : {"0", "1"}) {
        // Only a starting value. If the first row belongs to another fund, inFund is still 0 and
        // no total is written for this one.
        std::string fund = "111";
        int inFund = 0;
        double fundEr = 0, fundEe = 0, allEr = 0, allEe = 0;
        auto fundTotal = [&] {
            // A fund with a single line needs no total, as it would repeat that line.
            if (inFund >= 2) {
                Group::Line& t = g.add("5", "0", "", "Общо за Фонд " + fund);
                t.suma = fundEr;
                t.sumaL = fundEe;
                g.filler("5", "2");
            }
        };
        for (const frame::ProfileEntry& e : g.profile) {
            if (text::trim(e.Vid) != vid || e.erAmt + e.eeAmt == 0)
                continue;
            // A total is written when the fund changes, so the rows of one fund must stand next to
            // each other in the profile; scattered rows would be totalled in pieces.
            if (text::trim(e.Fond) != fund) {
                fundTotal();
                fund = std::string(text::trim(e.Fond));
                inFund = 0;
                fundEr = fundEe = 0;
            }
            ++inFund;
            fundEr += e.erAmt;
            fundEe += e.eeAmt;
            allEr += e.erAmt;
            allEe += e.eeAmt;
            // The code stays empty for all contribution lines and their totals. They compare equal
            // in the final sort, which is stable, so they keep the order written here and each
            // total stays below its fund.
            Group::Line& l = g.add("5", "0", "", std::string(text::trim(e.Fond)) + " " + std::string(text::trim(e.Paragraf)));
            const bool drawn = std::string_view(vid) == "1";
            l.prc = drawn ? 0 : e.Procent;
            l.suma = drawn ? 0 : roundHalfAway(e.erAmt, 2);
            l.sumaL = drawn ? 0 : roundHalfAway(e.eeAmt, 2);
            l.fond = std::string(text::trim(e.Fond)).substr(0, 4);
            l.vidPl = std::string(text::trim(e.Paragraf)).substr(0, 6);
            g.filler("5", "2");
        }
        fundTotal();
        if (allEr != 0 || allEe != 0) {
            Group::Line& t = g.add("5", "0", "", std::string("Общо за ") + (std::string_view(vid) == "0" ? "внасяне" : "теглене") + ":");
            t.suma = roundHalfAway(allEr, 2);
            t.sumaL = roundHalfAway(allEe, 2);
            g.filler("5", "2");
        }
    }
    // Headcount.
    const double persons = n.BrPerson[0];
    // These five lines are matched by the five fillers below; adding a line here means raising
    // that count. They print by code, not in this order: KDN, MEN, ODN, OSS, SSS.
    g.add("8", "0", "ODN", "Отработени дни:").suma = n.OtrabDn[0];
    g.add("8", "0", "KDN", "Календарни човекодни:").suma = n.BrDn[0];
    // Person days over calendar days, times the persons: 60 / 90 * 3 gives 2.00. Either divisor or
    // headcount being zero yields 0 instead of a division by zero.
    g.add("8", "0", "SSS", "Средносписъчен състав:").suma =
        persons == 0 || n.KalenDn[0] == 0 ? 0 : roundHalfAway(n.BrDn[0] / n.KalenDn[0] * persons, 2);
    g.add("8", "0", "MEN", "Мъже:").suma = n.BrMen[0];
    g.add("8", "0", "OSS", "Общо:").suma = persons;
    for (int i = 0; i < 5; ++i)
        g.filler("8", "2");
}

// Slot 0 of the runs is the one closeGroup reads. Whatever is left here would be counted again in
// the next group.
void clearGroupSums(frame::ZFormc& z)
{
    z.oN->NulSum();
    z.oU->NulSum();
    for (frame::GroupRun* r : {&z.oN->BrPerson, &z.oN->SpisSast, &z.oN->BrDn, &z.oN->KalenDn, &z.oN->OtrabDn,
                               &z.oN->BrMen})
        (*r)[0] = 0;
    if (z.oFnd)
        z.oFnd->NulObS();
}

} // namespace

// Works in three passes: select and sort the persons, accumulate them group by group, then write
// the lines and pair the sides. The evaluator is changed along the way, its current person
// included, and its group sums are left cleared after a run that found persons.
RecapCursors MakeRek(frame::ZFormc& z, int kind, const data::Cursor& units, const data::Cursor& zKateg)
{
    RecapCursors out;
    out.lines = data::Cursor("FishNacUdr", recapLineFields(kind));
    // Without the evaluator's parts there is nothing to sum. Both cursors come back without rows,
    // which callers test through wzFish.
    if (!z.wzPerson || !z.oSm || !z.oN || !z.oU || !z.oOb)
        return out;
    const frame::ZPbl& ob = *z.oOb;
    struct Sel {
        std::string key, sub, unitText;
        std::size_t row;
    };
    std::vector<std::pair<std::string, std::string>> unitRows;
    for (const data::Record& u : units)
        unitRows.emplace_back(std::string(text::trimRight(textOf(u, "ztKey"))), trimmedOf(u, "ztText"));
    std::stable_sort(unitRows.begin(), unitRows.end());
    std::vector<Sel> sel;
    for (const auto& [key, name] : unitRows)
        for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
            // A unit takes in its whole branch, because keys are compared by prefix. A person in
            // "0102" is counted under "01" and again under "0102" when both are listed, and an
            // empty key takes everybody.
            const data::Record& p = (*z.wzPerson)[i];
            const std::string unit(text::trimRight(textOf(p, "zpParent")));
            if (unit.substr(0, key.size()) != key)
                continue;
            const std::string vid = trimmedOf(p, "zpVidOsig");
            // Persons of kind "12" have their own test: a contract date must be set and the run
            // must not be for an advance. All others need a positive Broj_N.
            const bool take = vid != "12" ? frame::numericOf(p, "Broj_N") > 0
                                          : !dateOf(p, "zpDogDat").isEmpty() && !z.oSm->SprAvans;
            if (take)
                sel.push_back({key, subGroup(kind, p), name, i});
        }
    // Groups are opened on a change of key or subgroup, so equal pairs must be adjacent. Stability
    // keeps persons in table order within a group.
    std::stable_sort(sel.begin(), sel.end(),
                     [](const Sel& a, const Sel& b) { return std::tie(a.key, a.sub) < std::tie(b.key, b.sub); });
    if (sel.empty())
        return out;
    clearGroupSums(z);
    const std::string lists = ob.TablS("NT") + ob.TablS("IT");
    const std::string dk = ob.TablS("DK");
    std::vector<Group> groups;
    std::map<std::string, std::string> unitName;
    for (const Sel& s : sel) {
        unitName[s.key] = s.unitText;
        if (groups.empty() || groups.back().key != s.key || groups.back().sub != s.sub) {
            // The old group must be closed first, since closing reads the sums that clearing
            // wipes.
            if (!groups.empty())
                closeGroup(z, groups.back()), clearGroupSums(z);
            groups.emplace_back();
            groups.back().key = s.key;
            groups.back().sub = s.sub;
        }
        Group& g = groups.back();
        // The accruals and deductions read below from oSm are those of this person, so the
        // computation has to precede them in every pass.
        computeListed(z, s.row);
        payroll::FNatrFnd(z);
        if (z.Doo && z.Doo->rowCount() > 0) {
            z.Doo->Izch(std::to_string(ob.CurGod));
            const std::vector<frame::ProfileEntry> e = z.Doo->entries();
            // Profiles are added row by row, the i-th to the i-th, which presumes the same row
            // order for each person. The first one that is not empty sets the rows and their
            // texts; rows beyond its length are dropped.
            if (g.profile.empty())
                g.profile = e;
            else
                for (std::size_t i = 0; i < e.size() && i < g.profile.size(); ++i) {
                    g.profile[i].erAmt += e[i].erAmt;
                    g.profile[i].eeAmt += e[i].eeAmt;
                }
        }
        z.oN->StorStat(false, nullptr);
        const payroll::ObstSum& sm = *z.oSm;
        for (const payroll::Line& l : sm.Akn) {
            // SeekKod counts from 1 and gives 0 for an unknown code, hence k - 1 as the index. An
            // unknown code still gets its line, but adds nothing to oN and shows no hours or days.
            const int k = z.oN->SeekKod(l.code());
            const bool absence = k > 0 && z.oN->Ots[static_cast<std::size_t>(k - 1)];
            // Days are shown only for codes marked in Ots, and hours further down only for kinds
            // in the NT and IT lists, while StorSum receives the days of any known code.
            const double days = absence ? l.number(8) : 0;
            if (k > 0)
                z.oN->StorSum(l.code(), l.amount(), l.number(8));
            const std::string vid = k > 0 ? z.oN->Vid[static_cast<std::size_t>(k - 1)] : std::string();
            const double hours = k > 0 && calendar::inCodeList(lists, vid) ? l.number(5) : 0;
            auto it = g.accruals.find(l.code());
            if (it == g.accruals.end()) {
                const Value& name = l(2);
                // The size before the add is the position the new line will get, so it must be
                // recorded first.
                it = g.accruals.emplace(l.code(), g.lines.size()).first;
                g.add("0", "0", l.code(), name.isText() ? std::string(text::trim(name.asText())) : std::string());
                ++g.left;
            }
            Group::Line& line = g.lines[it->second];
            line.chas += hours;
            line.dni += days;
            line.suma += l.amount();
        }
        for (const payroll::Line& l : sm.Aku) {
            const int k = z.oU->SeekKod(l.code());
            const bool card = k > 0 && calendar::inCodeList(dk, z.oU->Vid[static_cast<std::size_t>(k - 1)]);
            // Deductions whose kind is in the DK list are passed over entirely, sums included,
            // unless PrnUMP is 1 and the amount is not zero.
            if (card && !(ob.PrnUMP == 1 && l.amount() != 0))
                continue;
            if (k > 0)
                z.oU->StorSum(l.code(), l.amount());
            auto it = g.deductions.find(l.code());
            if (it == g.deductions.end()) {
                const Value& name = l(2);
                it = g.deductions.emplace(l.code(), g.lines.size()).first;
                Group::Line& nl = g.add("0", "2", l.code(), name.isText() ? std::string(text::trim(name.asText())) : std::string());
                nl.fond = k > 0 ? z.oU->Fnd[static_cast<std::size_t>(k - 1)] : std::string();
                ++g.right;
            }
            g.lines[it->second].suma += l.amount();
        }
    }
    // The last group has no successor whose change of key would close it.
    closeGroup(z, groups.back());
    clearGroupSums(z);

    // FishNacUdr in writing order, then the sides paired.
    std::map<std::string, std::string> categories;
    // With duplicate category codes the first name stays.
    for (const data::Record& k : zKateg)
        categories.emplace(trimmedOf(k, "zkKod"), trimmedOf(k, "zkIme"));
    struct Row {
        const Group* g;
        const Group::Line* l;
    };
    // Rows point into groups, which must not change from here on.
    std::vector<Row> left, right;
    for (const Group& g : groups)
        for (const Group::Line& l : g.lines) {
            data::Record& r = out.lines.append();
            r.set("ztKey", g.key);
            r.set("Drugo", g.sub);
            r.set("Grp", l.grp);
            r.set("Typ", l.typ);
            r.set("Kod", l.kod);
            r.set("Ime", l.ime);
            // Amounts are summed unrounded and rounded only on writing, so the cents of single
            // persons do not pile up rounding errors.
            r.set("Chas", roundHalfAway(l.chas, 2));
            r.set("Dni", l.dni);
            r.set("Suma", roundHalfAway(l.suma, 2));
            r.set("Fond", l.fond);
            r.set("VidPl", l.vidPl);
            r.set("Prc", l.prc);
            r.set("SumaL", roundHalfAway(l.sumaL, 2));
            (l.typ == "0" ? left : right).push_back({&g, &l});
        }
    // Both sides need this same order, as it is what brings the i-th left line opposite the i-th
    // right one.
    auto order = [](const Row& a, const Row& b) {
        return std::tie(a.g->key, a.g->sub, a.l->grp, a.l->kod) < std::tie(b.g->key, b.g->sub, b.l->grp, b.l->kod);
    };
    std::stable_sort(left.begin(), left.end(), order);
    std::stable_sort(right.begin(), right.end(), order);
    std::vector<FieldDef> defs = {FieldDef::C("ztKey", 6),  FieldDef::C("Drugo", kind == 15 ? 2 : 1),
                                  FieldDef::C("Grp", 1),    FieldDef::C("KodN", 3),
                                  FieldDef::C("ImeN", static_cast<int>(ImeWidth)),  FieldDef::N("Chas", 9, 2),
                                  FieldDef::N("Dni", 7),    FieldDef::N("SumaN", 11, 2),
                                  FieldDef::N("SumaL", 11, 2), FieldDef::C("Fond", 4),
                                  FieldDef::N("Prc", 7, 3), FieldDef::C("VidPl", 6),
                                  FieldDef::N("Id", 7),     FieldDef::C("ztText", 60),
                                  FieldDef::C("KodU", 3),   FieldDef::C("ImeU", 30),
                                  FieldDef::N("SumaU", 11, 2), FieldDef::C("FondU", 4)};
    if (kind == 15 || kind == 16)
        defs.push_back(FieldDef::C("ztDrTxt", 40));
    out.wzFish = data::Cursor("wzFish", data::makeFields(std::move(defs)));
    for (std::size_t i = 0; i < left.size(); ++i) {
        const Group& g = *left[i].g;
        const Group::Line& l = *left[i].l;
        std::string drTxt;
        if (kind == 15) {
            const auto c = categories.find(g.sub);
            // A category missing from zKateg drops the row, but i still advances. The later pairs
            // stay aligned and Id shows a gap.
            if (c == categories.end())
                continue;
            drTxt = c->second;
        } else if (kind == 16) {
            drTxt = g.sub == "0" ? "Мъже" : "Жени";
        }
        data::Record& r = out.wzFish.append();
        r.set("ztKey", g.key);
        r.set("Drugo", g.sub);
        r.set("Grp", l.grp);
        r.set("KodN", l.kod);
        r.set("ImeN", l.ime);
        r.set("Chas", roundHalfAway(l.chas, 2));
        r.set("Dni", l.dni);
        r.set("SumaN", roundHalfAway(l.suma, 2));
        r.set("SumaL", roundHalfAway(l.sumaL, 2));
        r.set("Fond", l.fond);
        r.set("Prc", l.prc);
        r.set("VidPl", l.vidPl);
        r.set("Id", static_cast<double>(i + 1));
        r.set("ztText", unitName[g.key]);
        if (i < right.size()) {
            r.set("KodU", right[i].l->kod);
            r.set("ImeU", right[i].l->ime);
            r.set("SumaU", roundHalfAway(right[i].l->suma, 2));
            r.set("FondU", right[i].l->fond);
        }
        if (kind == 15 || kind == 16)
            r.set("ztDrTxt", drTxt);
    }
    return out;
}

// The subject is set in any case; layout and cursor only when there are rows to print.
void runMonthlyRecap(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Месечни рекапитулации";
    RecapCursors c = MakeRek(z, run.nSpr, run.wrzTree, firmCursor(z, "zKateg"));
    if (c.wzFish.empty())
        return;
    run.cRep = "report\\RekMes";
    run.cursor = std::make_shared<data::Cursor>(std::move(c.wzFish));
}

namespace {

// Register years and months are text. A blank field counts as 0, and so does text that does not
// begin with a number.
int numberOfText(const data::Record& r, std::string_view field)
{
    const std::string t = trimmedOf(r, field);
    return t.empty() ? 0 : std::atoi(t.c_str());
}

} // namespace

// Joins each chosen unit with the register rows of its branch. As in MakeRek, branches go by key
// prefix, so a row can appear under several units when sbor is on. Both period bounds are
// inclusive and counted as year * 12 + month.
data::Cursor periodRecapRows(const data::Cursor& zDodGod, const data::Cursor& zTree, bool unitScope, bool sbor,
                             std::string_view selectedUnit, int fromPeriod, int toPeriod)
{
    const std::string sel(text::trim(selectedUnit));
    auto branchHasRow = [&](const std::string& key) {
        return std::any_of(zDodGod.begin(), zDodGod.end(), [&](const data::Record& r) {
            return text::trimRight(textOf(r, "Zveno")).substr(0, key.size()) == key;
        });
    };
    std::vector<const data::Record*> units;
    for (const data::Record& u : zTree) {
        const std::string key(text::trimRight(textOf(u, "ztKey")));
        bool take;
        // With neither flag only the root is taken, whose empty key matches every row. With sbor
        // alone each unit having rows is taken; with unitScope alone the selected unit; with both,
        // the selected unit and those below it.
        if (!unitScope && !sbor)
            take = key.empty() && text::trim(textOf(u, "ztParent")).empty();
        else if (!unitScope)
            take = branchHasRow(key);
        else if (!sbor)
            take = key == sel && branchHasRow(key);
        else
            take = key.substr(0, sel.size()) == sel && branchHasRow(key);
        if (take)
            units.push_back(&u);
    }
    std::stable_sort(units.begin(), units.end(), [](const data::Record* a, const data::Record* b) {
        return textOf(*a, "ztKey") < textOf(*b, "ztKey");
    });
    // Register fields come first and unit fields after them. The values are joined below in the
    // same order and would land in wrong columns otherwise.
    std::vector<FieldDef> defs = zDodGod.fields().defs();
    for (const FieldDef& f : zTree.fields().defs())
        defs.push_back(f);
    data::Cursor out("wzFish", data::makeFields(std::move(defs)));
    for (const data::Record* u : units) {
        const std::string key(text::trimRight(textOf(*u, "ztKey")));
        std::vector<const data::Record*> rows;
        for (const data::Record& r : zDodGod) {
            // Makes months consecutive across years: 2023/12 gives 24288 and 2024/1 gives 24289.
            const int period = numberOfText(r, "ZaGod") * 12 + numberOfText(r, "ZaMes");
            if (text::trimRight(textOf(r, "Zveno")).substr(0, key.size()) != key || period < fromPeriod ||
                period > toPeriod || frame::numericOf(r, "Nach") + frame::numericOf(r, "Udrag") <= 0)
                continue;
            rows.push_back(&r);
        }
        // The filter goes by ZaGod and ZaMes, the order by God and Mes. Comparing numbers puts
        // month 9 before 10 however the text is padded.
        std::stable_sort(rows.begin(), rows.end(), [](const data::Record* a, const data::Record* b) {
            return std::make_pair(numberOfText(*a, "God"), numberOfText(*a, "Mes")) <
                   std::make_pair(numberOfText(*b, "God"), numberOfText(*b, "Mes"));
        });
        for (const data::Record* r : rows) {
            std::vector<Value> values = r->values();
            values.insert(values.end(), u->values().begin(), u->values().end());
            out.append(data::Record(out.fieldsPtr(), std::move(values)));
        }
    }
    return out;
}

void runPeriodRecap(frame::ZFormc& z, ReportRun& run, bool detailed, int fromYear, int fromMonth, int toYear,
                    int toMonth)
{
    run.cSubject = "Рекапитулации за избран период";
    char buf[48];
    // March to November 2024 reads " 3'2024 - 11'2024". The text goes both to the run and to the
    // layout's variable cMesec.
    std::snprintf(buf, sizeof buf, "%2d'%d - %2d'%d", fromMonth, fromYear, toMonth, toYear);
    run.cMesec = buf;
    run.vars.set("cMesec", run.cMesec);
    data::Cursor rows = periodRecapRows(firmCursor(z, "zDodGod"), firmCursor(z, "zTree"), run.lSelZveno, run.lSbor,
                                        run.scope.cParSel, fromYear * 12 + fromMonth, toYear * 12 + toMonth);
    if (rows.empty())
        return;
    run.cRep = detailed ? "report\\RekPer" : "report\\RekPerOb";
    run.cursor = std::make_shared<data::Cursor>(std::move(rows));
}

} // namespace kb::reports
