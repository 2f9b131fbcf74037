#pragma once

// The amount and date boxes of a dialog that holds its values in the boxes
// themselves, read by the one rule of platform/typed_input.h when the dialog
// acts on them. A refused text is said through the prompter, naming the box
// by captionOf, and the box shows again the text it held before the user
// typed: the last one the dialog put into it or that was read as valid.

#include <QLineEdit>

#include <optional>

#include "platform/date.h"

namespace kb::frame {
class Prompter;
}

namespace kb::frame::ui {

// From now on, every text the dialog sets into `box` (not what the user
// types) is the one a refusal puts back. Call it when the box is built.
void keepShownText(QLineEdit& box);

// The box's value, or nothing after a refusal.
std::optional<double> readAmount(QLineEdit& box, int decimals, Prompter& prompter);
std::optional<Date> readDate(QLineEdit& box, Prompter& prompter);

} // namespace kb::frame::ui
