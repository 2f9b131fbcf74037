#pragma once

// Small helpers the firm-folder code shares: the usual open options and a
// record's text field.

#include <cstdlib>
#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::frame {

inline kb::dbf::OpenOptions readOnlyOpen()
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    return o;
}

inline kb::dbf::OpenOptions exclusiveOpen()
{
    kb::dbf::OpenOptions o;
    o.access = kb::dbf::Access::Exclusive;
    return o;
}

// The text of `field`, or "" when the record has no such field or it holds no text.
inline std::string textOf(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return {};
    const data::Value& v = row[field];
    return v.isText() ? v.asText() : std::string();
}

inline std::string_view rtrim(std::string_view s) { return text::trimRight(s); }

// The text of `field` without blanks at either end.
inline std::string trimmedOf(const data::Record& row, std::string_view field)
{
    return std::string(text::trim(textOf(row, field)));
}

// The number of `field`, or 0 when the record has no such field or it holds no number.
inline double numericOf(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return 0.0;
    const data::Value& v = row[field];
    return v.isNumber() ? v.asNumber() : 0.0;
}

// A whole number of a row: a number field, or a number written in a text
// field (years and months of the register: "2024", " 3"); 0 for none.
inline int wholeNumberOf(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return 0;
    const data::Value& v = row[field];
    if (v.isNumber())
        return static_cast<int>(v.asNumber());
    const std::string t = trimmedOf(row, field);
    return t.empty() ? 0 : std::atoi(t.c_str());
}

// The logical of `field`, or false when the record has no such field or it holds no logical.
inline bool logicalOf(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return false;
    const data::Value& v = row[field];
    return v.isLogical() && v.asLogical();
}

} // namespace kb::frame
