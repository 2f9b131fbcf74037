#pragma once

// The employment documents of the reports page: the texts of the
// employment contract (kind 22) composed from its dialog's inputs, the
// employment and the person-month, into the document variables that the
// layout and the template read.

#include <string>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {
class ContractForm;
}

namespace kb::reports {

struct ReportRun;

// The seniority class of the person-month: the first accrual line of kind
// '005' or '006'.
struct SeniorityClass {
    double nNepl = 0; // the class percent (column 5)
    double nSuma = 0; // the amount, scaled to a full month
    double ch1 = 0;   // the percent per year of class service
};
SeniorityClass seniorityClass(const frame::ZFormc& z, const data::Record& employment);

// The person's last row of crRtd (the notification program's data).
const data::Record* lastNotification(const frame::ZFormc& z, const std::string& egn);
// The position as the documents name it: the notification's occupation code
// and position text when the notification program is configured, else `fallback`.
std::string positionFromNotice(const frame::ZFormc& z, const data::Record& employment, std::string fallback);

// What the contract's texts read besides the dialog.
struct ContractFacts {
    std::string firmName, bulstat, boss, vidBos;
    std::string positionName; // zdIme
    std::string category;     // the staff category's name
    std::string cDlag;        // the position code and name (or the notification's)
    std::string cPern;        // the economic activity
    SeniorityClass seniority;
    int year = 2000, month = 1; // the firm's period: the currency of the salary
};
ContractFacts contractFacts(const frame::ZFormc& z, const data::Record& employment);

struct ContractTexts {
    std::string cLkart, cRn, cRu, cZveno, cDlag, cPerU;
};
ContractTexts contractTexts(const personnel::ContractForm& f, const data::Record& employment,
                            const ContractFacts& facts);

// Kind 22 after a confirmed dialog: the one-row wzVed, the variables and the
// layout report\TrDogov.
void runContract(frame::ZFormc& z, ReportRun& r, const personnel::ContractForm& f);

} // namespace kb::reports
