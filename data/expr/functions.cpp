/*
 * Holds the standard xBase functions and finds them by name in one table, which gives each its
 * least and greatest argument count (-1 for no limit). The functions test a.size() for optional
 * arguments but read the required ones directly, so a caller has to check the count against the
 * table first. Arguments come in through small readers such as whole and length, which also check
 * ranges, and a bad one leaves as a ProcedureError. Texts are UTF-8: positions and widths that
 * formulas see count characters, while the searches inside work with byte offsets.
 */
#include "data/expr/functions.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "data/expr/eval_error.h"
#include "data/expr/format.h"
#include "data/expr/limits.h"
#include "data/expr/operators.h"
#include "data/expr/text_search.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::expr {

namespace {

using Span = const Args&;
namespace txt = kb::text;

// Takes the zero-based index and names the argument counting from 1. It does not return, so
// callers go on without an else.
[[noreturn]] void bad(std::size_t arg, const std::string& why)
{
    throw ProcedureError("невалиден аргумент " + std::to_string(arg + 1) + ": " + why, ErrorKind::BadArgument);
}

double num(Span a, std::size_t i) { return a.number(i); }
const std::string& str(Span a, std::size_t i) { return a.text(i); }
const Date& date(Span a, std::size_t i) { return a.date(i); }

// A whole-number argument (counts, positions, widths).
long whole(Span a, std::size_t i)
{
    // trunc alone would turn a result that came out just under 3 into 2, so the number passes
    // through denoise first.
    const double d = denoise(num(a, i));
    // Converting a double outside the range of long is undefined, so the size is tested before the
    // cast.
    if (std::fabs(d) > 1e15)
        bad(i, "числото е твърде голямо");
    return static_cast<long>(std::trunc(d));
}

// For the length of a text about to be built: the upper limit is checked before anything is
// allocated, and a negative length counts as 0, so callers can cast the result to size_t.
long length(Span a, std::size_t i)
{
    const long n = whole(a, i);
    if (n > static_cast<long>(MaxTextLength))
        bad(i, tooLongTextMessage());
    return std::max(n, 0L);
}

// Stops infinity and NaN from entering later calculations as values, and turns negative zero into
// zero: INT(-0.4) truncates to -0.0 and gives 0.
Value number(double d)
{
    if (!std::isfinite(d))
        throw ProcedureError("резултатът не е число (препълване)", ErrorKind::BadArgument);
    return Value(d == 0.0 ? 0.0 : d);
}

// Null is not empty here; fEvl tests for it separately. Numbers within 1e-13 of zero count as
// empty, and so does a text of nothing but blanks, tabs and line ends.
bool isEmptyValue(const Value& v)
{
    switch (v.type()) {
    case data::ValueType::Null: return false;
    case data::ValueType::Logical: return !v.asLogical();
    case data::ValueType::Number: return std::fabs(v.asNumber()) < 1e-13;
    case data::ValueType::Date: return v.asDate().isEmpty();
    case data::ValueType::Text:
        for (char c : v.asText())
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return false;
        return true;
    }
    return false;
}

// Byte offset of the `nth` (1-based) occurrence of `what` in `s`, found
// character by character (occurrences may overlap); npos when there is none.
std::size_t findNth(const std::string& s, const std::string& what, long nth)
{
    std::size_t found = std::string::npos;
    if (nth < 1)
        return found;
    // The visitor returns true to go on and false to stop. With nth 2 the first hit lowers it to 1
    // and is passed over, and the second is kept.
    TextSearch(what).forEach(s, true, [&](std::size_t at) {
        if (--nth > 0)
            return true;
        found = at;
        return false;
    });
    return found;
}

// An empty text gives a blank, so the fill that pad receives is one character and not nothing.
std::string firstChar(const std::string& s)
{
    if (s.empty())
        return " ";
    std::size_t p = 0;
    txt::decodeAt(s, p);
    return s.substr(0, p);
}

std::string repeat(const std::string& unit, long n)
{
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(std::max(n, 0L)));
    for (long i = 0; i < n; ++i)
        out += unit;
    return out;
}

enum class Side { Left, Right, Center };

// Counts in characters, and needs n to be at least 0 and fill to be one character wide, or the
// result misses its width; padWith ensures both through length and firstChar.
std::string pad(const std::string& s, long n, const std::string& fill, Side side)
{
    const long w = static_cast<long>(txt::width(s));
    if (w >= n) // cut to its first n characters, whichever the side
        return txt::left(s, static_cast<std::size_t>(n));
    const long extra = n - w;
    switch (side) {
    case Side::Left: return repeat(fill, extra) + s;
    case Side::Right: return s + repeat(fill, extra);
    // An odd blank goes to the right: "abc" centred in 8 has 5 to share, 2 before and 3 after.
    case Side::Center: return repeat(fill, extra / 2) + s + repeat(fill, extra - extra / 2);
    }
    return s;
}

// --- numbers ---------------------------------------------------------------

Value fRound(CallContext&, Span a)
{
    const long d = whole(a, 1);
    if (d < -15 || d > 15)
        bad(1, "броят на знаците след десетичната точка трябва да е от -15 до 15");
    return number(roundHalf(num(a, 0), static_cast<int>(d)));
}

// INT cuts towards zero and FLOOR goes down: -2.5 gives -2 and -3. These and CEILING denoise
// first, because a tiny error next to a whole number would move the result by 1; ABS has no such
// jump.
Value fInt(CallContext&, Span a) { return number(std::trunc(denoise(num(a, 0)))); }
Value fAbs(CallContext&, Span a) { return number(std::fabs(num(a, 0))); }
Value fCeiling(CallContext&, Span a) { return number(std::ceil(denoise(num(a, 0)))); }
Value fFloor(CallContext&, Span a) { return number(std::floor(denoise(num(a, 0)))); }

Value fSign(CallContext&, Span a)
{
    const double d = num(a, 0);
    return Value(d > 0 ? 1.0 : (d < 0 ? -1.0 : 0.0));
}

// Uses the operator's own code, so MOD() and the operator agree on signs and on a zero divisor.
Value fMod(CallContext&, Span a) { return applyBinary(Op::Mod, Value(num(a, 0)), Value(num(a, 1))); }

// want is the comparison result that lets a later argument replace the best so far: 1 for MAX, -1
// for MIN. Equal values compare as 0, so the first of them stays. Needs at least one argument.
Value extreme(Span a, int want)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (compareValues(a[i], a[best], true, Op::Gt) == want)
            best = i;
    return a[best];
}

Value fMax(CallContext&, Span a) { return extreme(a, 1); }
Value fMin(CallContext&, Span a) { return extreme(a, -1); }

Value fVal(CallContext&, Span a)
{
    const double v = valText(str(a, 0));
    // valText gives infinity for a text such as "1e999"; it is reported here as a bad argument.
    if (!std::isfinite(v))
        bad(0, "числото е извън допустимия обхват");
    return Value(v);
}

Value fStr(CallContext&, Span a)
{
    const double n = num(a, 0);
    const long width = a.size() > 1 ? whole(a, 1) : 10;
    const long decimals = a.size() > 2 ? whole(a, 2) : 0;
    // A width out of range is an error, while decimals are quietly brought into 0 to 18.
    if (width < 1 || width > 255)
        bad(1, "дължината трябва да е от 1 до 255");
    return Value(strNumber(n, static_cast<int>(width), static_cast<int>(std::clamp(decimals, 0L, 18L))));
}

Value fTransform(CallContext&, Span a)
{
    // A null picture counts as no picture, and a null value is written as ".NULL." instead of
    // making the result null.
    if (a.size() == 1 || a[1].isNull())
        return Value(plainText(a[0]));
    return Value(transformValue(a[0], str(a, 1)));
}

// --- texts -----------------------------------------------------------------

Value fSubstr(CallContext&, Span a)
{
    const std::string& s = str(a, 0);
    const long start = whole(a, 1);
    const long w = static_cast<long>(txt::width(s));
    // A start outside the text gives an empty text, not an error. SUBSTR("abcdef", 3, 2) passes
    // offset 2 and length 2 on and gives "cd".
    if (start < 1 || start > w)
        return Value(std::string());
    // The default is the width of the whole text, enough to reach the end from whatever start.
    const long n = a.size() > 2 ? whole(a, 2) : w;
    if (n <= 0)
        return Value(std::string());
    return Value(txt::substr(s, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

Value fLeft(CallContext&, Span a)
{
    const long n = whole(a, 1);
    // The test comes before the cast: a negative count would turn into a huge size_t. fRight does
    // the same.
    return Value(n <= 0 ? std::string() : txt::left(str(a, 0), static_cast<std::size_t>(n)));
}

Value fRight(CallContext&, Span a)
{
    const long n = whole(a, 1);
    return Value(n <= 0 ? std::string() : txt::right(str(a, 0), static_cast<std::size_t>(n)));
}

Value fAlltrim(CallContext&, Span a) { return Value(std::string(txt::trim(str(a, 0)))); }
Value fLtrim(CallContext&, Span a) { return Value(std::string(txt::trimLeft(str(a, 0)))); }
Value fRtrim(CallContext&, Span a) { return Value(std::string(txt::trimRight(str(a, 0)))); }
Value fUpper(CallContext&, Span a) { return Value(txt::toUpper(str(a, 0))); }
Value fLower(CallContext&, Span a) { return Value(txt::toLower(str(a, 0))); }
Value fLen(CallContext&, Span a) { return Value(static_cast<double>(txt::width(str(a, 0)))); }

Value fAt(CallContext&, Span a)
{
    const std::string& s = str(a, 1);
    const std::size_t at = findNth(s, str(a, 0), a.size() > 2 ? whole(a, 2) : 1);
    // Turns the byte offset into a position by measuring the text before the match: after two
    // letters of two bytes each the offset is 4 and the position 3.
    return Value(at == std::string::npos ? 0.0 : static_cast<double>(txt::width(std::string_view(s).substr(0, at)) + 1));
}

Value fOccurs(CallContext&, Span a)
{
    const std::string& what = str(a, 0);
    const std::string& s = str(a, 1);
    double count = 0;
    // Passes true as findNth does, so overlapping matches count: "aa" occurs twice in "aaa".
    TextSearch(what).forEach(s, true, [&](std::size_t) {
        ++count;
        return true;
    });
    return Value(count);
}

Value padWith(Span a, Side side)
{
    // Values other than texts are padded in their plain form: PADL(5, 3, "0") gives "005".
    const std::string s = a[0].isText() ? a[0].asText() : plainText(a[0]);
    const std::string fill = a.size() > 2 ? firstChar(str(a, 2)) : " ";
    return Value(pad(s, length(a, 1), fill, side));
}

Value fPadl(CallContext&, Span a) { return padWith(a, Side::Left); }
Value fPadr(CallContext&, Span a) { return padWith(a, Side::Right); }
Value fPadc(CallContext&, Span a) { return padWith(a, Side::Center); }

Value fSpace(CallContext&, Span a) { return Value(std::string(static_cast<std::size_t>(length(a, 0)), ' ')); }

Value fReplicate(CallContext&, Span a)
{
    const std::string& s = str(a, 0);
    const long n = std::max(whole(a, 1), 0L);
    // An empty text has to leave here: its width of 0 passes the limit below with whatever count,
    // and repeat would then loop that many times for nothing.
    if (s.empty())
        return Value(std::string());
    // Multiplied as doubles, since the product of two large whole numbers could overflow before it
    // is compared.
    if (static_cast<double>(txt::width(s)) * static_cast<double>(n) > static_cast<double>(MaxTextLength))
        bad(1, tooLongTextMessage());
    return Value(repeat(s, n));
}

Value fStrtran(CallContext&, Span a)
{
    const std::string& s = str(a, 0);
    const std::string& what = str(a, 1);
    const std::string with = a.size() > 2 ? str(a, 2) : std::string();
    const long first = a.size() > 3 ? whole(a, 3) : 1;
    const long count = a.size() > 4 ? whole(a, 4) : std::numeric_limits<long>::max();
    if (what.empty())
        return Value(s);
    std::string out;
    std::size_t from = 0;
    long seen = 0, done = 0;
    // Matches must not overlap here, hence false: a match starting before from would make at -
    // from wrap round. Those outside the chosen range are copied unchanged. STRTRAN("a-b-c-d",
    // "-", "+", 2, 1) keeps the first, replaces the second, has then used up count, and gives
    // "a-b+c-d".
    TextSearch(what).forEach(s, false, [&](std::size_t at) {
        ++seen;
        out.append(s, from, at - from);
        if (seen >= first && done < count) {
            out += with;
            ++done;
        } else {
            out += what;
        }
        from = at + what.size();
        // Checked while building, so a growing result is stopped early. The size is in bytes and a
        // UTF-8 character takes up to four, hence the factor.
        if (out.size() > 4 * MaxTextLength)
            bad(2, tooLongTextMessage());
        return true;
    });
    out.append(s, from, std::string::npos);
    return Value(std::move(out));
}

Value fChr(CallContext&, Span a)
{
    const long code = whole(a, 0);
    if (code < 0 || code > 255)
        bad(0, "кодът трябва да е от 0 до 255");
    const char byte = static_cast<char>(code);
    // The code is a position in code page 1251, not in Unicode: CHR(192) is the Cyrillic capital
    // A, two bytes in the result. fAsc makes the way back.
    return Value(txt::cp1251ToUtf8(std::string_view(&byte, 1)));
}

Value fAsc(CallContext&, Span a)
{
    const std::string& s = str(a, 0);
    if (s.empty())
        return Value(0.0);
    const std::string b = txt::utf8ToCp1251(firstChar(s));
    // Through unsigned char, because codes above 127 would come out negative where char is signed.
    return Value(static_cast<double>(static_cast<unsigned char>(b[0])));
}

// --- dates -----------------------------------------------------------------

Value fDate(CallContext& ctx, Span a)
{
    if (a.empty())
        return Value(ctx.today());
    // The table can only say 0 to 3 arguments, so 1 and 2 are turned away here.
    if (a.size() != 3)
        throw ProcedureError("очакват се 0 или 3 аргумента (година, месец, ден)", ErrorKind::ArgumentCount);
    const long y = whole(a, 0), m = whole(a, 1), d = whole(a, 2);
    // The ranges are tested before the casts, since a negative month or day would wrap to a large
    // unsigned number. Days that a month lacks are left to fromYmd.
    const auto dt = (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        ? std::nullopt
        : Date::fromYmd(static_cast<int>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (!dt)
        bad(0, "няма такава дата");
    return Value(*dt);
}

Value fYear(CallContext&, Span a)
{
    const Date& d = date(a, 0);
    // The empty date has no year to ask for, so it is tested first and gives 0; fMonth and fDay
    // follow the same rule.
    return Value(d.isEmpty() ? 0.0 : static_cast<double>(d.year()));
}

Value fMonth(CallContext&, Span a)
{
    const Date& d = date(a, 0);
    return Value(d.isEmpty() ? 0.0 : static_cast<double>(d.month()));
}

Value fDay(CallContext&, Span a)
{
    const Date& d = date(a, 0);
    return Value(d.isEmpty() ? 0.0 : static_cast<double>(d.day()));
}

// DOW(d[, first]): 1 for the first day of the week; the week starts on Sunday
// unless `first` names another day (1 Sunday .. 7 Saturday; 0 the system's
// week, which starts on Monday).
Value fDow(CallContext&, Span a)
{
    const Date& d = date(a, 0);
    long first = a.size() > 1 ? whole(a, 1) : 1;
    if (first == 0)
        first = 2;
    if (first < 1 || first > 7)
        bad(1, "първият ден трябва да е от 0 до 7");
    if (d.isEmpty())
        return Value(0.0);
    const unsigned wd = std::chrono::weekday(d.days()).c_encoding(); // 0 Sunday
    // Days since the first day of the week, plus 1. The 7 keeps the left side of % from being
    // negative: with Monday first (2), Sunday is (0 - 1 + 7) % 7 + 1 = 7 and Wednesday (3 - 1 + 7)
    // % 7 + 1 = 3.
    return Value(static_cast<double>((static_cast<long>(wd) - (first - 1) + 7) % 7 + 1));
}

Value fCtod(CallContext&, Span a)
{
    const std::string_view s = txt::trim(str(a, 0));
    int part[3] = {0, 0, 0};
    // n is the part being read (day, month, year) and digits its length so far. A separator must
    // follow a digit, and at most four digits a part keep the numbers small.
    int n = 0, digits = 0;
    bool ok = !s.empty();
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (n > 2 || ++digits > 4) {
                ok = false;
                break;
            }
            part[n] = part[n] * 10 + (c - '0');
        } else if ((c == '.' || c == '/' || c == '-') && digits > 0 && n < 2) {
            ++n;
            digits = 0;
        } else {
            ok = false;
            break;
        }
    }
    if (!ok || n != 2 || digits == 0)
        return Value(Date()); // xBase gives the empty date for a text that is not a date
    int year = part[2];
    // digits still holds the length of the last part, the year. One or two digits mean the 1900s:
    // "05.03.98" is in 1998 and "05.03.05" in 1905.
    if (digits <= 2)
        year += 1900;
    const auto d = Date::fromYmd(year, static_cast<unsigned>(part[1]), static_cast<unsigned>(part[0]));
    // A day that does not exist gives the empty date, where DATE() throws.
    return Value(d ? *d : Date());
}

Value fDtoc(CallContext&, Span a)
{
    const Date& d = date(a, 0);
    if (a.size() > 1 && whole(a, 1) == 1)
        return Value(d.toDtos());
    return Value(dateText(d));
}

Value fDtos(CallContext&, Span a) { return Value(date(a, 0).toDtos()); }

Value fGomonth(CallContext&, Span a)
{
    const Date& d = date(a, 0);
    const long n = whole(a, 1);
    if (d.isEmpty())
        return Value(d);
    using namespace std::chrono;
    // Counts months from year 0 so that years carry by themselves. 31 January 2024 plus 1 is
    // 24289, which splits into year 2024 and remainder 1, February.
    const long total = static_cast<long>(d.year()) * 12 + (static_cast<long>(d.month()) - 1) + n;
    const int y = static_cast<int>(total / 12);
    const unsigned m = static_cast<unsigned>(total % 12 + 1);
    if (total < 12 || y > 9999)
        bad(1, "датата излиза извън допустимите години");
    // The day is cut to the last one of the target month, so that example ends on 29 February.
    const unsigned last = static_cast<unsigned>(year_month_day_last(year(y), month_day_last(month(m))).day());
    return Value(*Date::fromYmd(y, m, std::min(d.day(), last)));
}

// --- logic and nulls ---------------------------------------------------------

Value fIif(CallContext&, Span a)
{
    // Reached only through a tree that was not built by the parser (which makes
    // IIF a node that evaluates one branch).
    return a[0].isLogical() && a[0].asLogical() ? a[1] : a[2];
}

Value fBetween(CallContext&, Span a)
{
    // Both limits belong to the range, and the upper one is not compared once the lower has
    // failed.
    return Value(compareValues(a[0], a[1], false, Op::Ge) >= 0 && compareValues(a[0], a[2], false, Op::Le) <= 0);
}

Value fInlist(CallContext&, Span a)
{
    if (a[0].isNull())
        return Value();
    // A null in the list leaves the answer open unless another item matches: INLIST(2, NULL, 2) is
    // true, INLIST(3, NULL, 2) is null.
    bool sawNull = false;
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (a[i].isNull()) {
            sawNull = true;
            continue;
        }
        if (compareValues(a[0], a[i], false, Op::Eq) == 0)
            return Value(true);
    }
    return sawNull ? Value() : Value(false);
}

Value fEmpty(CallContext&, Span a) { return Value(isEmptyValue(a[0])); }
Value fIsnull(CallContext&, Span a) { return Value(a[0].isNull()); }
Value fNvl(CallContext&, Span a) { return a[0].isNull() ? a[1] : a[0]; }
// The null test is needed beside isEmptyValue, which says false for null.
Value fEvl(CallContext&, Span a) { return a[0].isNull() || isEmptyValue(a[0]) ? a[1] : a[0]; }

Value fType(CallContext& ctx, Span a)
{
    // The argument is the text of an expression, so "1 + 1" is judged as a sum and not as a text.
    return Value(std::string(1, ctx.typeOf(str(a, 0))));
}

// Sorted by name for the lookups.
constexpr StdFunction Table[] = {
    {"ABS", 1, 1, true, fAbs},
    {"ALLTRIM", 1, 1, true, fAlltrim},
    {"ASC", 1, 1, true, fAsc},
    {"AT", 2, 3, true, fAt},
    {"BETWEEN", 3, 3, true, fBetween},
    {"CEILING", 1, 1, true, fCeiling},
    {"CHR", 1, 1, true, fChr},
    {"CTOD", 1, 1, true, fCtod},
    {"DATE", 0, 3, true, fDate},
    {"DAY", 1, 1, true, fDay},
    {"DOW", 1, 2, true, fDow},
    {"DTOC", 1, 2, true, fDtoc},
    {"DTOS", 1, 1, true, fDtos},
    {"EMPTY", 1, 1, false, fEmpty},
    {"EVL", 2, 2, false, fEvl},
    {"FLOOR", 1, 1, true, fFloor},
    {"GOMONTH", 2, 2, true, fGomonth},
    {"IIF", 3, 3, false, fIif},
    {"INLIST", 2, -1, false, fInlist},
    {"INT", 1, 1, true, fInt},
    {"ISNULL", 1, 1, false, fIsnull},
    {"LEFT", 2, 2, true, fLeft},
    {"LEN", 1, 1, true, fLen},
    {"LOWER", 1, 1, true, fLower},
    {"LTRIM", 1, 1, true, fLtrim},
    {"MAX", 2, -1, true, fMax},
    {"MIN", 2, -1, true, fMin},
    {"MOD", 2, 2, true, fMod},
    {"MONTH", 1, 1, true, fMonth},
    {"NVL", 2, 2, false, fNvl},
    {"OCCURS", 2, 2, true, fOccurs},
    {"PADC", 2, 3, true, fPadc},
    {"PADL", 2, 3, true, fPadl},
    {"PADR", 2, 3, true, fPadr},
    {"REPLICATE", 2, 2, true, fReplicate},
    {"RIGHT", 2, 2, true, fRight},
    {"ROUND", 2, 2, true, fRound},
    {"RTRIM", 1, 1, true, fRtrim},
    {"SIGN", 1, 1, true, fSign},
    {"SPACE", 1, 1, true, fSpace},
    {"STR", 1, 3, true, fStr},
    {"STRTRAN", 2, 5, true, fStrtran},
    {"SUBSTR", 2, 3, true, fSubstr},
    {"TRANSFORM", 1, 2, false, fTransform},
    {"TRIM", 1, 1, true, fRtrim},
    {"TYPE", 1, 1, true, fType},
    {"UPPER", 1, 1, true, fUpper},
    {"VAL", 1, 1, true, fVal},
    {"YEAR", 1, 1, true, fYear},
};

} // namespace

// A binary search, so a table entry out of order could be missed without any error. The names are
// in capitals and compared byte by byte, so the caller passes the name in capitals too.
// lower_bound stops at the first name not less than the one sought, hence the test for equality.
const StdFunction* findStandard(std::string_view folded)
{
    const auto it = std::lower_bound(std::begin(Table), std::end(Table), folded,
                                     [](const StdFunction& f, std::string_view n) { return f.name < n; });
    return it != std::end(Table) && it->name == folded ? &*it : nullptr;
}

// Finds a name cut to four letters or more, such as "REPL" for REPLICATE. Full names do not match
// here; they are findStandard's part.
const StdFunction* findStandardAbbreviation(std::string_view folded)
{
    if (folded.size() < 4)
        return nullptr;
    const StdFunction* found = nullptr;
    for (const StdFunction& f : Table)
        if (f.name.size() > folded.size() && f.name.substr(0, folded.size()) == folded) {
            // A second match makes the short form ambiguous, and it then names nothing. No two
            // present names share their first four letters, but a new entry could make an
            // abbreviation in use stop working.
            if (found)
                return nullptr;
            found = &f;
        }
    return found;
}

} // namespace kb::expr
