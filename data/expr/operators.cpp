#include "data/expr/operators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "data/expr/eval_error.h"
#include "data/expr/limits.h"
#include "data/expr/text_search.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::expr {

namespace {

using data::ValueType;

[[noreturn]] void mismatch(Op op, const Value& l, const Value& r);

void mismatch(Op op, const Value& l, const Value& r)
{
    throw ProcedureError("несъвместими типове: " + std::string(data::typeName(l.type())) + " "
                             + std::string(opSpelling(op)) + " " + std::string(data::typeName(r.type())),
                         ErrorKind::TypeMismatch);
}

Value number(double x)
{
    if (!std::isfinite(x))
        throw ProcedureError("резултатът не е число (препълване)", ErrorKind::BadArgument);
    return Value(x == 0.0 ? 0.0 : x);
}

// A date moved by a number of whole days; the result must stay within the
// years a date field can hold (1 to 9999), as GOMONTH() requires.
Value moveDate(const Date& d, double days, bool back)
{
    if (d.isEmpty())
        return Value(d);
    // More days than lie between the first and the last day of the range.
    constexpr double MaxDays = 3700000;
    const double n = std::trunc(denoise(days));
    if (std::fabs(n) <= MaxDays) {
        const Date moved = d.addDays(static_cast<long>(back ? -n : n));
        if (moved.year() >= 1 && moved.year() <= 9999)
            return Value(moved);
    }
    throw ProcedureError("датата излиза извън допустимите години (от 1 до 9999)", ErrorKind::BadArgument);
}

void checkLength(std::string_view a, std::string_view b)
{
    if (tooLongText(a, b))
        throw ProcedureError(tooLongTextMessage(), ErrorKind::BadArgument);
}

double floorMod(double a, double b)
{
    if (b == 0)
        throw ProcedureError("деление на нула", ErrorKind::DivisionByZero);
    const double m = std::fmod(a, b);
    return (m != 0 && ((m < 0) != (b < 0))) ? m + b : m;
}

int sign(double d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int compareNumbers(double a, double b)
{
    const double tol = 1e-13 * std::max({1.0, std::fabs(a), std::fabs(b)});
    if (std::fabs(a - b) <= tol)
        return 0;
    return a < b ? -1 : 1;
}

int compareTexts(const std::string& l, const std::string& r, bool exact)
{
    if (exact)
        return sign(static_cast<double>(l.compare(r)));
    // SET EXACT OFF: only as much of the left side as the right side has; a
    // shorter left side counts as padded with blanks. Byte order of UTF-8 is
    // the order of the characters.
    if (l.size() >= r.size())
        return sign(static_cast<double>(l.compare(0, r.size(), r)));
    std::string padded = l;
    padded.append(r.size() - l.size(), ' ');
    return sign(static_cast<double>(padded.compare(r)));
}

} // namespace

std::string_view opSpelling(Op op)
{
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Pow: return "^";
    case Op::Mod: return "%";
    case Op::Contains: return "$";
    case Op::Eq: return "=";
    case Op::EqEq: return "==";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Neg: return "-";
    case Op::Plus: return "+";
    }
    return "?";
}

double denoise(double x)
{
    const double r = std::round(x);
    return std::fabs(x - r) <= std::fabs(x) * 1e-12 + 1e-12 ? r : x;
}

double roundHalf(double x, int decimals)
{
    // The usual case without calls into the C library: the arithmetic of
    // kb::roundHalfAway step by step, its floor of a non-negative number below
    // 2^63 taken by conversion to a whole number (which truncates).
    static constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals >= 0 && decimals <= 15) {
        const double scale = Pow10[decimals];
        const double scaled = x * scale;
        // One multiplication by 2^-49 where roundHalfAway makes two by powers
        // of two: the same product, a step shorter.
        const double nudge = std::fabs(scaled) * (8 * DBL_EPSILON);
        const double y = (scaled >= 0 ? scaled : -scaled) + 0.5 + nudge;
        if (y < 9.2e18) {
            const double whole = static_cast<double>(static_cast<std::int64_t>(y));
            const double result = (scaled >= 0 ? whole : -whole) / scale;
            return result == 0.0 ? 0.0 : result;
        }
    }
    const double r = kb::roundHalfAway(x, decimals);
    // A number too large to have a digit at that place is its own rounding
    // (its scaled value would overflow).
    return std::isfinite(r) || !std::isfinite(x) ? r : x;
}

bool tooLongText(std::string_view a, std::string_view b)
{
    if (a.size() + b.size() <= MaxTextLength)
        return false;
    // A character takes at most four bytes.
    return a.size() + b.size() > 4 * MaxTextLength || kb::text::width(a) + kb::text::width(b) > MaxTextLength;
}

std::string tooLongTextMessage()
{
    return "текстът би бил по-дълъг от " + std::to_string(MaxTextLength) + " знака";
}

int compareValues(const Value& l, const Value& r, bool exact, Op forMessage)
{
    if (l.type() != r.type())
        mismatch(forMessage, l, r);
    switch (l.type()) {
    case ValueType::Number: return compareNumbers(l.asNumber(), r.asNumber());
    case ValueType::Text: return compareTexts(l.asText(), r.asText(), exact);
    case ValueType::Date: {
        const auto c = l.asDate() <=> r.asDate();
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ValueType::Logical: return static_cast<int>(l.asLogical()) - static_cast<int>(r.asLogical());
    case ValueType::Null: return 0;
    }
    return 0;
}

Value applyUnary(Op op, const Value& v)
{
    if (v.isNull())
        return v;
    if (!v.isNumber())
        throw ProcedureError("несъвместим тип: " + std::string(opSpelling(op))
                                 + std::string(data::typeName(v.type())),
                             ErrorKind::TypeMismatch);
    return op == Op::Neg ? number(-v.asNumber()) : v;
}

Value applyBinary(Op op, const Value& l, const Value& r)
{
    if (l.isNull() || r.isNull())
        return Value();
    const ValueType lt = l.type();
    const ValueType rt = r.type();
    switch (op) {
    case Op::Add:
        if (lt == ValueType::Number && rt == ValueType::Number)
            return number(l.asNumber() + r.asNumber());
        if (lt == ValueType::Text && rt == ValueType::Text) {
            checkLength(l.asText(), r.asText());
            return Value(l.asText() + r.asText());
        }
        if (lt == ValueType::Date && rt == ValueType::Number)
            return moveDate(l.asDate(), r.asNumber(), false);
        if (lt == ValueType::Number && rt == ValueType::Date)
            return moveDate(r.asDate(), l.asNumber(), false);
        mismatch(op, l, r);
    case Op::Sub:
        if (lt == ValueType::Number && rt == ValueType::Number)
            return number(l.asNumber() - r.asNumber());
        if (lt == ValueType::Text && rt == ValueType::Text) {
            // The left side's trailing blanks move to the end of the result.
            const std::string& a = l.asText();
            checkLength(a, r.asText());
            const std::string_view kept = kb::text::trimRight(a);
            std::string out(kept);
            out += r.asText();
            out.append(a.size() - kept.size(), ' ');
            return Value(std::move(out));
        }
        if (lt == ValueType::Date && rt == ValueType::Number)
            return moveDate(l.asDate(), r.asNumber(), true);
        if (lt == ValueType::Date && rt == ValueType::Date) {
            // A difference with an empty date is 0 days.
            if (l.asDate().isEmpty() || r.asDate().isEmpty())
                return Value(0.0);
            return Value(static_cast<double>((l.asDate().days() - r.asDate().days()).count()));
        }
        mismatch(op, l, r);
    case Op::Mul:
    case Op::Div:
    case Op::Pow:
    case Op::Mod: {
        if (lt != ValueType::Number || rt != ValueType::Number)
            mismatch(op, l, r);
        const double a = l.asNumber();
        const double b = r.asNumber();
        if (op == Op::Mul)
            return number(a * b);
        if (op == Op::Div) {
            if (b == 0)
                throw ProcedureError("деление на нула", ErrorKind::DivisionByZero);
            return number(a / b);
        }
        if (op == Op::Mod)
            return number(floorMod(a, b));
        if (a == 0 && b < 0)
            throw ProcedureError("деление на нула", ErrorKind::DivisionByZero);
        return number(std::pow(a, b));
    }
    case Op::Contains:
        if (lt != ValueType::Text || rt != ValueType::Text)
            mismatch(op, l, r);
        return Value(!l.asText().empty() && TextSearch(l.asText()).find(r.asText()) != std::string::npos);
    case Op::Eq: return Value(compareValues(l, r, false, op) == 0);
    case Op::EqEq: return Value(compareValues(l, r, true, op) == 0);
    case Op::Ne: return Value(compareValues(l, r, false, op) != 0);
    case Op::Lt: return Value(compareValues(l, r, false, op) < 0);
    case Op::Le: return Value(compareValues(l, r, false, op) <= 0);
    case Op::Gt: return Value(compareValues(l, r, false, op) > 0);
    case Op::Ge: return Value(compareValues(l, r, false, op) >= 0);
    case Op::Neg:
    case Op::Plus: break;
    }
    mismatch(op, l, r);
}

int compareNumberValues(double l, double r)
{
    return compareNumbers(l, r);
}

} // namespace kb::expr
