/*
 * Gives the payroll code access to the parts of the context, typed reads of row fields by name,
 * and quick lookups of kinds and field descriptors by code. A missing part raises an exception,
 * while a missing or differently typed field reads as an empty value. CodeIndex turns a code into
 * a position, and LayoutCache and DayMapKinds use that position to find what they have prepared
 * for a kind. Prepared results carry the tracked generation they were checked at; once it moves,
 * LayoutCache and the kept storage of DayMapKinds compare contents again before reusing them.
 */
#include "payroll/context_access.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "payroll/obst_sum.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::payroll::Internal {

namespace {

// Turns an absent part into a logic_error that names it, so the accessors below can return
// references and their callers need no null test.
template <class T>
T& need(const std::shared_ptr<T>& p, const char* name)
{
    if (!p)
        throw std::logic_error(std::string("the person-month needs zFormc.") + name + ", which does not exist yet");
    return *p;
}

// The positions of the fields read by name, per field list (a few lists are
// in use at a time: the person cursor, zSpd, DLG_PRAG ...). Names are the
// callers' literals, so they are told apart by address: an open-addressed
// table of addresses, at most half full.
struct FieldSlots {
    data::FieldsPtr fields; // kept alive, so its address is not reused
    std::vector<std::pair<const char*, int>> table;
    std::size_t used = 0;

    // Masking replaces a division, which requires the table size to be a power of two; it starts
    // at 128 and doubles, so this holds.
    static std::size_t hash(const char* name, std::size_t mask)
    {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ULL) >> 32) &
               mask;
    }
    void reset(const data::FieldsPtr& f)
    {
        fields = f;
        table.assign(128, {nullptr, -1});
        used = 0;
    }
    // Returns the position of the field in the row's list, or -1. The same name passed from two
    // addresses takes two slots with equal results; a name must stay in memory unchanged, because
    // later calls compare the address and not the text.
    int index(const data::Record& row, const char* name)
    {
        const std::size_t mask = table.size() - 1;
        // Probing wraps around and stops at the first free slot. The half-full limit guarantees
        // that one exists; a full table would loop forever on an unknown name.
        for (std::size_t i = hash(name, mask);; i = (i + 1) & mask) {
            if (table[i].first == name)
                return table[i].second;
            if (!table[i].first)
                break;
        }
        // Growth comes before the insertion: with 64 names in 128 slots, 2 * 65 exceeds 128 and
        // the table goes to 256. The old entries are placed anew because their slots depend on the
        // mask.
        if (2 * (used + 1) > table.size()) {
            std::vector<std::pair<const char*, int>> old(2 * table.size(), {nullptr, -1});
            old.swap(table);
            for (const auto& e : old)
                if (e.first) {
                    const std::size_t m = table.size() - 1;
                    std::size_t j = hash(e.first, m);
                    while (table[j].first)
                        j = (j + 1) & m;
                    table[j] = e;
                }
        }
        const auto found = row.fields().find(name);
        // An absent field is remembered as -1 too, so asking for it again does not search the list
        // again.
        const int at = found ? static_cast<int>(*found) : -1;
        // The mask and the slot are worked out afresh, since the table may just have grown.
        const std::size_t m = table.size() - 1;
        std::size_t j = hash(name, m);
        while (table[j].first)
            j = (j + 1) & m;
        table[j] = {name, at};
        ++used;
        return at;
    }
};

const data::Value* field(const data::Record& row, const char* name)
{
    // Four field lists are remembered per thread, so no locking is needed. A fifth list takes over
    // the slots in turn, starting with the oldest filled.
    thread_local std::array<FieldSlots, 4> cache;
    thread_local std::size_t next = 0;
    FieldSlots* s = nullptr;
    for (FieldSlots& c : cache)
        if (c.fields == row.fieldsPtr()) {
            s = &c;
            break;
        }
    if (!s) {
        s = &cache[next];
        next = (next + 1) % cache.size();
        s->reset(row.fieldsPtr());
    }
    const int at = s->index(row, name);
    return at < 0 ? nullptr : &row.at(static_cast<std::size_t>(at));
}

} // namespace

frame::ZPbl& params(frame::ZFormc& z)
{
    return need(z.oOb, "oOb");
}
frame::RekN& accrualKinds(frame::ZFormc& z)
{
    return need(z.oN, "oN");
}
frame::RekU& deductionKinds(frame::ZFormc& z)
{
    return need(z.oU, "oU");
}
frame::InCls& descriptors(frame::ZFormc& z)
{
    return need(z.Cl, "Cl");
}
calendar::Kalen& dayMap(frame::ZFormc& z)
{
    return need(z.oKal, "oKal");
}
calendar::Fondove& funds(frame::ZFormc& z)
{
    return need(z.oFnd, "oFnd");
}
ObstSum& personMonth(frame::ZFormc& z)
{
    return need(z.oSm, "oSm");
}

// Gives null when there is no cursor, no current row, or a row number past the end, so callers
// must test the result. The pointer refers into the cursor and holds as long as that row stays in
// place.
const data::Record* personRow(const frame::ZFormc& z)
{
    if (!z.wzPerson || !z.wzPersonRow || *z.wzPersonRow >= z.wzPerson->size())
        return nullptr;
    return &(*z.wzPerson)[*z.wzPersonRow];
}

// A missing field and one that is not a number both read as 0, so the caller cannot tell them from
// a stored zero.
double num(const data::Record& row, const char* name)
{
    const data::Value* v = field(row, name);
    return v && v->isNumber() ? v->asNumber() : 0.0;
}

std::string text(const data::Record& row, const char* name)
{
    const data::Value* v = field(row, name);
    return v && v->isText() ? v->asText() : std::string();
}

// Positions follow the order of m_names, with -1 for an absent field. The field list is kept with
// them because they apply to rows of that list alone.
void FieldPositions::find(const data::Record& row)
{
    m_fields = row.fieldsPtr();
    m_at.clear();
    for (const char* name : m_names) {
        const auto found = row.fields().find(name);
        m_at.push_back(found ? static_cast<int>(*found) : -1);
    }
}

// Assigning into the caller's string can reuse its memory, which text() cannot do as it returns a
// new one.
void readText(std::string& into, const data::Record& row, const char* name)
{
    const data::Value* v = field(row, name);
    if (v && v->isText())
        into.assign(v->asText());
    else
        into.clear();
}

Date date(const data::Record& row, const char* name)
{
    const data::Value* v = field(row, name);
    return v && v->isDate() ? v->asDate() : Date();
}

bool logical(const data::Record& row, const char* name)
{
    const data::Value* v = field(row, name);
    return v && v->isLogical() && v->asLogical();
}

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}


// Splits the list into codes of three characters. Blanks are trimmed at the right end only, as
// trimming at the left would shift every cut. Example: "A01   B2 " gives "A01" and "B2": the blank
// group in the middle is skipped, and the last code may be shorter than three.
std::vector<std::string> fieldCodes(std::string_view vhd)
{
    std::vector<std::string> codes;
    const std::string_view t = text::trimRight(vhd);
    for (std::size_t i = 0; i < t.size(); i += 3) {
        std::string code(t.substr(i, 3));
        if (!text::trim(code).empty())
            codes.push_back(std::move(code));
    }
    return codes;
}

namespace {

// Trailing blanks aside, inline: codes are a few characters.
inline std::string_view rtrim(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

} // namespace

int CodeIndex::findSlow(const frame::Tracked<std::string>& codes, std::string_view key)
{
    // The index belongs to one array, recognised by its address, its storage and its size. For any
    // other it is rebuilt and the search starts again; the rebuilt index then matches, so this
    // branch is not taken a second time.
    if (&codes != m_list || codes.data() != m_data || codes.size() != m_size || m_slots.empty()) {
        rebuild(codes);
        if (!key.empty() && key.size() <= MaxPacked)
            return find(codes, key);
    }
    // Not where the index says (the list changed in place) or a code the
    // index does not hold: look, and rebuild when the index was wrong.
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (sameTrimmed(codes[i], key)) {
            // Empty and overlong codes are never put in the index, so rebuilding for them would
            // gain nothing.
            if (!key.empty() && key.size() <= MaxPacked)
                rebuild(codes);
            // Positions are counted from 1, leaving 0 to mean not found; callers subtract 1 before
            // indexing.
            return static_cast<int>(i) + 1;
        }
    return 0;
}

void CodeIndex::rebuild(const frame::Tracked<std::string>& codes)
{
    m_generation = frame::trackedGeneration();
    // The size is a power of two and at least twice the number of codes, so free slots remain to
    // end a probe: 20 codes give 64 slots, as 32 is below 40.
    std::size_t size = 16;
    while (size < 2 * codes.size())
        size *= 2;
    m_slots.assign(size, {0, 0});
    m_mask = size - 1;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string_view code = rtrim(codes[i]);
        if (code.empty() || code.size() > MaxPacked)
            continue; // found by looking
        const std::uint64_t key = frame::packCode(code);
        std::size_t s = frame::packedSlot(key, m_mask);
        // Stops at a free slot or at the same code. Key 0 marks a free slot, which is why empty
        // codes are left out above.
        while (m_slots[s].first != 0 && m_slots[s].first != key)
            s = (s + 1) & m_mask;
        if (m_slots[s].first == 0) // of equal codes the first one stays
            m_slots[s] = {key, static_cast<int>(i) + 1};
    }
    m_list = &codes;
    m_data = codes.data();
    m_size = codes.size();
}

// Compares the remembered name, field list and descriptor properties with the current ones. This
// notices descriptors edited, moved or removed since the layout was built, even when the kind
// itself did not change.
bool LayoutCache::valid(const Entry& e, const std::string& name, const std::string& vhd) const
{
    if (e.vhd != vhd || e.name != name)
        return false;
    const frame::InCls& cl = descriptors(*m_z);
    for (const Field& f : e.fields) {
        if (f.descriptor < 0)
            return false;
        const auto d = static_cast<std::size_t>(f.descriptor);
        // The size test must come first: the descriptor list may have become shorter than the
        // remembered position.
        if (d >= cl.Kod.size() || cl.Kod[d] != f.code || cl.Vid[d] != f.type || cl.Cln[d] != f.width ||
            cl.Dec[d] != f.decimals || cl.aKIt[d] != f.column || cl.stored(d) != f.stored)
            return false;
    }
    return true;
}

// Rebuilds the entry in place. At the first code that cannot be used it stops and names that code
// in missingField; the layout then still holds the fields gathered before it, so callers have to
// look at missingField first.
void LayoutCache::build(Entry& e, const std::string& name, const std::string& vhd)
{
    const frame::InCls& cl = descriptors(*m_z);
    e.name = name;
    e.vhd = vhd;
    e.fields.clear();
    e.layout = KindLayout();
    e.layout.name = name;
    for (const std::string& code : fieldCodes(vhd)) {
        const int d = m_indexes->descriptors.find(cl.Kod, code);
        if (d <= 0) {
            e.layout.missingField = code;
            e.fields.push_back(Field{}); // never valid: looked up again next time
            return;
        }
        const auto i = static_cast<std::size_t>(d - 1);
        Field f;
        f.descriptor = d - 1;
        f.code = cl.Kod[i];
        f.type = cl.Vid[i];
        f.width = cl.Cln[i];
        f.decimals = cl.Dec[i];
        f.column = cl.aKIt[i];
        f.stored = cl.stored(i);
        // Fields that are not stored are remembered as well, though they get no place in the
        // layout: if one becomes stored later, valid() sees the difference.
        e.fields.push_back(f);
        if (!f.stored)
            continue;
        if (f.column < FirstFieldColumn || f.column > LastFieldColumn) {
            // A stored field must land in an item column; anything else would
            // overwrite the code, the name or the amount.
            e.layout.missingField = code;
            e.fields.push_back(Field{});
            return;
        }
        StoredField sf;
        sf.code = code;
        // An empty type counts as 'C'; reading its first character would otherwise have nothing to
        // return.
        sf.type = f.type.empty() ? 'C' : f.type[0];
        sf.width = f.width;
        sf.decimals = f.decimals;
        sf.column = f.column;
        e.layout.fields.push_back(sf);
    }
}

// Returns null for an unknown code, otherwise the layout held in the cache. The pointer is to
// shared storage, whose contents are rewritten when a later call finds the kind changed.
const KindLayout* LayoutCache::get(Side side, std::string_view code)
{
    const bool accrual = side == Side::Accruals;
    // Read only, so that the tracked arrays keep their generation.
    const frame::RekN& kn = accrualKinds(*m_z);
    const frame::RekU& ku = deductionKinds(*m_z);
    const frame::Tracked<std::string>& kods = accrual ? kn.Kod : ku.Kod;
    const int k = accrual ? m_indexes->accruals.find(kods, code) : m_indexes->deductions.find(kods, code);
    if (k <= 0)
        return nullptr;
    const auto i = static_cast<std::size_t>(k - 1);
    // By the kind's place: what the layout depends on (the name, the field
    // list and the descriptors) is checked below.
    std::deque<Entry>& entries = m_cache[accrual ? 0 : 1];
    // The deque grows at its end and is not shrunk here, so layouts handed out earlier keep their
    // addresses.
    if (entries.size() <= i)
        entries.resize(kods.size() > i ? kods.size() : i + 1);
    Entry& e = entries[i];
    const std::uint64_t now = frame::trackedGeneration();
    const void* kinds = accrual ? static_cast<const void*>(&kn) : static_cast<const void*>(&ku);
    const frame::InCls* cl = &descriptors(*m_z);
    // With the same generation and the same source objects nothing needs comparing. The two
    // addresses are tested as well, because the context may hold other kind or descriptor objects
    // by now.
    if (e.generation == now && e.kinds == kinds && e.descriptors == cl)
        return &e.layout;
    const std::string& name = accrual ? kn.Ime[i] : ku.Ime[i];
    const std::string& vhd = accrual ? kn.Vhd[i] : ku.Vhd[i];
    // A new generation alone does not force a rebuild; a change elsewhere costs one comparison.
    if (!valid(e, name, vhd))
        build(e, name, vhd);
    // The stamp is set for incomplete layouts too, so a missing field is looked up again after the
    // generation moves, not at every call.
    e.generation = now;
    e.kinds = kinds;
    e.descriptors = cl;
    return &e.layout;
}

// Works in two ways. With m_kept the kinds live in storage shared through the indexes and are
// refreshed when the generation moves; without it they are copied once into this object's own map,
// and later changes to the kinds are not seen through it.
const calendar::AccrualKind* DayMapKinds::find(std::string_view ownCode) const
{
    if (m_kept) {
        const int i = m_index->find(m_kinds->Kod, ownCode);
        if (i <= 0)
            return nullptr;
        const auto k = static_cast<std::size_t>(i - 1);
        if (m_kept->size() <= k)
            m_kept->resize(std::max(m_kinds->Kod.size(), k + 1));
        KindIndexes::DayMapKind& kept = (*m_kept)[k];
        calendar::AccrualKind& kind = kept.kind;
        const std::uint64_t now = frame::trackedGeneration();
        if (kept.generation == now && kept.kinds == m_kinds)
            return &kind;
        kept.generation = now;
        kept.kinds = m_kinds;
        // The fields are compared first so that the strings are copied only when something
        // differs.
        if (kind.Kod != m_kinds->Kod[k] || kind.Vid != m_kinds->Vid[k] || kind.Vhd != m_kinds->Vhd[k] ||
            kind.Fnd != m_kinds->Fnd[k] || kind.Ots != m_kinds->Ots[k] || kind.Bol != m_kinds->Bol[k] ||
            kind.Obl != m_kinds->Obl[k]) {
            kind.Kod = m_kinds->Kod[k];
            kind.Vid = m_kinds->Vid[k];
            kind.Vhd = m_kinds->Vhd[k];
            kind.Fnd = m_kinds->Fnd[k];
            kind.Ots = m_kinds->Ots[k];
            kind.Bol = m_kinds->Bol[k];
            kind.Obl = m_kinds->Obl[k];
        }
        return &kind;
    }
    const std::string key(ownCode);
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return it->second.get();
    const int i = m_index->find(m_kinds->Kod, ownCode);
    if (i <= 0) {
        // Unknown codes are stored as null, so a repeated question ends at the map.
        m_cache.emplace(key, nullptr);
        return nullptr;
    }
    const auto k = static_cast<std::size_t>(i - 1);
    // Each kind is allocated separately, so its address stays the same while the map takes in more
    // codes.
    auto kind = std::make_unique<calendar::AccrualKind>();
    kind->Kod = m_kinds->Kod[k];
    kind->Vid = m_kinds->Vid[k];
    kind->Vhd = m_kinds->Vhd[k];
    kind->Fnd = m_kinds->Fnd[k];
    kind->Ots = m_kinds->Ots[k];
    kind->Bol = m_kinds->Bol[k];
    kind->Obl = m_kinds->Obl[k];
    const calendar::AccrualKind* result = kind.get();
    m_cache.emplace(key, std::move(kind));
    return result;
}

} // namespace kb::payroll::Internal
