// The demo user's password and the checks of the demo's personal numbers and
// accounts (demo_build.h).

#include "Empty/tool/demo_build.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/date.h"

namespace kb::tmpl {

namespace {

constexpr std::string_view PasswordAlphabet = "23456789abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";

} // namespace

std::string generatePassword()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure and repeated calls are harmless.
    if (sodium_init() < 0)
        throw DemoError("генераторът на случайни числа не може да се стартира");
    std::string out;
    // randombytes_uniform excludes its upper bound, so the index stays inside the alphabet, and it
    // draws without the bias of a plain modulo.
    for (int i = 0; i < GeneratedPasswordLength; ++i)
        out += PasswordAlphabet[randombytes_uniform(static_cast<std::uint32_t>(PasswordAlphabet.size()))];
    return out;
}

std::string passwordProblem(std::string_view password)
{
    if (password.empty())
        return "паролата е празна";
    if (password.front() == ' ' || password.back() == ' ')
        return "паролата започва или завършва с интервал";
    // Without the cast, the UTF-8 bytes of Cyrillic letters would be negative where char is
    // signed, and would count as control characters.
    if (std::any_of(password.begin(), password.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "паролата съдържа управляващ знак";
    return {};
}

std::string demoPassword(const char* fromEnvironment)
{
    // Only null leads to a generated password; a variable set to an empty string counts as given
    // and is refused below.
    if (!fromEnvironment)
        return generatePassword();
    const std::string given(fromEnvironment);
    if (const std::string why = passwordProblem(given); !why.empty())
        throw DemoError(std::string(DemoPasswordVariable) + ": " + why);
    return given;
}

bool egnValid(std::string_view egn)
{
    if (egn.size() != 10 || !std::all_of(egn.begin(), egn.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto digit = [&](std::size_t i) { return egn[i] - '0'; };
    constexpr std::array<int, 9> Weights{2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (std::size_t i = 0; i < Weights.size(); ++i)
        sum += digit(i) * Weights[i];
    // For 0041010002 the sum is 32 + 5 + 9 = 46, and 46 % 11 = 2 matches the last digit.
    if (digit(9) != sum % 11 % 10)
        return false;
    int year = 1900 + digit(0) * 10 + digit(1);
    int month = digit(2) * 10 + digit(3);
    // The test for 40 must come first, as such months also exceed 20: 41 means January 2000, not
    // month 21 of the 1800s.
    if (month > 40) {
        year += 100;
        month -= 40;
    } else if (month > 20) {
        year -= 100;
        month -= 20;
    }
    return month >= 1 && month <= 12 &&
           Date::fromYmd(year, static_cast<unsigned>(month), static_cast<unsigned>(digit(4) * 10 + digit(5)))
               .has_value();
}

bool ibanValid(std::string_view iban)
{
    if (iban.size() < 15 || iban.size() > 34)
        return false;
    const std::string moved = std::string(iban.substr(4)) + std::string(iban.substr(0, 4));
    int rest = 0;
    // Reducing at each character keeps the value below 9700, so int suffices. A letter stands for
    // two digits (A = 10, Z = 35), hence the factor 100; lower case and blanks are refused.
    for (char c : moved) {
        if (c >= '0' && c <= '9')
            rest = (rest * 10 + (c - '0')) % 97;
        else if (c >= 'A' && c <= 'Z')
            rest = (rest * 100 + (c - 'A' + 10)) % 97;
        else
            return false;
    }
    return rest == 1;
}

} // namespace kb::tmpl
