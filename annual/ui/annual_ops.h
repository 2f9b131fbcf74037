#pragma once

// "Год. облаг." as the firm-data page's month operation: the accumulation
// with its dialogs. The payment-date dialog of the years from 2005 belongs to
// the declarations; the shell lends it here.

#include <functional>
#include <optional>

#include "platform/date.h"

class QWidget;

namespace kb::annual::ui {

struct AnnualWindow {
    QWidget* parent = nullptr;
    std::function<void(bool on)> changeTool;
    std::function<void()> pozLice;
    // frmNG2005 in its annual mode: the payment date, nothing when cancelled.
    std::function<std::optional<Date>()> askPaymentDate;
};

void registerAnnualOps(AnnualWindow window);

} // namespace kb::annual::ui
