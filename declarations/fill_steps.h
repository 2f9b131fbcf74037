#pragma once

// The numbered steps of the contribution rules, shared by the rules years.
// The rules of 2016 are the steps as they stand (fill_2016.cpp); each older
// year's source runs the same steps and brings only its own changes: what a
// step does differently is a flag of Rules, a step that a year replaces is a
// function of that year's source.
//
// Notation of the steps: ePct(k) and eAmt(k) are the sums of column 5 and
// column 20 of the person's deduction lines of the standard kinds k
// (NatrKods); R2 and R3 round to 2 and 3 decimals, halves away from zero. A
// row named by its payment code is the row SeekP finds; a rules year that
// lacks it skips it.

#include <string>
#include <string_view>

#include "declarations/osg_prf.h"

namespace kb::calendar {
class Kalen;
class Fondove;
}
namespace kb::frame {
class ZPbl;
class RekN;
}
namespace kb::data {
class Record;
}
namespace kb::payroll {
class ObstSum;
}

namespace kb::declarations::Internal {

// What a rules year does differently on the shared steps.
struct Rules {
    // Step 4: month digits above 12 mark a person born from 2000 (from 2016).
    bool sled59ByMonthDigits = true;
    // Step 6.2: kind "27" keeps its daily hours without insured days (from 2016).
    bool kind27KeepsHours = true;
    // Step 7: the last days of the periods are cleared (from 2016).
    bool kind27ClearsEnds = true;
    // The earlier-month parts (KObMM ...) take part in the row amounts and in
    // the health rates of step 10 (from 2015).
    bool corrections = true;
};

// The employee's state social insurance kinds the rules read. From 2014 the
// employee's part of sickness, maternity and unemployment (' 58') belongs to
// ' 50'; the template keeps ' 58' a line of its own, so the rules read it
// wherever they read ' 50' (a firm whose ' 50' holds both gets the same
// figures).
inline constexpr std::string_view Kinds50 = " 50 58";
inline constexpr std::string_view Kinds5051 = " 50 51 58";

class Steps {
public:
    // The objects of the context that the rules read; ok() is false when one
    // of them is missing (the rules then leave the zeros of Izch).
    Steps(OsgPrf& prf, const Rules& rules);
    bool ok() const { return m_ok; }

    // Steps 1 to 19 in their order; a year that replaces the periods of step
    // 6.4 and 6.5 or the rates of step 8.1.2 passes its own.
    void run(void (*periodSteps)(Steps&) = nullptr, void (*general)(Steps&) = nullptr);

    void flags();          // 1
    void employeeShare();  // 2
    void ppf();            // 3
    void sled59();         // 4
    void insuredDays();    // 5
    void dailyHours();     // 6.1 to 6.3
    void periods();        // 6.4 and 6.5
    void kind27();         // 7
    // 8: `general` replaces 8.1.2 for a year that changes it.
    void rates(void (*general)(Steps&) = nullptr);
    void ratesGeneral();   // 8.1.2
    void vos();            // 9
    void healthRates();    // 10
    void rows();           // 11 to 19

    // The inputs, for the steps of the year sources.
    OsgPrf& o;
    const Rules& rules;
    payroll::ObstSum* sm = nullptr;
    const frame::ZPbl* ob = nullptr;
    const calendar::Kalen* kal = nullptr;
    const data::Record* person = nullptr;
    std::string kind;      // zpVidOsig, trimmed
    double oo = 0, oz = 0; // TablM('OO'), TablM('OZ'); 0 when the key is missing

    bool isKind(std::initializer_list<std::string_view> kinds) const;
    double ePct(std::string_view kinds) const;
    double eAmt(std::string_view kinds) const;
    double pct(std::string_view field) const; // a percentage of wzPerson
    // The unpaid-leave allowance left after u days of this month.
    double allowanceLeft(double u) const;
    // The unpaid-leave allowance is exceeded this month, or a day is unauthorised.
    bool cutsInsurance() const;
    // R2(income x rate / 100), plus R2(correction x rate / 100) in the years of corrections.
    double amount(double income, double rate, double correction) const;
    // The row of the code, nullptr when the rules year has none.
    ProfileRow* row(std::string_view code) const;
    // The first code for a person born up to 1959, the second for one born after.
    ProfileRow* row(std::string_view before1960, std::string_view after1959) const;

private:
    double m_pkbOzmL = 0;
    bool m_ok = false;
};

// The gap scan of 2015 and 2014: no periods of its own, only EndDt and StDt
// (fill_2015.cpp).
void gapScanWithoutPeriods(Steps& s);

} // namespace kb::declarations::Internal
