// The state of one run of the structure upgrade and the helpers its steps
// share: markers, planned structure changes, row updates, the report.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/structure_upgrade_internal.h"
#include "frame/zformc.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame::Internal {

using kb::dbf::FieldDef;
using kb::dbf::FieldType;

kb::data::CreateTableOptions replacing()
{
    kb::data::CreateTableOptions o;
    o.overwrite = true;
    return o;
}

// --- Values -----------------------------------------------------------------

double numberOf(const data::Record& row, std::string_view field)
{
    // A field the row lacks counts as 0, as does a value that is neither number nor text, so
    // callers can ask for a column that may not be there yet.
    if (!row.has(field))
        return 0;
    const data::Value& v = row[field];
    return v.isNumber() ? v.asNumber() : v.isText() ? valOf(v.asText()) : 0;
}

double valOf(std::string_view s)
{
    // strtod needs a terminated string, which a view does not promise, hence the copy. Reading
    // stops at the first character that cannot belong to a number: " 7a" gives 7, "a7" gives 0.
    const std::string t(text::trimLeft(s));
    return std::strtod(t.c_str(), nullptr);
}

bool inCodeList(std::string_view list, std::string_view code)
{
    // An empty code would match a bare comma, and a code holding a comma could match across two
    // entries.
    if (code.empty() || code.find(',') != std::string_view::npos)
        return false;
    const std::string needle = std::string(code) + ",";
    // A hit counts only at the start of an entry. Code "2" in "1,12,2," is first found inside
    // "12", where the character before it is '1', so the search moves on and accepts the last
    // entry. A final code without its comma is not found.
    for (std::size_t at = list.find(needle); at != std::string_view::npos; at = list.find(needle, at + 1))
        if (at == 0 || list[at - 1] == ',' || list[at - 1] == ' ')
            return true;
    return false;
}

FieldDef defField(std::string_view table, std::string_view field)
{
    const FieldDef* f = data::tableDef(table).field(field);
    // Inside step() this exception becomes a line of the report and the next step still runs.
    if (!f)
        throw std::out_of_range("no field " + std::string(field) + " in the definition of " + std::string(table));
    return *f;
}

std::vector<FieldDef> defFields(std::string_view table) { return data::tableDef(table).fields; }

bool Plan::adds(std::string_view name) const
{
    return std::any_of(added.begin(), added.end(), [&](const std::string& a) { return text::equalsNoCase(a, name); });
}

// --- The run ----------------------------------------------------------------

Upgrade::Upgrade(ZFormc& z)
    : zformc(z)
    , firm(z.firmFolder)
    , templ(templateFolderOf(z))
{
    // The marker file is read once per run, so fills left pending by an interrupted start are
    // known before the first step. Later questions are answered from m_markers.
    m_markerPath = paths::resolve(firm, FillMarkerFile);
    m_markers = kb::SettingsFile::read(m_markerPath);
}

UpgradeReport Upgrade::finish()
{
    UpgradeReport report{m_left};
    if (!m_left.empty()) {
        std::string text(MsgUpgradeLeft);
        for (const std::string& line : m_left)
            text += "\n- " + line;
        zformc.prompter().message(text, Icon::Exclamation);
    }
    return report;
}

bool Upgrade::exists(std::string_view table) const { return data::tableExists(firm, table); }

std::string Upgrade::fileName(std::string_view table) const
{
    // A table without a definition is reported under the name the caller gave.
    const data::TableDef* def = data::findTableDef(table);
    const auto path = data::tablePath(firm, def ? std::string_view(def->fileName) : table);
    return path.filename().string();
}

// A key is pending by its flag or by a note text, so a partly finished fill that keeps its
// progress as text also counts.
bool Upgrade::pending(std::string_view key) const { return m_markers.logical(key) || !m_markers.text(key).empty(); }

void Upgrade::setPending(std::string_view key)
{
    // An already set flag costs no file write.
    if (m_markers.logical(key))
        return;
    m_markers.set(key, true);
    writeMarkers();
}

void Upgrade::done(std::string_view key)
{
    if (!m_markers.remove(key))
        return;
    // The last marker takes the file with it. A failed removal is ignored here and does not stop
    // the upgrade.
    if (m_markers.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_markerPath, ec);
        return;
    }
    writeMarkers();
}

std::string Upgrade::note(std::string_view key) const { return m_markers.text(key); }

void Upgrade::setNote(std::string_view key, std::string_view value)
{
    m_markers.set(key, std::string(value));
    writeMarkers();
}

void Upgrade::writeMarkers()
{
    try {
        m_markers.write(m_markerPath);
    } catch (const kb::SettingsError& e) {
        // A marker file that cannot be written is reported, not thrown, so callers of
        // setPending(), setNote() and done() go on with the markers in memory.
        leave(std::string(FillMarkerFile), e.what());
    }
}

void Upgrade::leave(std::string_view what, std::string_view reason)
{
    std::string line = std::string(what) + ": " + std::string(reason);
    // Several steps may be refused by the same table for the same reason; the user sees that line
    // once.
    if (std::find(m_left.begin(), m_left.end(), line) == m_left.end())
        m_left.push_back(std::move(line));
}

void Upgrade::failed(std::string_view table, const std::exception& e)
{
    // Only a database error can tell that another user holds the table. Other failures are listed
    // with their own text.
    const auto* dbfError = dynamic_cast<const dbf::DbfError*>(&e);
    if (dbfError && heldByAnother(*dbfError))
        leave(fileName(table), ReasonInUse);
    else
        leave(fileName(table), e.what());
}

std::optional<std::vector<FieldDef>> Upgrade::fieldsOf(std::string_view table)
{
    // A missing table is no failure here: nothing is noted, and plan() passes the empty result on
    // to its caller.
    if (!exists(table))
        return std::nullopt;
    try {
        auto t = data::openTable(firm, table, readOnlyOpen());
        return t.fields();
    } catch (const std::exception& e) {
        failed(table, e);
        return std::nullopt;
    }
}

std::optional<Plan> Upgrade::plan(std::string_view table, const std::function<void(std::vector<FieldDef>&)>& edit)
{
    auto old = fieldsOf(table);
    if (!old)
        return std::nullopt;
    Plan p;
    p.fields = *old;
    edit(p.fields);
    for (const FieldDef& f : p.fields) {
        // Field names are compared without regard to case, so a different spelling is not taken
        // for an added column.
        const bool had = std::any_of(old->begin(), old->end(),
                                     [&](const FieldDef& o) { return text::equalsNoCase(o.name, f.name); });
        if (!had)
            p.added.push_back(f.name);
    }
    // The whole lists are compared, in order. A dropped or moved field therefore sets changed
    // while added stays empty, so the two must be tested separately.
    p.changed = p.fields != *old;
    return p;
}

void Upgrade::addMissing(std::vector<FieldDef>& fields, const std::vector<FieldDef>& wanted)
{
    for (const FieldDef& w : wanted) {
        // A field present under the same name stays as it is, even if its width differs; widening
        // is left to the caller's edit.
        const bool has = std::any_of(fields.begin(), fields.end(),
                                     [&](const FieldDef& f) { return text::equalsNoCase(f.name, w.name); });
        if (!has)
            fields.push_back(w);
    }
}

bool Upgrade::apply(std::string_view table, const Plan& plan, const std::vector<std::string_view>& keys)
{
    // Nothing to change counts as success, without opening the table or setting markers.
    if (!plan.changed)
        return true;
    std::vector<std::string_view> set;
    // Markers go in before the restructure: if the program stops between the new column and its
    // fill, the next start still knows the fill is owed. Keys already pending are not collected in
    // set, because they belong to an earlier change whose fill is unfinished.
    for (std::string_view k : keys)
        if (!pending(k)) {
            setPending(k);
            set.push_back(k);
        }
    try {
        auto t = data::openTable(firm, table, exclusiveOpen());
        t.restructure(plan.fields);
        return true;
    } catch (const std::exception& e) {
        // The column was not added, so only the markers set by this call are withdrawn. With keys
        // A and B and A pending from before, a refusal clears B and keeps A.
        for (std::string_view k : set)
            done(k);
        failed(table, e);
        return false;
    }
}

bool Upgrade::createMissing(std::string_view table)
{
    if (exists(table))
        return false;
    try {
        // The new table is closed at once, so a later step can open it in its own mode. A false
        // result means either that the table existed or that creation failed; only the second is
        // noted.
        data::createTable(firm, data::tableDef(table)).close();
        return true;
    } catch (const std::exception& e) {
        failed(table, e);
        return false;
    }
}

bool Upgrade::update(std::string_view table, const std::function<data::Changes(const data::Record&)>& fn,
                     bool withDeleted)
{
    try {
        auto t = data::openTable(firm, table);
        if (withDeleted) {
            // Going by record number reaches the deleted rows too, which the live-row list below
            // leaves out.
            const std::uint32_t n = t.recordCount();
            for (std::uint32_t recno = 1; recno <= n; ++recno) {
                const data::Changes changes = fn(data::readRecord(t, recno));
                if (!changes.empty())
                    data::replaceFields(t, recno, changes);
            }
        } else {
            // The rows are collected before the first write, so a replacement cannot disturb the
            // walk. Rows replaced before an exception are not put back here, so fn should give the
            // right result when run again.
            for (const data::Row& row : data::readRows(t)) {
                const data::Changes changes = fn(row.record);
                if (!changes.empty())
                    data::replaceFields(t, row.recno, changes);
            }
        }
        return true;
    } catch (const std::exception& e) {
        failed(table, e);
        return false;
    }
}

bool Upgrade::append(std::string_view table, const std::vector<data::Record>& rows)
{
    try {
        auto t = data::openTable(firm, table);
        // Rows appended before a failure stay in the table; false does not mean that none were
        // added.
        for (const data::Record& r : rows)
            data::appendRecord(t, r);
        return true;
    } catch (const std::exception& e) {
        failed(table, e);
        return false;
    }
}

std::optional<std::vector<data::Row>> Upgrade::rows(std::string_view table)
{
    try {
        auto t = data::openTable(firm, table, readOnlyOpen());
        return data::readRows(t);
    } catch (const std::exception& e) {
        failed(table, e);
        return std::nullopt;
    }
}

} // namespace kb::frame::Internal
