// The contribution rules of 2005: those of 2006 but for the rows, found by
// their older codes as written; the main row's employer percent to 2
// decimals and the employee's percents of the main and the universal fund's
// rows written whatever their amounts; kind "10" without the benefit row;
// and the day group 3's benefit row without kind "126".

#include "declarations/fill_steps.h"

namespace kb::declarations {

const Internal::Rules& Internal::rules2005()
{
    static const Rules rules = [] {
        Rules r = rules2006();
        r.coding = Coding::AsWritten;
        r.mainRowR3 = false;
        r.eePctAlways = true;
        r.kind10Row104 = false;
        r.group3Extra.clear();
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2005()
{
    Internal::Steps(*this, Internal::rules2005()).run();
}

} // namespace kb::declarations
