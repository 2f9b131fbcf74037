/*
 * Reads a file and its signature whole into memory and has libsodium check them under a key given
 * as hexadecimal text. A failure at any step gives the same false, without a reason.
 */
#include "platform/signature.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kb::signature {

namespace {

std::optional<std::string> readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        return std::nullopt;
    return data;
}

} // namespace

bool verifyDetached(const std::filesystem::path& file, const std::filesystem::path& signature,
                    std::string_view publicKeyHex)
{
    // A repeated call returns 1, not an error, so only a negative result counts.
    if (sodium_init() < 0)
        return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    std::size_t keyLen = 0;
    // Too few digits still decode: 62 give 31 bytes, which only the length test refuses.
    if (sodium_hex2bin(key, sizeof key, publicKeyHex.data(), publicKeyHex.size(), nullptr, &keyLen, nullptr) != 0 ||
        keyLen != sizeof key)
        return false;
    const std::optional<std::string> sig = readAll(signature);
    const std::optional<std::string> data = readAll(file);
    // The check below reads crypto_sign_BYTES from the signature without being told its length.
    if (!sig || !data || sig->size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                       reinterpret_cast<const unsigned char*>(data->data()), data->size(), key) == 0;
}

} // namespace kb::signature
