/*
 * Reads amounts and dates as typed by a user and words the messages for texts it refuses. Both
 * parsers first pass the text through one normalising step, so they see plain blanks only, and
 * they return nothing rather than guess. parseAmount decides which separator is the decimal one,
 * checks the grouping of the whole part, and only then builds a plain digit string to convert. The
 * refusal functions do no parsing; they quote the box and the typed text.
 */
#include "platform/typed_input.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"

namespace kb::typed {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text without blanks at either end; a no-break space (U+00A0) and a
// narrow one (U+202F) inside stand as ' '.
std::string normalised(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // compare() stops at the end of the text, so a lone last byte is no risk. Only the extra
        // bytes of the sequence are skipped here, as the loop steps over one itself.
        if (s.compare(i, 2, "\xC2\xA0") == 0) {
            out += ' ';
            ++i;
        } else if (s.compare(i, 3, "\xE2\x80\xAF") == 0) {
            out += ' ';
            i += 2;
        } else if (s[i] == '\t') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    // Trimmed last, so that tabs and no-break blanks at the ends, by now ' ', go as well.
    return std::string(text::trim(out));
}

// Digit groups split at `sep`: the first of one to three digits, the others
// of exactly three.
bool grouped(std::string_view s, char sep, std::string& digits)
{
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t at = s.find(sep, start);
        const std::string_view part = s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        // An empty part means a separator that is doubled, leading or trailing. "12 500" passes
        // with parts of 2 and 3 digits; "2 50" fails on the second.
        if (part.empty() || (first ? part.size() > 3 : part.size() != 3))
            return false;
        for (char c : part)
            if (!isDigit(c))
                return false;
        // Appended part by part, so `digits` may hold a beginning when false is returned; the
        // caller then gives up the whole amount.
        digits += part;
        if (at == std::string_view::npos)
            return true;
        first = false;
        start = at + 1;
    }
}

std::string withoutColon(std::string_view box)
{
    std::string b(text::trim(box));
    // Colons and blanks are dropped together, so a caption ending in " :" loses both.
    while (!b.empty() && (b.back() == ':' || b.back() == ' '))
        b.pop_back();
    return b;
}

} // namespace

std::optional<double> parseAmount(std::string_view typed, int decimals)
{
    std::string s = normalised(typed);
    if (s.empty())
        return 0.0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        // Blanks after the sign are allowed: "- 5" is -5. A sign alone is refused, unlike an empty
        // text.
        s = std::string(text::trim(std::string_view(s).substr(1)));
        if (s.empty())
            return std::nullopt;
    }
    for (char c : s)
        if (!isDigit(c) && c != '.' && c != ',' && c != ' ')
            return std::nullopt;
    const std::size_t points = std::count(s.begin(), s.end(), '.');
    const std::size_t commas = std::count(s.begin(), s.end(), ',');
    // `decimal` stays 0 when the text has no decimal separator, and blanks are the thousands
    // separator until the cases below choose another.
    char decimal = 0, thousands = ' ';
    if (points && commas) {
        // In "2.500,00" the comma comes last, so it is the decimal separator and the point groups
        // thousands. The decimal one may stand only once.
        decimal = s.find_last_of(".,") == s.rfind('.') ? '.' : ',';
        thousands = decimal == '.' ? ',' : '.';
        if (std::count(s.begin(), s.end(), decimal) != 1 || s.find(thousands, s.find(decimal)) != std::string::npos)
            return std::nullopt;
        if (s.find(' ') != std::string::npos)
            return std::nullopt; // two kinds of thousands separators
    } else if (points == 1 || commas == 1) {
        // A lone separator is taken as decimal even before three digits, so "2,500" is refused in
        // a box of two decimals by the length test below.
        decimal = points ? '.' : ',';
    } else if (points > 1 || commas > 1) {
        // The same separator several times can only group: "1.234.567" is 1234567.
        thousands = points ? '.' : ',';
        if (s.find(' ') != std::string::npos)
            return std::nullopt;
    }
    const std::size_t at = decimal ? s.find(decimal) : std::string::npos;
    const std::string_view whole = std::string_view(s).substr(0, at);
    const std::string_view fraction = at == std::string::npos ? std::string_view() : std::string_view(s).substr(at + 1);
    std::string digits;
    // ".50" is read as 0.50.
    if (whole.empty())
        digits = "0";
    else if (whole.find(thousands) == std::string_view::npos) {
        for (char c : whole)
            if (!isDigit(c))
                return std::nullopt;
        digits = whole;
    } else if (!grouped(whole, thousands, digits))
        return std::nullopt;
    if (at != std::string::npos) {
        // A separator with nothing after it ("5,") is refused. A negative `decimals` counts as 0.
        if (fraction.empty() || fraction.size() > std::size_t(std::max(decimals, 0)))
            return std::nullopt;
        for (char c : fraction)
            if (!isDigit(c))
                return std::nullopt;
        digits += '.';
        digits += fraction;
    }
    // The decimal point is counted too, as are leading zeros. The bound also keeps stod well
    // within the range of a double.
    if (digits.size() > 17)
        return std::nullopt; // more digits than an amount field holds
    const double v = std::stod(digits);
    return negative ? -v : v;
}

std::optional<Date> parseDate(std::string_view typed)
{
    const std::string s = normalised(typed);
    if (s.find_first_not_of(" ._") == std::string::npos)
        return Date();
    // Starts with one empty part and opens another at each separator: "1.2.2026" gives "1", "2",
    // "2026". A blank or a '_' between digits refuses the text, so a half-filled mask is not
    // accepted.
    std::vector<std::string> parts(1);
    for (char c : s) {
        if (c == '.' || c == '/' || c == '-')
            parts.emplace_back();
        else if (isDigit(c))
            parts.back() += c;
        else
            return std::nullopt;
    }
    // The lengths are checked before stoi, which throws on an empty string and on a number too
    // large for int.
    if (parts.size() != 3 || parts[0].empty() || parts[0].size() > 2 || parts[1].empty() || parts[1].size() > 2 ||
        parts[2].size() != 4)
        return std::nullopt;
    const int year = std::stoi(parts[2]);
    if (year < 1900)
        return std::nullopt;
    return Date::fromYmd(year, unsigned(std::stoi(parts[1])), unsigned(std::stoi(parts[0])));
}

std::string amountRefusal(std::string_view box, std::string_view typed, int decimals)
{
    std::string msg = "Полето „" + withoutColon(box) + "“ не приема „" + std::string(text::trim(typed)) +
                      "“: въведете сума с цифри, например 2500";
    // With two decimals the examples read 2500,00 and 2 500,00; a box of whole amounts gets only
    // the plain 2500. The Russian-style plural is not needed: one decimal takes the singular, more
    // take the plural.
    if (decimals > 0)
        msg += ", 2500," + std::string(std::size_t(decimals), '0') + " или 2 500," +
               std::string(std::size_t(decimals), '0') + " (до " + std::to_string(decimals) +
               (decimals == 1 ? " знак" : " знака") + " след десетичната запетая)";
    msg += ". Остава предишната стойност.";
    return msg;
}

std::string dateRefusal(std::string_view box, std::string_view typed)
{
    return "Полето „" + withoutColon(box) + "“ не приема „" + std::string(text::trim(typed)) +
           "“: въведете съществуваща дата във вида дд.мм.гггг, например 01.12.2026. Остава предишната стойност.";
}

} // namespace kb::typed
