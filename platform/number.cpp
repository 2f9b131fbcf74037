#include "platform/number.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace kb {

namespace {

double powerOfTen(int decimals)
{
    static const std::array<double, 23> table = [] {
        std::array<double, 23> t{};
        double p = 1.0;
        for (auto& v : t) {
            v = p;
            p *= 10.0;
        }
        return t;
    }();
    if (decimals >= 0 && decimals < static_cast<int>(table.size()))
        return table[static_cast<std::size_t>(decimals)];
    return std::pow(10.0, decimals);
}

} // namespace

double roundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    const double scale = powerOfTen(decimals);
    const double scaled = value * scale;
    // Binary noise: 1.005 is stored as 1.00499999999999989..., whose scaled
    // value lies a few ulps below the half. Nudge by a few ulps of the scaled
    // value before rounding, so that the decimal half is honoured while a
    // value genuinely below the half (1.0049999) still rounds down, at any
    // magnitude.
    const double nudge = std::fabs(scaled) * 8 * DBL_EPSILON;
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
