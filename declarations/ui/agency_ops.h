#pragma once

// The links to the agencies' programs as the firm-data page's operation
// MonthOp::NoiProgram: its argument says what was clicked ("noi",
// "noi-past", "notices", "link-data on|off", "link-notices on|off"). The
// check boxes' state afterwards is oOb's NoiDir and TdDir; the
// economic-activity number is oOb's Id_Rab.

class QWidget;

namespace kb::declarations::ui {

// `parent` (the main window, not owned) parents the year choice.
void registerAgencyOps(QWidget* parent);

} // namespace kb::declarations::ui
