#pragma once

// The contribution profile's tests: one person computed by the payroll
// fixture on a firm of the year's template rows, in June of the year. Where
// a case is about the days or the incomes, the computed month is then
// changed in place (the day map, the day groups, an income), as the profile
// reads only what the computation left.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "calendar/kalen.h"
#include "declarations/osg_prf.h"
#include "frame/zformc.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"
#include "tests/support/template_rows.h"

namespace kb::declarations::test {

using data::Value;
using payroll::test::Firm;
using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;
using payroll::test::ymd;

// The context holds the profile by its frame interface.
inline OsgPrf& profileOf(Firm& firm) { return static_cast<OsgPrf&>(*firm.z().Doo); }

// June, 30 days; rest days 6, 7, 13, 14, 20, 21, 27, 28 (22 working days).
inline constexpr std::string_view June = "111110011111001111100111110011";

inline Period june(int year, std::string_view days = June)
{
    Period p;
    p.year = year;
    p.month = 6;
    p.vidDen = std::string(days);
    return p;
}

inline Person employee()
{
    Person p;
    p.osnZap = 1000;
    p.percents = payroll::test::percents2024();
    p.akn = {line("001")};
    p.aku = {line(" 50"), line(" 52"), line(" 55"), line(" 60")};
    return p;
}

// One computed person on a firm of the year's template rows (or none).
struct Profile {
    Firm firm;
    std::size_t row = 0;

    // `setup` adds to the firm's tables before they are written.
    explicit Profile(const Period& period, const Person& p = employee(), bool rows = true,
                     const std::function<void(Firm&)>& setup = {})
        : firm(period)
    {
        if (setup)
            setup(firm);
        if (rows)
            for (const data::Changes& r : kb::testing::templateDooRows(period.year))
                firm.add("zDoo", r);
        firm.add("zRekwU", payroll::test::deduction(" 51", "ДОО - друга част", "0", false, "01", ""));
        firm.add("zRekwU", payroll::test::deduction(" 58", "ОЗМ и безработица - лично", "0", false, "01", ""));
        firm.open();
        row = firm.addPerson(p);
        firm.compute(row);
    }

    OsgPrf& doo() { return profileOf(firm); }
    payroll::ObstSum& sm() { return firm.sm(); }
    calendar::Kalen& kal() { return *firm.z().oKal; }
    data::Record& person() { return (*firm.z().wzPerson)[row]; }
    const ProfileRow* at(std::string_view code)
    {
        const int i = doo().SeekP(code);
        return i ? &doo().Prf[static_cast<std::size_t>(i - 1)] : nullptr;
    }
    payroll::Line& aku(const char* code)
    {
        const int i = sm().Item_Aku(code);
        EXPECT_NE(i, 0) << code;
        return sm().Aku[static_cast<std::size_t>(std::max(i, 1) - 1)];
    }
    // The day map from a pattern, one character a day: 'w' worked, '-' rest or
    // outside the employment, 'u' unpaid leave '030', 'l' unpaid leave '031',
    // 'h' unauthorised absence '03H'; the first day group and the unpaid-leave
    // days follow it (the unpaid days beyond the allowance are not insured
    // days). `left` is what is left of the year's unpaid-leave allowance.
    void days(std::string_view pattern, double left)
    {
        static const std::map<char, std::string> codes{
            {'w', "001"}, {'-', "000"}, {'u', "030"}, {'l', "031"}, {'h', "03H"}};
        kal().aKal.clear();
        for (char c : pattern)
            kal().aKal.push_back(codes.at(c));
        auto n = [&](char c) { return static_cast<double>(std::count(pattern.begin(), pattern.end(), c)); };
        kal().RabDni = static_cast<int>(pattern.size() - n('-'));
        std::fill(sm().aNoiDn.begin(), sm().aNoiDn.end(), 0.0);
        sm().aNoiDn[0] = n('w');
        sm().DniNePR = n('u');
        sm().DniNePL = n('l');
        sm().RNpOtp = left;
        sm().NOtpDopal = sm().INpOtp = 0;
    }
};

using Periods = std::array<std::array<int, 2>, 5>;

} // namespace kb::declarations::test
