#include "platform/dbf/code_page.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#ifdef KB_WIDE_VECTORS
#include <immintrin.h>
#endif

#include "platform/text.h"

namespace kb::dbf {

namespace {

// Codes 0x80..0xFF of DOS Cyrillic.
constexpr std::array<char32_t, 128> Cp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Codes 0x80..0x9F of Windows-1252; the five unassigned codes keep their
// C1 control so that every byte survives a round trip. 0xA0..0xFF are Latin-1.
constexpr std::array<char32_t, 32> Cp1252C1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t firstChar(const std::string& utf8)
{
    std::size_t pos = 0;
    return utf8.empty() ? 0 : text::decodeAt(utf8, pos);
}

// The character of a high code; Windows-1251 and MIK come from platform/text
// so that the system has one table of each.
char32_t highChar(Encoding e, unsigned char code)
{
    const std::string byte(1, static_cast<char>(code));
    switch (e) {
    case Encoding::Windows1251: return firstChar(text::cp1251ToUtf8(byte));
    case Encoding::Mik: return firstChar(text::mikToUtf8(byte));
    case Encoding::Cp866: return Cp866High[code - 0x80];
    case Encoding::Windows1252: return code < 0xA0 ? Cp1252C1[code - 0x80] : static_cast<char32_t>(code);
    }
    return 0xFFFD;
}

} // namespace

Encoding encodingForMark(std::uint8_t mark)
{
    switch (mark) {
    case 0x26: // DOS Cyrillic as the older dBase marks it
    case CodePageMark::Dos866: return Encoding::Cp866;
    case CodePageMark::Windows1252:
    case 0x57: return Encoding::Windows1252;
    default: return Encoding::Windows1251;
    }
}

const char* encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Windows1251: return "1251";
    case Encoding::Cp866: return "866";
    case Encoding::Mik: return "МИК";
    case Encoding::Windows1252: return "1252";
    }
    return "?";
}

const CodePage& CodePage::get(Encoding e)
{
    static const CodePage cp1251(Encoding::Windows1251);
    static const CodePage cp866(Encoding::Cp866);
    static const CodePage mik(Encoding::Mik);
    static const CodePage cp1252(Encoding::Windows1252);
    switch (e) {
    case Encoding::Windows1251: return cp1251;
    case Encoding::Cp866: return cp866;
    case Encoding::Mik: return mik;
    case Encoding::Windows1252: return cp1252;
    }
    return cp1251;
}

CodePage::CodePage(Encoding e) : m_encoding(e)
{
    for (std::size_t i = 0; i < m_direct.size(); ++i)
        m_direct[i] = i < 0x80 ? static_cast<std::int16_t>(i) : std::int16_t{-1};
    m_punctuation.fill(-1);
    for (unsigned code = 0; code <= 0xFF; ++code) {
        const char32_t ch = code < 0x80 ? static_cast<char32_t>(code) : highChar(e, static_cast<unsigned char>(code));
        std::string utf8;
        text::appendUtf8(utf8, ch);
        if (utf8.empty() || utf8.size() > 3)
            throw std::logic_error("code page character outside the BMP");
        // The bulk decoding counts on it: a code above 0x7F is no ASCII.
        if (code >= 0x80 && utf8.size() < 2)
            throw std::logic_error("code page high code read as ASCII");
        std::uint32_t packed = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i)
            packed |= std::uint32_t{static_cast<unsigned char>(utf8[i])} << (8 * i);
        m_utf8[code] = packed | static_cast<std::uint32_t>(utf8.size()) << 24;
        // A character with two codes (MIK's letters also read at 192..255)
        // is written with the first.
        if (code >= 0x80) {
            if (ch < m_direct.size()) {
                if (m_direct[ch] < 0)
                    m_direct[ch] = static_cast<std::int16_t>(code);
            } else {
                m_encode.emplace(ch, static_cast<std::uint8_t>(code));
                if (ch >= 0x2000 && ch < 0x2000 + m_punctuation.size() && m_punctuation[ch - 0x2000] < 0)
                    m_punctuation[ch - 0x2000] = static_cast<std::int16_t>(code);
            }
        }
    }
    for (unsigned code = 0x80; code <= 0xFF; ++code)
        for (unsigned k = 0; k < 3; ++k)
            m_highForms[k * 128 + code - 0x80] =
                k < (m_utf8[code] >> 24) ? static_cast<std::uint8_t>(m_utf8[code] >> (8 * k)) : 0;
    m_uniformTop = true;
    for (unsigned code = 0xC0; code <= 0xFF; ++code)
        m_uniformTop = m_uniformTop && (m_utf8[code] >> 24) == 2;
}

namespace {

constexpr std::uint64_t HighBits = 0x8080808080808080ull;

std::uint64_t byteSwapped(std::uint64_t w)
{
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i)
        r |= ((w >> (8 * i)) & 0xFF) << (8 * (7 - i));
    return r;
}

// Eight bytes as a word, the first byte lowest, and back.
inline std::uint64_t loadWord(const unsigned char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = byteSwapped(w);
    return w;
}

inline void storeWord(char* o, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::big)
        w = byteSwapped(w);
    std::memcpy(o, &w, 8);
}

// Bytes 0..k-1 of a word.
inline std::uint64_t lowBytes(std::size_t k)
{
    return k >= 8 ? ~0ull : (1ull << (8 * k)) - 1;
}

inline unsigned byteOf(std::uint64_t w, int k)
{
    return static_cast<unsigned>(w >> (8 * k)) & 0xFF;
}

// Copies `n` bytes with word moves that stay inside them.
inline void copyShort(char* o, const unsigned char* p, std::size_t n)
{
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            storeWord(o + i, loadWord(p + i));
        storeWord(o + n - 8, loadWord(p + n - 8));
    } else if (n >= 4) {
        std::memcpy(o, p, 4);
        std::memcpy(o + n - 4, p + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            o[i] = static_cast<char>(p[i]);
    }
}

// Writes exactly the UTF-8 form `e` of one code (see m_utf8).
inline char* putExact(char* o, std::uint32_t e)
{
    const unsigned n = e >> 24;
    o[0] = static_cast<char>(e);
    if (n > 1) {
        o[1] = static_cast<char>(e >> 8);
        if (n > 2)
            o[2] = static_cast<char>(e >> 16);
    }
    return o + n;
}

// Writes the form with one 4-byte store; the bytes past it are written over
// by what follows, so the caller leaves room for them.
inline char* putWide(char* o, std::uint32_t e)
{
    if constexpr (std::endian::native == std::endian::big)
        return putExact(o, e);
    std::memcpy(o, &e, 4);
    return o + (e >> 24);
}

} // namespace

inline std::size_t CodePage::extraLength(std::uint64_t w, std::uint64_t high) const
{
    std::size_t extra = 0;
    if (m_uniformTop) {
        // Codes 0xC0..0xFF (bits 7 and 6 set) take one byte more each.
        const std::uint64_t top = high & (w << 1);
        extra = static_cast<std::size_t>(((top >> 7) * 0x0101010101010101ull) >> 56);
        high &= ~top;
    }
    for (; high != 0; high &= high - 1)
        extra += (m_utf8[byteOf(w, std::countr_zero(high) / 8)] >> 24) - 1;
    return extra;
}

void CodePage::decodePaddedInto(std::string_view bytes, std::string& out) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t whole = n & ~std::size_t{7};
    const std::size_t tail = n - whole;

    // The exact UTF-8 length first, so that the text is written in place: a
    // string reused row after row keeps its buffer, and a new one is
    // allocated once at its size.
    std::size_t len = n;
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint64_t w = loadWord(p + i);
        if (const std::uint64_t high = w & HighBits)
            len += extraLength(w, high);
    }
    std::uint64_t last = 0; // the bytes after the whole words
    if (tail > 0) {
        last = loadWord(p + whole) & lowBytes(tail);
        if (const std::uint64_t high = last & HighBits)
            len += extraLength(last, high);
    }
    out.resize(len);
    char* o = out.data();
    if (len == n) {
        copyShort(o, p, n); // ASCII: blanks, digits, codes
        return;
    }

    char* const end = o + len;
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint64_t w = loadWord(p + i);
        if ((w & HighBits) == 0) {
            storeWord(o, w);
            o += 8;
        } else if (end - o >= 8 * 3 + 3) {
            for (int k = 0; k < 8; ++k)
                o = putWide(o, m_utf8[byteOf(w, k)]);
        } else {
            for (int k = 0; k < 8; ++k)
                o = putExact(o, m_utf8[byteOf(w, k)]);
        }
    }
    if (tail == 0)
        return;
    if (n >= 8) {
        // The last eight bytes again, when they are ASCII (blank padding):
        // those already done took a byte each, so they fit in place.
        const std::uint64_t w = loadWord(p + n - 8);
        if ((w & HighBits) == 0) {
            storeWord(end - 8, w);
            return;
        }
    }
    for (std::size_t k = 0; k < tail; ++k)
        o = putExact(o, m_utf8[byteOf(last, static_cast<int>(k))]);
}

std::size_t CodePage::decodePaddedToAnyEndian(std::string_view bytes, char* out) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    char* o = out;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = loadWord(p + i);
        if ((w & HighBits) == 0) {
            storeWord(o, w);
            o += 8;
        } else {
            for (int k = 0; k < 8; ++k)
                o = putWide(o, m_utf8[byteOf(w, k)]);
        }
    }
    if (i < n) {
        // The bytes after the whole words: a word store of them (the slack
        // past them is readable) when they are ASCII.
        const std::size_t tail = n - i;
        const std::uint64_t w = loadWord(p + i) & lowBytes(tail);
        if ((w & HighBits) == 0) {
            storeWord(o, w);
            o += tail;
        } else {
            for (std::size_t k = 0; k < tail; ++k)
                o = putWide(o, m_utf8[byteOf(w, static_cast<int>(k))]);
        }
    }
    return static_cast<std::size_t>(o - out);
}

#ifdef KB_WIDE_VECTORS
KB_WIDE_WARNINGS_OFF
namespace {

// Codes 16 * Half .. 16 * Half + 15 of a run decoded by decodeColumnWide,
// each as the 32 bits of its form's bytes; those a form does not use
// squeezed out.
template <int Half>
KB_WIDE_TARGET inline char* putQuads(__m512i lead, __m512i second, __m512i third, __mmask32 in, char* o)
{
    constexpr std::uint64_t QuadFirst = 0x1111111111111111ull;
    const __m512i quads = _mm512_or_si512(
        _mm512_or_si512(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(lead, Half)),
                        _mm512_slli_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(second, Half)), 8)),
        _mm512_slli_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(third, Half)), 16));
    const std::uint64_t here = (in >> (16 * Half)) & 0xFFFFu;
    const __mmask64 keep = _pdep_u64(here, QuadFirst) | (_mm512_test_epi8_mask(quads, quads) & ~QuadFirst);
    const auto n = static_cast<unsigned>(std::popcount(keep));
    _mm512_mask_storeu_epi8(o, _bzhi_u64(~0ull, n), _mm512_maskz_compress_epi8(keep, quads));
    return o + n;
}

// Bytes 0..31 of one vector and of another, one of each in turn.
constexpr std::array<std::uint8_t, 64> Interleave = [] {
    std::array<std::uint8_t, 64> a{};
    for (unsigned j = 0; j < 32; ++j) {
        a[2 * j] = static_cast<std::uint8_t>(j);
        a[2 * j + 1] = static_cast<std::uint8_t>(64 + j);
    }
    return a;
}();

// A code page's forms of the codes 0x80..0xFF in registers: each byte of
// the forms as a table of 128 (two vectors), looked up by a code's low
// seven bits.
struct WideForms {
    __m512i first0, first1, second0, second1, third0, third1, interleave;
};

// Up to 32 codes at `p` (`in`: the first c of them) decoded at `o`; returns
// the end of what they take. Whole vectors are stored past it.
// `UniformTop`: the codes 0xC0..0xFF all take two bytes, so that only a run
// with others needs the look for a third.
template <bool UniformTop>
[[gnu::always_inline]] KB_WIDE_TARGET inline char* decodeChunk(const WideForms& f, const char* p, unsigned c,
                                                               __mmask32 in, char* o)
{
    const __m256i bytes = _mm256_maskz_loadu_epi8(in, p);
    const __mmask32 high = _mm256_movepi8_mask(bytes);
    if (high == 0) { // ASCII: blanks, digits, codes
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), bytes);
        return o + c;
    }
    // The codes below 0x80 are their own one-byte form.
    const __m512i x = _mm512_zextsi256_si512(bytes);
    const __m512i lead = _mm512_mask_blend_epi8(high, x, _mm512_permutex2var_epi8(f.first0, x, f.first1));
    const __m512i second = _mm512_maskz_permutex2var_epi8(high, f.second0, x, f.second1);
    if (!UniformTop || (high & ~_mm256_movepi8_mask(_mm256_slli_epi16(bytes, 1))) != 0) {
        const __m512i third = _mm512_maskz_permutex2var_epi8(high, f.third0, x, f.third1);
        if (_mm512_test_epi8_mask(third, third) != 0) {
            // A three-byte form among them: each code as 32 bits, sixteen
            // at a time.
            o = putQuads<0>(lead, second, third, in, o);
            return putQuads<1>(lead, second, third, in, o);
        }
    }
    // Each code as the pair of its form's bytes, the second left out of the
    // codes below 0x80 (every other code takes two).
    constexpr std::uint64_t PairFirst = 0x5555555555555555ull;
    const __m512i pairs = _mm512_permutex2var_epi8(lead, f.interleave, second);
    const __mmask64 keep = _bzhi_u64(PairFirst, 2 * c) | _pdep_u64(high, ~PairFirst);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, pairs));
    return o + c + static_cast<unsigned>(std::popcount(high));
}

template <bool UniformTop>
KB_WIDE_TARGET std::size_t decodeColumnBy(const WideForms& f, const char* const* recs, std::size_t count,
                                          std::size_t offset, std::size_t width, char* out, std::uint32_t* lengths)
{
    // The field as whole runs of 32 and the rest.
    const std::size_t whole = (width - 1) / 32;
    const auto rest = static_cast<unsigned>(width - 32 * whole);
    const __mmask32 restIn = _bzhi_u32(~0u, rest);
    char* o = out;
    for (std::size_t r = 0; r < count; ++r) {
        const char* p = recs[r] + offset;
        char* const start = o;
        for (std::size_t k = 0; k < whole; ++k, p += 32)
            o = decodeChunk<UniformTop>(f, p, 32, ~__mmask32{0}, o);
        o = decodeChunk<UniformTop>(f, p, rest, restIn, o);
        lengths[r] = static_cast<std::uint32_t>(o - start);
    }
    return static_cast<std::size_t>(o - out);
}

} // namespace

// A text field across records by the 512-bit paths: 32 bytes at a time,
// the bytes of every code's form looked up at once and those a shorter form
// does not use squeezed out.
std::size_t CodePage::decodeColumnWide(const char* const* recs, std::size_t count, std::size_t offset,
                                       std::size_t width, char* out, std::uint32_t* lengths) const
{
    if (width == 0) {
        std::fill(lengths, lengths + count, 0u);
        return 0;
    }
    const auto* forms = m_highForms.data();
    const WideForms f{_mm512_load_si512(forms),       _mm512_load_si512(forms + 64),
                      _mm512_load_si512(forms + 128), _mm512_load_si512(forms + 192),
                      _mm512_load_si512(forms + 256), _mm512_load_si512(forms + 320),
                      _mm512_loadu_si512(Interleave.data())};
    return m_uniformTop ? decodeColumnBy<true>(f, recs, count, offset, width, out, lengths)
                        : decodeColumnBy<false>(f, recs, count, offset, width, out, lengths);
}
KB_WIDE_WARNINGS_ON
#endif

std::size_t CodePage::decodeColumn(const char* const* recs, std::size_t count, std::size_t offset,
                                   std::size_t width, char* out, std::uint32_t* lengths) const
{
#ifdef KB_WIDE_VECTORS
    if (Internal::wideVectors())
        return decodeColumnWide(recs, count, offset, width, out, lengths);
#endif
    char* o = out;
    for (std::size_t r = 0; r < count; ++r) {
        lengths[r] = static_cast<std::uint32_t>(decodePaddedTo(std::string_view(recs[r] + offset, width), o));
        o += lengths[r];
    }
    return static_cast<std::size_t>(o - out);
}

void CodePage::decodeInto(std::string_view bytes, std::string& out) const
{
    constexpr std::size_t StackBytes = 256;
    if (bytes.size() <= StackBytes) {
        char padded[StackBytes + ReadSlack];
        std::memcpy(padded, bytes.data(), bytes.size());
        std::memset(padded + bytes.size(), 0, ReadSlack);
        decodePaddedInto(std::string_view(padded, bytes.size()), out);
        return;
    }
    std::string padded(bytes.size() + ReadSlack, '\0');
    std::memcpy(padded.data(), bytes.data(), bytes.size());
    decodePaddedInto(std::string_view(padded.data(), bytes.size()), out);
}

std::string CodePage::decode(std::string_view bytes) const
{
    std::string out;
    decodeInto(bytes, out);
    return out;
}

int CodePage::codeOf(std::string_view utf8, std::size_t& pos, char32_t& ch) const
{
    const auto b0 = static_cast<unsigned char>(utf8[pos]);
    if (b0 < 0x80) {
        ch = b0;
        ++pos;
        return b0;
    }
    // Two-byte forms (Cyrillic, Latin-1) decoded here; the rest by platform/text.
    if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[pos + 1]) & 0xC0) == 0x80) {
        ch = (char32_t{b0 & 0x1Fu} << 6) | (static_cast<unsigned char>(utf8[pos + 1]) & 0x3Fu);
        pos += 2;
    } else {
        const std::size_t start = pos;
        ch = text::decodeAt(utf8, pos);
        if (ch == 0xFFFD && pos == start + 1)
            return -1; // not UTF-8
    }
    if (ch < m_direct.size())
        return m_direct[ch];
    const auto it = m_encode.find(ch);
    return it == m_encode.end() ? -1 : it->second;
}

CodePage::Encoded CodePage::encode(std::string_view utf8, char* out, std::size_t capacity) const
{
    Encoded r;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t pos = 0;
    std::size_t n = 0;
    char32_t ch = 0;
    const auto unencodable = [&r](char32_t c) {
        r.status = Encoded::Status::Unencodable;
        r.badChar = c;
        return r;
    };
    while (pos < size) {
        if (pos + 8 <= size && n + 8 <= capacity) {
            const std::uint64_t w = loadWord(s + pos);
            if ((w & HighBits) == 0) {
                // Eight ASCII characters (blanks, digits, Latin text).
                storeWord(out + n, w);
                pos += 8;
                n += 8;
                continue;
            }
            // Four Cyrillic letters: leads D0 or D1, each followed by a
            // continuation byte; U+0400..U+047F index m_direct from 0x400.
            if ((w & 0xC0FEC0FEC0FEC0FEull) == 0x80D080D080D080D0ull && n + 4 <= capacity) {
                const auto at = [&](int k) {
                    return m_direct[0x400 + ((byteOf(w, 2 * k) & 1u) << 6) + (byteOf(w, 2 * k + 1) & 0x3Fu)];
                };
                const int c0 = at(0), c1 = at(1), c2 = at(2), c3 = at(3);
                if ((c0 | c1 | c2 | c3) >= 0) {
                    out[n] = static_cast<char>(c0);
                    out[n + 1] = static_cast<char>(c1);
                    out[n + 2] = static_cast<char>(c2);
                    out[n + 3] = static_cast<char>(c3);
                    pos += 8;
                    n += 4;
                    continue;
                }
            }
        }
        // One character, then the words again.
        {
            int code;
            const unsigned b0 = s[pos];
            if (b0 < 0x80) {
                code = static_cast<int>(b0);
                ++pos;
            } else if (b0 >= 0xC2 && b0 <= 0xD1 && pos + 1 < size && (s[pos + 1] & 0xC0) == 0x80) {
                // Latin-1 and Cyrillic, the common case, without the call.
                ch = (char32_t{b0 & 0x1Fu} << 6) | (s[pos + 1] & 0x3Fu);
                code = m_direct[ch];
                pos += 2;
            } else if (b0 == 0xE2 && pos + 2 < size && s[pos + 1] - 0x80u <= 0x84u - 0x80u && (s[pos + 2] & 0xC0) == 0x80) {
                // Dashes, quotes, €, №: E2 80..84 xx.
                ch = 0x2000 + ((char32_t{s[pos + 1]} & 0x3Fu) << 6) + (s[pos + 2] & 0x3Fu);
                code = m_punctuation[ch - 0x2000];
                pos += 3;
            } else {
                code = codeOf(utf8, pos, ch);
            }
            if (code < 0)
                return unencodable(ch);
            if (n == capacity) {
                // Keep scanning: a character the code page lacks is the graver fault.
                while (pos < size)
                    if (codeOf(utf8, pos, ch) < 0)
                        return unencodable(ch);
                r.status = Encoded::Status::TooLong;
                return r;
            }
            out[n++] = static_cast<char>(code);
        }
    }
    r.length = n;
    return r;
}

} // namespace kb::dbf
