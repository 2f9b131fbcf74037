#pragma once

// The funds of zFondove (held as oFnd) with three levels of sums per fund:
// the current person's month (fndS), a group (ObS) and a whole run (ObSN).
// A fund's key is Vid + Kod: '0' and the accrual kind's fund code, or '1'
// and the deduction kind's.
//
// A run over persons calls NulObN before it starts and NulObS at each group
// break; per person the monthly computation refills the person sums
// (NulSUM, NatrSUM) and the run adds them up with NatrObS.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/expr/object.h"
#include "data/record.h"

namespace kb::calendar {

class Fondove {
public:
    // Reads zFondove of the firm folder sorted by Vid (rows of one Vid keep
    // their stored order), every sum 0. Throws kb::dbf::DbfError when the
    // table cannot be read (nothing changed then).
    void Init(const std::filesystem::path& firmFolder);
    void load(const std::vector<data::Record>& rows);

    void NulSUM();
    void NulObS();
    void NulObN(); // the run sums, then the group sums
    // Adds to the person sum of the fund. std::invalid_argument naming the
    // key when no fund has it: an amount is never dropped unseen.
    void NatrSUM(std::string_view key, double amount);
    void NatrObS();
    // The person sum of the fund; 0 for a key that no fund has (nothing can
    // have been added to it).
    double RetSUM(std::string_view key) const;

    // The 0-based index of the first fund with the key (trailing blanks
    // aside); nothing when none.
    std::optional<std::size_t> indexOf(std::string_view key) const;

    std::vector<std::string> fndK; // fund key, 3 characters; replaced whole, never edited in place
    std::vector<std::string> fndI; // name
    std::vector<double> fndS;      // person sums
    std::vector<double> ObS;       // group sums
    std::vector<double> ObSN;      // run sums
    int Br = 0;

private:
    // The keys as integers, sorted, with the index of the first fund of each:
    // rebuilt when fndK is another vector, and each hit checked against it.
    void indexKeys() const;
    mutable std::vector<std::pair<std::uint64_t, std::size_t>> m_keyIndex;
    mutable const std::string* m_keyData = nullptr;
    mutable std::size_t m_keyCount = 0;
};

// Fondove's members for stored expressions: Br, and by 1-based index
// fndK(i), fndI(i), fndS(i), ObS(i), ObSN(i); the methods NulSUM, NulObS,
// NulObN, NatrSUM(key, amount), NatrObS, RetSUM(key).
const expr::Members& fondoveMembers();

// Adds oFnd to zFormc's members for stored expressions (once per run).
void registerFunds();

} // namespace kb::calendar
