#pragma once

// Amounts in Bulgarian words for documents: "сто двадесет и един лв. и 50 ст.".

#include <string>
#include <string_view>

namespace kb::report {

enum class Gender { Masculine = 1, Feminine = 2 };

// The words of a two-character number "00".."99" in a gender; "00" gives none.
std::string s2(std::string_view chs, Gender rod);

// The amount in words, the currency word after the leva and the cents word
// after the cents. The amount is taken in whole stotinki (rounded half away
// from zero), so 0.29 reads "нула лв. и 29 ст." and 1.999 reads "два лв.";
// an amount between -1 and 0 reads "минус нула лв. и NN ст.".
std::string Slvo(double chis, std::string_view valuta, std::string_view val01);

} // namespace kb::report
