#pragma once

// One person's June computed by the payroll fixture over the year's
// template rows and profiled: what the checks and the records read.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "declarations/osg_prf.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "declarations/tests/profile_fixture.h"
#include "payroll/tests/fixture.h"
#include "tests/support/template_rows.h"

namespace kb::declarations::test {

using payroll::test::line;
using payroll::test::Period;
using payroll::test::Person;
using payroll::test::Firm;
using data::Value;

// The profile fixture's employee at the rates of 2014 to 2016.
inline Person checkedEmployee()
{
    Person p = employee();
    p.percents = payroll::test::percents2014();
    return p;
}

// One computed person in June (or another month) of the year, profiled; `before` changes the
// person before the computation.
struct PersonMonth {
    Firm firm;
    std::size_t row = 0;

    PersonMonth(int year, const std::function<void(Person&)>& before, int month = 6,
                const std::vector<std::pair<std::string, data::Changes>>& rows = {})
        : firm([&] {
              Period p;
              p.year = year;
              p.month = month;
              if (month == 6)
                  p.vidDen = std::string(June);
              return p;
          }())
    {
        for (const data::Changes& r : kb::testing::templateDooRows(year))
            firm.add("zDoo", r);
        firm.add("zRekwU", payroll::test::deduction(" 51", "ДОО - друга част", "0", false, "01", ""));
        firm.add("zRekwU", payroll::test::deduction(" 58", "ОЗМ и безработица - лично", "0", false, "01", ""));
        firm.add("zTree", {{"ztKey", Value("_1")}, {"ztText", Value("Счетоводство")}});
        for (const auto& [table, r] : rows)
            firm.add(table, r);
        firm.open();
        firm.z().oOb->PrTzPb = 0.5; // the person's work-accident percent
        doo().Init();
        Person p = checkedEmployee();
        if (before)
            before(p);
        row = firm.addPerson(p);
        firm.compute(row);
        doo().Izch();
    }
    // Another employment, computed and profiled; it becomes the current row.
    std::size_t add(const Person& p)
    {
        const std::size_t r = firm.addPerson(p);
        firm.compute(r);
        doo().Izch();
        return r;
    }
    OsgPrf& doo() { return static_cast<OsgPrf&>(*firm.z().Doo); }
    payroll::ObstSum& sm() { return firm.sm(); }
    data::Record& person() { return (*firm.z().wzPerson)[row]; }
    frame::ZPbl& ob() { return *firm.z().oOb; }
};

} // namespace kb::declarations::test
