#pragma once

// The month closing's application of an additional agreement (UVED62) that
// takes effect in the new month: the employment's new position and base
// salary, and for the days of the new month before the agreement the
// difference of the two salaries booked in column 6 of the accruals of the
// base salary and the seniority class.

#include <functional>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

inline constexpr std::string_view MsgAgreementNoNkp =
    "Проблем с националния класификатор на длъжностите. Няма да отразя промените.";

// After the new month of the employment has been stored from oSm: `person`
// is its wzPerson row as it stood before the closing, `year` and `month` the
// new month. Asks before it changes anything; `resave` stores oSm again
// (the pay-sheet save of the closing). True when the agreement was applied.
bool applyAgreement(frame::ZFormc& z, const data::Record& person, int year, int month,
                    const std::function<void()>& resave);

} // namespace kb::personnel
