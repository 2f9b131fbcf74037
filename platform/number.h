#pragma once

// Amounts are doubles; this is the one rounding of the system: half away from
// zero after removing binary noise, as the xBase ROUND does
// (1.005 -> 1.01, 2.675 -> 2.68, -2.5 -> -3).

#include <optional>
#include <string>

namespace kb {

double roundHalfAway(double value, int decimals);

// The value as a right-aligned text of exactly `width` characters with
// `decimals` decimals (rounded as above), or nothing when it does not fit:
// a number is never cut and never written as asterisks.
std::optional<std::string> formatFixed(double value, int width, int decimals);

} // namespace kb
