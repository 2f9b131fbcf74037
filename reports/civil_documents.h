#pragma once

// The certificates and civil-contract documents of the reports page: the
// bank declaration (17), the certificate and the account for sums paid under
// a civil contract (20, 21), the certificates of income for child benefits
// and for banks (26, 36) and the monthly certificate for the main employer
// (29). Each leaves its layout ("" when there is nothing to print), its
// cursor and the values its layout reads in the run.

#include <functional>
#include <string>
#include <vector>

#include "data/record.h"
#include <string_view>

#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;
struct BDecData;

// What frmSrokGr gives kinds 20 and 21.
struct SrokGrChoice {
    Date from, to;
    bool selfInsured = false;
    bool pensioner = false;
};

// The layout of kind 20 or 21 in a year; for kind 21 from 2014 the year of
// the account date decides between GrDogS14 and GrDogS15.
std::string civilLayout(int kind, int year, const Date& accountDate);
// Kinds 20 and 21 for the tree's person (run.nSpr tells which).
std::string GrDog(frame::ZFormc& z, ReportRun& run, const SrokGrChoice& choice);

// Kind 17 with the dialog's data and the declaration's date.
std::string BankDec(frame::ZFormc& z, ReportRun& run, const BDecData& d, const Date& declared);

// Kinds 26 and 36: `person` the leaver chosen in the dialog, else the tree's
// person, else empty for everyone; the period in months (year × 12 + month).
// A person left out only because his district is not in the district list
// is named in a message before anything else is said.
std::string IncomeCertificate(frame::ZFormc& z, ReportRun& run, const std::string& person, int fromPeriod,
                              int toPeriod, bool certificate, const std::string& before);

// The annual rows (zDodGod) of `person`, or of every person of wzPerson in
// the run's unit scope when empty, that `take` keeps, each with every field
// of the person's zKadri row and zoIme, the name of his district. A person
// left out only because his district is not in zOkrazi is named in a message.
data::Cursor annualWithPerson(frame::ZFormc& z, const ReportRun& run, const std::string& person,
                              const std::function<bool(const data::Record&)>& take);
// The rows of wzPerson of the tree's person that `take` keeps, in the chosen
// unit's branch when "За текущото звено" is chosen; none without a person.
std::vector<std::size_t> selectedEmployments(const frame::ZFormc& z, const ReportRun& run,
                                             const std::function<bool(const data::Record&)>& take);
// The rows of wzPerson as a cursor of that name.
data::Cursor employmentCursor(const frame::ZFormc& z, const std::vector<std::size_t>& rows, const std::string& name);

// Kind 29 for the tree's person; the layout by year.
std::string slBelMesLayout(int year);
std::string SlBelMes(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports
