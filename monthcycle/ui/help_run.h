#pragma once

// Context help in the desktop: the help number of a widget, Help_Run for a
// widget or a number, and the F1 binding ON_KEY_LABEL_F1. A page or dialog
// carries its help number in the dynamic property "HelpContextID". The
// program installs its help links once at start when it is online
// (setOnlineHelp); until then, and after setOnlineHelp(nullptr, nullptr),
// every call does nothing and dialogs show no help button.

#include <optional>

#include "frame/ui/help_button.h"
#include "platform/shell.h"

class QObject;

namespace kb::frame {
class Shell;
}

namespace kb::monthcycle {
class HelpLinks;
}

namespace kb::monthcycle::ui {

using frame::ui::HelpProperty;

// The first non-zero help number going from the object up through its
// parents to its window (the window included); 0 when none has one.
int helpNumberOf(const QObject* object);

// Not owned; both outlive the installation. Null: offline. Also installs
// the help action of the dialogs' help buttons (frame/ui/help_button.h).
void setOnlineHelp(HelpLinks* links, frame::Shell* shell);
bool onlineHelp();

// The result of opening the page; nothing when offline or no page was found.
std::optional<shell::Result> Help_Run(int number);
std::optional<shell::Result> Help_Run(const QObject* object);

// While gUrl: F1 opens the help of the widget that has the keyboard focus
// (the active window when none has it; nothing when no window is active).
// Otherwise any F1 binding is removed. Always true.
bool ON_KEY_LABEL_F1(bool gUrl);

} // namespace kb::monthcycle::ui
