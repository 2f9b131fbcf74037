#pragma once

// The two dialogs of an annual tax certificate's inputs: the kind of
// certificate and the data of a final recalculation. The annual-taxation
// part registers them; the certificate report (kind 4) asks them when they
// are there.

#include <functional>
#include <optional>
#include <string>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::report {

// FrmSlBelVid, for certificate years after 2013.
struct CertificateKind {
    bool finalRecalc = false; // "за окончателно годишно преизчисляване на ДОД"
    bool gross = false;       // "разпечатване на брутно възнаграждение и класове"
    int variant = 1;          // 1 to 4
};

// frmSlBel07: the data of a final recalculation.
struct CertificateInputs {
    std::string employer[3]; // identifier and name of up to three other employers
    double income[3] = {0, 0, 0};
    double pkb = 0;    // personal contributions for unemployment or qualification
    double zzo = 0;    // personal contributions for voluntary health insurance
    double cl20 = 0;   // personal contributions on retirement, art. 20
    double deca = 0;   // 2007: number of children; later: contributions paid abroad
    double dar50 = 0;  // donations relief
    double neobG = 0;  // non-taxable amount for reduced working capacity
    Date data;         // certificate date
    Date dataP;        // date of receipt
    double cl22v = 0, cl22g = 0;
};

// `taxYear`; `wzFish` the certificate's rows (its person, also a leaver's).
// FrmSlBelVid always answers ("Край" is its only way out).
using CertificateKindDialog =
    std::function<CertificateKind(frame::ZFormc& z, int taxYear, const data::Cursor& wzFish)>;
// Nothing: "Отказ" (no certificate).
using CertificateInputsDialog =
    std::function<std::optional<CertificateInputs>(frame::ZFormc& z, int taxYear, const data::Cursor& wzFish)>;

struct CertificateDialogs {
    CertificateKindDialog kind;
    CertificateInputsDialog inputs;
};
// For the whole run; empty functions take them out again.
void registerCertificateDialogs(CertificateKindDialog kind, CertificateInputsDialog inputs);
const CertificateDialogs& certificateDialogs();

} // namespace kb::report
