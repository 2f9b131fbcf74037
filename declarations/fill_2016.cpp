// The contribution rules of 2016, which also serve every later year: the
// shared steps as they stand.

#include "declarations/fill_steps.h"

namespace kb::declarations {

const Internal::Rules& Internal::rules2016()
{
    static const Rules rules;
    return rules;
}

void OsgPrf::Fill2016()
{
    Internal::Steps(*this, Internal::rules2016()).run();
}

} // namespace kb::declarations
