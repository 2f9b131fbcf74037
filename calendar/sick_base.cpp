/*
 * Cuts the fixed-width month strings of a SickBase into six numeric months, averages them into a
 * daily benefit and writes months back as strings. SrBolN and SickBaseGrid both read through
 * sickMonths and hand the result to sickAverage, so the computed benefit and the dialog's figure
 * follow one formula. SrBolN converts the amounts to the currency of the computed month first,
 * while the grid works on them as stored. Months enter the strings one at a time through
 * pushClosedMonth or all six at once through confirm.
 */
#include "calendar/sick_base.h"

#include <cmath>

#include "calendar/calendar_types.h"
#include "frame/currency.h"
#include "frame/prompter.h"
#include "platform/number.h"

namespace kb::calendar {

namespace {

constexpr int DayWidth = 2;
constexpr int SumWidth = 11;
constexpr int Months = 6;

double element(std::string_view s, int i, int width)
{
    if (i < 1)
        return 0;
    // Elements are found by position alone: the third amount starts at (3 - 1) × 11 = 22. A start
    // past the end gives 0, so an empty string reads as six zero months.
    const std::size_t at = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(width);
    if (at >= s.size())
        return 0;
    return textNumber(s.substr(at, static_cast<std::size_t>(width)));
}

std::optional<std::string> days(double v) { return formatFixed(v, DayWidth, 0); }
std::optional<std::string> amount(double v) { return formatFixed(v, SumWidth, 2); }

std::string pushed(const std::string& value, const std::string& old, int width)
{
    // The cut to six elements drops the oldest month: 2 + 12 day characters become 12 again. A
    // shorter old string is filled with blanks at its end, which read back as 0.
    std::string s = value + old;
    s.resize(static_cast<std::size_t>(width * Months), ' ');
    return s;
}

} // namespace

double bDni(std::string_view s, int i)
{
    return element(s, i, DayWidth);
}

double bSum(std::string_view s, int i)
{
    return element(s, i, SumWidth);
}

SickMonths sickMonths(const SickBase& b)
{
    SickMonths m;
    for (int k = 1; k <= Months; ++k) {
        auto& x = m[static_cast<std::size_t>(k - 1)];
        x.OtrD = bDni(b.OsigOtrD, k);
        x.Doh = bSum(b.OsigDoh, k);
        x.Zap = bSum(b.OsigZap, k);
        x.BolD = bDni(b.OsigBolD, k);
        x.BlDr = bDni(b.OsigBlDr, k);
        x.Bol = bSum(b.OsigBol, k);
        x.DrD = bDni(b.OsigDrD, k);
        x.MinZ = bSum(b.OsigMinZ, k);
    }
    return m;
}

SickAverage sickAverage(const SickMonths& months, double procBol)
{
    double dm = 0, dw = 0, da = 0, n = 0, g = 0, a = 0;
    for (const auto& m : months) {
        const double t = m.OtrD + m.BolD + m.DrD;
        if (t == 0)
            continue;
        dm += m.DrD;
        dw += m.OtrD;
        da += t;
        n += m.Zap;
        g += m.Doh;
        // The minimum wage counts for the uninsured share of the month: 800 with 5 uninsured days
        // of 20 adds 800 / 20 × 5 = 200.
        a += m.Bol + m.MinZ / t * m.DrD;
    }
    SickAverage r;
    if (da == 0)
        return r;
    if (dm < da) {
        r.SrNeto = dw == 0 ? 0 : roundHalfAway(n / dw, 2);
        const double gross = (g + a) / da * procBol;
        // The gross average is capped by the net pay per worked day, taken unrounded. With 20
        // worked days, income 2000, net pay 1500 and a fraction of 0.8, gross is 80 and net 75, so
        // 75 is kept. Without worked days there is no cap.
        r.average = dw > 0 && gross > n / dw ? n / dw : gross;
    } else {
        // Reached when all counted days are uninsured, so there is no net pay to cap by.
        r.SrNeto = roundHalfAway(a / dm, 2);
        r.average = a / dm * procBol;
    }
    return r;
}

SickBenefit SrBolN(const SickBase& base, double procBol, bool imaStag, bool bezMsg, frame::Prompter& prompter)
{
    SickMonths months = sickMonths(base);
    if (base.period > 0)
        for (int k = 1; k <= Months; ++k) {
            SickMonth& m = months[static_cast<std::size_t>(k - 1)];
            // With year * 12 + month, stepping back crosses the year by itself: 24313 (January
            // 2026) less 1 is 24312, December 2025.
            const int from = base.period - k;
            for (double* v : {&m.Doh, &m.Zap, &m.Bol, &m.MinZ})
                *v = frame::amountForPeriod(*v, from, base.period);
        }
    const auto avg = sickAverage(months, procBol);
    SickBenefit b;
    b.SrDnBol = roundHalfAway(avg.average, 2);
    b.SrNeto = avg.SrNeto;
    b.result = b.SrDnBol;
    if (!bezMsg && !imaStag) {
        prompter.message(MsgNoService, frame::Icon::Information);
        b.result = 0;
    }
    return b;
}

bool pushClosedMonth(SickBase& base, const SickMonth& c)
{
    const auto otrD = days(c.OtrD), bolD = days(c.BolD), blDr = days(c.BlDr), drD = days(c.DrD);
    const auto doh = amount(c.Doh), zap = amount(c.Zap), bol = amount(c.Bol), minZ = amount(c.MinZ);
    // All eight values are formatted before the first string changes, so a value that does not fit
    // cannot leave the strings one month apart.
    if (!otrD || !bolD || !blDr || !drD || !doh || !zap || !bol || !minZ)
        return false;
    base.OsigOtrD = pushed(*otrD, base.OsigOtrD, DayWidth);
    base.OsigBolD = pushed(*bolD, base.OsigBolD, DayWidth);
    base.OsigBlDr = pushed(*blDr, base.OsigBlDr, DayWidth);
    base.OsigDrD = pushed(*drD, base.OsigDrD, DayWidth);
    base.OsigDoh = pushed(*doh, base.OsigDoh, SumWidth);
    base.OsigZap = pushed(*zap, base.OsigZap, SumWidth);
    base.OsigBol = pushed(*bol, base.OsigBol, SumWidth);
    base.OsigMinZ = pushed(*minZ, base.OsigMinZ, SumWidth);
    return true;
}

SickBaseGrid::SickBaseGrid(const SickBase& base)
    : BolDoo(base.BolDoo)
    , m_months(sickMonths(base))
{
}

int SickBaseGrid::monthOfRow(int row, int currentMonth)
{
    // The added 12 keeps the remainder from going negative, and 0 stands for December: row 3 in
    // March gives 12, row 5 gives 10.
    const int m = (currentMonth + 12 - row) % 12;
    return m == 0 ? 12 : m;
}

namespace {

double& cell(SickMonth& m, SickBaseGrid::Column c)
{
    switch (c) {
    case SickBaseGrid::OtrD: return m.OtrD;
    case SickBaseGrid::Doh: return m.Doh;
    case SickBaseGrid::Zap: return m.Zap;
    case SickBaseGrid::BolD: return m.BolD;
    case SickBaseGrid::BlDr: return m.BlDr;
    case SickBaseGrid::Bol: return m.Bol;
    case SickBaseGrid::DrD: return m.DrD;
    default: return m.MinZ;
    }
}

} // namespace

double SickBaseGrid::value(int row, Column c) const
{
    if (row < 1 || row > Months)
        return 0;
    auto m = m_months[static_cast<std::size_t>(row - 1)];
    return cell(m, c);
}

bool SickBaseGrid::setValue(int row, Column c, double v)
{
    if (row < 1 || row > Months || !std::isfinite(v) || v < 0)
        return false;
    // Amounts are checked after rounding, so 99999.994 is taken as 99999.99.
    if (isDayColumn(c) ? (v > 99 || v != std::floor(v)) : roundHalfAway(v, 2) > 99999.99)
        return false;
    cell(m_months[static_cast<std::size_t>(row - 1)], c) = isDayColumn(c) ? v : roundHalfAway(v, 2);
    return true;
}

double SickBaseGrid::SumCol(Column c) const
{
    double sum = 0;
    for (auto m : m_months) {
        // Matches the part of the minimum wage that sickAverage adds up, so months without days
        // are skipped here too.
        if (c == MinZ) {
            const double t = m.OtrD + m.BolD + m.DrD;
            if (t != 0)
                sum += m.MinZ / t * m.DrD;
        } else {
            sum += cell(m, c);
        }
    }
    return sum;
}

double SickBaseGrid::SrBol89(double nPr) const
{
    return roundHalfAway(sickAverage(m_months, nPr).average, 2);
}

SickBase SickBaseGrid::confirm() const
{
    SickBase b;
    b.BolDoo = BolDoo;
    for (const auto& m : m_months) {
        // Loaded values came from strings of these widths and edits are
        // checked, so every value fits.
        b.OsigOtrD += days(m.OtrD).value_or("  ");
        b.OsigBolD += days(m.BolD).value_or("  ");
        b.OsigBlDr += days(m.BlDr).value_or("  ");
        b.OsigDrD += days(m.DrD).value_or("  ");
        b.OsigDoh += amount(m.Doh).value_or(std::string(SumWidth, ' '));
        b.OsigZap += amount(m.Zap).value_or(std::string(SumWidth, ' '));
        b.OsigBol += amount(m.Bol).value_or(std::string(SumWidth, ' '));
        b.OsigMinZ += amount(m.MinZ).value_or(std::string(SumWidth, ' '));
    }
    return b;
}

} // namespace kb::calendar
