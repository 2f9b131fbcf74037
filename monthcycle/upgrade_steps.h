#pragma once

// Small helpers shared by the upgrade's procedures: store values read as
// text, number or logical (a null or other type as blank), and open options.

#include <string>

#include "platform/dbf/table.h"
#include "platform/scalar.h"
#include "platform/text.h"

namespace kb::monthcycle::upgrade {

inline std::string textOf(const kb::Scalar& s)
{
    if (const auto* t = std::get_if<std::string>(&s))
        return *t;
    return {};
}

inline double numberOf(const kb::Scalar& s)
{
    if (const auto* d = std::get_if<double>(&s))
        return *d;
    return 0;
}

inline bool logicalOf(const kb::Scalar& s)
{
    if (const auto* b = std::get_if<bool>(&s))
        return *b;
    return false;
}

inline std::string trimmed(const kb::Scalar& s)
{
    return std::string(text::trim(textOf(s)));
}

inline dbf::OpenOptions readOnlyOpen()
{
    dbf::OpenOptions o;
    o.readOnly = true;
    return o;
}

inline dbf::OpenOptions exclusiveOpen()
{
    dbf::OpenOptions o;
    o.access = dbf::Access::Exclusive;
    return o;
}

} // namespace kb::monthcycle::upgrade
