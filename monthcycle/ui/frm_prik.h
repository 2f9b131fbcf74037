#pragma once

// FrmPrik: "Настройка на календара за следващия месец", the month closing's
// dialog for one calendar kind. Its container shows the proposal of the next
// month in editing mode, with the kind list and "Отказ" off and the
// month-closing button hidden; the user turns days over and leaves only with
// "Запис", whose save (the container's month-closing mode) stores the row.

#include <string>

#include <QDialog>

#include "monthcycle/month_close.h"

namespace kb::frame {
class ZFormc;
}
namespace kb::calendar::ui {
class MonthCalendarWidget;
}

namespace kb::monthcycle::ui {

class FrmPrik final : public QDialog {
    Q_OBJECT
public:
    // The proposal goes into oKal and the container; the context outlives the dialog.
    FrmPrik(frame::ZFormc& z, const CalendarProposal& proposal, QWidget* parent = nullptr);

    calendar::ui::MonthCalendarWidget* Conkalen = nullptr;
    // The day digits as saved ("Запис"); the proposal until then.
    const std::string& days() const { return m_days; }

protected:
    // Escape and the window's close leave nothing: "Запис" is the only way out.
    void reject() override {}

private:
    std::string shownDays() const;

    frame::ZFormc& m_z;
    std::string m_days;
};

// Shows FrmPrik modally for the proposal; the digits saved.
std::string runFrmPrik(frame::ZFormc& z, const CalendarProposal& proposal, QWidget* parent);

} // namespace kb::monthcycle::ui
