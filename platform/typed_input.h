#pragma once

// What a user types into an amount or a date box, read by one rule for every
// box of the program. A text that is not an amount or a date of the calendar
// is refused with a message naming the box; it is never read as 0 or as the
// empty date.

#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace kb::typed {

// An amount as accountants type it: "2500", "2500.00", "2500,00",
// "2 500,00", "2.500,00", "2,500.00", with a leading minus or plus. A point
// or a comma that stands once, with no other separator, is the decimal
// separator; where both stand, the last one is. Thousands are groups of
// three digits separated by blanks (also no-break ones) or by the separator
// that is not the decimal one. A text with more decimals than the box keeps
// ("2,500" in a box of two decimals) is refused rather than guessed. An
// empty or blank text is 0.
std::optional<double> parseAmount(std::string_view typed, int decimals);

// A date as "dd.mm.yyyy" (day and month of one or two digits; '/' and '-'
// also separate). A text of blanks, points and the input mask's '_' alone is
// the empty date; a day that the month does not have gives nothing.
std::optional<Date> parseDate(std::string_view typed);

// The refusals, in the user's words; `box` is the box's caption as the page
// shows it (a trailing ':' is dropped).
std::string amountRefusal(std::string_view box, std::string_view typed, int decimals);
std::string dateRefusal(std::string_view box, std::string_view typed);

} // namespace kb::typed
