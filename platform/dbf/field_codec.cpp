#include "platform/dbf/field_codec.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::dbf::Internal {

namespace {

constexpr double Pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Julian day number of 1970-01-01.
constexpr long JulianUnixEpoch = 2440588;

kb::Date decodeDate(const char* p)
{
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9')
            return {};
        digits[i] = c - '0';
    }
    const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const unsigned m = static_cast<unsigned>(digits[4] * 10 + digits[5]);
    const unsigned d = static_cast<unsigned>(digits[6] * 10 + digits[7]);
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    if (y == 0 || !ymd.ok())
        return {};
    return kb::Date(ymd);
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

[[noreturn]] void refuse(const Column& c, const EncodeContext& ctx, const std::string& what)
{
    throw DbfError(what + " (поле " + c.def.name + " " + describeField(c.def) + " на таблицата " + ctx.fileName +
                   ctx.where + ").");
}

[[noreturn]] void wrongType(const Column& c, const kb::Scalar& v, const EncodeContext& ctx)
{
    refuse(c, ctx, "Полето не приема " + std::string(typeName(v)) + " " + describeValue(v));
}

} // namespace

double parseNumber(const char* p, std::size_t n)
{
    std::size_t b = 0;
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
    int digits = 0;
    int fraction = -1;
    bool simple = true;
    for (std::size_t i = b; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (mantissa != 0)
                ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            simple = false;
            break;
        }
    }
    if (simple && digits <= 15 && fraction <= 22) {
        // Both operands are exact, so the one division rounds correctly.
        const double v = static_cast<double>(mantissa) / Pow10[fraction < 0 ? 0 : fraction];
        return negative && v != 0.0 ? -v : v;
    }
    double v = 0.0;
    const auto r = std::from_chars(p + b, p + n, v);
    if (r.ec != std::errc())
        return 0.0;
    return negative && v != 0.0 ? -v : v;
}

kb::Scalar decodeField(const Column& c, const char* p, const CodePage& cp, MemoSource& memos)
{
    const auto w = static_cast<std::size_t>(c.def.width);
    switch (c.def.type) {
    case FieldType::Character: {
        std::string s;
        s.reserve(w * 2);
        cp.decodeAppend(std::string_view(p, w), s);
        return s;
    }
    case FieldType::Numeric:
    case FieldType::Float: return parseNumber(p, w);
    case FieldType::Date: return decodeDate(p);
    case FieldType::Logical: {
        const char ch = p[0];
        return ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y';
    }
    case FieldType::Integer: return static_cast<double>(readI32(p));
    case FieldType::Currency: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<double>(v) / 10000.0;
    }
    case FieldType::Double: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case FieldType::DateTime: {
        if (p[0] == ' ')
            return kb::Date();
        const std::int32_t jdn = readI32(p);
        if (jdn <= 0)
            return kb::Date();
        return kb::Date(std::chrono::sys_days(std::chrono::days(jdn - JulianUnixEpoch)));
    }
    case FieldType::Memo: return cp.decode(memos.memo(memoBlock(c, p)));
    }
    return {};
}

bool formatNumber(double value, int width, int decimals, char* out)
{
    if (!std::isfinite(value) || width <= 0 || decimals < 0)
        return false;
    const double r = kb::roundHalfAway(value, decimals);
    if (!(std::fabs(r) < 1e20))
        return false;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return false;
    const auto len = static_cast<int>(res.ptr - buf);
    if (len > width)
        return false;
    std::memset(out, ' ', static_cast<std::size_t>(width - len));
    std::memcpy(out + (width - len), buf, static_cast<std::size_t>(len));
    return true;
}

void encodeField(const Column& c, const kb::Scalar& v, const CodePage& cp, char* out, const EncodeContext& ctx)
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
        const std::string s = d->toDtos();
        if (s.size() != 8)
            refuse(c, ctx, "Датата " + describeValue(v) + " не може да се запише");
        std::memcpy(out, s.data(), 8);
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
