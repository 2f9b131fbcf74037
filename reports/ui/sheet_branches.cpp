/*
 * Connects the sheet, recapitulation and sick-leave kinds of the reports page to the functions
 * that run them. Each branch asks for its criteria in a modal dialog where it needs any, then
 * passes the run and the answers on. A branch that returns early leaves the run without data, and
 * lIzbor decides whether the dispatcher reports that. The branches keep references to the context
 * and the parent pointer, so both must outlive the dispatcher's use of them.
 */
#include "reports/ui/sheet_branches.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/zformc.h"
#include "frame/kinds.h"
#include "frame/zpbl.h"
#include "reports/payslips.h"
#include "payroll/obst_sum.h"
#include "report/ui/qt_text.h"
#include "reports/certificates.h"
#include "reports/dispatcher.h"
#include "reports/recap.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"

namespace kb::reports::ui {

using report::qs;

RepoVedDooDialog::RepoVedDooDialog(bool health, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(qs("Опции за разпечатване но осигурителна ведомост"));
    setModal(true);
    auto* v = new QVBoxLayout(this);
    Check1 = new QCheckBox(qs("Сборни редове и по вид осигурен"), this);
    Check2 = new QCheckBox(qs("Разпечатване на фондове в разбивка до 60г.  и след 59г."), this);
    Check2->setEnabled(!health);
    v->addWidget(Check1);
    v->addWidget(Check2);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(qs("Край"), this);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    v->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Check2 counts only while it is enabled, so the health sheet never asks for the split by age.
InsuranceOptions RepoVedDooDialog::options() const
{
    return {Check1->isChecked(), Check2->isEnabled() && Check2->isChecked()};
}

void addSheetBranches(frame::ZFormc& z, Dispatcher& d, QWidget* parent)
{
    d.addBranch(6, [&z](ReportRun& r) { runAdvanceSheet(z, r); });
    d.addBranch(7, [&z, parent](ReportRun& r) {
        r.cSubject = "Ведомост заплати";
        r.lIzbor = false; // no message when nothing is listed or the dialog is cancelled
        std::string excluded;
        const bool advance = z.oSm && z.oSm->SprAvans;
        // In advance mode the dialog is skipped and VedZap() receives an empty exclusion string.
        if (!advance) {
            VedZapDialog dlg(z.firmFolder, parent);
            execPlaced(dlg);
            if (!dlg.lRet)
                return;
            excluded = dlg.cRet;
        }
        VedZap(z, r, excluded);
    });
    // Two kinds share one branch: false registers kind 8 and true kind 18. The flag is captured by
    // value, because the loop variable is gone when the branch runs.
    for (const bool health : {false, true})
        d.addBranch(health ? 18 : 8, [&z, parent, health](ReportRun& r) {
            InsuranceOptions o;
            // Years before 2005, or a missing oOb, keep the default options. The dialog's result
            // is not checked, so closing it in whatever way goes on with the boxes as they stand.
            if (z.oOb && z.oOb->CurGod >= 2005) {
                RepoVedDooDialog dlg(health, parent);
                execPlaced(dlg);
                o = dlg.options();
            }
            runInsuranceSheet(z, r, health, o);
        });
    for (const int kind : {13, 15, 16})
        d.addBranch(kind, [&z](ReportRun& r) { runMonthlyRecap(z, r); });
    d.addBranch(5, [&z](ReportRun& r) { runSickCertificate(z, r); });
    d.addBranch(11, [&z, parent](ReportRun& r) {
        r.cSubject = "Болнични";
        OldBolDialog dlg(parent);
        execPlaced(dlg);
        if (dlg.Old == 0)
            return; // the dispatcher says there is no data
        runSickLeaveList(z, r, dlg.Old == 2);
    });
    d.addBranch(14, [&z, parent](ReportRun& r) {
        r.cSubject = "Рекапитулации за избран период";
        // Runs before the register and the dialog are looked at, so these objects are reset even
        // when the branch then returns early.
        for (frame::RekN* n : {z.oN.get()})
            if (n)
                n->NulSum(), n->NulNat();
        if (z.oU)
            z.oU->NulSum(), z.oU->NulNat();
        const data::Cursor reg = firmCursor(z, "zDodGod");
        if (reg.empty())
            return; // the dispatcher says there is no data
        std::vector<std::string> months;
        if (z.oOb)
            for (const std::string& m : z.oOb->Mesec)
                months.push_back(m);
        PeriodDialog dlg(z.firmFolder, 14, registerYears(reg), months, z.prompter(), parent);
        execPlaced(dlg);
        if (!dlg.lRet) {
            // Cancelling is the user's own choice and ends silently, unlike the empty register
            // above, which leaves lIzbor alone.
            r.lIzbor = false;
            return;
        }
        const PeriodChoice p = dlg.choice();
        runPeriodRecap(z, r, p.detailed, p.fromYear, p.fromMonth, p.toYear, p.toMonth);
    });
}

} // namespace kb::reports::ui
