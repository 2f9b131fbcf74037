/*
 * Builds one Declaration 1 record per person, month and kind, stored as a head row in Employee and
 * a body row in Employed that share Egn, Id and FlagCh. write() finds the month's record or makes
 * a new one, then runs a series of steps over an in-memory Values buffer, where later steps read
 * and replace what earlier ones set, and stores the buffer. Some steps store it early, because the
 * record of an earlier month may be copied from the stored row. Row lookups go through an index of
 * record numbers and keys by person, filled on first use and kept in step by add, addRow, change
 * and drop. merge() works past that index on a whole month, so it discards the index when done.
 */
#include "declarations/d1_records.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "calendar/kalen.h"
#include "data/expr/format.h"
#include "declarations/osg_prf.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/checks.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

using data::Value;
using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

double num(const std::string& s) { return expr::valText(s); }
// Rounds halves away from zero, so 0.125 becomes 0.13 and -0.125 becomes -0.13. Sums are rounded
// as they enter a field, while the arithmetic before that runs on unrounded values.
double r2(double v) { return roundHalfAway(v, 2); }
// Three places, for Drw and Ol3, where setBaseValues adds two rates into one field.
double r3(double v) { return roundHalfAway(v, 3); }

// An absent column and a value that is not a date both give the empty date, so callers need to
// test isEmpty() alone.
Date dateField(const data::Record& r, std::string_view name)
{
    if (!r.has(name))
        return Date();
    const Value& v = r[name];
    return v.isDate() ? v.asDate() : Date();
}

// Rounds instead of cutting, so a key stored as 2.9999999 still compares equal to 3. An absent or
// non-numeric field counts as 0.
int intOf(const data::Record& r, std::string_view name)
{
    return r.has(name) && r[name].isNumber() ? static_cast<int>(std::llround(r[name].asNumber())) : 0;
}

// Field values in the order they are set; a later set replaces an earlier one.
class Values {
public:
    // The index holds each name in upper case with its position in m_changes. A repeated set keeps
    // the first position and spelling and swaps the value, so a field occurs once in changes() and
    // the last step to set it wins.
    void set(const std::string& name, Value v)
    {
        auto [it, added] = m_index.try_emplace(text::toUpper(name), m_changes.size());
        if (added)
            m_changes.emplace_back(name, std::move(v));
        else
            m_changes[it->second].second = std::move(v);
    }
    void n(const std::string& name, double v) { set(name, Value(v)); }
    void t(const std::string& name, std::string v) { set(name, Value(std::move(v))); }
    // A field not yet set, or set as text, reads as 0. Steps that add to a count or move one can
    // therefore read it without checking first.
    double get(const std::string& name) const
    {
        auto it = m_index.find(text::toUpper(name));
        if (it == m_index.end() || !m_changes[it->second].second.isNumber())
            return 0;
        return m_changes[it->second].second.asNumber();
    }
    const data::Changes& changes() const { return m_changes; }

private:
    data::Changes m_changes;
    std::map<std::string, std::size_t> m_index;
};

bool oneOf(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Rounds before padding: 5 gives "05", 12 gives "12" and 9.6 gives "10". A negative number gets no
// zero in front.
std::string twoDigits(double v)
{
    const long n = std::lround(v);
    return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
}

// Point 16.5: the days of the person's day map under the unpaid leave that
// counts as insurance service; 0 without a map.
double unpaidLeaveCounted(const calendar::Kalen* kal)
{
    constexpr std::string_view UnpaidLeaveCounted = "030";
    return kal ? kal->BrVidD(UnpaidLeaveCounted) : 0;
}

// The characters d1Clean deletes. The hyphen, the full stop, the space and the digits are not
// among them, so double names and house numbers keep their form.
constexpr std::string_view Refused = "!\"#$%&'()[]{}*+,/:;<=>?@\\^_`|~\x7f";

} // namespace

// Filters by the table's columns and keeps the order of the rest, so one set of changes can serve
// tables of different structure.
data::Changes presentFields(const kb::dbf::Table& t, const data::Changes& c)
{
    data::Changes out;
    for (const auto& [name, v] : c)
        if (t.fieldIndex(name) >= 0)
            out.emplace_back(name, v);
    return out;
}

// findMonthRecord looks the person up in run.transferred by this text, so that set must hold keys
// of the same form: the trimmed egn, a slash and the kind, as in "E/12".
std::string d1Key(const std::string& egn, int kind)
{
    return std::string(text::trim(egn)) + "/" + std::to_string(kind);
}

// Works character by character, since a Cyrillic letter takes two bytes in UTF-8 and a byte-wise
// pass would split it. Unwanted characters are deleted, not replaced: "Ив-Ан 2a" becomes "ИВ-АН
// 2".
std::string d1Clean(std::string_view value)
{
    const std::string up = text::toUpper(value);
    std::string out;
    for (std::size_t i = 0, n = text::width(up); i < n; ++i) {
        const std::string c = text::substr(up, i, 1);
        if (c.size() == 1) {
            const char ch = c[0];
            if (Refused.find(ch) != std::string_view::npos || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
                continue;
        } else if (c == "І") {
            continue;
        }
        out += c;
    }
    return out;
}

namespace {
kb::dbf::OpenOptions access(bool exclusive, bool dos)
{
    kb::dbf::OpenOptions o;
    if (exclusive)
        o.access = kb::dbf::Access::Exclusive;
    if (dos)
        o.encoding = kb::dbf::Encoding::Mik;
    return o;
}

// The head's text for the institute's DOS program: upper case, what the MIK
// code page cannot hold dropped, then cleaned.
std::string dosClean(std::string_view value)
{
    // What the code page lacks comes back from the round trip as '?', and '?' is in Refused, so
    // d1Clean removes it. Upper case comes first so that the form tested is the form that will be
    // stored.
    return d1Clean(text::mikToUtf8(text::utf8ToMik(text::toUpper(value), '?')));
}
} // namespace

// The field lists and column positions are read once from the opened tables. Members are
// initialised in the order of their declaration, so the two tables must stand before them in the
// class.
D1Records::D1Records(frame::ZFormc& z, const std::filesystem::path& folder, bool exclusive, bool dosTables)
    : m_z(&z), m_dos(dosTables), m_employee(data::openTable(folder, "Employee", access(exclusive, dosTables))),
      m_employed(data::openTable(folder, "Employed", access(exclusive, dosTables))),
      m_employeeFields(data::fieldsOf(m_employee)), m_employedFields(data::fieldsOf(m_employed)),
      m_employeeCols(m_employee), m_employedCols(m_employed)
{
}

// A column the table lacks gets a negative position. That is allowed: keyIn and rowsOf pass over
// such columns, and their keys keep their starting value.
D1Records::Columns::Columns(const kb::dbf::Table& t)
    : egn(t.fieldIndex("Egn")), id(t.fieldIndex("Id")), flagCh(t.fieldIndex("FlagCh")), god(t.fieldIndex("God")),
      mes(t.fieldIndex("Mes")), wid(t.fieldIndex("Wid")), vos(t.fieldIndex("Vos")), transfer(t.fieldIndex("Transfer"))
{
}

// Gives the slot of `k` that mirrors a column, or null for a column that is no key; callers use
// the null as their test. The check for a negative position matters, because otherwise it would
// equal the position of any key column the table lacks.
int* D1Records::Columns::keyIn(RowKeys& k, int column) const
{
    if (column < 0)
        return nullptr;
    for (auto [at, key] : {std::pair{id, &k.id}, std::pair{flagCh, &k.flagCh}, std::pair{god, &k.god},
                           std::pair{mes, &k.mes}, std::pair{wid, &k.wid}, std::pair{vos, &k.vos}})
        if (at == column)
            return key;
    return nullptr;
}

namespace {

// Keys are kept and compared as whole numbers. A cell that holds no number counts as 0.
int wholeOf(const Value& v) { return v.isNumber() ? static_cast<int>(std::llround(v.asNumber())) : 0; }

} // namespace

// addRow and change throw on a field the table lacks, so write() and rewritePrevious pass computed
// values through here first. With the DOS tables a long text is also cut to the column: 25
// characters for a column of 20 keep the first 20. Without them the text goes on at full length.
data::Changes D1Records::fit(const kb::dbf::Table& t, const data::Changes& c) const
{
    const data::Fields& fields = fieldsIn(t);
    data::Changes out;
    out.reserve(c.size());
    for (const auto& [name, v] : c) {
        const std::optional<std::size_t> at = fields.find(name);
        if (!at)
            continue;
        out.emplace_back(name, v);
        const auto& f = fields[*at];
        if (m_dos && f.type == kb::dbf::FieldType::Character && v.isText() &&
            text::width(v.asText()) > static_cast<std::size_t>(f.width))
            out.back().second = Value(text::left(v.asText(), f.width));
    }
    return out;
}
D1Records::PersonRows& D1Records::rowsOf(const std::string& egn)
{
    // The first call scans both tables for all persons; later calls are plain lookups. A person
    // without rows gets an empty entry, which add and addRow then fill through the returned
    // reference.
    if (!m_indexed) {
        for (kb::dbf::Table* t : {&m_employee, &m_employed}) {
            const Columns& c = columnsOf(*t);
            t->forEachLiveRow([&](const kb::dbf::RowView& row) {
                RowKeys k;
                k.recno = row.recno();
                // Reads just the key cells of the row, not the whole record, to keep the scan of a
                // long table cheap.
                for (int column : c.keyColumns())
                    if (int* key = c.keyIn(k, column))
                        *key = wholeOf(data::valueAt(row, static_cast<std::size_t>(column)));
                const Value owner = c.egn < 0 ? Value() : data::valueAt(row, static_cast<std::size_t>(c.egn));
                // `text` merely points into `owner`, so `owner` has to stay a named value until
                // the map key has been made from it.
                const std::string_view text = owner.isText() ? std::string_view(owner.asText()) : std::string_view();
                rowsIn(m_rows[std::string(text::trim(text))], *t).push_back(k);
            });
        }
        // Set after both tables are through, so a scan broken off by an exception does not pass
        // for a complete index.
        m_indexed = true;
    }
    return m_rows[std::string(text::trim(egn))];
}

std::uint32_t D1Records::add(kb::dbf::Table& t, const data::Record& r, const std::string& egn)
{
    // The index must be loaded before the row is appended. Otherwise the first scan would find the
    // new row itself, and the push_back below would list it a second time.
    PersonRows& rows = rowsOf(egn);
    const std::uint32_t recno = data::appendRecord(t, r);
    RowKeys k;
    k.recno = recno;
    const Columns& c = columnsOf(t);
    for (int column : c.keyColumns())
        if (int* key = c.keyIn(k, column)) {
            // Takes the key from the record by the column's own name; an absent field is indexed
            // as 0, as an empty cell would be in the scan.
            const std::string& name = t.fields()[static_cast<std::size_t>(column)].name;
            *key = r.has(name) ? wholeOf(r[name]) : 0;
        }
    rowsIn(rows, t).push_back(k);
    return recno;
}

std::uint32_t D1Records::addRow(kb::dbf::Table& t, const std::string& egn, int flagCh, int id,
                                const data::Changes& c)
{
    // Loaded before the append for the same reason as in add. The row then starts from the table's
    // blank record, so fields nobody names stay blank, and it goes to the table in one append with
    // its keys collected along the way.
    PersonRows& rows = rowsOf(egn);
    const Columns& columns = columnsOf(t);
    const data::Fields& fields = fieldsIn(t);
    std::vector<kb::Scalar> values = t.blankRecord();
    RowKeys k;
    const auto set = [&](std::string_view name, const Value& v) {
        const std::optional<std::size_t> at = fields.find(name);
        // An unknown field stops the call before anything is appended, so no partly filled row is
        // left behind.
        if (!at)
            throw data::FieldError("Няма поле " + std::string(name) + " в " + t.path().filename().string());
        values[*at] = v.scalar();
        if (int* key = columns.keyIn(k, static_cast<int>(*at)))
            *key = wholeOf(v);
    };
    set("Egn", Value(egn));
    set("FlagCh", Value(double(flagCh)));
    set("Id", Value(double(id)));
    // These come after the three identifying fields, so a change that names Egn, FlagCh or Id
    // would replace the argument given for it.
    for (const auto& [name, v] : c)
        set(name, v);
    k.recno = t.append(values);
    rowsIn(rows, t).push_back(k);
    return k.recno;
}

// Alters just the named fields; the others keep what the row held. All names are checked before
// the table is touched, so an unknown one leaves both row and index as they were.
void D1Records::change(kb::dbf::Table& t, std::uint32_t recno, const std::string& egn, const data::Changes& c)
{
    const data::Fields& fields = fieldsIn(t);
    std::vector<kb::dbf::Assignment> assignments;
    std::vector<std::pair<int, int>> keys; // the key columns changed, and their new keys
    assignments.reserve(c.size());
    for (const auto& [name, v] : c) {
        const std::optional<std::size_t> at = fields.find(name);
        if (!at)
            throw data::FieldError("Няма поле " + name + " в " + t.path().filename().string());
        assignments.push_back({name, v.scalar()});
        // Every changed column is noted here, key or not; keyIn sorts out the keys below.
        keys.emplace_back(static_cast<int>(*at), wholeOf(v));
    }
    // The table goes first: if the write throws, the index still shows the old keys.
    t.replace(recno, assignments);
    std::vector<RowKeys>& rows = rowsIn(rowsOf(egn), t);
    const auto k = std::find_if(rows.begin(), rows.end(), [&](const RowKeys& r) { return r.recno == recno; });
    // A row not listed under this egn has no indexed keys to update; the table has been changed
    // all the same.
    if (k == rows.end())
        return;
    for (const auto& [column, whole] : keys)
        if (int* key = columnsOf(t).keyIn(*k, column))
            *key = whole;
}

// The index entry and the row go together, or findMonthRecord could return a removed row. The
// record numbers of the other rows are kept as they are, which relies on remove not renumbering
// them.
void D1Records::drop(kb::dbf::Table& t, std::uint32_t recno, const std::string& egn)
{
    std::vector<RowKeys>& v = rowsIn(rowsOf(egn), t);
    v.erase(std::remove_if(v.begin(), v.end(), [&](const RowKeys& r) { return r.recno == recno; }), v.end());
    t.remove(recno);
}

namespace {

// What the steps of a record read: the person's row, the month's sums and
// profile, the firm's values and the person's day map.
struct Employment {
    // The inputs are held by reference and are const here: the steps put their results into a
    // Values, and the object must not outlive the write() call that made it. sixZero is worked out
    // at construction, so the month's sums must be ready by then.
    const data::Record& row;
    const payroll::ObstSum& sm;
    const OsgPrf& doo;
    const frame::ZPbl& ob;
    const calendar::Kalen* kal;
    int year, month, kind;
    bool foreigner, healthOnly;
    // no contribution of the month at all
    const bool sixZero = r2(sm.KzoOb + sm.KzoBB + sm.KzoSr + sm.ZzoOb + sm.ZzoBB + sm.ZzoMz) == 0;

    // Counts from 1 like the fields: dn(1) is the first element and goes to Dn1, dn(7) goes to
    // Dn16a. Past the end it gives 0, and so does 0 itself, because i - 1 then wraps to a huge
    // unsigned number.
    double dn(std::size_t i) const { return i - 1 < sm.aNoiDn.size() ? sm.aNoiDn[i - 1] : 0.0; }
    // The same numbering for the money sums: st(3) goes to Otd, while st(2) and st(5) are taken
    // off Ozv.
    double st(std::size_t i) const { return i - 1 < sm.aNoiSt.size() ? sm.aNoiSt[i - 1] : 0.0; }

    Values head(int kor) const;
    void setBaseValues(Values& e) const;
    double setValuesFrom2005(Values& e) const;
    void setKindValuesFrom2009(Values& e) const;
    bool compensationReachesPreviousMonth() const;
    Values compensationPreviousPart(Values& e, double T27, bool& monthGone) const;
    void setDayCounts(Values& e) const;
    void setPeriods(Values& e) const;
    bool earlierIncomePaidNow() const;
    Values earlierIncomePart() const;
    void setBesideEarlierIncome(Values& e, double T27) const;
    void setValuesBefore2005(Values& e) const;
};

// The head: the person's names and address, the month, the firm.
Values Employment::head(int kor) const
{
    Values h;
    // The year of the declared month decides which cleaning applies, not the kind of table opened:
    // 2008 passes through the MIK code page, 2009 does not.
    const auto clean = [&](std::string_view v) { return year < 2009 ? dosClean(v) : d1Clean(v); };
    h.t("Family", clean(trimmedOf(row, "zkFamil")));
    // Both names are trimmed before the first letter is taken, so leading blanks do not end up as
    // an initial: "Анна" and "Иванов" give "АИ".
    h.t("Inic", clean(text::left(trimmedOf(row, "zkName"), 1) + text::left(trimmedOf(row, "zkTate"), 1)));
    h.n("Mes", month);
    h.n("God", year);
    h.n("Kor", kor);
    h.t("Bulstat", ob.Bulstat);
    h.n("Lstrans", 0);
    h.n("Numkor", 0);
    // Text without a number and negative values give 0; a fraction is cut off.
    h.n("Pk", std::max(0.0, std::trunc(num(trimmedOf(row, "zkPKod")))));
    h.t("Obl", clean(trimmedOf(row, "zoIme")));
    h.t("Nasm", clean(trimmedOf(row, "zkNasM")));
    h.t("Adr", clean(trimmedOf(row, "zkAdres")));
    // Also set when an existing head is written again, so the record returns to the pending ones.
    // findMonthRecord treats a head with 1 here as transferred and leaves it alone.
    h.n("Transfer", 0);
    // Without the foreigner flag, or with an empty date, the three birth fields become 0, which
    // also clears what an earlier write left in the row.
    const Date born = foreigner ? dateField(row, "zkLnchRD") : Date();
    h.n("DenL", born.isEmpty() ? 0 : born.day());
    h.n("MesL", born.isEmpty() ? 0 : born.month());
    h.n("GodL", born.isEmpty() ? 0 : born.year());
    h.t("Pol", foreigner ? (logicalOf(row, "zkPol") ? "0" : "1") : "");
    if (year >= 2005)
        h.n("Lnr", sm.Neob2 > 0 ? 1 : 0);
    return h;
}

// The base values of every record; the self-insured with their own rates.
void Employment::setBaseValues(Values& e) const
{
    // Kind 12 without a contract date takes its rates from the sums object; with a date it keeps
    // those of the profile. If KzoOb is 0, Ol3 and Ol5 are dropped in both cases.
    double Ol3 = doo.Ol3, Ol4 = doo.Ol4, Ol5 = doo.Ol5, Zso1 = doo.Zso1;
    if (kind == 12) {
        if (dateField(row, "zpDogDat").isEmpty()) {
            Ol3 = sm.ProcFrz + sm.ProcOzm;
            Ol4 = 0;
            Ol5 = sm.ProcUpf;
            Zso1 = sm.ProcZzo;
        }
        if (sm.KzoOb == 0)
            Ol3 = Ol5 = 0;
    }
    // For a health-only person the 0 lasts only before 2005, since setValuesFrom2005 puts the kind
    // back. That is why findMonthRecord compares Vos as well for those years.
    e.n("Wid", healthOnly ? 0 : kind);
    e.n("Wpo", doo.StDt == 0 ? 0 : 1);
    // On a rehire the start day moves to the second period and the first one opens on day 1: a
    // StDt of 15 gives Den11 = 1 and Den12 = 15.
    const bool rehire = personnel::Nap_Post_2(dateField(row, "zpDataPost"), dateField(row, "zpDataNap"));
    e.n("Den11", rehire ? 1 : doo.StDt);
    e.n("Den12", rehire ? doo.StDt : 0);
    // Written as zeros, not left out, because change() leaves unnamed fields alone and periods
    // from an earlier write of the same row would remain.
    for (const char* f : {"Den13", "Den14", "Den15", "Den22", "Den23", "Den24", "Den25"})
        e.n(f, 0);
    e.n("Den21", doo.EndDt);
    e.t("Dob1", doo.Total1);
    e.t("Dob2", doo.Total2);
    e.t("Dob3", doo.Total4);
    e.t("Dob4", doo.Total5);
    for (std::size_t i = 1; i <= 5; ++i)
        e.n("Dn" + std::to_string(i), healthOnly ? 0 : dn(i));
    e.n("Dn165", healthOnly ? 0 : unpaidLeaveCounted(kal));
    e.n("Spb", r2(sm.KzoBB));
    e.n("Osz", r2(sm.KzoSr));
    e.n("Sbp", healthOnly ? 0 : r2(sm.KzoOb + sm.Kzo22));
    e.n("Srb", r2(doo.Srb));
    e.n("Ol1", r2(doo.Ol1));
    e.n("Sol", r2(doo.Sol));
    e.n("Ol2", r2(doo.Ol2));
    e.n("Drw", r3(doo.Drw + doo.Fpk));
    e.n("Ol3", r3(Ol3 + Ol4));
    e.n("Unf", r2(doo.Unf));
    e.n("Ol5", r2(Ol5));
    e.n("Prf", r2(doo.Prff));
    e.n("Odf", r2(sm.ZzoOb));
    e.n("Zsr1", r2(doo.Zsr1));
    e.n("Zso1", r2(Zso1));
    // st(3) goes to Otd on its own, so it is taken out here and not counted twice.
    // setValuesFrom2005 reads this value back and lowers it further.
    e.n("Ozv", r2(sm.ZzoBB - st(3)));
    e.n("Zsr2", r2(doo.Zsr2));
    e.n("Ono", r2(sm.ZzoMz));
    e.n("Zsr3", r2(doo.Zsr3));
    e.n("Otd", r2(st(3)));
    // These kinds carry neither KidL nor KwGr; empty values are written so that none stay from an
    // earlier write.
    const bool noActivity = oneOf(kind, {12, 14, 27, 28, 90});
    e.t("KidL", noActivity ? "" : trimmedOf(row, "zpLNkid"));
    e.n("KwGr", noActivity ? 0 : std::trunc(num(trimmedOf(row, "zpKateg"))));
    e.n("Dzp", (oneOf(kind, {2, 3}) || (year < 2005 && doo.Sled59)) ? r2(sm.KzoOb + sm.KzoSr) : 0);
}

// The values from 2005; returns the taxable income of the month, also used
// by the records of earlier months.
double Employment::setValuesFrom2005(Values& e) const
{
    // G becomes BtVaz and is the starting point of NetVaz. In 2005 and 2006 kind 11 has none, from
    // 2009 kinds 12 and 90 have none, and for 2007 and 2008 it stays 0.
    double G = 0;
    if (year < 2007)
        G = kind == 11 ? 0 : sm.BtVaz;
    else if (year >= 2009)
        G = oneOf(kind, {12, 90}) ? 0 : sm.BtVaz;
    // Runs after the choice by year and overrides it, so kind 12 with a ProcOzm rate has KzoOb as
    // its base in any year from 2005.
    if (kind == 12 && sm.ProcOzm > 0)
        G = sm.KzoOb;
    double T = 0;
    // Taxable income is OblSum less Neob2 and not below 0: 1000 less 1200 gives 0. Kinds named in
    // neither branch keep 0. The value is returned even where OblDoh is written as 0, as for kind
    // 10 in 2009.
    if (oneOf(kind, {1, 2, 3, 4, 8, 11, 16, 27}) || (year >= 2008 && kind == 10) || (kind == 12 && sm.Ob > 0))
        T = std::max(0.0, sm.OblSum - sm.Neob2);
    else if (year >= 2008 && kind == 90)
        T = sm.Dod_Duk == 0 ? std::max(0.0, sm.OblSum - sm.Neob2) : 0;
    // Kinds 14 and 28 skip all of this; they get Lnr and Sbp below if the person is health-only,
    // and otherwise keep the base values.
    if (kind != 14 && kind != 28) {
        e.n("Lnr", healthOnly ? 3 : kind == 27 ? 2 : 1);
        e.n("Dn6", dn(6));
        // With doo.Total5 "8", dn(1) 20 and IzvChas 5 this gives 8 * 20 + 5 = 165, and Dn8 shows
        // the 5 by itself.
        e.n("Dn7", kind == 27 ? 0 : num(doo.Total5) * dn(1) + sm.IzvChas);
        e.n("Dn8", kind == 27 ? 0 : sm.IzvChas);
        e.n("Dbol", r2(sm.Boln_Noi));
        e.n("PrGv", r2(doo.PtGvrs));
        e.n("PTzpb", r2(doo.TzpR));
        e.n("BtVaz", kind == 10 ? 0 : r2(G));
        e.n("OblDoh", kind == 10 && !(year == 2008 || year >= 2010) ? 0 : r2(T));
        e.n("Dpol", kind == 10 ? 0 : r2(sm.OsgDob));
        e.n("JivotL", kind == 10 ? 0 : r2(sm.OsgDobZ));
        const double net = G - sm.IzDod - sm.OsgDoo - sm.OsgZzo - sm.OsgZoC - sm.OsgDob - sm.OsgDobZ -
                           sm.OsgPkb - sm.OsgDzpo;
        // Held between 0 and ZoMax: with a ZoMax of 3000, a net of 4000 becomes 3000 and -50
        // becomes 0. The inner max keeps the upper bound from falling below 0, since std::clamp
        // needs its bounds in order.
        e.n("NetVaz", r2(std::clamp(net, 0.0, std::max(0.0, ob.ZoMax))));
        // Reads the Ozv of setBaseValues, so that step has to come first.
        e.n("Ozv", r2(std::max(0.0, e.get("Ozv") - st(2) - st(5))));
        e.n("Wid", kind);
        e.n("Spb", r2(sm.ZzoBB - st(3)));
        // Clears the base value; from 2009 setKindValuesFrom2009 fills the field again.
        e.n("Odf", 0);
        if (year >= 2007) {
            // For kind 10 with a Dod_Duk amount, that amount takes the place of IzDod.
            e.n("NaMD", r2(kind == 10 && sm.Dod_Duk != 0 ? sm.Dod_Duk : sm.IzDod));
            e.n("Dn16a", dn(7));
            // setBaseValues gave a health-only person an Sbp of 0; from 2007 the field carries the
            // health insurance base.
            if (healthOnly)
                e.n("Sbp", r2(sm.ZzoOb));
        }
    } else if (healthOnly) {
        e.n("Lnr", 3);
        e.n("Wid", kind);
        e.n("Sbp", r2(sm.ZzoOb));
    }
    e.n("Wid", kind);
    return T;
}

// The values of the kind from 2009: the work without service, the reduction
// code, the kinds without contributions.
void Employment::setKindValuesFrom2009(Values& e) const
{
    const Date post = dateField(row, "zpDataPost");
    // Applies when the person started before the month began: Den11 and Wpo are cleared and the
    // start day goes to Den12 instead.
    if (doo.lNpBezStag && !post.isEmpty() && post < ob.BegDat) {
        e.n("Wpo", 0);
        e.n("Den11", 0);
        e.n("Den12", doo.StDt);
    }
    // Taken from the buffer as it stands now. The branches below may still change Sbp (kind 12) or
    // Osz (kind 27) and do not recompute this field.
    e.n("Odf", r2(e.get("Sbp") + e.get("Osz")));
    // The person's own reduction code goes before the firm's. It reaches RedKid only for the kinds
    // listed near the end of this method; for the others it becomes 0.
    double R = !text::trim(sm.Id_Dlg).empty() ? num(sm.Id_Dlg) : num(ob.Id_Rab);
    double V = kind;
    double F = doo.PtGvrs != 0 ? 1 : 0;
    if (kind == 12 || kind == 14) {
        // All these rates at zero means that no social insurance is due: kind 12 then shows the
        // health base in Sbp.
        if (doo.Drw + doo.Fpk + doo.Ol3 + doo.Ol5 + sm.ProcFrz + sm.ProcOzm == 0) {
            e.n("Wid", V);
            if (kind == 12) {
                e.n("Sbp", r2(sm.ZzoOb));
                // Zsr1 moves to Zso1, so it has to be read before the next line clears it.
                e.n("Zso1", e.get("Zsr1"));
                e.n("Zsr1", 0);
            }
        } else if (kind == 12) {
            e.n("NetVaz", sm.ProcOzm != 0 ? std::max(0.0, e.get("NetVaz")) : 0);
            e.n("BtVaz", 0);
            e.n("Spb", r2(e.get("Spb") + e.get("Otd")));
            e.n("Otd", 0);
            e.n("Zso1", sm.ZzoOb != 0 ? e.get("Zsr1") : 0);
            e.n("Zsr1", 0);
            // Income in sm.Ob replaces the NetVaz just set and the OblDoh of setValuesFrom2005.
            if (sm.Ob > 0) {
                e.n("NetVaz", sm.ProcOzm != 0 ? r2(std::max(0.0, sm.NachisSt)) : 0);
                e.n("OblDoh", r2(sm.Ob));
            }
        }
        if (kind == 14 && sixZero) {
            V = 0;
            if (healthOnly) {
                // The days count under Dn4, and Dob1 tells whether they differ from the month's
                // working days: 5 days of 21 give Dob1 "1" and Dob2 "05".
                e.n("Dn4", dn(1));
                e.n("Wid", 14);
                e.t("Dob1", dn(1) != sm.RabDni ? "1" : "0");
                const int d = static_cast<int>(std::llround(dn(1)));
                e.t("Dob2", (d < 10 ? "0" : "") + std::to_string(d));
                e.t("Dob3", "0");
                e.t("Dob4", "0");
            }
        }
        R = 0;
    } else if (kind == 27) {
        e.n("Osz", 0);
        e.t("KidL", "");
        e.n("KwGr", 0);
        R = 0;
        F = 0;
    } else {
        // No contributions although Total2 has days: the days worked move to Dn4. Dn1 of 20 and
        // Dn4 of 2 become 0 and 22; from 2013 Dn16a is added as well. In each pair the sum must be
        // set before its source is cleared.
        if (oneOf(kind, {1, 2, 3, 4, 8, 11}) && sixZero && num(doo.Total2) > 0) {
            V = 0;
            F = 0;
            if (year < 2016 && (kind == 4 || kind == 11))
                R = 0;
            if (!(kind == 4 && year >= 2016)) {
                // Before 2016 kind 4 is recorded here as 21 and loses KidL and KwGr; from 2016 it
                // keeps its number and just its day counts move.
                e.n("Wid", kind == 4 ? 21 : kind);
                if (kind == 4) {
                    e.t("KidL", "");
                    e.n("KwGr", 0);
                }
                e.n("Dn4", e.get("Dn4") + e.get("Dn1"));
                e.n("Dn1", 0);
                e.n("Dn7", 0);
                e.n("Dn8", 0);
                if (oneOf(kind, {2, 3, 8}))
                    e.n("BtVaz", 0);
            } else {
                e.n("Dn4", e.get("Dn4") + e.get("Dn1"));
                e.n("Dn1", 0);
            }
            if (year >= 2013) {
                e.n("Dn4", e.get("Dn4") + e.get("Dn16a"));
                e.n("Dn16a", 0);
            }
        } else if (kind == 10 && sixZero && num(doo.Total2) > 0) {
            // Kind 10 keeps its day counts in this case; the four amounts are cleared for 2009
            // alone, as this method runs from 2009 on.
            V = 0;
            F = 0;
            if (year < 2010)
                for (const char* f : {"BtVaz", "OblDoh", "NetVaz", "NaMD"})
                    e.n(f, 0);
        }
        if (sm.Uchitel && sm.KzoOb + sm.KObMM != 0)
            e.n("UcF", r2(ob.PrUchF));
    }
    if (!oneOf(kind, {1, 2, 3, 4, 8, 10, 11, 16}))
        R = 0;
    e.n("F_zgv_l", F);
    e.n("Vos", V);
    e.n("RedKid", R);
}

// A kind-27 compensation with a part in the previous month.
bool Employment::compensationReachesPreviousMonth() const
{
    // Dny27_O holds the days in the previous month and Dny27_N those in this one: 3 and 2 split
    // the compensation, 0 and 5 leave it whole in this month.
    return kind == 27 && sm.Dny27_O + sm.Dny27_N != 0 && sm.Dny27_O > 0;
}

// The previous month's part of a kind-27 compensation, and the month's own
// part; `monthGone` when the month's part is empty.
Values Employment::compensationPreviousPart(Values& e, double T27, bool& monthGone) const
{
    // One day before the month's start also crosses the year: January leads to December of the
    // year before.
    const Date prev = ob.BegDat.addDays(-1);
    const Date nap = dateField(row, "zpDataNap");
    // One month's part: its days, its insurable income and the day that bounds it.
    auto part = [&](Values& v, const char* dayField, int day, double days, double income) {
        v.n(dayField, day);
        v.t("Dob1", "1");
        v.t("Dob2", twoDigits(days));
        v.t("Dob3", doo.Total4);
        v.t("Dob4", doo.Total5);
        v.n("Dn1", days);
        v.n("Sbp", r2(income));
        v.n("Odf", r2(income));
    };
    // Holds just the fields that differ. When earlierRecord makes a new body, the remaining fields
    // keep what it copied from this month's row.
    Values p;
    p.n("God", prev.year());
    p.n("Mes", prev.month());
    p.n("Wpo", 1);
    // The day after zpDataNap: the 28th of April gives 29. Adding to the date, not to the day
    // number, makes a month's last day roll over to 1.
    part(p, "Den11", nap.isEmpty() ? 0 : static_cast<int>(nap.addDays(1).day()), sm.Dny27_O, sm.Kzo22_O);
    p.n("OblDoh", 0);
    p.n("Drw", r3(doo.Drw));
    p.n("Ol3", r3(doo.Ol3));
    p.n("NaMD", 0);
    // The taxable income and IzDod must appear in one of the two records. With nothing left in
    // this month they go to the previous one, and `monthGone` tells write() to drop this month's
    // rows; otherwise they stay here and the previous month shows 0.
    if (sm.Dny27_N == 0 && sm.Kzo22_N == 0) {
        p.n("OblDoh", r2(T27));
        p.n("NaMD", r2(sm.IzDod));
        monthGone = true;
    } else {
        e.n("Wpo", 0);
        part(e, "Den21", nap.isEmpty() ? 0 : static_cast<int>(nap.day()), sm.Dny27_N, sm.Kzo22_N);
        e.n("OblDoh", r2(T27));
        e.n("NaMD", r2(sm.IzDod));
    }
    return p;
}

// The days moved between the counts: the days not paid, the days of kind 23.
void Employment::setDayCounts(Values& e) const
{
    if (sm.DniNePD != 0) {
        // The total of the two counts stays the same: Dn3 of 1 and Dn4 of 5 with 2 such days
        // become 3 and 3.
        e.n("Dn3", e.get("Dn3") + sm.DniNePD);
        e.n("Dn4", e.get("Dn4") - sm.DniNePD);
    }
    if (sm.LVo23) {
        // Dn4 is replaced by the days of Dn1, not increased by them. Wid and Vos are overridden
        // before 2015, so this step has to follow setKindValuesFrom2009, which sets Vos.
        e.n("Dn4", e.get("Dn1"));
        e.n("Dn1", 0);
        if (year < 2015) {
            e.n("Wid", 23);
            e.n("Vos", 23);
        }
    }
}

// The insurance periods of the month.
void Employment::setPeriods(Values& e) const
{
    // The number of the last period filled from StEnd, gaps included; it tells how many to clear
    // if the day map brings its own periods.
    int P = 0;
    if (year >= 2016 && kind != 27) {
        for (std::size_t i = 0; i < 5; ++i) {
            e.n("Den1" + std::to_string(i + 1), doo.StEnd[i][0]);
            e.n("Den2" + std::to_string(i + 1), doo.StEnd[i][1]);
            if (doo.StEnd[i][0] != 0 || doo.StEnd[i][1] != 0)
                P = static_cast<int>(i) + 1;
        }
    }
    const bool byDayKind = oneOf(kind, {4, 11}) || (year >= 2015 && oneOf(kind, {1, 2, 3}));
    if (byDayKind && sm.V11_Po_Dni && kal) {
        auto setPeriod = [&](int n, int first, int last) {
            e.n("Den1" + std::to_string(n), first);
            e.n("Den2" + std::to_string(n), last);
        };
        // The map may hold fewer periods than StEnd did; without clearing, the surplus ones would
        // stay behind the new ones.
        if (P > 0 && kal->nV11_Per > 0)
            for (int i = 1; i <= P; ++i)
                setPeriod(i, 0, 0);
        int next = 1;
        if (kal->nV11_Per <= 0) {
            const int days = kal->BrDni;
            int start = 0;
            // Turns runs of insured days into periods, at most five. The loop goes one day past
            // the month, and that day's empty code closes a run that reaches the end: insured days
            // 3 to 7 and 20 to 30 of a 30-day month give the periods 3-7 and 20-30.
            for (int d = 1; d <= days + 1 && next <= 5; ++d) {
                const std::string code = d <= days ? kal->dayCode(d) : std::string();
                const bool insured = code == "001" || code == "020" || code == "025";
                if (insured && start == 0)
                    start = d;
                if (!insured && start != 0) {
                    // A run that ends before the month does sets Wpo; one that lasts to the last
                    // day leaves it as it was.
                    if (d <= days) {
                        setPeriod(next++, start, d - 1);
                        e.n("Wpo", 1);
                    } else {
                        setPeriod(next++, start, days);
                    }
                    start = 0;
                }
            }
        } else {
            std::vector<std::array<int, 2>> periods;
            // Bounded by the array as well as by the count, so a count larger than the array
            // cannot read past it.
            for (int i = 0; i < kal->nV11_Per && i < static_cast<int>(kal->aV11.size()); ++i)
                periods.push_back(kal->aV11[static_cast<std::size_t>(i)]);
            // Orders by first day, then last day, so that the fields run through the month from
            // start to end and the five earliest periods are the ones kept.
            std::sort(periods.begin(), periods.end());
            for (std::size_t i = 0; i < periods.size() && i < 5; ++i) {
                setPeriod(static_cast<int>(i) + 1, periods[i][0], periods[i][1]);
                e.n("Wpo", 1);
            }
        }
    } else if (byDayKind && !sm.V11_Po_Dni && year < 2015) {
        // Dn7 is held at 40 when it is slightly over: "4" times 11 days is 44, x is 1.1 and Dn7
        // becomes 40. "8" times 10 gives x = 2 and is left alone.
        const double x = num(doo.Total5) * dn(1) / 40;
        if (x >= 1.001 && x <= 1.2)
            e.n("Dn7", 40);
    }
}

// An earlier month's income paid now, from 2015.
bool Employment::earlierIncomePaidNow() const
{
    // Income from an earlier year is not handled as an earlier month's record; the date must fall
    // in the firm's current year.
    return year >= 2015 && sm.KObMM > 0 && !sm.OtDateMM.isEmpty() && sm.OtDateMM.year() == ob.CurGod;
}

// The record of the earlier month whose income is paid now.
Values Employment::earlierIncomePart() const
{
    const Date at = sm.OtDateMM;
    Values p;
    p.n("God", at.year());
    p.n("Mes", at.month());
    p.n("Wpo", 0);
    // The period opens on the day of OtDateMM, and the end day below is written as 0.
    p.n("Den11", at.day());
    for (const char* f : {"Den21", "Den22", "Den23", "Den24", "Den25"})
        p.n(f, 0);
    p.t("Dob1", "1");
    p.t("Dob2", twoDigits(sm.RabDniMM));
    p.n("Dn1", sm.RabDniMM);
    // A new earlier record starts as a copy of this month's body, so the amounts that belong to
    // this month have to be zeroed, or they would be declared twice.
    for (const char* f : {"Dn2", "Dn3", "Dn4", "Dn5", "Dn6", "Dn16a", "Dn8", "Spb", "Otd", "Dbol", "Osz",
                          "Srb", "Ol1", "Ol2", "Ol4", "Sol", "Ozv", "Zsr2", "Ono", "Dpol", "JivotL",
                          "Zsr3", "OblDoh", "NaMD", "BtVaz", "NetVaz"})
        p.n(f, 0);
    p.n("Dn7", sm.RabDniMM * num(doo.Total5));
    p.n("Sbp", r2(sm.KObMM));
    p.n("Odf", r2(sm.KObMM));
    p.n("UcF", sm.Uchitel ? r2(ob.PrUchF) : 0);
    // Unlike in setBaseValues, Fpk and Ol4 are not added to these two rates.
    p.n("Drw", r3(doo.Drw));
    p.n("Ol3", r3(doo.Ol3));
    return p;
}

// The month's own values beside an earlier month's income paid now.
void Employment::setBesideEarlierIncome(Values& e, double T27) const
{
    // The earlier month's record now carries KObMM, so Odf leaves it out: 1000 less 200 shows 800.
    // The taxable income and IzDod stay with the month of payment.
    e.n("Wpo", 0);
    e.n("Sbp", r2(sm.KzoOb));
    e.n("OblDoh", r2(T27));
    e.n("Odf", r2(sm.ZzoOb - sm.KObMM));
    e.n("NaMD", r2(sm.IzDod));
}

// The values before 2005.
void Employment::setValuesBefore2005(Values& e) const
{
    // For a health-only person Wid is 0 in these years, so Vos is what findMonthRecord later
    // recognises the kind by.
    e.n("Vos", doo.Vos);
    e.n("Dzov", doo.StDt);
    e.n("Dpo", doo.EndDt);
    e.n("Kpo", doo.StDt == 0 ? 0 : 1);
    e.n("Bro", 0);
}

} // namespace

// Returns a decision to write nothing, the key of the row to write over, or neither, which means a
// new record. `highest` covers both tables and all months of the person, so that a new Id meets no
// existing row.
D1Records::MonthRecord D1Records::findMonthRecord(const D1Run& run, const std::string& egn, int kind, bool healthOnly)
{
    const int year = run.year, month = run.month;
    MonthRecord record;
    const PersonRows& mine = rowsOf(egn);
    // A copy, because it is sorted below and the index should keep its own order.
    std::vector<RowKeys> heads = mine.employee;
    const std::vector<RowKeys>& bodies = mine.employed;
    for (const RowKeys& r : bodies)
        record.highest = std::max(record.highest, r.id);
    // The order decides which of several matching heads is taken: before 2012 the first, from 2012
    // the last. With pending Ids 3 and 5 under one FlagCh, 2011 takes 3 and 2012 takes 5.
    std::sort(heads.begin(), heads.end(),
              [](const RowKeys& a, const RowKeys& b) { return std::pair(a.flagCh, a.id) < std::pair(b.flagCh, b.id); });
    for (const RowKeys& h : heads) {
        record.highest = std::max(record.highest, h.id);
        if (h.god != year || h.mes != month)
            continue;
        const RowKeys* body = nullptr;
        for (const RowKeys& b : bodies)
            if (b.id == h.id && b.flagCh == h.flagCh && b.god == year && b.mes == month)
                body = &b;
        // A head without a body for the same month cannot show its kind, so it is no match.
        if (!body)
            continue;
        const bool matches =
            body->wid == kind || (year < 2005 && healthOnly && m_employedCols.vos >= 0 && body->vos == kind);
        if (!matches)
            continue;
        // Read from the table, as the employee index is not used for this flag. A table without
        // the column counts as not transferred.
        const int transfer =
            m_employeeCols.transfer < 0 ? 0 : wholeOf(Value(m_employee.read(h.recno, m_employeeCols.transfer)));
        if (transfer == 1) {
            record.decided = D1Outcome::Transferred;
            return record;
        }
        // The person and kind are among those the run lists as transferred. Before 2012 nothing is
        // written for them; from 2012 a new record is added beside the old one.
        if (run.transferred.count(d1Key(egn, kind))) {
            if (year < 2012) {
                record.decided = D1Outcome::PassedOver;
                return record;
            }
            record.key.reset(); // a new record
        } else {
            record.key = Key{h.recno, body->recno, h.id, h.flagCh};
        }
        // Leaving here may cut `highest` short; that does no harm, since a key has been found and
        // write() uses `highest` only without one.
        if (year < 2012)
            break;
    }
    return record;
}

D1Written D1Records::write(const D1Run& run)
{
    D1Written result;
    // Without the person's row, the sums, the profile or the firm's values there is nothing to
    // compute, and the default result goes back.
    if (run.onlyD6 || !m_z->wzPerson || !m_z->wzPersonRow || !m_z->oSm || !m_z->Doo || !m_z->oOb)
        return result;
    const data::Record& row = (*m_z->wzPerson)[*m_z->wzPersonRow];
    const payroll::ObstSum& sm = *m_z->oSm;
    // The cast is unchecked, so the Doo of the form must really be an OsgPrf here.
    const OsgPrf& doo = static_cast<const OsgPrf&>(*m_z->Doo);
    const frame::ZPbl& ob = *m_z->oOb;
    const int year = run.year, month = run.month;
    const bool erase = run.kor == 8;
    const std::string egn = trimmedOf(row, "zpEgn");
    const int kind = static_cast<int>(num(trimmedOf(row, "zpVidOsig")));
    const bool foreigner = logicalOf(row, "zkLnch");
    const bool healthOnly = doo.SamoZzo;
    const Employment m{row, sm, doo, ob, m_z->oKal.get(), year, month, kind, foreigner, healthOnly};

    // The record: the month's row of the kind, or a new one.
    const MonthRecord record = findMonthRecord(run, egn, kind, healthOnly);
    if (record.decided) {
        result.outcome = *record.decided;
        return result;
    }
    // A new one goes under the next Id (0 for a person without rows), its
    // body written with the month's values the first time they are written.
    Key found;
    bool newBody = false;
    const data::Changes head = fit(m_employee, m.head(run.kor).changes());
    if (record.key) {
        found = *record.key;
        // Rewriting the head also resets its Transfer to 0, so the record goes into the next file
        // again.
        change(m_employee, found.employee, egn, head);
    } else {
        found.id = record.highest + 1;
        found.flagCh = foreigner ? 2 : 0;
        found.employee = addRow(m_employee, egn, found.flagCh, found.id, head);
        newBody = true;
    }
    result.id = found.id;
    result.flagCh = found.flagCh;
    result.outcome = D1Outcome::Written;

    Values e;
    // Both are in the buffer before any write, because the index takes the month and year of a new
    // body from these fields; without them it would be filed under 0.
    e.n("Mes", month);
    e.n("God", year);
    const auto writeMonth = [&] {
        // May run several times in one call: the first write of a new record adds the body, later
        // ones alter that same row.
        if (newBody)
            found.employed = addRow(m_employed, egn, found.flagCh, found.id, fit(m_employed, e.changes()));
        else
            change(m_employed, found.employed, egn, fit(m_employed, e.changes()));
        newBody = false;
    };
    const auto writeEarlier = [&](const Key& k, const Values& p) {
        change(m_employed, k.employed, egn, fit(m_employed, p.changes()));
        // Makes the earlier month's record pending again, with the correction code of this run.
        change(m_employee, k.employee, egn, {{"Transfer", Value(0.0)}, {"Kor", Value(double(run.kor))}});
        ++result.earlier;
    };
    if (erase) {
        // Erase mode: the month and the kind only.
        e.n("Wid", kind);
        // Fields not named here keep their values when the row existed before, and stay blank in a
        // new one.
        writeMonth();
        return result;
    }

    // The order of the steps is fixed: the later ones read back and adjust fields such as Ozv, Sbp
    // and Zsr1 that the earlier ones set.
    m.setBaseValues(e);
    // the taxable income of the month, for the records of earlier months
    const double T27 = year >= 2005 ? m.setValuesFrom2005(e) : 0;
    bool monthGone = false; // the month's part of a kind-27 compensation is empty
    if (year >= 2009) {
        m.setKindValuesFrom2009(e);
        if (m.compensationReachesPreviousMonth()) {
            // The row must be stored first, because earlierRecord copies this month's body from
            // the table, not from the buffer.
            writeMonth();
            const Date prev = ob.BegDat.addDays(-1);
            const Key k = earlierRecord(found, egn, 27, prev.year(), static_cast<int>(prev.month()));
            writeEarlier(k, m.compensationPreviousPart(e, T27, monthGone));
        }
        // These two follow the compensation step so that its split is not written over.
        m.setDayCounts(e);
        m.setPeriods(e);
        if (m.earlierIncomePaidNow() && !monthGone) {
            // Stored again for the same reason; the month's own values are adjusted after the copy
            // has been taken and reach the table with the last writeMonth.
            writeMonth();
            const Date at = sm.OtDateMM;
            const Key k = earlierRecord(found, egn, kind, at.year(), static_cast<int>(at.month()));
            writeEarlier(k, m.earlierIncomePart());
            m.setBesideEarlierIncome(e, T27);
        }
        // The rewrite of the previous month.
        if (!monthGone && sm.Item_Akn("990") > 0) {
            writeMonth();
            if (rewritePrevious(run, found, kind))
                ++result.earlier;
            // These sums belong to the current month again, since rewritePrevious recalculates
            // them before it returns true, and leaves them alone when it returns false.
            if (sm.ZzoBB == 0)
                e.n("Zsr2", 0);
            if (sm.ZzoMz == 0)
                e.n("Zsr3", 0);
        }
    } else if (year < 2005) {
        m.setValuesBefore2005(e);
    }
    // Only the compensation step sets this, and it runs after a writeMonth, so both rows exist and
    // can be dropped.
    if (monthGone) {
        // The compensation lies wholly in the previous month: no record of
        // this month (its head would wait for a file for ever).
        drop(m_employed, found.employed, egn);
        drop(m_employee, found.employee, egn);
        return result;
    }
    writeMonth();
    return result;
}

// Reuses the person's record of that month and kind if there is one, and otherwise copies this
// month's rows under a new Id. Bodies are searched first, because the head is recognised by the Id
// and FlagCh of the body found.
D1Records::Key D1Records::earlierRecord(const Key& month, const std::string& egn, int wid, int god, int mes)
{
    int highest = -1;
    std::optional<Key> found;
    const PersonRows& mine = rowsOf(egn);
    for (const RowKeys& r : mine.employed) {
        highest = std::max(highest, r.id);
        // The 0 stands for a head not found yet. If several bodies match, the last one counts.
        if (r.god == god && r.mes == mes && r.wid == wid)
            found = Key{0, r.recno, r.id, r.flagCh};
    }
    for (const RowKeys& r : mine.employee) {
        highest = std::max(highest, r.id);
        if (found && r.id == found->id && r.flagCh == found->flagCh && r.god == god && r.mes == mes)
            found->employee = r.recno;
    }
    if (found && found->employee)
        return *found;
    Key k;
    k.flagCh = month.flagCh;
    k.id = found ? found->id : highest + 1;
    // The copy keeps the names and address; its Id and month are replaced here, before it is
    // added, so the index gets the right keys at once.
    data::Record head = data::readRecord(m_employee, month.employee);
    head.set("Id", Value(double(k.id)));
    head.set("God", Value(double(god)));
    head.set("Mes", Value(double(mes)));
    k.employee = add(m_employee, head, egn);
    if (found) {
        k.employed = found->employed; // a body without its head: the head is made again
    } else {
        data::Record body = data::readRecord(m_employed, month.employed);
        // The copied body still carries this month's God and Mes. The caller has to set them, as
        // compensationPreviousPart and earlierIncomePart do.
        body.set("Id", Value(double(k.id)));
        k.employed = add(m_employed, body, egn);
    }
    return k;
}

// Puts the previous month's snapshot in the person's place, recalculates, writes the results into
// that month's record, then restores the row and the sums. If the record or the snapshot is
// absent, it shows a message and returns false with nothing changed.
bool D1Records::rewritePrevious(const D1Run& run, const Key& month, int kind)
{
    frame::ZFormc& z = *m_z;
    const std::size_t at = *z.wzPersonRow;
    // Held by value, since the row itself is overwritten below and then restored from this copy.
    const data::Record current = (*z.wzPerson)[at];
    payroll::ObstSum& sm = *z.oSm;
    OsgPrf& doo = static_cast<OsgPrf&>(*z.Doo);
    const frame::ZPbl& ob = *z.oOb;
    const std::string egn = trimmedOf(current, "zpEgn");
    const std::string parent = trimmedOf(current, "zpParent");
    const Date prev = ob.BegDat.addDays(-1);
    const int god = prev.year(), mes = static_cast<int>(prev.month());

    // 3.1. The previous month's record of the kind, and its snapshot row.
    std::optional<Key> found;
    const PersonRows& mine = rowsOf(egn);
    for (const RowKeys& r : mine.employed)
        if (r.god == god && r.mes == mes && r.wid == kind)
            found = Key{0, r.recno, r.id, r.flagCh};
    if (found)
        for (const RowKeys& r : mine.employee)
            if (r.id == found->id && r.flagCh == found->flagCh && r.god == god && r.mes == mes)
                found->employee = r.recno;
    std::optional<data::Record> snapshot;
    if (found && found->employee && data::tableExists(z.firmFolder, "AllPerson")) {
        kb::dbf::Table all = data::openTable(z.firmFolder, "AllPerson");
        // The person may have several contracts, so zpParent has to agree as well as the egn and
        // the month. If several rows agree, the last is used.
        for (data::Row& r : data::readRows(all))
            if (intOf(r.record, "God") == god && intOf(r.record, "Mes") == mes &&
                trimmedOf(r.record, "zpEgn") == egn && trimmedOf(r.record, "zpParent") == parent)
                snapshot = std::move(r.record);
    }
    if (!found || !found->employee || !snapshot) {
        z.prompter().message("За " + trimmedOf(current, "zkName") + " " + trimmedOf(current, "zkTate") + " " +
                                 trimmedOf(current, "zkFamil") +
                                 " няма генерирана Декларация 1 за предходния месец. Отстранете проблема и опитайте пак.",
                             frame::Icon::Exclamation, frame::TitleAttention);
        return false;
    }
    (void)month;

    // 3.2. The snapshot stands in for the person's row; the contract and the
    // personal data stay the current ones.
    static const std::set<std::string> Current = {"ZPDOGNOM", "ZPDOGDAT", "ZKEGN",    "ZKPOL",  "ZKOBRAZOV",
                                                  "ZKSPEC",   "ZKSPEC2",  "ZKNSTEP", "BRDECA"};
    data::Record stand = current;
    for (std::size_t i = 0; i < snapshot->size(); ++i) {
        const std::string name = text::toUpper(snapshot->fields()[i].name);
        // Fields that the current row does not have are passed over, so an AllPerson table of
        // another structure can still be used.
        if (Current.count(name) || !stand.has(name))
            continue;
        try {
            stand.set(name, snapshot->at(i));
        } catch (const std::exception&) {
            // a column of another type keeps the current value
        }
    }
    struct Restore {
        frame::ZFormc& z;
        std::size_t at;
        const data::Record& row;
        // A destructor, so the row and the selected position come back even if one of the
        // calculations throws.
        ~Restore()
        {
            (*z.wzPerson)[at] = row;
            z.wzPersonRow = at;
        }
    };
    // Declared outside the block because it is written after the person's row is back.
    Values e;
    {
        Restore restore{z, at, current};
        (*z.wzPerson)[at] = stand;
        // From here until the recalculation at the end, the shared sums and profile describe the
        // previous month. SumD reads the substituted row, so the replacement has to come first.
        sm.SumD(god, mes);
        sm.SumA();
        doo.Izch(std::to_string(ob.CurGod));

        auto dn = [&](std::size_t i) { return i - 1 < sm.aNoiDn.size() ? sm.aNoiDn[i - 1] : 0.0; };
        auto st = [&](std::size_t i) { return i - 1 < sm.aNoiSt.size() ? sm.aNoiSt[i - 1] : 0.0; };
        const bool healthOnly = doo.SamoZzo;
        const bool sixZero = r2(sm.KzoOb + sm.KzoBB + sm.KzoSr + sm.ZzoOb + sm.ZzoBB + sm.ZzoMz) == 0;
        // In these cases the buffer stays empty and the body keeps its values, while the head is
        // still made pending below.
        const bool keep = (oneOf(kind, {4, 10}) && sixZero && num(doo.Total2) > 0) || sm.LVo23;
        if (!keep) {
            // A health-only person has no insured days, so the day counts become 0.
            auto h = [&](double v) { return healthOnly ? 0.0 : v; };
            e.t("Dob2", doo.Total2);
            e.n("Dn1", h(dn(1)));
            e.n("Dn2", h(dn(2)));
            e.n("Dn5", h(dn(5)));
            e.n("Dn6", h(dn(6)));
            e.n("Dn16a", h(dn(7)));
            e.n("Dn3", h(dn(3)) + sm.DniNePD);
            e.n("Dn4", h(dn(4)) - sm.DniNePD);
            e.n("Dn7", h(num(doo.Total5) * dn(1) + sm.IzvChas));
            e.n("Spb", r2(sm.ZzoBB - st(3)));
            e.n("Otd", r2(st(3)));
            e.n("Dbol", r2(sm.Boln_Noi));
            e.n("Osz", r2(sm.KzoSr));
            // Needed twice: as Sbp itself and, with KzoSr added, as Odf.
            const double sbp = r2(healthOnly ? sm.ZzoOb : sm.KzoOb + sm.Kzo22);
            e.n("Sbp", sbp);
            e.n("Srb", r2(doo.Srb));
            e.n("Ol1", r2(doo.Ol1));
            e.n("Ol2", r2(doo.Ol2));
            e.n("Ol3", r3(doo.Ol3 + doo.Ol4));
            e.n("Ol5", r2(doo.Ol5));
            e.n("Sol", r2(doo.Sol));
            e.n("Ozv", r2(std::max(0.0, sm.ZzoBB - st(3) - st(2) - st(5))));
            e.n("Drw", r3(doo.Drw + doo.Fpk));
            e.n("PTzpb", r2(doo.TzpR));
            e.n("UcF", sm.Uchitel ? r2(ob.PrUchF) : 0);
            e.n("Prf", r2(doo.Prff));
            e.n("Dzp", oneOf(kind, {2, 3}) ? r2(sm.KzoOb + sm.KzoSr) : 0);
            e.n("Unf", r2(doo.Unf));
            e.n("PrGv", r2(doo.PtGvrs));
            e.n("Odf", r2(sbp + sm.KzoSr));
            e.n("Zsr1", r2(doo.Zsr1));
            e.n("Zso1", r2(doo.Zso1));
            e.n("Zsr2", r2(doo.Zsr2));
            e.n("Ono", r2(sm.ZzoMz));
            e.n("BtVaz", r2(sm.BtVaz));
            if (kind == 12) {
                const bool noContract = dateField(stand, "zpDogDat").isEmpty();
                e.n("BtVaz", 0);
                // Otd is folded into Spb and Zsr1 moves to Zso1; each source is read before it is
                // cleared.
                e.n("Spb", r2(e.get("Spb") + e.get("Otd")));
                e.n("Otd", 0);
                e.n("Zso1", sm.ZzoOb != 0 ? e.get("Zsr1") : 0);
                e.n("Zsr1", 0);
                if (sm.KzoOb == 0) {
                    e.n("Ol3", 0);
                    e.n("Ol5", 0);
                } else if (noContract) {
                    e.n("Ol3", r3(sm.ProcFrz + sm.ProcOzm));
                    e.n("Ol5", r2(sm.ProcUpf));
                }
                if (noContract)
                    e.n("Ol4", 0);
            }
        }
    }
    // The periods and the other fields not in the buffer keep what the previous month's own run
    // wrote.
    change(m_employed, found->employed, egn, fit(m_employed, e.changes()));
    // Kor is 1 here whatever the run's own code is, unlike in writeEarlier.
    change(m_employee, found->employee, egn, {{"Transfer", Value(0.0)}, {"Kor", Value(1.0)}});
    (void)run;

    // 3.5. The person's own month again.
    sm.SumD();
    sm.SumA();
    doo.Izch(std::to_string(ob.CurGod));
    return true;
}

// Folds the month's bodies to one per Egn and Wid and returns how many remain. Two rows with Sbp
// 300.10 and 200.20 and Dn1 10 and 12 become one with 500.30 and 12. Fields in neither list keep
// the value of the row read first.
int D1Records::merge(int year, int month)
{
    static const std::vector<std::string> Greatest = {
        "KidL", "KwGr", "Lnr", "Wpo", "Den11", "Den12", "Den13", "Den14", "Den15", "Den21", "Den22", "Den23",
        "Den24", "Den25", "Dob1", "Dob2", "Dob3", "Dob4", "Dn1", "Dn2", "Dn3", "Dn4", "Dn5", "Dn6", "Dn16a",
        "Dn7", "Dn8", "Srb", "Ol1", "Ol2", "Ol3", "Ol4", "Ol5", "Sol", "Drw", "PTzpb", "UcF", "Fpk", "Prf",
        "Unf", "PrGv", "Zsr1", "Zso1", "Zsr2", "Zsr3", "F_zgv_l", "Vos", "RedKid"};
    static const std::vector<std::string> Summed = {"Spb", "Otd", "Dbol", "Osz", "Sbp", "Dzp", "Odf", "Ozv",
                                                    "Ono", "BtVaz", "OblDoh", "Dpol", "JivotL", "NetVaz", "NaMD"};
    std::map<std::pair<std::string, int>, data::Record> groups;
    std::vector<std::uint32_t> monthRows;
    for (data::Row& r : data::readRows(m_employed)) {
        if (intOf(r.record, "God") != year || intOf(r.record, "Mes") != month)
            continue;
        monthRows.push_back(r.recno);
        const auto key = std::pair(trimmedOf(r.record, "Egn"), intOf(r.record, "Wid"));
        auto it = groups.find(key);
        if (it == groups.end()) {
            // The first row of a group is moved in as its base, so it must not be read again
            // afterwards.
            groups.emplace(key, std::move(r.record));
            continue;
        }
        data::Record& g = it->second;
        auto greater = [&](const std::string& f) {
            if (!g.has(f))
                return;
            const Value& a = g[f];
            const Value& b = r.record[f];
            // The group's value decides how to compare. Text goes character by character, which
            // orders day counts rightly because they have two digits: "05" is below "12".
            if (a.isNumber() ? b.asNumber() > a.asNumber() : (a.isText() && b.asText() > a.asText()))
                g.set(f, b);
        };
        // The smallest Id survives, and with it the head of that Id; the heads of the other Ids
        // become the orphans below.
        if (intOf(r.record, "Id") < intOf(g, "Id"))
            g.set("Id", r.record["Id"]);
        for (const char* f : {"FlagCh", "Mes", "God"})
            greater(f);
        for (const std::string& f : Greatest)
            greater(f);
        for (const std::string& f : Summed)
            if (g.has(f))
                g.set(f, Value(r2(g[f].asNumber() + r.record[f].asNumber())));
    }
    std::set<std::pair<std::string, int>> keptIds;
    for (const auto& [key, g] : groups)
        keptIds.emplace(key.first, intOf(g, "Id"));
    std::vector<std::uint32_t> orphans;
    for (const data::Row& h : data::readRows(m_employee)) {
        // Heads already transferred are left in place even when their Id is no longer used by a
        // body.
        if (intOf(h.record, "God") != year || intOf(h.record, "Mes") != month || intOf(h.record, "Transfer") != 0)
            continue;
        const std::string egn = trimmedOf(h.record, "Egn");
        const int id = intOf(h.record, "Id");
        if (!keptIds.count({egn, id}))
            orphans.push_back(h.recno);
    }
    // Groups and orphans are complete before the first removal, so nothing is read from a
    // half-changed table. The old bodies go first, then the merged ones are appended.
    for (std::uint32_t recno : monthRows)
        m_employed.remove(recno);
    for (const auto& [key, g] : groups)
        data::appendRecord(m_employed, g);
    for (std::uint32_t recno : orphans)
        m_employee.remove(recno);
    // The rows were removed and appended without the index, whose record numbers no longer hold;
    // the next rowsOf has to scan again.
    forget();
    return static_cast<int>(groups.size());
}

} // namespace kb::declarations
