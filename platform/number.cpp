#include "platform/number.h"

#include <cmath>
#include <cstdio>

namespace kb {

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Binary noise: 1.005 is stored as 1.00499999999999989..., whose scaled
    // value lies within a few ulps of the half. Nudge by a relative epsilon
    // before rounding so that the decimal half is honoured.
    const double nudge = std::fabs(scaled) * 1e-12 + 1e-9;
    const double r = scaled >= 0 ? std::floor(scaled + 0.5 + nudge) : -std::floor(-scaled + 0.5 + nudge);
    const double result = r / scale;
    return result == 0.0 ? 0.0 : result; // no negative zero
}

std::optional<std::string> formatFixed(double value, int width, int decimals)
{
    if (!std::isfinite(value) || width <= 0 || decimals < 0)
        return std::nullopt;
    const double r = roundHalfAway(value, decimals);
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, r);
    if (n < 0 || n > width)
        return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

} // namespace kb
