#pragma once

// The month closing as the monthly operation CloseMonth: the calendar's
// month-closing button runs it; registered once by the main window.

#include <functional>

class QWidget;

namespace kb::personnel {
class InsuredUpdater;
}

namespace kb::monthcycle::ui {

struct CloseWindow {
    QWidget* parent = nullptr;               // the main window; not owned
    std::function<void(bool on)> setToolbar; // ChangeTool
    std::function<void()> reopenFirm;        // ChFirm of the current firm
    std::function<void()> releaseFirm;       // before the upgrade: pages, tree and tables let go
    std::function<void(bool on)> setTree;    // the structure tree, off while FrmPrik is open
    personnel::InsuredUpdater* insured = nullptr; // the institute's insured-persons file; not owned
};

// Registers MonthOp::CloseMonth for the run.
void registerCloseOps(CloseWindow window);

} // namespace kb::monthcycle::ui
