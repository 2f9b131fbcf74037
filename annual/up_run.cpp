/*
 * Runs the pension certificate from the choice of the person to the data behind the report or
 * document. A run filters and sorts the person's register rows, turns them into month figures,
 * narrows them to the chosen period, passes them through UP_2_3 and leaves a cursor and a report
 * name in the caller's PensionRun. The result is also kept in one shared state, which the document
 * callbacks read later, so a run has to come before they have rows to write. When no person or no
 * rows are found, the report name stays empty.
 */
#include "annual/up_run.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "calendar/calendar_types.h"
#include "calendar/zapfnc.h"
#include "data/expr/procedures.h"
#include "frame/firm_cursor.h"
#include "frame/zformc_binding.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "personnel/checks.h"
#include "platform/docx.h"
#include "platform/text.h"
#include "report/cursor_rows.h"
#include "report/list_preview.h"
#include "report/pension_certificate.h"
#include "report/word_engine.h"
#include "annual/register_items.h"
#include "annual/up_documents.h"

namespace kb::annual {

namespace {

using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;
using dbf::FieldDef;

// One instance for the whole program, created on first use. runPension replaces its contents and
// the callbacks set up in registerPension read them.
PensionState& state()
{
    static PensionState s;
    return s;
}

// The month worked of a register row: zaGod/zaMes, else God/Mes.
std::pair<int, int> monthWorked(const data::Record& r)
{
    std::string y = trimmedOf(r, "ZaGod"), m = trimmedOf(r, "ZaMes");
    // ZaGod alone decides which pair is used, so a year from one pair is not joined with a month
    // from the other.
    if (y.empty()) {
        y = trimmedOf(r, "God");
        m = trimmedOf(r, "Mes");
    }
    return {std::atoi(y.c_str()), std::atoi(m.c_str())};
}

std::string keyedList(const frame::ZFormc& z, const char* key)
{
    return z.oOb ? std::string(text::trim(z.oOb->TablS(key))) : std::string();
}

// The length test is needed because this is a plain text search: "20" would match the end of
// "020,", and an empty code would match the first comma. The comma after the code means that the
// last code of a list needs one too.
bool inList(std::string_view list, const std::string& code)
{
    return code.size() == 3 && list.find(code + ",") != std::string_view::npos;
}

// The person may come from different tables that name this field differently, so the first filled
// one of the three is taken.
std::string egnOf(const data::Record& r)
{
    for (const char* f : {"zkEgn", "zpEgn", "Egn"})
        if (r.has(f) && !trimmedOf(r, f).empty())
            return trimmedOf(r, f);
    return {};
}

} // namespace

// Keeps the zKadri records whose number is absent from zPerson but present in zDodGod. The two
// sets are built first so that each record needs just two lookups. A person with several zKadri
// records is listed once for each.
std::vector<Leaver> leaversWithRegister(const frame::ZFormc& z)
{
    std::set<std::string> employed, registered;
    for (const data::Record& p : frame::firmCursor(z, "zPerson"))
        employed.insert(trimmedOf(p, "zpEgn"));
    for (const data::Record& g : frame::firmCursor(z, "zDodGod"))
        registered.insert(trimmedOf(g, "Egn"));
    std::vector<Leaver> out;
    for (const data::Record& k : frame::firmCursor(z, "zKadri")) {
        const std::string egn = trimmedOf(k, "zkEgn");
        if (egn.empty() || employed.count(egn) || !registered.count(egn))
            continue;
        out.push_back({egn, trimmedOf(k, "zkName"), trimmedOf(k, "zkTate"), trimmedOf(k, "zkFamil")});
    }
    return out;
}

std::vector<data::Record> certificateRows(const frame::ZFormc& z, const std::string& egn)
{
    // Months are compared as year * 12 + month. The lower bound is the later of FirstMonthIndex
    // (23971, July 1997) and the earliest calendar month; without calendar rows FirstMonthIndex
    // stands.
    int first = FirstMonthIndex;
    std::optional<int> earliest;
    for (const data::Record& k : frame::firmCursor(z, "zKalen")) {
        const int idx = std::atoi(trimmedOf(k, "God").c_str()) * 12 + std::atoi(trimmedOf(k, "Mes").c_str());
        if (!earliest || idx < *earliest)
            earliest = idx;
    }
    if (earliest)
        first = std::max(first, *earliest);
    std::vector<std::pair<std::string, data::Record>> rows;
    for (const data::Record& r : frame::firmCursor(z, "zDodGod")) {
        if (trimmedOf(r, "Egn") != egn)
            continue;
        const auto [y, m] = monthWorked(r);
        if (y * 12 + m < first)
            continue;
        const std::string vid = trimmedOf(r, "VidOsig");
        if (vid.empty() || vid == "12" || vid == "14" || vid == "28" || numericOf(r, "Nach") == 0)
            continue;
        const Date post = dateField(r, "DataPost");
        // Compared by month, not by day: a hire on 20 March still admits the March row. An empty
        // hire date passes, and a row worked before the hire month stays only if Nap_Post_2
        // accepts its two dates.
        const bool hiredBefore = post.isEmpty() || post.year() * 12 + static_cast<int>(post.month()) <= y * 12 + m;
        if (!hiredBefore && !personnel::Nap_Post_2(post, dateField(r, "DataNap")))
            continue;
        // The offsets give the parts a fixed width, so text order is time order: March 2005
        // becomes "12005103" and October 2005 "12005110". Without them month 10 would sort before
        // month 3.
        rows.emplace_back(std::to_string(10000 + y) + std::to_string(100 + m), r);
    }
    // A stable sort keeps rows of the same month in their register order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<data::Record> out;
    for (auto& [k, r] : rows)
        out.push_back(std::move(r));
    return out;
}

UpMonth upMonthOf(const frame::ZFormc& z, const data::Record& row)
{
    // Each list ends in a comma because inList searches for the code together with its comma. A
    // code may stand in several lists and then counts in each sum: 5 days of 101 add 5 to both
    // atDailyHours and incapacity.
    static const std::string Unpaid = "030,031,", Paid = "020,025,", Benefit = "181,183,185,187,189,190,191,",
                             AtDaily = "020,025,101,105,109,181,185,189,107,187,111,191,100,104,106,108,",
                             AtStatutory = "103,110,115,183,190,",
                             Incapacity = "101,105,107,109,181,185,189,187,111,191,100,104,106,108,",
                             Child = "110,115,190,", Pregnancy = "103,183,",
                             NoExtra = "001,006,005,100,102,104,106,108,";
    UpMonth m;
    std::tie(m.year, m.month) = monthWorked(row);
    m.Dlag = textOf(row, "Dlag");
    m.DataPost = dateField(row, "DataPost");
    m.DataNap = dateField(row, "DataNap");
    m.RabVrem = numericOf(row, "RabVrem");
    m.VidOsig = trimmedOf(row, "VidOsig");
    m.DogNom = trimmedOf(row, "DogNom");
    m.GodOsg = numericOf(row, "GodOsg");
    m.OblDoh = numericOf(row, "OblDoh");
    m.Lov = numericOf(row, "Lov");
    m.Zzb = numericOf(row, "Zzb");
    m.Dov = numericOf(row, "Dov");
    m.DodMes = numericOf(row, "DodMes");
    m.OtDnMs = numericOf(row, "OtDnMs");
    m.IzvTrud = numericOf(row, "IzvTrud");
    const calendar::KindList kinds = accrualKinds(z);
    // The keyed lists are joined as they are, so each non-empty one has to end in a comma: "012"
    // followed by "013," would give "012013," and lose 012. A missing oOb leaves just 115.
    const std::string extra = "115," + keyedList(z, "N2") + keyedList(z, "N3") + keyedList(z, "N5") +
                              keyedList(z, "N6") + keyedList(z, "N7");
    const std::string n1 = keyedList(z, "N1");
    for (const Item& it : accrualsOf(row, kinds)) {
        // An item without a kind still counts in the day sums that go by its own code, but adds
        // nothing to benefitDays or to the amounts.
        const std::string vid = it.kind ? it.kind->Vid : std::string();
        m.unpaid += inList(Unpaid, it.code) ? it.days : 0;
        m.paidLeave += inList(Paid, it.code) ? it.days : 0;
        m.atDailyHours += inList(AtDaily, it.code) ? it.days : 0;
        m.atStatutory += inList(AtStatutory, it.code) ? it.days : 0;
        m.extraBefore2003 += inList(extra, it.code) ? it.days : 0;
        m.incapacity += inList(Incapacity, it.code) ? it.days : 0;
        m.childRaising += inList(Child, it.code) ? it.days : 0;
        m.pregnancy += inList(Pregnancy, it.code) ? it.days : 0;
        m.benefitDays += inList(Benefit, vid) ? it.days : 0;
        // Amounts are gathered from 2000 on; for earlier years SocP, Klas and Dopl stay 0, and so
        // up2Remark leaves out their phrases.
        if (m.year >= 2000 && it.kind) {
            const std::string fund(text::trim(it.kind->Fnd));
            if (fund == "03")
                m.SocP += it.amount;
            if (vid == "005" || vid == "006")
                m.Klas += it.amount;
            // NoExtra holds 005 and 006, which keeps an amount already added to Klas from being
            // counted again in Dopl.
            if (fund == "01" && !inList(NoExtra, vid) && !inList(n1, vid))
                m.Dopl += it.amount;
        }
    }
    return m;
}

std::string periodEntry(const frame::ZFormc& z, const UpMonth& m)
{
    // Without oOb, or with a month outside 1 to 12, the number stands in for the name, as in
    // "3'2005"; the range test also guards the array index.
    const std::string name =
        z.oOb && m.month >= 1 && m.month <= 12 ? z.oOb->Mesec[static_cast<std::size_t>(m.month - 1)] : std::to_string(m.month);
    return name + "'" + std::to_string(m.year);
}

// The person's names and number are repeated on each row. A null person leaves those four fields
// unset.
data::Cursor up2Cursor(const std::vector<Up2Row>& rows, const data::Record* person)
{
    data::Cursor c("wzVed",
                   data::makeFields({FieldDef::C("Dlg", 8), FieldDef::D("OtData"), FieldDef::D("DoData"),
                                     FieldDef::N("God", 4), FieldDef::N("Mes", 2), FieldDef::N("Den", 2),
                                     FieldDef::N("Bruto", 11, 2), FieldDef::C("zaGod", 4), FieldDef::C("zaMes", 2),
                                     FieldDef::C("Gr", 2), FieldDef::N("SocP", 11, 2), FieldDef::N("Klas", 11, 2),
                                     FieldDef::N("Dopl", 11, 2), FieldDef::C("DniB", 254), FieldDef::C("zdIme", 60),
                                     FieldDef::C("zkEgn", 10), FieldDef::C("zkName", 30), FieldDef::C("zkTate", 30),
                                     FieldDef::C("zkFamil", 30)}));
    for (const Up2Row& u : rows) {
        data::Record& r = c.append();
        r.set("Dlg", data::Value(u.Dlg));
        r.set("OtData", data::Value(u.OtData));
        r.set("DoData", data::Value(u.DoData));
        r.set("God", data::Value(double(u.God)));
        r.set("Mes", data::Value(double(u.Mes)));
        r.set("Den", data::Value(double(u.Den)));
        r.set("Bruto", data::Value(u.Bruto));
        r.set("zaGod", data::Value(u.zaGod));
        r.set("zaMes", data::Value(u.zaMes));
        r.set("Gr", data::Value(u.Gr));
        r.set("SocP", data::Value(u.SocP));
        r.set("Klas", data::Value(u.Klas));
        r.set("Dopl", data::Value(u.Dopl));
        r.set("DniB", data::Value(u.DniB));
        r.set("zdIme", data::Value(u.zdIme));
        if (person)
            for (const char* f : {"zkName", "zkTate", "zkFamil"})
                r.set(f, data::Value(trimmedOf(*person, f)));
        if (person)
            r.set("zkEgn", data::Value(egnOf(*person)));
    }
    return c;
}

data::Cursor up3Cursor(const std::vector<Up3Row>& rows)
{
    data::Cursor c("crVed",
                   data::makeFields({FieldDef::C("Dlg", 8), FieldDef::D("OtData"), FieldDef::D("DoData"),
                                     FieldDef::C("Kod", 1), FieldDef::N("Dni", 2), FieldDef::N("Mes", 2),
                                     FieldDef::N("God", 2), FieldDef::N("Chas", 6), FieldDef::N("Chas2005", 6),
                                     FieldDef::N("RabVr", 5, 2), FieldDef::N("o1", 4), FieldDef::N("o2", 4),
                                     FieldDef::N("o3", 4), FieldDef::N("o4", 4), FieldDef::N("o5", 4),
                                     FieldDef::C("zdIme", 60)}));
    for (const Up3Row& u : rows) {
        data::Record& r = c.append();
        r.set("Dlg", data::Value(u.Dlg));
        r.set("OtData", data::Value(u.OtData));
        r.set("DoData", data::Value(u.DoData));
        // Kod is a single char, while the field holds text, so it becomes a string of length one.
        r.set("Kod", data::Value(std::string(1, u.Kod)));
        r.set("Dni", data::Value(double(u.Dni)));
        r.set("Mes", data::Value(double(u.Mes)));
        r.set("God", data::Value(double(u.God)));
        r.set("Chas", data::Value(u.Chas));
        r.set("Chas2005", data::Value(u.Chas2005));
        r.set("RabVr", data::Value(u.RabVr));
        r.set("o1", data::Value(u.o1));
        r.set("o2", data::Value(u.o2));
        r.set("o3", data::Value(u.o3));
        r.set("o4", data::Value(u.o4));
        r.set("o5", data::Value(u.o5));
        r.set("zdIme", data::Value(u.zdIme));
    }
    return c;
}

// Returns a reference to the shared state, not a copy, so the next runPension changes what the
// caller sees through it.
const PensionState& lastPensionRun()
{
    return state();
}

void runPension(frame::ZFormc& z, report::PensionRun& r, int option, const PensionDialogs& dialogs)
{
    r.cSubject = "Удастоверение за пенсиониране (УП-2)";
    // Cleared before the dialogs, so that a cancelled or empty run leaves no rows of the previous
    // person for the document callbacks.
    state() = {};
    const bool word = r.document;
    personnel::VariantList variants;
    if (word)
        variants = report::WAddCombo(z.firmFolder, "UDOSTOVERENIE_PENSIONIRANE_", 1);
    const NapChoice choice = dialogs.nap(leaversWithRegister(z), variants, word);
    if (!choice.lRet) {
        r.lIzbor = false;
        return;
    }
    // The certified person: the leaver chosen, else the tree's person.
    std::optional<data::Record> person;
    // A chosen leaver takes precedence over the tree's person. If that number is not found in
    // zKadri, person stays empty and there is no fall back to the tree.
    if (!choice.leaverEgn.empty()) {
        for (const data::Record& k : frame::firmCursor(z, "zKadri"))
            if (trimmedOf(k, "zkEgn") == text::trim(choice.leaverEgn)) {
                person = k;
                break;
            }
    } else if (z.wzPerson && !z.wzPerson->empty() && !text::trim(z.Egn).empty()) {
        person = (*z.wzPerson)[z.wzPersonRow.value_or(0)];
    }
    r.cRep.clear();
    if (!person)
        return; // the dispatcher's no-data message
    const std::vector<data::Record> rows = certificateRows(z, egnOf(*person));
    if (rows.empty())
        return;

    UpInput in;
    for (const data::Record& row : rows)
        in.months.push_back(upMonthOf(z, row));
    // frmPerMesGod narrows the selection.
    std::vector<std::string> entries;
    // One entry for each register row, in the same order as in.months, so the dialog's positions
    // can be used as indexes into it. The check for empty rows above ensures there is at least
    // one.
    for (const UpMonth& m : in.months)
        entries.push_back(periodEntry(z, m));
    const auto [from, to] = dialogs.period(entries);
    auto keyOf = [](const UpMonth& m) { return m.year * 100 + m.month; };
    // The bounds are taken as year * 100 + month, such as 200411, before anything is erased.
    // Filtering by month rather than by position keeps the other rows of the first and last month
    // too, whichever of them was picked.
    const int lo = keyOf(in.months[from]), hi = keyOf(in.months[to]);
    std::erase_if(in.months, [&](const UpMonth& m) { return keyOf(m) < lo || keyOf(m) > hi; });

    if (z.oOb) {
        for (const data::Record& d : z.oOb->wlDlag) {
            // emplace keeps the first entry for a repeated zdKod and ignores later ones.
            in.positionHours.emplace(textOf(d, "zdKod"), numericOf(d, "zdChas"));
            in.positionNames.emplace(textOf(d, "zdKod"), trimmedOf(d, "zdIme"));
        }
        for (std::size_t i = 0; i < 12; ++i)
            in.monthNames.push_back(z.oOb->Mesec[i]);
    }
    // Position codes compare as the tables hold them (padded to 8).
    std::map<std::string, double> hours;
    std::map<std::string, std::string> names;
    // Map keys can't be changed in place, so both maps are rebuilt with padded keys and moved
    // back. The months' Dlag gets the same padding, since both sides have to agree for a match.
    for (const auto& [k, v] : in.positionHours)
        hours[text::padRight(k, 8)] = v;
    for (const auto& [k, v] : in.positionNames)
        names[text::padRight(k, 8)] = v;
    in.positionHours = std::move(hours);
    in.positionNames = std::move(names);
    for (UpMonth& m : in.months)
        m.Dlag = text::padRight(m.Dlag, 8);
    for (const data::Record& k : frame::firmCursor(z, "zKalen")) {
        // Same month index as in certificateRows: March 2005 is 24063.
        const int idx = std::atoi(trimmedOf(k, "God").c_str()) * 12 + std::atoi(trimmedOf(k, "Mes").c_str());
        in.calendar.emplace(idx, UpCalendar{numericOf(k, "RabDni"), numericOf(k, "KMinZap")});
    }
    in.defaultHours = choice.hours;
    in.option = option;
    in.workingDays = [&z](const Date& a, const Date& b) {
        int n = 0;
        // Counts Monday to Friday with both ends included; c_encoding gives 0 for Sunday and 6 for
        // Saturday. From a Friday to the next Monday gives 2, and an end before the start gives 0.
        for (Date x = a; !(b < x); x = x.addDays(1)) {
            const unsigned wd = std::chrono::weekday(x.days()).c_encoding();
            n += wd != 0 && wd != 6;
        }
        (void)z;
        return n;
    };

    UpResult result = UP_2_3(in);
    for (const std::string& w : result.warnings)
        z.prompter().message(w, frame::Icon::Exclamation);
    // On screen the UP-3 list is shown from here, during the run; for a document its rows wait in
    // the shared state until the Fill_UP3 callback.
    if (!word && !result.crVed.empty()) {
        const data::Cursor up3 = up3Cursor(result.crVed);
        const report::CursorRows up3Rows(up3);
        z.lActivRep = true;
        report::previewList(z, {"report\\UP3", "Удостоверение за пенсиониране (УП-3)", 24, "crVed"}, up3Rows);
        z.lActivRep = false;
    }
    if (const std::string missing = result.missingMessage(); !missing.empty())
        z.prompter().message(missing, frame::Icon::Exclamation);

    // The cursor gets its own copy of the UP-2 rows and has to be built before the next line moves
    // result away. The same holds for the missing-months message above.
    r.cursor = std::make_shared<data::Cursor>(up2Cursor(result.wzVed, &*person));
    state() = {std::move(result), choice.variant};
    // With option 5 on screen the run ends after the UP-3 preview. A document goes on with either
    // option.
    if (!word && option == 5) {
        r.lIzbor = false; // no UP-2 report follows
        return;
    }
    r.cRep = "report\\UP2";
}

void registerPension(frame::ZFormc& z, PensionDialogs dialogs)
{
    report::PensionCertificate p;
    // The callback outlives this call, so the dialogs move into shared storage that it owns
    // together with its copies.
    auto shared = std::make_shared<PensionDialogs>(std::move(dialogs));
    p.run = [shared](frame::ZFormc& zf, report::PensionRun& r, int option) { runPension(zf, r, option, *shared); };
    // The callbacks capture no rows but read the shared state when called, so they use the latest
    // run. Before a run the list is empty and Fill_UP2 returns at once.
    p.Fill_UP2 = [](docx::Document& doc) { Fill_UP2(doc, state().result.wzVed); };
    p.Fill_UP3 = [](docx::Document& doc) {
        // Returning false tells the caller that there were no UP-3 rows and that the document was
        // left untouched.
        if (state().result.crVed.empty())
            return false;
        Fill_UP3(doc, state().result.crVed);
        return true;
    };
    p.variant = [] { return state().variant; };
    report::registerPensionCertificate(std::move(p));
    frame::expressions(z).registerOnce("pension", [](expr::Procedures& procs) {
        // A Ret_Str_Wd that is already present is kept.
        if (procs.find(expr::foldName("Ret_Str_Wd")))
            return;
        // Takes exactly five arguments: the value at 0, the width at 2, the decimals at 3 and the
        // trim flag at 4; the one at 1 is not read. Whatever is neither logical nor a number goes
        // through as text, the default kind.
        procs.add("Ret_Str_Wd", 5, 5, [](expr::CallContext&, const expr::Args& a) {
            RetStrValue v;
            if (a[0].isLogical())
                v.kind = RetStrValue::Logical;
            else if (a[0].isNumber()) {
                v.kind = RetStrValue::Number;
                v.number = a[0].asNumber();
            } else {
                v.text = a.text(0);
            }
            // A flag that is not logical counts as false, so the padding stays.
            const bool lt = a[4].isLogical() && a[4].asLogical();
            return expr::Value(Ret_Str_Wd(v, static_cast<int>(std::llround(a.number(2))),
                                          static_cast<int>(std::llround(a.number(3))), lt));
        });
    });
}

} // namespace kb::annual
