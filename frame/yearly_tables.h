#pragma once

// The yearly tables a firm folder keeps copies of (the contribution rates
// and default items DOO<year>, the holidays NP<year>): which one counts for
// a year, and the copy a firm takes from the template folder.

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace kb::frame {

// The oldest year a yearly table of the firm folder is looked for.
inline constexpr int FirstYearlyTable = 2003;

// The newest table prefix<y> of the folder for y from `year` down to 2003,
// with its year; nothing when there is none.
std::optional<std::pair<int, std::filesystem::path>> newestYearly(const std::filesystem::path& folder,
                                                                  std::string_view prefix, int year);

// Gives the firm the DOO table its hires take their rates and default items
// from, when it holds none for `year` or a year before: the template's table
// of the year, or else its newest before the year. A firm that has one keeps
// it (the data upgrade replaces it from the template). Returns the year of
// the table copied, 0 when nothing was copied.
int provideDoo(const std::filesystem::path& templateFolder, const std::filesystem::path& firmFolder, int year);

} // namespace kb::frame
