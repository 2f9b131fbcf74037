/*
 * Converts text between UTF-8, Windows-1251 and MIK bytes, and measures, cuts, pads and compares
 * UTF-8 by characters. Everything that reads UTF-8 rests on decodeAt, which moves a byte position
 * forward by at least one even on invalid input, so the loops here end; appendUtf8 is its
 * counterpart for writing. Cutting and padding turn a character count into a byte offset through
 * offsetOf, with a fast path for runs of ASCII. The only shared state is a reverse lookup table,
 * built on first use and then only read.
 */
#include "platform/text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace kb::text {

namespace {

// Windows-1251 codes 0x80..0xBF; the letters 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char32_t, 64> HighCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t cp1251Char(unsigned char c)
{
    if (c < 0x80)
        return c;
    if (c >= 0xC0)
        return 0x0410 + (c - 0xC0);
    // The two tests above leave 0x80..0xBF, so the index stays within 0..63.
    return HighCp1251[c - 0x80];
}

const std::unordered_map<char32_t, unsigned char>& reverseHigh()
{
    // A function-local static: the language runs the initialiser once, on the first call, even
    // when threads arrive together.
    static const std::unordered_map<char32_t, unsigned char> map = [] {
        std::unordered_map<char32_t, unsigned char> m;
        for (int i = 0; i < 64; ++i)
            m.emplace(HighCp1251[i], static_cast<unsigned char>(0x80 + i));
        return m;
    }();
    return map;
}

// The Windows-1251 code of a character, or -1.
int cp1251Code(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    // The letters are one unbroken run in both codings, so arithmetic serves: U+0430 gives 0xC0 +
    // 0x20 = 0xE0. The map is needed only for the 64 irregular codes.
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    const auto& m = reverseHigh();
    auto it = m.find(cp);
    return it == m.end() ? -1 : it->second;
}

// Capitals lie 32 below the small letters in the basic alphabet but 80 below in the extended
// block: U+0451 goes to U+0401. U+0491 and U+0490 are neighbours and need a case of their own.
// lowerOf mirrors these ranges, and a change to one must be made in the other.
char32_t upperOf(char32_t cp)
{
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if (cp >= 0x0430 && cp <= 0x044F)
        return cp - 32;
    if (cp >= 0x0450 && cp <= 0x045F)
        return cp - 80;
    if (cp == 0x0491)
        return 0x0490;
    return cp;
}

char32_t lowerOf(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp >= 0x0410 && cp <= 0x042F)
        return cp + 32;
    if (cp >= 0x0400 && cp <= 0x040F)
        return cp + 80;
    if (cp == 0x0490)
        return 0x0491;
    return cp;
}

// Byte offset of the character with 0-based index `n` (or the end).
// Eight bytes at `pos` that are all below 0x80: eight characters of one byte.
bool asciiWord(std::string_view s, std::size_t pos)
{
    std::uint64_t w;
    // memcpy, since `pos` need not be aligned for a 64-bit read. The caller must make sure that
    // eight bytes remain.
    std::memcpy(&w, s.data() + pos, 8);
    return (w & 0x8080808080808080ULL) == 0;
}

// Gives the byte offset after `n` characters, or s.size() when the text is shorter, so the result
// can be passed to substr without throwing. With n = 10 on twelve ASCII letters, one step of eight
// leaves n = 2 and two decodes end at offset 10.
std::size_t offsetOf(std::string_view s, std::size_t n)
{
    std::size_t pos = 0;
    while (n >= 8 && pos + 8 <= s.size() && asciiWord(s, pos)) {
        pos += 8;
        n -= 8;
    }
    while (n > 0 && pos < s.size()) {
        decodeAt(s, pos);
        --n;
    }
    return pos;
}

template <typename Fn>
std::string mapChars(std::string_view s, Fn fn)
{
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    // An invalid byte comes out as U+FFFD, which takes three bytes, so the result can be longer
    // than the input.
    while (pos < s.size())
        appendUtf8(out, fn(decodeAt(s, pos)));
    return out;
}

} // namespace

// Requires pos < s.size(); callers test this before each call. The lead byte gives the length and
// the top bits, and each following byte adds six: D0 B0 gives 0x10, then (0x10 << 6) | 0x30 =
// U+0430.
char32_t decodeAt(std::string_view s, std::size_t& pos)
{
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text. Only the lead byte is consumed, so E2 82 at the
    // end yields two U+FFFD.
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            // Skips the lead byte alone, so the byte that broke the sequence is read again: D0 41
            // gives U+FFFD and then 'A'.
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

// Picks the shortest form for the value: U+20AC needs three bytes and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string cp1251ToUtf8(std::string_view bytes)
{
    std::string out;
    // Two bytes suit a Cyrillic letter; some signs, such as U+20AC, take three, and then the
    // string grows by itself.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80)
            out.push_back(c);
        else
            appendUtf8(out, cp1251Char(u));
    }
    return out;
}

std::optional<std::string> tryUtf8ToCp1251(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t cp = decodeAt(utf8, pos);
        const int code = cp1251Code(cp);
        // One character without a code drops the whole result, so a caller never receives part of
        // a text.
        if (code < 0 || (cp == 0xFFFD && pos == start + 1))
            return std::nullopt;
        out.push_back(static_cast<char>(code));
    }
    return out;
}

std::string utf8ToCp1251(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        const int code = cp1251Code(decodeAt(utf8, pos));
        out.push_back(code < 0 ? replacement : static_cast<char>(code));
    }
    return out;
}

bool fitsCp1251(std::string_view utf8)
{
    return tryUtf8ToCp1251(utf8).has_value();
}

std::string cp1251BytesToMik(std::string_view bytes)
{
    std::string out(bytes);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Only the letters move: 192 becomes 128. Codes 128..191 stay, so 128 and 192 both end as
        // 128 and the step cannot be undone for them.
        if (u > 191)
            c = static_cast<char>(u - 64);
    }
    return out;
}

std::string mikBytesToCp1251(std::string_view bytes)
{
    std::string out(bytes);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 128 && u <= 191)
            c = static_cast<char>(u + 64);
    }
    return out;
}

std::string mikToUtf8(std::string_view bytes)
{
    // Codes 192..255 are left alone by the first step and also read as letters, so bytes 128 and
    // 192 both decode to U+0410; utf8ToMik writes that letter as 128.
    return cp1251ToUtf8(mikBytesToCp1251(bytes));
}

std::string utf8ToMik(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = decodeAt(utf8, pos);
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp >= 0x0410 && cp <= 0x044F)
            out.push_back(static_cast<char>(128 + (cp - 0x0410)));
        else
            out.push_back(replacement);
    }
    return out;
}

std::size_t width(std::string_view utf8)
{
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Tried again at every position, so a long ASCII run after a Cyrillic word is also counted
        // eight at a time.
        if (pos + 8 <= utf8.size() && asciiWord(utf8, pos)) {
            pos += 8;
            n += 8;
            continue;
        }
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80)
            ++pos;
        else
            decodeAt(utf8, pos);
        ++n;
    }
    return n;
}

std::string left(std::string_view utf8, std::size_t n)
{
    return std::string(utf8.substr(0, offsetOf(utf8, n)));
}

std::string right(std::string_view utf8, std::size_t n)
{
    const std::size_t w = width(utf8);
    // Needed before the subtraction below, where w - n would wrap round for an n greater than w.
    if (n >= w)
        return std::string(utf8);
    return std::string(utf8.substr(offsetOf(utf8, w - n)));
}

std::string substr(std::string_view utf8, std::size_t start, std::size_t n)
{
    // `start` counts from the beginning of the text, while the second offsetOf counts `n` from
    // `rest`. A start past the end leaves `rest` empty.
    const std::size_t from = offsetOf(utf8, start);
    const std::string_view rest = utf8.substr(from);
    if (n == std::string_view::npos)
        return std::string(rest);
    return std::string(rest.substr(0, offsetOf(rest, n)));
}

std::string padRight(std::string_view utf8, std::size_t n, char fill)
{
    const std::size_t w = width(utf8);
    // A longer text loses its end in all three pad functions, padLeft included, because each cuts
    // with left().
    if (w >= n)
        return left(utf8, n);
    std::string out(utf8);
    out.append(n - w, fill);
    return out;
}

std::string padLeft(std::string_view utf8, std::size_t n, char fill)
{
    const std::size_t w = width(utf8);
    if (w >= n)
        return left(utf8, n);
    std::string out(n - w, fill);
    out.append(utf8);
    return out;
}

std::string padCenter(std::string_view utf8, std::size_t n, char fill)
{
    const std::size_t w = width(utf8);
    if (w >= n)
        return left(utf8, n);
    // An odd remainder goes to the right: width 5 in 8 gives one fill before and two after.
    const std::size_t before = (n - w) / 2;
    std::string out(before, fill);
    out.append(utf8);
    out.append(n - w - before, fill);
    return out;
}

std::string_view trimRight(std::string_view s)
{
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view trimLeft(std::string_view s)
{
    const auto begin = s.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string_view{} : s.substr(begin);
}

std::string_view trim(std::string_view s)
{
    return trimLeft(trimRight(s));
}

std::string toUpper(std::string_view utf8)
{
    return mapChars(utf8, upperOf);
}

std::string toLower(std::string_view utf8)
{
    return mapChars(utf8, lowerOf);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    std::size_t pa = 0;
    std::size_t pb = 0;
    while (pa < a.size() && pb < b.size()) {
        // Two ASCII bytes (the names of fields and files) compared as they stand.
        const auto ca = static_cast<unsigned char>(a[pa]);
        const auto cb = static_cast<unsigned char>(b[pb]);
        if ((ca | cb) < 0x80) {
            // Bytes that differ are equal only as one letter in two cases. The range test is
            // needed because setting bit 0x20 also makes '@' equal to '`' and '[' equal to '{'.
            if (ca != cb && ((ca | 0x20) != (cb | 0x20) || (ca | 0x20) < 'a' || (ca | 0x20) > 'z'))
                return false;
            ++pa;
            ++pb;
            continue;
        }
        if (upperOf(decodeAt(a, pa)) != upperOf(decodeAt(b, pb)))
            return false;
    }
    // Both texts must be used up, otherwise a prefix would equal the longer text.
    return pa == a.size() && pb == b.size();
}

} // namespace kb::text
