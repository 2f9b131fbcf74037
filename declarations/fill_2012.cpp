// The contribution rules of 2012: those of 2013 but for the gap scan, in
// which unauthorised absence ("03H") plays no part: it neither starts the
// scan nor is a gap, and like a working day it restarts a period.

#include "declarations/fill_steps.h"

namespace kb::declarations {

namespace {

void gapScan2012(Internal::Steps& s)
{
    Internal::gapScan(s, Internal::GapScan{.unauthorised = false});
}

} // namespace

const Internal::Rules& Internal::rules2012()
{
    static const Rules rules = [] {
        Rules r = rules2013();
        r.periods = gapScan2012;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2012()
{
    Internal::Steps(*this, Internal::rules2012()).run();
}

} // namespace kb::declarations
