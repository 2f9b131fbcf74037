#pragma once

// The civil-contract kinds on the payments table Honorar: the chronology of
// civil contracts (32), the annual certificate of civil-contract income (27),
// and the list of position codes changed by the 2011 classification (37).

#include <filesystem>
#include <string>

#include "data/record.h"
#include "platform/date.h"
#include "reports/report_criteria.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

inline constexpr const char* MsgTwoIncomeKinds =
    "ВНИМАНИЕ! Лицето има доходи едновременно от Граждански договори и от Наеми! В бележката те ще се третират като "
    "получени от Граждански договори и ще трябва да се коригират ръчно!";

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
