#pragma once

// The civil-contract payments table Honorar and the day counts of the annual
// item string, as the start-up upgrade needs them.
//
// The annual item string of a zDodGod row: Nach, the number of accruals;
// GodPer, the month's item codes, 3 characters each, accruals first; and
// GodDatN (continued in GodDtN1), per accrual, for an absence kind its days
// right-aligned in 2 characters, then its amount right-aligned in 11.

#include <filesystem>
#include <functional>
#include <string_view>

#include "data/record.h"

namespace kb::annual {

inline constexpr std::string_view HonorarTable = "Honorar";

// Creates the empty free table Honorar in the firm folder. False (nothing
// done) when it exists; kb::dbf::DbfError when it cannot be written.
bool CreateHon(const std::filesystem::path& firmFolder);

// The days of the absence accruals of an annual row whose own codes are in
// `codeList` ("030,031,": each code followed by a comma). `isAbsence` tells
// the absence kinds by own code. The second list is not used.
double fSumPerDn(std::string_view codeList, std::string_view unusedList, const data::Record& annualRow,
                 const std::function<bool(std::string_view ownCode)>& isAbsence);

} // namespace kb::annual
