#pragma once

// Shared by the template tests: where the sources and the built template
// firm lie, and small readers of both.

#include <filesystem>
#include <string>
#include <vector>

#include "Empty/tool/csv_reader.h"
#include "platform/dbf/table.h"
#include "platform/scalar.h"
#include "platform/text.h"

namespace kb::tmpl::test {

inline std::filesystem::path sourceDir()
{
    return std::filesystem::path(KB_SOURCE_DIR) / "Empty";
}

// The template firm as the build made it.
inline std::filesystem::path builtDir()
{
    return std::filesystem::path(KB_BINARY_DIR) / "Empty";
}

// Every live row of an open table, as its values.
inline std::vector<kb::dbf::Record> liveRows(kb::dbf::Table& t)
{
    std::vector<kb::dbf::Record> out;
    t.forEachLive([&](std::uint32_t recno, const std::vector<kb::Scalar>& values) { out.push_back({recno, values}); });
    return out;
}

// Every live row of a built table, opened read-only and shared.
inline std::vector<kb::dbf::Record> readBuilt(const std::filesystem::path& file)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = kb::dbf::Table::open(file, o);
    return liveRows(t);
}

inline std::string text(const kb::Scalar& v)
{
    return std::string(kb::text::trimRight(std::get<std::string>(v)));
}

inline double number(const kb::Scalar& v)
{
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
}

} // namespace kb::tmpl::test
