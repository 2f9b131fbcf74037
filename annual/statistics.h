#pragma once

// The annual report on employment and wages: the register rows of a year
// counted month by month (God_Stat) and the year figures by form code.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/date.h"

namespace kb::annual {

// One register row as the counting reads it.
struct StatRow {
    std::string who;          // the person, for the messages
    int month = 0;            // ZaMes
    std::string VidOsig;      // insured kind
    int category = 0;         // the digit of Kateg (1 to 9)
    bool woman = false;
    bool positionFound = true;
    double h = 0, H = 0;      // the person's and the position's daily hours
    Date DataPost, DataNap;
    double OtDnMs = 0, IzvTrud = 0;
    double Spec_g = 0, Spec_m = 0;
    double serviceMonths = 0; // zkStag_G x 12 + zkStag_M
    int items = 0;            // Nach + Udrag
    double fund01 = 0, fund03 = 0, fund05 = 0;
    double pay95_001 = 0, pay020_025 = 0, pay222 = 0;
    double employer = 0;        // the row's employer contributions
    double employerSocial = 0;  // their first three terms
    double deductions57 = 0;
    double leaveDays = 0;       // own codes 020, 025, 100, 104, 106, 108
    double maternityDays = 0;   // own codes 103, 183, 110, 190
    bool disabledPensioner = false, workingPensioner = false;
};

struct StatCalendar {
    double W = 0; // working days
    int K = 0;    // the length of the day string
};

// The figures of a month row (n_10000 ... n_17202).
struct GodStatRow {
    int mes = 0;
    std::map<std::string, double> n;
};

struct OtherPersons {
    double count = 0, women = 0, amount = 0;
};

struct YearStatistics {
    std::vector<GodStatRow> God_Stat;
    std::map<int, double> persons; // 1810 ... (2010 ... before 2008)
    std::map<int, double> wages;   // 3120 ...
    OtherPersons o1400, o1500, o1600;
    double amount3300 = 0;
    // The rows of months without a calendar row (or without working days)
    // to divide by: counted nothing, named here.
    std::vector<std::string> messages;
    // The months' figures summed over the year.
    std::map<std::string, double> summed() const;
};

// The codes of the persons-and-time and the wages lists, in the form's order.
std::vector<int> personCodes(int year);
std::vector<int> wageCodes(int year);

// `rows` by month worked (1..12); `periodIndex` the current period's
// month index (year x 12 + month).
YearStatistics God_Stat(int year, const std::map<int, std::vector<StatRow>>& rows,
                        const std::map<int, StatCalendar>& calendar, int periodIndex);

} // namespace kb::annual
