/*
 * Keeps one process-wide help action and ties the help buttons of dialogs to it. A click looks the
 * action up again, but a button's visibility is settled once, when setHelpButton runs, so the
 * action has to be installed before the dialogs are built.
 */
#include "frame/ui/help_button.h"

#include <QPushButton>
#include <QWidget>

namespace kb::frame::ui {

namespace {

std::function<void(const QObject*)>& action()
{
    static std::function<void(const QObject*)> a;
    return a;
}

} // namespace

void setHelpAction(std::function<void(const QObject*)> a)
{
    action() = std::move(a);
}

bool helpOnline()
{
    return static_cast<bool>(action());
}

void setHelpNumber(QWidget& dialog, QAbstractButton& button, int number)
{
    dialog.setProperty(HelpProperty, number);
    button.setToolTip(QStringLiteral("Помощ ") + QString::number(number));
}

void setHelpButton(QWidget& dialog, QAbstractButton& button, int number)
{
    setHelpNumber(dialog, button, number);
    button.setVisible(helpOnline());
    QObject::connect(&button, &QAbstractButton::clicked, &dialog, [d = &dialog] {
        if (action())
            action()(d);
    });
}

QPushButton* helpButton(QWidget& dialog, int number)
{
    auto* b = new QPushButton(QStringLiteral("Помощ"), &dialog);
    // A push button inside a QDialog is auto-default otherwise, and Enter in a line box could then
    // open the help.
    b->setAutoDefault(false);
    setHelpButton(dialog, *b, number);
    return b;
}

} // namespace kb::frame::ui
