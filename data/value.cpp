/*
 * Implements the checked reads of a Value and its text forms. Each as... method compares the
 * stored type with the one asked for and goes through mismatch when they differ, so no conversion
 * takes place.
 */
#include "data/value.h"

#include <cmath>
#include <cstdio>

namespace kb::data {

namespace {

// Never returns, so the code after each check can rely on the type.
[[noreturn]] void mismatch(ValueType want, ValueType have)
{
    throw TypeError("очаква се " + std::string(typeName(want)) + ", а стойността е " +
                    std::string(typeName(have)));
}

} // namespace

std::string_view typeName(ValueType t)
{
    switch (t) {
    case ValueType::Null: return "NULL";
    case ValueType::Logical: return "логическа";
    case ValueType::Number: return "число";
    case ValueType::Text: return "текст";
    case ValueType::Date: return "дата";
    }
    return "?";
}

bool Value::asLogical() const
{
    if (!isLogical())
        mismatch(ValueType::Logical, type());
    return std::get<bool>(m_v);
}

double Value::asNumber() const
{
    if (!isNumber())
        mismatch(ValueType::Number, type());
    return std::get<double>(m_v);
}

// Returns a reference into the value, valid until the value is changed or destroyed.
const std::string& Value::asText() const
{
    if (!isText())
        mismatch(ValueType::Text, type());
    return std::get<std::string>(m_v);
}

const kb::Date& Value::asDate() const
{
    if (!isDate())
        mismatch(ValueType::Date, type());
    return std::get<kb::Date>(m_v);
}

char Value::typeLetter() const
{
    switch (type()) {
    case ValueType::Null: return 'X';
    case ValueType::Logical: return 'L';
    case ValueType::Number: return 'N';
    case ValueType::Text: return 'C';
    case ValueType::Date: return 'D';
    }
    return 'U';
}

std::string Value::toDisplay() const
{
    switch (type()) {
    case ValueType::Null: return ".NULL.";
    case ValueType::Logical: return asLogical() ? ".T." : ".F.";
    case ValueType::Number: {
        char buf[64];
        // Keeps ten significant digits and drops trailing zeros: 12.5 gives "12.5", but
        // 1234567890.12 gives "1234567890". Fit for messages, not for storing amounts.
        std::snprintf(buf, sizeof buf, "%.10g", asNumber());
        return buf;
    }
    case ValueType::Text: return asText();
    // The empty date is caught first and shown as {}.
    case ValueType::Date: return asDate().isEmpty() ? "{}" : asDate().toText();
    }
    return {};
}

} // namespace kb::data
