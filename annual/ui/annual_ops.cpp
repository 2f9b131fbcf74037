/*
 * Registers the annual accumulation as a month operation, wiring the shell's callbacks and a
 * payment-month dialog into the hooks that GodObl calls while it runs.
 */
#include "annual/ui/annual_ops.h"

#include "annual/god_obl.h"
#include "annual/labour_form.h"
#include "annual/ui/frm_nat_god.h"
#include "monthcycle/month_ops.h"

namespace kb::annual::ui {

void registerAnnualOps(AnnualWindow window)
{
    // The window is captured by value, so its callbacks remain usable after registration returns.
    monthcycle::registerMonthOp(monthcycle::MonthOp::AnnualAccum, [window](frame::ZFormc& z, std::string_view) {
        GodOblHooks hooks;
        hooks.changeTool = window.changeTool;
        hooks.pozLice = window.pozLice;
        hooks.askPaymentDate = window.askPaymentDate;
        hooks.askPaymentMonth = [&z, parent = window.parent](PaymentPeriod proposed) -> std::optional<PaymentPeriod> {
            FrmNatGod dlg(z, proposed.year, proposed.month, parent);
            dlg.exec();
            // lRet, not the result of exec(), tells whether a month was chosen.
            if (!dlg.lRet)
                return std::nullopt;
            return PaymentPeriod{dlg.year(), dlg.month()};
        };
        MonthWorkbooks workbooks;
        hooks.workbooks = &workbooks;
        const GodOblResult r = GodObl(z, hooks);
        return monthcycle::MonthOpResult{r.ran, false};
    });
}

} // namespace kb::annual::ui
