#pragma once

// The preview of a list that a dialog of a higher subsystem gathered (the
// payees of a bank file, the persons of an agency file): the layout by name,
// the preview's title and the report kind whose mail and password settings
// apply. The desktop program installs the previewer; without one the list is
// not shown.

#include <functional>
#include <string>

#include "report/paginate.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::report {

struct ListReport {
    std::string layout; // "report\SpisDsk"
    std::string title;  // "Списък за масово плащане"
    int kind = 2;       // the report kind of the mail and password settings
    std::string cursorName; // the rows as a named cursor of the layout; empty: none
};

// True when the list was shown.
using ListPreviewer = std::function<bool(frame::ZFormc&, const ListReport&, const RowSource&)>;

// Installs the previewer for the whole run (an empty one takes it out).
void setListPreviewer(ListPreviewer previewer);

// Shows the rows through the installed previewer; false without one or when
// it showed nothing.
bool previewList(frame::ZFormc& z, const ListReport& report, const RowSource& rows);

} // namespace kb::report
