#pragma once

// What the notification sources share: the table and settings file names, a
// record's date and a number of two digits.

#include <cstdio>
#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/date.h"

namespace kb::personnel::Internal {

inline constexpr std::string_view NoticesTable = "UVED62";
inline constexpr std::string_view BearerFile = "UVED62.MEM";

// The date of a field; the empty date for a missing field or another type.
inline Date dateOf(const data::Record& r, std::string_view f)
{
    if (!r.has(f))
        return {};
    const data::Value& v = r[f];
    return v.isDate() ? v.asDate() : Date();
}

inline std::string two(unsigned n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02u", n);
    return b;
}

} // namespace kb::personnel::Internal
