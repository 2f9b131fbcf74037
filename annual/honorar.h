#pragma once

// The civil-contract payments table Honorar: one row per civil-contract item
// of a person's month, written by the monthly accumulation.

#include <filesystem>
#include <string_view>

namespace kb::annual {

inline constexpr std::string_view HonorarTable = "Honorar";

// Creates the empty free table Honorar in the firm folder. False (nothing
// done) when it exists; kb::dbf::DbfError when it cannot be written.
bool CreateHon(const std::filesystem::path& firmFolder);

} // namespace kb::annual
