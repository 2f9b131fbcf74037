#pragma once

// The declarations' printouts: a layout of the installation's report\ folder
// run over rows and shown in the report preview, and the report kinds the
// reports page takes from this subsystem: "Декларация образец 6" (the
// editor, Make_D6 and the printout), the data dialogs of the
// statement-declaration (kind 31) and of the guaranteed-receivables
// declaration (kind 33).

#include <functional>
#include <string>
#include <vector>

#include "data/record.h"
#include "platform/date.h"
#include "report/paginate.h"

class QWidget;

namespace kb::frame {
class ZFormc;
}

namespace kb::declarations::ui {

// Shows a layout (its name without folder: "Dekl6_07D") over the rows under
// the subject; false when there was nothing to show or the layout failed
// (its message was shown).
using LayoutPrint =
    std::function<bool(const std::string& layout, const std::string& subject, const report::RowList& rows)>;

// Rows of a layout from records (every field by its name).
report::RowList layoutRows(const std::vector<data::Record>& records);

// The desktop's: the list preview that the program installs (report/
// list_preview.h), with the layouts of the installation's report\.
LayoutPrint desktopLayoutPrint(frame::ZFormc& z, QWidget* parent);

// "Декларация образец 6" of the reports page: without Zap_Dek6 the message
// "Няма създавани Декларации за тази фирма."; otherwise the editor, and
// after a save its row's file (Make_D6) and the printout Dekl6_07 (Dekl6_07G
// for a row of kind 0 that is not a month-13 row). True when a file was
// written.
bool runDeclaration6Report(frame::ZFormc& z, QWidget* parent, const LayoutPrint& print, const Date& today);

} // namespace kb::declarations::ui
