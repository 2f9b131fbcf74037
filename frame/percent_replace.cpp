/*
 * Checks entered percentages and applies them to the month records of zMesIzm. The two check
 * functions look only at the entered values, and replacePercentages calls neither, so a caller has
 * to run them first. All three share the order of PercentFields: index i of oldPct and newPct
 * belongs to field i.
 */
#include "frame/percent_replace.h"

#include <cmath>
#include <string>

#include "data/table_access.h"
#include "frame/zformc.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::frame {

bool percentChangeReady(const PercentChange& c)
{
    double sum = 0;
    for (double v : c.newPct)
        sum += v;
    return sum != 0;
}

std::string percentChangeFault(const PercentChange& c)
{
    // The range test is negated so that a NaN, which fails both comparisons, is reported too.
    for (std::size_t i = 0; i < PercentFields.size(); ++i)
        for (double v : {c.oldPct[i], c.newPct[i]})
            if (!(v >= 0 && v <= 99.99))
                return "Процентът за \"" + std::string(PercentFields[i].label) + "\" трябва да е от 0 до 99.99!";
    // The month record keeps one decimal in four characters (N(4,1)).
    for (std::size_t i = 0; i < PercentFields.size(); ++i)
        if (roundHalfAway(c.newPct[i], 1) > 99.9)
            return "Процентът за \"" + std::string(PercentFields[i].label) +
                   "\" не може да бъде записан: най-много 99.9!";
    return {};
}

bool replacePercentages(ZFormc& z, const PercentChange& c)
{
    const std::string unit(text::trim(z.Par));
    const bool all = c.allRecords || unit.empty();
    auto table = data::openTable(z.firmFolder, "zMesIzm");
    int inScope = 0;
    for (const auto& row : data::readRows(table)) {
        if (!all) {
            const data::Value& p = row.record.get("zmParent");
            const std::string parent = p.isText() ? p.asText() : std::string();
            // Scope goes by code prefix: unit 01 takes in 0102 and skips 02.
            if (parent.compare(0, unit.size(), unit) != 0)
                continue;
        }
        // Counted before the percentages are compared, so the result is true even when nothing
        // matched.
        ++inScope;
        data::Changes changes;
        for (std::size_t i = 0; i < PercentFields.size(); ++i) {
            if (c.newPct[i] == 0 || !row.record.has(PercentFields[i].field))
                continue;
            const data::Value& v = row.record.get(PercentFields[i].field);
            const double have = v.isNumber() ? v.asNumber() : 0.0;
            // Rounding both sides lets a stored 4.8 equal an entered 4.80; an old percent of 0
            // also matches a field that holds no number.
            if (roundHalfAway(have, 2) == roundHalfAway(c.oldPct[i], 2))
                changes.emplace_back(std::string(PercentFields[i].field), data::Value(c.newPct[i]));
        }
        if (!changes.empty())
            data::replaceFields(table, row.recno, changes);
    }
    return inScope > 0;
}

} // namespace kb::frame
