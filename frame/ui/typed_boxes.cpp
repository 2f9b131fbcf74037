#include "frame/ui/typed_boxes.h"

#include <QVariant>

#include "frame/ui/typed_box.h"

namespace kb::frame::ui {

namespace {

constexpr const char* KeptText = "keptText";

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
    QObject::connect(&box, &QLineEdit::textChanged, &box, [b = &box](const QString& text) {
        // setText leaves the box unmodified; typing marks it modified.
        if (!b->isModified())
            b->setProperty(KeptText, text);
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
