#pragma once

// An amount or a date box of a page or dialog read by the one rule of
// platform/typed_input.h. A text that is not an amount or a date of the
// calendar is refused through the prompter with a message naming the box,
// and nothing is returned: the caller keeps the value it had and shows it
// again.

#include <QLineEdit>

#include <optional>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace kb::frame {
class Prompter;
}

namespace kb::frame::ui {

// The caption a box is named by in a refusal: its "caption" property, else
// the label that stands for it (a buddy, the label of its form row, or the
// label left of it in a grid), else its object name.
std::string captionOf(const QWidget& box);

std::optional<double> typedAmount(const QLineEdit& box, std::string_view caption, int decimals, Prompter& prompter);
std::optional<Date> typedDate(const QLineEdit& box, std::string_view caption, Prompter& prompter);

} // namespace kb::frame::ui
