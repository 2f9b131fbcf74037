/*
 * Finds the name by which a box is called in messages and reads its text as an amount or a date.
 * Both readers work alike: parse once, report a failure through the prompter, and hand back the
 * empty result. The box itself is left unchanged.
 */
#include "frame/ui/typed_box.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>

#include <string>

#include "frame/prompter.h"
#include "platform/typed_input.h"

namespace kb::frame::ui {

std::string captionOf(const QWidget& box)
{
    // A property that is set wins even when its text is empty.
    if (const QVariant c = box.property("caption"); c.isValid())
        return c.toString().toStdString();
    if (QWidget* parent = box.parentWidget()) {
        for (const QLabel* l : parent->findChildren<QLabel*>())
            if (l->buddy() == &box)
                return l->text().toStdString();
        if (auto* form = qobject_cast<QFormLayout*>(parent->layout()))
            if (auto* l = qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(&box))))
                return l->text().toStdString();
        for (auto* grid : parent->findChildren<QGridLayout*>()) {
            const int at = grid->indexOf(&box);
            // The search covers every grid below the parent, and most boxes sit in one of them at
            // most; -1 means not in this grid.
            if (at < 0)
                continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            // A box at row 2, column 1 takes the label at row 2, column 0. Column 0 has no left
            // neighbour, and an empty label is passed over.
            if (column > 0)
                if (QLayoutItem* item = grid->itemAtPosition(row, column - 1))
                    if (auto* l = qobject_cast<QLabel*>(item->widget()); l && !l->text().isEmpty())
                        return l->text().toStdString();
        }
    }
    return box.objectName().toStdString();
}

std::optional<double> typedAmount(const QLineEdit& box, std::string_view caption, int decimals, Prompter& prompter)
{
    const std::string typed = box.text().toStdString();
    const auto v = typed::parseAmount(typed, decimals);
    // The refusal gets the same text and decimals as the parser, so it speaks of exactly what was
    // tried.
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
