#pragma once

// The code lists of the keyed formulas that the computation pass reads, taken
// from the parameter object once and kept while its keyed formulas stay the
// same (compared in full at every pass, which costs far less than looking the
// keys up again).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

private:
    static constexpr std::size_t MaxPacked = 7;
    static std::uint64_t pack(std::string_view code);
    std::string m_text;
    std::vector<std::uint64_t> m_packed; // sorted
};

struct PassLists {
    std::array<CodeList, 10> N; // N1 .. N9 at [1..9]
    CodeList BR, UV, P0, P1, P2, P3, P4, P5, P6, D0, D1, D2, D3, DK, AV;
    CodeList AllNoi, AllOsg, AllDod;
};

struct PassListsCache {
    // The lists of the parameter object's keyed formulas as they stand.
    const PassLists& of(const frame::ZPbl& ob);

private:
    std::vector<std::string> m_keys, m_formulas;
    std::string m_allNoi, m_allOsg, m_allDod;
    bool m_filled = false;
    PassLists m_lists;
};

} // namespace kb::payroll::Internal
