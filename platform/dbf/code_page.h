#pragma once

// Single-byte code pages of DBF text and the code-page mark (header byte 29)
// that names them. Text is decoded to UTF-8 at the field boundary and encoded
// back strictly: a character the code page lacks is refused, never replaced.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dbf/vector_paths.h"

namespace kb::dbf {

enum class Encoding {
    Windows1251, // the system's code page
    Cp866,       // DOS Cyrillic
    Mik,         // the Bulgarian DOS code page of the agencies' programs (no mark of its own)
    Windows1252,
};

namespace CodePageMark {
inline constexpr std::uint8_t None = 0x00;
inline constexpr std::uint8_t Windows1252 = 0x03;
inline constexpr std::uint8_t Dos866 = 0x65;
inline constexpr std::uint8_t Windows1251 = 0xC9;
} // namespace CodePageMark

// The encoding a table's mark stands for. No mark, and a mark of a code page
// not listed above, read as Windows-1251, the system's own.
Encoding encodingForMark(std::uint8_t mark);

// A short name for messages: "1251", "866", "МИК", "1252".
const char* encodingName(Encoding e);

class CodePage {
public:
    static const CodePage& get(Encoding e);

    Encoding encoding() const { return m_encoding; }

    // The UTF-8 form of the bytes, replacing the content of `out` (whose
    // capacity is reused: the bulk readers decode into the same strings).
    void decodeInto(std::string_view bytes, std::string& out) const;
    std::string decode(std::string_view bytes) const;
    // The same for bytes followed by at least ReadSlack more readable bytes
    // (a record in the store's own buffers): read a word at a time, past the
    // end where the text is shorter.
    static constexpr std::size_t ReadSlack = 16;
    void decodePaddedInto(std::string_view bytes, std::string& out) const;
    // The same written at `out`, which has room for decodedRoom(bytes.size())
    // bytes (the longest form and the slack of word stores); returns the
    // length of the text. One pass, for the bulk readers' text buffers.
    // Inline: the bulk readers call it for every text field of every row.
    static constexpr std::size_t decodedRoom(std::size_t n) { return 3 * n + 16; }
    std::size_t decodePaddedTo(std::string_view bytes, char* out) const
    {
        if constexpr (std::endian::native != std::endian::little)
            return decodePaddedToAnyEndian(bytes, out);
        constexpr std::uint64_t High = 0x8080808080808080ull;
        const char* p = bytes.data();
        const std::size_t n = bytes.size();
        char* o = out;
        // Each code's form with one 4-byte store; what follows writes over
        // the rest. Unrolled: a fixed run of stores, no branch per byte.
        const auto put8 = [this, &o](const char* q) {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                const std::uint32_t e = m_utf8[static_cast<unsigned char>(q[k])];
                std::memcpy(o, &e, 4);
                o += e >> 24;
            }
        };
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & High) == 0) {
                std::memcpy(o, &w, 8);
                o += 8;
            } else {
                put8(p + i);
            }
        }
        if (i < n) {
            // The bytes after the whole words (the slack past them is
            // readable), the rest of the word as NULs, which take a byte
            // each and are then dropped.
            const std::size_t tail = n - i;
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            w &= (1ull << (8 * tail)) - 1;
            if ((w & High) == 0) {
                std::memcpy(o, &w, 8);
                o += tail;
            } else {
                char bytes8[8];
                std::memcpy(bytes8, &w, 8);
                put8(bytes8);
                o -= 8 - tail;
            }
        }
        return static_cast<std::size_t>(o - out);
    }

    // decodePaddedTo for the field of `width` bytes at `offset` in each of
    // the `count` records (each followed by ReadSlack readable bytes), the
    // texts one after another from `out`, the length of each into
    // lengths[i]; returns the bytes written. `out` has room for
    // count * decodedRoom(width) + ColumnSlack bytes: whole vectors are
    // stored past the text.
    static constexpr std::size_t ColumnSlack = 64;
    std::size_t decodeColumn(const char* const* recs, std::size_t count, std::size_t offset, std::size_t width,
                             char* out, std::uint32_t* lengths) const;

    struct Encoded {
        enum class Status { Ok, Unencodable, TooLong } status = Status::Ok;
        std::size_t length = 0;   // bytes written (= characters) when Ok
        char32_t badChar = 0;     // the first character the code page lacks
    };
    // Encodes UTF-8 into at most `capacity` bytes at `out`. Invalid UTF-8 is
    // Unencodable (reported as U+FFFD).
    Encoded encode(std::string_view utf8, char* out, std::size_t capacity) const;

private:
    explicit CodePage(Encoding e);
    std::size_t decodePaddedToAnyEndian(std::string_view bytes, char* out) const;
#ifdef KB_WIDE_VECTORS
    KB_WIDE_TARGET std::size_t decodeColumnWide(const char* const* recs, std::size_t count, std::size_t offset,
                                                std::size_t width, char* out, std::uint32_t* lengths) const;
#endif

    // The bytes that the high codes of the word `w` (their high bits in
    // `high`) add to its UTF-8 length.
    std::size_t extraLength(std::uint64_t w, std::uint64_t high) const;

    Encoding m_encoding;
    // The UTF-8 form of every code: its bytes packed little-endian in the
    // low three bytes, its length in the top one (every character of these
    // code pages is in the BMP, so at most 3 bytes).
    std::array<std::uint32_t, 256> m_utf8{};
    // The same for the codes 0x80..0xFF a byte at a time: the first bytes
    // of their forms, then the second ones, then the third ones (0 for a
    // form of two bytes).
    alignas(64) std::array<std::uint8_t, 3 * 128> m_highForms{};
    // Every code 0xC0..0xFF has a UTF-8 form of the same length (the
    // letters of 1251 and 1252): their count gives the length at once.
    bool m_uniformTop = false;
    // Characters to codes: U+0000..U+047F (ASCII, Latin-1, Cyrillic) by
    // index, -1 where the code page lacks one; the rest in the map.
    std::array<std::int16_t, 0x480> m_direct{};
    std::unordered_map<char32_t, std::uint8_t> m_encode;
    // General punctuation and letter-like symbols (U+2000..U+213F: dashes,
    // quotes, €, №) by index, -1 where the code page lacks one.
    std::array<std::int16_t, 0x140> m_punctuation{};
    // The code of the character at `pos` (advanced past it), or -1.
    int codeOf(std::string_view utf8, std::size_t& pos, char32_t& ch) const;
};

} // namespace kb::dbf
