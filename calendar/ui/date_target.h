#pragma once

// Controls whose value is a date, as the calendar buttons and the date picker
// see them: a QDateEdit, or any widget that implements DateHolder (the entry
// controls of a date field). A holder whose box is blank still holds a date:
// the empty one.

#include <optional>

#include "platform/date.h"

class QWidget;

namespace kb::calendar::ui {

class DateHolder {
public:
    virtual ~DateHolder() = default;
    // A control that is a holder for some fields only says so here.
    virtual bool holdsDate() const { return true; }
    virtual Date dateValue() const = 0;
    virtual void setDateValue(const Date& date) = 0;
};

// The control's date, or nothing when its value is not a date.
std::optional<Date> dateOf(const QWidget* control);

// Writes the date into the control when it holds a date and is enabled;
// false when nothing was written.
bool putDate(QWidget* control, const Date& date);

} // namespace kb::calendar::ui
