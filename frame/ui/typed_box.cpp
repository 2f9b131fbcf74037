#include "frame/ui/typed_box.h"

#include <string>

#include "frame/prompter.h"
#include "platform/typed_input.h"

namespace kb::frame::ui {

std::optional<double> typedAmount(const QLineEdit& box, std::string_view caption, int decimals, Prompter& prompter)
{
    const std::string typed = box.text().toStdString();
    const auto v = typed::parseAmount(typed, decimals);
    if (!v)
        prompter.message(typed::amountRefusal(caption, typed, decimals), Icon::Exclamation, TitleAttention);
    return v;
}

std::optional<Date> typedDate(const QLineEdit& box, std::string_view caption, Prompter& prompter)
{
    const std::string typed = box.text().toStdString();
    const auto d = typed::parseDate(typed);
    if (!d)
        prompter.message(typed::dateRefusal(caption, typed), Icon::Exclamation, TitleAttention);
    return d;
}

} // namespace kb::frame::ui
