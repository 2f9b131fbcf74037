#pragma once

// Single-byte code pages of DBF text and the code-page mark (header byte 29)
// that names them. Text is decoded to UTF-8 at the field boundary and encoded
// back strictly: a character the code page lacks is refused, never replaced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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

    // Appends the UTF-8 form of the bytes to `out`.
    void decodeAppend(std::string_view bytes, std::string& out) const;
    std::string decode(std::string_view bytes) const;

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

    struct Utf8Form {
        std::array<char, 3> bytes{};
        std::uint8_t length = 0;
    };
    Encoding m_encoding;
    std::array<Utf8Form, 128> m_high{};                 // codes 0x80..0xFF
    std::unordered_map<char32_t, std::uint8_t> m_encode; // non-ASCII characters
};

} // namespace kb::dbf
