/*
 * Goes through a person-month's lines once, asks kindOf for each line's kind and applies that
 * kind's field rules in order; a rule rewrites columns in place or marks the line dropped.
 * Accruals and deductions share the loop and differ in the function that handles one line. Dates
 * that one accrual rule reads are used by later rules of the same line, so the order of a kind's
 * fields matters. The service functions are separate arithmetic on years, months and days.
 */
#include "monthcycle/carry_over.h"

#include <algorithm>

#include "platform/number.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace {

using payroll::Line;

std::string ruleOf(const CarryField& f)
{
    return text::toUpper(text::trim(f.rule));
}

int monthIndex(const Date& d)
{
    // Consecutive month numbers, so equality means the same year and month: March 2024 gives 2024
    // * 12 + 3 = 24291.
    return d.year() * 12 + static_cast<int>(d.month());
}

bool between(const Date& d, const Date& from, const Date& to)
{
    return !d.isEmpty() && from <= d && d <= to;
}

// Handles one accrual; false when it is dropped.
bool carryAccrual(Line& line, const CarryKind& kind, const CarryMonth& m)
{
    Date start, end;
    bool leaveStarts = false;
    bool dropped = false;
    for (const CarryField& f : kind.fields) {
        if (f.column < payroll::FirstFieldColumn || f.column > payroll::LastFieldColumn)
            continue;
        const std::string rule = ruleOf(f);
        data::Value& c = line(f.column);
        if (rule == "LGS") {
            c = data::Value(0.0);
        } else if (rule == "LDN") {
            if (kind.absence) {
                // Once an end date before the new month has been met, the days are neither stored
                // nor taken from otrabDni. An absence lacking either date stores 0 days, while
                // another accrual keeps its old value.
                if (!dropped) {
                    const double days = (start.isEmpty() || end.isEmpty()) ? 0.0 : m.workingDays(start, end);
                    c = data::Value(days);
                    if (m.otrabDni)
                        *m.otrabDni -= days;
                }
            } else if (!start.isEmpty() && !end.isEmpty()) {
                c = data::Value(m.workingDays(start, end));
            }
        } else if (rule == "LOT") {
            start = line.date(f.column);
            if (kind.leave)
                leaveStarts = between(start, m.first, m.last);
        } else if (rule == "LDO" || rule == "LSD") {
            end = line.date(f.column);
            if (end < m.first)
                dropped = true;
        } else if (rule == "LSR") {
            if (leaveStarts)
                c = data::Value(m.izcSrGot);
        } else if (rule == "LBM") {
            // Counts the months left: 2 becomes 1 and the line stays, 1 becomes 0 and the line
            // goes.
            const double v = line.number(f.column) - 1;
            c = data::Value(v);
            if (v < 1)
                dropped = true;
        } else if (rule == "LRDM") {
            if (!start.isEmpty() && monthIndex(start) == monthIndex(m.first))
                c = data::Value(m.gotpRabD);
        }
    }
    if (!dropped && text::trim(kind.prk) == "2" && !kind.absence)
        dropped = true;
    return !dropped;
}

// Handles one deduction; false when it is dropped.
bool carryDeduction(Line& line, const CarryKind& kind, const CarryMonth& m)
{
    bool dropped = false;
    for (const CarryField& f : kind.fields) {
        if (f.column < payroll::FirstFieldColumn || f.column > payroll::LastFieldColumn)
            continue;
        const std::string rule = ruleOf(f);
        data::Value& c = line(f.column);
        if (rule == "LGS") {
            c = data::Value(0.0);
        } else if (rule == "LBM") {
            const double v = line.number(f.column) - 1;
            c = data::Value(v);
            if (v < 1)
                dropped = true;
        } else if (rule == "LAV") {
            line(7) = data::Value(line.number(5));
            if (!(line.number(7) > 0))
                dropped = true;
        } else if (rule == "LZM") {
            // The field '066' keeps its total and paid sum in 12 and 13.
            const bool second = text::trim(f.code) == "066";
            const int total = second ? 12 : 5, paid = second ? 13 : 6;
            // The instalment in 7 is booked as paid first, then cut to what is left. Total 100,
            // paid 60, instalment 30: paid 90, next instalment 10; the month after, paid is 100
            // and the line goes.
            line(paid) = data::Value(line.number(paid) + line.number(7));
            const double left = line.number(total) - line.number(paid);
            if (left > 0)
                line(7) = data::Value(std::min(left, line.number(7)));
            else
                dropped = true;
        } else if (rule == "L1V") {
            // Column 8 works as a once-only flag: while it is 0, column 7 gains 1 and the flag is
            // set; later closings leave both alone.
            if (line.number(8) == 0) {
                line(8) = data::Value(1.0);
                line(7) = data::Value(line.number(7) + 1);
            }
            if (!(line.number(7) > 0))
                dropped = true;
        } else if (rule == "L35") {
            if (line.number(5) < 0) {
                // A negative amount moves towards zero by izDod: -50 with 20 becomes -30 and is
                // kept, with 50 it reaches 0 and the line is dropped.
                const double v = line.number(5) + m.izDod;
                line(5) = data::Value(v);
                if (v >= 0)
                    dropped = true;
            } else {
                dropped = true;
            }
        }
    }
    if (!dropped && text::trim(kind.prk) == "2")
        dropped = true;
    return !dropped;
}

template <class Carry>
void carry(std::vector<Line>& lines, const CarryMonth& m, Carry one)
{
    std::size_t i = 0;
    while (i < lines.size()) {
        const CarryKind* kind = m.kindOf ? m.kindOf(lines[i].code()) : nullptr;
        if (!kind) {
            ++i;
            continue;
        }
        if (!one(lines[i], *kind, m)) {
            // The next line moves into index i, so i must not advance here or that line would be
            // skipped.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (m.closingStatement)
            m.closingStatement(lines, i);
        ++i;
    }
}

} // namespace

void carryAccruals(std::vector<Line>& lines, const CarryMonth& month)
{
    carry(lines, month, carryAccrual);
}

void carryDeductions(std::vector<Line>& lines, const CarryMonth& month)
{
    carry(lines, month, carryDeduction);
}

Service plusMonth(Service s)
{
    if (s.months >= 11) {
        s.months = 0;
        ++s.years;
    } else {
        ++s.months;
    }
    return s;
}

Service serviceBefore2009(Service s, std::optional<int> employedDays, int monthDays)
{
    if (!employedDays)
        return plusMonth(s);
    const int k = *employedDays;
    if (k <= 0)
        return s;
    // In a 30-day month, 15 days employed with 20 held make 35: one month more and 5 days.
    if (k + s.days >= monthDays) {
        Service out = plusMonth(s);
        out.days = k + s.days - monthDays;
        return out;
    }
    s.days += k;
    return s;
}

int insuredServiceDays(double total2, double total4, double total5)
{
    if (total4 == 0)
        return 0;
    const double share = total5 / total4;
    // A share of 4/8 already counts as whole. With 3/8, 21 insured days give 21 * 0.375 * 30 / 21
    // = 11.25, rounded to 11.
    const double r = share < 0.5 ? share : 1.0;
    return static_cast<int>(roundHalfAway(total2 * r * 30 / 21, 0));
}

Service serviceFrom2009(Service s, int days, double insuredDays, double workingDays)
{
    const bool full = insuredDays >= workingDays;
    if (s.days + days > 29 || full) {
        Service out = plusMonth(s);
        // 20 days held and 15 added make a month and 5 days; in a fully covered month the 20 stay
        // and the 15 are ignored.
        out.days = full ? s.days : (s.days + days) % 30;
        return out;
    }
    s.days += days;
    return s;
}

} // namespace kb::monthcycle
