#pragma once

// How the payroll reaches the shared objects of the context, in one place:
// the parameter object, the kinds, the descriptors, the day map, the funds and
// the current row of the person cursor. Each getter fails with
// std::logic_error when the start-up has not made the object yet.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "calendar/calendar_types.h"
#include "frame/packed_code.h"
#include "frame/tracked.h"
#include "data/record.h"
#include "payroll/item_string.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
class ZPbl;
class RekN;
class RekU;
class InCls;
} // namespace kb::frame

namespace kb::calendar {
class Kalen;
class Fondove;
} // namespace kb::calendar

namespace kb::payroll {
class ObstSum;
}

namespace kb::payroll::Internal {

frame::ZPbl& params(frame::ZFormc& z);
frame::RekN& accrualKinds(frame::ZFormc& z);
frame::RekU& deductionKinds(frame::ZFormc& z);
frame::InCls& descriptors(frame::ZFormc& z);
calendar::Kalen& dayMap(frame::ZFormc& z);
calendar::Fondove& funds(frame::ZFormc& z);
ObstSum& personMonth(frame::ZFormc& z); // oSm

// The current row of wzPerson; nullptr when the cursor is empty or not positioned.
const data::Record* personRow(const frame::ZFormc& z);

// Fields of a row read as the computation needs them; a field the row does
// not have reads blank (0, empty text, the empty date, false). The name is a
// string literal: the field's position is remembered per field list and
// literal, so reading the same fields of many rows looks each name up once.
double num(const data::Record& row, const char* field);
std::string text(const data::Record& row, const char* field);
// The same into a text kept from one row to the next, in its own room.
void readText(std::string& into, const data::Record& row, const char* field);
Date date(const data::Record& row, const char* field);
bool logical(const data::Record& row, const char* field);

// The positions of a fixed set of fields (string literals) in rows of one
// field list, looked up again only when a row of another list comes; that
// list is kept alive, so its address is not reused.
class FieldPositions {
public:
    explicit FieldPositions(std::vector<const char*> names) : m_names(std::move(names)) {}
    // Field i of the set in the row, read as num() reads it.
    double num(const data::Record& row, std::size_t i)
    {
        if (row.fieldsPtr() != m_fields)
            find(row);
        const int at = m_at[i];
        if (at < 0)
            return 0.0;
        const data::Value& v = row.at(static_cast<std::size_t>(at));
        return v.isNumber() ? v.asNumber() : 0.0;
    }

private:
    void find(const data::Record& row);
    std::vector<const char*> m_names;
    data::FieldsPtr m_fields;
    std::vector<int> m_at; // -1: the list has no such field
};

// Trailing blanks aside. Inline and without memcmp: codes are a few
// characters, compared many times a month.
inline bool sameCode(std::string_view a, std::string_view b)
{
    std::size_t n = a.size(), m = b.size();
    while (n > 0 && a[n - 1] == ' ')
        --n;
    while (m > 0 && b[m - 1] == ' ')
        --m;
    if (n != m)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
// Without blanks at either end (keys compared as the snapshot's are).
std::string trimmed(std::string_view s);

// The 3-character field codes of a kind's field list.
std::vector<std::string> fieldCodes(std::string_view vhd);

// The 1-based index of a code in a list of own or field codes (RekN::Kod,
// RekU::Kod, InCls::Kod), trailing blanks aside; 0 when none. A hash over the
// list, rebuilt when the list is another one. While the tracked generation is
// the one it was built at, its answers stand; after any change each hit is
// checked against the list, so a list changed in place is never answered
// from the old one.
class CodeIndex {
public:
    // Inline: the lines of every person look their kinds up here.
    int find(const frame::Tracked<std::string>& tracked, std::string_view code)
    {
        const std::vector<std::string>& codes = tracked;
        std::size_t n = code.size();
        while (n > 0 && code[n - 1] == ' ')
            --n;
        const std::string_view key = code.substr(0, n);
        if (&tracked == m_list && codes.data() == m_data && codes.size() == m_size && !m_slots.empty() &&
            !key.empty() && key.size() <= MaxPacked) {
            const bool current = m_generation == frame::trackedGeneration();
            const std::uint64_t packed = frame::packCode(key);
            for (std::size_t s = frame::packedSlot(packed, m_mask);; s = (s + 1) & m_mask) {
                const auto& [k, at] = m_slots[s];
                if (k == packed) {
                    const auto i = static_cast<std::size_t>(at - 1);
                    if (current || (i < codes.size() && sameTrimmed(codes[i], key)))
                        return at;
                    break;
                }
                if (k == 0) {
                    if (current)
                        return 0;
                    break;
                }
            }
        }
        return findSlow(tracked, key);
    }

private:
    int findSlow(const frame::Tracked<std::string>& codes, std::string_view key);
    static bool sameTrimmed(const std::string& stored, std::string_view key)
    {
        std::size_t n = stored.size();
        while (n > 0 && stored[n - 1] == ' ')
            --n;
        return n == key.size() && std::memcmp(stored.data(), key.data(), n) == 0;
    }
    void rebuild(const frame::Tracked<std::string>& codes);
    static constexpr std::size_t MaxPacked = frame::MaxPackedCode;
    const void* m_list = nullptr;
    const std::string* m_data = nullptr;
    std::size_t m_size = 0;
    std::uint64_t m_generation = 0; // when built
    // The first index of each packed code in an open-addressed table of a
    // power of two slots, at most half full; a key of 0 marks a free slot (a
    // packed code never is 0).
    std::vector<std::pair<std::uint64_t, int>> m_slots;
    std::size_t m_mask = 0;
};

// The kind indexes of the context (accruals, deductions, descriptors), kept
// by the person-month for all its passes.
struct KindIndexes {
    CodeIndex accruals, deductions, descriptors;
    // The accrual kinds as the day map last read them, by 0-based kind index,
    // each with the tracked generation and the kinds it was last found equal at.
    struct DayMapKind {
        calendar::AccrualKind kind;
        std::uint64_t generation = 0;
        const void* kinds = nullptr;
    };
    std::deque<DayMapKind> dayMapKinds;
};

// The layouts of the item data string over the context's kinds and
// descriptors, kept across passes. A use at the tracked generation the entry
// was checked at, over the same kinds and descriptors, takes it as it is;
// otherwise it checks the kind's field list and every descriptor it names
// against what was remembered, and builds the layout again when anything
// differs.
class LayoutCache {
public:
    LayoutCache(frame::ZFormc& z, KindIndexes& indexes) : m_z(&z), m_indexes(&indexes) {}
    const KindLayout* get(Side side, std::string_view code);

private:
    struct Field {
        int descriptor = -1; // 0-based; -1: no descriptor
        std::string code, type;
        int width = 0, decimals = 0, column = 0;
        bool stored = false;
    };
    struct Entry {
        std::string name, vhd;
        std::vector<Field> fields;
        KindLayout layout;
        std::uint64_t generation = 0; // when last found as kept, over these:
        const void* kinds = nullptr;
        const void* descriptors = nullptr;
    };
    bool valid(const Entry& e, const std::string& name, const std::string& vhd) const;
    void build(Entry& e, const std::string& name, const std::string& vhd);

    frame::ZFormc* m_z;
    KindIndexes* m_indexes;
    std::deque<Entry> m_cache[2]; // by the kind's 0-based index; grows without moving an entry
};

// The accrual kinds as the day map reads them, over RekN (one per pass).
// Given `kept` (KindIndexes::dayMapKinds), the kinds are kept there from one
// pass to the next, each compared with RekN at every lookup.
class DayMapKinds final : public calendar::AccrualKinds {
public:
    DayMapKinds(const frame::RekN& kinds, CodeIndex& index, std::deque<KindIndexes::DayMapKind>* kept = nullptr)
        : m_kinds(&kinds), m_index(&index), m_kept(kept)
    {
    }
    const calendar::AccrualKind* find(std::string_view ownCode) const override;

private:
    const frame::RekN* m_kinds;
    CodeIndex* m_index;
    std::deque<KindIndexes::DayMapKind>* m_kept;
    mutable std::unordered_map<std::string, std::unique_ptr<calendar::AccrualKind>> m_cache;
};

} // namespace kb::payroll::Internal
