// The contribution rules of 2006: those of 2007 but for the insured days,
// the first six day groups whatever the firm defines; kind "11" pays no
// guaranteed-receivables contribution; and kind "12" is never insured for
// health alone (its totals are formed as anyone's). The rows are found
// through TrnVidPl, so a month before the IBAN era finds them by the older
// codes themselves.

#include "declarations/fill_steps.h"

namespace kb::declarations {

namespace {

void rates2006(Internal::Steps& s)
{
    Internal::rates2008(s);
    if (s.kind == "11")
        s.o.PtGvrs = 0;
}

} // namespace

const Internal::Rules& Internal::rules2006()
{
    static const Rules rules = [] {
        Rules r = rules2007();
        r.insuredGroups = 6;
        r.general = rates2006;
        r.selfInsuredHealthOnlyTest = false;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2006()
{
    Internal::Steps(*this, Internal::rules2006()).run();
}

} // namespace kb::declarations
