/*
 * Dispatches the agency-link operation by its text argument: it switches a link, opens the
 * activity page, or starts the notices, past-year or current program. The folder for the programs
 * is worked out once per call and shared by the branches. `done` is set only at the end, so a
 * missing oOb, an empty year list or an abandoned year choice returns an untouched result.
 */
#include "declarations/ui/agency_ops.h"

#include <QDateTime>

#include "declarations/agency_links.h"
#include "declarations/agency_programs.h"
#include "declarations/ui/frm_noi_god.h"
#include "frame/multi_firm.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "monthcycle/online.h"

namespace kb::declarations::ui {

void registerAgencyOps(QWidget* parent)
{
    // The pointer is captured by value and used at each later call, so the widget must outlive the
    // use of the operation.
    monthcycle::registerMonthOp(monthcycle::MonthOp::NoiProgram, [parent](frame::ZFormc& z,
                                                                           std::string_view what) {
        monthcycle::MonthOpResult out;
        if (!z.oOb)
            return out;
        // Without oPath the folder above the firm's own stands in for the start folder.
        const std::filesystem::path program = z.oPath ? z.oPath->StartDir : z.firmFolder.parent_path();
        const AgencyPrograms programs(program);
        if (what == "link-data on" || what == "link-data off") {
            linkNoiData(z, what == "link-data on");
        } else if (what == "link-notices on" || what == "link-notices off") {
            const std::string moment =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd.hh.mm.ss")).toStdString();
            linkNotices(z, what == "link-notices on", moment);
        } else if (what == "activity-page") {
            openActivityPage(z, program, !monthcycle::OnlineSettings::read(program).siteUrl.empty());
        } else if (what == "notices") {
            startNotices(z, programs);
        } else if (what == "noi-past") {
            const std::vector<std::string> years = pastNoiYears(z.firmFolder, z.oOb->NoiDir);
            if (years.empty())
                return out;
            FrmNoiGod dlg(years, [&z](const std::string& y) { return dosErrorOffered(z, y); }, parent);
            dlg.exec();
            if (!dlg.lRet || dlg.year().empty())
                return out;
            startPastNoi(z, programs, dlg.year(), dlg.dosError());
        } else {
            // Any other argument lands here. The benefits operation is handed over as a callback,
            // not run at this point.
            startNoi(z, programs, [&z] { monthcycle::runMonthOp(z, monthcycle::MonthOp::NoiBenefits); });
        }
        out.done = true;
        return out;
    });
}

} // namespace kb::declarations::ui
