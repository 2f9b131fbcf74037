/*
 * Builds the chronology of civil-contract payments, the yearly certificate for them, and the list
 * of employments whose position code changed its meaning or dropped out of the current list. Each
 * builder reads tables into cursors, matches them in memory by person, unit or code, and leaves a
 * cursor and a layout in the run, or returns "" without rows. The certificate takes its rows from
 * annualWithPerson and its income groups from civilIncomeKind, whose cursor travels beside the
 * main one in run.cursors.
 */
#include "reports/civil_income.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "reports/civil_documents.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/report_services.h"
#include "reports/sheets.h"
#include "reports/tax_certificate.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

const char* const PersonFields[] = {"zkName", "zkTate", "zkFamil", "zkLnch", "zkLnchRd", "zkPol", "zkAdres",
                                    "ObKod",  "NmKod",  "RnKod"};

// The map points into `kadri`, which the caller has to keep alive and unchanged; a number found
// twice keeps its later row. Keys have no trailing blanks, so a lookup has to trim its number the
// same way.
std::map<std::string, const data::Record*> byEgn(const data::Cursor& kadri)
{
    std::map<std::string, const data::Record*> out;
    for (const data::Record& k : kadri)
        out[std::string(text::trimRight(textOf(k, "zkEgn")))] = &k;
    return out;
}

} // namespace

// A file that does not exist gives a cursor with neither fields nor rows, so callers can loop over
// the result without a check of their own.
data::Cursor tableAt(const std::filesystem::path& file, const std::string& name)
{
    if (!std::filesystem::exists(file))
        return data::Cursor(name, data::makeFields({}));
    auto t = data::openTable(file.parent_path(), file.stem().string(), frame::readOnlyOpen());
    return data::readCursor(t, name);
}

std::string HroGrDg(frame::ZFormc& z, ReportRun& run, const XroGr& c, bool spreadsheetAvailable)
{
    run.cSubject = "Хронология на граждански договори";
    const data::Cursor honorar = firmCursor(z, "Honorar");
    const data::Cursor kadri = firmCursor(z, "zKadri");
    const auto people = byEgn(kadri);
    std::vector<FieldDef> defs = honorar.fields().defs();
    // A field absent from zKadri is left out here and again when the values are collected. If only
    // one of the two loops skipped it, the values after it would land in the wrong columns.
    for (const char* f : PersonFields)
        if (const auto i = kadri.fields().find(f))
            defs.push_back(kadri.fields()[*i]);
    data::Cursor rows("wzVed", data::makeFields(std::move(defs)));
    for (const data::Record& h : honorar) {
        const Date ska = dateOf(h, "SkaDat");
        const std::string vid = trimmedOf(h, "VidOsg");
        // Both end dates are included, and a payment without an account date is never listed. Kind
        // 14 is taken in either case, kind 10 only when `management` is set.
        if (ska.isEmpty() || ska < c.from || ska > c.to || !(vid == "14" || (c.management && vid == "10")))
            continue;
        if (run.lSelZveno && !inScope(textOf(h, "zParent"), run.scope.cParSel))
            continue;
        std::vector<Value> values = h.values();
        const auto k = people.find(std::string(text::trimRight(textOf(h, "Egn"))));
        for (const char* f : PersonFields)
            if (kadri.fields().contains(f))
                values.push_back(k != people.end() ? (*k->second)[f] : Value());
        rows.append(data::Record(rows.fieldsPtr(), std::move(values)));
    }
    const frame::ZPbl& ob = *z.oOb;
    // The workbook is called before the check for rows and before the cut to one person, so it can
    // receive an empty cursor, and it gets everybody in scope even when the printout is for one
    // person.
    if (spreadsheetAvailable && (ob.CurGod >= 2008 || c.management))
        if (const auto& workbook = reportServices().Ex_GodOblGr)
            workbook(z, rows, c.to);
    if (rows.empty())
        return {};
    data::Cursor out("wzVed", nullptr);
    if (c.onlyPerson) {
        std::vector<FieldDef> d = rows.fields().defs();
        // One person's rows do not go through joinUnits, so the zt columns are filled by hand: the
        // row's own unit serves as key, parent and sort value, and the text is "Общо". The values
        // pushed below follow the order of this list.
        for (const char* f : {"ztKey", "ztParent", "ztText", "ztSort"})
            d.push_back(FieldDef::C(f, std::string_view(f) == "ztText" ? 60 : 6));
        out = data::Cursor("wzVed", data::makeFields(std::move(d)));
        std::vector<const data::Record*> mine;
        for (const data::Record& r : rows)
            if (text::trimRight(textOf(r, "Egn")) == text::trimRight(z.Egn))
                mine.push_back(&r);
        std::stable_sort(mine.begin(), mine.end(), [](const data::Record* a, const data::Record* b) {
            return std::make_tuple(textOf(*a, "zParent"), textOf(*a, "God"), textOf(*a, "Mes")) <
                   std::make_tuple(textOf(*b, "zParent"), textOf(*b, "God"), textOf(*b, "Mes"));
        });
        for (const data::Record* r : mine) {
            std::vector<Value> values = r->values();
            const std::string unit = textOf(*r, "zParent");
            for (const Value& v : {Value(unit), Value(unit), Value(std::string("Общо")), Value(unit)})
                values.push_back(v);
            out.append(data::Record(out.fieldsPtr(), std::move(values)));
        }
    } else {
        // The payments join the units by the prefix rule, as the sheets do.
        data::Cursor renamed("wzVed", nullptr);
        std::vector<FieldDef> d = rows.fields().defs();
        // The unit is repeated under the name zpParent for joinUnits, and zParent stays in the
        // row. The copy is the last column, so its value is also added last.
        d.push_back(FieldDef::C("zpParent", 6));
        renamed = data::Cursor("wzVed", data::makeFields(std::move(d)));
        std::vector<const data::Record*> sorted;
        for (const data::Record& r : rows)
            sorted.push_back(&r);
        std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record* a, const data::Record* b) {
            return std::make_tuple(dateOf(*a, "SkaDat"), textOf(*a, "Egn")) <
                   std::make_tuple(dateOf(*b, "SkaDat"), textOf(*b, "Egn"));
        });
        for (const data::Record* r : sorted) {
            std::vector<Value> values = r->values();
            values.emplace_back(textOf(*r, "zParent"));
            renamed.append(data::Record(renamed.fieldsPtr(), std::move(values)));
        }
        out = joinUnits(renamed, run.wrzTree);
    }
    if (out.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(std::move(out));
    run.cRep = "report\\HroGrDg";
    return run.cRep;
}

// Up to 2014 the cursor has one row per income kind and group with the number of payments; from
// 2015 it has a single row with four sums. The year of a payment is also found differently: from
// God in the first case, from SkaDat in the second.
CivilIncomeKind civilIncomeKind(const data::Cursor& honorar, const data::Cursor& kinds, std::string_view egn,
                                int certificateYear, frame::Prompter& prompter)
{
    CivilIncomeKind out;
    const std::string person(text::trimRight(egn));
    std::map<std::string, std::pair<std::string, std::string>> groupOf; // income kind → (KodGr, Grup)
    for (const data::Record& g : kinds)
        groupOf[trimmedOf(g, "Kod")] = {trimmedOf(g, "KodGr"), trimmedOf(g, "Grup")};
    out.wrVidHon = data::Cursor("wrVidHon", data::makeFields({FieldDef::C("VidDst", 2), FieldDef::C("KodGr", 4),
                                                             FieldDef::C("GrGod", 4), FieldDef::N("Br", 5, 0),
                                                             FieldDef::C("fGr", 1), FieldDef::N("DohGrDg1", 12, 2),
                                                             FieldDef::N("DohGrDg2", 12, 2), FieldDef::N("DohGrDg3", 12, 2),
                                                             FieldDef::N("DohGrDg4", 12, 2)}));
    const std::string year = std::to_string(certificateYear);
    if (certificateYear < 2015) {
        std::map<std::pair<std::string, std::string>, int> seen;
        for (const data::Record& h : honorar)
            if (text::trimRight(textOf(h, "Egn")) == person && trimmedOf(h, "God") == year) {
                const std::string kind = trimmedOf(h, "VidDst");
                // A kind that is not in the list gets an empty group and is still counted. Three
                // payments of "01" and one of "02" give two rows, with Br 3 and 1, and bring up
                // the message below.
                ++seen[{kind, groupOf.count(kind) ? groupOf[kind].first : std::string()}];
            }
        for (const auto& [key, count] : seen) {
            data::Record& r = out.wrVidHon.append();
            r.set("VidDst", key.first);
            r.set("KodGr", key.second);
            r.set("GrGod", year);
            r.set("Br", static_cast<double>(count));
        }
        // ch2 is decided only when all the payments share one kind, and is then true for "01";
        // with no payments or several kinds it keeps its initial value.
        if (seen.size() > 1) {
            prompter.message(MsgTwoIncomeKinds, frame::Icon::Information, frame::TitleStrong);
        } else if (seen.size() == 1) {
            const auto& [kind, group] = seen.begin()->first;
            out.ch2 = certificateYear > 2014 ? group.rfind("3", 0) == 0 : kind == "01";
        }
        return out;
    }
    double sums[4] = {0, 0, 0, 0};
    for (const data::Record& h : honorar) {
        const Date ska = dateOf(h, "SkaDat");
        if (text::trimRight(textOf(h, "Egn")) != person || ska.isEmpty() || ska.year() != certificateYear)
            continue;
        const std::string kind = trimmedOf(h, "VidDst");
        // An empty or non-numeric Grup becomes 0 here, and the range check then leaves the payment
        // out of all four sums. A Suma of 100.00 in group 3 is added to sums[2] and ends up in
        // DohGrDg3.
        const int g = std::atoi((groupOf.count(kind) ? groupOf[kind].second : std::string()).c_str());
        if (g >= 1 && g <= 4)
            sums[g - 1] += numericOf(h, "Suma");
    }
    // The row is written even when no payment was found, with four zeros.
    data::Record& r = out.wrVidHon.append();
    r.set("fGr", std::string("1"));
    for (int g = 0; g < 4; ++g)
        r.set("DohGrDg" + std::to_string(g + 1), roundHalfAway(sums[g], 2));
    return out;
}

std::string grDogBlGLayout(const Date& today, int year)
{
    // Today's date goes before the year: once 2014 is over, a call with 2010 also gives
    // GrDogBlG15. An empty date leaves the choice to the year.
    if (!today.isEmpty() && today > *Date::fromYmd(2014, 12, 31))
        return "report\\GrDogBlG15";
    if (year <= 2005)
        return "report\\GrDogBlG";
    if (year <= 2012)
        return "report\\GrDogBlG06";
    return "report\\GrDogBlG13";
}

std::string GrDogBlG(frame::ZFormc& z, ReportRun& run, int year, const std::string& person)
{
    run.cSubject = "Служебна бележка";
    const frame::RekN& n = *z.oN;
    std::string codes;
    // Each code is padded to three characters and followed by a comma, the last one too, so "5"
    // and "12" take eight characters together. The variable nGrDogSum thus carries text here,
    // while GrDog puts a number in it.
    for (int k = 0; k < n.Br; ++k)
        if (n.Vid[static_cast<std::size_t>(k)] == " 90")
            codes += text::padRight(n.Kod[static_cast<std::size_t>(k)], 3) + ",";
    run.vars.set("nGrDogSum", codes);
    run.vars.set("cDodGod", std::to_string(year));
    const std::string who = !person.empty() ? person : std::string(text::trimRight(z.Egn));
    const data::Cursor out = annualWithPerson(z, run, who, [&](const data::Record& a) {
        if (trimmedOf(a, "God") != std::to_string(year) || trimmedOf(a, "VidOsig") != "14")
            return false;
        // annualWithPerson applies the unit scope only when no person is given. With a person the
        // unit is therefore tested here, as an exact match with z.Par and not by branch.
        return who.empty() || !run.lSelZveno || text::trim(textOf(a, "Zveno")) == text::trim(z.Par);
    });
    // The income groups of the first person's payments of the year.
    const std::string first = out.empty() ? std::string() : std::string(text::trimRight(textOf(out[0], "Egn")));
    CivilIncomeKind income = civilIncomeKind(firmCursor(z, "Honorar"),
                                             tableAt(frame::templateFolderOf(z) / "VidDohodGrDg.dbf", "VidDohodGrDg"),
                                             first, year, z.prompter());
    run.vars.set("ch2", income.ch2);
    run.cursors.push_back(std::make_shared<data::Cursor>(std::move(income.wrVidHon)));
    if (out.empty())
        return {};
    std::vector<data::Record> sorted(out.begin(), out.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record& a, const data::Record& b) {
        const auto key = [](const data::Record& r) {
            return std::make_tuple(textOf(r, "Egn"), textOf(r, "Zveno"), textOf(r, "God"), textOf(r, "Mes"));
        };
        return key(a) < key(b);
    });
    data::Cursor ordered("wzFish", out.fieldsPtr());
    for (data::Record& r : sorted)
        ordered.append(std::move(r));
    run.cursor = std::make_shared<data::Cursor>(std::move(ordered));
    // The layout follows today's date and the year of the current period, not the `year` asked
    // for.
    run.cRep = grDogBlGLayout(z.oOb->now().date, z.oOb->CurGod);
    return run.cRep;
}

// Compares the position codes now in wzPerson with those kept in wrU62; without that table there
// is nothing to compare and no report.
std::string Ch_NKPD(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "НКПД";
    const std::filesystem::path u62 = paths::resolve(z.firmFolder, "ARXIVY\\TEMP\\wrU62.DBF");
    if (!std::filesystem::exists(u62))
        return {};
    const data::Cursor old = tableAt(u62, "wrU62");
    const std::filesystem::path templ = frame::templateFolderOf(z);
    auto names = [](const data::Cursor& c) {
        std::map<std::string, std::string> m;
        for (const data::Record& r : c)
            m[trimmedOf(r, "MKod") + trimmedOf(r, "SKod")] = trimmedOf(r, "Ime");
        return m;
    };
    const auto current = names(tableAt(templ / "Nkp.dbf", "Nkp"));
    const auto before = names(tableAt(templ / "Nkp2005.dbf", "Nkp2005"));
    std::map<std::string, std::string> oldCode;
    // The key is person plus unit, since one person can hold different positions in different
    // units; the bar keeps the two parts apart.
    for (const data::Record& r : old)
        oldCode[std::string(text::trimRight(textOf(r, "Egn"))) + "|" + std::string(text::trimRight(textOf(r, "Zveno")))] =
            trimmedOf(r, "Dlag");
    std::map<std::string, std::string> firmPositions;
    for (const data::Record& d : firmCursor(z, "zDlagnos"))
        firmPositions[trimmedOf(d, "zdKod")] = trimmedOf(d, "zdIme");
    data::Cursor out("wrMasU62", data::makeFields({FieldDef::C("Egn", 10), FieldDef::C("zkName", 20),
                                                   FieldDef::C("zkTate", 20), FieldDef::C("zkFamil", 20),
                                                   FieldDef::C("zDlg", 8), FieldDef::C("NIme", 80),
                                                   FieldDef::C("OldDlg", 8), FieldDef::C("OIme", 80)}));
    auto add = [&](const data::Record& p, const std::string& now, const std::string& nIme, const std::string& was,
                   const std::string& oIme) {
        data::Record& r = out.append();
        r.set("Egn", textOf(p, "zpEgn"));
        for (const char* f : {"zkName", "zkTate", "zkFamil"})
            r.set(f, textOf(p, f));
        r.set("zDlg", now);
        r.set("NIme", nIme);
        r.set("OldDlg", was);
        r.set("OIme", oIme);
    };
    for (const data::Record& p : *z.wzPerson) {
        const std::string code = trimmedOf(p, "zpDlag");
        const auto o = oldCode.find(std::string(text::trimRight(textOf(p, "zpEgn"))) + "|" +
                                    std::string(text::trimRight(textOf(p, "zpParent"))));
        // A changed code alone is not enough: the new one has to be in the current list, the old
        // one in the 2005 list, and their names have to differ. A position that was only
        // renumbered is not listed.
        if (o != oldCode.end() && o->second != code) {
            const auto n = current.find(code);
            const auto b = before.find(o->second);
            if (n != current.end() && b != before.end() && n->second != b->second)
                add(p, code, n->second, o->second, b->second);
        }
        // This cannot add a second row for the same employment, because the case above needs the
        // code in `current` and this one needs it absent. The dropped code goes into the old
        // columns with the firm's own name for it, and the new code stays empty.
        if (code.size() == 8 && firmPositions.count(code) && !current.count(code))
            add(p, "", "Отпаднал код", code, firmPositions[code]);
    }
    if (out.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(std::move(out));
    run.cRep = "report\\Ch_NKPD";
    return run.cRep;
}

} // namespace kb::reports
