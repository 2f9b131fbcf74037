#pragma once

// What the person form's sources share: text of a field, the bound fields'
// definitions and the insured kinds the rules name.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::personnel::Internal {

inline std::string up(std::string_view s)
{
    return text::toUpper(s);
}

inline std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

// A text field without surrounding blanks; empty for a missing field.
inline std::string textOf(const data::Record& r, std::string_view field)
{
    if (!r.has(field))
        return {};
    const data::Value& v = r.get(field);
    return v.isText() ? trimmed(v.asText()) : std::string();
}

inline kb::dbf::OpenOptions readOnly()
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    return o;
}

inline bool among(std::string_view v, std::span<const std::string_view> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

inline constexpr std::string_view TemplateFolder = "..\\EMPTY\\";
inline constexpr std::string_view InsuredKinds[] = {"01", "02", "03", "04", "10", "11", "08"};
inline constexpr std::string_view LeaveFreeKinds[] = {"12", "14"};
inline constexpr std::string_view FirmRateKinds[] = {"01", "02", "03", "04", "10", "11", "16"};

} // namespace kb::personnel::Internal
