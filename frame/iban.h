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

} // namespace kb::frame
