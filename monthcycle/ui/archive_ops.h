#pragma once

// The archive and restore commands as monthly operations of the firm-data
// page: registered once by the main window with what the commands need of it.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kb::monthcycle {
class ArchiveMailer;
}

namespace kb::monthcycle::ui {

struct ArchiveWindow {
    QWidget* parent = nullptr;                   // the main window; not owned
    std::function<void(bool on)> setToolbar;     // ChangeTool
    std::function<void()> prepareFirm;           // clear the pages and the tree, close the tables
    std::function<void()> reopenFirm;            // the current firm's start-up again
    std::function<void()> enableMonthClosing;    // the calendar's button follows Prik
    std::shared_ptr<ArchiveMailer> mailer;       // none: a mail asked for is told as not sent
    std::function<std::string()> archiveMailAddress; // the maker's office, read at each job
};

// Registers MonthOp::Archive and MonthOp::Restore for the run.
void registerArchiveOps(ArchiveWindow window);

} // namespace kb::monthcycle::ui
