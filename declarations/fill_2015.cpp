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
void gapScanWithoutPeriods(Steps& s)
{
    OsgPrf& o = s.o;
    if (o.Total1 == "0" || o.StDt + o.EndDt != 0 || !s.cutsInsurance())
        return;
    double u = 0;
    bool firstGap = true;
    bool gapSinceRestart = false;
    for (int i = 1; i <= s.ob->BrDni; ++i) {
        const std::string code = s.kal->dayCode(i);
        if (code == "030" || code == "031" || code == "03H") {
            u += 1;
            const bool gap = s.allowanceLeft(u) < 0 || code == "03H";
            if (gap) {
                gapSinceRestart = true;
                if (firstGap) {
                    firstGap = false;
                    o.lNpBezStag = true;
                    if (i > 1)
                        o.EndDt = i - 1;
                }
            }
        } else if (code != "000" && !code.empty() && gapSinceRestart) {
            o.StDt = i;
            o.lNpBezStag = true;
            gapSinceRestart = false;
        }
    }
}

} // namespace Internal

void OsgPrf::Fill2015()
{
    static const Internal::Rules rules{.sled59ByMonthDigits = false,
                                       .kind27KeepsHours = false,
                                       .kind27ClearsEnds = false,
                                       .corrections = true};
    Internal::Steps(*this, rules).run(Internal::gapScanWithoutPeriods);
}

} // namespace kb::declarations
