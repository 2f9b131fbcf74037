/*
 * Builds the data behind the monthly, annual and period payslips and hands it to the report run as
 * one flat cursor with a layout name. For the month, MakeFish goes through the person cursor, has
 * computeListed select and compute an employment in the shared form, and writes its person row and
 * lines before the next computation replaces the totals. The annual and period payslips compute
 * nothing: they filter and sort stored register rows, and registerJoin adds names and positions.
 * The three run functions are the entry points; when no rows are found they return without setting
 * the run's layout and cursor.
 */
#include "reports/payslips.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "calendar/calendar_types.h"
#include "data/expr/object.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "platform/number.h"
#include "platform/text.h"
#include "data/table_access.h"
#include "reports/dispatcher.h"
#include "reports/repo_fish.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::textOf;
using frame::trimmedOf;

namespace {

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

// The field names are parameters because persons and lines carry the same key under the prefixes
// "zp" and "nu". Padding is cut so that differing field widths still match, and the '|' keeps "1"
// + "23" apart from "12" + "3".
std::string keyOf(const data::Record& r, std::string_view parent, std::string_view egn, std::string_view vid)
{
    return std::string(text::trimRight(textOf(r, parent))) + "|" + std::string(text::trimRight(textOf(r, egn))) +
           "|" + std::string(text::trimRight(textOf(r, vid)));
}

data::Cursor joined(const data::Cursor& persons, const data::Cursor& lines)
{
    // The person's columns come first and the line's after them; the values below are put together
    // in that same order, since a record is filled by position. No name occurs in both layouts, so
    // lookup by name stays clear.
    std::vector<FieldDef> defs = persons.fields().defs();
    for (const FieldDef& f : lines.fields().defs())
        defs.push_back(f);
    data::Cursor out("wzFish", data::makeFields(std::move(defs)));
    // Holds pointers into `lines`, which must not change while the index is in use. Lines of one
    // key keep their order.
    std::map<std::string, std::vector<const data::Record*>> byKey;
    for (const data::Record& l : lines)
        byKey[keyOf(l, "nuParent", "nuEgn", "nuVidOsig")].push_back(&l);
    const std::size_t np = persons.fields().size();
    for (const data::Record& p : persons) {
        const auto it = byKey.find(keyOf(p, "zpParent", "zpEgn", "zpVidOsig"));
        // A person without lines is left out of the result.
        if (it == byKey.end())
            continue;
        // Two person rows with one key would each receive all the lines of that key, so the key
        // has to be unique among the persons.
        for (const data::Record* l : it->second) {
            std::vector<Value> values = p.values();
            values.insert(values.end(), l->values().begin(), l->values().end());
            (void)np;
            out.append(data::Record(out.fieldsPtr(), std::move(values)));
        }
    }
    return out;
}

bool sameCode(std::string_view a, std::string_view b)
{
    return text::trimRight(a) == text::trimRight(b);
}

} // namespace

// Leaves the form on this row: wzPersonRow and the totals in oSm belong to it until the next call,
// and callers read them right afterwards. The row must exist. A failed computation throws with the
// person's name and egn, which ends the whole payslip run, because MakeFish does not catch it.
void computeListed(frame::ZFormc& z, std::size_t row)
{
    z.wzPersonRow = row;
    z.oSm->SumD();
    z.oSm->SumA();
    if (!z.oSm->failure().empty()) {
        const data::Record& p = (*z.wzPerson)[row];
        throw MonthFailure(trimmedOf(p, "zkName") + " " + trimmedOf(p, "zkFamil") + " (" + trimmedOf(p, "zpEgn") +
                           "): " + z.oSm->failure());
    }
}

// Reads a property of the contribution profile by name. A missing profile, object or member, or a
// member that is not a property, gives a blank Value, which fishLines turns into a rate of 0.
Value profileValue(frame::ZFormc& z, std::string_view name)
{
    if (!z.Doo)
        return Value();
    expr::Object* o = z.Doo->expressionObject(z);
    if (!o)
        return Value();
    const int i = o->members().find(name);
    if (i < 0 || o->members().at(i).kind != expr::MemberKind::Property)
        return Value();
    return o->members().at(i).get(o->self());
}

// A missing field and a value that is not a date both give an empty Date, so callers test
// isEmpty() alone.
Date dateOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return {};
    const Value& v = r[field];
    return v.isDate() ? v.asDate() : Date();
}

std::string fullName(const data::Record& p)
{
    return trimmedOf(p, "zkName") + " " + trimmedOf(p, "zkTate") + " " + trimmedOf(p, "zkFamil");
}

data::FieldsPtr fishLineFields()
{
    // Built once and shared by all line cursors. Suma and SumaR hold two decimals, which is why
    // fishLines rounds before storing.
    static const data::FieldsPtr f = data::makeFields(
        {FieldDef::C("nuParent", 6), FieldDef::C("nuEgn", 10), FieldDef::C("nuVidOsig", 2), FieldDef::C("Typ", 1),
         FieldDef::C("Kod", 3), FieldDef::C("ImeK", 30), FieldDef::C("Baza", 30), FieldDef::N("Suma", 11, 2),
         FieldDef::N("Prag", 11, 2), FieldDef::N("RabD", 2), FieldDef::N("OtrabD", 2), FieldDef::N("SumaR", 11, 2)});
    return f;
}

data::FieldsPtr fishPersonFields()
{
    static const data::FieldsPtr f = data::makeFields(
        {FieldDef::C("zpParent", 6),   FieldDef::C("zpGorno", 6),     FieldDef::C("zpEgn", 10),
         FieldDef::C("Ime", 62),       FieldDef::C("zkMail", 50),     FieldDef::C("zdIme", 60),
         FieldDef::N("zpStag_g", 2),   FieldDef::N("zpStag_m", 2),    FieldDef::N("zpStag_d", 2),
         FieldDef::N("ProcFrz", 6, 2), FieldDef::N("ProcTzp", 6, 2),  FieldDef::N("ProcPkb", 6, 2),
         FieldDef::N("ProcOzm", 6, 2), FieldDef::N("ProcUpf", 6, 2),  FieldDef::N("ProcZd1", 6, 2),
         FieldDef::N("ProcZd2", 6, 2), FieldDef::N("ProcZzo", 6, 2),  FieldDef::N("ProcGVRS", 6, 2),
         FieldDef::C("ImePar", 30),    FieldDef::C("ImeGor", 30),     FieldDef::N("Broj_N", 3),
         FieldDef::N("Broj_U", 3),     FieldDef::C("ztText", 60),     FieldDef::C("zpVidOsig", 2)});
    return f;
}

void fishLines(frame::ZFormc& z, bool lPrnOsg, const data::Record& person, data::Cursor& lines)
{
    // The totals must be those of `person`, so computeListed has to have run for him just before.
    // Lines are appended in printing order: accruals, their total, deductions, bases, and with
    // lPrnOsg the employer's rates.
    const payroll::ObstSum& sm = *z.oSm;
    const frame::ZPbl& ob = *z.oOb;
    const std::string parent = textOf(person, "zpParent"), egn = textOf(person, "zpEgn"),
                      vid = textOf(person, "zpVidOsig");
    // `employer`: the employer's amount of a rate line (SumaR), 0 elsewhere.
    auto put = [&](const char* typ, double suma, const payroll::Line* item = nullptr, double employer = 0) {
        data::Record& r = lines.append();
        r.set("nuParent", parent);
        r.set("nuEgn", egn);
        r.set("nuVidOsig", vid);
        r.set("Typ", std::string(typ));
        // Item lines alone have a code, a name and a base text; on totals and rates these columns
        // keep the blank of a new record. A cell that is not text is stored as an empty string.
        if (item) {
            auto col = [&](int c) {
                const Value& v = (*item)(c);
                return v.isText() ? v.asText() : std::string();
            };
            r.set("Kod", col(1));
            r.set("ImeK", col(2));
            r.set("Baza", col(3));
        }
        r.set("Suma", roundHalfAway(suma, 2));
        // The person's OMin and day counts are repeated on each line, so a report can read them
        // from whichever row it stands on.
        r.set("Prag", sm.OMin);
        r.set("RabD", sm.RabDni);
        r.set("OtrabD", sm.OtrabDni);
        r.set("SumaR", roundHalfAway(employer, 2));
    };

    // The first day of the next month: an absence starting after it with no
    // amount is not printed.
    const int y = ob.CurGod + (ob.CurMes == 12 ? 1 : 0);
    // December rolls over: month 12 of 2016 gives 1 January 2017.
    const unsigned m = ob.CurMes == 12 ? 1u : static_cast<unsigned>(ob.CurMes + 1);
    const Date nextFirst = Date::fromYmd(y, m, 1).value_or(Date());
    const frame::RekN* kn = z.oN.get();
    for (const payroll::Line& l : sm.Akn) {
        if (kn) {
            // SeekKod counts from 1 and gives 0 or less for an unknown code, hence the test and
            // the `k - 1`. An unknown code is not treated as an absence and is printed.
            const int k = kn->SeekKod(l.code());
            const bool absence = k > 0 && kn->Ots[static_cast<std::size_t>(k - 1)];
            // For April 2016 the limit is 1 May: an absence without amount dated 1 May is still
            // printed, one dated 2 May is not. With an amount or without a date it is printed in
            // any case.
            if (absence && l.amount() == 0 && !l.date(9).isEmpty() && l.date(9) > nextFirst)
                continue;
        }
        put("0", l.amount(), &l);
    }
    put("3", sm.Ob);
    const std::string dk = ob.TablS("DK");
    const frame::RekU* ku = z.oU.get();
    for (const payroll::Line& l : sm.Aku) {
        bool card = false;
        if (ku) {
            const int k = ku->SeekKod(l.code());
            // A deduction whose Vid is in the "DK" list gets type "7" instead of "5". The type
            // matters later: twoAcross totals the two separately, and printedLine can hide "7".
            // Without the deduction table all of them become "5".
            card = k > 0 && calendar::inCodeList(dk, ku->Vid[static_cast<std::size_t>(k - 1)]);
        }
        put(card ? "7" : "5", l.amount(), &l);
    }
    // Avans enters both this base and the one of line "X": KzoOb 1000, Kzo22 0 and Avans 200 give
    // 1200 here.
    put("A", sm.KzoOb + sm.Kzo22 + sm.Avans);
    put("B", sm.KzoBB);
    put("C", sm.KzoSr);
    put("X", sm.ZzoOb + sm.Avans);
    put("Y", sm.ZzoBB);
    put("Z", sm.ZzoMz);
    if (!lPrnOsg)
        return;
    // Called for the current year before the first rate is read, since the reads below go to the
    // same profile.
    if (z.Doo)
        z.Doo->Izch(std::to_string(ob.CurGod));
    auto p = [&](std::string_view name) {
        // A missing rate counts as 0, so its line is still written and the set of types stays the
        // same for each person.
        const Value v = profileValue(z, name);
        return v.isNumber() ? v.asNumber() : 0.0;
    };
    // Each rate with the employer's amount on the income it is charged on.
    auto rate = [&](const char* typ, double pct, double base) { put(typ, pct, nullptr, base * pct / 100); };
    // The same sums as lines "A" and "X", so the employer's amounts agree with the bases printed
    // above.
    const double social = sm.KzoOb + sm.Kzo22 + sm.Avans, health = sm.ZzoOb + sm.Avans;
    // The smaller of BtVaz and the income without Avans: BtVaz 1500 and income 1200 give 1200.
    // Line "M" prints it beside its rate.
    const double gvrsBase = std::min(sm.BtVaz, sm.KzoOb + sm.Kzo22);
    // Suma holds the percentage and SumaR the money: 5 on a base of 1200 stores 5.00 and 60.00.
    rate("Ж", p("Drw"), social);
    rate("З", p("Sol"), sm.KzoSr);
    rate("И", p("Unf"), social + sm.KzoSr);
    // Code "08" takes its rate from the firm's data instead of the profile. KzoSr joins the base
    // from 2014 on: with 1000 and a KzoSr of 200 the base is 1000 for 2013 and 1200 for 2014.
    rate("Й", sameCode(vid, "08") ? ob.PrUchF : p("Prff"), social + (ob.CurGod >= 2014 ? sm.KzoSr : 0.0));
    rate("К", p("TzpR"), social);
    rate("Л", sm.ProcGvrs, gvrsBase);
    put("M", gvrsBase);
    // Code "12" has a rate of its own from 2009 on; other codes, and earlier years, use Zsr1.
    rate("Т", sameCode(vid, "12") && ob.CurGod > 2008 ? p("Zso1") : p("Zsr1"), health);
    put("У", p("Zsr3")); // its amount is the line "Ф"
    const double unpaid = sm.DniNePL + sm.DniNePR + sm.DniNePD;
    // ZzoMz is spread over all unpaid days, and the rate is charged on the share of the PR and PD
    // days. With ZzoMz 100, days PL 5, PR 3, PD 2 and a rate of 8: 100 / 10 * 5 * 8 / 100 = 4.00.
    // The test for 0 days prevents a division by zero.
    put("Ф", unpaid == 0 ? 0.0 : roundHalfAway(sm.ZzoMz / unpaid * (sm.DniNePR + sm.DniNePD) * p("Zsr3") / 100, 2));
    rate("Х", p("Zsr2"), sm.ZzoBB);
}

FishCursors MakeFish(frame::ZFormc& z, std::string_view cFter, bool lPrnOsg, std::string_view cEgn,
                     const data::Cursor& zTree)
{
    FishCursors out;
    // Without persons, totals or firm data the three cursors come back empty, which the caller
    // takes as nothing to print.
    if (!z.wzPerson || !z.oSm || !z.oOb)
        return out;
    const frame::ZPbl& ob = *z.oOb;
    const Date first = Date::fromYmd(ob.CurGod, static_cast<unsigned>(ob.CurMes), 1).value_or(Date());
    // The last day of the month is the day before the first of the next: for December 2016, 1
    // January 2017 less one day. The result of fromYmd is dereferenced unchecked, which relies on
    // `first` having proved the year and month valid.
    const Date last = first.isEmpty() ? Date() : Date::fromYmd(ob.CurGod + (ob.CurMes == 12), ob.CurMes == 12 ? 1u : static_cast<unsigned>(ob.CurMes + 1), 1)->addDays(-1);
    std::map<std::string, std::string> units;
    // For a key that occurs twice, emplace keeps the first text.
    for (const data::Record& t : zTree)
        units.emplace(std::string(text::trimRight(textOf(t, "ztKey"))), trimmedOf(t, "ztText"));
    const std::string selected = trimmed(cEgn);

    // Each employment is computed once: its row and lines are written while
    // it is selected, then the employments are put in unit-key order.
    struct Chosen {
        // An employment keeps its own small cursors, so the sort below moves its person row and
        // lines together.
        std::string unit;
        data::Cursor persons{"p", fishPersonFields()};
        data::Cursor lines{"l", fishLineFields()};
    };
    std::vector<Chosen> chosen;
    const data::Cursor& wz = *z.wzPerson;
    for (std::size_t i = 0; i < wz.size(); ++i) {
        const data::Record& p = wz[i];
        const std::string unit(text::trimRight(textOf(p, "zpParent")));
        // The filter is a prefix of the unit key: "01" takes "01" and "0102", and a blank filter
        // takes all units.
        if (unit.substr(0, text::trimRight(cFter).size()) != text::trimRight(cFter))
            continue;
        if (!selected.empty() && trimmedOf(p, "zpEgn") != selected)
            continue;
        const std::string vid = trimmedOf(p, "zpVidOsig");
        // Tested before computeListed, so these codes cost no computation and cannot stop the run
        // with a failure.
        if (vid == "14" || vid == "90")
            continue;
        // From here on `sm` describes this row. The form is not put back afterwards, so after the
        // run it stands on the last employment computed.
        computeListed(z, i);
        const payroll::ObstSum& sm = *z.oSm;
        if (vid == "12" && sm.Ob <= 0)
            continue;
        const bool items = frame::numericOf(p, "Broj_N") + frame::numericOf(p, "Broj_U") > 0;
        // Code "12" needs a contract date and SprAvans not set, besides the positive Ob tested
        // above; for other codes at least one accrual or deduction item must exist.
        if (vid != "12" ? !items : (dateOf(p, "zpDogDat").isEmpty() || sm.SprAvans))
            continue;
        const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
        // Employed means that the employment overlaps the month. For March 2016, a start on 31
        // March counts and so does an end on 1 March; an empty end date means still employed.
        const bool employed = !post.isEmpty() && post <= last && (nap.isEmpty() || nap >= first);
        // An amount in AbsSum is enough on its own, so someone who left earlier but still has sums
        // this month gets a payslip.
        if (!(sm.AbsSum > 0 || employed))
            continue;
        const auto u = units.find(unit);
        // An employment whose unit key is not in the tree is dropped, as there is no unit text for
        // its heading.
        if (u == units.end())
            continue;
        // The reference holds until the next emplace_back, which may move the vector; it is not
        // used past this pass of the loop.
        Chosen& c = chosen.emplace_back();
        c.unit = unit;
        data::Record& r = c.persons.append();
        r.set("zpParent", textOf(p, "zpParent"));
        r.set("zpGorno", textOf(p, "zpParent"));
        r.set("zpEgn", textOf(p, "zpEgn"));
        r.set("Ime", fullName(p));
        r.set("zkMail", textOf(p, "zkMail"));
        r.set("zdIme", textOf(p, "zdIme"));
        r.set("zpStag_g", frame::numericOf(p, "zpStag_G"));
        r.set("zpStag_m", frame::numericOf(p, "zpStag_M"));
        r.set("zpStag_d", frame::numericOf(p, "zpStag_D"));
        r.set("ProcFrz", sm.ProcFrz);
        r.set("ProcTzp", sm.ProcTzp);
        r.set("ProcPkb", sm.ProcPkb);
        r.set("ProcOzm", sm.ProcOzm);
        r.set("ProcUpf", sm.ProcUpf);
        r.set("ProcZd1", sm.ProcZd1);
        r.set("ProcZd2", sm.ProcZd2);
        r.set("ProcZzo", sm.ProcZzo);
        r.set("ProcGVRS", sm.ProcGvrs);
        r.set("ImePar", std::string(30, ' '));
        r.set("ImeGor", std::string(30, ' '));
        r.set("Broj_N", static_cast<double>(sm.Broj_N));
        r.set("Broj_U", static_cast<double>(sm.Broj_U));
        r.set("ztText", u->second);
        r.set("zpVidOsig", textOf(p, "zpVidOsig"));
        // `r` stays valid during the call, because fishLines appends to the lines and not to the
        // persons.
        fishLines(z, lPrnOsg, r, c.lines);
    }
    // Being stable, the sort keeps the order of the person cursor within a unit.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) { return a.unit < b.unit; });
    for (Chosen& c : chosen) {
        for (data::Record& r : c.persons)
            out.persons.append(std::move(r));
        for (data::Record& l : c.lines)
            out.lines.append(std::move(l));
    }
    // Joined after the sort, so the flat cursor has the employments in unit order with the rows of
    // each together, as twoAcross needs.
    out.wzFish = joined(out.persons, out.lines);
    return out;
}

std::string porNom(std::uint32_t recno)
{
    // Six digits with leading zeros: 42 gives "000042". The largest 32-bit number has ten digits
    // and fits the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06u", recno);
    return buf;
}

data::Cursor withPorNom(const data::Cursor& wzFish, const std::function<std::uint32_t(const std::string& egn)>& recnoOf)
{
    // The new column goes last, matching the value appended to each row below.
    std::vector<FieldDef> defs = wzFish.fields().defs();
    defs.push_back(FieldDef::C("PorNom", 6));
    data::Cursor out(wzFish.name(), data::makeFields(std::move(defs)));
    std::map<std::string, std::string> cache;
    for (const data::Record& r : wzFish) {
        const std::string egn = trimmedOf(r, "zpEgn");
        auto it = cache.find(egn);
        // The lookup runs once per egn, however many lines a person has.
        if (it == cache.end())
            it = cache.emplace(egn, porNom(recnoOf(egn))).first;
        std::vector<Value> values = r.values();
        values.emplace_back(it->second);
        out.append(data::Record(out.fieldsPtr(), std::move(values)));
    }
    return out;
}

// Lays payslips out in pairs for a two-column page: rows alternate between the left and the right
// person, and both are filled to the same height. Red tells the layout what a row is: 0 the
// heading, 1 and up a line, -1 a filler, -2 the closing row.
data::Cursor twoAcross(const data::Cursor& wzFish, const std::function<bool(const data::Record&)>& keep)
{
    std::vector<FieldDef> defs = wzFish.fields().defs();
    defs.push_back(FieldDef::N("Red", 3));
    defs.push_back(FieldDef::N("NachS", 12, 2));
    defs.push_back(FieldDef::N("UdrS", 12, 2));
    defs.push_back(FieldDef::N("KartaS", 12, 2));
    data::Cursor out(wzFish.name(), data::makeFields(std::move(defs)));
    struct Person {
        std::vector<const data::Record*> rows;
        double nach = 0, udr = 0, karta = 0;
    };
    std::vector<Person> persons;
    std::string lastKey;
    for (const data::Record& r : wzFish) {
        // A change of key starts a new person, so the rows of one employment must be adjacent;
        // scattered rows would become several payslips.
        const std::string key = keyOf(r, "zpParent", "zpEgn", "zpVidOsig");
        if (persons.empty() || key != lastKey)
            persons.emplace_back();
        lastKey = key;
        Person& p = persons.back();
        const std::string typ = textOf(r, "Typ");
        const double suma = frame::numericOf(r, "Suma");
        // Totals are added up before the `keep` test, so a line that is not printed still counts
        // in them.
        if (typ == "0")
            p.nach += suma;
        else if (typ == "5")
            p.udr += suma;
        else if (typ == "7")
            p.karta += suma;
        // The first row is kept whatever `keep` says, since the heading and the closing row are
        // made from rows.front().
        if (p.rows.empty() || !keep || keep(r))
            p.rows.push_back(&r);
    }
    // A filler has neither person nor record: its columns get the blank value of their type and
    // its totals are 0, so the row has the full number of columns.
    auto put = [&](const Person* p, const data::Record* r, int red) {
        std::vector<Value> values;
        if (r) {
            values = r->values();
        } else {
            for (const FieldDef& f : wzFish.fields().defs())
                values.push_back(data::blankValue(f));
        }
        values.emplace_back(static_cast<double>(red));
        values.emplace_back(p ? roundHalfAway(p->nach, 2) : 0.0);
        values.emplace_back(p ? roundHalfAway(p->udr, 2) : 0.0);
        values.emplace_back(p ? roundHalfAway(p->karta, 2) : 0.0);
        out.append(data::Record(out.fieldsPtr(), std::move(values)));
    };
    for (std::size_t i = 0; i < persons.size(); i += 2) {
        // `persons` no longer grows here, so pointers into it hold. With an odd number of persons
        // the last pair has one member, and its rows come without a partner.
        std::vector<const Person*> pair{&persons[i]};
        if (i + 1 < persons.size())
            pair.push_back(&persons[i + 1]);
        // The longer payslip sets the height. With 3 and 5 lines, n is 5: the left side gets Red
        // 0, 1, 2, 3, -1, -1, -2 and the right side 0 to 5, then -2, so both close on the same
        // level.
        std::size_t n = 0;
        for (const Person* p : pair)
            n = std::max(n, p->rows.size());
        // heading, the lines, the closing row
        for (std::size_t k = 0; k <= n + 1; ++k)
            for (const Person* p : pair) {
                if (k == 0)
                    put(p, p->rows.front(), 0);
                else if (k <= p->rows.size())
                    put(p, p->rows[k - 1], static_cast<int>(k));
                else if (k <= n)
                    put(nullptr, nullptr, -1);
                else
                    put(p, p->rows.front(), -2);
            }
    }
    return out;
}

std::string fishGodLayout(std::optional<int> year)
{
    // No year means all years and takes the newer layout, as do 2005 and later; 2004 and earlier
    // use the old one.
    return !year || *year > 2004 ? "report\\FishGod05" : "report\\FishGod";
}

std::string fishPerLayout(bool detailed)
{
    return detailed ? "report\\FishPerH" : "report\\FishPerN";
}

std::string periodRangeText(int fromYear, int fromMonth, int toYear, int toMonth)
{
    char buf[40];
    // Months are padded to two places with a space: March to November 2016 gives "
    // 3'2016-11'2016".
    std::snprintf(buf, sizeof buf, "%2d'%d-%2d'%d", fromMonth, fromYear, toMonth, toYear);
    return buf;
}

namespace {

data::Cursor registerJoin(const std::vector<const data::Record*>& rows, const data::Cursor& zDodGod,
                          const data::Cursor& zKadri, const data::Cursor& zDlagnos,
                          const std::function<std::string(const data::Record&)>& positionOf)
{
    // The four added columns must stay in the order in which their values are appended below.
    std::vector<FieldDef> defs = zDodGod.fields().defs();
    defs.push_back(FieldDef::C("zkName", 20));
    defs.push_back(FieldDef::C("zkTate", 20));
    defs.push_back(FieldDef::C("zkFamil", 25));
    defs.push_back(FieldDef::C("zdIme", 60));
    data::Cursor out("wzFish", data::makeFields(std::move(defs)));
    // Lookup tables by trimmed key, pointing into the cursors passed in; the first record of a
    // repeated key wins.
    std::map<std::string, const data::Record*> kadri, dlag;
    for (const data::Record& k : zKadri)
        kadri.emplace(trimmedOf(k, "zkEgn"), &k);
    for (const data::Record& d : zDlagnos)
        dlag.emplace(trimmedOf(d, "zdKod"), &d);
    for (const data::Record* r : rows) {
        std::vector<Value> values = r->values();
        const auto k = kadri.find(trimmedOf(*r, "Egn"));
        // A person not found gets empty names, and an unknown position an empty text; the register
        // row itself is kept.
        for (const char* f : {"zkName", "zkTate", "zkFamil"})
            values.emplace_back(k != kadri.end() ? textOf(*k->second, f) : std::string());
        const auto d = dlag.find(trimmed(positionOf(*r)));
        values.emplace_back(d != dlag.end() ? textOf(*d->second, "zdIme") : std::string());
        out.append(data::Record(out.fieldsPtr(), std::move(values)));
    }
    return out;
}

// The persons with an employment in the person cursor within the unit filter.
std::set<std::string> employedIn(const data::Cursor& wzPerson, std::string_view filter)
{
    std::set<std::string> out;
    const std::string_view f = text::trimRight(filter);
    for (const data::Record& p : wzPerson) {
        const std::string unit(text::trimRight(textOf(p, "zpParent")));
        // A prefix test, as in MakeFish: a blank filter collects everyone.
        if (unit.substr(0, f.size()) == f)
            out.insert(trimmedOf(p, "zpEgn"));
    }
    return out;
}

} // namespace

data::Cursor fishGodCursor(const data::Cursor& zDodGod, const data::Cursor& zKadri, const data::Cursor& zDlagnos,
                           const data::Cursor& wzPerson, std::optional<std::size_t> currentPerson,
                           const RegisterChoice& c)
{
    // A chosen leaver takes precedence over the person selected in the tree.
    const std::string person = !trimmed(c.leaver).empty() ? trimmed(c.leaver) : trimmed(c.selected);
    const std::set<std::string> employed = employedIn(wzPerson, c.unitFilter);
    std::vector<const data::Record*> rows;
    for (const data::Record& r : zDodGod) {
        // Without a year the rows of all years stay in.
        if (c.year && wholeNumberOf(r, "God") != *c.year)
            continue;
        const std::string egn = trimmedOf(r, "Egn");
        // A named person is matched by egn alone, without regard to the unit filter. This is what
        // lets a leaver through, who has no current employment and would fail the test used for
        // everyone else.
        if (!person.empty() ? egn != person : !employed.contains(egn))
            continue;
        if (trimmedOf(r, "VidOsig") == "14")
            continue;
        rows.push_back(&r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const data::Record* a, const data::Record* b) {
        auto key = [](const data::Record& r) {
            // Year and month are compared as numbers, so month 10 follows 9. Person and unit come
            // first, which keeps the rows of one payslip together.
            return std::make_tuple(trimmedOf(r, "Egn"), trimmedOf(r, "Zveno"), wholeNumberOf(r, "God"),
                                   wholeNumberOf(r, "Mes"));
        };
        return key(*a) < key(*b);
    });
    // Stays null for an unset or outdated row index, and then the position has no fallback.
    const data::Record* current =
        currentPerson && *currentPerson < wzPerson.size() ? &wzPerson[*currentPerson] : nullptr;
    return registerJoin(rows, zDodGod, zKadri, zDlagnos, [&](const data::Record& r) {
        std::string d = trimmedOf(r, "Dlag");
        // A register row without a position borrows that of the selected employment, provided it
        // belongs to the same person; for other persons it stays blank.
        if (d.empty() && current && trimmedOf(*current, "zpEgn") == trimmedOf(r, "Egn"))
            d = trimmedOf(*current, "zpDlag");
        return d;
    });
}

data::Cursor fishPerCursor(const data::Cursor& zDodGod, const data::Cursor& zKadri, const data::Cursor& zDlagnos,
                           const data::Cursor& wzPerson, const RegisterChoice& c)
{
    const std::string person = !trimmed(c.leaver).empty() ? trimmed(c.leaver) : trimmed(c.selected);
    const std::set<std::string> employed = employedIn(wzPerson, c.unitFilter);
    const std::string_view unit = text::trimRight(c.selectedUnit);
    std::vector<const data::Record*> rows;
    for (const data::Record& r : zDodGod) {
        // Months are numbered through the years so that a range can cross a year end: December
        // 2015 is 24192 and January 2016 is 24193. runPeriodPayslip builds its limits by the same
        // formula.
        const int period = wholeNumberOf(r, "ZaGod") * 12 + wholeNumberOf(r, "ZaMes");
        // Both limits belong to the range. Rows without a positive Nach are dropped.
        if (period < c.fromPeriod || period > c.toPeriod || frame::numericOf(r, "Nach") <= 0)
            continue;
        const std::string egn = trimmedOf(r, "Egn");
        if (!person.empty() ? egn != person : !employed.contains(egn))
            continue;
        // Tests the unit stored in the register row, and holds for a named person too; `employed`
        // above goes by the unit in the person cursor.
        if (c.unitScope && text::trimRight(textOf(r, "Zveno")).substr(0, unit.size()) != unit)
            continue;
        rows.push_back(&r);
    }
    // Sorted by the period a row is for (ZaGod, ZaMes), the same fields the range was tested on.
    std::stable_sort(rows.begin(), rows.end(), [](const data::Record* a, const data::Record* b) {
        auto key = [](const data::Record& r) {
            return std::make_tuple(trimmedOf(r, "Egn"), trimmedOf(r, "Zveno"), wholeNumberOf(r, "ZaGod"),
                                   wholeNumberOf(r, "ZaMes"));
        };
        return key(*a) < key(*b);
    });
    return registerJoin(rows, zDodGod, zKadri, zDlagnos, [](const data::Record& r) { return trimmedOf(r, "Dlag"); });
}

namespace {

data::Cursor firmTable(const frame::ZFormc& z, std::string_view name)
{
    return firmCursor(z, name);
}

// The lines a payslip shows; the card transfers only with "Печат удръжки преводи".
bool printedLine(const data::Record& r, bool cardTransfers)
{
    const std::string typ = textOf(r, "Typ");
    // Types "0", "3" and "5" are shown even with a zero amount, while bases and employer's lines
    // appear only when their amount is not zero.
    if (typ == "7")
        return cardTransfers;
    return typ == "0" || typ == "3" || typ == "5" || frame::numericOf(r, "Suma") != 0;
}

} // namespace

void runMonthlyPayslips(frame::ZFormc& z, ReportRun& run, const std::string& layout, const RepoFish* options)
{
    run.cSubject = "Фишове";
    // Without a layout the run is marked as not chosen, and nothing is computed.
    if (layout.empty()) {
        run.lIzbor = false;
        return;
    }
    const bool employer = options && options->PrnOsgRab.checked;
    // Without the options form the unit is printed and there are no envelopes.
    run.vars.set("lPrnZveno", options ? options->PrnZveno.checked : true);
    // An option counts only when it is also enabled, so a tick left in a disabled box has no
    // effect.
    run.vars.set("lEnvelop", options && options->Envelop.checked && options->Envelop.enabled);
    run.vars.set("lEnvelopL", options && options->EnvelopL.checked && options->EnvelopL.enabled);
    // The firm's scope gives every person's payslip, whoever is selected in
    // the tree; the unit scope with a person selected gives his alone.
    const std::string person = run.lSelZveno ? run.cEgn : std::string();
    FishCursors c = MakeFish(z, run.scope.cParSel, employer, person, firmTable(z, "zTree"));
    if (c.wzFish.empty())
        return;
    data::Cursor wzFish = std::move(c.wzFish);
    // For a budget firm the payslip carries the person's record number in zKadri, zero-filled by
    // porNom. It is taken from the table read with its record numbers.
    if (z.oOb && z.oOb->lBudjet) {
        std::map<std::string, std::uint32_t> recnos;
        // Without the table the map stays empty, and all persons get "000000", as does someone who
        // is not in it.
        if (data::tableExists(z.firmFolder, "zKadri")) {
            auto t = data::openTable(z.firmFolder, "zKadri", frame::readOnlyOpen());
            for (const data::Row& row : data::readRows(t))
                recnos.emplace(trimmedOf(row.record, "zkEgn"), row.recno);
        }
        wzFish = withPorNom(wzFish, [&](const std::string& egn) {
            const auto it = recnos.find(egn);
            return it == recnos.end() ? 0u : it->second;
        });
    }
    // Layouts whose name ends in "TC" take two persons side by side. This comes after withPorNom,
    // because twoAcross copies the columns it finds and so carries PorNom along.
    if (layout.size() >= 2 && layout.substr(layout.size() - 2) == "TC")
        wzFish = twoAcross(wzFish, [cards = z.oOb && z.oOb->PrnUMP == 1](const data::Record& r) {
            return printedLine(r, cards);
        });
    run.cRep = layout;
    run.cursor = std::make_shared<data::Cursor>(std::move(wzFish));
}

void runAnnualPayslip(frame::ZFormc& z, ReportRun& run, RegisterChoice choice)
{
    run.cSubject = "Годишен фиш";
    // The selection and the unit filter come from the run and overwrite the caller's; the leaver
    // and the year stay as passed.
    choice.selected = run.cEgn;
    choice.unitFilter = run.scope.cParSel;
    // Stands in when no person cursor is loaded. Nobody then counts as employed, so rows come out
    // for a named person alone.
    const data::Cursor empty("wzPerson", data::makeFields({}));
    data::Cursor rows = fishGodCursor(firmTable(z, "zDodGod"), firmTable(z, "zKadri"), firmTable(z, "zDlagnos"),
                                      z.wzPerson ? *z.wzPerson : empty, z.wzPersonRow, choice);
    if (rows.empty())
        return;
    run.cRep = fishGodLayout(choice.year);
    run.cursor = std::make_shared<data::Cursor>(std::move(rows));
}

void runPeriodPayslip(frame::ZFormc& z, ReportRun& run, RegisterChoice choice, bool detailed, int fromYear,
                      int fromMonth, int toYear, int toMonth)
{
    run.cSubject = "Фиш за период";
    // Both tables have NulSum and NulNat called before the register is read; the comma puts both
    // calls under the one condition.
    if (z.oN)
        z.oN->NulSum(), z.oN->NulNat();
    if (z.oU)
        z.oU->NulSum(), z.oU->NulNat();
    run.cMesec = periodRangeText(fromYear, fromMonth, toYear, toMonth);
    run.vars.set("cMesec", run.cMesec);
    choice.selected = run.cEgn;
    choice.unitFilter = run.scope.cParSel;
    choice.unitScope = run.lSelZveno;
    choice.selectedUnit = run.scope.cParSel;
    // Whole months on the scale of fishPerCursor: November 2015 to February 2016 becomes 24191 to
    // 24194, four months.
    choice.fromPeriod = fromYear * 12 + fromMonth;
    choice.toPeriod = toYear * 12 + toMonth;
    const data::Cursor empty("wzPerson", data::makeFields({}));
    data::Cursor rows = fishPerCursor(firmTable(z, "zDodGod"), firmTable(z, "zKadri"), firmTable(z, "zDlagnos"),
                                      z.wzPerson ? *z.wzPerson : empty, choice);
    if (rows.empty())
        return;
    run.cRep = fishPerLayout(detailed);
    run.cursor = std::make_shared<data::Cursor>(std::move(rows));
}

std::vector<Leaver> leavers(const data::Cursor& zKadri, const data::Cursor& zPerson, const data::Cursor& zDodGod)
{
    // A leaver has a personal record and register rows but no employment in zPerson. Without
    // register rows there would be nothing to print for him, and a blank egn is passed over. The
    // list keeps the order of zKadri.
    std::set<std::string> employed, registered;
    for (const data::Record& p : zPerson)
        employed.insert(trimmedOf(p, "zpEgn"));
    for (const data::Record& r : zDodGod)
        registered.insert(trimmedOf(r, "Egn"));
    std::vector<Leaver> out;
    for (const data::Record& k : zKadri) {
        const std::string egn = trimmedOf(k, "zkEgn");
        if (!egn.empty() && !employed.contains(egn) && registered.contains(egn))
            out.push_back({egn, trimmedOf(k, "zkName"), trimmedOf(k, "zkTate"), trimmedOf(k, "zkFamil")});
    }
    return out;
}

} // namespace kb::reports
