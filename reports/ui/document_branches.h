#pragma once

// The certificates and civil-contract documents of the reports page (kinds
// 17, 20, 21, 26, 29, 36): their dialogs and branches, and the kinds whose
// dialogs other parts of the program provide (31, 33 to 35), which say that
// they are not built until those dialogs exist.

#include <QWidget>

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {
class Dispatcher;
}

namespace kb::reports::ui {

void addDocumentBranches(frame::ZFormc& z, Dispatcher& dispatcher, QWidget* parent);

} // namespace kb::reports::ui
