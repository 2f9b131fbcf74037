#include "platform/dbf/field_codec.h"

#include <cctype>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/dbf/vector_paths.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define KB_NUMBER_PLANS 1
#endif
#ifdef KB_WIDE_VECTORS
#include <immintrin.h>
#endif

#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::dbf::Internal {

namespace {

constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Julian day number of 1970-01-01.
constexpr long JulianUnixEpoch = 2440588;

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// "yyyymmdd" into `slot`; blanks and anything that is not a valid day are
// the empty date.
[[gnu::always_inline]] inline bool ymdOf(const char* p, int& y, int& m, int& d)
{
    // By the two digits of the month; 0 for those that are no month.
    static constexpr unsigned char DaysIn[100] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t digits = word - 0x3030303030303030ull;
    // Every byte a digit: none borrowed below '0' or carried above '9'.
    const bool allDigits = ((digits | (word + 0x4646464646464646ull)) & 0x8080808080808080ull) == 0;
    if (!allDigits)
        return false;
    // Digits to pairs: bytes 0, 2, 4, 6 hold the century, the year in it,
    // the month and the day.
    const std::uint64_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFull;
    y = static_cast<int>(pairs & 0xFF) * 100 + static_cast<int>((pairs >> 16) & 0xFF);
    m = static_cast<int>((pairs >> 32) & 0xFF);
    d = static_cast<int>(pairs >> 48);
    // One branch, on the rare 29 February.
    const bool inMonth = static_cast<unsigned>(d - 1) < DaysIn[m];
    return (y != 0) & inMonth & (!((m == 2) & (d == 29)) || isLeap(y));
}

// The same packed as Cell::packDate() does, 0 for the empty date.
inline std::uint64_t packedDateOf(const char* p)
{
    int y, m, d;
    return ymdOf(p, y, m, d) ? Cell::packDate(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) : 0;
}

inline kb::Date dateOf(const char* p)
{
    int y, m, d;
    if (!ymdOf(p, y, m, d))
        return kb::Date();
    return kb::Date(std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                                std::chrono::day{static_cast<unsigned>(d)}});
}

void decodeDate(const char* p, kb::Scalar& slot)
{
    if (auto* date = std::get_if<kb::Date>(&slot))
        *date = dateOf(p);
    else
        slot.emplace<kb::Date>(dateOf(p));
}

std::int32_t readI32(const char* p)
{
    return static_cast<std::int32_t>(readU32(reinterpret_cast<const std::uint8_t*>(p)));
}

std::uint32_t memoBlock(const Column& c, const char* p)
{
    if (c.def.width == 4)
        return readU32(reinterpret_cast<const std::uint8_t*>(p));
    std::uint32_t block = 0;
    for (int i = 0; i < c.def.width; ++i)
        if (p[i] >= '0' && p[i] <= '9')
            block = block * 10 + static_cast<std::uint32_t>(p[i] - '0');
    return block;
}

const char* typeName(const kb::Scalar& v)
{
    switch (v.index()) {
    case 0: return "празна стойност";
    case 1: return "логическа стойност";
    case 2: return "число";
    case 3: return "текст";
    case 4: return "дата";
    }
    return "?";
}

} // namespace

std::string EncodeContext::where() const
{
    if (recno > 0)
        return ", запис " + std::to_string(recno);
    if (appendedRow > 0)
        return ", ред " + std::to_string(appendedRow) + " от добавяните";
    return {};
}

namespace {

[[noreturn]] void refuse(const Column& c, const EncodeContext& ctx, const std::string& what)
{
    throw DbfError(what + " (поле " + c.def.name + " " + describeField(c.def) + " на таблицата " + ctx.fileName +
                   ctx.where() + ").");
}

[[noreturn]] void wrongType(const Column& c, const kb::Scalar& v, const EncodeContext& ctx)
{
    refuse(c, ctx, "Полето не приема " + std::string(typeName(v)) + " " + describeValue(v));
}

} // namespace

namespace {

// Digits with at most one point among them, at least one digit, then
// perhaps an exponent ("1.5E+03", as some writers leave in F fields).
bool isDecimalNumber(const char* p, const char* end)
{
    int digits = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (p == end)
        return true;
    if (*p != 'e' && *p != 'E')
        return false;
    if (++p < end && (*p == '+' || *p == '-'))
        ++p;
    if (p == end)
        return false;
    for (; p < end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// "inf", "infinity" or "nan" (with a payload in brackets), in any case:
// what the C library writes for such a value.
bool isInfinityOrNan(const char* p, const char* end)
{
    std::string word;
    for (; p < end && word.size() < 9; ++p)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (word == "inf" || word == "infinity" || word == "nan")
        return p == end;
    return word.rfind("nan(", 0) == 0;
}

} // namespace

double parseNumber(const char* p, std::size_t n)
{
    std::size_t b = 0;
    // Right-aligned numbers: leading blanks eight at a time.
    while (b + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + b, 8);
        if (word != 0x2020202020202020ull)
            break;
        b += 8;
    }
    while (b < n && (p[b] == ' ' || p[b] == '\0'))
        ++b;
    while (n > b && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    if (b == n)
        return 0.0;
    bool negative = false;
    if (p[b] == '-' || p[b] == '+') {
        negative = p[b] == '-';
        ++b;
    }
    std::uint64_t mantissa = 0;
    std::size_t dot = n;
    bool simple = n - b <= 16; // at most 15 digits and the point: exact in a double
    for (std::size_t i = b; simple && i < n; ++i) {
        const auto d = static_cast<unsigned>(static_cast<unsigned char>(p[i]) - '0');
        if (d <= 9)
            mantissa = mantissa * 10 + d;
        else if (p[i] == '.' && dot == n)
            dot = i;
        else
            simple = false;
    }
    if (simple && (n - b) - (dot < n ? 1 : 0) <= 15) {
        if (mantissa == 0)
            return 0.0; // never -0
        const std::size_t fraction = dot < n ? n - dot - 1 : 0;
        // Both operands are exact, so the one division rounds correctly.
        const double v = static_cast<double>(mantissa) / Pow10[fraction];
        return negative ? -v : v;
    }
    // Only a decimal number is handed to from_chars, which would also take
    // "inf", "nan" and a sign of its own, and stop short of what follows.
    if (!isDecimalNumber(p + b, p + n)) {
        if (isInfinityOrNan(p + b, p + n))
            throw DamagedNumber(std::string(p + (negative ? b - 1 : b), p + n));
        return 0.0;
    }
    double v = 0.0;
    const auto r = std::from_chars(p + b, p + n, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large for a double is damage; too small is 0.
        const char* e = std::find_if(p + b, p + n, [](char c) { return c == 'e' || c == 'E'; });
        if (e + 1 < p + n && e[1] == '-')
            return 0.0;
        throw DamagedNumber(std::string(p + (negative ? b - 1 : b), p + n));
    }
    if (r.ec != std::errc() || r.ptr != p + n || !std::isfinite(v))
        return 0.0;
    return negative && v != 0.0 ? -v : v;
}

namespace {

constexpr std::uint64_t Pow10Int[] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull};

// Every one of the `n` bytes at `p` is a blank; read a word at a time, so
// the 8 bytes from p + n are readable.
[[gnu::always_inline]] inline bool allBlanks(const char* p, std::size_t n)
{
    constexpr std::uint64_t Blanks = 0x2020202020202020ull;
    for (;; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (n <= 8)
            return ((w ^ Blanks) & (n == 8 ? ~0ull : (1ull << (8 * n)) - 1)) == 0;
        if (w != Blanks)
            return false;
    }
}

// The form every writer of N(w,d) leaves: blanks, a sign, the integer
// digits, and the point with exactly d digits at the end. Read from the end
// without trimming, a digit at a time; any other form goes to the general
// reading, which gives the same value for this one.
[[gnu::always_inline]] inline double parseFieldNumber(const char* p, std::size_t n, int decimals)
{
    if (decimals < 0 || decimals > 15 || static_cast<std::size_t>(decimals) + (decimals > 0) > n)
        return parseNumber(p, n);
    const char* q = p + n;
    std::uint64_t fraction = 0;
    if (decimals > 0) {
        q -= decimals + 1;
        if (*q != '.')
            return parseNumber(p, n);
        for (int i = 1; i <= decimals; ++i) {
            const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(q[i])) - unsigned{'0'};
            if (d > 9)
                return parseNumber(p, n);
            fraction = fraction * 10 + d;
        }
    }
    std::uint64_t whole = 0;
    const char* const first = q - std::min<std::ptrdiff_t>(q - p, 15 - decimals); // at most 15 digits in all
    const char* const last = q;
    while (q > first) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(q[-1])) - unsigned{'0'};
        if (d > 9)
            break;
        whole += d * Pow10Int[last - q];
        --q;
    }
    const auto digits = static_cast<int>(last - q);
    bool negative = false;
    if (q > p && (q[-1] == '-' || q[-1] == '+')) {
        negative = q[-1] == '-';
        --q;
    }
    if (!allBlanks(p, static_cast<std::size_t>(q - p)) || (digits == 0 && decimals == 0))
        return parseNumber(p, n);
    const std::uint64_t mantissa = whole * Pow10Int[decimals] + fraction;
    if (mantissa == 0)
        return 0.0; // never -0
    // Both operands are exact, so the one division rounds correctly.
    const double v = static_cast<double>(mantissa) / Pow10[decimals];
    return negative ? -v : v;
}

#ifdef KB_NUMBER_PLANS
// A plan's constants in registers, loaded once for a run of numbers.
struct PlanRegisters {
    explicit PlanRegisters(const NumberPlan& plan)
        : evenWeights(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.evenWeights))),
          oddWeights(_mm_load_si128(reinterpret_cast<const __m128i*>(plan.oddWeights))),
          lowScales(_mm_load_pd(plan.quadScales)), highScales(_mm_load_pd(plan.quadScales + 2)),
          divisor(_mm_set_sd(plan.divisor)), intMask(plan.intMask), fracMask(plan.fracMask), point(plan.point)
    {
    }
    __m128i evenWeights, oddWeights;
    __m128d lowScales, highScales, divisor;
    unsigned intMask, fracMask;
    std::size_t point;
};

// The same by a plan: the bytes of the field classified all at once, and
// the digits summed by their places' weights. Only the form above with a
// minus or no sign reads here (false for the rest). `Fraction`: the field
// has decimals; `Wide`: its digits reach past the first eight bytes.
template <bool Fraction, bool Wide>
[[gnu::always_inline]] inline bool readPlanned(const PlanRegisters& r, const char* p, double& out)
{
    const __m128i zeroChar = _mm_set1_epi8('0');
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // 0..9 stay below 0x80 after the saturating add, the rest reach it.
    const auto nonDigits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu8(_mm_sub_epi8(x, zeroChar), _mm_set1_epi8(0x76))));
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
    const auto minus = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('-'))));
    // The integer part: blanks, then perhaps a minus, then digits to its
    // end, so that the bytes that are not digits are its first ones, the
    // last of them perhaps the minus; the decimals all digits after the
    // point. (No digits at all read as 0, as in the general reading.)
    const unsigned others = nonDigits & r.intMask;
    const unsigned sign = ((others + 1) >> 1) & minus; // the byte before the digits
    unsigned bad = (others & (others + 1)) | (others & ~blanks & ~sign);
    if constexpr (Fraction)
        bad |= (nonDigits & r.fracMask) | (static_cast<unsigned char>(p[r.point]) ^ unsigned{'.'});
    if (bad != 0) [[unlikely]]
        return false;
    // Blanks, the minus and the point below '0' count 0 (their bytes are
    // checked above); past the field the weights are 0.
    const __m128i digitValues = _mm_subs_epu8(x, zeroChar);
    // Each four bytes' digits by their weights in the four: the even and
    // the odd bytes as 16-bit numbers, multiplied and summed.
    const __m128i evens = _mm_and_si128(digitValues, _mm_set1_epi16(0xFF));
    const __m128i odds = _mm_srli_epi16(digitValues, 8);
    const __m128i quads =
        _mm_add_epi32(_mm_madd_epi16(evens, r.evenWeights), _mm_madd_epi16(odds, r.oddWeights));
    // Whole numbers below 2^53, each product and sum exact: the mantissa as
    // the digit-at-a-time reading has it.
    __m128d sum = _mm_mul_pd(_mm_cvtepi32_pd(quads), r.lowScales);
    if constexpr (Wide)
        sum = _mm_add_pd(sum, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(quads, 0xEE)), r.highScales));
    __m128d v = _mm_add_sd(sum, _mm_unpackhi_pd(sum, sum));
    // The one division rounds correctly. The sign put on without a branch on
    // the result (which comes late); adding zero turns a -0 into 0 and
    // leaves every other value as it is.
    if constexpr (Fraction)
        v = _mm_div_sd(v, r.divisor);
    const __m128d negative =
        _mm_castsi128_pd(_mm_cvtsi64_si128(static_cast<long long>(std::uint64_t{sign != 0} << 63)));
    out = _mm_cvtsd_f64(_mm_add_sd(_mm_xor_pd(v, negative), _mm_setzero_pd()));
    return true;
}

bool hasFraction(const NumberPlan& plan)
{
    return plan.decimals > 0;
}
bool isWide(const NumberPlan& plan)
{
    return plan.quadScales[2] != 0 || plan.quadScales[3] != 0;
}
#endif

[[gnu::always_inline]] inline double parsePlannedNumber(const NumberPlan& plan, const char* p, std::size_t n)
{
#ifdef KB_NUMBER_PLANS
    if (plan.whole) {
        const PlanRegisters r(plan);
        double v;
        const bool read = hasFraction(plan) ? (isWide(plan) ? readPlanned<true, true>(r, p, v)
                                                            : readPlanned<true, false>(r, p, v))
                                            : (isWide(plan) ? readPlanned<false, true>(r, p, v)
                                                            : readPlanned<false, false>(r, p, v));
        if (read)
            return v;
    }
#endif
    return parseFieldNumber(p, n, plan.decimals);
}

// The general reading out of line, so that the loops over many numbers
// keep only their fast path.
[[gnu::noinline]] double parseFieldNumberOutOfLine(const char* p, std::size_t n, int decimals)
{
    return parseFieldNumber(p, n, decimals);
}

#ifdef KB_NUMBER_PLANS
// parsePlannedNumber for one field across many records, the plan held in
// registers for the whole loop.
template <bool Fraction, bool Wide>
void parsePlannedColumn(const NumberPlan& plan, const char* const* recs, std::size_t count, std::size_t offset,
                        std::size_t n, Cell* cell, std::size_t stride)
{
    const PlanRegisters r(plan);
    for (std::size_t i = 0; i < count; ++i, cell += stride) {
        const char* p = recs[i] + offset;
        double v;
        if (!readPlanned<Fraction, Wide>(r, p, v))
            v = parseFieldNumberOutOfLine(p, n, plan.decimals);
        cell->setNumber(v);
    }
}
#endif

#ifdef KB_WIDE_VECTORS
KB_WIDE_WARNINGS_OFF
// parsePlannedColumn four records at a time, a field in each 128-bit lane:
// the same checks on the lanes' 16-bit groups of the byte masks (no group
// carries into the next: the integer part has at most 15 bytes), the same
// exact sums, then one division for the four. A group of four with any
// other form is read one at a time.
template <bool Fraction>
KB_WIDE_TARGET void parseWideColumn(const NumberPlan& plan, const char* const* recs, std::size_t count,
                                    std::size_t offset, std::size_t n, Cell* cell, std::size_t stride)
{
    constexpr std::uint64_t Groups = 0x0001000100010001ull; // 1 in each lane's group
    const auto weights = [](const std::int16_t* w) { return _mm_load_si128(reinterpret_cast<const __m128i*>(w)); };
    const __m512i evenWeights = _mm512_broadcast_i32x4(weights(plan.evenWeights));
    const __m512i oddWeights = _mm512_broadcast_i32x4(weights(plan.oddWeights));
    const __m512d scales = _mm512_broadcast_f64x4(_mm256_loadu_pd(plan.quadScales));
    const __m256d divisor = _mm256_set1_pd(plan.divisor);
    const std::uint64_t intMask = plan.intMask * Groups;
    const std::uint64_t fracMask = plan.fracMask * Groups;
    const std::uint64_t pointBit = (std::uint64_t{1} << plan.point) * Groups;
    const __m512i zeroChar = _mm512_set1_epi8('0');
    const __m512i nine = _mm512_set1_epi8(9);
    const __m512i blank = _mm512_set1_epi8(' ');
    const __m512i minusChar = _mm512_set1_epi8('-');
    const __m512i pointChar = _mm512_set1_epi8('.');
    const __m512i lowBytes = _mm512_set1_epi16(0xFF);
    const auto field = [&](std::size_t i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(recs[i] + offset));
    };
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, cell += 4 * stride) {
        __m512i x = _mm512_castsi128_si512(field(i));
        x = _mm512_inserti32x4(x, field(i + 1), 1);
        x = _mm512_inserti32x4(x, field(i + 2), 2);
        x = _mm512_inserti32x4(x, field(i + 3), 3);
        const std::uint64_t nonDigits = _mm512_cmpgt_epu8_mask(_mm512_sub_epi8(x, zeroChar), nine);
        const std::uint64_t blanks = _mm512_cmpeq_epi8_mask(x, blank);
        const std::uint64_t minus = _mm512_cmpeq_epi8_mask(x, minusChar);
        const std::uint64_t others = nonDigits & intMask;
        const std::uint64_t sign = ((others + Groups) >> 1) & minus & intMask;
        std::uint64_t bad = (others & (others + Groups)) | (others & ~blanks & ~sign);
        if constexpr (Fraction)
            bad |= (nonDigits & fracMask) | (pointBit & ~_mm512_cmpeq_epi8_mask(x, pointChar));
        if (bad != 0) [[unlikely]] {
            for (std::size_t k = 0; k < 4; ++k)
                cell[k * stride].setNumber(parseNumber(plan, recs[i + k] + offset, n));
            continue;
        }
        const __m512i digits = _mm512_subs_epu8(x, zeroChar);
        const __m512i quads = _mm512_add_epi32(_mm512_madd_epi16(_mm512_and_si512(digits, lowBytes), evenWeights),
                                               _mm512_madd_epi16(_mm512_srli_epi16(digits, 8), oddWeights));
        // The quads of records 0 and 1, and of 2 and 3, by their scales;
        // summed in pairs across the two and then by lanes, every sum exact.
        const __m512d a = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(quads)), scales);
        const __m512d b = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(quads, 1)), scales);
        const __m512d pairs = _mm512_add_pd(_mm512_unpacklo_pd(a, b), _mm512_unpackhi_pd(a, b));
        const __m512d halves = _mm512_shuffle_f64x2(pairs, pairs, _MM_SHUFFLE(3, 1, 2, 0));
        __m256d v = _mm256_add_pd(_mm512_castpd512_pd256(halves), _mm512_extractf64x4_pd(halves, 1));
        v = _mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 1, 2, 0)); // records 0, 2, 1, 3 back in order
        if constexpr (Fraction)
            v = _mm256_div_pd(v, divisor);
        // A group's sign bit is below bit 15, so adding 0x7FFF reaches bit
        // 15 exactly when there is one. 0 - v negates and never gives -0.
        const auto negative = static_cast<__mmask8>(
            _pext_u64((sign + 0x7FFF * Groups) & (0x8000 * Groups), 0x8000 * Groups));
        v = _mm256_mask_sub_pd(v, negative, _mm256_setzero_pd(), v);
        alignas(32) std::uint64_t values[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(values), _mm256_castpd_si256(v));
        for (std::size_t k = 0; k < 4; ++k)
            cell[k * stride].bits = values[k];
    }
    for (; i < count; ++i, cell += stride)
        cell->setNumber(parseNumber(plan, recs[i] + offset, n));
}

// packedDateOf for the field at `offset` of each of `count` records into
// cells[0], cells[stride], ...: eight at a time, a date in each 64-bit lane.
// A group with a 29 February is read one at a time.
KB_WIDE_TARGET void packWideDates(const char* const* recs, std::size_t count, std::size_t offset, Cell* cell,
                                  std::size_t stride)
{
    alignas(64) static constexpr std::uint64_t DaysIn[16] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const __m512i daysLow = _mm512_load_si512(DaysIn);
    const __m512i daysHigh = _mm512_load_si512(DaysIn + 8);
    const __m512i zeroChar = _mm512_set1_epi8('0');
    const __m512i nine = _mm512_set1_epi8(9);
    const __m512i tensThenOnes = _mm512_set1_epi16(0x010A); // a pair's first digit by 10, its second by 1
    const __m512i centuries = _mm512_set1_epi64(0x10064);   // century by 100 plus the year in it
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i twelve = _mm512_set1_epi64(12);
    const __m512i lowWord = _mm512_set1_epi64(0xFFFF);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, cell += 8 * stride) {
        // Loaded two by two (a gather of eight is slower on some processors).
        const auto two = [&](std::size_t k) {
            std::uint64_t a, b;
            std::memcpy(&a, recs[i + k] + offset, 8);
            std::memcpy(&b, recs[i + k + 1] + offset, 8);
            return _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
        };
        __m512i words = _mm512_castsi128_si512(two(0));
        words = _mm512_inserti64x2(words, two(2), 1);
        words = _mm512_inserti64x2(words, two(4), 2);
        words = _mm512_inserti64x2(words, two(6), 3);
        const __m512i digits = _mm512_sub_epi8(words, zeroChar);
        // The lanes whose eight bytes are all digits.
        const __mmask8 digitLanes =
            _mm512_testn_epi64_mask(_mm512_movm_epi8(_mm512_cmpgt_epu8_mask(digits, nine)), _mm512_set1_epi64(-1));
        // Century, year, month and day as 16-bit numbers.
        const __m512i pairs = _mm512_maddubs_epi16(digits, tensThenOnes);
        const __m512i year = _mm512_madd_epi16(pairs, centuries);
        const __m512i month = _mm512_and_si512(_mm512_srli_epi64(pairs, 32), lowWord);
        const __m512i day = _mm512_srli_epi64(pairs, 48);
        const __mmask8 valid = digitLanes & _mm512_test_epi64_mask(year, year) &
                               _mm512_cmplt_epu64_mask(_mm512_sub_epi64(month, one), twelve) &
                               _mm512_cmplt_epu64_mask(_mm512_sub_epi64(day, one),
                                                       _mm512_permutex2var_epi64(daysLow, month, daysHigh));
        const __mmask8 february29 = valid & _mm512_cmpeq_epi64_mask(month, _mm512_set1_epi64(2)) &
                                    _mm512_cmpeq_epi64_mask(day, _mm512_set1_epi64(29));
        if (february29 != 0) [[unlikely]] {
            for (std::size_t k = 0; k < 8; ++k)
                cell[k * stride].bits = packedDateOf(recs[i + k] + offset);
            continue;
        }
        const __m512i packed = _mm512_or_si512(
            _mm512_or_si512(one, _mm512_slli_epi64(year, 8)),
            _mm512_or_si512(_mm512_slli_epi64(month, 24), _mm512_slli_epi64(day, 32)));
        alignas(64) std::uint64_t values[8];
        _mm512_store_si512(values, _mm512_maskz_mov_epi64(valid, packed));
        for (std::size_t k = 0; k < 8; ++k)
            cell[k * stride].bits = values[k];
    }
    for (; i < count; ++i, cell += stride)
        cell->bits = packedDateOf(recs[i] + offset);
}
KB_WIDE_WARNINGS_ON
#endif

} // namespace

NumberPlan::NumberPlan(std::size_t width, int decimals_) : decimals(decimals_)
{
    // At most 16 bytes (one load) and 15 digits (exact in a double).
    const std::size_t fraction = decimals > 0 ? static_cast<std::size_t>(decimals) : 0;
    if (decimals < 0 || decimals > 15 || width > 16 || fraction + (fraction > 0) > width ||
        width - (fraction > 0) > 15)
        return;
    const std::size_t places = width - fraction - (fraction > 0);
    whole = true;
    divisor = Pow10[fraction];
    intMask = static_cast<std::uint16_t>((1u << places) - 1);
    if (fraction > 0) {
        point = static_cast<std::uint8_t>(places);
        fracMask = static_cast<std::uint16_t>(((1u << width) - 1) & ~((1u << (places + 1)) - 1));
    }
    // The power of ten of each byte's digit, -1 for the point and past the field.
    int exponent[16];
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < places)
            exponent[i] = static_cast<int>(places - 1 - i + fraction);
        else if (i > places && i < width)
            exponent[i] = static_cast<int>(fraction - (i - places));
        else
            exponent[i] = -1;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        int base = -1;
        for (std::size_t i = 4 * k; i < 4 * k + 4; ++i)
            if (exponent[i] >= 0 && (base < 0 || exponent[i] < base))
                base = exponent[i];
        for (std::size_t i = 4 * k; i < 4 * k + 4; ++i) {
            const auto weight = static_cast<std::int16_t>(exponent[i] < 0 ? 0 : Pow10Int[exponent[i] - base]);
            (i % 2 == 0 ? evenWeights : oddWeights)[i / 2] = weight;
        }
        quadScales[k] = base < 0 ? 0.0 : Pow10[base];
    }
}

double parseNumber(const char* p, std::size_t n, int decimals)
{
    // The record readers' fast path reads a word past the field.
    char padded[64 + CodePage::ReadSlack] = {};
    if (n > 64)
        return parseNumber(p, n);
    std::memcpy(padded, p, n);
    return parsePlannedNumber(NumberPlan(n, decimals), padded, n);
}

double parseNumber(const NumberPlan& plan, const char* p, std::size_t n)
{
    return parsePlannedNumber(plan, p, n);
}

void parseNumbers(const NumberPlan& plan, const char* const* recs, std::size_t count, std::size_t offset,
                  std::size_t n, Cell* cells, std::size_t stride)
{
#ifdef KB_NUMBER_PLANS
#ifdef KB_WIDE_VECTORS
    if (plan.whole && wideVectors()) {
        (hasFraction(plan) ? parseWideColumn<true> : parseWideColumn<false>)(plan, recs, count, offset, n, cells,
                                                                            stride);
        return;
    }
#endif
    if (plan.whole) {
        const bool fraction = hasFraction(plan);
        const bool wide = isWide(plan);
        const auto column = fraction ? (wide ? parsePlannedColumn<true, true> : parsePlannedColumn<true, false>)
                                     : (wide ? parsePlannedColumn<false, true> : parsePlannedColumn<false, false>);
        column(plan, recs, count, offset, n, cells, stride);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i, cells += stride)
        cells->setNumber(parsePlannedNumber(plan, recs[i] + offset, n));
}

namespace {

// Decoding one field, inlined into the record loop below.
[[gnu::always_inline]] inline void decodeOne(const Column& c, const char* p, const CodePage& cp, MemoSource& memos,
                                             kb::Scalar& slot)
{
    const auto w = static_cast<std::size_t>(c.def.width);
    switch (c.def.type) {
    case FieldType::Character: {
        auto* s = std::get_if<std::string>(&slot);
        if (!s)
            s = &slot.emplace<std::string>();
        cp.decodeInto(std::string_view(p, w), *s);
        return;
    }
    case FieldType::Numeric:
    case FieldType::Float: slot = parseNumber(p, w); return;
    case FieldType::Date:
        if (w == 8)
            decodeDate(p, slot);
        else
            slot = kb::Date(); // not a date field of another writer's making
        return;
    case FieldType::Logical: {
        const char ch = p[0];
        slot = ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
        return;
    }
    case FieldType::Integer: slot = static_cast<double>(readI32(p)); return;
    case FieldType::Currency: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        slot = static_cast<double>(v) / 10000.0;
        return;
    }
    case FieldType::Double: {
        double v;
        std::memcpy(&v, p, sizeof v);
        slot = std::isfinite(v) ? v : 0.0; // no program stores these; a number read is always finite
        return;
    }
    case FieldType::DateTime: {
        const std::int32_t jdn = readI32(p);
        if (p[0] == ' ' || jdn <= 0)
            slot = kb::Date();
        else
            slot = kb::Date(std::chrono::sys_days(std::chrono::days(jdn - JulianUnixEpoch)));
        return;
    }
    case FieldType::Memo: slot = cp.decode(memos.memo(memoBlock(c, p), c)); return;
    }
    slot = kb::Scalar{};
}

} // namespace

void decodeFieldInto(const Column& c, const char* p, const CodePage& cp, MemoSource& memos, kb::Scalar& slot)
{
    decodeOne(c, p, cp, memos, slot);
}

namespace {

// One field by its plan: the common kinds here, the rest by the column.
[[gnu::always_inline]] inline void decodePlanned(const Layout& layout, const FieldPlan& f, const char* rec,
                                                 const CodePage& cp, MemoSource& memos, kb::Scalar& slot)
{
    const char* p = rec + f.offset;
    switch (f.kind) {
    case FieldKind::Text: {
        auto* s = std::get_if<std::string>(&slot);
        if (!s)
            s = &slot.emplace<std::string>();
        cp.decodePaddedInto(std::string_view(p, f.width), *s);
        return;
    }
    case FieldKind::Number: {
        const double v = parseFieldNumber(p, f.width, f.decimals);
        if (auto* d = std::get_if<double>(&slot))
            *d = v;
        else
            slot.emplace<double>(v);
        return;
    }
    case FieldKind::Date: decodeDate(p, slot); return;
    case FieldKind::Logical: {
        const char ch = p[0];
        const bool v = ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
        if (auto* b = std::get_if<bool>(&slot))
            *b = v;
        else
            slot.emplace<bool>(v);
        return;
    }
    case FieldKind::Other: break;
    }
    decodeOne(layout.columns[f.column], p, cp, memos, slot);
}

} // namespace

void decodeRecordInto(const Layout& layout, const char* rec, const CodePage& cp, MemoSource& memos,
                      std::vector<kb::Scalar>& out)
{
    out.resize(layout.plan.size());
    kb::Scalar* slot = out.data();
    for (const FieldPlan& f : layout.plan)
        decodePlanned(layout, f, rec, cp, memos, *slot++);
}

void decodeFieldsInto(const Layout& layout, const std::vector<int>& fields, const char* rec, const CodePage& cp,
                      MemoSource& memos, std::vector<kb::Scalar>& out)
{
    out.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        decodePlanned(layout, layout.plan[static_cast<std::size_t>(fields[i])], rec, cp, memos, out[i]);
}

CellKind cellKindOf(FieldType t)
{
    switch (t) {
    case FieldType::Character:
    case FieldType::Memo: return CellKind::Text;
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::Double: return CellKind::Number;
    case FieldType::Date:
    case FieldType::DateTime: return CellKind::Date;
    case FieldType::Logical: return CellKind::Logical;
    }
    return CellKind::Null;
}

CellDecoder::CellDecoder(const Layout& layout, const CodePage& cp) : m_layout(layout), m_cp(cp)
{
    m_numbers.reserve(layout.plan.size());
    for (const FieldPlan& f : layout.plan) {
        m_numbers.emplace_back(f.kind == FieldKind::Number ? f.width : 0, f.decimals);
        m_batchable = m_batchable && f.kind != FieldKind::Other;
        if (f.kind == FieldKind::Text)
            m_textRoom += CodePage::decodedRoom(f.width);
    }
}

std::size_t CellDecoder::decodeBatch(const char* const* recs, std::size_t count, Cell* cells, char* text) const
{
    constexpr std::size_t MaxBatch = 64; // the texts' lengths kept at a time
    // A field's loop over the rows has one path and independent steps, so
    // that one row's number is read while the next one's starts.
    const std::size_t width = m_layout.plan.size();
    std::size_t used = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const FieldPlan& f = m_layout.plan[k];
        Cell* cell = cells + k;
        switch (f.kind) {
        case FieldKind::Text: {
            std::uint32_t lengths[MaxBatch];
            for (std::size_t done = 0; done < count; done += MaxBatch) {
                const std::size_t some = std::min(MaxBatch, count - done);
                m_cp.decodeColumn(recs + done, some, f.offset, f.width, text + used, lengths);
                for (std::size_t i = 0; i < some; ++i, cell += width) {
                    cell->setText(static_cast<std::uint32_t>(used), lengths[i]);
                    used += lengths[i];
                }
            }
            break;
        }
        case FieldKind::Number: parseNumbers(m_numbers[k], recs, count, f.offset, f.width, cell, width); break;
        case FieldKind::Date:
#ifdef KB_WIDE_VECTORS
            if (wideVectors()) {
                packWideDates(recs, count, f.offset, cell, width);
                break;
            }
#endif
            for (std::size_t i = 0; i < count; ++i, cell += width)
                cell->bits = packedDateOf(recs[i] + f.offset);
            break;
        case FieldKind::Logical:
            for (std::size_t i = 0; i < count; ++i, cell += width) {
                const char ch = recs[i][f.offset];
                cell->bits = ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
            }
            break;
        case FieldKind::Other: break; // not batchable
        }
    }
    return used;
}

std::size_t CellDecoder::decode(const char* rec, MemoSource& memos, Cell* cells, TextRoom& room,
                                kb::Scalar& scratch) const
{
    const Layout& layout = m_layout;
    const CodePage& cp = m_cp;
    std::size_t used = 0;
    const NumberPlan* number = m_numbers.data();
    for (const FieldPlan& f : layout.plan) {
        const char* p = rec + f.offset;
        Cell& cell = *cells++;
        const NumberPlan& plan = *number++;
        switch (f.kind) {
        case FieldKind::Text: {
            room.ensure(used, CodePage::decodedRoom(f.width));
            const std::size_t len = cp.decodePaddedTo(std::string_view(p, f.width), room.base + used);
            cell.setText(static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(len));
            used += len;
            continue;
        }
        case FieldKind::Number: cell.setNumber(parsePlannedNumber(plan, p, f.width)); continue;
        case FieldKind::Date: cell.bits = packedDateOf(p); continue;
        case FieldKind::Logical: {
            const char ch = p[0];
            cell.bits = ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
            continue;
        }
        case FieldKind::Other: break;
        }
        decodeOne(layout.columns[f.column], p, cp, memos, scratch);
        if (const auto* s = std::get_if<std::string>(&scratch)) {
            if (used + s->size() > 0xFFFFFFFFu)
                throw DbfError("Текстът на запис от таблица е по-дълъг от 4 GB.");
            // An empty text takes no room (the room may have no block yet).
            if (!s->empty()) {
                room.ensure(used, s->size());
                std::memcpy(room.base + used, s->data(), s->size());
            }
            cell.setText(static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(s->size()));
            used += s->size();
        } else if (const auto* d = std::get_if<double>(&scratch)) {
            cell.setNumber(*d);
        } else if (const auto* dt = std::get_if<kb::Date>(&scratch)) {
            cell.setDate(*dt);
        } else if (const auto* b = std::get_if<bool>(&scratch)) {
            cell.bits = *b;
        } else {
            cell.bits = 0;
        }
    }
    return used;
}

kb::Scalar decodeField(const Column& c, const char* p, const CodePage& cp, MemoSource& memos)
{
    kb::Scalar v;
    decodeFieldInto(c, p, cp, memos, v);
    return v;
}

namespace {

constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

inline char* putPair(char* o, unsigned long long twoDigits)
{
    o -= 2;
    std::memcpy(o, DigitPairs + 2 * twoDigits, 2);
    return o;
}

// The value as N(width, decimals) text written so that it ends at `end`;
// its first character, or nullptr (nothing written) when it does not fit.
// The bytes before it are left alone.
// `width` >= 1 and `decimals` 0..15, as a layout has them.
[[gnu::always_inline]] inline char* formatRight(double value, int width, int decimals, char* end)
{
    const double scale = Pow10[decimals];
    const double scaled = value * scale;
    if (!(std::fabs(scaled) < 1e15)) { // infinities and NaN too
        // So large that the double's own spacing is near the last decimal:
        // there is no binary noise to remove, and kb::roundHalfAway's nudge
        // (relative 1e-12) would move it by whole units. Printed as it is.
        if (!(std::fabs(value) < 1e20))
            return nullptr;
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        const auto len = res.ptr - buf;
        if (res.ec != std::errc() || len > width)
            return nullptr;
        std::memcpy(end - len, buf, static_cast<std::size_t>(len));
        return end - len;
    }
    // The value in units of the last decimal. Already on that grid (an
    // amount rounded before, a count), rounding would give this very unit;
    // otherwise the system's rounding decides it. Below 1e15 the double
    // nearest to k / 10^decimals prints as k's digits with the point put in,
    // exactly as printf("%.*f") prints it.
    const auto nearest = [](double x) { return static_cast<long long>(x < 0 ? x - 0.5 : x + 0.5); };
    long long k = nearest(scaled);
    if (std::fabs(scaled - static_cast<double>(k)) >= 1e-6)
        k = nearest(kb::roundHalfAway(value, decimals) * scale);
    unsigned long long u = k < 0 ? 0ull - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);

    // Digits (at least one before the point), the point, the sign.
    // 1233/4096 ~ log10(2); one too few at most, put right by one compare.
    int digits = (std::bit_width(u) * 1233) >> 12;
    digits += digits < 16 && u >= Pow10Int[digits];
    digits = std::max({digits, 1, decimals + 1});
    if (digits + (decimals > 0) + (k < 0) > width)
        return nullptr;

    // Right to left, two digits at a time, the point between.
    char* o = end;
    int fraction = decimals;
    if (fraction & 1) {
        *--o = static_cast<char>('0' + u % 10);
        u /= 10;
        --fraction;
    }
    for (; fraction > 0; fraction -= 2) {
        o = putPair(o, u % 100);
        u /= 100;
    }
    if (decimals > 0)
        *--o = '.';
    while (u >= 100) {
        o = putPair(o, u % 100);
        u /= 100;
    }
    if (u >= 10)
        o = putPair(o, u);
    else
        *--o = static_cast<char>('0' + u);
    if (k < 0)
        *--o = '-';
    return o;
}

inline void fillBlanks(char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = ' ';
}

} // namespace

bool formatNumber(double value, int width, int decimals, char* out)
{
    if (width <= 0 || decimals < 0 || decimals > 15)
        return false;
    char* const start = formatRight(value, width, decimals, out + width);
    if (!start)
        return false;
    fillBlanks(out, static_cast<std::size_t>(start - out));
    return true;
}

namespace {

[[gnu::always_inline]] inline void encodeOne(const Column& c, const kb::Scalar& v, const CodePage& cp, char* out,
                                             const EncodeContext& ctx)
{
    const auto w = static_cast<std::size_t>(c.def.width);
    const bool isNull = std::holds_alternative<std::monostate>(v);
    switch (c.def.type) {
    case FieldType::Character: {
        if (isNull) {
            std::memset(out, ' ', w);
            return;
        }
        const auto* s = std::get_if<std::string>(&v);
        if (!s)
            wrongType(c, v, ctx);
        const auto e = cp.encode(*s, out, w);
        if (e.status == CodePage::Encoded::Status::Unencodable) {
            std::string ch;
            text::appendUtf8(ch, e.badChar);
            refuse(c, ctx, "Знакът „" + ch + "“ в текста " + describeValue(v) +
                               " не може да се запише в кодовата таблица " + encodingName(cp.encoding()));
        }
        if (e.status == CodePage::Encoded::Status::TooLong)
            refuse(c, ctx, "Текстът " + describeValue(v) + " е от " + std::to_string(text::width(*s)) +
                               " знака и не се побира в " + std::to_string(w));
        std::memset(out + e.length, ' ', w - e.length);
        return;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        if (isNull) {
            std::memset(out, ' ', w);
            return;
        }
        const auto* d = std::get_if<double>(&v);
        if (!d)
            wrongType(c, v, ctx);
        if (!formatNumber(*d, c.def.width, c.def.decimals, out))
            refuse(c, ctx, "Числото " + describeValue(v) + " не се побира в полето");
        return;
    }
    case FieldType::Date: {
        if (isNull) {
            std::memset(out, ' ', w);
            return;
        }
        const auto* d = std::get_if<kb::Date>(&v);
        if (!d)
            wrongType(c, v, ctx);
        if (w != 8)
            refuse(c, ctx, "Полета от този тип не се записват от тази програма");
        if (d->isEmpty()) {
            std::memset(out, ' ', 8);
            return;
        }
        const int y = d->year();
        if (y < 1 || y > 9999)
            refuse(c, ctx, "Датата " + describeValue(v) + " не може да се запише");
        // "yyyymmdd", as Date::toDtos writes it, without its allocation.
        const unsigned m = d->month();
        const unsigned dd = d->day();
        out[0] = static_cast<char>('0' + y / 1000);
        out[1] = static_cast<char>('0' + y / 100 % 10);
        out[2] = static_cast<char>('0' + y / 10 % 10);
        out[3] = static_cast<char>('0' + y % 10);
        out[4] = static_cast<char>('0' + m / 10);
        out[5] = static_cast<char>('0' + m % 10);
        out[6] = static_cast<char>('0' + dd / 10);
        out[7] = static_cast<char>('0' + dd % 10);
        return;
    }
    case FieldType::Logical: {
        if (isNull) {
            out[0] = ' ';
            return;
        }
        const auto* b = std::get_if<bool>(&v);
        if (!b)
            wrongType(c, v, ctx);
        out[0] = *b ? 'T' : 'F';
        return;
    }
    case FieldType::Integer: {
        if (isNull) {
            std::memset(out, 0, w);
            return;
        }
        const auto* d = std::get_if<double>(&v);
        if (!d)
            wrongType(c, v, ctx);
        if (!(*d == std::trunc(*d) && *d >= -2147483648.0 && *d <= 2147483647.0))
            refuse(c, ctx, "Числото " + describeValue(v) + " не е цяло число в обхвата на полето");
        writeU32(reinterpret_cast<std::uint8_t*>(out), static_cast<std::uint32_t>(static_cast<std::int32_t>(*d)));
        return;
    }
    case FieldType::Memo:
        if (isNull || (std::holds_alternative<std::string>(v) && std::get<std::string>(v).empty())) {
            std::memset(out, w == 4 ? 0 : ' ', w);
            return;
        }
        refuse(c, ctx, "Мемо полетата не се записват от тази програма");
    case FieldType::Currency:
    case FieldType::DateTime:
    case FieldType::Double:
        if (isNull) {
            std::memset(out, 0, w);
            return;
        }
        refuse(c, ctx, "Полета от този тип не се записват от тази програма");
    }
}

} // namespace

void encodeField(const Column& c, const kb::Scalar& v, const CodePage& cp, char* out, const EncodeContext& ctx)
{
    encodeOne(c, v, cp, out, ctx);
}

void encodeRecordInto(const Layout& layout, const std::vector<kb::Scalar>& values, const CodePage& cp, char* out,
                      const EncodeContext& ctx)
{
    out[0] = LiveFlag;
    // Hidden columns (null flags) say "no nulls"; bytes past the last field
    // (other writers' padding) are blank. Fields cover the rest.
    if (layout.visible.size() != layout.columns.size()) {
        for (const Column& c : layout.columns)
            if (c.system)
                std::memset(out + c.offset, 0, static_cast<std::size_t>(c.def.width));
    }
    const Column& last = layout.columns.back();
    const std::size_t end = last.offset + static_cast<std::size_t>(last.def.width);
    if (end < layout.recordLength)
        std::memset(out + end, ' ', layout.recordLength - end);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Column& c = layout.columns[static_cast<std::size_t>(layout.visible[i])];
        encodeOne(c, values[i], cp, out + c.offset, ctx);
    }
}

void encodeRecordOverBlank(const Layout& layout, const std::vector<kb::Scalar>& values, const CodePage& cp,
                           char* out, const EncodeContext& ctx)
{
    const kb::Scalar* v = values.data();
    for (const FieldPlan& f : layout.plan) {
        const kb::Scalar& value = *v++;
        char* const p = out + f.offset;
        if (std::holds_alternative<std::monostate>(value) && f.kind != FieldKind::Other)
            continue; // the blank form is there
        switch (f.kind) {
        case FieldKind::Text: {
            const auto* s = std::get_if<std::string>(&value);
            if (!s)
                break;
            const auto e = cp.encode(*s, p, f.width);
            if (e.status != CodePage::Encoded::Status::Ok)
                break; // refused below, with its message
            continue;  // the padding is there
        }
        case FieldKind::Number: {
            const auto* d = std::get_if<double>(&value);
            if (!d || f.decimals > 15 || !formatRight(*d, f.width, f.decimals, p + f.width))
                break;
            continue;
        }
        case FieldKind::Date: {
            const auto* d = std::get_if<kb::Date>(&value);
            if (!d)
                break;
            if (d->isEmpty())
                continue;
            const auto ymd = d->ymd();
            const int y = static_cast<int>(ymd.year());
            if (y < 1 || y > 9999)
                break;
            const unsigned m = static_cast<unsigned>(ymd.month());
            const unsigned dd = static_cast<unsigned>(ymd.day());
            std::memcpy(p, DigitPairs + 2 * (y / 100), 2);
            std::memcpy(p + 2, DigitPairs + 2 * (y % 100), 2);
            std::memcpy(p + 4, DigitPairs + 2 * m, 2);
            std::memcpy(p + 6, DigitPairs + 2 * dd, 2);
            continue;
        }
        case FieldKind::Logical: {
            const auto* b = std::get_if<bool>(&value);
            if (!b)
                break;
            p[0] = *b ? 'T' : 'F';
            continue;
        }
        case FieldKind::Other: break;
        }
        // The other types, and every refusal with its message.
        encodeOne(layout.columns[f.column], value, cp, p, ctx);
    }
}

std::string describeValue(const kb::Scalar& v)
{
    switch (v.index()) {
    case 0: return ".NULL.";
    case 1: return std::get<bool>(v) ? ".T." : ".F.";
    case 2: {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v));
        return std::string(buf, r.ptr);
    }
    case 3: return "„" + std::get<std::string>(v) + "“";
    case 4: {
        const auto& d = std::get<kb::Date>(v);
        return d.isEmpty() ? "{}" : d.toText();
    }
    }
    return {};
}

} // namespace kb::dbf::Internal
