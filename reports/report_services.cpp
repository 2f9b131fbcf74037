/*
 * Keeps one shared table of report services, built on first use.
 */
#include "reports/report_services.h"

namespace kb::reports {

ReportServices& reportServices()
{
    static ReportServices services;
    return services;
}

} // namespace kb::reports
