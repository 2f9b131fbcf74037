#pragma once

// The income-tax scale string of zTablicy (keys '10' and '11'), the band
// search of the income tax, and the placeholders of the file-name templates.
// The operations TablS, TablM, IDodM, IDodG, ScanLst and StrModi are members
// of ZPbl (frame/zpbl.h) and are defined in keyed_formulas.cpp.
//
// The scale string: 2 characters, the band count n (3 to 9) right-aligned;
// then per band 24 characters: the upper bound (11, right-aligned, 2 decimals
// with '.'), the fixed tax of the lower bands (11, the same form) and the rate
// in whole percent (2, right-aligned). 2 + 24 n characters, nothing after.
// Bands rise; a band's lower bound is the previous band's upper bound (0 for
// the first); the last upper bound, 99999999.99, stands for no upper end.
//
// File-name templates (StrModi), each step on the result of the previous one,
// every occurrence replaced and each value preceded by the caller's prefix:
// "#KEY(...)" removed; "#EGN(expr)" the value of the expression; "#EGN" the
// personal number of the current person; "#GD2" the year's last two digits;
// "#GD" the year; "#MN" the month (1..12); "#MC" the month (01..12); "#MT" the
// month's name; "#DS" today yyyymmdd, or when absent every "#D" today
// yyyy-mm-dd; "#TS" now hhmmss, or when absent every "#T" hh-mm-ss; "#CD"
// today yyyymmdd; "#B" the firm's identifier; "#F" the firm name with blanks
// as '-' and without quotes; "#Z" yyyy-mm.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {

// One band of a decoded scale.
struct TaxBand {
    double upper = 0; // upper bound of the band
    double fixed = 0; // tax due on an income equal to the lower bound
    double rate = 0;  // rate as a fraction (the stored whole percent / 100)
    double lower = 0; // the previous band's upper bound, 0 for the first

    friend bool operator==(const TaxBand&, const TaxBand&) = default;
};

inline constexpr double OpenUpperBound = 99999999.99;
inline constexpr int MinTaxBands = 3;
inline constexpr int MaxTaxBands = 9;
inline constexpr std::size_t TaxBandWidth = 24;

// A scale that cannot be written, or a tax asked of a scale without bands.
// what() is the user's message in Bulgarian.
class TaxScaleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bands of a scale string, lower bounds filled in; nothing when the text
// is not a scale (count outside 3..9, wrong length, a number that does not
// read, an upper bound below the one before). Equal bounds make an empty
// band. Trailing blanks are ignored.
std::optional<std::vector<TaxBand>> decodeTaxScale(std::string_view text);

// The scale string of 3 to 9 bands whose upper bounds do not fall (their
// lower bounds are not written). Throws TaxScaleError when there are too few
// or too many bands, when a bound falls, when a rate is negative or not whole
// percent, or when a number does not fit its characters: a value is never cut.
std::string encodeTaxScale(const std::vector<TaxBand>& bands);

// The tax of `amount` under the scale: the first band whose upper bound is
// greater than the amount, (amount - lower) * rate + fixed, not rounded; an
// amount at or above the last upper bound by the last band. TaxScaleError
// for a scale without bands.
double scaleTax(const std::vector<TaxBand>& bands, double amount);

// The rows of a list control as ScanLst reads them: columns of text.
using ListRows = std::vector<std::vector<std::string>>;

// A placeholder with an expression, "#EGN(" ... ")" or "#KEY(" ... ")": the
// first occurrence of `opener` and the expression up to its closing
// parenthesis (parentheses inside the expression, outside quotes, are
// matched; without a closing one it runs to the end of the text).
struct Placeholder {
    std::size_t begin = 0; // byte offset of the opener
    std::size_t end = 0;   // byte offset just after the closing ')'
    std::string expression;
};
std::optional<Placeholder> findPlaceholder(std::string_view text, std::string_view opener);

// A value inserted into a file-name template, made safe as a part of a file
// name: no path separators, no "..", no drive colon, none of the characters
// a file name may not hold.
std::string cleanTemplateValue(std::string_view value);

} // namespace kb::frame
