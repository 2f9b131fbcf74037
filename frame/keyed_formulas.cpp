/*
 * Turns the tax scale string into bands and back, computes income tax, finds formulas by key and
 * fills in file-name templates. A scale goes through decodeTaxScale once, and scaleTax then works
 * on the decoded bands; IDodM and IDodG choose between those bands and a flat rate. TablS and
 * TablM both reach their row through tableKey, which uses a hash index that is rebuilt when the
 * keys have changed. StrModi rewrites a pattern in a fixed order of steps, since some placeholders
 * begin with the text of others.
 */
#include "frame/keyed_formulas.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "data/expr/eval_error.h"
#include "frame/packed_code.h"
#include "data/expr/evaluator.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

// Two amounts and a rate make up one band: 11 + 11 + 2 = 24 = TaxBandWidth. A change here must
// keep that sum.
constexpr std::size_t AmountWidth = 11;
constexpr std::size_t RateWidth = 2;

// A right-aligned number field of the scale: blanks, then an optional '-',
// digits and at most two decimals after a '.'.
std::optional<double> readAmount(std::string_view field, bool decimalsAllowed)
{
    // The whole field is checked by hand before strtod sees it, so exponents, hex forms and
    // trailing text are refused. "   12.5" reads as 12.5, while "12.", ".5", "1.234" and a blank
    // field give nothing.
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    std::string_view digits = field.substr(i);
    if (digits.empty())
        return std::nullopt;
    std::size_t j = 0;
    if (digits[0] == '-')
        ++j;
    std::size_t intDigits = 0;
    while (j < digits.size() && digits[j] >= '0' && digits[j] <= '9') {
        ++j;
        ++intDigits;
    }
    if (intDigits == 0)
        return std::nullopt;
    if (j < digits.size()) {
        if (!decimalsAllowed || digits[j] != '.')
            return std::nullopt;
        ++j;
        std::size_t decimals = 0;
        while (j < digits.size() && digits[j] >= '0' && digits[j] <= '9') {
            ++j;
            ++decimals;
        }
        if (decimals == 0 || decimals > 2 || j != digits.size())
            return std::nullopt;
    }
    return std::strtod(std::string(digits).c_str(), nullptr);
}

std::string amountText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

void replaceAll(std::string& s, std::string_view what, std::string_view with)
{
    std::size_t pos = 0;
    while ((pos = s.find(what, pos)) != std::string::npos) {
        // The search goes on after the inserted text, so a value that contains the token itself
        // cannot cause an endless loop.
        s.replace(pos, what.size(), with);
        pos += with.size();
    }
}

std::string twoDigits(int n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string dateDigits(const Date& d, std::string_view sep)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%s%02u%s%02u", d.year(), std::string(sep).c_str(), d.month(),
                  std::string(sep).c_str(), d.day());
    return buf;
}

std::string timeDigits(const LocalMoment& m, std::string_view sep)
{
    return twoDigits(m.hour) + std::string(sep) + twoDigits(m.minute) + std::string(sep) + twoDigits(m.second);
}

std::string missingKeyText(std::string_view key)
{
    return "няма ключова формула „" + std::string(key) + "“ в таблицата zTablicy";
}

} // namespace

std::optional<std::vector<TaxBand>> decodeTaxScale(std::string_view textIn)
{
    // The last field is a right-aligned rate, so trimming cannot shorten a well-formed scale.
    const std::string_view t = text::trimRight(textIn);
    if (t.size() < 2)
        return std::nullopt;
    const auto count = readAmount(t.substr(0, 2), false);
    if (!count || *count < MinTaxBands || *count > MaxTaxBands)
        return std::nullopt;
    const auto n = static_cast<std::size_t>(*count);
    // An exact length: 3 bands need 2 + 3 * 24 = 74 characters.
    if (t.size() != 2 + TaxBandWidth * n)
        return std::nullopt;
    std::vector<TaxBand> bands;
    double lower = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view band = t.substr(2 + TaxBandWidth * i, TaxBandWidth);
        const auto upper = readAmount(band.substr(0, AmountWidth), true);
        const auto fixed = readAmount(band.substr(AmountWidth, AmountWidth), true);
        const auto rate = readAmount(band.substr(2 * AmountWidth, RateWidth), false);
        if (!upper || !fixed || !rate || *rate < 0)
            return std::nullopt;
        // Equal bounds make an empty band, as the editor allows.
        if (i > 0 && *upper < lower)
            return std::nullopt;
        // The stored percent becomes a fraction here, "20" giving 0.20, and each upper bound is
        // carried on as the next band's lower bound.
        bands.push_back(TaxBand{*upper, *fixed, *rate / 100.0, lower});
        lower = *upper;
    }
    return bands;
}

std::string encodeTaxScale(const std::vector<TaxBand>& bands)
{
    if (bands.size() < static_cast<std::size_t>(MinTaxBands) || bands.size() > static_cast<std::size_t>(MaxTaxBands))
        throw TaxScaleError("Данъчната скала трябва да има от " + std::to_string(MinTaxBands) + " до "
                            + std::to_string(MaxTaxBands) + " реда, а има " + std::to_string(bands.size()) + "!");
    // The count is 3 to 9 at this point, one digit for a field of two characters, so the result is
    // used without a test.
    std::string out = *formatFixed(static_cast<double>(bands.size()), 2, 0);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const TaxBand& b = bands[i];
        const std::string row = "Ред " + std::to_string(i + 1) + " на данъчната скала: ";
        if (i > 0 && b.upper < bands[i - 1].upper)
            throw TaxScaleError(row + "горната граница не може да е по-малка от тази на предходния ред!");
        const auto upper = formatFixed(b.upper, static_cast<int>(AmountWidth), 2);
        if (!upper)
            throw TaxScaleError(row + "горната граница " + amountText(b.upper) + " не се побира в 11 знака!");
        const auto fixed = formatFixed(b.fixed, static_cast<int>(AmountWidth), 2);
        if (!fixed)
            throw TaxScaleError(row + "данъкът " + amountText(b.fixed) + " не се побира в 11 знака!");
        // A fraction times 100 is rarely exact (0.07 * 100 gives slightly more than 7), so the
        // percent is rounded and accepted within 1e-6 of a whole number; 0.075 is refused.
        const double percent = b.rate * 100.0;
        const double whole = roundHalfAway(percent, 0);
        if (std::fabs(percent - whole) > 1e-6 || whole < 0)
            throw TaxScaleError(row + "процентът трябва да е цяло неотрицателно число!");
        // Two characters hold at most 99, so a rate of 100 percent is refused.
        const auto rate = formatFixed(whole, static_cast<int>(RateWidth), 0);
        if (!rate)
            throw TaxScaleError(row + "процентът не се побира в 2 знака!");
        out += *upper + *fixed + *rate;
    }
    return out;
}

// The comparison is strict, so an amount equal to a bound belongs to the next band. With bounds
// 200 and 500, and a second band of rate 0.20 and fixed tax 0, an amount of 300 gives (300 - 200)
// * 0.20 + 0 = 20. An empty band between two others is never chosen, because an amount below its
// upper bound is already below the same bound of the band before.
double scaleTax(const std::vector<TaxBand>& bands, double amount)
{
    if (bands.empty())
        throw TaxScaleError("Липсва данъчна скала!");
    for (const TaxBand& b : bands)
        if (b.upper > amount)
            return (amount - b.lower) * b.rate + b.fixed;
    // At or above the last bound, which stands for no upper end.
    const TaxBand& last = bands.back();
    return (amount - last.lower) * last.rate + last.fixed;
}

std::optional<Placeholder> findPlaceholder(std::string_view text, std::string_view opener)
{
    const auto pos = text.find(opener);
    if (pos == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = pos + opener.size();
    // The opener already contains the first parenthesis, so the depth starts at 1. In "#EGN(f(a))"
    // the inner pair is matched first, leaving the expression "f(a)" and end 10.
    int depth = 1;
    char quote = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes only the same quote character counts, so a parenthesis or the other kind
        // of quote in a text literal does not end the expression.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return Placeholder{pos, i + 1, std::string(text.substr(start, i - start))};
        }
    }
    return Placeholder{pos, text.size(), std::string(text.substr(start))};
}

std::string cleanTemplateValue(std::string_view value)
{
    return paths::sanitizeComponent(value);
}

// --- The operations of ZPbl -----------------------------------------------------

const ZPbl::KeyIndex& ZPbl::keyIndex() const
{
    // While the tracked generation stands still the index is current. The address test rejects an
    // index built over another object's array.
    KeyIndex& x = m_keyIndex;
    const std::uint64_t now = trackedGeneration();
    if (x.generation == now && x.keys == &aTablK)
        return x;
    // The generation also moves when other tracked data changes. Comparing the keys with the copy
    // taken at the last build avoids a rebuild then; only the stamp is renewed.
    if (x.keys == &aTablK && aTablK == x.built) { // a change elsewhere
        x.generation = now;
        return x;
    }
    // The size is a power of two so that a mask can wrap the slot number, and at least twice the
    // key count so that free slots remain to end every probe: 20 keys give 64 slots.
    std::size_t size = 16;
    while (size < 2 * aTablK.size())
        size *= 2;
    x.table.assign(size, {0, 0});
    x.mask = size - 1;
    x.blank = std::string::npos;
    for (std::size_t i = 0; i < aTablK.size(); ++i) {
        const std::string_view k = text::trimRight(aTablK[i]);
        // A packed value of 0 marks a free slot, so the first blank key is kept apart in x.blank.
        if (k.empty()) {
            if (x.blank == std::string::npos)
                x.blank = i;
            continue;
        }
        // Longer keys are left out of the table; tableKey finds them with scanKey and must use the
        // same limit.
        if (k.size() > MaxIndexedKey)
            continue;
        const std::uint64_t packed = packCode(k);
        std::size_t s = packedSlot(packed, x.mask);
        // Linear probing: step on until the slot is free or already holds this key.
        while (x.table[s].first != 0 && x.table[s].first != packed)
            s = (s + 1) & x.mask;
        if (x.table[s].first == 0) // of equal keys the first row stays
            x.table[s] = {packed, i};
    }
    x.generation = now;
    x.keys = &aTablK;
    // A copy of the keys, not a reference, since it must show later whether their content has
    // changed.
    x.built = aTablK;
    return x;
}

std::size_t ZPbl::scanKey(std::string_view k) const
{
    for (std::size_t i = 0; i < aTablK.size(); ++i)
        if (text::trimRight(aTablK[i]) == k)
            return i;
    return std::string::npos;
}

std::size_t ZPbl::tableKey(std::string_view key) const
{
    // A stored key matches when it is the key followed by blanks only.
    const std::string_view k = text::trimRight(key);
    if (k.size() > MaxIndexedKey)
        return scanKey(k);
    const KeyIndex& x = keyIndex();
    if (k.empty())
        return x.blank;
    const std::uint64_t packed = packCode(k);
    // Follows the same probe order as the build. It ends because at least half of the slots are
    // free.
    for (std::size_t s = packedSlot(packed, x.mask);; s = (s + 1) & x.mask) {
        if (x.table[s].first == packed)
            return x.table[s].second;
        if (x.table[s].first == 0)
            return std::string::npos;
    }
}

// An unknown key gives an empty text here, where TablM throws.
std::string ZPbl::TablS(std::string_view key) const
{
    const std::size_t i = tableKey(key);
    return i == std::string::npos ? std::string() : aTablF[i];
}

expr::Value ZPbl::TablM(std::string_view key) const
{
    ExpressionHost& host = expressions(*m_zformc);
    return TablM(key, host.evaluator(), host.environment());
}

expr::Value ZPbl::TablM(std::string_view key, expr::Evaluator& evaluator, const expr::Environment& env) const
{
    // The formula is evaluated anew at each call; only the position of its row comes from the
    // index.
    if (const std::size_t i = tableKey(key); i != std::string::npos)
        return evaluator.evaluate(aTablF[i], env);
    throw expr::EvalError(expr::ErrorKind::UnknownName, "TablM('" + std::string(key) + "')", 0, std::string(key),
                          missingKeyText(key));
}

// With the flat tax on, the result is rounded to 2 decimals; the scale's result is returned
// unrounded. An empty scale is an error only when the scale is needed.
double ZPbl::IDodM(double amount) const
{
    if (lPlosDan)
        return roundHalfAway(amount * PlosDan, 2);
    if (DodM.empty())
        throw TaxScaleError("Липсва месечната данъчна скала (ключ 10 в таблицата zTablicy)!");
    return scaleTax(DodM, amount);
}

// Months are counted as year * 12 + month: September 2008 is 2008 * 12 + 9 = 24105, the last one
// taxed by the scale. The flag lPlosDan plays no part here.
double ZPbl::IDodG(double amount) const
{
    // The annual flat tax starts nine months after the monthly one: October 2008.
    if (CurGod * 12 + CurMes > 24105)
        return roundHalfAway(amount * PlosDanG, 2);
    if (DodG.empty())
        throw TaxScaleError("Липсва годишната данъчна скала (ключ 11 в таблицата zTablicy)!");
    return scaleTax(DodG, amount);
}

// Rows and columns count from 1, and a column of 1 or less means the first. A value not found
// gives the row count plus one, 5 for 4 rows, so callers must compare with the count. Rows too
// short for the column are passed over.
int ZPbl::ScanLst(const ListRows& rows, std::string_view value, int column)
{
    const std::size_t col = column <= 1 ? 0 : static_cast<std::size_t>(column - 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (col < rows[i].size() && rows[i][col] == value)
            return static_cast<int>(i) + 1;
    return static_cast<int>(rows.size()) + 1;
}

std::string ZPbl::StrModi(std::string_view pattern, std::string_view prefix, const expr::FieldSource* row) const
{
    // The expression host is fetched inside the callback, so it is touched only when the pattern
    // holds an "#EGN(" expression.
    return StrModi(pattern, prefix, [this, row](const std::string& expression) {
        ExpressionHost& host = expressions(*m_zformc);
        return host.evaluator().evaluate(expression, host.environment(nullptr, row));
    });
}

std::string ZPbl::StrModi(std::string_view pattern, std::string_view prefix,
                          const std::function<expr::Value(const std::string& expression)>& evaluate) const
{
    std::string s(pattern);
    const std::string pre(prefix);
    // Values are cleaned one by one before they go in; the prefix and the pattern's own text are
    // inserted as given.
    auto value = [&pre](std::string_view v) { return pre + cleanTemplateValue(v); };

    // 1. The grouping key is the payslip output's; here it goes.
    if (auto p = findPlaceholder(s, "#KEY("))
        s.erase(p->begin, p->end - p->begin);

    // 2. An expression over the caller's current row.
    if (auto p = findPlaceholder(s, "#EGN(")) {
        const expr::Value v = evaluate(p->expression);
        if (!v.isText())
            throw expr::EvalError(expr::ErrorKind::TypeMismatch, p->expression, 0, "#EGN(",
                                  "стойността на „#EGN(" + p->expression + ")“ трябва да е текст, а е "
                                      + std::string(data::typeName(v.type())));
        s.replace(p->begin, p->end - p->begin, value(v.asText()));
    }

    // 3. The current person's personal number.
    if (s.find("#EGN") != std::string::npos) {
        // Without a current person, or with a field that is not text, egn stays empty and the
        // token is still replaced.
        std::string egn;
        const ZFormc& z = *m_zformc;
        if (z.wzPerson && z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size()) {
            const data::Record& r = (*z.wzPerson)[*z.wzPersonRow];
            if (r.has("zkEgn") && r["zkEgn"].isText())
                egn = std::string(text::trim(r["zkEgn"].asText()));
        }
        replaceAll(s, "#EGN", value(egn));
    }

    const std::string year = std::to_string(CurGod);
    const std::string month2 = twoDigits(CurMes);
    // "#GD2" has to go before "#GD"; otherwise, in 2024, it would turn into "20242".
    replaceAll(s, "#GD2", value(text::right(year, 2)));
    replaceAll(s, "#GD", value(year));
    replaceAll(s, "#MN", value(std::to_string(CurMes)));
    replaceAll(s, "#MC", value(month2));
    // A month outside 1 to 12 gives an empty name instead of an index outside the array.
    replaceAll(s, "#MT", value(CurMes >= 1 && CurMes <= 12 ? Mesec[static_cast<std::size_t>(CurMes - 1)] : ""));

    // The clock is read once, so every date and time in the name belongs to the same moment, even
    // around midnight.
    const LocalMoment moment = now();
    // "#D" is also the beginning of "#DS", so just one of the two forms is handled: with "#DS" in
    // the pattern, a plain "#D" stays as it is. The same holds for "#TS" and "#T".
    if (s.find("#DS") != std::string::npos)
        replaceAll(s, "#DS", value(dateDigits(moment.date, "")));
    else
        replaceAll(s, "#D", value(dateDigits(moment.date, "-")));
    if (s.find("#TS") != std::string::npos)
        replaceAll(s, "#TS", value(timeDigits(moment, "")));
    else
        replaceAll(s, "#T", value(timeDigits(moment, "-")));
    replaceAll(s, "#CD", value(dateDigits(moment.date, "")));
    replaceAll(s, "#B", value(Bulstat));

    // Each blank becomes its own hyphen and quotes are dropped: North "Sea" 2 becomes North-Sea-2.
    // The usual cleaning follows in value().
    std::string firm;
    for (const char c : FirmNm) {
        if (c == ' ')
            firm += '-';
        else if (c != '"' && c != '\'')
            firm += c;
    }
    replaceAll(s, "#F", value(firm));
    replaceAll(s, "#Z", value(year + "-" + month2));
    return s;
}

std::filesystem::path ZPbl::StrModiPath(const std::filesystem::path& folder, std::string_view pattern,
                                        std::string_view prefix, const expr::FieldSource* row) const
{
    // Only inserted values were cleaned, so the finished name as a whole goes through
    // resolveInside together with the folder.
    return paths::resolveInside(folder, StrModi(pattern, prefix, row));
}

} // namespace kb::frame
