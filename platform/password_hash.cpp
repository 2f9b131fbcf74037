#include "platform/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace kb::platform {

namespace {

void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("Не може да се инициализира криптографската библиотека.");
}

constexpr std::string_view Prefix = "$argon2id$";

} // namespace

std::string hashPassword(std::string_view password)
{
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("Недостатъчно памет за изчисляване на паролата.");
    return out;
}

bool isPasswordHash(std::string_view stored)
{
    return stored.substr(0, Prefix.size()) == Prefix;
}

bool verifyPassword(std::string_view stored, std::string_view password)
{
    if (!isPasswordHash(stored))
        return false;
    initSodium();
    const std::string s(stored);
    return crypto_pwhash_str_verify(s.c_str(), password.data(), password.size()) == 0;
}

bool equalConstantTime(std::string_view a, std::string_view b)
{
    // Compare over the longer length so the time does not reveal a prefix.
    const std::size_t n = std::max(a.size(), b.size());
    unsigned char diff = static_cast<unsigned char>(a.size() != b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

} // namespace kb::platform
