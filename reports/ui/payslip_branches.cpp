/*
 * Connects three payslip kinds to the dispatcher, each as a handler that asks for its criteria and
 * then runs the matching report. A cancelled year or period dialog clears `lIzbor` and ends the
 * handler before any report runs. The handlers capture this object, so it must live as long as the
 * dispatcher can call them. Kind 1 alone keeps its dialog as a member, because the output stage
 * still reads the options after the handler returns.
 */
#include "reports/ui/payslip_branches.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "frame/ui/qt_folder_chooser.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "report/ui/qt_text.h"
#include "reports/dispatcher.h"
#include "reports/criteria.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"

namespace kb::reports::ui {

using report::qs;

// `m_chooser` takes its value from `m_qtChooser`, so it must stay declared after it: members are
// initialised in declaration order.
PayslipBranches::PayslipBranches(frame::ZFormc& z, QWidget* parent)
    : m_z(z), m_parent(parent), m_qtChooser(std::make_unique<frame::QtFolderChooser>(parent)),
      m_chooser(m_qtChooser.get())
{
}

// Defined here because the header only forward-declares the dialog, and the `unique_ptr` needs the
// complete type to delete it.
PayslipBranches::~PayslipBranches() = default;

// Null unless a kind-1 dialog is held. The pointer belongs to that dialog and ends with
// `release()` or with the next kind-1 run.
const RepoFish* PayslipBranches::options() const
{
    return m_fish ? &m_fish->core() : nullptr;
}

void PayslipBranches::release()
{
    m_fish.reset();
}

void PayslipBranches::addTo(Dispatcher& d)
{
    d.addBranch(1, [this](ReportRun& r) {
        // `m_chooser` is read when the user asks for a folder, so a chooser set after registration
        // is still used. A cancelled choice becomes an empty string, which the dialog takes as no
        // change.
        const FolderChoice choose = [this](const std::string& start) {
            const auto chosen =
                m_chooser->choose(start, "Изберете папката в която да се записват файловете", "Избор на папка", true);
            return chosen ? chosen->string() : std::string();
        };
        // Replaces and destroys the dialog of an earlier run, if one is still held.
        m_fish = std::make_unique<RepoFishDialog>(m_z.firmFolder, "report\\FishMes", m_z.prompter(), choose, m_parent);
        execPlaced(*m_fish);
        runMonthlyPayslips(m_z, r, m_fish->core().cRet, &m_fish->core());
        // An empty `cRep` leaves no output to wait for, so the options are closed at once;
        // otherwise they stay until `release()` is called.
        if (r.cRep.empty())
            release();
    });
    d.addBranch(2, [this](ReportRun& r) {
        const data::Cursor reg = firmCursor(m_z, "zDodGod");
        YearDialog dlg(registerYears(reg), leavers(firmCursor(m_z, "zKadri"), firmCursor(m_z, "zPerson"), reg), {},
                       YearDialog::Mode::Report, m_parent);
        execPlaced(dlg);
        if (!dlg.lRet) {
            // The subject is set here because the report, which is skipped on a cancel, gets no
            // chance to do so.
            r.cSubject = "Годишен фиш";
            r.lIzbor = false;
            return;
        }
        RegisterChoice c;
        c.year = dlg.year();
        c.leaver = dlg.leaver();
        runAnnualPayslip(m_z, r, c);
    });
    d.addBranch(3, [this](ReportRun& r) {
        r.cSubject = "Фиш за период";
        const data::Cursor reg = firmCursor(m_z, "zDodGod");
        if (reg.empty())
            return; // the dispatcher says there is no data

        const std::optional<PeriodChoice> p = askPeriod(m_z, 3, reg, m_parent);
        if (!p) {
            r.lIzbor = false;
            return;
        }
        RegisterChoice c;
        c.leaver = p->leaver;
        runPeriodPayslip(m_z, r, c, p->detailed, p->fromYear, p->fromMonth, p->toYear, p->toMonth);
    });
}

} // namespace kb::reports::ui
