#include "payroll/zero_hints.h"

#include <cmath>

#include "calendar/sick_base.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "payroll/line.h"
#include "payroll/obst_sum.h"

namespace kb::payroll {

std::string zeroHint(const frame::ZFormc& z, const ObstSum& sm, const Line& accrual)
{
    if (!z.oN || std::abs(accrual.amount()) >= 0.005)
        return {};
    const int kind = z.oN->SeekKod(accrual.code());
    if (kind <= 0 || std::size_t(kind) > z.oN->Bol.size())
        return {};
    // A sick-leave item without the six months of service the benefit needs.
    if (z.oN->Bol[std::size_t(kind - 1)] && !sm.ImaStag)
        return std::string(calendar::MsgNoService);
    return {};
}

} // namespace kb::payroll
