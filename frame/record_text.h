#pragma once

// Small helpers the firm-folder code shares: the usual open options and a
// record's text field.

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

} // namespace kb::frame
