#pragma once

// The currency of a period, and the conversion of leva into euro.
//
// A period's amounts are in the currency official in it: leva up to December
// 2025, euro from January 2026. A payment is in the currency of its payment
// date, whatever month it pays. Every output that names a currency (a label
// after an amount, amounts in words, a bank file's currency code) takes it
// from here, never from a year compared inline.
//
// The conversion divides by the fixed rate 1.95583 (no shortened rate) and
// rounds to the cent: pay of a person (salaries, accruals, anything the
// employee is paid) is rounded up whenever the third decimal is above 0, in
// favour of the recipient (2000.00 -> 1022.59); every other amount half up at
// the third decimal (900.00 -> 460.16 by the general rule).

#include <string_view>

#include "platform/date.h"

namespace kb::frame {

struct Currency {
    std::string_view code;      // ISO 4217, as bank and agency files carry it: "BGN", "EUR"
    std::string_view label;     // after an amount in a document: "лв.", "евро"
    std::string_view glued;     // after an amount written with no blank (messages): "лв.", " евро"
    std::string_view unitWord;  // amounts in words, after the whole units: "лв.", "евро"
    std::string_view centsWord; // after a count of cents: "ст.", "евроцента"
    std::string_view centWord;  // after a count ending in one (1, 21, ...): "ст.", "евроцент"
    bool neuterUnit = false;    // "едно евро", "две евро"; leva count masculine ("един лв.")

    bool isEuro() const { return code == "EUR"; }
    friend bool operator==(const Currency& a, const Currency& b) { return a.code == b.code; }
};

inline constexpr double LevaPerEuro = 1.95583;

// The first period of the euro, as year * 12 + month.
inline constexpr int FirstEuroPeriod = 2026 * 12 + 1;

// The currency of the month (1..12) of the year.
const Currency& currencyOf(int year, int month);
// The currency of the period year * 12 + month.
const Currency& currencyOfPeriod(int period);
// The currency of the day (a payment date); the empty date counts as today.
const Currency& currencyOf(const Date& day);

enum class EuroRounding {
    General, // half up at the third decimal
    Pay,     // up to the cent whenever the third decimal is above 0
};

// A leva amount in euro, rounded to `decimals` (2 for amounts; a rate of more
// decimals keeps its own) by the rule.
double levaToEuro(double leva, EuroRounding rounding = EuroRounding::General, int decimals = 2);

// An amount stored in the period `from` as read by a computation of the
// period `to`: converted with the general rule when `from` was in leva and
// `to` is in euro, otherwise as stored.
double amountForPeriod(double amount, int from, int to, int decimals = 2);

} // namespace kb::frame
