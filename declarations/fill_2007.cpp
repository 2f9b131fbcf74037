// The contribution rules of 2007: those of 2008 but for kind "10", which has
// no row of the days without income.

#include "declarations/fill_steps.h"

namespace kb::declarations {

const Internal::Rules& Internal::rules2007()
{
    static const Rules rules = [] {
        Rules r = rules2008();
        r.kind10Row109 = false;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2007()
{
    Internal::Steps(*this, Internal::rules2007()).run();
}

} // namespace kb::declarations
