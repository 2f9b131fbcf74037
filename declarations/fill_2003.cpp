// The contribution rules of 2003: those of 2004 but without the employer's
// part rates FrzR, OzmR, PkbR and TzpR; the third day group's amount moves
// from the health base of the benefits to that of the income; and the day
// group 3's benefit row takes kind "110" alone.

#include "declarations/fill_steps.h"

namespace kb::declarations {

void OsgPrf::Fill2003()
{
    static const Internal::Rules rules = [] {
        Internal::Rules r = Internal::rules2004();
        r.partRates = false;
        r.thirdGroupInIncome = true;
        r.group3FromN3 = false;
        r.group3Extra = "110";
        return r;
    }();
    Internal::Steps(*this, rules).run();
}

} // namespace kb::declarations
