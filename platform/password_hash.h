#pragma once

// One-way password hashes (Argon2id, libsodium's string form "$argon2id$...")
// for the users table. Verification is constant-time inside libsodium.

#include <string>
#include <string_view>

namespace kb::platform {

// A new hash of the password, with a fresh salt. Interactive cost limits:
// a login must not take seconds on an accountant's desktop.
std::string hashPassword(std::string_view password);

// True when `stored` is a hash made by hashPassword.
bool isPasswordHash(std::string_view stored);

// True when the password matches the hash; false for anything that is not a hash.
bool verifyPassword(std::string_view stored, std::string_view password);

// Constant-time equality of two texts (for legacy plain values accepted once).
bool equalConstantTime(std::string_view a, std::string_view b);

} // namespace kb::platform
