/*
 * Adds kinds 19 and 28 to the dispatcher and makes the services of the spreadsheet stage. The
 * columns picked for kind 28 wait in m_spis from the branch until that stage asks for them through
 * spisColumns, so the branch must run first.
 */
#include "reports/ui/excel_branches.h"

#include <QPrinterInfo>

#include "frame/zformc.h"
#include "reports/attendance.h"
#include "reports/dispatcher.h"
#include "reports/staff_list.h"
#include "reports/ui/criteria_dialogs.h"

namespace kb::reports::ui {

void ExcelBranches::addTo(Dispatcher& d)
{
    d.addBranch(19, [this](ReportRun& r) {
        r.cSubject = "Присъствена форма";
        r.cRep = Make_Forma76(m_z, r);
    });
    d.addBranch(28, [this](ReportRun& r) {
        // Clears columns that an earlier run left uncollected, so they can't reach this one.
        m_spis.reset();
        if (r.nEx_Wd != Output::Spreadsheet) {
            Shtatno(m_z, r);
            return;
        }
        r.lIzbor = false; // a cancelled or empty choice says nothing
        SpisDialog dlg(m_parent);
        execPlaced(dlg);
        if (!dlg.lRet || dlg.core().List2.empty())
            return;
        m_spis = dlg.core().List2;
        ShtatnoForSheet(m_z, r);
    });
}

ExcelServices ExcelBranches::services()
{
    ExcelServices s;
    s.printer = !QPrinterInfo::defaultPrinter().isNull();
    s.webAddress = makerWebAddress(m_z);
    // Hands the columns over once: the exchange empties m_spis, and a second call gets nullopt.
    // The lambda holds this, so the ExcelBranches object must outlive the services.
    s.spisColumns = [this]() { return std::exchange(m_spis, std::nullopt); };
    return s;
}

} // namespace kb::reports::ui
