#pragma once

// The kinds of the reports page whose output may be a workbook and that
// this folder builds: the attendance form (19) and the staff list (28), with
// the services of the spreadsheet stage (printer, footer, the staff list's
// chosen columns).

#include <QWidget>

#include <optional>
#include <vector>

#include "reports/excel.h"
#include "reports/report_criteria.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {
class Dispatcher;
}

namespace kb::reports::ui {

class ExcelBranches {
public:
    ExcelBranches(frame::ZFormc& z, QWidget* parent) : m_z(z), m_parent(parent) {}
    void addTo(Dispatcher& dispatcher);
    // For the spreadsheet stage of the run just made.
    ExcelServices services();

private:
    frame::ZFormc& m_z;
    QWidget* m_parent;
    std::optional<std::vector<SpisColumn>> m_spis;
};

} // namespace kb::reports::ui
