#pragma once

// The annual income-tax certificate of a person (report kind 4; in 2012 to
// 2014 also its monthly form): the cursor of the person's register months,
// the layout name by certificate year, issue date and final recalculation,
// and the values its layouts read. The certificate's kind and the data of a
// final recalculation come from two dialogs that the annual-taxation part
// registers; without them a final recalculation of 2007 and later is
// refused as not built and a plain certificate is made as usual.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/date.h"
#include "report/certificate_dialogs.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

inline constexpr std::string_view MsgNoPerson = "Няма избрано лице.";
inline constexpr std::string_view MsgAccumulate = "Натрупайте данните за годишно облагане и опитайте пак.";
inline constexpr std::string_view MsgNoYear = "Няма избрана година.";
inline constexpr std::string_view TitleCertificate = "ВНИМАНИЕ.";

// --- The certificate cursor wzFish -----------------------------------------

// The tables it reads (each may be empty).
struct CertificateTables {
    data::Cursor zDodGod{"zDodGod", nullptr};
    data::Cursor zKadri{"zKadri", nullptr};
    data::Cursor zDlagnos{"zDlagnos", nullptr};
    data::Cursor zOkrazi{"zOkrazi", nullptr};
    data::Cursor employed{"Employed", nullptr}; // the Declaration 1 rows
};
CertificateTables certificateTables(const frame::ZFormc& z);

// The monthly form's one row: payment year and month, insured kind, unit.
struct MonthlyRow {
    int year = 0, month = 0;
    std::string vidOsig, unit;
};

struct CertificateCursor {
    data::Cursor wzFish{"wzFish", nullptr};
    // Register rows of the person left out only because the person's
    // district code is not in the district list (that code).
    bool unknownDistrict = false;
    std::string districtCode;
};

// The register rows of `egn` with payment year `year`, not of insured kind
// '14' (in monthly form only `monthly`'s row), each with every column of
// zKadri, zdIme (the position), zoIme (the district: a person whose district
// is not listed has no rows), VidSlBel ('10' or '14' as the row's kind, else
// '01'), Osg12 (a self-insured month's own contributions from Declaration 1)
// and Telk (`telk` when the row's deductions hold ' 96'); ordered by
// personal number, payment year, VidSlBel, payment month.
CertificateCursor taxCertificateCursor(const CertificateTables& t, std::string_view egn, int year, double telk,
                                       const std::optional<MonthlyRow>& monthly = std::nullopt);

// The self-insured person's own contributions of a work month from the
// month's Declaration 1 rows of the person and kind: Sbp * (Ol3 + Ol5 +
// Zso1) / 100 with the largest value of each field over the rows, when the
// largest OblDoh is above 0; else 0.
double osg12(const data::Cursor& employed, std::string_view egn, int workYear, int workMonth, int kind);

// The message for a person left out only for an unknown district.
std::string unknownDistrictMessage(std::string_view egn, std::string_view code);

// --- Layout names ------------------------------------------------------------

// By certificate year and issue date: "report\SlBel" (up to 2004),
// "report\SlBel05", "report\SlBel06", "report\SlBel07_I", then
// "report\SlBel08_I" / "12_I" / "15_I" by the issue date's year.
std::string slBelLayout(int year, const Date& issued);
// A final recalculation of 2007 and later: a certificate date in another
// year than the certificate's chooses "08", "12" or "15" by its own year,
// else the name above stays; then a second "I".
std::string slBelFinalLayout(int year, const Date& issued, const Date& certificateDate);

// --- The two dialogs of the certificate's inputs ------------------------------

using report::CertificateInputs;
using report::CertificateInputsDialog;
using report::CertificateKind;
using report::CertificateKindDialog;
using report::certificateDialogs;
using report::registerCertificateDialogs;

// The refusal of a final recalculation while frmSlBel07 is not part of the build.
std::string finalRecalcNotBuiltMessage();

// --- The branch ------------------------------------------------------------------

// What the year dialog frmDodGod answered.
struct YearAnswer {
    bool confirmed = false;
    std::optional<int> year;
    std::string leaver; // a leaver's personal number, empty for none
};
// Asks the year dialog; `show` false in the monthly form (made, not shown).
using YearDialogFn = std::function<YearAnswer(bool show)>;

// Kind 4 after the dispatcher's head: the dialogs, the cursor, the layout
// name and the values; `today` is the issue date. Sets nothing of cRep when
// no certificate is to be printed.
void runTaxCertificate(frame::ZFormc& z, ReportRun& run, const YearDialogFn& yearDialog, const Date& today);

} // namespace kb::reports
