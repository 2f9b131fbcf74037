// The contribution rules of 2009: those of 2010 but for kind "90", an
// ordinary employment here (daily hours, rates of an employee); no person is
// reported in Declaration 6 alone; kind "27" keeps the FrzR of its rates;
// the rows are named by their older codes through TrnVidPl; the employer's
// health part of kind "12" goes to the benefit row '560104'; and step 20, the
// benefit rows.

#include "declarations/fill_steps.h"
#include "frame/zpbl.h"

namespace kb::declarations {

namespace {

// The accrual kinds of the institute's day group 3 ('N3', comma-ended); none
// when the firm's table lacks the key.
std::string group3Kinds(const frame::ZPbl& ob)
{
    try {
        return OsgPrf::TrimChar(ob.TablS("N3"), ",");
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// 20. The benefit rows: the days (column 6) and amounts (column 7) of the
// person's benefit accruals by kind, unrounded.
void Internal::benefitRows(Steps& s)
{
    const std::string group3 = (s.rules.group3FromN3 ? group3Kinds(*s.ob) : std::string()) + s.rules.group3Extra;
    const std::pair<const char*, std::string> benefits[] = {
        {"420100", "101"}, {"420200", "105"}, {"420300", "109"},
        {"420401", "107"}, {"420600", "102103"}, {"420801", group3},
    };
    for (const auto& [code, kinds] : benefits) {
        if (!s.rules.benefitRow109 && kinds == "109")
            continue;
        if (ProfileRow* r = s.row(code, "ДОО")) {
            r->erAmt = s.o.NatrKods(true, kinds, 20);
            if (s.rules.benefitDays)
                r->erPct = s.o.NatrKods(true, kinds, 8);
        }
    }
}

const Internal::Rules& Internal::rules2009()
{
    static const Rules rules = [] {
        Rules r = rules2010();
        r.resetSamoD6 = false;
        r.noHoursKinds = {"10", "12", "14", "28", ""};
        r.selfInsuredKinds = {"12"};
        r.declaration6Only = Declaration6Only::Never;
        r.kind27FrzROn54 = false;
        r.coding = Coding::ThroughTrnVidPl;
        r.selfInsuredOnAAA = false;
        r.after = benefitRows;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2009()
{
    Internal::Steps(*this, Internal::rules2009()).run();
}

} // namespace kb::declarations
