#pragma once

// The basic salary that yields a desired net pay ("Изчиляване на заплата"):
// the employee's contribution share r by era, the seniority-class factor, and
// the search over candidates s = net + k (k = 0, 1, 2 … whole leva), the
// first whose net reaches the desired one. Each candidate is computed from k
// directly, and the first k is found by doubling and bisection, so any net
// takes a few dozen steps; the net of a candidate grows with it while r < 1
// and the income tax of a leva is below a leva.

#include <functional>
#include <optional>
#include <string_view>

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

inline constexpr std::string_view MsgNetOutOfReach =
    "Личните осигурителни вноски са 100% или повече от дохода и тази чиста сума не може да бъде достигната!";

// The person-month's contribution percentages that the share is built from.
struct EmployeePercents {
    double ProcFrz = 0, ProcOzm = 0, ProcUpf = 0, ProcPkb = 0, ProcZzo = 0;
};
// The keyed formulas 'OR', 'OO', 'OZ' and 'OP' of the current year.
struct KeyedShares {
    double OR = 0, OO = 0, OZ = 0, OP = 0;
};

// r as a fraction of the insurable income: before 2009 every fund by the
// employer share OR; from 2009 unemployment and sickness by OO, health by OZ,
// the pension by the employee's percent OP, the universal fund by OR.
double employeeShare(int year, const EmployeePercents& p, const KeyedShares& k);

struct NetSearch {
    double net = 0;       // the desired net
    double threshold = 0; // contributions are taken on at least this
    double zoMax = 0;     // and on at most this
    double classFactor = 0; // PrKlas / 100 × years, or 0 without the class
    double r = 0;
    std::function<double(double)> tax; // IDodM: the monthly income tax of a base
};

// The net of candidate salary s.
double netOf(const NetSearch& s, double salary);
// The first candidate whose net reaches the desired one; nothing when r is
// 1 or more (no candidate ever does).
std::optional<double> grossFromNet(const NetSearch& s);

// What the dialog opens with: the class box on when the accrual kinds hold
// the class kind (standard kind '006') and the month an accrual of it; the
// years of service zpStag_G; the threshold OMin of the person-month.
struct CistasOpening {
    bool withClass = false;
    double years = 0;
    double threshold = 0;
};
CistasOpening cistasOpening(const frame::ZFormc& z);

// The search on the context: r from oSm's percentages and the keyed
// formulas, PrKlas, ZoMax and IDodM of oOb. Nothing, with the message, when
// r is 1 or more. Throws what the keyed formulas or the tax scale throw.
std::optional<double> grossFromNet(frame::ZFormc& z, double net, double threshold, bool withClass, double years);

} // namespace kb::payroll
