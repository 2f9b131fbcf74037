#pragma once

// The civil-contract kinds on the payments table Honorar: the chronology of
// civil contracts (32), the annual certificate of civil-contract income (27),
// and the list of position codes changed by the 2011 classification (37).

#include <filesystem>
#include <string>
#include <string_view>

#include "data/record.h"
#include "platform/date.h"
#include "reports/report_criteria.h"

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

inline constexpr const char* MsgTwoIncomeKinds =
    "ВНИМАНИЕ! Лицето има доходи едновременно от Граждански договори и от Наеми! В бележката те ще се третират като "
    "получени от Граждански договори и ще трябва да се коригират ръчно!";

// The civil-contract income certificate's income kind (kind 27): `ch2` true
// when the income counts as civil-contract income, not rent, and wrVidHon:
// before 2015 one row per income kind of the person's payments of the year
// (VidDst, its group code KodGr, GrGod, the number of payments Br), and a
// person with more than one is warned that the certificate treats them all
// as civil-contract income; from 2015 one row (fGr '1') with DohGrDg1 ..
// DohGrDg4, the payments whose account date falls in the year by the group
// Grup of their income kind.
struct CivilIncomeKind {
    bool ch2 = true;
    data::Cursor wrVidHon{"wrVidHon", nullptr};
};
// `honorar` the firm's Honorar rows, `kinds` VidDohodGrDg of the template folder.
CivilIncomeKind civilIncomeKind(const data::Cursor& honorar, const data::Cursor& kinds, std::string_view egn,
                                int certificateYear, frame::Prompter& prompter);

// A cursor read from a file path (a free table outside the firm folder);
// empty when the file is missing.
data::Cursor tableAt(const std::filesystem::path& file, const std::string& name);

// Kind 32 with the dialog's choice; hands the payments to the income
// certificate's workbook when that service is there.
std::string HroGrDg(frame::ZFormc& z, ReportRun& run, const XroGr& choice, bool spreadsheetAvailable);

// Kind 27 for the payment year `year`; `person` the chosen leaver, else the
// tree's person, else everyone; `today` decides the layout.
std::string grDogBlGLayout(const Date& today, int year);
std::string GrDogBlG(frame::ZFormc& z, ReportRun& run, int year, const std::string& person);

// Kind 37: only with ARXIVY\TEMP\wrU62.DBF.
std::string Ch_NKPD(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports
