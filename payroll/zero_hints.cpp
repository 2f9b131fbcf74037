#include "payroll/zero_hints.h"

#include <cmath>

#include "calendar/calendar_types.h"
#include "calendar/sick_base.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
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
    // A paid-leave item (its standard kind in the lists of leave of the year
    // and of past years) whose daily average has no base month: with neither
    // working days nor days worked in the base, the average is 0.
    if (z.oOb && sm.GOtpRabD == 0 && sm.GOtpOtrD == 0 &&
        calendar::inCodeList(z.oOb->TablS("GP") + z.oOb->TablS("MG"), z.oN->Vid[std::size_t(kind - 1)]))
        return std::string(HintNoLeaveBase);
    return {};
}

} // namespace kb::payroll
