#pragma once

// The accruals of an annual-taxation register row, read once with their
// kinds: own code, kind, absence days and amount.

#include <string>
#include <vector>

#include "calendar/calendar_types.h"
#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

struct Item {
    std::string code;
    const calendar::AccrualKind* kind = nullptr;
    double days = 0, amount = 0;
};

// The date of a field; the empty date when the row has none.
Date dateField(const data::Record& row, std::string_view field);

std::vector<Item> accrualsOf(const data::Record& row, const calendar::AccrualKinds& kinds);
// The own codes of the row's deductions (after its accruals in GodPer).
std::vector<std::string> deductionCodesOf(const data::Record& row);

// Today's accrual and deduction kinds with their standard kinds and funds.
calendar::KindList accrualKinds(const frame::ZFormc& z);
calendar::KindList deductionKinds(const frame::ZFormc& z);

} // namespace kb::annual
