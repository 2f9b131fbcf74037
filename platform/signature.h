#pragma once

// Detached Ed25519 signatures (libsodium) of files fetched from the maker's
// site: a file is used only when its signature holds under the maker's
// public key. The key is an argument, so tests sign with a pair of their own.

#include <filesystem>
#include <string_view>

namespace kb::signature {

// True when `signature` holds the 64-byte detached signature of the whole of
// `file` under `publicKeyHex` (64 hexadecimal digits). A missing or unreadable
// file, a signature of another size or a key that is not one: false.
bool verifyDetached(const std::filesystem::path& file, const std::filesystem::path& signature,
                    std::string_view publicKeyHex);

} // namespace kb::signature
