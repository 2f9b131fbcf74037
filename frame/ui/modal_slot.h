#pragma once

// Shows a dialog modally in the main window's slot oVh, as stored
// expressions see it: zFormc.oVh is the dialog while it is open, its named
// boxes readable by their object names (a line box its text, a number box
// its value, a check box its state, a list its position from 1). The slot is
// given back when the dialog closes, whatever happens.

class QDialog;

namespace kb::frame {
class ZFormc;
}

namespace kb::frame::ui {

// The dialog's exec() result.
int execInSlot(ZFormc& zformc, QDialog& dialog);

} // namespace kb::frame::ui
