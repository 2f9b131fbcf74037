#pragma once

// What the word-processor certificates add to their documents beyond the
// placeholders: the template prefixes of the tax and civil-contract
// certificates, their check boxes, the income table of the certificates for
// child benefits and for banks, the pension certificate's headers, and the
// sums of the civil-contract income certificate.

#include <array>
#include <string>
#include <string_view>

#include "calendar/calendar_types.h"
#include "calendar/zapfnc.h"
#include "data/record.h"
#include "platform/date.h"

namespace kb::docx {
class Document;
}

namespace kb::frame {
class Prompter;
class ZFormc;
} // namespace kb::frame

namespace kb::reports {

// The annual tax certificate's prefix by the issue year and the kind of
// certificate: SLUJEBNA_BELEJKA_ZDDFL15_2_ for a final recalculation issued
// after 2014; the variants of the list are those of this prefix.
std::string taxCertificatePrefix(int issueYear, bool finalRecalculation);
// The civil-contract income certificate's prefix: ..._GRAJDANSKI2015_ for
// the 2015 layout, else ..._GRAJDANSKI_.
std::string civilCertificatePrefix(bool layout2015);

// The tax certificate's variant box "Check<nVidBel - 1>" (issued after 2014,
// variant above 1). False when nothing was to be ticked or the box is missing.
bool tickCertificateVariant(docx::Document& doc, int issueYear, int nVidBel);
// The civil-contract account's quarter box "Check<quarter>" of the account date.
bool tickAccountQuarter(docx::Document& doc, const Date& accountDate);

// The pension certificate's headers: with UP-3 periods the first header
// becomes the person line, 30 blanks and "Обр. УП-2"; without them table 5
// goes and every header beginning "Обр. УП-3" is rewritten (the first as
// with periods, the others "Обр. УП-2").
void pensionHeaders(docx::Document& doc, bool hasUp3Periods, const std::string& personLine);

// The kinds the register's item strings are read by.
struct RegisterKinds {
    calendar::KindList accruals, deductions;
    std::string netLists; // the code lists D0, P0 .. P6 joined
    std::array<std::string, 12> months;
};
RegisterKinds registerKinds(const frame::ZFormc& z);
calendar::AnnualRecord annualRecordOf(const data::Record& row);
std::string deductionDataOf(const data::Record& row);

// Fill_Detski: table 1 of the certificate for child benefits (kind 26) or
// for banks (any other kind), one row per register record and the totals
// row; for child benefits also the totals in words and the average.
void Fill_Detski(docx::Document& doc, const data::Cursor& reg, int kind, const RegisterKinds& k);

// wzGD3M of the civil-contract income certificate: one row, each sum a text
// of 11 characters with 2 decimals.
data::Cursor civilCertificateSums(const data::Cursor& wzFish, const RegisterKinds& k);

} // namespace kb::reports
