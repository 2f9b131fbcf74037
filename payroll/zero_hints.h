#pragma once

// Why an accrual of the computed month came out 0 when the program knows the
// reason, in the words of the base dialogs, for the pay sheet to show
// beside the item. Empty when the item is not 0 or no reason is known.

#include <string>

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

class Line;
class ObstSum;

std::string zeroHint(const frame::ZFormc& z, const ObstSum& sm, const Line& accrual);

} // namespace kb::payroll
