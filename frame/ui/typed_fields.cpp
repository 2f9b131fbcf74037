#include "frame/ui/typed_fields.h"

#include <cstdio>
#include <optional>

#include "frame/ui/typed_box.h"

namespace kb::frame::ui {

namespace {

void refused(QLineEdit& box, const std::string& kept)
{
    box.setText(QString::fromStdString(kept));
    box.setFocus();
    box.selectAll();
}

} // namespace

std::string amountText(double value, int decimals)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, value);
    return b;
}

bool takeDate(QLineEdit& box, Date& value, Prompter& prompter)
{
    const std::optional<Date> d = typedDate(box, captionOf(box), prompter);
    if (!d) {
        refused(box, value.toText());
        return false;
    }
    value = *d;
    return true;
}

bool takeAmount(QLineEdit& box, double& value, int decimals, Prompter& prompter)
{
    const std::optional<double> v = typedAmount(box, captionOf(box), decimals, prompter);
    if (!v) {
        refused(box, amountText(value, decimals));
        return false;
    }
    value = *v;
    return true;
}

bool takeDateText(QLineEdit& box, std::string& text, Prompter& prompter)
{
    const std::optional<Date> d = typedDate(box, captionOf(box), prompter);
    if (!d) {
        refused(box, text);
        return false;
    }
    text = d->toText();
    box.setText(QString::fromStdString(text));
    return true;
}

bool takeAmountText(QLineEdit& box, std::string& text, int decimals, Prompter& prompter)
{
    const std::optional<double> v = typedAmount(box, captionOf(box), decimals, prompter);
    if (!v) {
        refused(box, text);
        return false;
    }
    text = amountText(*v, decimals);
    box.setText(QString::fromStdString(text));
    return true;
}

} // namespace kb::frame::ui
