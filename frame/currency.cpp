/*
 * Picks the currency of a period and turns leva into euro. The month and date lookups both come
 * down to year * 12 + month, so a single comparison draws the line: December 2025 is 24312 and
 * gives leva, January 2026 is 24313 and gives euro.
 */
#include "frame/currency.h"

#include <cmath>

#include "platform/number.h"

namespace kb::frame {

namespace {

constexpr Currency Leva{"BGN", "лв.", "лв.", "лв.", "ст.", "ст.", false};
constexpr Currency Euro{"EUR", "евро", " евро", "евро", "евроцента", "евроцент", true};

} // namespace

const Currency& currencyOfPeriod(int period)
{
    return period >= FirstEuroPeriod ? Euro : Leva;
}

const Currency& currencyOf(int year, int month)
{
    return currencyOfPeriod(year * 12 + month);
}

const Currency& currencyOf(const Date& day)
{
    const Date d = day.isEmpty() ? Date::today() : day;
    return currencyOf(d.year(), static_cast<int>(d.month()));
}

double levaToEuro(double leva, EuroRounding rounding, int decimals)
{
    const double euro = leva / LevaPerEuro;
    if (rounding == EuroRounding::General || !std::isfinite(euro))
        return roundHalfAway(euro, decimals);
    // The digit after the last kept one, with the binary noise of the
    // division taken off first (a rate of 1.95583 gives no exact quotients).
    const double magnitude = std::fabs(euro);
    // For 2000 leva the quotient is 1022.58376...: next is 1022583, kept is 102258, the last digit
    // 3 is above 0, so the result is 1022.59. A fourth decimal alone does not raise the cent.
    const double next = std::floor(roundHalfAway(magnitude, decimals + 6) * std::pow(10.0, decimals + 1));
    const double kept = std::floor(next / 10);
    const double up = std::fmod(next, 10) > 0 ? kept + 1 : kept;
    const double out = up / std::pow(10.0, decimals);
    return std::signbit(euro) ? -out : out;
}

double amountForPeriod(double amount, int from, int to, int decimals)
{
    if (!currencyOfPeriod(from).isEuro() && currencyOfPeriod(to).isEuro())
        return levaToEuro(amount, EuroRounding::General, decimals);
    return amount;
}

} // namespace kb::frame
