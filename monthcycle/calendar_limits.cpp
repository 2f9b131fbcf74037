/*
 * Stores three wage bounds in the zKalen rows of one year and month. God and Mes pass through one
 * converter, so text and numeric columns compare alike.
 */
#include "monthcycle/calendar_limits.h"

#include "data/table_access.h"
#include "calendar/calendar_types.h"
#include "frame/zpbl.h"

namespace kb::monthcycle {

namespace {

// Year and month are stored as text (C(4), C(2) right-aligned) or as numbers.
int periodPart(const data::Value& v)
{
    if (v.isText())
        return static_cast<int>(calendar::textNumber(v.asText()));
    // A value that is neither text nor number counts as 0, so it matches no real year or month.
    return v.isNumber() ? static_cast<int>(v.asNumber()) : 0;
}

} // namespace

void writeCalendarLimits(kb::dbf::Table& zKalen, const frame::ZPbl& ob, int year, int month)
{
    using data::Value;
    for (const auto& row : data::readRows(zKalen))
        if (periodPart(row.record["God"]) == year && periodPart(row.record["Mes"]) == month)
            data::replaceFields(zKalen, row.recno,
                                {{"KMinZap", Value(ob.MinZapl)}, {"KMinOsg", Value(ob.ZoMin)},
                                 {"KMaxOsg", Value(ob.ZoMax)}});
}

} // namespace kb::monthcycle
