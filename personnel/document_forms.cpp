/*
 * Finds the employment row selected in the tree and formats numbers for the document dialogs.
 */
#include "personnel/document_forms.h"

#include <cstdio>

#include "frame/record_text.h"
#include "frame/zformc.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::personnel {

const data::Record* selectedEmployment(const frame::ZFormc& z)
{
    const std::string egn(text::trim(z.Egn));
    if (egn.empty() || !z.wzPerson)
        return nullptr;
    const std::string par(text::trim(z.Par));
    for (const data::Record& r : *z.wzPerson)
        if (frame::trimmedOf(r, "zpEgn") == egn && frame::trimmedOf(r, "zpParent") == par)
            return &r;
    return nullptr;
}

std::string fixedText(double value, int width, int decimals)
{
    char buf[64];
    // Rounding comes first because printf alone may round a tie to even: 2.5 with width 3 and no
    // decimals gives "  3", not "  2".
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, roundHalfAway(value, decimals));
    return buf;
}

} // namespace kb::personnel
