/*
 * Registers kinds 4, 9, 10 and 12, which ask the user for what they need and then run the list.
 * Kinds 9 and 10 share askItems(), which turns the item dialog into an ItemChoice. Kind 4 keeps
 * its dialog in m_year, which can outlive the branch when a document is made and stays until
 * release(), the next run of kind 4 or the destructor. Kind 12 takes one of two paths, by whether
 * the firm has a NachOtp table.
 */
#include "reports/ui/list_branches.h"

#include "data/table_access.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/date.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/item_lists.h"
#include "reports/payslips.h"
#include "reports/tax_certificate.h"
#include "reports/ui/criteria_dialogs.h"
#include "reports/ui/report_dialogs.h"
#include "reports/word_output.h"

#include <QCheckBox>
#include <QComboBox>

namespace kb::reports::ui {

namespace {

// Pairs names and codes by index and stops at the shorter list, so five names with four codes give
// four entries and the fifth name is dropped.
std::vector<std::string> kindEntries(const std::vector<std::string>& names, const std::vector<std::string>& codes)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < codes.size() && i < names.size(); ++i)
        out.push_back(PoPera::entryOf(names[i], codes[i]));
    return out;
}

// frmPoPera for kind 9 or 10; nothing when cancelled.
std::optional<ItemChoice> askItems(frame::ZFormc& z, int kind, QWidget* parent)
{
    // A kind table that isn't loaded gives the dialog an empty list instead of a null dereference.
    PoPeraDialog dlg(z.oN ? kindEntries(z.oN->Ime, z.oN->Kod) : std::vector<std::string>{},
                     z.oU ? kindEntries(z.oU->Ime, z.oU->Kod) : std::vector<std::string>{}, kind, parent);
    execPlaced(dlg);
    if (!dlg.lKrai)
        return std::nullopt;
    const PoPera& p = dlg.core();
    ItemChoice c;
    // The dialog works on the entry texts that kindEntries() made with entryOf(); codeOf() gets
    // the code back out of each.
    for (const std::string& e : p.List2)
        c.accruals.push_back(PoPera::codeOf(e));
    for (const std::string& e : p.List4)
        c.deductions.push_back(PoPera::codeOf(e));
    // The order here must match the order of dlg.Check, since the boxes are matched by index
    // alone. A field added here also needs the loop's bound of 8 raised.
    bool* boxes[] = {&c.rowNo, &c.egn, &c.bank, &c.position, &c.service, &c.lBaz, &c.lSum, &c.lPPis};
    // A disabled box counts as unticked, and a field whose box the dialog lacks keeps its initial
    // value.
    for (std::size_t i = 0; i < 8 && i < dlg.Check.size(); ++i)
        *boxes[i] = dlg.Check[i]->isEnabled() && dlg.Check[i]->isChecked();
    // True only when both List1 and List3 are empty; a single entry left in either makes it false.
    c.all = p.List1.empty() && p.List3.empty();
    return c;
}

} // namespace

ListBranches::ListBranches(frame::ZFormc& z, QWidget* parent) : m_z(z), m_parent(parent) {}

// Defined here, where YearDialog is a complete type, because destroying m_year needs its full
// definition.
ListBranches::~ListBranches() = default;

void ListBranches::release()
{
    m_year.reset();
}

void ListBranches::addTo(Dispatcher& d)
{
    d.addBranch(4, [this](ReportRun& r) {
        release();
        const data::Cursor reg = firmCursor(m_z, "zDodGod");
        // Captures r and reg by reference, so it may be called only while this branch runs, as
        // runTaxCertificate() does.
        auto ask = [&](bool show) {
            // The variants of the certificate issued today (the first kind of certificate).
            std::vector<std::string> variants;
            if (r.nEx_Wd == Output::Document && show)
                variants = wordVariants(m_z.firmFolder, "report\\SlBel15_I", WordFacts{Date::today().year()});
            // A repeated call replaces the dialog and frees the one before. It is created even
            // when show is false; then it isn't displayed, and the answer is confirmed with no
            // year or leaver taken from it.
            m_year = std::make_unique<YearDialog>(
                registerYears(reg), leavers(firmCursor(m_z, "zKadri"), firmCursor(m_z, "zPerson"), reg), variants,
                YearDialog::Mode::Report, m_parent);
            YearAnswer a;
            if (!show) {
                a.confirmed = true;
                return a;
            }
            execPlaced(*m_year);
            a.confirmed = m_year->lRet;
            a.year = m_year->year();
            a.leaver = m_year->leaver();
            r.wordVariant = m_year->variant();
            r.wordPerson = a.leaver;
            return a;
        };
        runTaxCertificate(m_z, r, ask, Date::today());
        // The dialog is kept only when a report was chosen and the output is a document; in other
        // cases nothing needs it after this point.
        if (r.cRep.empty() || r.nEx_Wd != Output::Document)
            release();
    });
    d.addBranch(9, [this](ReportRun& r) {
        r.cSubject = "Разплащателни пера за месеца";
        const std::optional<ItemChoice> c = askItems(m_z, 9, m_parent);
        if (!c) {
            r.lIzbor = false;
            return;
        }
        runMonthItems(m_z, r, *c);
    });
    d.addBranch(10, [this](ReportRun& r) {
        r.cSubject = "Разплащателни пера за избран период";
        const data::Cursor reg = firmCursor(m_z, "zDodGod");
        // Tested before any dialog opens, because the period is chosen from the register's years.
        if (reg.empty())
            return; // the dispatcher says there is no data
        const std::optional<PeriodChoice> p = askPeriod(m_z, 10, reg, m_parent);
        if (!p) {
            r.lIzbor = false;
            return;
        }
        const std::optional<ItemChoice> c = askItems(m_z, 10, m_parent);
        if (!c)
            return; // the dispatcher says there is no data
        runPeriodItems(m_z, r, p->fromYear, p->fromMonth, p->toYear, p->toMonth, *c);
    });
    d.addBranch(12, [this](ReportRun& r) {
        r.cSubject = "Плагени отпуски";
        // Without the NachOtp table the list comes from the past-leave codes and a yes/no
        // question; with it, from the register dialog.
        if (!data::tableExists(m_z.firmFolder, "NachOtp")) {
            // Checked before the question, so the user isn't asked about a list that would be
            // empty.
            if (pastLeaveCodes(m_z).empty())
                return; // nothing qualifies
            const bool only = m_z.prompter().ask("Желаете ли справката да включва само лицата с начислен отпуск за минали години ?",
                                                 frame::Answer::Yes, frame::Icon::Question,
                                                 "Избор на всички лица или само на тези с отпуск за минал период") ==
                              frame::Answer::Yes;
            runLeaveList(m_z, r, only);
            return;
        }
        std::unique_ptr<Otp19Dialog> dlg = makeOtp19Dialog(m_z, m_parent);
        execPlaced(*dlg);
        if (!dlg->lRet) {
            r.lIzbor = false;
            return;
        }
        // With no row selected the year is passed as 0; otherwise the row's text is converted, so
        // "2019" gives 2019.
        const int year = dlg->Combo1->currentIndex() >= 0 ? dlg->Combo1->currentText().toInt() : 0;
        runLeaveRegisterList(m_z, r, dlg->option(), year);
    });
}

} // namespace kb::reports::ui
