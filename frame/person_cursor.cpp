/*
 * Joins the firm's tables in memory into one sorted cursor of employments, finds rows and items in
 * it and in lists, and moves a person from one unit to another. spwperson leaves the cursor and
 * its current row in ZFormc, where PozLice repositions by Egn and Par and movePerson looks for an
 * employment already in the target unit. movePerson writes to the tables and not to the cursor,
 * which keeps the old unit until spwperson runs again. Codes are compared with trailing blanks
 * removed, except in FindNodeKey, which wants exact equality.
 */
#include "frame/person_cursor.h"

#include "frame/record_text.h"
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

using kb::dbf::FieldDef;

// A code as a join key: trailing blanks are padding, leading ones are not.
std::string keyOf(const data::Record& row, std::string_view field)
{
    return std::string(rtrim(textOf(row, field)));
}

// Joins two trimmed codes with a control character between them, so that "12" with "3" and "1"
// with "23" stay different keys.
std::string pairKey(std::string_view a, std::string_view b)
{
    std::string k(rtrim(a));
    k += '\x1f';
    k += rtrim(b);
    return k;
}

// Reads the leading number of a text; an empty text gives 0, and "03" and " 3" both give 3.
double valOf(std::string_view s)
{
    const std::string t(text::trim(s));
    return std::strtod(t.c_str(), nullptr);
}

// A table read whole in one read; the first row of each key wins the lookups.
struct Source {
    data::FieldsPtr fields;
    kb::dbf::Rows rows;

    static Source read(const std::filesystem::path& folder, std::string_view name)
    {
        // The table object ends with this function; the field list and the live rows are what the
        // caller keeps.
        auto table = data::openTable(folder, name, readOnlyOpen());
        return Source{data::fieldsOf(table), table.readLiveRows()};
    }

    // The column of `field`; -1 when the table has none.
    int column(std::string_view field) const
    {
        // Callers look a column up once before a loop and pass the number on; text and key accept
        // the -1.
        const auto i = fields->find(field);
        return i ? static_cast<int>(*i) : -1;
    }

    // The text of a column, or "" when the column is missing or holds no text.
    std::string_view text(std::size_t row, int col) const
    {
        if (col < 0)
            return {};
        const auto c = static_cast<std::size_t>(col);
        const kb::dbf::RowView r = rows[row];
        return r.kind(c) == kb::dbf::CellKind::Text ? r.text(c) : std::string_view();
    }
    std::string_view key(std::size_t row, int col) const { return rtrim(text(row, col)); }

    // Keys are views into the rows: valid while the source lives.
    std::unordered_map<std::string_view, std::size_t> index(std::string_view field) const
    {
        // emplace ignores a key that is already present, which is how the first row wins. With the
        // column missing, each row has the empty key, so at most one entry results.
        const int col = column(field);
        std::unordered_map<std::string_view, std::size_t> out;
        out.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            out.emplace(key(i, col), i);
        return out;
    }

    // Puts the row's values at their cursor positions (-1: not taken).
    void put(std::size_t row, const std::vector<int>& at, std::vector<data::Value>& out) const
    {
        // The vector at runs parallel to the source's fields: {0, -1, 5} copies field 0 to
        // position 0, drops field 1 and copies field 2 to position 5.
        const kb::dbf::RowView r = rows[row];
        for (std::size_t i = 0; i < at.size() && i < r.size(); ++i)
            if (at[i] >= 0)
                out[static_cast<std::size_t>(at[i])] = data::valueAt(r, i);
    }
};

// A name field of a code list, found once; a list without the field fails
// only when a name is asked of it, as a lookup by name would.
class NameColumn {
public:
    // src may be null for a list that was not loaded. Then at must not be called, since it reads
    // through the pointer; spwperson calls it only for a row index found in that list.
    NameColumn(const Source* src, std::string_view field) : m_src(src), m_field(field)
    {
        if (src)
            m_col = src->fields->find(field);
    }
    data::Value at(std::size_t row) const
    {
        const std::size_t col = m_col ? *m_col : m_src->fields->indexOf(m_field);
        return data::valueAt(m_src->rows[row], col);
    }

private:
    const Source* m_src;
    std::string_view m_field;
    std::optional<std::size_t> m_col;
};

// The rows one employment joins, by index into their sources; -1 where an
// optional name was not found.
struct Match {
    // The unsigned members are set for each match that is kept, because a row missing one of those
    // joins is dropped. The signed ones need a test for -1 before they are used as an index.
    std::size_t emp = 0, kadri = 0, cenz = 0, okrug = 0, month = 0, kateg = 0, dlag = 0, kal = 0;
    long kind = -1, ob = -1, nm = -1, rn = -1;
    const std::string* activity = nullptr; // null: no activity name
};

// The cursor's field list as it grows: a name met a second time keeps the
// first table's column.
class Layout {
public:
    // Returns the positions of the source fields in the cursor (-1: skipped).
    std::vector<int> addAll(const data::Fields& fields)
    {
        // The result has one entry per source field, skipped ones included, so that Source::put
        // can use the same index for both.
        std::vector<int> at;
        for (std::size_t i = 0; i < fields.size(); ++i)
            at.push_back(add(fields[i]));
        return at;
    }
    int add(FieldDef def)
    {
        // Names are compared in upper case, so two spellings that differ only in case count as one
        // column. The order of the add calls therefore decides which table supplies a shared name.
        if (!m_names.insert(text::toUpper(def.name)).second)
            return -1;
        m_defs.push_back(std::move(def));
        return static_cast<int>(m_defs.size()) - 1;
    }
    const std::vector<FieldDef>& defs() const { return m_defs; }

private:
    std::vector<FieldDef> m_defs;
    std::unordered_set<std::string> m_names;
};

FieldDef fieldOr(const data::FieldsPtr& fields, std::string_view name, FieldDef fallback)
{
    // fields is null when the list was not loaded; the fallback then keeps the column in the
    // cursor with a fixed definition.
    if (fields)
        if (auto i = fields->find(name))
            return (*fields)[*i];
    return fallback;
}

// The blank a missing left-joined text shows: the field's width of blanks.
data::Value blanks(const FieldDef& def)
{
    if (def.type == kb::dbf::FieldType::Character)
        return data::Value(std::string(static_cast<std::size_t>(def.width), ' '));
    return data::blankValue(def);
}

data::Value padded(const data::Value& v, const FieldDef& def)
{
    // Brings a found name to the column's full width, so it has the same length as the blanks
    // shown for one not found. Values other than text pass unchanged.
    if (def.type == kb::dbf::FieldType::Character && v.isText())
        return data::Value(text::padRight(v.asText(), static_cast<std::size_t>(def.width)));
    return v;
}

// The order of a sort field: texts by their Windows-1251 bytes, as the
// tables store them.
struct SortKey {
    // kind is compared before the value, so values of different types still have a fixed order,
    // with nulls last. Two nulls are equal and keep their relative order in the stable sort.
    int kind = 0; // 0 text, 1 number, 2 date, 3 logical, 4 null
    std::string text;
    double number = 0;
    Date date;

    friend bool operator<(const SortKey& a, const SortKey& b)
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        switch (a.kind) {
        case 0: return a.text < b.text;
        case 1:
        case 3: return a.number < b.number;
        case 2: return a.date < b.date;
        default: return false;
        }
    }
};

SortKey sortKeyOf(const data::Value& v)
{
    SortKey k;
    switch (v.type()) {
    // kind stays 0 here. std::string compares its bytes as unsigned, so Cyrillic letters, which
    // lie from 0xC0 up in Windows-1251, come after the Latin ones.
    case data::ValueType::Text: k.text = text::utf8ToCp1251(v.asText()); break;
    case data::ValueType::Number: k.kind = 1; k.number = v.asNumber(); break;
    case data::ValueType::Date: k.kind = 2; k.date = v.asDate(); break;
    case data::ValueType::Logical: k.kind = 3; k.number = v.asLogical() ? 1 : 0; break;
    case data::ValueType::Null: k.kind = 4; break;
    }
    return k;
}

} // namespace

// Works in four stages: read the sources, fix the column layout, find the matching rows as
// indexes, then build and sort the records. ZFormc is changed only in the last lines, so an
// exception on the way leaves the previous cursor in place. Returns the number of employments.
int spwperson(ZFormc& zformc, std::string_view cOrd, std::string_view cDir, const data::Cursor* crBulNok)
{
    const std::filesystem::path& firm = zformc.firmFolder;
    const Source person = Source::read(firm, "zPerson");
    const Source kinds = Source::read(firm, "zVidOsig");
    const Source kadri = Source::read(firm, "zKadri");
    const Source cenz = Source::read(firm, "zCenz");
    const Source okrazi = Source::read(firm, "zOkrazi");
    const Source month = Source::read(firm, "zMesIzm");
    const Source kateg = Source::read(firm, "zKateg");
    const Source dlag = Source::read(firm, "zDlagnos");
    const Source nomKal = Source::read(firm, "zNomKal");

    // The address names, when the template firm ships the settlement list.
    const std::filesystem::path templ = templateFirmOf(zformc);
    // NasMesta alone decides whether the three address columns exist. Without Oblasti or Raioni
    // their columns are still added and stay blank.
    const bool withPlaces = data::tableExists(templ, "NasMesta");
    std::optional<Source> oblasti, nasMesta, raioni;
    if (withPlaces) {
        nasMesta = Source::read(templ, "NasMesta");
        if (data::tableExists(templ, "Oblasti"))
            oblasti = Source::read(templ, "Oblasti");
        if (data::tableExists(templ, "Raioni"))
            raioni = Source::read(templ, "Raioni");
    }

    // The order of the calls below is the column order of the cursor, and for a name found in
    // several tables the earliest call wins. Each at value must later be used with the same source
    // it was made from.
    Layout layout;
    const std::vector<int> atPerson = layout.addAll(*person.fields);
    const FieldDef zvIme = fieldOr(kinds.fields, "zvIme", FieldDef::C("zvIme", 80));
    const int atZvIme = layout.add(zvIme);
    const std::vector<int> atKadri = layout.addAll(*kadri.fields);
    const FieldDef zcIme = fieldOr(cenz.fields, "zcIme", FieldDef::C("zcIme", 30));
    const int atZcIme = layout.add(zcIme);
    const FieldDef zoIme = fieldOr(okrazi.fields, "zoIme", FieldDef::C("zoIme", 30));
    const int atZoIme = layout.add(zoIme);
    const std::vector<int> atMonth = layout.addAll(*month.fields);
    const FieldDef zkIme = fieldOr(kateg.fields, "zkIme", FieldDef::C("zkIme", 40));
    const int atZkIme = layout.add(zkIme);
    const std::vector<int> atDlag = layout.addAll(*dlag.fields);
    const FieldDef znIme = fieldOr(nomKal.fields, "znIme", FieldDef::C("znIme", 30));
    const int atZnIme = layout.add(znIme);
    const FieldDef zIdIme = FieldDef::C("zIdIme", ActivityNameWidth);
    const int atZIdIme = layout.add(zIdIme);
    FieldDef obIme = FieldDef::C("ObIme", 30), nmIme = FieldDef::C("NmIme", 30), rnIme = FieldDef::C("RnIme", 30);
    int atObIme = -1, atNmIme = -1, atRnIme = -1;
    if (withPlaces) {
        obIme = fieldOr(oblasti ? oblasti->fields : nullptr, "ObIme", obIme);
        nmIme = fieldOr(nasMesta->fields, "NmIme", nmIme);
        // Only the width is taken from the list, whose field is called name; the cursor's column
        // keeps the name RnIme.
        rnIme.width = fieldOr(raioni ? raioni->fields : nullptr, "name", rnIme).width;
        atObIme = layout.add(obIme);
        atNmIme = layout.add(nmIme);
        atRnIme = layout.add(rnIme);
    }
    const data::FieldsPtr fields = data::makeFields(layout.defs());
    // Looked up before the matching, so an unknown sort field ends the call before any row is
    // joined.
    const auto sortField = fields->find(cOrd);
    if (!sortField)
        throw std::invalid_argument("spwperson: no field " + std::string(cOrd) + " to sort by");

    // First the rows every employment joins, then the cursor's rows.
    std::vector<Match> matches;
    matches.reserve(person.rows.size());
    // Declared outside the block below because each Match keeps a pointer to a text in this map.
    // The map is filled before the first pointer is taken and is not changed afterwards.
    std::unordered_map<std::string, std::string> activity;
    // Activity names need both a non-blank cDir and a cursor; otherwise zIdIme is blank in each
    // row. For a repeated Nok1 the first Nok2 is used.
    const bool withActivity = !text::trim(cDir).empty() && crBulNok;
    if (withActivity)
        for (const data::Record& r : *crBulNok)
            activity.emplace(keyOf(r, "Nok1"), textOf(r, "Nok2"));
    {
        // These maps hold views into the sources and are needed only for matching, so the block
        // frees them before the records are built. Only row numbers and the activity pointer leave
        // it.
        const auto kindByCode = kinds.index("zvKod");
        const auto cenzByCode = cenz.index("zcKod");
        const auto okrugByCode = okrazi.index("zoKod");
        const auto kategByCode = kateg.index("zkKod");
        const auto dlagByCode = dlag.index("zdKod");
        const auto kalByCode = nomKal.index("znKod");
        const int zkEgn = kadri.column("zkEgn"), zkObrazov = kadri.column("zkObrazov"),
                  zkOkrag = kadri.column("zkOkrag");
        // Holds the first row of each zkEgn whose education and district codes are both known. A
        // row failing that test does not take the key, so a later row of the same person can still
        // be used.
        std::unordered_map<std::string_view, std::size_t> kadriByEgn;
        kadriByEgn.reserve(kadri.rows.size());
        for (std::size_t i = 0; i < kadri.rows.size(); ++i)
            // A person without a known education and district is left out.
            if (cenzByCode.count(kadri.key(i, zkObrazov)) && okrugByCode.count(kadri.key(i, zkOkrag)))
                kadriByEgn.emplace(kadri.key(i, zkEgn), i);
        // A month record belongs to a person in one unit, so the key needs both fields; someone
        // employed in two units has a month row for each.
        std::unordered_map<std::string, std::size_t> monthByKey;
        {
            const int zmEgn = month.column("zmEgn"), zmParent = month.column("zmParent");
            monthByKey.reserve(month.rows.size());
            for (std::size_t i = 0; i < month.rows.size(); ++i)
                monthByKey.emplace(pairKey(month.text(i, zmEgn), month.text(i, zmParent)), i);
        }
        // The maps stay empty for a list that was not loaded, so lookups in them give -1 and the
        // name ends up blank.
        std::unordered_map<std::string_view, std::size_t> oblByCode, nmByCode;
        std::unordered_map<std::string, std::size_t> rnByKey;
        if (oblasti)
            oblByCode = oblasti->index("Ob");
        if (nasMesta)
            nmByCode = nasMesta->index("Nm");
        if (raioni) {
            const int kObl = raioni->column("KObl"), kRaj = raioni->column("KRaj");
            for (std::size_t i = 0; i < raioni->rows.size(); ++i)
                rnByKey.emplace(pairKey(raioni->text(i, kObl), raioni->text(i, kRaj)), i);
        }

        auto find = [](const auto& map, const auto& key) -> std::optional<std::size_t> {
            auto it = map.find(key);
            if (it == map.end())
                return std::nullopt;
            return it->second;
        };
        auto found = [](std::optional<std::size_t> i) { return i ? static_cast<long>(*i) : -1L; };
        const int zpEgn = person.column("zpEgn"), zpParent = person.column("zpParent"),
                  zpKateg = person.column("zpKateg"), zpDlag = person.column("zpDlag"),
                  zpKodKal = person.column("zpKod_Kal"), zpVidOsig = person.column("zpVidOsig"),
                  zpLNkid = person.column("zpLNkid");
        const int obKod = kadri.column("OBKOD"), nmKod = kadri.column("NMKOD"), rnKod = kadri.column("RNKOD");
        for (std::size_t e = 0; e < person.rows.size(); ++e) {
            const auto k = find(kadriByEgn, person.key(e, zpEgn));
            const auto m = find(monthByKey, pairKey(person.text(e, zpEgn), person.text(e, zpParent)));
            const auto kat = find(kategByCode, person.key(e, zpKateg));
            const auto d = find(dlagByCode, person.key(e, zpDlag));
            const auto kal = find(kalByCode, person.key(e, zpKodKal));
            // These five joins are required: an employment lacking any one of them does not reach
            // the cursor. The kind, the activity and the address names are optional and never
            // remove a row.
            if (!k || !m || !kat || !d || !kal)
                continue;
            Match mt;
            mt.emp = e;
            mt.kadri = *k;
            // at() cannot miss here, because kadriByEgn took in only rows whose two codes are in
            // these indexes.
            mt.cenz = cenzByCode.at(kadri.key(*k, zkObrazov));
            mt.okrug = okrugByCode.at(kadri.key(*k, zkOkrag));
            mt.month = *m;
            mt.kateg = *kat;
            mt.dlag = *d;
            mt.kal = *kal;
            mt.kind = found(find(kindByCode, person.key(e, zpVidOsig)));
            if (withActivity)
                if (auto it = activity.find(std::string(person.key(e, zpLNkid))); it != activity.end())
                    mt.activity = &it->second;
            if (withPlaces) {
                mt.ob = found(find(oblByCode, kadri.key(*k, obKod)));
                mt.nm = found(find(nmByCode, kadri.key(*k, nmKod)));
                // The code in RNKOD is looked up together with OBKOD, matching the KObl and KRaj
                // pair of the list.
                mt.rn = found(find(rnByKey, pairKey(kadri.text(*k, obKod), kadri.text(*k, rnKod))));
            }
            matches.push_back(mt);
        }
    }

    const NameColumn kindName(&kinds, "zvIme"), cenzName(&cenz, "zcIme"), okrugName(&okrazi, "zoIme"),
        kategName(&kateg, "zkIme"), kalName(&nomKal, "znIme");
    const NameColumn oblName(oblasti ? &*oblasti : nullptr, "ObIme"), nmName(nasMesta ? &*nasMesta : nullptr, "NmIme"),
        rnName(raioni ? &*raioni : nullptr, "name");
    std::vector<data::Record> rows;
    rows.reserve(matches.size());
    std::vector<SortKey> keys;
    keys.reserve(matches.size());
    for (const Match& mt : matches) {
        std::vector<data::Value> values(fields->size());
        auto put = [&](int at, data::Value v) {
            // A position of -1 means that an earlier table already owns the column name; the value
            // is dropped so the earlier one is not overwritten.
            if (at >= 0)
                values[static_cast<std::size_t>(at)] = std::move(v);
        };
        person.put(mt.emp, atPerson, values);
        // The index is tested before at is called, because a missing name is -1 and would turn
        // into a huge unsigned row number.
        put(atZvIme, mt.kind >= 0 ? padded(kindName.at(static_cast<std::size_t>(mt.kind)), zvIme) : blanks(zvIme));
        kadri.put(mt.kadri, atKadri, values);
        put(atZcIme, cenzName.at(mt.cenz));
        put(atZoIme, okrugName.at(mt.okrug));
        month.put(mt.month, atMonth, values);
        put(atZkIme, kategName.at(mt.kateg));
        dlag.put(mt.dlag, atDlag, values);
        put(atZnIme, kalName.at(mt.kal));
        put(atZIdIme, mt.activity ? padded(data::Value(*mt.activity), zIdIme) : blanks(zIdIme));
        if (withPlaces) {
            put(atObIme, mt.ob >= 0 ? padded(oblName.at(static_cast<std::size_t>(mt.ob)), obIme) : blanks(obIme));
            put(atNmIme, mt.nm >= 0 ? padded(nmName.at(static_cast<std::size_t>(mt.nm)), nmIme) : blanks(nmIme));
            put(atRnIme, mt.rn >= 0 ? padded(rnName.at(static_cast<std::size_t>(mt.rn)), rnIme) : blanks(rnIme));
        }
        // The key is taken before the values are moved into the record. keys and rows grow
        // together, so one index serves both.
        keys.push_back(sortKeyOf(values[*sortField]));
        rows.emplace_back(fields, std::move(values));
    }

    // Stable order by the sort field: the indexes are sorted, the rows moved.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting numbers avoids moving whole records during the sort. With the keys B, A, A the order
    // becomes 1, 2, 0: equal keys keep the order of zPerson's rows.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    auto sorted = std::make_unique<data::Cursor>(std::string(PersonCursorName), fields);
    for (std::size_t i : order)
        sorted->append(std::move(rows[i]));

    // Counted before the move, which leaves sorted null.
    const int count = static_cast<int>(sorted->size());
    zformc.wzPerson = std::move(sorted);
    // The row number belongs to the cursor just stored, so it is set anew: the first row, or none
    // for an empty cursor.
    zformc.wzPersonRow = count > 0 ? std::optional<std::size_t>(0) : std::nullopt;
    return count;
}

// Looks for the employment given by Egn and Par. An empty Egn returns before the reset and keeps
// the current row, while a failed search leaves no current row.
PozResult PozLice(ZFormc& zformc)
{
    if (zformc.Egn.empty())
        return PozResult::NoPerson;
    zformc.wzPersonRow.reset();
    if (!zformc.wzPerson)
        return PozResult::NotFound;
    const auto row = zformc.wzPerson->findIndex([&](const data::Record& r) {
        return rtrim(textOf(r, "zpEgn")) == rtrim(zformc.Egn) && rtrim(textOf(r, "zpParent")) == rtrim(zformc.Par);
    });
    if (!row)
        return PozResult::NotFound;
    zformc.wzPersonRow = *row;
    return PozResult::Positioned;
}

// The result counts from 1, so that 0 can mean not found; for repeated keys it is the first
// position.
int FindNodeKey(std::span<const std::string> keys, std::string_view key)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return static_cast<int>(i) + 1;
    return 0;
}

// Finds the most frequent value of a field and returns the 1-based place in list where the given
// column, also counted from 1, holds it. For the values 02, 01, 02, 01, 03 the first two tie and
// 02 wins as seen first; with 01 and 02 as the list's rows the result is 2. It is 0 when there is
// no table, no row or no such item.
int zPersMaxItem(const std::filesystem::path& folder, std::string_view file, std::string_view field,
                 const std::vector<std::vector<std::string>>& list, int column)
{
    if (!data::tableExists(folder, file) || column < 1)
        return 0;
    auto table = data::openTable(folder, file, readOnlyOpen());
    const int at = table.requireField(field);
    std::map<std::string, std::pair<int, std::size_t>> counts; // value → count, first seen
    std::size_t seen = 0;
    for (const data::Row& row : data::readRows(table)) {
        const data::Value& v = row.record.at(static_cast<std::size_t>(at));
        // Blank values are counted like others under the empty text, so a mostly unfilled field
        // can make the blank the winner.
        const std::string value(rtrim(v.isText() ? v.asText() : v.toDisplay()));
        // seen advances with each row, also when the value is already known, so the stored number
        // is the row of its first appearance. Only the order of these numbers matters.
        auto [it, added] = counts.try_emplace(value, 0, seen++);
        ++it->second.first;
    }
    if (counts.empty())
        return 0;
    // The map runs in value order, not in order of appearance, which is why a tie has to compare
    // the stored row numbers. The empty case has to return first, since begin() is dereferenced.
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second.first > best->second.first ||
            (it->second.first == best->second.first && it->second.second < best->second.second))
            best = it;
    const auto col = static_cast<std::size_t>(column - 1);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (col < list[i].size() && rtrim(list[i][col]) == best->first)
            return static_cast<int>(i) + 1;
    return 0;
}

namespace {

struct PlannedMove {
    std::string table;
    std::string field;
    std::uint32_t recno = 0;
};

} // namespace

// Moves the person in Egn from the unit in Par to targetUnit: refuse an existing employment, ask,
// plan all the writes, then carry them out. An empty Egn or an unchanged unit ends as Nothing,
// without a message. A table error is shown and gives Failed.
MoveResult movePerson(ZFormc& zformc, std::string_view targetUnit, std::string_view draggedText, int year,
                      int month)
{
    const std::string egn(rtrim(zformc.Egn));
    const std::string from(rtrim(zformc.Par));
    const std::string to(rtrim(targetUnit));
    if (egn.empty() || to == from)
        return MoveResult::Nothing;
    Prompter& prompter = zformc.prompter();
    const std::filesystem::path& firm = zformc.firmFolder;

    // Only the stored side is trimmed here; egn and the unit passed in have been trimmed already.
    auto isEmployment = [&](const data::Record& r, std::string_view unit) {
        return rtrim(textOf(r, "zpEgn")) == egn && rtrim(textOf(r, "zpParent")) == unit;
    };
    try {
        // The employment in the target unit may exist outside the cursor too
        // (without its month record): a second one of the same key is refused.
        bool there = zformc.wzPerson &&
                     zformc.wzPerson->findIndex([&](const data::Record& r) { return isEmployment(r, to); });
        // The table is read only when the cursor did not settle the question.
        if (!there) {
            auto t = data::openTable(firm, "zPerson", readOnlyOpen());
            for (const data::Row& r : data::readRows(t))
                there = there || isEmployment(r.record, to);
        }
        if (there) {
            prompter.message(MsgPersonAlreadyInUnit, Icon::Stop);
            return MoveResult::Refused;
        }
    } catch (const dbf::DbfError& e) {
        prompter.message(e.what(), Icon::Stop);
        return MoveResult::Failed;
    }

    const std::string question = std::string(AskMovePerson) + std::string(draggedText) + std::string(AskMovePersonEnd);
    // Anything but a plain Yes leaves the tables untouched.
    if (prompter.ask(question, Answer::No, Icon::Exclamation) != Answer::Yes)
        return MoveResult::Declined;

    // Compares as numbers, so a month stored as "03" or " 3" matches 3.
    auto inPeriod = [&](const data::Record& r, std::string_view y, std::string_view m) {
        return valOf(textOf(r, y)) == year && valOf(textOf(r, m)) == month;
    };
    // An empty extra accepts each row of the person in the old unit. optional lets a missing table
    // be passed over; for the others the open is attempted regardless.
    struct Rule {
        const char* table;
        const char* egnField;
        const char* unitField;
        std::function<bool(const data::Record&)> extra;
        bool optional;
    };
    // The order of the rules is the order of the writes. The two rules with inPeriod move only
    // rows of the given year and month, leaving other periods in the old unit.
    const std::vector<Rule> rules = {
        {"zPerson", "zpEgn", "zpParent", {}, false},
        {"Honorar", "Egn", "zParent", [&](const data::Record& r) { return inPeriod(r, "God", "Mes"); }, true},
        {"UVED62", "Egn", "uParent", {}, true},
        {"zDodGod", "Egn", "Zveno", [&](const data::Record& r) { return inPeriod(r, "zaGod", "zaMes"); }, false},
        {"zMesIzm", "zmEgn", "zmParent", {}, false},
        // The leave register follows its employment, or the leave due would
        // stay behind in the old unit.
        {"NachOtp", "Egn", "zParent", {}, true},
    };

    // Every table is opened and every row found before the first write.
    std::vector<std::pair<dbf::Table, std::vector<PlannedMove>>> plan;
    try {
        for (const Rule& rule : rules) {
            if (rule.optional && !data::tableExists(firm, rule.table))
                continue;
            // The open table is moved into plan and reused for writing, so a table that cannot be
            // opened stops the move before any change.
            auto table = data::openTable(firm, rule.table);
            std::vector<PlannedMove> moves;
            for (const data::Row& r : data::readRows(table))
                if (rtrim(textOf(r.record, rule.egnField)) == egn && rtrim(textOf(r.record, rule.unitField)) == from &&
                    (!rule.extra || rule.extra(r.record)))
                    moves.push_back({rule.table, rule.unitField, r.recno});
            plan.emplace_back(std::move(table), std::move(moves));
        }
    } catch (const dbf::DbfError& e) {
        prompter.message(e.what(), Icon::Stop);
        return MoveResult::Failed;
    }

    // Points into plan, which is complete by now; adding to plan later could move its tables and
    // leave these pointers dangling.
    std::vector<std::pair<dbf::Table*, PlannedMove>> done;
    try {
        for (auto& [table, moves] : plan)
            for (const PlannedMove& m : moves) {
                data::replaceFields(table, m.recno, {{m.field, data::Value(to)}});
                // Noted after the write has returned, so the undo below covers only rows whose
                // change went through.
                done.emplace_back(&table, m);
            }
    } catch (const dbf::DbfError& e) {
        // Put back what was moved, so the person stays in one unit.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            // A row that cannot be put back does not stop the others from being tried, and the
            // message afterwards still gives the error that broke off the move.
            try {
                data::replaceFields(*it->first, it->second.recno, {{it->second.field, data::Value(from)}});
            } catch (const dbf::DbfError&) {
            }
        }
        prompter.message(e.what(), Icon::Stop);
        return MoveResult::Failed;
    }
    return MoveResult::Moved;
}

} // namespace kb::frame
