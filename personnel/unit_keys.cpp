/*
 * Maintains the rows of zTree that form the unit hierarchy, and converts stored unit keys from
 * decimal numbering to one character per level. The editor's writes first test the user's right;
 * once written they clear the archived mark and set lRet. The re-keying runs in three passes: it
 * derives the renames from a snapshot of zTree, plans the changes of each table that refers to a
 * unit, then writes them while keeping an undo list. Both parts read key fields through one
 * trimming helper, so blank padding in the tables does not affect a comparison.
 */
#include "personnel/unit_keys.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/month_save.h"
#include "personnel/person_form.h"
#include "platform/text.h"

namespace kb::personnel {

using data::Value;

namespace {

// A missing column or a value that is not text reads as an empty string, just like a blank field,
// so the callers below see it as the root or as no key.
std::string key(const data::Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isText() ? std::string(text::trimRight(r.get(f).asText())) : std::string();
}

// For tables opened to write; the read-only opens below build their own options and leave the
// given io out.
kb::dbf::OpenOptions options(std::shared_ptr<dbf::Io> io)
{
    kb::dbf::OpenOptions o;
    o.io = std::move(io);
    return o;
}

// The tables that carry a unit key, in the order the re-keying replaces them.
constexpr std::pair<const char*, const char*> KeyFields[] = {
    {"zPerson", "zpParent"}, {"zMesIzm", "zmParent"}, {"zDodGod", "Zveno"}, {"Honorar", "zParent"},
    {"NachOtp", "zParent"},  {"Uved62", "uParent"},   {"zSpd", "zsParent"}, {"zTree", "ztParent"},
};


} // namespace

// Position 10 gives 'A' (10 + 55 = 65) and 66 gives 'y' (121). Outside 1 to 66 the result is
// empty, which add() takes as a full branch.
std::string NTOCKey(int n)
{
    if (n >= 1 && n <= 9)
        return std::string(1, char('0' + n));
    if (n >= 10 && n <= 66)
        return std::string(1, char(n + 55));
    return {};
}

// Agrees with NTOCKey from 1 to 66, so 12 gives 'C' (67); 0 gives "0" here, where NTOCKey gives
// nothing.
std::string newKey(int n)
{
    return n <= 9 ? std::to_string(n) : std::string(1, char(n + 55));
}

// '7' gives 7 and 'C' gives 67 - 55 = 12. The unsigned cast keeps a byte above 127 from turning
// negative and losing the maximum in add().
int keyPosition(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : int(static_cast<unsigned char>(c)) - 55;
}

// resize both pads and cuts: "_1" becomes "_1zzzz", and "_12" becomes "_12zzz", which sorts before
// it. A key longer than 6 loses its tail.
std::string ztSortOf(std::string_view k)
{
    std::string s(text::trimRight(k));
    s.resize(UnitKeyWidth, 'z');
    return s;
}

// --- The editor ------------------------------------------------------------------

UnitTreeEditor::UnitTreeEditor(frame::ZFormc& z, std::shared_ptr<dbf::Io> io) : m_z(&z), m_io(std::move(io)) {}

std::vector<Unit> UnitTreeEditor::units() const
{
    std::vector<Unit> out;
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    kb::dbf::Table t = data::openTable(m_z->firmFolder, "zTree", o);
    for (const auto& r : data::readRows(t))
        if (const std::string k = key(r.record, "ztKey"); !k.empty())
            out.push_back({k, key(r.record, "ztParent"), std::string(text::trim(key(r.record, "ztText")))});
    // Byte order puts a key before the longer keys that start with it, so a parent comes ahead of
    // its sub-units.
    std::stable_sort(out.begin(), out.end(), [](const Unit& a, const Unit& b) { return a.ztKey < b.ztKey; });
    return out;
}

// A true answer from fZabFnk means the function is barred. The message is shown here, so callers
// just return.
bool UnitTreeEditor::allowed()
{
    if (!frame::fZabFnk(*m_z, "ZZSI"))
        return true;
    m_z->prompter().message(MsgNoRights, frame::Icon::Stop, frame::TitleAttention);
    return false;
}

// The new position is one past the highest used by the siblings, so gaps are not filled: beside
// '_1' and '_3' the next top unit is '_4'.
std::optional<std::string> UnitTreeEditor::add(const std::optional<std::string>& selected, bool sub,
                                               std::string_view name)
{
    const std::string text(text::trim(name));
    // A blank name is refused without a message, before the right is tested.
    if (text.empty() || !allowed())
        return std::nullopt;
    frame::ZFormc& z = *m_z;
    kb::dbf::Table t = data::openTable(z.firmFolder, "zTree", options(m_io));
    const auto rows = data::readRows(t);
    // With no selection the parent stays empty even when `sub` is set, which makes a top unit. A
    // sibling takes the parent of the selected row.
    std::string parent;
    if (sub && selected)
        parent = *selected;
    else if (selected)
        for (const auto& r : rows)
            if (key(r.record, "ztKey") == *selected)
                parent = key(r.record, "ztParent");
    int n = 0;
    for (const auto& r : rows) {
        const std::string k = key(r.record, "ztKey");
        // The root's row has an empty key, and back() on an empty string is undefined, so it must
        // be skipped first.
        if (!k.empty() && key(r.record, "ztParent") == parent)
            n = std::max(n, keyPosition(k.back()));
    }
    const std::string c = NTOCKey(n + 1);
    if (c.empty()) {
        z.prompter().message(MsgUnitLimit, frame::Icon::Stop, frame::TitleAttention);
        return std::nullopt;
    }
    // A top key has 2 characters and each level adds one, so the fifth level fills the width of 6
    // and a sub-unit below it is refused.
    const std::string k = (parent.empty() ? std::string("_") : parent) + c;
    if (k.size() > std::size_t(UnitKeyWidth)) {
        z.prompter().message(MsgUnitDepth, frame::Icon::Exclamation, frame::TitleAttention);
        lRet = true;
        return std::nullopt;
    }
    data::Record row(data::fieldsOf(t));
    row.set("ztKey", Value(k));
    row.set("ztParent", Value(parent));
    row.set("ztSort", Value(ztSortOf(k)));
    row.set("ztText", Value(text));
    data::appendRecord(t, row);
    clearArchivedMark(z, m_io);
    lRet = true;
    return k;
}

// Only the text changes; the key stays, so references from other tables keep pointing at the unit.
// False also when no row has the key.
bool UnitTreeEditor::rename(const std::string& k, std::string_view name)
{
    const std::string text(text::trim(name));
    if (text.empty() || !allowed())
        return false;
    kb::dbf::Table t = data::openTable(m_z->firmFolder, "zTree", options(m_io));
    for (const auto& r : data::readRows(t))
        if (key(r.record, "ztKey") == k) {
            data::replaceFields(t, r.recno, {{"ztText", Value(text)}});
            clearArchivedMark(*m_z, m_io);
            lRet = true;
            return true;
        }
    return false;
}

// The first check that fails gives its message and ends the call, and the question comes only
// after all of them have passed.
bool UnitTreeEditor::remove(const std::optional<std::string>& k)
{
    frame::ZFormc& z = *m_z;
    auto refuse = [&](std::string_view msg) {
        z.prompter().message(msg, frame::Icon::Exclamation, frame::TitleStrong);
        return false;
    };
    if (!k)
        return refuse(MsgNoUnit);
    if (!allowed())
        return false;
    kb::dbf::Table t = data::openTable(z.firmFolder, "zTree", options(m_io));
    const auto rows = data::readRows(t);
    for (const auto& r : rows)
        if (key(r.record, "ztParent") == *k && !key(r.record, "ztKey").empty())
            return refuse(MsgHasSubUnits);
    // A table that does not exist counts as holding no reference.
    auto used = [&](const char* table, const char* field) {
        if (!data::tableExists(z.firmFolder, table))
            return false;
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        kb::dbf::Table u = data::openTable(z.firmFolder, table, o);
        for (const auto& r : data::readRows(u))
            if (key(r.record, field) == *k)
                return true;
        return false;
    };
    if (used("zDodGod", "Zveno"))
        return refuse(MsgUnitHasPast);
    if (used("zPerson", "zpParent"))
        return refuse(MsgUnitHasPersons);
    if (z.prompter().ask(AskDeleteUnit, frame::Answer::No, frame::Icon::Question, frame::TitleStrong) !=
        frame::Answer::Yes)
        return false;
    for (const auto& r : rows)
        if (key(r.record, "ztKey") == *k)
            t.remove(r.recno);
    clearArchivedMark(z, m_io);
    lRet = true;
    return true;
}

// --- Re-keying ---------------------------------------------------------------------

void ch_key(const std::filesystem::path& folder, std::string_view cTable, std::string_view cField,
            std::string_view cNew, std::string_view cOld, std::shared_ptr<dbf::Io> io)
{
    if (!data::tableExists(folder, cTable))
        return;
    kb::dbf::Table t = data::openTable(folder, cTable, options(std::move(io)));
    // `cOld` is trimmed like the field, so an empty `cOld` matches the rows whose field is blank.
    for (const auto& r : data::readRows(t))
        if (key(r.record, cField) == text::trimRight(cOld))
            data::replaceFields(t, r.recno, {{std::string(cField), Value(std::string(cNew))}});
}

bool upd_Key(const std::filesystem::path& folder, std::shared_ptr<dbf::Io> io)
{
    // The snapshot in key order, so that a parent comes before its sub-units.
    std::vector<std::pair<std::string, std::string>> snapshot; // key, parent
    {
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        kb::dbf::Table t = data::openTable(folder, "zTree", o);
        for (const auto& r : data::readRows(t))
            snapshot.emplace_back(key(r.record, "ztKey"), key(r.record, "ztParent"));
    }
    std::stable_sort(snapshot.begin(), snapshot.end());
    std::vector<std::pair<std::string, std::string>> renames; // old, new, in order
    // Applies the renames in list order, and the result of one may match a later one, as if the
    // replacements ran over the table one after another.
    auto current = [&](std::string k) {
        for (const auto& [from, to] : renames)
            if (k == from)
                k = to;
        return k;
    };
    for (const auto& [k, parent] : snapshot) {
        // With an empty key the unsigned k.size() - 1 below would wrap to a huge number.
        if (k.empty())
            continue;
        const std::string now = current(parent);
        // Both count the characters after '_', the parent's under its new key. A child one longer
        // is already right: '_11' under '_1' has 2 against 1.
        const std::size_t own = k.size() - 1, above = now.empty() ? 0 : now.size() - 1;
        if (own <= above + 1)
            continue;
        std::string renamed;
        // The parent was shortened, so the child keeps its own part behind the new prefix: '_121'
        // under '_12', now '_C', becomes '_C1'.
        if (now.size() != parent.size())
            renamed = now + k.substr(parent.size());
        else {
            // The parent kept its length, so the rest of the key is the decimal number: '_10'
            // without a parent gives 10 and becomes '_A'.
            const std::string digits = k.substr(parent.empty() ? 1 : parent.size());
            int n = 0;
            for (char c : digits)
                n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : n;
            renamed = (parent.empty() ? std::string("_") : parent) + newKey(n);
        }
        renames.emplace_back(k, renamed);
    }

    // Plan every write before the first.
    struct Write {
        std::string table;
        std::uint32_t recno;
        data::Record asRead;
        data::Changes changes;
    };
    std::vector<Write> plan;
    for (const auto& [table, field] : KeyFields) {
        if (!data::tableExists(folder, table))
            continue;
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        kb::dbf::Table t = data::openTable(folder, table, o);
        const bool tree = std::string_view(table) == "zTree";
        for (auto& r : data::readRows(t)) {
            data::Changes c;
            const std::string was = key(r.record, field);
            if (const std::string now = current(was); now != was)
                c.emplace_back(field, Value(now));
            if (tree) {
                const std::string k = key(r.record, "ztKey");
                const std::string now = current(k);
                if (now != k)
                    c.emplace_back("ztKey", Value(now));
                // A row whose key stays can still be planned for its ztSort alone; such rows do
                // not make the result true.
                if (key(r.record, "ztSort") != ztSortOf(now))
                    c.emplace_back("ztSort", Value(ztSortOf(now)));
            }
            if (!c.empty())
                plan.push_back({table, r.recno, std::move(r.record), std::move(c)});
        }
    }

    // The undo list holds raw pointers: unique_ptr keeps each table's address fixed while this
    // vector grows, and `plan` no longer changes.
    std::vector<std::unique_ptr<kb::dbf::Table>> open;
    std::vector<std::pair<kb::dbf::Table*, const Write*>> done;
    try {
        std::string last;
        for (const Write& w : plan) {
            // The plan is grouped by table, so a new name means the next table and each is opened
            // once.
            if (w.table != last) {
                open.push_back(std::make_unique<kb::dbf::Table>(data::openTable(folder, w.table, options(io))));
                last = w.table;
            }
            // Listed before the write, so that a row whose write fails halfway is put back too.
            done.emplace_back(open.back().get(), &w);
            data::replaceFields(*open.back(), w.recno, w.changes);
        }
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it)
            payroll::MonthStore::putBack(*it->first, it->second->recno, it->second->asRead, it->second->changes);
        throw;
    }
    return !renames.empty();
}

} // namespace kb::personnel
