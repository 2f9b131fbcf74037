/*
 * Reads date and amount boxes through typedDate and typedAmount and settles what the box shows
 * afterwards. The take functions work against a value the caller holds: a valid entry overwrites
 * it, and after a refusal the box is refilled from it. The read functions have no such value, so
 * the fallback text travels with the box as a dynamic property. keepShownText starts that property
 * and follows the texts set by code, and kept renews it after a valid read.
 */
#include "frame/ui/typed_fields.h"

#include <cstdio>
#include <optional>

#include <QVariant>

#include "frame/ui/typed_box.h"

namespace kb::frame::ui {

namespace {

void refused(QLineEdit& box, const std::string& kept)
{
    // The whole text ends up selected, so the next key typed replaces it.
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
        // value is still untouched here, so its text is the last accepted date.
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
    // The user's spelling gives way to the stored one, so box and text hold the same string.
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

namespace {

constexpr const char* KeptText = "keptText";
constexpr const char* TypedText = "typedText";

// A valid text stays as the one to come back to; a refused one is replaced
// by it.
template <class T>
std::optional<T> kept(QLineEdit& box, const std::optional<T>& read)
{
    if (read) {
        box.setProperty(KeptText, box.text());
        return read;
    }
    // A property never set reads as an invalid QVariant; such a box keeps its refused text.
    if (const QVariant k = box.property(KeptText); k.isValid())
        box.setText(k.toString());
    return read;
}

} // namespace

void keepShownText(QLineEdit& box)
{
    box.setProperty(KeptText, box.text());
    // Qt says a user's edit as textEdited just before textChanged; a change
    // without it (setText, clear) is the dialog's.
    QObject::connect(&box, &QLineEdit::textEdited, &box,
                     [b = &box](const QString& text) { b->setProperty(TypedText, text); });
    // If the user types "12", TypedText is already "12" and KeptText stays; a later
    // setText("0.00") finds no TypedText, and KeptText becomes "0.00".
    QObject::connect(&box, &QLineEdit::textChanged, &box, [b = &box](const QString& text) {
        const QVariant typed = b->property(TypedText);
        if (!typed.isValid() || typed.toString() != text)
            b->setProperty(KeptText, text);
        b->setProperty(TypedText, QVariant());
    });
}

std::optional<double> readAmount(QLineEdit& box, int decimals, Prompter& prompter)
{
    return kept(box, typedAmount(box, captionOf(box), decimals, prompter));
}

std::optional<Date> readDate(QLineEdit& box, Prompter& prompter)
{
    return kept(box, typedDate(box, captionOf(box), prompter));
}

} // namespace kb::frame::ui
