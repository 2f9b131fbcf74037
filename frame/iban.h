#pragma once

// The check of a Bulgarian IBAN (ISO 13616, 22 characters), as the bank
// files and the firm's tax account box use it.

#include <string_view>

namespace kb::frame {

class Prompter;

inline constexpr std::string_view MsgIbanLength =
    "Грешно зададена сметка. IBAN - сметката за България се състои от 22 знака!";
inline constexpr std::string_view MsgIbanChars =
    "IBAN - сметката мохе да съдържа главни букви на латиница (A - Z) и цифри (0 - 9).";
inline constexpr std::string_view MsgIbanWrong = "Грешно въведена IBAN - сметка!";
inline constexpr std::string_view TitleIbanError = "ГРЕШКА";

// The message of the first fault of `iban`; empty when it is a valid IBAN.
std::string_view ibanFault(std::string_view iban);

// True when `iban` is valid; otherwise, unless `quiet`, shows the fault
// (stop icon, title "ГРЕШКА") first.
bool Iban_97(std::string_view iban, Prompter* prompter, bool quiet = false);

// How well a bank code B_Kod of Bank_Kod (blanks at its end ignored) names
// the bank of `iban`: 2 when it is the IBAN's characters 5 to 12 (bank and
// branch), 1 when it is characters 5 to 8 alone (the bank's own row, which
// serves every branch without a row of its own), 0 otherwise. A look-up takes
// the row of the highest fit, so any branch of a listed bank finds its bank.
int bankCodeFit(std::string_view bKod, std::string_view iban);

} // namespace kb::frame
