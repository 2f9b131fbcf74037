#include "calendar/statutory_rules.h"

#include <array>

namespace kb::calendar {

namespace {

constexpr int period(int year, int month)
{
    return year * 12 + month;
}

// Oldest first. The days before July 2010 are those the program has always
// used (3 up to 2003, then 1); from 1 July 2010 three days with the floor of
// the agreed pay (ДВ 49/2010); from an incapacity that starts after
// 31 December 2023, two days.
constexpr std::array<EmployerSickRule, 4> Rules{{
    {0, 3, false},
    {period(2004, 1), 1, false},
    {period(2010, 7), 3, true},
    {period(2024, 1), 2, true},
}};

} // namespace

const EmployerSickRule& employerSickRule(const Date& start)
{
    if (start.isEmpty())
        return Rules.front();
    const int p = period(start.year(), static_cast<int>(start.month()));
    const EmployerSickRule* found = &Rules.front();
    for (const EmployerSickRule& r : Rules)
        if (r.fromPeriod <= p)
            found = &r;
    return *found;
}

bool civilContractMinimumWageThreshold(int year, int month)
{
    // The revenue agency states the rule already under the income tax act of
    // before 2007, but when it entered the code is not settled by the sources
    // seen. It is applied from 2008, the first year in which the computation's
    // figure for a contract (GrDogObl) is the pay less the recognised expenses
    // alone; before, that figure is also reduced by the non-taxable minimum.
    return period(year, month) >= period(2008, 1);
}

double guaranteedReceivablesRate(int year)
{
    // 2009 0.1 % and no contribution in 2011, 2016 and 2025 are sourced; the
    // 0.5 % of 2005-2008 and the other years follow the template's rows.
    if (year < 2005)
        return 0;
    if (year < 2009)
        return 0.5;
    return year < 2011 ? 0.1 : 0;
}

} // namespace kb::calendar
