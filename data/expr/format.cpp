/*
 * Turns values into the texts that STR, DTOC and TRANSFORM give, and reads numbers back for VAL.
 * Except for plainText's numbers from 1e15 up, a number goes through roundHalf before fixed or
 * fixedRounded writes it, so the digit writers get a value already rounded to the decimals they
 * print. transformValue splits a picture into function codes and a template, has numberTemplate,
 * textTemplate or plainText build the text, then applies the codes that reshape a finished text.
 * Nothing is kept between calls.
 */
#include "data/expr/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "data/expr/operators.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::expr {

namespace {

// A long template asks for any number of decimals, and the whole part of a
// large number has up to 309 digits: longer forms are written into a string
// of their own size.
std::string fixed(double v, int decimals)
{
    if (v == 0.0)
        v = 0.0; // no negative zero
    char buf[128];
    // to_chars reports an error instead of cutting the text when 128 bytes are too few: 1e200 with
    // 2 decimals needs 204 characters and goes on to snprintf.
    if (const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        r.ec == std::errc())
        return std::string(buf, r.ptr);
    // The returned length is the full one even when the buffer was too small, and leaves out the
    // terminator, so a length equal to the buffer size does not fit.
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n < static_cast<int>(sizeof buf))
        return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, v);
    return out;
}

bool isDigitSlot(char c)
{
    return c == '9' || c == '#';
}

// Digits go into the slots from the point outwards. -5.5 in "999.99" gives " -5.50": the sign
// takes the first free slot left of the digits. With leadZeros it gives "-05.50".
std::string numberTemplate(double x, std::string_view tpl, bool leadZeros)
{
    const std::size_t point = tpl.find('.');
    const std::string_view intTpl = tpl.substr(0, point);
    const std::string_view decTpl = point == std::string_view::npos ? std::string_view() : tpl.substr(point + 1);
    int intSlots = 0, decSlots = 0;
    for (char c : intTpl)
        intSlots += isDigitSlot(c);
    for (char c : decTpl)
        decSlots += isDigitSlot(c);

    // The sign is read from the rounded number, so -0.001 in "9.99" shows no minus.
    const double r = roundHalf(x, decSlots);
    std::string digits = fixed(std::fabs(r), decSlots);
    std::string intDigits = digits.substr(0, digits.find('.'));
    const std::string decDigits = decSlots > 0 ? digits.substr(digits.find('.') + 1) : std::string();
    // A template without whole-part slots, such as ".99", can still show 0.5 as ".50"; the zero
    // kept here would count as too wide.
    if (intDigits == "0" && intSlots == 0)
        intDigits.clear();
    const bool negative = r < 0;
    // The sign needs a slot of its own: -123 in "999" gives "***".
    if (static_cast<int>(intDigits.size()) + (negative ? 1 : 0) > intSlots)
        return std::string(kb::text::width(tpl), '*');

    // The whole part, filled from the decimal point leftwards (backwards,
    // then turned round).
    std::string left;
    left.reserve(intTpl.size());
    long next = static_cast<long>(intDigits.size()) - 1;
    bool signPlaced = !negative;
    for (std::size_t i = intTpl.size(); i-- > 0;) {
        const char c = intTpl[i];
        if (isDigitSlot(c)) {
            if (next >= 0)
                left += intDigits[static_cast<std::size_t>(next--)];
            else if (!signPlaced && !leadZeros) {
                left += '-';
                signPlaced = true;
            } else
                left += leadZeros ? '0' : ' ';
        } else if (c == ',') {
            // A separator shows only while digits remain to its left: 1234 in "9,999,999" gives
            // four blanks and "1,234".
            left += next >= 0 || leadZeros ? ',' : ' ';
        } else {
            left += c;
        }
    }
    std::reverse(left.begin(), left.end());
    // Without leadZeros the sign is already placed, since the width check left a spare slot. That
    // check also means at least one slot here, so left is not empty.
    if (!signPlaced) // leading zeros: the sign takes the first position
        left[0] = '-';
    if (point == std::string_view::npos)
        return left;
    std::string right = ".";
    std::size_t d = 0;
    for (char c : decTpl)
        right += isDigitSlot(c) ? decDigits[d++] : c;
    return left + right;
}

// "abcd" in "XX-XX" gives "ab-cd" with insertLiterals. Without it the literal replaces a character
// of the text, here the c, and the result is "ab-d ". Text beyond the template is dropped.
std::string textTemplate(const std::string& s, std::string_view tpl, bool insertLiterals)
{
    std::string out;
    std::size_t pos = 0; // byte position in s
    // Takes a whole UTF-8 character, so letters of several bytes are not split; past the end it
    // gives blanks, which fill up the template.
    auto nextChar = [&]() -> std::string {
        if (pos >= s.size())
            return " ";
        std::size_t start = pos;
        kb::text::decodeAt(s, pos);
        return s.substr(start, pos - start);
    };
    for (char c : tpl) {
        switch (c) {
        case '9': case '#': case 'X': case 'x': case 'A': case 'a': case 'N': case 'n': case 'Y': case 'L':
            out += nextChar();
            break;
        case '!':
            out += kb::text::toUpper(nextChar());
            break;
        default:
            out += c;
            if (!insertLiterals)
                nextChar();
        }
    }
    return out;
}

} // namespace

namespace {

// A value that roundHalf gave for `decimals` digits, written with them. When
// the value is a whole number of units of the last digit divided out again
// (as roundHalf makes it), well inside the doubles' exact range, its digits
// are those of that whole number: no general conversion is needed.
std::string fixedRounded(double r, int decimals)
{
    static constexpr double Pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    if (decimals >= 0 && decimals <= 10) {
        const double scale = Pow10[decimals];
        const double scaled = r * scale;
        // The bound keeps the cast to int64_t in range, and NaN fails the comparison, so it goes
        // to fixed.
        if (std::fabs(scaled) < 1e15) {
            const auto units = static_cast<std::int64_t>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
            // Dividing back must give exactly r, or the digits would belong to another number.
            // 12.5 with 2 decimals gives units 1250, and 1250 / 100 is 12.5 again, written
            // backwards as "12.50".
            if (static_cast<double>(units) / scale == r) {
                std::uint64_t u = units < 0 ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
                char buf[32];
                char* end = buf + sizeof buf;
                char* p = end;
                for (int d = 0; d < decimals; ++d) {
                    *--p = static_cast<char>('0' + u % 10);
                    u /= 10;
                }
                if (decimals > 0)
                    *--p = '.';
                // Runs at least once, so 5 units with 2 decimals become "0.05" and not ".05".
                do {
                    *--p = static_cast<char>('0' + u % 10);
                    u /= 10;
                } while (u != 0);
                if (units < 0)
                    *--p = '-';
                return std::string(p, end);
            }
        }
    }
    return fixed(r, decimals);
}

} // namespace

// Each try rounds n itself, not the previous result, so rounding errors do not add up. 123.456 in
// width 5 with 3 decimals is tried as "123.456" and "123.46" before "123.5" fits.
std::string strNumber(double n, int width, int decimals)
{
    for (int d = std::max(decimals, 0); d >= 0; --d) {
        std::string s = fixedRounded(roundHalf(n, d), d);
        if (static_cast<int>(s.size()) <= width)
            return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
    }
    return std::string(static_cast<std::size_t>(std::max(width, 0)), '*');
}

// The extent of the number is found here and strtod sees only that piece, so forms it would accept
// by itself, such as "inf" or "0x10", give 0.
double valText(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        ++j;
    const std::size_t digitsFrom = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
        ++j;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j;
    }
    if (j == digitsFrom || (j == digitsFrom + 1 && s[digitsFrom] == '.'))
        return 0;
    // An exponent counts only when a digit follows: "12e" is 12, "1.5E+2x" is 150.
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
                ++k;
            j = k;
        }
    }
    // The copy supplies the terminator strtod needs. A number too large for a double becomes
    // infinity, which fVal rejects.
    const double v = std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr);
    return v == 0.0 ? 0.0 : v;
}

std::string dateText(const kb::Date& d)
{
    return d.isEmpty() ? "  .  .    " : d.toText();
}

std::string plainText(const data::Value& v)
{
    switch (v.type()) {
    case data::ValueType::Null: return ".NULL.";
    case data::ValueType::Logical: return v.asLogical() ? ".T." : ".F.";
    case data::ValueType::Text: return v.asText();
    case data::ValueType::Date: return dateText(v.asDate());
    case data::ValueType::Number: {
        const double x = v.asNumber();
        if (std::fabs(x) >= 1e15)
            return fixed(x, 0);
        std::string s = fixed(roundHalf(x, 10), 10);
        // The point stops this loop before it reaches the zeros of the whole part: 100 goes from
        // "100.0000000000" to "100." and then "100".
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s == "-0" ? "0" : s;
    }
    }
    return {};
}

std::string transformValue(const data::Value& v, std::string_view picture)
{
    std::string_view functions;
    std::string_view tpl = picture;
    if (!picture.empty() && picture.front() == '@') {
        // The first blank ends the codes, and later blanks belong to the template: "@Z 999" splits
        // into "Z" and "999". Codes without a blank leave the template empty.
        const std::size_t blank = picture.find(' ');
        functions = picture.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
        tpl = blank == std::string_view::npos ? std::string_view() : picture.substr(blank + 1);
    }
    auto has = [&](char c) {
        for (char f : functions)
            if (f == c || f == c + ('a' - 'A'))
                return true;
        return false;
    };
    std::string out;
    if (v.isNumber()) {
        const double x = v.asNumber();
        // Returns before the other codes are looked at; without a template the result is an empty
        // text.
        if (has('Z') && std::fabs(x) < 1e-12)
            return std::string(tpl.empty() ? 0 : kb::text::width(tpl), ' ');
        out = tpl.empty() ? plainText(v) : numberTemplate(x, tpl, has('L'));
        // Keeps the width while moving the text: 12 in "@B 99999" gives "12" and three blanks.
        if (has('B')) {
            const std::size_t w = kb::text::width(out);
            out = kb::text::padRight(kb::text::trimLeft(out), w);
        }
    } else if (v.isText()) {
        out = tpl.empty() ? v.asText() : textTemplate(v.asText(), tpl, has('R'));
    } else {
        out = plainText(v);
    }
    if (has('!'))
        out = kb::text::toUpper(out);
    // Runs last, so T also removes the blanks that B has just moved to the end.
    if (has('T'))
        out = std::string(kb::text::trim(out));
    return out;
}

} // namespace kb::expr
