#pragma once

// The declaration kinds of the reports page that hand over to other
// subsystems' dialogs and writers (report_services.h): the declaration to
// the guaranteed-receivables fund (33), the annual statistics (34) and the
// print of Declaration 6 (35).

#include <string>
#include <string_view>

#include "reports/report_services.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;

inline constexpr const char* MsgNoDek6 = "Няма създавани Декларации за тази фирма.";

// The declarant's paragraph (cRu) and the declaration's text (cRn) of kind 33.
struct GvrsFirm {
    std::string name, town, address, bulstat;
};
struct GvrsPerson {
    std::string name, egn;
    bool foreigner = false;
    double procGvrs = 0; // the month's guaranteed-receivables percent
};
std::string gvrsDeclarant(const GvrsInputs& in, const GvrsFirm& firm);
std::string gvrsText(const GvrsInputs& in, const GvrsPerson& person);

std::string Dek_Gvrs(frame::ZFormc& z, ReportRun& run);
void NsiStatisticsKind(frame::ZFormc& z, ReportRun& run);
std::string Dekl6Print(frame::ZFormc& z, ReportRun& run);

} // namespace kb::reports
