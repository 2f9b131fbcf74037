#pragma once

// The pension certificate run of report kind 24 (options 4 and 5): the
// certified person, the register months selected for it, the period pass and
// the rows the UP-2 report and the document read.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "annual/up_certificate.h"
#include "data/record.h"
#include "personnel/document_forms.h"
#include "report/pension_certificate.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::annual {

// A person of zKadri without an employment left and with register rows.
struct Leaver {
    std::string egn, name, tate, famil;
};
std::vector<Leaver> leaversWithRegister(const frame::ZFormc& z);

// What frmUP2_Nap gave.
struct NapChoice {
    bool lRet = false;
    double hours = 8;       // "Работно време:"
    std::string leaverEgn;  // empty: the tree's person
    std::string variant;    // "Вид документ:"
};

// The dialogs of the run.
struct PensionDialogs {
    std::function<NapChoice(const std::vector<Leaver>& leavers, const personnel::VariantList& variants, bool word)> nap;
    // The two chosen entries (from, to) of the month list; only a valid pair
    // comes back.
    std::function<std::pair<std::size_t, std::size_t>(const std::vector<std::string>& months)> period;
};

// The register rows of the person that the certificate counts, ordered by
// the month worked.
std::vector<data::Record> certificateRows(const frame::ZFormc& z, const std::string& egn);
// One register row as the pass reads it.
UpMonth upMonthOf(const frame::ZFormc& z, const data::Record& row);
// "<month name>'<year>" of a register row's month worked.
std::string periodEntry(const frame::ZFormc& z, const UpMonth& m);

// The UP-2 rows for the report and the document, with the person's columns.
data::Cursor up2Cursor(const std::vector<Up2Row>& rows, const data::Record* person);
data::Cursor up3Cursor(const std::vector<Up3Row>& rows);

// The last run, for the document that follows it.
struct PensionState {
    UpResult result;
    std::string variant;
};
const PensionState& lastPensionRun();

void runPension(frame::ZFormc& z, report::PensionRun& r, int option, const PensionDialogs& dialogs);

// Registers the certificate with the reports (kind 24) and Ret_Str_Wd with
// the templates' expressions.
void registerPension(frame::ZFormc& z, PensionDialogs dialogs);

} // namespace kb::annual
