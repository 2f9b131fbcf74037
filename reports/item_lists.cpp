/*
 * Builds the rows of the payroll item lists and leave lists and hands them to a report run. The
 * builders pick person or register rows, join them to the unit tree and return a cursor. The
 * functions that take the ReportRun fill its variables and leave a report name and a cursor in it
 * only when there are rows. Payroll figures come through z.oSm, which computeListed fills for one
 * person row, so they must be read before the next call. Code lists are text of four-character
 * slots, three for the code and a comma, written by codeList and searched by inCodes.
 */
#include "reports/item_lists.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "calendar/nach_otp.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"
#include "report/text_functions.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using report::fImaKod;
using report::fixedText;
using frame::trimmedOf;

namespace {

// Columns of a payroll line that the leave lists read; the leave year may be held as text or as a
// number, so its readers handle both.
constexpr int DaysColumn = 8, LeaveYearColumn = 11;

// Compares whole slots only, stepping by four, so a code can't match across a comma. In "024,101,"
// the code "101" is found at offset 4, while "24" becomes "24 ," and doesn't match "024,". The
// last slot needs its comma too: in "024,101" only "024" can be found.
bool inCodes(std::string_view list, std::string_view code)
{
    const std::string key = text::padRight(code, 3) + ",";
    for (std::size_t at = 0; at + 4 <= list.size(); at += 4)
        if (list.substr(at, 4) == key)
            return true;
    return false;
}

// The own codes of the person row's accruals (first Broj_N codes of VhodPera).
std::string accrualCodes(const data::Record& p)
{
    const std::string all = textOf(p, "VhodPera");
    // With Broj_N 2 the first 6 characters are kept and whatever follows the accruals is cut off.
    // A negative count gives no codes, and a field shorter than the count gives what it holds.
    return all.substr(0, std::min(all.size(), static_cast<std::size_t>(std::max(0, wholeNumberOf(p, "Broj_N"))) * 3));
}

// Reads the codes in steps of three; a leftover of one or two characters at the end is ignored.
bool hasAccrualIn(const data::Record& p, std::string_view list)
{
    const std::string codes = accrualCodes(p);
    for (std::size_t at = 0; at + 3 <= codes.size(); at += 3)
        if (inCodes(list, std::string_view(codes).substr(at, 3)))
            return true;
    return false;
}

// Who gets a payslip-like month: not '12' with an accrual, or '12' with a contract date.
bool listedMonth(const data::Record& p)
{
    return trimmedOf(p, "zpVidOsig") != "12" ? numericOf(p, "Broj_N") > 0 : !dateOf(p, "zpDogDat").isEmpty();
}

// Only trailing blanks go, which is what lets unit keys be compared by prefix: "01" padded to the
// field width would never be the beginning of "0102".
std::string unitOf(const data::Record& r, std::string_view field)
{
    return std::string(text::trimRight(textOf(r, field)));
}

// The rows under each unit of the list whose key begins their unit key, the
// units in ztSort order, with every column of the unit row appended (and
// `extra` text columns of one blank after them).
data::Cursor joinByPrefix(const data::Cursor& rows, std::string_view unitField, const data::Cursor& wrzTree,
                          std::vector<std::string> before, std::vector<std::string> after, std::string name = "wzVed")
{
    std::vector<FieldDef> defs = rows.fields().defs();
    // Column names are compared in upper case and the first to claim a name keeps it, so a unit
    // column named like a row column isn't added.
    std::set<std::string> names;
    for (const FieldDef& d : defs)
        names.insert(text::toUpper(d.name));
    for (const std::string& b : before)
        if (names.insert(text::toUpper(b)).second)
            defs.push_back(FieldDef::C(b, 1));
    // Remembers just the unit columns that were really added, so the copy below can't overwrite a
    // row's own value with the unit's.
    std::vector<std::size_t> unitCols;
    if (wrzTree.fieldsPtr())
        for (std::size_t i = 0; i < wrzTree.fields().size(); ++i)
            if (names.insert(text::toUpper(wrzTree.fields()[i].name)).second) {
                defs.push_back(wrzTree.fields()[i]);
                unitCols.push_back(i);
            }
    for (const std::string& a : after)
        if (names.insert(text::toUpper(a)).second)
            defs.push_back(FieldDef::C(a, 1));
    data::Cursor out(std::move(name), data::makeFields(std::move(defs)));
    // Sorting pointers puts the units in order without touching the caller's cursor; they stay
    // valid as wrzTree isn't changed here.
    std::vector<const data::Record*> units;
    for (const data::Record& u : wrzTree)
        units.push_back(&u);
    std::stable_sort(units.begin(), units.end(), [](const data::Record* a, const data::Record* b) {
        return textOf(*a, "ztSort") < textOf(*b, "ztSort");
    });
    for (const data::Record* u : units) {
        const std::string key = unitOf(*u, "ztKey");
        for (const data::Record& r : rows) {
            // A row is repeated under every unit whose key begins its own: a row of "0102" appears
            // under "01" and again under "0102". An empty unit key takes every row, and a row that
            // no unit key begins is left out.
            if (unitOf(r, unitField).substr(0, key.size()) != key)
                continue;
            data::Record& o = out.append();
            // The row's columns come first in the output, so they can be copied by position; the
            // others have to be set by name.
            for (std::size_t i = 0; i < r.size(); ++i)
                o.set(i, r.at(i));
            for (std::size_t i : unitCols)
                o.set(wrzTree.fields()[i].name, u->at(i));
            // Set by name after the copies, so a column of this name that was already among the
            // row's columns is blanked as well.
            for (const std::string& b : before)
                o.set(b, Value(std::string(" ")));
            for (const std::string& a : after)
                o.set(a, Value(std::string(" ")));
        }
    }
    return out;
}

// Gives the account of whichever person was computed last, so call it right after computeListed. A
// missing oSm or a value that isn't text gives an empty account.
std::string bankOf(const frame::ZFormc& z)
{
    if (!z.oSm)
        return {};
    const Value& v = z.oSm->BankSka;
    return v.isText() ? std::string(text::trim(v.asText())) : std::string();
}

// A negative count gives empty text; without the clamp the cast to size_t would turn it into an
// enormous length.
std::string blanks(int n)
{
    return std::string(static_cast<std::size_t>(std::max(0, n)), ' ');
}

// Removes one UTF-8 character, not one byte: bytes of the form 10xxxxxx are continuations, so the
// loop steps back to the lead byte. A Cyrillic letter loses both of its bytes, a blank its single
// one.
void dropLast(std::string& s)
{
    if (s.empty())
        return;
    std::size_t at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
        --at;
    s.erase(at);
}

} // namespace

// Makes the form inCodes expects: {"24", "101"} becomes "24 ,101,". Longer codes are cut to three
// so that the slots stay four wide; no codes give empty text.
std::string codeList(const std::vector<std::string>& codes)
{
    std::string out;
    for (const std::string& c : codes)
        out += text::padRight(c, 3).substr(0, 3) + ",";
    return out;
}

// The two heading lines must keep the column widths of leadingText, gap included: 5 for the row
// number, 11 for the personal number, 13 for the bank account, 9 for the service. With maxName 25
// the name heading is 11 + 15 = 26 places, the 25 of the name and its gap. A change of width on
// one side has to be made on the other.
LeadingColumns leadingHeadings(const ItemChoice& c, int maxName, int maxPosition)
{
    LeadingColumns h;
    if (c.rowNo)
        h.ch1 += "Пор. ", h.ch2 += "Номер";
    if (c.egn)
        h.ch1 += "   Е Г Н   ", h.ch2 += blanks(11);
    h.ch1 += "Име Презиме" + blanks(maxName - 10);
    h.ch2 += "  Фамилия  " + blanks(maxName - 10);
    if (c.bank)
        h.ch1 += "Банкова      ", h.ch2 += "сметка       ";
    if (c.position)
        h.ch1 += "Длъжност" + blanks(maxPosition - 7), h.ch2 += blanks(maxPosition + 1);
    if (c.service)
        h.ch1 += "Тр. стаж ", h.ch2 += "гг мм дд ";
    dropLast(h.ch1);
    dropLast(h.ch2);
    return h;
}

// Adds the same columns in the same order as leadingHeadings, each followed by its gap or full
// stop. Row 7 begins with "   7.", and a service of 3 years, 11 months and 5 days reads " 3 11  5
// ".
std::string leadingText(const ItemChoice& c, int rowNo, std::string_view egn, std::string_view name,
                        std::string_view bank, std::string_view position, int years, int months, int days,
                        int maxName, int maxPosition)
{
    std::string out;
    if (c.rowNo)
        out += text::padLeft(std::to_string(rowNo), 4) + ".";
    if (c.egn)
        out += text::padRight(egn, 10) + " ";
    out += text::padRight(name, static_cast<std::size_t>(maxName)) + " ";
    if (c.bank)
        out += text::padRight(bank, 12) + " ";
    if (c.position)
        out += text::padRight(position, static_cast<std::size_t>(maxPosition)) + " ";
    if (c.service)
        out += text::padLeft(std::to_string(years), 2) + " " + text::padLeft(std::to_string(months), 2) + " " +
               text::padLeft(std::to_string(days), 2) + " ";
    return out;
}

// Works in three passes: choose and compute the persons, repeat them under their units, then
// number the result and build the leading text. The last pass has to wait because the column
// widths depend on the longest name and position among the joined rows.
MonthItems monthItemRows(frame::ZFormc& z, const ItemChoice& c, const data::Cursor& wrzTree)
{
    data::Cursor rows("wzFish", z.wzPerson ? z.wzPerson->fieldsPtr() : data::makeFields({}));
    std::map<std::size_t, std::string> banks; // by row of the listed persons
    if (z.wzPerson) {
        const std::string cn = codeList(c.accruals), cu = codeList(c.deductions);
        // With no code chosen at all, the code test is skipped and every listed month stays.
        const bool any = !c.accruals.empty() || !c.deductions.empty();
        for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
            const data::Record& p = (*z.wzPerson)[i];
            if (!listedMonth(p))
                continue;
            if (any && !fImaKod(cn, cu, wholeNumberOf(p, "Broj_N"), wholeNumberOf(p, "Broj_U"), textOf(p, "VhodPera")))
                continue;
            // Computed here so that a month that fails stops the run before anything prints.
            computeListed(z, i);
            // rows.size() before the append is the position this person is about to get. The
            // account must be taken now, as the next computeListed replaces what z.oSm holds.
            if (c.bank)
                banks[rows.size()] = bankOf(z);
            rows.append(p);
        }
    }
    // Rows carry their position in `rows` through the join as RedNom's first value.
    data::Cursor numbered("wzFish", [&] {
        std::vector<FieldDef> defs = rows.fields().defs();
        defs.push_back(FieldDef::N("RedNom", 5));
        return data::makeFields(std::move(defs));
    }());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<Value> v = rows[i].values();
        // Goes last because RedNom was added as the last field; values are matched to fields by
        // position.
        v.emplace_back(static_cast<double>(i));
        numbered.append(data::Record(numbered.fieldsPtr(), std::move(v)));
    }
    // The join may repeat a row or drop it, so positions no longer agree with the keys of banks;
    // RedNom carries the old position across.
    data::Cursor out = joinByPrefix(numbered, "zpParent", wrzTree, {"ztDrugo"}, {"ztDrTxt"}, "wzFish");
    int maxName = 0, maxPosition = 0;
    for (const data::Record& r : out) {
        maxName = std::max(maxName, static_cast<int>(text::width(fullName(r))));
        maxPosition = std::max(maxPosition, static_cast<int>(text::width(trimmedOf(r, "zdIme"))));
    }
    std::vector<FieldDef> defs = out.fields().defs();
    defs.push_back(FieldDef::C("cRed", 254));
    data::Cursor listed("wzFish", data::makeFields(std::move(defs)));
    // Runs on through the whole list without restarting at a unit, and a person repeated under two
    // units gets two numbers.
    int no = 0;
    for (const data::Record& r : out) {
        // Must be read before RedNom is overwritten below, since it is the only link back to the
        // person's account.
        const std::size_t source = static_cast<std::size_t>(numericOf(r, "RedNom"));
        std::vector<Value> v = r.values();
        const std::string lead =
            leadingText(c, ++no, trimmedOf(r, "zpEgn"), fullName(r), banks.count(source) ? banks[source] : "",
                        trimmedOf(r, "zdIme"), wholeNumberOf(r, "zpStag_G"), wholeNumberOf(r, "zpStag_M"), wholeNumberOf(r, "zpStag_D"),
                        maxName, maxPosition);
        v.emplace_back(lead);
        listed.append(data::Record(listed.fieldsPtr(), std::move(v)));
        // From here RedNom is the printed number, counted from 1, instead of the position counted
        // from 0.
        listed[listed.size() - 1].set("RedNom", Value(static_cast<double>(no)));
    }
    MonthItems m;
    m.head = leadingHeadings(c, maxName, maxPosition);
    m.maxName = maxName;
    m.maxPosition = maxPosition;
    m.wzFish = std::move(listed);
    return m;
}


void runMonthItems(frame::ZFormc& z, ReportRun& run, const ItemChoice& c)
{
    run.cSubject = "Разплащателни пера за месеца";
    // Gives the two texts an empty value only if they aren't there yet, so values set earlier by a
    // caller survive.
    for (const char* text : {"cPerN", "cPerU"})
        if (!run.vars.find(text))
            run.vars.set(text, std::string());
    MonthItems m = monthItemRows(z, c, run.wrzTree);
    // Tells the report which column of the cursor holds the prepared leading text.
    run.vars.set("cRStr", std::string("cRed"));
    run.vars.set("ch1", m.head.ch1);
    run.vars.set("ch2", m.head.ch2);
    run.vars.set("nMaxIme", static_cast<double>(m.maxName));
    run.vars.set("nMaxDlg", static_cast<double>(m.maxPosition));
    run.vars.set("cRN", codeList(c.accruals));
    run.vars.set("cRU", codeList(c.deductions));
    run.vars.set("lBaz", c.lBaz);
    run.vars.set("lSum", c.lSum);
    run.vars.set("lPPis", c.lPPis);
    run.vars.set("nBrN", static_cast<double>(c.accruals.size()));
    run.vars.set("nBrU", static_cast<double>(c.deductions.size()));
    run.vars.set("lAllP", c.all);
    // With no rows the variables stay set, but neither a report name nor a cursor is given to the
    // run.
    if (m.wzFish.empty())
        return;
    run.cRep = "report\\PeraMes";
    run.cursor = std::make_shared<data::Cursor>(std::move(m.wzFish));
}

// Returns positions in zDodGod rather than copies, so they are good only for that same cursor,
// unchanged. The period bounds must be given as year * 12 + month.
std::vector<std::size_t> periodRegisterRows(const data::Cursor& zDodGod, int fromPeriod, int toPeriod,
                                            std::string_view egn, std::string_view unitFilter)
{
    const std::string e(text::trim(egn)), f(text::trimRight(unitFilter));
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < zDodGod.size(); ++i) {
        const data::Record& r = zDodGod[i];
        // Turns year and month into one running number, so a span across New Year needs no special
        // case: December 2023 is 24288 and January 2024 is 24289.
        const int period = wholeNumberOf(r, "ZaGod") * 12 + wholeNumberOf(r, "ZaMes");
        // Both ends of the period belong to it. A row without accruals and deductions has nothing
        // to print and is dropped.
        if (period < fromPeriod || period > toPeriod || numericOf(r, "Nach") + numericOf(r, "Udrag") <= 0)
            continue;
        // An empty personal number means no restriction by person.
        if (!e.empty() && trimmedOf(r, "Egn") != e)
            continue;
        // The filter is a key prefix, so choosing "01" also brings the rows of "0102"; an empty
        // filter passes every unit.
        if (unitOf(r, "Zveno").substr(0, f.size()) != f)
            continue;
        rows.push_back(i);
    }
    // The period test above uses ZaGod and ZaMes, but a person's rows are ordered by God and Mes.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        const data::Record &x = zDodGod[a], &y = zDodGod[b];
        return std::make_tuple(unitOf(x, "Zveno"), trimmedOf(x, "Egn"), wholeNumberOf(x, "God"), wholeNumberOf(x, "Mes")) <
               std::make_tuple(unitOf(y, "Zveno"), trimmedOf(y, "Egn"), wholeNumberOf(y, "God"), wholeNumberOf(y, "Mes"));
    });
    return rows;
}

namespace {

// substr throws when the start lies past the end, so a record shorter than its counts promise
// gives empty text here, which numberIn turns into 0.
std::string field(const std::string& s, std::size_t at, std::size_t n)
{
    return at >= s.size() ? std::string() : s.substr(at, n);
}

// Blank text counts as 0, and so does text that doesn't begin with a number.
double numberIn(const std::string& s)
{
    const std::string t(text::trim(s));
    return t.empty() ? 0 : std::atof(t.c_str());
}

// The second field continues the first from offset 254, so the first is brought to exactly that
// length before they are joined. Items may straddle the seam: with 11 characters each, the one at
// index 23 starts at 253 and has its other ten characters in the second field.
std::string joined(const data::Record& r, const char* first, const char* more)
{
    std::string s = textOf(r, first);
    if (r.has(more)) {
        s.resize(254, ' ');
        s += textOf(r, more);
    }
    return s;
}

// The chosen items of one register row as text, a line per item parted by CR LF, with their sums.
// The amounts are not yet rounded, and days counts absence accruals only.
struct PeriodItems {
    std::string text;
    double accrued = 0, deducted = 0, days = 0;
};

// The chosen items of a register row.
PeriodItems chosenItems(const data::Record& r, const frame::RekN* oN, const frame::RekU* oU, std::string_view cn,
                        std::string_view cu)
{
    PeriodItems out;
    // GodPer holds three-character codes, the accruals first and the deductions right after them;
    // the amounts lie in separate texts in the same order.
    const std::string codes = textOf(r, "GodPer"), accr = joined(r, "GodDatN", "GodDtN1"),
                      ded = joined(r, "GodDatU", "GodDtU1");
    const int nach = wholeNumberOf(r, "Nach"), udrag = wholeNumberOf(r, "Udrag");
    // A running offset is needed because accruals differ in length: an absence takes 2 characters
    // of days and 11 of amount, another accrual just the 11. If the first is an absence, its
    // amount is at 2 and the next item starts at 13.
    std::size_t at = 0;
    for (int i = 0; i < nach; ++i) {
        const std::string code = field(codes, static_cast<std::size_t>(i) * 3, 3);
        const int k = oN ? oN->SeekKod(code) : 0;
        // The register text doesn't mark absences itself, so its layout is read by the flag in oN.
        // A code not found there is read as an ordinary accrual of 11 characters.
        const bool absence = k > 0 && oN->Ots[static_cast<std::size_t>(k - 1)];
        double days = 0;
        if (absence) {
            days = numberIn(field(accr, at, 2));
            at += 2;
        }
        const double amount = numberIn(field(accr, at, 11));
        at += 11;
        // The test comes after the offset has moved on; skipping an unchosen item earlier would
        // make the following ones read from the wrong place.
        if (!inCodes(cn, code))
            continue;
        // SeekKod results are used as positions counted from 1, with 0 for not found, hence the k
        // - 1; an unknown code is printed in place of its name.
        const std::string name = k > 0 ? std::string(text::trim(oN->Ime[static_cast<std::size_t>(k - 1)])) : code;
        // Columns of 30, 4 and 12: name, whole days, amount. Items that aren't absences get four
        // blanks, so the amounts stay in line.
        out.text += text::padRight(name, 30) + (absence ? text::padLeft(std::to_string(int(days)), 4) : blanks(4)) +
                    fixedText(amount, 12, 2) + "\r\n";
        out.accrued += amount;
        out.days += days;
    }
    for (int j = 0; j < udrag; ++j) {
        const std::string code = field(codes, static_cast<std::size_t>(nach + j) * 3, 3);
        // Deductions have a fixed length of 11, so the place follows from the index and no running
        // offset is needed.
        const double amount = numberIn(field(ded, static_cast<std::size_t>(j) * 11, 11));
        if (!inCodes(cu, code))
            continue;
        const int k = oU ? oU->SeekKod(code) : 0;
        const std::string name = k > 0 ? std::string(text::trim(oU->Ime[static_cast<std::size_t>(k - 1)])) : code;
        out.text += text::padRight(name, 30) + blanks(4) + fixedText(amount, 12, 2) + "\r\n";
        out.deducted += amount;
    }
    // Takes off the CR LF after the last item, so the text doesn't end in an empty line; with
    // nothing chosen the text is empty and stays so.
    if (out.text.size() >= 2)
        out.text.resize(out.text.size() - 2);
    return out;
}

} // namespace

data::Cursor periodItemRows(frame::ZFormc& z, const data::Cursor& zDodGod, const std::vector<std::size_t>& rows,
                            const data::Cursor& zKadri, const data::Cursor& zTree, const ItemChoice& c)
{
    std::vector<FieldDef> defs = zDodGod.fieldsPtr() ? zDodGod.fields().defs() : std::vector<FieldDef>{};
    std::set<std::string> names;
    for (const FieldDef& d : defs)
        names.insert(text::toUpper(d.name));
    // As in joinByPrefix, only unit columns whose names are still free are added and later copied.
    std::vector<std::size_t> unitCols;
    for (FieldDef d : {FieldDef::C("zkName", 20), FieldDef::C("zkTate", 20), FieldDef::C("zkFamil", 25)})
        if (names.insert(text::toUpper(d.name)).second)
            defs.push_back(d);
    if (zTree.fieldsPtr())
        for (std::size_t i = 0; i < zTree.fields().size(); ++i)
            if (names.insert(text::toUpper(zTree.fields()[i].name)).second) {
                defs.push_back(zTree.fields()[i]);
                unitCols.push_back(i);
            }
    // cPera holds a line per chosen item of the month, however many: a long
    // text of the cursor, never cut to a character field's width.
    for (FieldDef d : {FieldDef{"cPera", dbf::FieldType::Memo, 10, 0}, FieldDef::N("nPeraN", 12, 2), FieldDef::N("nPeraU", 12, 2),
                       FieldDef::N("nPeraD", 4)})
        defs.push_back(d);
    data::Cursor out("wzFish", data::makeFields(std::move(defs)));
    // Keeps pointers into zKadri, which must outlive the loop below. When a personal number occurs
    // twice, emplace keeps the first record.
    std::map<std::string, const data::Record*> kadri;
    for (const data::Record& k : zKadri)
        kadri.emplace(trimmedOf(k, "zkEgn"), &k);
    const std::string cn = codeList(c.accruals), cu = codeList(c.deductions);
    std::vector<std::pair<std::string, std::size_t>> kept;
    for (std::size_t i : rows) {
        const data::Record& r = zDodGod[i];
        if (!fImaKod(cn, cu, wholeNumberOf(r, "Nach"), wholeNumberOf(r, "Udrag"), textOf(r, "GodPer")))
            continue;
        kept.emplace_back(unitOf(r, "Zveno"), i);
    }
    // Being stable, the sort changes only the order of units; inside a unit the rows keep the
    // order in which the caller gave them.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [unitKey, i] : kept) {
        const std::string& unit = unitKey; // a lambda below reads it
        const data::Record& r = zDodGod[i];
        data::Record& o = out.append();
        for (std::size_t f = 0; f < r.size(); ++f)
            o.set(f, r.at(f));
        // A person who isn't in zKadri keeps the row; just the names aren't filled in.
        if (const auto k = kadri.find(trimmedOf(r, "Egn")); k != kadri.end())
            for (const char* f : {"zkName", "zkTate", "zkFamil"})
                o.set(f, Value(textOf(*k->second, f)));
        // Here the unit key must match in full, not by prefix, so a register row appears once, and
        // it stays in the list even when its unit isn't in the tree.
        if (const data::Record* u =
                zTree.findFirst([&](const data::Record& t) { return unitOf(t, "ztKey") == unit; }))
            for (std::size_t col : unitCols)
                o.set(zTree.fields()[col].name, u->at(col));
        const PeriodItems items = chosenItems(r, z.oN.get(), z.oU.get(), cn, cu);
        o.set("cPera", Value(items.text));
        // Rounded once after summing, so the total doesn't gather a rounding error from every
        // item.
        o.set("nPeraN", Value(roundHalfAway(items.accrued, 2)));
        o.set("nPeraU", Value(roundHalfAway(items.deducted, 2)));
        o.set("nPeraD", Value(items.days));
    }
    return out;
}

// March to November 2024 reads "03'2024 - 11'2024".
std::string itemPeriodText(int fromYear, int fromMonth, int toYear, int toMonth)
{
    auto two = [](int m) { return text::padLeft(std::to_string(m), 2, '0'); };
    return two(fromMonth) + "'" + std::to_string(fromYear) + " - " + two(toMonth) + "'" + std::to_string(toYear);
}

void runPeriodItems(frame::ZFormc& z, ReportRun& run, int fromYear, int fromMonth, int toYear, int toMonth,
                    const ItemChoice& c)
{
    run.cSubject = "Разплащателни пера за избран период";
    run.cMesec = itemPeriodText(fromYear, fromMonth, toYear, toMonth);
    run.vars.set("cMesec", run.cMesec);
    const data::Cursor reg = firmCursor(z, "zDodGod");
    const std::vector<std::size_t> rows =
        periodRegisterRows(reg, fromYear * 12 + fromMonth, toYear * 12 + toMonth, run.cEgn, run.scope.cParSel);
    std::vector<std::string> accrualNames, deductionNames;
    // Starts false when no accrual is chosen and falls to false at the first one that is unknown
    // or no absence, so it ends true only if the chosen accruals are all absences. Deductions have
    // no say in it.
    bool absences = !c.accruals.empty();
    for (const std::string& code : c.accruals) {
        const int k = z.oN ? z.oN->SeekKod(code) : 0;
        accrualNames.push_back(k > 0 ? std::string(text::trim(z.oN->Ime[static_cast<std::size_t>(k - 1)])) : code);
        absences = absences && k > 0 && z.oN->Ots[static_cast<std::size_t>(k - 1)];
    }
    for (const std::string& code : c.deductions) {
        const int k = z.oU ? z.oU->SeekKod(code) : 0;
        deductionNames.push_back(k > 0 ? std::string(text::trim(z.oU->Ime[static_cast<std::size_t>(k - 1)])) : code);
    }
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& n : v)
            s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    run.vars.set("cRN", codeList(c.accruals));
    run.vars.set("cRU", codeList(c.deductions));
    run.vars.set("cPerN", join(accrualNames));
    run.vars.set("cPerU", join(deductionNames));
    // Under this name runMonthItems passes c.all, whereas here it tells that the chosen accruals
    // are all absences.
    run.vars.set("lAllP", absences);
    data::Cursor out = periodItemRows(z, reg, rows, firmCursor(z, "zKadri"), firmCursor(z, "zTree"), c);
    // As with the monthly list, no rows means that the run gets no report name and no cursor.
    if (out.empty())
        return;
    run.cRep = "report\\PeraPer";
    run.cursor = std::make_shared<data::Cursor>(std::move(out));
}

// --- Kind 12 ------------------------------------------------------------------------

std::string pastLeaveCodes(const frame::ZFormc& z)
{
    // Without the tables the list is empty, and runLeaveList takes that as nothing to print.
    if (!z.oN || !z.oOb)
        return {};
    const std::string mg = z.oOb->TablS("MG");
    std::string out;
    // The table lists kinds, which are compared with Vid, while the result lists the codes in Kod,
    // because person rows and payroll lines carry the latter. Several codes of one kind all get
    // in.
    for (std::size_t i = 0; i < z.oN->Kod.size(); ++i)
        if (inCodes(mg, text::trimRight(z.oN->Vid[i])) || inCodes(mg, z.oN->Vid[i]))
            out += text::padRight(z.oN->Kod[i], 3).substr(0, 3) + ",";
    return out;
}

namespace {

// Translates the kinds listed under the given key into the codes from oN that have such a kind, in
// the slot form of inCodes.
std::string standardKindCodes(const frame::ZFormc& z, std::string_view key)
{
    if (!z.oN || !z.oOb)
        return {};
    const std::string list = z.oOb->TablS(key);
    std::string out;
    for (std::size_t i = 0; i < z.oN->Kod.size(); ++i)
        if (inCodes(list, z.oN->Vid[i]))
            out += text::padRight(z.oN->Kod[i], 3).substr(0, 3) + ",";
    return out;
}

void setLeaveValues(frame::ZFormc& z, ReportRun& run, int year)
{
    run.cSubject = "Плагени отпуски";
    run.vars.set("cRN", pastLeaveCodes(z));
    // cRU carries the year as text here, not a code list as in the item reports; a year of 0 or
    // less stands for the current one.
    run.vars.set("cRU", std::to_string(year > 0 ? year : (z.oOb ? z.oOb->CurGod : 0)));
}

// Adds zkName, zkTate, zkFamil of the person cursor (or zKadri) by personal number.
data::Cursor withNames(const data::Cursor& rows, std::string_view egnField, const data::Cursor& persons)
{
    // The names are added without looking for columns already so called, so the rows must come
    // without them.
    std::vector<FieldDef> defs = rows.fields().defs();
    for (FieldDef d : {FieldDef::C("zkName", 20), FieldDef::C("zkTate", 20), FieldDef::C("zkFamil", 25)})
        defs.push_back(d);
    data::Cursor out(rows.name(), data::makeFields(std::move(defs)));
    std::map<std::string, const data::Record*> byEgn;
    for (const data::Record& p : persons)
        byEgn.emplace(trimmedOf(p, p.has("zpEgn") ? "zpEgn" : "zkEgn"), &p);
    for (const data::Record& r : rows) {
        const auto p = byEgn.find(trimmedOf(r, egnField));
        if (p == byEgn.end())
            continue; // joined to the persons
        std::vector<Value> v = r.values();
        for (const char* f : {"zkName", "zkTate", "zkFamil"})
            v.emplace_back(textOf(*p->second, f));
        out.append(data::Record(out.fieldsPtr(), std::move(v)));
    }
    return out;
}

// Needs ztSort, so it is called after joinByPrefix. The optional third field ranks between the
// unit and the personal number, not after both: with "god" a unit's rows go by year first and by
// person within the year.
void sortByUnitAndEgn(data::Cursor& c, const char* egnField, const char* third = nullptr)
{
    // Sorts copies of the records and builds a new cursor with the same name and fields, which
    // then replaces the caller's.
    std::vector<data::Record> rows(c.begin(), c.end());
    std::stable_sort(rows.begin(), rows.end(), [&](const data::Record& a, const data::Record& b) {
        const std::string ta = third ? textOf(a, third) : std::string(), tb = third ? textOf(b, third) : std::string();
        return std::make_tuple(textOf(a, "ztSort"), ta, trimmedOf(a, egnField)) <
               std::make_tuple(textOf(b, "ztSort"), tb, trimmedOf(b, egnField));
    });
    data::Cursor sorted(c.name(), c.fieldsPtr());
    for (data::Record& r : rows)
        sorted.append(std::move(r));
    c = std::move(sorted);
}

// False for the three kinds named here and true for the rest, an empty kind included.
bool leaveKindOf(const data::Record& p)
{
    const std::string vid = trimmedOf(p, "zpVidOsig");
    return vid != "14" && vid != "27" && vid != "28";
}

} // namespace

void runLeaveList(frame::ZFormc& z, ReportRun& run, bool onlyPastLeave)
{
    setLeaveValues(z, run, 0);
    const std::string codes = pastLeaveCodes(z);
    if (codes.empty() || !z.wzPerson)
        return;
    data::Cursor rows("wzVed", z.wzPerson->fieldsPtr());
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        // A person needs at least one accrual or deduction; with onlyPastLeave one of the accruals
        // must also be among the past leave codes.
        if (numericOf(p, "Broj_N") + numericOf(p, "Broj_U") > 0 && (!onlyPastLeave || hasAccrualIn(p, codes))) {
            computeListed(z, i); // a month that fails stops the run before anything prints
            rows.append(p);
        }
    }
    data::Cursor out = joinByPrefix(rows, "zpParent", run.wrzTree, {}, {});
    if (out.empty())
        return;
    run.cRep = "report\\OldOtp";
    run.cursor = std::make_shared<data::Cursor>(std::move(out));
}

data::Cursor untakenAtYearEnd(frame::ZFormc& z, const data::Cursor& wrzTree, int year)
{
    const data::Cursor reg = firmCursor(z, "NachOtp");
    data::Cursor balance("wzVed", reg.fieldsPtr());
    // Takes the year's rows with a blank vMes and a difference between due and used days. A
    // negative difference counts too, so leave used beyond what was due is listed.
    for (const data::Record& r : reg)
        if (wholeNumberOf(r, "God") == year && trimmedOf(r, "vMes").empty() &&
            numericOf(r, "DniOtp") - numericOf(r, "DniRazh") != 0)
            balance.append(r);
    // Names come from the listed persons if there are any loaded, otherwise from zKadri. As
    // withNames drops rows without a person, wzPerson also limits who is listed.
    data::Cursor out = withNames(joinByPrefix(balance, "zParent", wrzTree, {}, {}), "Egn",
                                 z.wzPerson ? *z.wzPerson : firmCursor(z, "zKadri"));
    sortByUnitAndEgn(out, "Egn");
    return out;
}

// Gathers due and used days per person and unit in two steps: first the balances, from the person
// rows for the current year or from the NachOtp register for another, then the days found in the
// month being computed.
data::Cursor untakenUpToNow(frame::ZFormc& z, const data::Cursor& wrzTree, int year)
{
    data::Cursor rows("wzVed", data::makeFields({FieldDef::C("zParent", 6), FieldDef::C("Egn", 10),
                                                  FieldDef::C("zkName", 20), FieldDef::C("zkTate", 20),
                                                  FieldDef::C("zkFamil", 25), FieldDef::N("DniOtp", 4),
                                                  FieldDef::N("DniRazh", 4)}));
    if (!z.wzPerson || !z.oOb)
        return rows;
    const int current = z.oOb->CurGod;
    // A year of 0 or less means the current one; runLeaveRegisterList repeats this test for its
    // variable, so the two must agree.
    const bool now = year <= 0 || year == current;
    const int y = now ? current : year;
    // Holds row positions. Two person rows with the same number and unit share one row and their
    // days add up; in different units they get a row each.
    std::map<std::pair<std::string, std::string>, std::size_t> rowOf; // personal number, unit
    auto key = [](const data::Record& p) {
        return std::pair{trimmedOf(p, "zpEgn"), std::string(text::trimRight(textOf(p, "zpParent")))};
    };
    auto add = [&](const data::Record& p, double due, double used) {
        // rows.size() is the position a new row will take; when the key is already there, emplace
        // changes nothing and gives the old position.
        auto [it, added] = rowOf.emplace(key(p), rows.size());
        if (added) {
            data::Record& r = rows.append();
            r.set("zParent", Value(textOf(p, "zpParent")));
            r.set("Egn", Value(textOf(p, "zpEgn")));
            for (const char* f : {"zkName", "zkTate", "zkFamil"})
                r.set(f, Value(textOf(p, f)));
            r.set("DniOtp", Value(0.0));
            r.set("DniRazh", Value(0.0));
        }
        data::Record& r = rows[it->second];
        r.set("DniOtp", Value(numericOf(r, "DniOtp") + due));
        r.set("DniRazh", Value(numericOf(r, "DniRazh") + used));
    };
    if (now) {
        for (const data::Record& p : *z.wzPerson) {
            const double due = numericOf(p, "RPlOtp"), used = numericOf(p, "IPlOtp");
            // An empty date leaves that end open. Otherwise the span must touch the year: for 2024
            // a zpDataNap in 2023 is out, one in March 2024 is in.
            const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
            if ((due != 0 || due - used != 0) && leaveKindOf(p) && (post.isEmpty() || post.year() <= y) &&
                (nap.isEmpty() || nap.year() >= y))
                add(p, due, used);
        }
    } else {
        for (const data::Record& r : firmCursor(z, "NachOtp")) {
            if (wholeNumberOf(r, "God") != y || numericOf(r, "DniOtp") - numericOf(r, "DniRazh") == 0)
                continue;
            for (const data::Record& p : *z.wzPerson)
                if (trimmedOf(p, "zpEgn") == trimmedOf(r, "Egn"))
                    add(p, numericOf(r, "DniOtp"), numericOf(r, "DniRazh"));
        }
    }
    // Leaves before the months are computed, which is the costly part and would have nothing to
    // add to.
    if (rows.empty())
        return rows; // nothing is listed
    // Which leave the month's lines are counted from depends on the year asked for: the "GP" kinds
    // for the current year, the "MG" kinds for another.
    const std::string counted = standardKindCodes(z, now ? "GP" : "MG");
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        if (!leaveKindOf(p))
            continue;
        computeListed(z, i);
        double days = 0;
        for (const payroll::Line& l : z.oSm->Akn) {
            if (!inCodes(counted, l.code()))
                continue;
            // For another year a line counts only if its own leave year is the one asked for. The
            // year is compared as text, so a numeric 2023.0 is first turned into "2023".
            if (!now) {
                const Value& v = l(LeaveYearColumn);
                const std::string leaveYear = v.isText() ? std::string(text::trim(v.asText()))
                                              : v.isNumber() ? std::to_string(static_cast<int>(v.asNumber()))
                                                             : std::string();
                if (leaveYear != std::to_string(y))
                    continue;
            }
            days += l.number(DaysColumn);
        }
        // Adds used days only, with 0 due; a person without a row so far gets one, which then
        // shows a negative balance.
        if (days != 0)
            add((*z.wzPerson)[i], 0, days);
    }
    data::Cursor kept("wzVed", rows.fieldsPtr());
    // Drops just the rows with neither due nor used days. Leave used up in full, say 20 of 20, has
    // no balance left but stays because of the days due.
    for (const data::Record& r : rows)
        if (numericOf(r, "DniOtp") != 0 || numericOf(r, "DniOtp") - numericOf(r, "DniRazh") != 0)
            kept.append(r);
    data::Cursor out = joinByPrefix(kept, "zParent", wrzTree, {}, {});
    sortByUnitAndEgn(out, "Egn");
    return out;
}

// Gives one row per past leave line of the computed month, with the days, the leave year, the
// amount and the contribution percents, so leave from two years makes two rows for the same
// person.
data::Cursor pastLeaveUsed(frame::ZFormc& z, const data::Cursor& wrzTree)
{
    data::Cursor rows("wzVed", data::makeFields({FieldDef::C("zVeno", 6), FieldDef::C("egn", 10),
                                                  FieldDef::C("ime", 45), FieldDef::N("dni", 2),
                                                  FieldDef::C("god", 4), FieldDef::N("suma", 11, 2),
                                                  FieldDef::N("frz", 5, 2), FieldDef::N("ozm", 5, 2),
                                                  FieldDef::N("tzp", 5, 2), FieldDef::N("pkb", 5, 2),
                                                  FieldDef::N("zd1", 5, 2), FieldDef::N("zd2", 5, 2),
                                                  FieldDef::N("upf", 5, 2), FieldDef::N("zzo", 5, 2)}));
    if (!z.wzPerson || !z.oSm || !z.oOb)
        return rows;
    const std::string codes = pastLeaveCodes(z);
    const int year = z.oOb->CurGod;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        if (!hasAccrualIn(p, codes))
            continue;
        // Must come before the reads from z.oSm below, which would otherwise show the previous
        // person's percents and lines.
        computeListed(z, i);
        const payroll::ObstSum& sm = *z.oSm;
        calendar::EmployeeDeductions e;
        double prR = 0;
        if (z.Doo) {
            z.Doo->Izch(std::to_string(year));
            e.pension = z.Doo->NatrKods(false, " 50", 5);
            e.upf = z.Doo->NatrKods(false, " 52", 5);
            e.health = z.Doo->NatrKods(false, " 55", 5);
            e.ozmAndPkb = z.Doo->NatrKods(false, " 58", 5);
        }
        // This table value is read only for years up to 2008; later, or when it isn't a number, 0
        // is passed on.
        if (year <= 2008) {
            const Value v = z.oOb->TablM("OR");
            prR = v.isNumber() ? v.asNumber() : 0;
        }
        // The percents are passed by position, all of them numbers, so a changed order would still
        // compile and put them in the wrong columns.
        const calendar::RegisterPercents pc = calendar::closingPercents(
            year, {sm.ProcFrz, sm.ProcOzm, sm.ProcPkb, sm.ProcZzo, sm.ProcUpf, sm.ProcTzp, sm.ProcZd1, sm.ProcZd2}, e,
            prR);
        for (const payroll::Line& l : sm.Akn) {
            if (!inCodes(codes, l.code()))
                continue;
            data::Record& r = rows.append();
            r.set("zVeno", Value(textOf(p, "zpParent")));
            r.set("egn", Value(textOf(p, "zpEgn")));
            r.set("ime", Value(text::left(fullName(p), 45)));
            r.set("dni", Value(l.number(DaysColumn)));
            const Value& v = l(LeaveYearColumn);
            r.set("god", Value(v.isText() ? std::string(text::trim(v.asText()))
                               : v.isNumber() ? std::to_string(static_cast<int>(v.asNumber()))
                                              : std::string()));
            r.set("suma", Value(roundHalfAway(l.amount(), 2)));
            // Lines with this code are listed with their days and amount but with 0 in all eight
            // percent columns.
            const bool only = text::trim(l.code()) == "024";
            // From 2009 the ozm column is 0 and pkb carries the sum of both. With OzmR 1 and PkbR
            // 2.5, year 2009 shows 0 and 3.5, year 2008 shows 1 and 2.5.
            const std::pair<const char*, double> pcts[] = {
                {"frz", pc.PnsR},
                {"ozm", year >= 2009 ? 0.0 : pc.OzmR},
                {"tzp", pc.Tzp},
                {"pkb", year >= 2009 ? pc.OzmR + pc.PkbR : pc.PkbR},
                {"zd1", pc.ZD1},
                {"zd2", pc.ZD2},
                {"upf", pc.UpfR},
                {"zzo", pc.ZzoR},
            };
            for (const auto& [name, value] : pcts)
                r.set(name, Value(only ? 0.0 : roundHalfAway(value, 2)));
        }
    }
    data::Cursor out = joinByPrefix(rows, "zVeno", wrzTree, {}, {});
    // Within a unit the rows go by leave year and then by personal number.
    sortByUnitAndEgn(out, "egn", "god");
    return out;
}

void runLeaveRegisterList(frame::ZFormc& z, ReportRun& run, int variant, int year)
{
    // Variant 2 works on the current year alone, so the year passed in is ignored and cRU shows
    // the current one.
    setLeaveValues(z, run, variant == 2 ? 0 : year);
    data::Cursor out("wzVed", nullptr);
    if (variant == 1) {
        out = untakenAtYearEnd(z, run.wrzTree, year);
        run.cRep = "report\\OldOtp_S";
    } else if (variant == 2) {
        out = pastLeaveUsed(z, run.wrzTree);
        run.cRep = "report\\OldOtp_M";
    } else {
        // The same test as in untakenUpToNow, so that cPerU names the table key whose kinds were
        // really counted.
        const bool now = year <= 0 || (z.oOb && year == z.oOb->CurGod);
        run.vars.set("cPerU", now ? std::string("GP") : std::string("MG"));
        out = untakenUpToNow(z, run.wrzTree, year);
        run.cRep = "report\\OldOtp_D";
    }
    // The report name was set before it was known whether there are rows, so it is taken back
    // here; the run then has neither name nor cursor, as in the other lists.
    if (out.empty()) {
        run.cRep.clear();
        return;
    }
    run.cursor = std::make_shared<data::Cursor>(std::move(out));
}

} // namespace kb::reports
