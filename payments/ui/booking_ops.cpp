/*
 * Registers the handler that runs the booking dialog for the monthly operation BookingTransfer: it
 * registers the booking procedures, shows the dialog, then calls pozLice if one was given.
 */
#include "payments/ui/booking_ops.h"

#include "frame/ui/qt_folder_chooser.h"
#include "frame/zformc.h"
#include "monthcycle/month_ops.h"
#include "payments/booking.h"
#include "payments/ui/trn_gorva.h"

namespace kb::payments::ui {

void registerBookingOps(QWidget* parent, std::function<void()> pozLice)
{
    monthcycle::registerMonthOp(monthcycle::MonthOp::BookingTransfer,
                                [parent, pozLice](frame::ZFormc& z, std::string_view) {
                                    registerBookingProcedures(z);
                                    frame::QtFolderChooser chooser(parent);
                                    {
                                        // The inner block destroys the dialog before pozLice runs;
                                        // the chooser is declared outside it because the dialog
                                        // refers to it.
                                        TrnGorva dlg(z, chooser, parent);
                                        dlg.exec();
                                    }
                                    if (pozLice)
                                        pozLice();
                                    return monthcycle::MonthOpResult{true, false};
                                });
}

} // namespace kb::payments::ui
