#pragma once

// Conversions between numbers and texts as the xBase functions make them.

#include <string>
#include <string_view>

#include "data/value.h"

namespace kb::expr {

// STR(): right-aligned in `width` characters with `decimals` decimals, rounded
// half away from zero; decimals are dropped as far as needed to fit, and a
// number whose whole part does not fit gives `width` asterisks.
std::string strNumber(double n, int width, int decimals);

// VAL(): the number at the start of the text (after blanks): sign, digits,
// decimal point, exponent; 0 when there is none.
double valText(std::string_view s);

// TRANSFORM() without a picture: numbers in their shortest form (12.5, 3),
// dates as dd.mm.yyyy (blank date "  .  .    "), .T./.F., .NULL., texts as they are.
std::string plainText(const data::Value& v);

// TRANSFORM() with a picture: function codes after '@' (! upper case, Z blank
// when zero, B left-aligned, L leading zeros, R literals inserted, T trimmed)
// and a template (9 # digit positions, '.' the decimal point, ',' a group
// separator, X A N ! character positions, anything else literal). A number
// too wide for its template gives asterisks.
std::string transformValue(const data::Value& v, std::string_view picture);

// DTOC(): dd.mm.yyyy, or "  .  .    " for the empty date.
std::string dateText(const kb::Date& d);

} // namespace kb::expr
