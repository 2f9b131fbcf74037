#pragma once

// The code lists of the keyed formulas that the computation pass reads, taken
// from the parameter object once and kept while its keyed formulas stay the
// same: each pass compares the tracked generation (frame/tracked.h) with the
// one the lists were made at, and only when it moved compares the keyed
// formulas in full before making the lists again.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/expr/evaluator.h"
#include "frame/tracked.h"

namespace kb::frame {
class ZPbl;
}

namespace kb::payroll::Internal {

// A list of codes each followed by a comma ("101,102,"), as a text and
// parsed once into the set of what calendar::inCodeList finds in it: a code
// is in the list when the code and a comma stand in it anywhere. Codes of up
// to 7 characters are looked up as integers; longer ones searched in the text.
class CodeList {
public:
    CodeList() = default;
    CodeList& operator=(std::string text);
    const std::string& text() const { return m_text; }
    operator std::string_view() const { return m_text; }
    bool contains(std::string_view code) const;

    static constexpr std::size_t MaxPacked = 7;
    static std::uint64_t pack(std::string_view code);

private:
    static std::size_t slot(std::uint64_t key, std::size_t mask)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    }
    std::string m_text;
    // The packed codes in an open-addressed table of a power of two slots,
    // at most half full; 0 marks a free slot (a packed code never is 0).
    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
};

struct PassLists {
    std::array<CodeList, 10> N; // N1 .. N9 at [1..9]
    CodeList BR, UV, P0, P1, P2, P3, P4, P5, P6, D0, D1, D2, D3, DK, AV;
    CodeList AllNoi, AllOsg, AllDod;

    // The lists that hold a code, one bit each: what contains() answers for
    // every list at once, remembered per code until forget() (the owner calls
    // it whenever it assigns the lists).
    enum In : std::uint32_t {
        InN1 = 1u << 1, // N[j]: InN1 << (j - 1)
        InBR = 1u << 10, InUV = 1u << 11,
        InP0 = 1u << 12, InP1 = 1u << 13, InP2 = 1u << 14, InP3 = 1u << 15, InP4 = 1u << 16, InP5 = 1u << 17,
        InP6 = 1u << 18,
        InD0 = 1u << 19, InD1 = 1u << 20, InD2 = 1u << 21, InD3 = 1u << 22,
        InDK = 1u << 23, InAV = 1u << 24,
        InAllNoi = 1u << 25, InAllOsg = 1u << 26, InAllDod = 1u << 27,
    };
    static constexpr std::uint32_t inN(int j) { return InN1 << (j - 1); }
    std::uint32_t in(std::string_view code) const;
    void forget() const { m_known.clear(); m_knownMask = 0; m_knownUsed = 0; }

private:
    std::uint32_t lookUp(std::string_view code) const;
    // Packed codes (as CodeList packs them) and their bits, open-addressed.
    mutable std::vector<std::pair<std::uint64_t, std::uint32_t>> m_known;
    mutable std::size_t m_knownMask = 0, m_knownUsed = 0;
};

// The formulas of the kinds and descriptors that the pass evaluates, compiled
// once and kept from one pass to the next by list and index. A use with the
// same tracked array at the same generation takes the kept formula; after any
// change it compares the text with the one compiled, so a reloaded or edited
// kind is compiled again. A text that does not compile keeps an empty formula
// and the message, given when that formula is used; a blank text keeps an
// empty formula and is evaluated by its text, as before.
class PassFormulas {
public:
    enum List { AccrualAmount, AccrualBase, DeductionAmount, DeductionBase, FieldValue, FieldTarget, Lists };
    struct Compiled {
        std::string source;
        expr::Formula formula;
        std::string error; // the compile failure; empty when compiled or blank
        bool made = false;
        std::uint64_t generation = 0; // of `texts` when `source` was last found equal to its entry
        const void* texts = nullptr;
    };
    // The formula of texts[i].
    const Compiled& get(List list, const frame::Tracked<std::string>& texts, std::size_t i,
                        expr::Evaluator& evaluator);

private:
    std::vector<Compiled> m_lists[Lists];
};

struct PassListsCache {
    // The lists of the parameter object's keyed formulas as they stand.
    const PassLists& of(const frame::ZPbl& ob);

private:
    std::vector<std::string> m_keys, m_formulas;
    std::string m_allNoi, m_allOsg, m_allDod;
    bool m_filled = false;
    std::uint64_t m_generation = 0; // when the keyed formulas of m_source were last found as kept
    const frame::ZPbl* m_source = nullptr;
    PassLists m_lists;

public:
    PassFormulas formulas;
};

} // namespace kb::payroll::Internal
