#pragma once

// The payslip kinds of the reports page (1 to 3): their dialogs and the
// branches that hand their cursors to the output stage.

#include <QDialog>

#include <memory>
#include <vector>

#include "reports/payslips.h"

class QComboBox;
class QPushButton;

namespace kb::frame {
class FolderChooser;
class ZFormc;
}

namespace kb::reports {
class Dispatcher;
}

namespace kb::reports::ui {

class RepoFishDialog;

// Registers kinds 1, 2 and 3 with the dispatcher. The payslip options of a
// kind-1 run stay open until its output ends: `options()` gives them to the
// output stage, `release()` closes them.
class PayslipBranches {
public:
    PayslipBranches(frame::ZFormc& z, QWidget* parent);
    ~PayslipBranches();
    void addTo(Dispatcher& dispatcher);
    const RepoFish* options() const;
    void release();
    // The chooser of the payslip PDF folder (not owned); by default the
    // system's folder dialog.
    void setFolderChooser(frame::FolderChooser* chooser) { m_chooser = chooser; }

private:
    frame::ZFormc& m_z;
    QWidget* m_parent;
    std::unique_ptr<RepoFishDialog> m_fish;
    std::unique_ptr<frame::FolderChooser> m_qtChooser; // owned, the default
    frame::FolderChooser* m_chooser = nullptr;        // not owned
};

} // namespace kb::reports::ui
