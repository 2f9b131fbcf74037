#pragma once

// Small readers shared by the loads of the firm parameters, the kinds and
// the descriptors. Internal to frame/.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame::Internal {

// Field values of a row; a column that an older table lacks reads blank.
std::string rawText(const data::Record& row, std::string_view field);
std::string trimmedText(const data::Record& row, std::string_view field);
double numberField(const data::Record& row, std::string_view field);
bool logicalField(const data::Record& row, std::string_view field);
Date dateField(const data::Record& row, std::string_view field);

// The number an xBase text spells (VAL): leading blanks skipped, a sign,
// digits and one decimal point; anything after ends it; nothing readable is 0.
double textNumber(std::string_view s);

// The last day of the date's month.
Date lastDayOfMonth(const Date& d);

// The live rows of a table of `folder`, opened shared and read-only.
std::vector<data::Record> readTable(const std::filesystem::path& folder, std::string_view table);

} // namespace kb::frame::Internal
