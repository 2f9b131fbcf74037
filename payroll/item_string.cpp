/*
 * Converts a month's accrual and deduction lines to and from fixed-width text. Kind codes sit
 * three characters each in one string, accruals before deductions, and each side's values run on
 * without separators across two stored fields, so only the kind layouts supplied by the caller
 * tell where a value begins. Unpacking cuts by those layouts and decodes, packing encodes and
 * joins in the same order, and both report failure through an error text. Widths are counted in
 * characters, not bytes.
 */
#include "payroll/item_string.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "payroll/messages.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll {

namespace {

// No byte of the text is above 0x7F: then each byte is one character.
bool isAscii(std::string_view s)
{
    // Eight bytes are tested at a time: the mask keeps the top bit of each, which is set only
    // above 0x7F. The copy through memcpy avoids an unaligned read, and the loop after it takes
    // the last 0 to 7 bytes.
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ULL)
            return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// Where each character of a UTF-8 text begins, plus the end: the fields are
// cut by characters, as the table's code page counts them. A text of ASCII
// characters only (digits, dates, Latin letters: most item strings) needs no
// table.
class CharPositions {
public:
    // For two Cyrillic letters and a digit the offsets are 0, 2, 4 and 5 and the count is 3. The
    // closing offset lets byte() be asked for the end of the last character, so its argument may
    // equal count() but not exceed it.
    explicit CharPositions(std::string_view s)
    {
        m_ascii = isAscii(s);
        if (m_ascii) {
            m_count = s.size();
            return;
        }
        std::size_t pos = 0;
        while (pos < s.size()) {
            m_offsets.push_back(pos);
            text::decodeAt(s, pos);
        }
        m_offsets.push_back(s.size());
        m_count = m_offsets.size() - 1;
    }
    std::size_t count() const { return m_count; }
    std::size_t byte(std::size_t character) const { return m_ascii ? character : m_offsets[character]; }

private:
    bool m_ascii = true;
    std::size_t m_count = 0;
    std::vector<std::size_t> m_offsets;
};

// A stored field text of exactly 254 characters (as the table gives it) is
// taken as it stands; a shorter one is padded.
std::string fieldText(std::string_view s)
{
    if (s.size() <= static_cast<std::size_t>(SideFieldWidth) && isAscii(s))
        return s.size() == static_cast<std::size_t>(SideFieldWidth) ? std::string(s)
                                                                    : text::padRight(s, SideFieldWidth);
    return text::width(s) == static_cast<std::size_t>(SideFieldWidth) ? std::string(s)
                                                                         : text::padRight(s, SideFieldWidth);
}

// Plain ASCII is padded directly in the output, without a temporary string; the size test also
// keeps the subtraction from wrapping below zero.
void appendFieldText(std::string& out, std::string_view s)
{
    const auto full = static_cast<std::size_t>(SideFieldWidth);
    if (s.size() <= full && isAscii(s)) {
        out.append(s);
        out.append(full - s.size(), ' ');
    } else {
        out += fieldText(s);
    }
}

// The first part is filled to its full width before the second is added, so the second begins at
// character 254 even when the stored text lost its trailing blanks. A value lying across the
// boundary can then be cut as one piece.
std::string sideText(std::string_view first, std::string_view second)
{
    std::string out;
    out.reserve(2 * static_cast<std::size_t>(SideFieldWidth));
    appendFieldText(out, first);
    appendFieldText(out, second);
    return out;
}

bool isDeductions(Side side)
{
    return side == Side::Deductions;
}

// Reads one side. Returns false with `error` set when the month cannot be read.
bool unpackSide(Side side, const std::vector<std::string>& codes, std::string_view fieldText,
                const LayoutLookup& layout, std::vector<Line>& lines, int& point, std::string& error)
{
    const CharPositions chars(fieldText);
    const int available = static_cast<int>(chars.count());
    // The lines there are made again in place; a line is 20 values, too many
    // to make and drop for every person.
    std::size_t made = 0;
    // Drops the lines left over from an earlier use on every way out, early returns included. With
    // five old lines and three codes, the last two are erased. It holds references, so it sees the
    // final value of made.
    struct Trim {
        std::vector<Line>& lines;
        std::size_t& made;
        ~Trim() { lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(made), lines.end()); }
    } trim{lines, made};
    lines.reserve(codes.size());
    // The position is 1-based and names the next unread character: after fields of 8 and 3
    // characters it has gone from 1 to 9 to 12. On failure it stays at the field that could not be
    // read.
    point = 1;
    for (const std::string& code : codes) {
        const KindLayout* kind = layout(side, code);
        if (!kind) {
            error = msgNoKind(isDeductions(side), code);
            return false;
        }
        if (!kind->missingField.empty()) {
            error = msgNoDescriptor(code, kind->missingField);
            return false;
        }
        Line& line = made < lines.size() ? lines[made] : lines.emplace_back();
        line.reset(code, kind->name);
        ++made;
        for (const StoredField& f : kind->fields) {
            const int start = point - 1;
            // Checked before cutting, because byte() does not test its argument. A field may end
            // exactly at the end of the text.
            if (f.width < 0 || start + f.width > available) {
                error = msgLayoutMismatch(isDeductions(side));
                return false;
            }
            const std::size_t from = chars.byte(static_cast<std::size_t>(start));
            const std::size_t to = chars.byte(static_cast<std::size_t>(start + f.width));
            line(f.column) = decodeField(f, fieldText.substr(from, to - from), side);
            point += f.width;
        }
    }
    return true;
}

bool packSide(Side side, const std::vector<Line>& lines, const LayoutLookup& layout, std::string& out,
              std::string& error)
{
    out.clear();
    std::size_t chars = 0;
    for (const Line& line : lines) {
        const KindLayout* kind = layout(side, line.code());
        if (!kind) {
            error = msgNoKind(isDeductions(side), line.code());
            return false;
        }
        if (!kind->missingField.empty()) {
            error = msgNoDescriptor(line.code(), kind->missingField);
            return false;
        }
        for (const StoredField& f : kind->fields) {
            const std::optional<std::string> enc = encodeField(f, line(f.column));
            if (!enc) {
                error = msgValueTooWide(line.code(), f.code, f.width);
                return false;
            }
            out += *enc;
            // Counted from the layout widths, since the size of the text in bytes would count a
            // Cyrillic letter twice.
            chars += static_cast<std::size_t>(f.width);
        }
    }
    // The limit is tested after the whole side is encoded, so on failure the output already holds
    // text and the caller must drop it.
    if (chars > static_cast<std::size_t>(MaxSideChars)) {
        error = msgSideFull(isDeductions(side));
        return false;
    }
    return true;
}

int sideWidth(Side side, const std::vector<Line>& lines, const LayoutLookup& layout)
{
    int total = 0;
    // A line whose kind has no layout adds nothing to the width here; packing refuses such a line.
    for (const Line& line : lines)
        if (const KindLayout* kind = layout(side, line.code()))
            total += kind->storedWidth();
    return total;
}

} // namespace

int KindLayout::storedWidth() const
{
    int total = 0;
    for (const StoredField& f : fields)
        total += f.width;
    return total;
}

// Reads a leading number and never fails: " -12.5x" gives -12.5, "1.2.3" gives 1.2, and a text
// without digits gives 0.
double valNumber(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    // The sign is taken by hand because from_chars does not accept a leading plus.
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // The number is the digits with at most one point that follow; the rest
    // of the field is ignored, as VAL does.
    const std::size_t from = i;
    bool any = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return 0.0;
    double v = 0.0;
    std::from_chars(s.data() + from, s.data() + i, v, std::chars_format::fixed);
    if (negative)
        v = -v;
    // Turns a negative zero, as from "-0.00", into a plain zero.
    return v == 0.0 ? 0.0 : v;
}

data::Value decodeField(const StoredField& field, std::string_view chars, Side side)
{
    switch (field.type) {
    case 'N': {
        const double v = valNumber(chars);
        // Only accruals are rounded to the field's decimals: 1.26 in a field with one decimal
        // becomes 1.3 as an accrual and stays 1.26 as a deduction.
        return data::Value(side == Side::Accruals ? roundHalfAway(v, field.decimals) : v);
    }
    case 'D': {
        const std::string_view t = text::trim(chars);
        if (t.empty())
            return data::Value(Date());
        // Characters past the eighth are ignored, and a text that is no date gives the empty date,
        // not an error.
        const std::optional<Date> d = Date::fromDtos(t.substr(0, 8));
        return data::Value(d ? *d : Date());
    }
    default:
        return data::Value(chars);
    }
}

std::optional<std::string> encodeField(const StoredField& field, const data::Value& value)
{
    // A field of width 0 takes no room and accepts any value; a negative width is refused.
    if (field.width <= 0)
        return field.width == 0 ? std::optional<std::string>("") : std::nullopt;
    // Null and logical false both count as blank: 0 in a number field, spaces in the others. A
    // logical true fits no field type and is refused.
    const bool blank = value.isNull() || (value.isLogical() && !value.asLogical());
    switch (field.type) {
    case 'N': {
        double v = 0.0;
        if (value.isNumber())
            v = value.asNumber();
        else if (!blank)
            return std::nullopt;
        return formatFixed(v, field.width, field.decimals);
    }
    case 'D': {
        // The date is written as eight characters, year, month and day, so a narrower field cannot
        // hold it.
        if (field.width < 8)
            return std::nullopt;
        if (blank || (value.isDate() && value.asDate().isEmpty()))
            return std::string(static_cast<std::size_t>(field.width), ' ');
        if (!value.isDate())
            return std::nullopt;
        return text::padRight(value.asDate().toDtos(), static_cast<std::size_t>(field.width));
    }
    default: {
        if (blank)
            return std::string(static_cast<std::size_t>(field.width), ' ');
        if (!value.isText())
            return std::nullopt;
        const std::string& t = value.asText();
        // A text that is too long is refused, not cut, so nothing is lost silently on saving.
        if (text::width(t) > static_cast<std::size_t>(field.width))
            return std::nullopt;
        return text::padRight(t, static_cast<std::size_t>(field.width));
    }
    }
}

Unpacked unpackItems(const StoredItems& stored, const LayoutLookup& layout)
{
    Unpacked result;
    unpackItems(stored, layout, result);
    return result;
}

// Works on a result kept between calls, whose lines are reused, so positions and error are reset
// first. After a failure both line lists are empty and the error is set; the positions still show
// where reading stopped.
void unpackItems(const StoredItems& stored, const LayoutLookup& layout, Unpacked& result)
{
    result.nPointN = 1;
    result.nPointU = 1;
    result.error.clear();
    // A negative stored count is read as no items.
    const int nN = std::max(0, stored.Broj_N);
    const int nU = std::max(0, stored.Broj_U);
    if (nN + nU > MaxItems) {
        result.error = msgLayoutMismatch(false);
        result.Akn.clear();
        result.Aku.clear();
        return;
    }
    std::vector<std::string> codesN, codesU;
    // Codes of ASCII characters (all that the kinds have) are cut by bytes,
    // blanks standing for what the stored text lacks.
    const bool ascii = isAscii(stored.VhodPera);
    const std::string codesText = ascii ? std::string() : text::padRight(stored.VhodPera, 3 * MaxItems);
    auto code = [&](int k) {
        const auto at = static_cast<std::size_t>(3 * k);
        if (!ascii)
            return text::substr(codesText, at, 3);
        const std::string_view all(stored.VhodPera);
        std::string c(at < all.size() ? all.substr(at, 3) : std::string_view());
        c.resize(3, ' ');
        return c;
    };
    codesN.reserve(static_cast<std::size_t>(nN));
    codesU.reserve(static_cast<std::size_t>(nU));
    for (int k = 0; k < nN; ++k)
        codesN.push_back(code(k));
    // Deduction codes follow the accrual codes: with two accruals and one deduction in
    // "001002101", the deduction is code 2, cut from byte 6 as "101".
    for (int k = 0; k < nU; ++k)
        codesU.push_back(code(nN + k));

    // Deductions are not read once the accruals fail, and lines already read are dropped too, so a
    // caller never gets half a month.
    if (!unpackSide(Side::Accruals, codesN, sideText(stored.PeraDatN, stored.PeraDtN1), layout, result.Akn,
                    result.nPointN, result.error) ||
        !unpackSide(Side::Deductions, codesU, sideText(stored.PeraDatU, stored.PeraDtU1), layout, result.Aku,
                    result.nPointU, result.error)) {
        result.Akn.clear();
        result.Aku.clear();
    }
}

Packed packItems(const std::vector<Line>& Akn, const std::vector<Line>& Aku, const LayoutLookup& layout)
{
    Packed result;
    if (Akn.size() + Aku.size() > static_cast<std::size_t>(MaxItems)) {
        result.error = std::string(MsgTooManyItems);
        return result;
    }
    std::string textN, textU;
    // The stored fields are filled only after both sides have encoded, so a failed result carries
    // its error and untouched fields.
    if (!packSide(Side::Accruals, Akn, layout, textN, result.error) ||
        !packSide(Side::Deductions, Aku, layout, textU, result.error))
        return result;

    std::string codes;
    // This order must match the reading side, which finds deduction codes by skipping the accrual
    // count.
    for (const Line& l : Akn)
        codes += text::padRight(l.code(), 3);
    for (const Line& l : Aku)
        codes += text::padRight(l.code(), 3);

    StoredItems& s = result.stored;
    s.Broj_N = static_cast<int>(Akn.size());
    s.Broj_U = static_cast<int>(Aku.size());
    s.VhodPera = text::padRight(codes, 3 * MaxItems);
    // Each side is split by characters at the field width: 300 characters become 254 in the first
    // field and 46 in the second, padded to 254. The earlier limit on the side's length guards
    // what goes into the second.
    s.PeraDatN = text::padRight(text::substr(textN, 0, SideFieldWidth), SideFieldWidth);
    s.PeraDtN1 = text::padRight(text::substr(textN, SideFieldWidth), SideFieldWidth);
    s.PeraDatU = text::padRight(text::substr(textU, 0, SideFieldWidth), SideFieldWidth);
    s.PeraDtU1 = text::padRight(text::substr(textU, SideFieldWidth), SideFieldWidth);
    return result;
}

std::string checkAddItem(const std::vector<Line>& Akn, const std::vector<Line>& Aku, Side side,
                         std::string_view code, const LayoutLookup& layout)
{
    // Equality already refuses, because the item asked about would be one more. An empty result
    // means that it can be added.
    if (Akn.size() + Aku.size() >= static_cast<std::size_t>(MaxItems))
        return std::string(MsgTooManyItems);
    const KindLayout* kind = layout(side, code);
    if (!kind)
        return msgNoKind(isDeductions(side), code);
    if (!kind->missingField.empty())
        return msgNoDescriptor(code, kind->missingField);
    const std::vector<Line>& lines = side == Side::Accruals ? Akn : Aku;
    // Compares layout widths only, without encoding values, so a value too wide for its field
    // still shows up only when packing.
    if (sideWidth(side, lines, layout) + kind->storedWidth() > MaxSideChars)
        return msgSideFull(isDeductions(side));
    return {};
}

} // namespace kb::payroll
