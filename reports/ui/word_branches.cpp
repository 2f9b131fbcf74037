/*
 * Connects the employment dialogs to the report run and to the word-processor output. Each branch
 * drops the controls held from the previous run, shows its dialog where it has one, and passes the
 * form to the matching run function. When a document is wanted, keep() then parks the form's
 * controls, chosen variant and date in m_inputs and m_request. The Document output stage takes
 * both members out again and hands them to makeWordDocument, so they carry state only from a
 * branch to the stage after it. A cancelled dialog clears lIzbor and keeps nothing.
 */
#include "reports/ui/word_branches.h"

#include <utility>

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "personnel/contract_form.h"
#include "personnel/agreement_forms.h"
#include "personnel/order_forms.h"
#include "personnel/ui/frm_agreements.h"
#include "personnel/ui/frm_orders.h"
#include "personnel/ui/frm_tr_dog.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"
#include "platform/typed_input.h"
#include "reports/dispatcher.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/employment_documents.h"
#include "reports/order_documents.h"
#include "reports/payslips.h"

namespace kb::reports::ui {

using report::DocInputs;
using personnel::VariantList;
using report::WAddCombo;

WordBranches::WordBranches(frame::ZFormc& z, QWidget* parent) : m_z(z), m_parent(parent), m_engine(z) {}
WordBranches::~WordBranches() = default;

std::string WordBranches::unitName() const
{
    // Looked up on each call, so the name follows the Par that is current when the dialog opens,
    // not when this object was built.
    return unitNameOf(m_z, m_z.Par);
}

void WordBranches::keep(const ReportRun& r, const std::vector<std::pair<std::string, data::Value>>& controls,
                        std::string variant, Date date)
{
    // Only for a run whose output stage follows: that stage takes them.
    if (r.cRep.empty())
        return;
    // A new object instead of reusing the old one: a control name this dialog does not set cannot
    // keep a value from an earlier dialog.
    m_inputs = std::make_unique<DocInputs>();
    for (const auto& [name, value] : controls)
        m_inputs->set(name, value);
    // The whole request is replaced, not just two members, so a person or cursors of an earlier
    // request do not stay in it.
    m_request = {std::move(variant), date};
}

void WordBranches::addTo(Dispatcher& d)
{
    d.addBranch(22, [this](ReportRun& r) {
        m_inputs.reset();
        const bool word = r.nEx_Wd == Output::Document;
        const personnel::ContractOpening opening = personnel::contractOpening(m_z, unitName(), word);
        // Stays empty when no document is wanted; the dialog then gets an empty variant list.
        VariantList variants;
        if (word) {
            // WAddCombo needs Combo5 before the dialog exists, so a short-lived form built from
            // the same opening supplies it.
            personnel::ContractForm probe(opening);
            variants = WAddCombo(m_z.firmFolder, "TRUDOV_DOGOVOR_", probe.Combo5);
        }
        personnel::ui::frmTrDog dlg(opening, m_z.prompter(), variants, m_parent);
        execPlaced(dlg);
        r.cSubject = "Трудов договор";
        if (!dlg.lRet()) {
            r.lIzbor = false;
            return;
        }
        // Must come before keep(), which looks at r.cRep and stores nothing while that is empty.
        runContract(m_z, r, dlg.form());
        if (word)
            keep(r, dlg.form().controls(), dlg.form().Combo5Text, dlg.form().Text1);
    });
    d.addBranch(23, [this](ReportRun& r) {
        m_inputs.reset();
        const bool word = r.nEx_Wd == Output::Document;
        const personnel::AgreementOpening opening = personnel::agreementOpening(m_z, word);
        VariantList variants;
        if (word)
            variants = WAddCombo(m_z.firmFolder, "DOPALNITELNO_SPORAZUMENIE_", personnel::AgreementForm(opening).Combo1);
        personnel::ui::frmDpSpr dlg(opening, m_z.prompter(), variants, m_parent);
        execPlaced(dlg);
        r.cSubject = "Допълнително споразумение";
        if (!dlg.form().lRet) {
            r.lIzbor = false;
            return;
        }
        runAgreement(m_z, r, dlg.form());
        if (word)
            keep(r, dlg.form().controls(), dlg.form().Combo1Text, dlg.form().Text1);
    });
    d.addBranch(24, [this](ReportRun& r) {
        m_inputs.reset();
        r.cSubject = "Заповед за прекратяване";
        // Fetched before the first dialog, so a user without employment data is not asked for a
        // choice that leads nowhere. It also guarantees that the record read below exists.
        auto ved = employmentCursor(m_z);
        if (!ved)
            return; // the dispatcher says there is no data
        const bool word = r.nEx_Wd == Output::Document;
        int option = 0;
        {
            // The inner block destroys the choice dialog before the next one opens. The choice
            // decides the rest: 0 cancels, 1 is the termination order, 2 the employer's notice, 3
            // the worker's notice, and anything above 3 the pension certificate.
            personnel::ui::frmNap nap(m_parent);
            execPlaced(nap);
            option = nap.nSpr;
        }
        r.nSpr = option;
        r.vars.set("nSpr", static_cast<double>(option));
        const data::Record& e = (*ved)[0];
        const Date today = Date::today();
        if (option == 0) {
            r.lIzbor = false;
        } else if (option == 1) {
            personnel::TerminationOrderForm form(m_z.firmFolder, today, frame::trimmedOf(e, "zpEgn"),
                                                 personnel::monthLines(m_z), word);
            VariantList variants;
            if (word)
                variants = WAddCombo(m_z.firmFolder, "ZAPOVED_PREKRATIAVANE_", form.Combo1);
            personnel::ui::frmZpUvo dlg(form, m_z.prompter(), variants, word, m_parent);
            execPlaced(dlg);
            if (!dlg.form().lRet) {
                r.lIzbor = false;
                return;
            }
            runTermination(m_z, r, dlg.form());
            if (word)
                keep(r, dlg.form().controls(), dlg.form().Combo1Text, dlg.form().Text4);
        } else if (option <= 3) {
            const bool employer = option == 2;
            // zkPol is true for a man, hence the negation.
            const bool woman = !frame::logicalOf(e, "zkPol");
            personnel::NoticeForm form(m_z.firmFolder, today, employer, dateOf(e, "zpDataNap"), woman);
            VariantList variants;
            // The prefix has to agree with the one wordDocumentFor derives from the last letter of
            // cRep; otherwise the variant picked here would come from another document's list.
            if (word)
                variants = WAddCombo(m_z.firmFolder, employer ? "PREDIZVESTIE_RABOTODATEL_" : "PREDIZVESTIE_RABOTNIK_", 1);
            personnel::ui::frmPrUvo dlg(form, m_z.prompter(), variants, word, m_parent);
            execPlaced(dlg);
            // Unlike the termination order, the run function is called before lRet is tested, so
            // it also receives a cancelled form; the leave order below does the same.
            runNotice(m_z, r, dlg.form(), dlg.form().Check1);
            if (!dlg.form().lRet) {
                r.lIzbor = false;
                return;
            }
            if (word)
                keep(r, dlg.form().controls(), dlg.form().Combo2Text, dlg.form().Text1);
        } else {
            // No dialog of this class is shown here. The variant comes from the shared
            // pensionCertificate() object, whose callback may be unset and is tested before the
            // call. The empty date makes makeWordDocument use today's.
            runPensionCertificate(m_z, r, option);
            if (word && pensionCertificate().variant)
                keep(r, {}, pensionCertificate().variant(), Date());
        }
    });
    d.addBranch(25, [this](ReportRun& r) {
        m_inputs.reset();
        r.cSubject = "Заповед за отпуск";
        if (!employmentCursor(m_z))
            return;
        const bool word = r.nEx_Wd == Output::Document;
        const personnel::LeaveOrderOpening opening = personnel::leaveOrderOpening(m_z, word);
        VariantList variants;
        if (word)
            variants = WAddCombo(m_z.firmFolder, "ZAPOVED_OTPUSK_", 1);
        personnel::ui::frmZpOtp dlg(opening, m_z.prompter(), variants, m_parent);
        execPlaced(dlg);
        runLeaveOrder(m_z, r, dlg.form());
        if (!dlg.form().lRet) {
            r.lIzbor = false;
            return;
        }
        if (word)
            keep(r, dlg.form().controls(), dlg.form().Combo3Text, dlg.form().Text2);
    });
    d.addBranch(30, [this](ReportRun& r) {
        m_inputs.reset();
        r.cSubject = "Граждански договор";
        if (!employmentCursor(m_z))
            return; // without a selected person: the no-data message
        const bool word = r.nEx_Wd == Output::Document;
        const personnel::CivilContractOpening opening = personnel::civilContractOpening(m_z, word);
        VariantList variants;
        if (word)
            variants = WAddCombo(m_z.firmFolder, "GRAJDANSKI_DOGOVOR_", 0);
        personnel::ui::frmGrDog dlg(opening, m_z.prompter(), variants, m_parent);
        execPlaced(dlg);
        const personnel::CivilContractForm& f = dlg.form();
        if (!f.lRet) {
            r.lIzbor = false;
            return;
        }
        // The number and date go back to the shared oSm only after confirmation. A text that does
        // not parse as a date is stored as an empty one.
        if (m_z.oSm) {
            m_z.oSm->GrDogN = f.Text[1];
            m_z.oSm->GrDogD = typed::parseDate(f.Text[8]).value_or(Date());
        }
        const bool declaration = runCivilContract(m_z, r, f);
        // The declaration is previewed only if the run asked for it, setPrintServices has supplied
        // the services and there is a cursor to print. It does not depend on the output kind, so
        // it can precede the contract's document.
        if (declaration && m_services && r.cursor) {
            PrintJob job{"report\\GrDogov1", "Декларация към граждански договор", 2, "wzVed"};
            CursorRows rows(*r.cursor);
            previewReport(m_z, job, rows, m_services(), &r.vars);
        }
        if (word) {
            // The document date: the declaration's, else the statement's, else the contract's "Днес:".
            Date date = f.Check5 ? typed::parseDate(f.Text[18]).value_or(Date()) : Date();
            // A text that does not parse counts as empty and falls through to the next one. With
            // Check5 off, an empty Text[6] and a valid Text[2], the contract's date is used; if
            // all three fail, makeWordDocument takes today's.
            if (date.isEmpty())
                date = typed::parseDate(f.Text[6]).value_or(Date());
            if (date.isEmpty())
                date = typed::parseDate(f.Text[2]).value_or(Date());
            keep(r, f.controls(), f.Combo2Text, date);
        }
    });
    d.setOutputStage(Output::Document, [this](ReportRun& r) { output(r); });
}

void WordBranches::output(ReportRun& r)
{
    // The employment documents kept their dialog's inputs for this run; the
    // other kinds left their dialog's choice in the run.
    const std::unique_ptr<DocInputs> inputs = std::move(m_inputs);
    // Both members are emptied before the document is made, so a later run without a dialog of its
    // own cannot pick up these inputs.
    WordRequest request = std::exchange(m_request, {});
    if (request.variant.empty())
        request.variant = r.wordVariant;
    // For kinds that kept no dialog inputs the pointer is null, and the variant comes from the run
    // instead.
    const std::string message = makeWordDocument(m_z, r, m_engine, inputs.get(), request);
    if (message.empty()) {
        m_engine.close();
        return;
    }
    m_z.prompter().message(message, frame::Icon::None);
    // The path is read and opened before close(), and the engine is closed on both ways out of
    // this function.
    const shell::Result opened = m_z.shell().openPath(m_engine.documentPath());
    if (!opened.ok)
        m_z.prompter().message(opened.message, frame::Icon::Stop);
    m_engine.close();
}

} // namespace kb::reports::ui
