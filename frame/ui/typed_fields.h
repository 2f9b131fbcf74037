#pragma once

// A dialog's amount or date box taken into the value it stands for, by the
// rule of frame/ui/typed_box.h. A refusal shows the message naming the box,
// puts the value it stood for back into the box and gives the box the focus,
// so that the caller only has to stop the action it was running.

#include <QLineEdit>

#include <string>

#include "platform/date.h"

namespace kb::frame {
class Prompter;
}

namespace kb::frame::ui {

// True with `value` set from the box; false with `value` as it was.
bool takeDate(QLineEdit& box, Date& value, Prompter& prompter);
bool takeAmount(QLineEdit& box, double& value, int decimals, Prompter& prompter);

// The same for a value a form keeps as text: a taken text is written back in
// the one form the readers of the text expect ("01.12.2026", "2500.00").
bool takeDateText(QLineEdit& box, std::string& text, Prompter& prompter);
bool takeAmountText(QLineEdit& box, std::string& text, int decimals, Prompter& prompter);

// The amount as the boxes show it: `decimals` places after a point.
std::string amountText(double value, int decimals);

} // namespace kb::frame::ui
