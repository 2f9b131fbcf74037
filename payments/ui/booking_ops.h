#pragma once

// "Трн.Горва" of the firm-data page: the booking dialog, registered once by
// the main window as the monthly operation BookingTransfer.

#include <functional>

class QWidget;

namespace kb::payments::ui {

// The dialog opens modally over `parent` (the main window; not owned);
// `pozLice` puts the main window back on its selected person afterwards.
void registerBookingOps(QWidget* parent, std::function<void()> pozLice);

} // namespace kb::payments::ui
