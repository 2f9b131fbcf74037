#pragma once

// The archive and restore commands as monthly operations of the firm-data
// page: registered once by the main window with what the commands need of it.

#include <functional>

class QWidget;

namespace kb::monthcycle::ui {

struct ArchiveWindow {
    QWidget* parent = nullptr;                   // the main window; not owned
    std::function<void(bool on)> setToolbar;     // ChangeTool
    std::function<void()> prepareFirm;           // clear the pages and the tree, close the tables
    std::function<void()> reopenFirm;            // the current firm's start-up again
    std::function<void()> enableMonthClosing;    // the calendar's button follows Prik
};

// Registers MonthOp::Archive and MonthOp::Restore for the run.
void registerArchiveOps(ArchiveWindow window);

} // namespace kb::monthcycle::ui
