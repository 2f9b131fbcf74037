#include "reports/ui/word_branches.h"

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "personnel/contract_form.h"
#include "personnel/ui/frm_tr_dog.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/employment_documents.h"
#include "reports/payslips.h"

namespace kb::reports::ui {

WordBranches::WordBranches(frame::ZFormc& z, QWidget* parent) : m_z(z), m_parent(parent), m_engine(z) {}
WordBranches::~WordBranches() = default;

std::string WordBranches::unitName() const
{
    const std::string par(text::trim(m_z.Par));
    for (const data::Record& row : firmCursor(m_z, "zTree"))
        if (frame::trimmedOf(row, "ztKey") == par)
            return frame::trimmedOf(row, "ztText");
    return {};
}

void WordBranches::keep(const std::vector<std::pair<std::string, data::Value>>& controls, std::string variant, Date date)
{
    m_inputs = std::make_unique<DocInputs>();
    for (const auto& [name, value] : controls)
        m_inputs->set(name, value);
    m_request = {std::move(variant), date};
}

void WordBranches::addTo(Dispatcher& d)
{
    d.addBranch(22, [this](ReportRun& r) {
        m_inputs.reset();
        const bool word = r.nEx_Wd == Output::Document;
        const personnel::ContractOpening opening = personnel::contractOpening(m_z, unitName(), word);
        VariantList variants;
        if (word) {
            personnel::ContractForm probe(opening);
            variants = WAddCombo(m_z.firmFolder, "TRUDOV_DOGOVOR_", probe.Combo5);
        }
        personnel::ui::frmTrDog dlg(opening, m_z.prompter(), variants, m_parent);
        dlg.exec();
        r.cSubject = "Трудов договор";
        if (!dlg.lRet()) {
            r.lIzbor = false;
            return;
        }
        runContract(m_z, r, dlg.form());
        if (word)
            keep(dlg.form().controls(), dlg.form().Combo5Text, dlg.form().Text1);
    });
    d.setOutputStage(Output::Document, [this](ReportRun& r) { output(r); });
}

void WordBranches::output(ReportRun& r)
{
    const std::string message = makeWordDocument(m_z, r, m_engine, m_inputs.get(), m_request);
    m_inputs.reset(); // the word engine releases the dialog, whatever the outcome
    if (message.empty()) {
        m_engine.close();
        return;
    }
    m_z.prompter().message(message, frame::Icon::None);
    const shell::Result opened = m_z.shell().openPath(m_engine.documentPath());
    if (!opened.ok)
        m_z.prompter().message(opened.message, frame::Icon::Stop);
    m_engine.close();
}

} // namespace kb::reports::ui
