#pragma once

// The one value form that crosses the platform boundary: what a table field
// holds once decoded. The core wraps it in data::Value.

#include <string>
#include <variant>

#include "platform/date.h"

namespace kb {

// null, logical, number, text (UTF-8), date (possibly the empty date)
using Scalar = std::variant<std::monostate, bool, double, std::string, Date>;

} // namespace kb
