/*
 * Finds the basic salary that gives a wanted net pay. The overload on the context gathers
 * percentages, limits and the tax function into a NetSearch, and the plain search then tries
 * salaries through netOf, which knows nothing of the context. cistasOpening only reads the context
 * for the dialog's first values and takes no part in the search.
 */
#include "payroll/gross_from_net.h"

#include <algorithm>
#include <cmath>

#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll {

double employeeShare(int year, const EmployeePercents& p, const KeyedShares& k)
{
    if (year < 2009)
        return (p.ProcFrz + p.ProcOzm + p.ProcUpf + p.ProcPkb + p.ProcZzo) * (1 - k.OR) / 100;
    // OP is added as a percentage of its own, while the other shares scale a fund's percentage, so
    // the division by 100 covers both sorts.
    return ((p.ProcPkb + p.ProcOzm) * (1 - k.OO) + p.ProcZzo * (1 - k.OZ) + k.OP + p.ProcUpf * (1 - k.OR)) / 100;
}

double netOf(const NetSearch& s, double salary)
{
    const double gross = salary * (1 + s.classFactor);
    // The ceiling is applied last, so it wins if the threshold is above it. With limits 500 and
    // 2000, a gross of 300 contributes on 500 and one of 2500 on 2000.
    const double base = std::min(std::max(s.threshold, gross), s.zoMax);
    const double after = gross - base * s.r;
    return after - (s.tax ? s.tax(after) : 0);
}

std::optional<double> grossFromNet(const NetSearch& s)
{
    if (s.r >= 1)
        return std::nullopt;
    // Candidate k is the net plus k whole leva, keeping the net's cents.
    auto candidate = [&s](double k) { return roundHalfAway(s.net + k, 2); };
    auto reaches = [&](double k) { return netOf(s, candidate(k)) >= s.net; };
    if (reaches(0))
        return candidate(0);
    double lo = 0, hi = 1; // reaches(lo) false
    // Keeps lo failing and hi reaching. If 6 is the first k that reaches, hi goes 1, 2, 4, 8, then
    // the bisection tries 6 and 5 and ends with lo 5, hi 6.
    while (!reaches(hi)) {
        lo = hi;
        hi *= 2;
    }
    while (hi - lo > 1) {
        const double mid = std::floor((lo + hi) / 2);
        (reaches(mid) ? hi : lo) = mid;
    }
    return candidate(hi);
}

CistasOpening cistasOpening(const frame::ZFormc& z)
{
    CistasOpening o;
    if (z.oN && z.oSm) {
        // Vid and Kod are read at the same index: the standard kind picks the entry, its own code
        // is matched against the month's lines.
        for (std::size_t i = 0; i < z.oN->Vid.size() && !o.withClass; ++i) {
            if (text::trim(z.oN->Vid[i]) != "006")
                continue;
            for (const Line& l : z.oSm->Akn)
                if (text::trim(l.code()) == text::trim(z.oN->Kod[i]))
                    o.withClass = true;
        }
    }
    if (const data::Record* row = Internal::personRow(z); row && row->has("zpStag_G") && row->get("zpStag_G").isNumber())
        o.years = row->get("zpStag_G").asNumber();
    if (z.oSm)
        o.threshold = z.oSm->OMin;
    return o;
}

std::optional<double> grossFromNet(frame::ZFormc& z, double net, double threshold, bool withClass, double years)
{
    const frame::ZPbl& ob = *z.oOb;
    const ObstSum& m = *z.oSm;
    // A keyed formula whose value is not a number counts as 0.
    auto keyed = [&ob](std::string_view key) {
        const auto v = ob.TablM(key);
        return v.isNumber() ? v.asNumber() : 0.0;
    };
    const KeyedShares k{keyed("OR"), keyed("OO"), keyed("OZ"), keyed("OP")};
    NetSearch s;
    s.net = net;
    s.threshold = threshold;
    s.zoMax = ob.ZoMax;
    s.classFactor = withClass ? ob.PrKlas / 100 * years : 0;
    s.r = employeeShare(ob.CurGod, {m.ProcFrz, m.ProcOzm, m.ProcUpf, m.ProcPkb, m.ProcZzo}, k);
    s.tax = [&ob](double base) { return ob.IDodM(base); };
    const std::optional<double> found = grossFromNet(s);
    if (!found)
        z.prompter().message(MsgNetOutOfReach, frame::Icon::Stop);
    return found;
}

} // namespace kb::payroll
