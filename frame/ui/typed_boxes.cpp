#include "frame/ui/typed_boxes.h"

#include <QVariant>

#include "frame/ui/typed_box.h"

namespace kb::frame::ui {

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
