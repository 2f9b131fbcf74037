/*
 * Registers a lambda with the dispatcher for each document kind handled here. Those that need
 * input open a modal dialog, copy its answers into the ReportRun or a choice struct and call the
 * report function; the others call theirs directly. The lambdas hold z by reference and parent as
 * a plain pointer, so both must stay alive as long as the dispatcher can run a branch. Where a
 * dialog can be cancelled, the branch clears lIzbor and returns before any report is made.
 */
#include "reports/ui/document_branches.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>

#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "reports/civil_documents.h"
#include "reports/civil_income.h"
#include "reports/declaration_kinds.h"
#include "reports/statement_declaration.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/report_criteria.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"
#include "reports/word_output.h"

namespace kb::reports::ui {

void addDocumentBranches(frame::ZFormc& z, Dispatcher& d, QWidget* parent)
{
    d.addBranch(17, [&z, parent](ReportRun& r) {
        r.cSubject = "Декларация за преведени осигуравки";
        BDecDialog dlg(z.firmFolder, bDecBearers(*z.wzPerson), parent);
        execPlaced(dlg);
        if (!dlg.lRet) {
            r.lIzbor = false;
            return;
        }
        BankDec(z, r, dlg.data(), dlg.declarationDate());
    });
    // One lambda body serves both kinds; kind is captured by value because the loop variable is
    // gone by the time a branch runs.
    for (const int kind : {20, 21})
        d.addBranch(kind, [&z, parent, kind](ReportRun& r) {
            if (z.Egn.empty())
                return; // the dispatcher says there is no data
            std::vector<std::string> variants;
            // Variants are looked up only for kind 21 as a document; otherwise the dialog gets an
            // empty list. The layout depends on the current year and on GrSkaD, and an empty Date
            // stands in when no person-month is loaded.
            if (kind == 21 && r.nEx_Wd == Output::Document)
                variants = wordVariants(z.firmFolder, civilLayout(21, z.oOb->CurGod, z.oSm ? z.oSm->GrSkaD : Date()));
            SrokGrDialog dlg(srokGrDefaults(z), variants, parent);
            execPlaced(dlg); // only "Край": the kind always goes on
            r.wordVariant = dlg.Combo1->currentText().toStdString();
            SrokGrChoice c;
            c.from = dlg.from();
            c.to = dlg.to();
            c.selfInsured = dlg.Check1->isChecked();
            c.pensioner = dlg.Check2->isChecked();
            GrDog(z, r, c);
        });
    for (const int kind : {26, 36})
        d.addBranch(kind, [&z, parent, kind](ReportRun& r) {
            r.cSubject = "Служебна бележка";
            std::vector<std::string> months;
            for (const std::string& m : z.oOb->Mesec)
                months.push_back(m);
            std::vector<std::string> variants;
            // The two kinds differ here in the template whose variants are offered, and below in
            // that only kind 26 can be detailed.
            if (r.nEx_Wd == Output::Document)
                variants = wordVariants(z.firmFolder, kind == 36 ? "report\\UdoBanki" : "report\\SlBelPD");
            const data::Cursor reg = firmCursor(z, "zDodGod");
            PeriodDialog dlg(z.firmFolder, kind, registerYears(reg), months, z.prompter(), parent, variants,
                             leavers(firmCursor(z, "zKadri"), firmCursor(z, "zPerson"), reg));
            execPlaced(dlg);
            const PeriodChoice p = dlg.choice();
            r.wordVariant = dlg.variant();
            // Variant and period text are stored before the cancel check, so the run has cRu even
            // when the dialog is cancelled.
            r.vars.set("cRu", std::string(p.text));
            if (!dlg.lRet) {
                r.lIzbor = false;
                return;
            }
            // Left empty when no leaver was chosen, although the certificate itself then falls
            // back to z.Egn.
            r.wordPerson = p.leaver;
            // Year and month travel as one number, year * 12 + month, so that neighbouring months
            // differ by one across a year's end: December 2020 is 24252 and January 2021 is 24253.
            IncomeCertificate(z, r, p.leaver.empty() ? z.Egn : p.leaver, p.fromYear * 12 + p.fromMonth,
                              p.toYear * 12 + p.toMonth, kind == 26 && p.detailed, p.text);
        });
    d.addBranch(29, [&z](ReportRun& r) { SlBelMes(z, r); });
    d.addBranch(27, [&z, parent](ReportRun& r) {
        r.cSubject = "Служебна бележка";
        const data::Cursor reg = firmCursor(z, "zDodGod");
        std::vector<std::string> variants;
        if (r.nEx_Wd == Output::Document)
            variants = wordVariants(z.firmFolder, grDogBlGLayout(z.oOb->now().date, z.oOb->CurGod));
        YearDialog dlg(registerYears(reg), leavers(firmCursor(z, "zKadri"), firmCursor(z, "zPerson"), reg), variants,
                       YearDialog::Mode::Report, parent);
        execPlaced(dlg);
        // A confirmed dialog without a year counts as cancelled; this test is also what allows
        // *dlg.year() to be dereferenced below.
        if (!dlg.lRet || !dlg.year()) {
            r.lIzbor = false;
            return;
        }
        r.wordVariant = dlg.variant();
        r.wordPerson = dlg.leaver();
        GrDogBlG(z, r, *dlg.year(), dlg.leaver());
    });
    d.addBranch(31, [&z](ReportRun& r) { DeklBezr(z, r); });
    d.addBranch(32, [&z, parent](ReportRun& r) {
        r.cSubject = "Хронология на граждански договори";
        // The second argument tells the defaults whether a person is selected, judged by a filled
        // z.Egn.
        XroGrDialog dlg(xroGrDefaults(z, !z.Egn.empty()), parent);
        execPlaced(dlg);
        if (!dlg.lRet) {
            r.lIzbor = false;
            return;
        }
        XroGr c;
        c.from = dlg.from();
        c.to = dlg.to();
        c.management = dlg.Check1->isChecked();
        // A box that is ticked but disabled counts as no, so the restriction to one person applies
        // only where the dialog lets it be chosen.
        c.onlyPerson = dlg.Check2->isEnabled() && dlg.Check2->isChecked();
        HroGrDg(z, r, c, z.oOb->Is_Ex);
    });
    d.addBranch(37, [&z](ReportRun& r) { Ch_NKPD(z, r); });
    d.addBranch(33, [&z](ReportRun& r) { Dek_Gvrs(z, r); });
    d.addBranch(34, [&z](ReportRun& r) { NsiStatisticsKind(z, r); });
    d.addBranch(35, [&z](ReportRun& r) { Dekl6Print(z, r); });
}

} // namespace kb::reports::ui
