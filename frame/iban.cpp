#include "frame/iban.h"

#include <string>

#include "frame/prompter.h"

namespace kb::frame {

std::string_view ibanFault(std::string_view iban)
{
    if (iban.size() != 22)
        return MsgIbanLength;
    for (char c : iban)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return MsgIbanChars;
    // The country and check digits move to the end; letters count as 10..35.
    const std::string moved = std::string(iban.substr(4)) + std::string(iban.substr(0, 4));
    int rest = 0;
    for (char c : moved) {
        const int v = c <= '9' ? c - '0' : c - 'A' + 10;
        rest = v >= 10 ? (rest * 100 + v) % 97 : (rest * 10 + v) % 97;
    }
    return rest == 1 ? std::string_view() : MsgIbanWrong;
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

} // namespace kb::frame
