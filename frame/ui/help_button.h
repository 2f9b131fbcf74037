#pragma once

// The help button of a dialog. A dialog carries its help number in the
// dynamic property "HelpContextID"; its help button is shown only while the
// program's context help is online and a click opens the help of the dialog.
// The month cycle installs the help action when the program is online; any
// layer's dialog can then offer the button.

#include <functional>

class QAbstractButton;
class QObject;
class QPushButton;
class QWidget;

namespace kb::frame::ui {

inline constexpr const char* HelpProperty = "HelpContextID";

// Empty: offline. The action opens the help of the object it is given.
void setHelpAction(std::function<void(const QObject*)> action);
bool helpOnline();

// The dialog's help number, and the tooltip "Помощ <number>" of its help
// button; for a dialog whose number changes after its button was set.
void setHelpNumber(QWidget& dialog, QAbstractButton& button, int number);
// The dialog's help number, and `button` as its help button: the tooltip
// "Помощ <number>", visible only while online, a click runs the help action
// for the dialog.
void setHelpButton(QWidget& dialog, QAbstractButton& button, int number);
// A new button "Помощ" of `dialog` made its help button; the caller places it.
QPushButton* helpButton(QWidget& dialog, int number);

} // namespace kb::frame::ui
