// The contribution rules of 2015: those of 2016 but for step 4 (the month
// digits of the personal number are not read), step 6.2 (no exception for
// kind "27"), step 7 (the periods' last days stay) and the gap scan, which
// keeps no periods of its own: StEnd keeps the hiring and leaving days.

#include "calendar/kalen.h"
#include "declarations/fill_steps.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"

namespace kb::declarations {

namespace Internal {

// Runs only for a person employed the whole month. EndDt becomes the day
// before the month's first gap (0 when it begins on day 1) and StDt the first
// day after the last gap. The day map's own codes are compared as they stand.
void gapScan(Steps& s, const GapScan& g)
{
    OsgPrf& o = s.o;
    if (o.Total1 == "0" || o.StDt + o.EndDt != 0)
        return;
    if (!(g.unauthorised ? s.cutsInsurance() : s.allowanceLeft(s.sm->DniNePL + s.sm->DniNePR) < 0))
        return;
    double u = 0;
    bool firstGap = true;
    bool gapSinceRestart = false;
    bool unpaidSinceRestart = false;
    for (int i = 1; i <= s.ob->BrDni; ++i) {
        const std::string code = s.kal->dayCode(i);
        if (code == "030" || code == "031" || (g.unauthorised && code == "03H")) {
            u += 1;
            unpaidSinceRestart = true;
            if (s.allowanceLeft(u) < 0 || code == "03H") {
                gapSinceRestart = true;
                if (firstGap) {
                    firstGap = false;
                    o.lNpBezStag = true;
                    if (g.endOnGapDay)
                        o.EndDt = i;
                    else if (i > 1)
                        o.EndDt = i - 1;
                }
            }
        } else if (code != "000" && !code.empty() &&
                   (g.restartAfterAnyUnpaid ? unpaidSinceRestart : gapSinceRestart)) {
            o.StDt = i;
            o.lNpBezStag = true;
            gapSinceRestart = unpaidSinceRestart = false;
        }
    }
}

void gapScanWithoutPeriods(Steps& s)
{
    gapScan(s, GapScan{});
}

} // namespace Internal

const Internal::Rules& Internal::rules2015()
{
    static const Rules rules = [] {
        Rules r = rules2016();
        r.sled59ByMonthDigits = false;
        r.kind27KeepsHours = false;
        r.kind27ClearsEnds = false;
        r.periods = gapScanWithoutPeriods;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2015()
{
    Internal::Steps(*this, Internal::rules2015()).run();
}

} // namespace kb::declarations
