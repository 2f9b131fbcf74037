#pragma once

// Why an accrual of the computed month came out 0 when the program knows the
// reason, in the words of the base dialogs, for the pay sheet to show
// beside the item. Empty when the item is not 0 or no reason is known.

#include <string>
#include <string_view>

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

class Line;
class ObstSum;

// A paid-leave item at 0 because the leave base holds no base month, in the
// labels of the dialog "База отпуски".
inline constexpr std::string_view HintNoLeaveBase =
    "Няма база за платения отпуск: в „База отпуски“ Работни дни и Отработени дни са 0 "
    "(още няма месец с повече от 9 отработени дни).";

std::string zeroHint(const frame::ZFormc& z, const ObstSum& sm, const Line& accrual);

} // namespace kb::payroll
