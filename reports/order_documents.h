#pragma once

// The employment documents after the contract: the additional agreement
// (kind 23), the termination order and the notices (kind 24), the paid-leave
// order (kind 25) and the civil contract (kind 30): the document variables
// composed from their dialogs and the employment, and the layout.

#include <functional>
#include <memory>
#include <string>

#include "data/record.h"
#include "report/pension_certificate.h"

namespace kb::docx {
class Document;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {
class AgreementForm;
class TerminationOrderForm;
class NoticeForm;
class LeaveOrderForm;
class CivilContractForm;
} // namespace kb::personnel

namespace kb::reports {

struct ReportRun;

// The one-row wzVed of the tree's employment; null when none is selected.
std::shared_ptr<data::Cursor> employmentCursor(const frame::ZFormc& z);
// The name of a unit (ztText of zTree).
std::string unitNameOf(const frame::ZFormc& z, const std::string& key);

// The numbered changes and conditions of an additional agreement.
struct AgreementTexts {
    std::string cRn, cRu, cDlag, cIme;
    double nNachisSt = 0, nSuma = 0, nBrN = 0;
};
AgreementTexts agreementTexts(const frame::ZFormc& z, const data::Record& employment,
                              const personnel::AgreementForm& f);

void runAgreement(frame::ZFormc& z, ReportRun& r, const personnel::AgreementForm& f);
void runTermination(frame::ZFormc& z, ReportRun& r, const personnel::TerminationOrderForm& f);
void runNotice(frame::ZFormc& z, ReportRun& r, const personnel::NoticeForm& f, bool married);
void runLeaveOrder(frame::ZFormc& z, ReportRun& r, const personnel::LeaveOrderForm& f);
// Returns whether the declaration is to be previewed at once.
bool runCivilContract(frame::ZFormc& z, ReportRun& r, const personnel::CivilContractForm& f);

// The greeting of a notice: "Г-н" for a man, "Г-жо" for a married woman,
// else "Г-це".
std::string noticeGreeting(bool man, bool married);

// The pension certificate of kind 24 (options 4 and 5), as the annual
// taxation registered it.
using report::PensionCertificate;
using report::pensionCertificate;
using report::registerPensionCertificate;
void runPensionCertificate(frame::ZFormc& z, ReportRun& r, int option);

} // namespace kb::reports
