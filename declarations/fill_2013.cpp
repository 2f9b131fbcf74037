// The contribution rules of 2013: those of 2014 but for the employee's part
// of sickness, maternity and unemployment, a deduction ' 58' of its own
// beside ' 50' (no step 2: nothing is taken back out of ' 50'), which enters
// the employer's rate Drw; SamoD6 without the day groups' test; the
// professional fund on KzoOb alone.

#include "declarations/fill_steps.h"
#include "payroll/obst_sum.h"

namespace kb::declarations {

namespace {

// 8.1.2: Sol takes off ' 50', not ' 53'; Drw carries the sickness and
// unemployment percents less ' 58', for the income Kzo22 too.
void rates2013(Internal::Steps& s)
{
    if (s.kind == "11") {
        Internal::ratesKind11(s);
        return;
    }
    s.ratesGeneral();
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
    const double e50 = s.ePct(" 50");
    o.Sol = sm.KzoSr != 0 ? sm.ProcFrz - e50 + o.PrPpf : 0;
    if (sm.KzoOb + sm.Kzo22 == 0)
        o.Drw = 0;
    else
        o.Drw = sm.ProcFrz - (sm.Kzo22 != 0 ? s.ePct(" 54") : e50) + sm.ProcOzm + sm.ProcPkb - s.ePct(" 58") +
                o.PrPpf;
}

} // namespace

const Internal::Rules& Internal::rules2013()
{
    static const Rules rules = [] {
        Rules r = rules2014();
        r.employeeShareIn50 = false;
        r.declaration6Only = Declaration6Only::WithoutDayGroups;
        r.general = rates2013;
        r.ppfOnSocialAid = false;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2013()
{
    Internal::Steps(*this, Internal::rules2013()).run();
}

} // namespace kb::declarations
