/*
 * Moves the child aid values between the person-month and a separate copy, fills in the default
 * payment term and checks the entries. The copy is taken with of(), completed by childAidOpening,
 * compared and checked as a plain value, and reaches the month again when into() is called.
 */
#include "payroll/child_aid.h"

#include <cmath>

#include "calendar/kalen.h"
#include "payroll/obst_sum.h"

namespace kb::payroll {

ChildAid ChildAid::of(const ObstSum& m)
{
    return {m.BrDeca, m.SumCl6, m.SumCl7, m.SumCOl, m.OtOld, m.DoOld, m.BelIz, m.OtDec, m.DoDec};
}

void ChildAid::into(ObstSum& m) const
{
    m.BrDeca = BrDeca;
    m.SumCl6 = SumCl6;
    m.SumCl7 = SumCl7;
    m.SumCOl = SumCOl;
    m.OtOld = OtOld;
    m.DoOld = DoOld;
    m.BelIz = BelIz;
    m.OtDec = OtDec;
    m.DoDec = DoDec;
}

ChildAid childAidOpening(const ChildAid& month, Date begDat)
{
    ChildAid a = month;
    // An empty OtDec is what triggers the default, and a DoDec already present is then
    // overwritten. Example: begDat 1 January 2009 plus 190 days is 10 July 2009, so the term ends
    // on 31 July 2009.
    if (a.OtDec.isEmpty() && !begDat.isEmpty()) {
        a.OtDec = begDat;
        const Date later = begDat.addDays(190);
        const int m = static_cast<int>(later.month());
        a.DoDec = calendar::Kalen::nToD(calendar::Kalen::LDOfM(m, later.year()), m, later.year());
    }
    return a;
}

int childAidChanges(const ChildAid& s, const ChildAid& m)
{
    // Each comparison adds 0 or 1, so equal values give 0.
    return (s.BrDeca != m.BrDeca) + (s.SumCl6 != m.SumCl6) + (s.SumCl7 != m.SumCl7) + (s.SumCOl != m.SumCOl) +
           (s.OtOld != m.OtOld) + (s.DoOld != m.DoOld) + (s.BelIz != m.BelIz) + (s.OtDec != m.OtDec) +
           (s.DoDec != m.DoDec);
}

std::string childAidErrors(const ChildAid& a, Date begDat)
{
    std::string lines;
    auto fail = [&lines](std::string_view line) {
        lines += "\r\n";
        lines += line;
    };
    const double articles = a.SumCl6 + a.SumCl7;
    if (a.BrDeca == 0 && articles != 0)
        fail("- има въведени суми без да са въведени деца,");
    else if (a.BrDeca > 0 && articles == 0)
        fail("- има въведени деца без да са въведени суми,");
    // Absolute values keep amounts of opposite sign from cancelling out: 50 and -50 still require
    // a payment term.
    if (std::abs(a.SumCl6) + std::abs(a.SumCl7) + std::abs(a.SumCOl) > 0) {
        if (a.OtDec.isEmpty() || a.DoDec.isEmpty())
            fail("- срока за изплащане на детските е задължителин за въвеждане,");
        else if (a.OtDec > a.DoDec)
            fail("- въвеждате нална дата по-голям от крайната,");
    }
    if (a.SumCOl != 0) {
        // The order of the dates is tested once both are present; the old period may end on begDat
        // itself but not after it.
        if (a.OtOld.isEmpty() || a.DoOld.isEmpty())
            fail("- има въведена сума за стар период без да е въведен периода,");
        else if (a.OtOld > a.DoOld || a.DoOld > begDat)
            fail("- грешен период за изплащане на стари суми,");
    } else if (!a.OtOld.isEmpty() || !a.DoOld.isEmpty()) {
        fail("- има въведен период за стари суми без да е въведена сума,");
    }
    if (lines.empty())
        return {};
    // Every line opens with a line break and closes with a one-byte comma, so removing one byte
    // leaves room for the full stop.
    lines.pop_back(); // the last comma
    return std::string(MsgChildAidHead) + lines + ".\r\n" + std::string(MsgChildAidTail);
}

} // namespace kb::payroll
