#pragma once

// The code lists of the keyed formulas that the computation pass reads, taken
// from the parameter object once and kept while its keyed formulas stay the
// same (compared in full at every pass, which costs far less than looking the
// keys up again).

#include <array>
#include <string>
#include <vector>

namespace kb::frame {
class ZPbl;
}

namespace kb::payroll::Internal {

struct PassLists {
    std::array<std::string, 10> N; // N1 .. N9 at [1..9]
    std::string BR, UV, P0, P1, P2, P3, P4, P5, P6, D0, D1, D2, D3, DK, AV;
    std::string AllNoi, AllOsg, AllDod;
};

struct PassListsCache {
    // The lists of the parameter object's keyed formulas as they stand.
    const PassLists& of(const frame::ZPbl& ob);

private:
    std::vector<std::string> m_keys, m_formulas;
    bool m_filled = false;
    PassLists m_lists;
};

} // namespace kb::payroll::Internal
