// OsgPrf as the frame's contribution profile: its rows read from below, the
// percent the firm-data save sets, and its lending to stored expressions.

#include "declarations/osg_prf.h"

#include "frame/zformc_binding.h"
#include "platform/text.h"

namespace kb::declarations {

std::vector<frame::ProfileEntry> OsgPrf::entries() const
{
    std::vector<frame::ProfileEntry> out;
    out.reserve(Prf.size());
    for (const ProfileRow& r : Prf)
        out.push_back({r.Vid, r.Fond, r.Paragraf, r.Procent, r.erAmt, r.eeAmt, r.Ime, r.erPct, r.VidPlast});
    return out;
}

void OsgPrf::setPercent(std::string_view paragraf, double percent)
{
    for (ProfileRow& r : Prf)
        if (text::trim(r.Paragraf) == text::trim(paragraf)) {
            r.Procent = percent;
            return;
        }
}

expr::Object* OsgPrf::expressionObject(frame::ZFormc& zformc)
{
    return frame::expressions(zformc).bind(*this, osgPrfMembers());
}

} // namespace kb::declarations
