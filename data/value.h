#pragma once

// The value of a field, a variable or an expression: null, logical, number,
// text (UTF-8) or date (with the empty date). Conversions that xBase would
// refuse are errors, never silent zeros.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/date.h"
#include "platform/scalar.h"

namespace kb::data {

enum class ValueType { Null, Logical, Number, Text, Date };

class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Value {
public:
    Value() = default; // null
    Value(bool b) : m_v(b) {}
    Value(double d) : m_v(d) {}
    Value(int i) : m_v(static_cast<double>(i)) {}
    Value(long i) : m_v(static_cast<double>(i)) {}
    Value(long long i) : m_v(static_cast<double>(i)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(std::string_view s) : m_v(std::string(s)) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(kb::Date d) : m_v(d) {}
    explicit Value(kb::Scalar s) : m_v(std::move(s)) {}

    ValueType type() const { return static_cast<ValueType>(m_v.index()); }
    bool isNull() const { return type() == ValueType::Null; }
    bool isLogical() const { return type() == ValueType::Logical; }
    bool isNumber() const { return type() == ValueType::Number; }
    bool isText() const { return type() == ValueType::Text; }
    bool isDate() const { return type() == ValueType::Date; }

    // Each throws TypeError naming both types when the value is of another type.
    bool asLogical() const;
    double asNumber() const;
    const std::string& asText() const;
    const kb::Date& asDate() const;

    const kb::Scalar& scalar() const { return m_v; }

    // The xBase type letter: L, N, C, D, and X for null.
    char typeLetter() const;
    // A readable form for messages: "Иван", 12.5, .T., 01.02.2024, .NULL.
    std::string toDisplay() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    kb::Scalar m_v;
};

std::string_view typeName(ValueType t);

} // namespace kb::data
