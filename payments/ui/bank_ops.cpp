/*
 * Registers the handler that runs a bank dialog for the monthly operation BankTransfer. The
 * handler splits its argument, has makeBankDialog build the dialog and runs it; if none is built,
 * it shows a message and returns the result untouched.
 */
#include "payments/ui/bank_ops.h"

#include <string>

#include "frame/prompter.h"
#include "frame/ui/modal_slot.h"
#include "frame/ui/qt_folder_chooser.h"
#include "frame/zformc.h"
#include "monthcycle/month_ops.h"
#include "payments/ui/bank_dialogs.h"
#include "platform/text.h"

namespace kb::payments::ui {

void registerBankOps(QWidget* parent)
{
    monthcycle::registerMonthOp(monthcycle::MonthOp::BankTransfer, [parent](frame::ZFormc& z, std::string_view arg) {
        // "<dialog class>[ <settings file>]"
        const std::string_view a = text::trim(arg);
        // "frmX a.mem" gives the dialog "frmX" and the settings file "a.mem"; without a blank the
        // whole text is the dialog and the settings file is empty.
        const std::string dialog(a.substr(0, a.find(' ')));
        const std::string_view settingsFile = a.find(' ') == std::string_view::npos ? std::string_view()
                                                                                    : text::trim(a.substr(a.find(' ')));
        monthcycle::MonthOpResult out;
        frame::QtFolderChooser chooser(parent);
        if (const auto dlg = makeBankDialog(dialog, z, chooser, parent, settingsFile)) {
            frame::ui::execInSlot(z, *dlg);
            out.done = true;
            return out;
        }
        z.prompter().message(monthcycle::notBuiltMessage(monthcycle::MonthOp::BankTransfer), frame::Icon::Information);
        return out;
    });
}

} // namespace kb::payments::ui
