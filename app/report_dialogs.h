#pragma once

// The declarations' dialogs that report kinds of the reports page open
// (the statement-declaration's data, the guaranteed-receivables
// declaration's data, Declaration 6's editor and print), lent to the reports
// through their service table; the shell registers them once.

class QWidget;

namespace kb::app {

// `window` is the main window the dialogs stand over.
void registerReportDialogs(QWidget* window);

} // namespace kb::app
