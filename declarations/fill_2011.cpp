// The contribution rules of 2011: those of 2012 but for Total5, which follows
// the working time alone (not its average after a change inside the month),
// and the gap scan: EndDt is the month's first gap day itself (day 1
// included), and every return from unpaid leave restarts a period, within
// the allowance too.

#include "declarations/fill_steps.h"

namespace kb::declarations {

namespace {

void gapScan2011(Internal::Steps& s)
{
    Internal::gapScan(s, Internal::GapScan{.unauthorised = false, .endOnGapDay = true, .restartAfterAnyUnpaid = true});
}

} // namespace

const Internal::Rules& Internal::rules2011()
{
    static const Rules rules = [] {
        Rules r = rules2012();
        r.averagedHours = false;
        r.periods = gapScan2011;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2011()
{
    Internal::Steps(*this, Internal::rules2011()).run();
}

} // namespace kb::declarations
