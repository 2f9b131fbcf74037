/*
 * Reads and writes a date through a plain QWidget pointer; putDate lets dateOf decide whether the
 * control takes part at all.
 */
#include "calendar/ui/date_target.h"

#include <QDateEdit>
#include <QWidget>

namespace kb::calendar::ui {

std::optional<Date> dateOf(const QWidget* control)
{
    if (!control)
        return std::nullopt;
    // A holder that declines is not tried as a QDateEdit.
    if (const auto* holder = dynamic_cast<const DateHolder*>(control))
        return holder->holdsDate() ? std::optional<Date>(holder->dateValue()) : std::nullopt;
    if (const auto* edit = qobject_cast<const QDateEdit*>(control)) {
        const QDate d = edit->date();
        if (!d.isValid())
            return Date();
        return Date::fromYmd(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    }
    return std::nullopt;
}

bool putDate(QWidget* control, const Date& date)
{
    // An empty date inside the optional still passes, so a blank date box can be filled.
    if (!control || !control->isEnabled() || !dateOf(control))
        return false;
    if (auto* holder = dynamic_cast<DateHolder*>(control)) {
        holder->setDateValue(date);
        return true;
    }
    if (auto* edit = qobject_cast<QDateEdit*>(control)) {
        // QDateEdit has no blank state, so only a DateHolder can be emptied.
        if (date.isEmpty())
            return false;
        edit->setDate(QDate(date.year(), static_cast<int>(date.month()), static_cast<int>(date.day())));
        return true;
    }
    return false;
}

} // namespace kb::calendar::ui
