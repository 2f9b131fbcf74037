#pragma once

// The account routines of the bank files besides the check itself
// (frame/iban.h): an account in groups of four for printed texts, and the
// stored-expression procedures Iban_97 and Iban_4.

#include <string>
#include <string_view>

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

// Characters 1-4, 5-8, 9-12, 13-16 and 17-20, then the last two, joined by
// single blanks (27 characters for a 22-character account). Not trimmed.
std::string Iban_4(std::string_view iban);

// Iban_97(cIban[, lQuiet]) (any second argument silences its messages) and
// Iban_4(cIban) for stored expressions; once per context.
void registerPaymentProcedures(frame::ZFormc& z);

} // namespace kb::payments
