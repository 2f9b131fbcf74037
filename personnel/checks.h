#pragma once

// Small pure checks about persons that the person page, the notifications,
// the month closing and the documents call: the check digit of the personal
// number, the sex and the birth period read from it, the form of an e-mail
// address and the re-hire within two months. No state, no table.

#include <string_view>

#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

// The check digit of a personal number: characters 1 to 9 weighted 2, 4, 8,
// 5, 10, 9, 7, 3, 6 (a non-digit counts 0), the sum modulo 11 with 10 taken
// as 0, compared with the last character. The length is not tested: the
// callers test for exactly ten characters (an empty text passes here).
bool ValEgn(std::string_view cEgn);

// The form of an e-mail address (without a password part), surrounding
// blanks removed: exactly one '@', neither end '@', '.', '_' or '-', only
// Latin letters, digits, '_', '-', '.', '@' and (in the local part) '+', and
// an ending after the last '.' of 2 to 63 letters.
bool ValidMail(std::string_view cAddress);

// A re-hire in the same or the following month: both dates set, the hire
// after the leaving and their month indexes less than 2 apart.
bool Nap_Post_2(const Date& dHire, const Date& dLeave);

// The ninth character of a ten-character number even: male.
bool maleByNumber(std::string_view egn);

// Born after 1959: for a foreigner the entered birth date's year; otherwise
// the first two digits above 59, or the month field (third and fourth
// digits) above 12, which marks a birth in 2000 or later.
bool bornAfter1959(std::string_view egn, bool foreigner, const Date& birthDate);

// Registers ValEgn, ValidMail and Nap_Post_2 with the context's expression
// host (once per context).
void registerPersonnel(frame::ZFormc& z);

} // namespace kb::personnel
