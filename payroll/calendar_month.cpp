/*
 * Lends the person-month oSm to the calendar through a small adapter. The registered factory wraps
 * the oSm of whichever context it is given, and the adapter's methods then read that object at
 * call time, so the calendar sees the current values and not a copy taken earlier.
 */
#include "payroll/calendar_month.h"

#include <cmath>
#include <memory>

#include "calendar/host.h"
#include "calendar/zformc_calendar.h"
#include "frame/zformc.h"
#include "payroll/obst_sum.h"

namespace kb::payroll {

namespace {

class ContextMonth final : public calendar::PersonMonth {
public:
    // Keeps just the address: the adapter must not outlive the ObstSum it was made for.
    explicit ContextMonth(const ObstSum& sm) : m_sm(&sm) {}
    std::vector<calendar::AccrualLine> accrualLines() const override
    {
        std::vector<calendar::AccrualLine> lines;
        lines.reserve(m_sm->Akn.size());
        for (const auto& l : m_sm->Akn)
            lines.push_back({l.code(), l.number(8), l.date(9), l.date(10)});
        return lines;
    }
    double bolOtrab() const override { return m_sm->BolOtrab; }
    calendar::LeaveBase leaveBase() const override
    {
        // Rounds to the nearest whole number because a plain cast cuts off the fraction: a stored
        // 19.9999999 gives 20 here and would give 19 with the cast alone.
        auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
        const auto& s = *m_sm;
        calendar::LeaveBase b;
        b.GOtpMes = whole(s.GOtpMes);
        b.GOtpGod = whole(s.GOtpGod);
        b.GOtpRabD = whole(s.GOtpRabD);
        b.GOtpOtrD = whole(s.GOtpOtrD);
        b.GOtpBrut = s.GOtpBrut;
        b.GOtpRabVr = s.GOtpRabVr;
        b.RPlOtp = whole(s.RPlOtp);
        b.GOtpDopal = whole(s.GOtpDopal);
        b.IPlOtp = whole(s.IPlOtp);
        b.RNpOtp = whole(s.RNpOtp);
        b.NOtpDopal = whole(s.NOtpDopal);
        b.INpOtp = whole(s.INpOtp);
        b.MinOtp = whole(s.MinOtp);
        b.Brut11 = s.Brut11;
        return b;
    }
    double procFrz() const override { return m_sm->ProcFrz; }

private:
    const ObstSum* m_sm; // not owned: oSm of the context
};

} // namespace

void provideCalendarMonth()
{
    calendar::providePersonMonth([](const frame::ZFormc& z) -> std::unique_ptr<calendar::PersonMonth> {
        // A context without oSm yields null, not an adapter around nothing.
        if (!z.oSm)
            return nullptr;
        return std::make_unique<ContextMonth>(*z.oSm);
    });
}

} // namespace kb::payroll
