#pragma once

// Text in memory is UTF-8. Tables and the agencies' files use Windows-1251,
// the older DOS programs of both agencies the Bulgarian MIK code page; the
// conversions here are the only place where those byte forms meet UTF-8.
// Widths, padding and cutting count characters (code points), never bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kb::text {

// Windows-1251 bytes to UTF-8. Every one of the 256 codes maps to a character;
// 0x98, which the published table leaves unassigned, maps to U+0098 so that
// every byte survives a round trip.
std::string cp1251ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1251. A character the code page lacks becomes `replacement`.
std::string utf8ToCp1251(std::string_view utf8, char replacement = '?');

// UTF-8 to Windows-1251, or nothing when a character has no Windows-1251 code
// (or the input is not valid UTF-8). Writers that must not lose text use this.
std::optional<std::string> tryUtf8ToCp1251(std::string_view utf8);

// True when every character of the text has a Windows-1251 code.
bool fitsCp1251(std::string_view utf8);

// MIK: the Cyrillic letters А..я stand at 128..191, 64 below Windows-1251;
// every other code is kept as it is. Decoding reads codes 128..191 as
// letters and every other code as Windows-1251; encoding writes the letters
// at 128..191, ASCII as it is and `replacement` for anything else.
std::string mikToUtf8(std::string_view bytes);
std::string utf8ToMik(std::string_view utf8, char replacement = '?');

// Byte-level moves between the two code pages, one code at a time; the length
// is unchanged and they never fail. They are inverse only for letters and ASCII.
std::string cp1251BytesToMik(std::string_view bytes);
std::string mikBytesToCp1251(std::string_view bytes);

// The number of characters of a UTF-8 text. Invalid bytes count one each.
std::size_t width(std::string_view utf8);

// The first / last `n` characters, and `n` characters from the 0-based character
// position `start` (fewer where the text is shorter).
std::string left(std::string_view utf8, std::size_t n);
std::string right(std::string_view utf8, std::size_t n);
std::string substr(std::string_view utf8, std::size_t start, std::size_t n = std::string_view::npos);

// Pad with `fill` to `n` characters, or cut to `n` characters when longer:
// padRight keeps the text at the left (xBase PADR), padLeft at the right (PADL),
// padCenter in the middle (PADC).
std::string padRight(std::string_view utf8, std::size_t n, char fill = ' ');
std::string padLeft(std::string_view utf8, std::size_t n, char fill = ' ');
std::string padCenter(std::string_view utf8, std::size_t n, char fill = ' ');

// Blanks (only ' ') removed from the ends.
std::string_view trimRight(std::string_view s);
std::string_view trimLeft(std::string_view s);
std::string_view trim(std::string_view s);

// Case mapping for ASCII and the Cyrillic letters (including Ё/ё and the other
// letters of Windows-1251); every other character is kept.
std::string toUpper(std::string_view utf8);
std::string toLower(std::string_view utf8);

// Case-insensitive equality in the sense of toUpper.
bool equalsNoCase(std::string_view a, std::string_view b);

// Decode one code point at byte offset `pos`; advances `pos`. Invalid bytes
// give U+FFFD and advance by one.
char32_t decodeAt(std::string_view utf8, std::size_t& pos);
void appendUtf8(std::string& out, char32_t cp);

} // namespace kb::text
