#pragma once

// The civil-contract income certificate of a tax year (report kind 32): the
// fixed-width text file NAP\<Bulstat>_<year>.TXT for the revenue agency from
// the civil-contract payments, and the agency's workbook filled from the
// same lines by a workbook filler that the shell lends.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
class ZPbl;
} // namespace kb::frame

namespace kb::annual {

// fVidDst: the agency's income code of tax year 2014 for an income kind.
std::string fVidDst(std::string_view cdst);

// One income kind of the template list VidDohodGrDg.
struct IncomeKind {
    std::string kod;   // as Honorar's VidDst
    std::string kodgr; // the agency's code, as stored (its full width)
    std::string ime;
};
// The list of the template folder; empty when it is not there.
std::vector<IncomeKind> readIncomeKinds(const std::filesystem::path& templateFolder);

// One line of the certificate: a payee, or a payee and income kind.
struct CertificateLine {
    std::string egn;
    bool foreigner = false;
    std::string names; // first, father's and family name joined by single blanks
    std::string kind;  // the income kind (VidDst)
    std::string kodgr; // from 2007, the agency's code of the kind
    double income = 0, tax = 0;
};

struct Certificate {
    int year = 0;
    std::vector<CertificateLine> lines;
    // From 2007: the payments whose income kind the list lacks, one text
    // each (personal number, kind, amount); they are in neither file.
    std::vector<std::string> unlisted;
    double income = 0, tax = 0;
};

// The lines of the tax year. From 2006 from `payments` (Honorar rows with the
// payee's zKadri fields), from 2007 by payee and income kind; up to 2005 from
// the register zDodGod of the firm folder.
Certificate certificateLines(frame::ZFormc& z, const data::Cursor& payments, int taxYear,
                             const std::vector<IncomeKind>& kinds);

// The text file's bytes (Windows-1251, CR LF after every line).
std::string certificateText(const frame::ZPbl& ob, const Certificate& c);

// The workbook's part: fills the firm's copy of the template from the lines;
// returns the workbook's name in the firm folder. Throws on a failure.
using CertificateWorkbook =
    std::function<std::string(frame::ZFormc& z, const Certificate& c, const std::filesystem::path& templateFile)>;

// The agency's workbook from tax year 2007: the template copied into the
// firm folder under its name, sheet "SprFL" unprotected and filled with the
// lines from row 12 (from 2014 each line's row copied above the totals row
// "Sum", whose sums follow), saved and opened with the desktop's handler.
std::string certificateWorkbook(frame::ZFormc& z, const Certificate& c, const std::filesystem::path& templateFile);

struct CertificateOptions {
    CertificateWorkbook workbook;               // none: certificateWorkbook
    std::function<bool(const std::filesystem::path&)> trash; // the old text file; the desktop's trash when empty
};

// Ex_GodOblGr: both forms of the certificate of the year of `end`, and the
// closing message. Nothing is written when there are no lines.
void Ex_GodOblGr(frame::ZFormc& z, const data::Cursor& payments, const Date& end,
                 const CertificateOptions& options = {});

} // namespace kb::annual
