#pragma once

// The civil-contract payments table Honorar, as the start-up upgrade needs it.
//
// The annual item string of a zDodGod row: Nach, the number of accruals;
// GodPer, the month's item codes, 3 characters each, accruals first; and
// GodDatN (continued in GodDtN1), per accrual, for an absence kind its days
// right-aligned in 2 characters, then its amount right-aligned in 11.

#include <filesystem>
#include <functional>
#include <string_view>

#include "calendar/zapfnc.h"
#include "data/record.h"

namespace kb::annual {

inline constexpr std::string_view HonorarTable = "Honorar";

// Creates the empty free table Honorar in the firm folder. False (nothing
// done) when it exists; kb::dbf::DbfError when it cannot be written.
bool CreateHon(const std::filesystem::path& firmFolder);

// The day counts of the annual item string live with its other readers.
using calendar::fSumPerDn;

} // namespace kb::annual
