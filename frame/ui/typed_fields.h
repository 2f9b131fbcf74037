#pragma once

// A dialog's amount and date boxes read by the rule of frame/ui/typed_box.h
// when the dialog acts on them. A refusal shows the message naming the box
// and puts back what the box stood for, so that the caller only has to stop
// the action it was running. Two kinds of dialog: one that keeps a value
// beside each box (take...), one whose values are the boxes' texts (read...).

#include <QLineEdit>

#include <optional>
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

// For a dialog whose values are the boxes' texts: from now on, every text the
// dialog sets into `box` (not what the user types) is the one a refusal puts
// back, with the last text read as valid. Call it when the box is built.
void keepShownText(QLineEdit& box);

// The box's value, or nothing after a refusal.
std::optional<double> readAmount(QLineEdit& box, int decimals, Prompter& prompter);
std::optional<Date> readDate(QLineEdit& box, Prompter& prompter);

} // namespace kb::frame::ui
