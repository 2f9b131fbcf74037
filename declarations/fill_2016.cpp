// The contribution rules of 2016, which also serve every later year: the
// shared steps as they stand.

#include "declarations/fill_steps.h"

namespace kb::declarations {

void OsgPrf::Fill2016()
{
    static const Internal::Rules rules;
    Internal::Steps(*this, rules).run();
}

} // namespace kb::declarations
