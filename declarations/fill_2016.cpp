// The contribution rules of 2016, which also serve every later year: the
// shared steps as they stand.

#include "declarations/fill_steps.h"

namespace kb::declarations {

void OsgPrf::Fill2016()
{
    static const Internal::Rules rules;
    Internal::Steps s(*this, rules);
    if (!s.ok())
        return;
    s.flags();
    s.employeeShare();
    s.ppf();
    s.sled59();
    s.insuredDays();
    s.dailyHours();
    s.periods();
    s.kind27();
    s.rates();
    s.vos();
    s.healthRates();
    s.rows();
}

} // namespace kb::declarations
