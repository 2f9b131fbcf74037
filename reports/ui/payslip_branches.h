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

private:
    frame::ZFormc& m_z;
    QWidget* m_parent;
    std::unique_ptr<RepoFishDialog> m_fish;
};

} // namespace kb::reports::ui
