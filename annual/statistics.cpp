/*
 * Counts a year's register rows month by month into the figures of the employment and wages
 * report. God_Stat() skips rows without items or without a position, clips each employment to the
 * month, turns it into calendar days and spreads the row over three results: person codes, wage
 * codes and the month's own n_ figures. Rows of other insured kinds go into separate totals. The
 * month figures are divided by the calendar's W and K, so a month lacking either yields messages
 * instead; summed() then adds the months up.
 */
#include "annual/statistics.h"

#include <cmath>

#include "annual/up_certificate.h"

namespace kb::annual {

namespace {

// An empty date lies in no month, so an open-ended employment never counts as a leaving.
bool inMonth(const Date& d, int y, int m)
{
    return !d.isEmpty() && d.year() == y && static_cast<int>(d.month()) == m;
}

bool among(const std::string& v, std::initializer_list<const char*> list)
{
    for (const char* s : list)
        if (v == s)
            return true;
    return false;
}

} // namespace

std::vector<int> personCodes(int year)
{
    if (year >= 2008)
        return {1810, 1820, 1830, 1840, 1910, 1911, 1930, 1931, 1920, 1921};
    return {2010, 2020, 2030, 2040, 2100, 2101, 2200, 2201};
}

std::vector<int> wageCodes(int year)
{
    if (year >= 2008)
        return {3120, 3140, 3150, 3160, 3162, 3163, 3170, 3180, 3171, 3172};
    return {3120, 3140, 3150, 3160, 3162, 3163, 3170, 3180};
}

// A month holds only the keys it touched; a key absent from every month is absent from the sum
// too.
std::map<std::string, double> YearStatistics::summed() const
{
    std::map<std::string, double> s;
    for (const GodStatRow& r : God_Stat)
        for (const auto& [k, v] : r.n)
            s[k] += v;
    return s;
}

YearStatistics God_Stat(int year, const std::map<int, std::vector<StatRow>>& rows,
                        const std::map<int, StatCalendar>& calendar, int periodIndex)
{
    YearStatistics out;
    const bool from2008 = year >= 2008;
    // Each code of the year's lists is entered with 0 first, so the result has it even when no row
    // adds to it.
    for (int c : personCodes(year))
        out.persons[c] = 0;
    for (int c : wageCodes(year))
        out.wages[c] = 0;
    // Takes the code of the list that applies to the year; a code from the other list would create
    // an extra entry in the map.
    auto P = [&](int newCode, int oldCode) -> double& { return out.persons[from2008 ? newCode : oldCode]; };
    static const char* const Months[12] = {"Януари", "Февруари", "Март",      "Април",    "Май",      "Юни",
                                           "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};
    for (int m = 1; m <= 12; ++m) {
        const auto it = rows.find(m);
        if (it == rows.end())
            continue;
        // A month without a usable row gets no God_Stat entry, unlike a month without a calendar,
        // which gets an empty one.
        bool any = false;
        for (const StatRow& r : it->second)
            any = any || (r.items > 0 && r.positionFound);
        if (!any)
            continue;
        GodStatRow g;
        g.mes = m;
        const auto cal = calendar.find(m);
        const double W = cal != calendar.end() ? cal->second.W : 0;
        // K is widened to double here, so the shares below are not cut by whole-number division.
        const double K = cal != calendar.end() ? cal->second.K : 0;
        if (W == 0 || K == 0) {
            // Nothing to divide by: the month's rows count nothing and are named.
            for (const StatRow& r : it->second)
                if (r.items > 0 && r.positionFound)
                    out.messages.push_back("Липсва календар за месец " + std::string(Months[m - 1]) + " " +
                                           std::to_string(year) + " г. Лицето " + r.who + " не е отчетено за този месец.");
            out.God_Stat.push_back(g);
            continue;
        }
        const int D = daysInMonth(year, m);
        const Date first = *Date::fromYmd(year, static_cast<unsigned>(m), 1);
        const Date last = *Date::fromYmd(year, static_cast<unsigned>(m), static_cast<unsigned>(D));
        for (const StatRow& r : it->second) {
            if (r.items <= 0 || !r.positionFound)
                continue;
            // Clips the employment to the month: a missing or earlier hire date becomes the 1st, a
            // missing or later leaving date the last day. A hire after the month's end skips the
            // row.
            const Date hire = r.DataPost.isEmpty() || r.DataPost < first ? first : r.DataPost;
            const Date leave = r.DataNap.isEmpty() || last < r.DataNap ? last : r.DataNap;
            if (last < hire)
                continue;
            if (among(r.VidOsig, {"01", "02", "03", "04", "08", "11", "27"})) {
                const bool k27 = r.VidOsig == "27";
                const bool hiredIn = inMonth(r.DataPost, year, m);
                const bool leavesIn = inMonth(r.DataNap, year, m);
                double n = 0;
                // n is the number of calendar days employed, both ends included: hired on 10 April
                // and staying gives 30 - 10 + 1 = 21, leaving on 10 April gives 10. A row that
                // worked all W days counts the whole month whatever its dates. Kind "27" keeps n
                // at 0.
                if (!k27) {
                    if (r.OtDnMs == W)
                        n = D;
                    else if (hiredIn)
                        n = static_cast<double>((leave.days() - hire.days()).count() + 1);
                    else if (leavesIn)
                        n = static_cast<double>((leave.days() - first.days()).count() + 1);
                    else
                        n = D;
                }
                if (hiredIn) {
                    P(1820, 2020) += 1;
                    // Months from the hire to the current period. With the period June 2020 and a
                    // hire in March 2020 it is 3, so the row counts here if its total service is
                    // at most 3 months and its Spec_g and Spec_m add up to less than 1.
                    const int months = periodIndex - (r.DataPost.year() * 12 + static_cast<int>(r.DataPost.month()));
                    if (r.Spec_g + r.Spec_m < 1 && r.serviceMonths <= months)
                        P(1830, 2030) += 1;
                }
                if (leavesIn && !k27)
                    P(1840, 2040) += 1;
                // Taken in January alone, so it counts those already employed when the year
                // begins.
                if (m == 1 && (r.DataPost.isEmpty() || r.DataPost < first))
                    P(1810, 2010) += 1;
                // IzvTrud is in hours and is turned into days by the person's daily hours: 20 days
                // and 8 hours at 8 a day make 21 days here and 168 hours below. Zero hours would
                // divide by zero.
                if (r.h != 0)
                    P(1910, 2100) += r.OtDnMs + r.IzvTrud / r.h;
                P(1930, 2200) += r.OtDnMs * r.h + r.IzvTrud;
                if (r.h < 8) {
                    P(1911, 2101) += r.OtDnMs;
                    P(1931, 2201) += r.OtDnMs * r.h;
                }
                if (from2008) {
                    // The constant is added for each counted month, whether or not there was
                    // leave; twelve months add 8.
                    out.persons[1920] += r.leaveDays + 0.6666666666666666;
                    if (r.h < 8)
                        out.persons[1921] += r.leaveDays + 0.6666666666666666;
                }
                out.wages[3120] += r.pay95_001;
                out.wages[3140] += r.pay020_025;
                // What is left of fund01 after the two lines above, so the three codes together
                // add up to fund01. Codes 3162 and 3163 split fund05 the same way.
                out.wages[3150] += r.fund01 - r.pay95_001 - r.pay020_025;
                out.wages[3160] += r.fund05;
                out.wages[3162] += r.pay222;
                out.wages[3163] += r.fund05 - r.pay222;
                out.wages[3170] += r.employer - r.deductions57;
                out.wages[3180] += r.fund03;
                if (from2008)
                    out.wages[3171] += r.employerSocial;

                // Maternity comes in working days and is converted to calendar days in proportion,
                // then taken off n. With n = 30, W = 20 and 5 days, b becomes 7.5 and n 22.5, so n
                // + b stays 30. When it fills all W days, the whole month moves to b.
                double b = r.maternityDays;
                if (b != 0) {
                    if (b != W) {
                        b = n * b / W;
                        n -= b;
                    } else {
                        b = D;
                        n = 0;
                    }
                }
                // The share of the position's hours the person works; 0 when the position has
                // none, which avoids dividing by zero.
                const double ratio = r.H != 0 ? r.h / r.H : 0;
                auto add = [&](const std::string& k, double v) { g.n[k] += v; };
                // A person employed 15 of 30 days at 4 of 8 hours adds 15 x 0.5 / 30 = 0.25.
                add("n_10000", (n + b) * ratio / K);
                if (r.woman) {
                    add("n_10001", (n + b) * ratio / K);
                    if (b == 0)
                        add("n_10022", r.fund01);
                }
                // The category is one digit of the key: category 3 gives n_10300, n_10301 and
                // n_10302. Another value would build a key of a different shape, hence the range
                // test. Maternity days are left out here, as n no longer holds them.
                if (!k27 && r.category >= 1 && r.category <= 9) {
                    const std::string p = "n_10" + std::to_string(r.category) + "0";
                    add(p + "0", n * ratio / K);
                    if (r.woman)
                        add(p + "1", n * ratio / K);
                    add(p + "2", r.fund01);
                }
                // For hours that differ from the position's, the 12000 keys take the share of the
                // month alone and the 13000 keys also weigh it by hours.
                if (r.h != r.H) {
                    add("n_12000", n / K);
                    add("n_13000", n / K * ratio);
                    add("n_13002", r.fund01);
                    if (r.woman) {
                        add("n_12001", n / K);
                        add("n_13001", n / K * ratio);
                    }
                }
                if (r.workingPensioner || r.disabledPensioner) {
                    // A person marked as both kinds of pensioner is counted once, as disabled.
                    const std::string p = r.disabledPensioner ? "n_1720" : "n_1710";
                    add(p + "0", n / K * ratio);
                    if (r.woman)
                        add(p + "1", n / K * ratio);
                    add(p + "2", r.fund01);
                }
            } else if (r.fund01 > 0) {
                // Kind "90" is counted on fund01 alone; the others also need employer
                // contributions, "14" going to o1500 and the rest to o1400.
                if (r.VidOsig != "90") {
                    if (r.employer != 0) {
                        OtherPersons& o = r.VidOsig == "14" ? out.o1500 : out.o1400;
                        // One twelfth a month makes a yearly average: three months give 0.25, a
                        // full year about 1.
                        o.count += 0.08333333333333333;
                        if (r.woman)
                            o.women += 0.08333333333333333;
                        o.amount += r.fund01;
                        out.amount3300 += r.employer;
                    }
                } else {
                    out.o1600.count += 0.08333333333333333;
                    if (r.woman)
                        out.o1600.women += 0.08333333333333333;
                    out.o1600.amount += r.fund01;
                }
            }
        }
        out.God_Stat.push_back(g);
    }
    return out;
}

} // namespace kb::annual
