// The contribution rules of 2010: those of 2011 but for step 6.2, which
// knows no case of the allowance used up in earlier months, and the totals
// of a person insured for health only, which are blanks, not zeros.

#include "declarations/fill_steps.h"

namespace kb::declarations {

const Internal::Rules& Internal::rules2010()
{
    static const Rules rules = [] {
        Rules r = rules2011();
        r.noDaysAfterAllowance = false;
        r.blankTotalsWhenHealthOnly = true;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2010()
{
    Internal::Steps(*this, Internal::rules2010()).run();
}

} // namespace kb::declarations
