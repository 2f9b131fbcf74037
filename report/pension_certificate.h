#pragma once

// The pension certificate of the employment documents (kind 24, options 4
// and 5) comes from the annual taxation subsystem (frmUP2_Nap, UP_2_3,
// Fill_UP2, Fill_UP3), which registers it here; the reports call what is
// registered, and until something is, the options say they are not built.

#include <functional>
#include <memory>
#include <string>

#include "data/record.h"

namespace kb::docx {
class Document;
}

namespace kb::frame {
class ZFormc;
}

namespace kb::report {

// What the certificate's run reads and sets of the report run.
struct PensionRun {
    bool document = false; // the word-processor output, not the print
    std::string cSubject;
    bool lIzbor = true;    // false: nothing is output
    std::string cRep;      // the layout ('report\UP2'); empty: the no-data message
    std::shared_ptr<data::Cursor> cursor; // the UP-2 rows
};

struct PensionCertificate {
    // The dialog and the certificate procedure: the layout 'report\UP2' in
    // r.cRep, wzVedI and the register rows.
    std::function<void(frame::ZFormc& z, PensionRun& r, int option)> run;
    // Table 4 of the document: the UP-2 income rows.
    std::function<void(docx::Document& doc)> Fill_UP2;
    // Table 5: the UP-3 periods of crVed; false when it holds none.
    std::function<bool(docx::Document& doc)> Fill_UP3;
    // The template variant chosen in the dialog ("Вид документ:").
    std::function<std::string()> variant;
};
// For the whole run; an empty one takes it out again.
void registerPensionCertificate(PensionCertificate services);
const PensionCertificate& pensionCertificate();

} // namespace kb::report
