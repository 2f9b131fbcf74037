// The contribution rules of 2014: those of 2015 but for kind "11", which has
// rates of its own (step 8.1.2), and without the earlier-month correction
// parts: they take no part in the health rates of step 10 nor in any row
// amount, each amount being the single rounded product of the month's income
// and the rate.

#include "declarations/fill_steps.h"
#include "payroll/obst_sum.h"

namespace kb::declarations {

namespace {

void rates2014(Internal::Steps& s)
{
    if (s.kind == "11")
        Internal::ratesKind11(s);
    else
        s.ratesGeneral();
}

} // namespace

// 8.1.2 of kind "11", up to 2014.
void Internal::ratesKind11(Steps& s)
{
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
    const double e50 = s.ePct(s.kinds50());
    if (sm.KzoOb != 0) {
        o.Unf = sm.ProcUpf - s.ePct(" 52");
        o.Ol5 = s.ePct(" 52");
        o.Drw = sm.ProcFrz - e50;
        o.TzpR = sm.ProcTzp;
        o.Ol3 = e50; // without ' 51'
    }
    o.FrzR = sm.ProcFrz - e50 + o.PrPpf;
    o.PtGvrs = sm.KzoOb + sm.Kzo22 != 0 ? sm.ProcGvrs : 0;
}

const Internal::Rules& Internal::rules2014()
{
    static const Rules rules = [] {
        Rules r = rules2015();
        r.corrections = false;
        r.general = rates2014;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2014()
{
    Internal::Steps(*this, Internal::rules2014()).run();
}

} // namespace kb::declarations
