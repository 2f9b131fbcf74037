#include "frame/iban.h"

#include <algorithm>
#include <string>

#include "frame/prompter.h"
#include "platform/text.h"

namespace kb::frame {

std::string_view ibanFault(std::string_view account)
{
    const std::string_view iban = text::trim(account);
    // The check number of characters 3 and 4: a leading blank skipped, the
    // digits up to the first other character; none gives 0.
    int given = 0;
    {
        std::string_view digits = iban.substr(std::min<std::size_t>(2, iban.size()), 2);
        if (!digits.empty() && digits[0] == ' ')
            digits.remove_prefix(1);
        for (char c : digits) {
            if (c < '0' || c > '9')
                break;
            given = given * 10 + (c - '0');
        }
    }
    // Characters, not bytes: a Cyrillic letter typed for a Latin one is a
    // wrong character, not a wrong length.
    if (text::width(iban) != 22)
        return MsgIbanLength;
    // Characters 5 to 22, the country, then "00" for the check digits; a
    // letter counts as its two digits 10..35.
    const std::string moved = std::string(iban.substr(4)) + std::string(iban.substr(0, 2)) + "00";
    int rest = 0;
    for (char c : moved) {
        if (c >= '0' && c <= '9')
            rest = (rest * 10 + (c - '0')) % 97;
        else if (c >= 'A' && c <= 'Z')
            rest = (rest * 100 + (c - 'A' + 10)) % 97;
        else
            return MsgIbanChars;
    }
    return 98 - rest == given ? std::string_view() : MsgIbanWrong;
}

bool Iban_97(std::string_view iban, Prompter* prompter, bool quiet)
{
    const std::string_view fault = ibanFault(iban);
    if (fault.empty())
        return true;
    if (!quiet && prompter)
        prompter->message(fault, Icon::Stop, TitleIbanError);
    return false;
}

int bankCodeFit(std::string_view bKod, std::string_view iban)
{
    const std::string_view code = text::trimRight(bKod);
    if (iban.size() < 8 || code.empty())
        return 0;
    if (iban.size() >= 12 && code == iban.substr(4, 8))
        return 2;
    return code == iban.substr(4, 4) ? 1 : 0;
}

} // namespace kb::frame
