#pragma once

// Short codes and keys (up to 7 characters) packed into one integer, for the
// open-addressed lookups of the kinds' codes and of the keyed formulas' keys.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kb::frame {

inline constexpr std::size_t MaxPackedCode = 7;

// The code's bytes with its length in the top byte: never 0 for a code of at
// least one character, so that 0 can mark a free slot.
inline std::uint64_t packCode(std::string_view code)
{
    std::uint64_t packed = static_cast<std::uint64_t>(code.size()) << 56;
    for (std::size_t i = 0; i < code.size(); ++i)
        packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return packed;
}

// The first slot to look at in a table of mask + 1 slots (a power of two).
inline std::size_t packedSlot(std::uint64_t packed, std::size_t mask)
{
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

} // namespace kb::frame
