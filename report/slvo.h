#pragma once

// Amounts in Bulgarian words for documents: "сто двадесет и един лв. и 50 ст.",
// from 2026 "сто двадесет и едно евро и 50 евроцента".

#include <string>
#include <string_view>

#include "frame/currency.h"

namespace kb::report {

enum class Gender { Masculine = 1, Feminine = 2, Neuter = 3 };

// The words of a two-character number "00".."99" in a gender; "00" gives none.
std::string s2(std::string_view chs, Gender rod);

// The amount in words in the currency's words: its unit word after the whole
// units (counted in its gender), its cents word after the cents. The amount is
// taken in whole cents (rounded half away from zero), so 0.29 reads
// "нула лв. и 29 ст." and 1.999 reads "два лв."; an amount between -1 and 0
// reads "минус нула лв. и NN ст.".
std::string Slvo(double chis, const frame::Currency& currency);
// The same in the currency of the period (month 1..12 of the year) the amount belongs to.
std::string Slvo(double chis, int year, int month);

} // namespace kb::report
