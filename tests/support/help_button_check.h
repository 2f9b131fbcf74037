#pragma once

// The help button of a dialog: the dialog carries its help number, the button
// (found by its tooltip "Помощ <number>") is hidden while the help is
// offline, shown while it is online, and a click asks the help of the dialog.
// Header only, for the desktop tests.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "frame/ui/help_button.h"

namespace kb::testing {

inline QAbstractButton* helpButtonOf(QWidget& dialog, int number)
{
    const QString tip = QStringLiteral("Помощ ") + QString::number(number);
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->toolTip() == tip)
            return b;
    return nullptr;
}

// `open` makes the dialog afresh; each is closed before the next is made.
inline void expectHelpButton(const std::function<std::unique_ptr<QWidget>()>& open, int number)
{
    frame::ui::setHelpAction({});
    {
        std::unique_ptr<QWidget> offline = open();
        EXPECT_EQ(offline->property(frame::ui::HelpProperty).toInt(), number);
        QAbstractButton* b = helpButtonOf(*offline, number);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->isVisibleTo(offline.get()));
    }
    int asked = -1;
    frame::ui::setHelpAction([&asked](const QObject* o) { asked = o->property(frame::ui::HelpProperty).toInt(); });
    {
        std::unique_ptr<QWidget> online = open();
        QAbstractButton* b = helpButtonOf(*online, number);
        if (b) {
            EXPECT_TRUE(b->isVisibleTo(online.get()));
            b->click();
        }
        EXPECT_EQ(asked, number);
    }
    frame::ui::setHelpAction({});
}

} // namespace kb::testing
