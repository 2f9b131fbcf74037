#pragma once

// UTF-8 texts of the core as Qt strings, for the report and reports UI.

#include <QString>

#include <string_view>

namespace kb::report {

inline QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace kb::report
