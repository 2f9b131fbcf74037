#pragma once

// Reading the fields of a table row by name for the calendar's own code: a
// missing field or one of another type reads as its blank value.

#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/dbf/table.h"

namespace kb::calendar::Internal {

inline std::string textOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return std::string();
    const auto& v = r.get(field);
    return v.isText() ? v.asText() : std::string();
}

inline double numberOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return 0;
    const auto& v = r.get(field);
    return v.isNumber() ? v.asNumber() : 0.0;
}

inline bool logicalOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return false;
    const auto& v = r.get(field);
    return v.isLogical() && v.asLogical();
}

inline Date dateOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return Date();
    const auto& v = r.get(field);
    return v.isDate() ? v.asDate() : Date();
}

inline kb::dbf::OpenOptions readOnly()
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    return o;
}

} // namespace kb::calendar::Internal
