/*
 * Registers the month closing and turns its outcome into a MonthOpResult. For each run a
 * WindowHost lends closeMonth() the window's callbacks and the calendar dialog, while the options
 * carry the insured-persons updater and a function that upgrades a firm. A standard exception out
 * of closeMonth() ends here: the user is told the cause and the firm is opened again.
 */
#include "monthcycle/ui/close_ops.h"

#include <exception>

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "monthcycle/akt_pera.h"
#include "frame/zformc.h"
#include "monthcycle/month_close.h"
#include "monthcycle/month_ops.h"
#include "monthcycle/ui/frm_prik.h"

namespace kb::monthcycle::ui {

namespace {

inline constexpr std::string_view MsgCloseFailed =
    "Приключването на месеца не завърши. Данните на фирмата ще бъдат възстановени такива, каквито бяха преди "
    "приключването. Причина: ";

class WindowHost final : public CloseHost {
public:
    WindowHost(const CloseWindow& w, frame::ZFormc& z) : m_w(w), m_z(z) {}
    void setToolbar(bool on) override
    {
        if (m_w.setToolbar)
            m_w.setToolbar(on);
    }
    void reopenFirm() override
    {
        if (m_w.reopenFirm)
            m_w.reopenFirm();
    }
    void releaseFirm() override
    {
        if (m_w.releaseFirm)
            m_w.releaseFirm();
    }
    std::string nextCalendar(const CalendarProposal& proposal) override
    {
        // The tree is back on however the dialog ends.
        struct TreeOff {
            const CloseWindow& w;
            explicit TreeOff(const CloseWindow& window) : w(window)
            {
                if (w.setTree)
                    w.setTree(false);
            }
            // Being a destructor, this also runs when the dialog throws; on a normal return the
            // digits have already been taken as the result.
            ~TreeOff()
            {
                if (w.setTree)
                    w.setTree(true);
            }
        } off(m_w);
        return runFrmPrik(m_z, proposal, m_w.parent);
    }

private:
    const CloseWindow& m_w;
    frame::ZFormc& m_z;
};

} // namespace

void registerCloseOps(CloseWindow window)
{
    registerMonthOp(MonthOp::CloseMonth, [window](frame::ZFormc& z, std::string_view) {
        WindowHost host(window, z);
        CloseOptions options;
        options.insured = window.insured;
        options.upgrade = [](frame::ZFormc& zf, std::string_view firmName) {
            // Without OsnZapDir there is no install folder to give to fAktPera(), so the upgrade
            // reports false at once.
            if (!zf.oPath || zf.oPath->OsnZapDir.empty())
                return false;
            AktPeraArgs args;
            args.installFolder = zf.oPath->OsnZapDir;
            args.prompter = &zf.prompter();
            args.cNova = std::string(firmName);
            // Only a plain pointer is lent for the call; the lock stays owned by the context.
            args.heldLock = zf.firmLock.get();
            return fAktPera(args);
        };
        MonthOpResult result;
        try {
            // A return other than Closed leaves both flags false.
            result.done = closeMonth(z, host, options) == CloseResult::Closed;
            result.changed = result.done;
        } catch (const std::exception& e) {
            // The backup's marker stays: opening the firm again puts it back.
            z.prompter().message(std::string(MsgCloseFailed) + e.what(), frame::Icon::Stop);
            host.reopenFirm();
            // Changed but not done: the closing failed, yet the firm was opened again, so the
            // caller must not count on its earlier state.
            result.changed = true;
        }
        return result;
    });
}

} // namespace kb::monthcycle::ui
