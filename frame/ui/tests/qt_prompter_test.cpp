/*
 * Runs the prompter against real Qt windows and checks what the user would see and what the caller
 * gets back. A message box blocks its caller, so each check first arms a timer that records the
 * box and presses a key from inside the box's own event loop; the record is complete when the call
 * returns. The progress window does not block, so its test inspects the widgets directly while the
 * handle lives.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "frame/ui/qt_prompter.h"

namespace kb::frame {
namespace {

// What a test saw of a message box before it answered it.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Watches for the next modal message box, records it and presses `key` on it.
// Call it before the code that shows the box; the box's own event loop runs
// the watch.
std::shared_ptr<SeenBox> pressOnNextBox(Qt::Key key)
{
    // Shared between the timer's lambda and the caller, so the record outlives whichever lets go
    // first.
    auto seen = std::make_shared<SeenBox>();
    // Has no parent and deletes itself only after it has met a box. Arm it once per expected box:
    // a watch left without one keeps polling and would answer a later box.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [seen, timer, key] {
        // Null, or some other kind of widget, until the box is up; the next tick tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the key press, so that no further tick can answer a second box.
        // deleteLater puts off the deletion until this lambda, which the timer's connection owns,
        // has returned.
        timer->stop();
        timer->deleteLater();
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text();
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        // Comes last because the key ends the box; everything to be recorded must have been read
        // by then.
        QTest::keyClick(box, key);
    });
    timer->start();
    return seen;
}

TEST(QtPrompter, MessageShowsTitleTextAndIcon)
{
    struct Row { Icon icon; QMessageBox::Icon expected; } rows[] = {
        {Icon::Stop, QMessageBox::Critical},
        {Icon::Exclamation, QMessageBox::Warning},
        {Icon::Information, QMessageBox::Information},
        {Icon::None, QMessageBox::NoIcon},
    };
    QtPrompter prompter;
    for (const Row& r : rows) {
        auto seen = pressOnNextBox(Qt::Key_Return);
        prompter.message("Липсват данни за заплати в указания път.\nНемога да продължа! <b>", r.icon, TitleEnd);
        ASSERT_TRUE(seen->shown);
        EXPECT_EQ(seen->title, QString("КРАЙ!"));
        EXPECT_EQ(seen->text, QString("Липсват данни за заплати в указания път.\nНемога да продължа! <b>"));
        EXPECT_EQ(seen->icon, r.expected);
        EXPECT_EQ(seen->buttons.size(), 1);
    }
    // Escape must also end a box that has a single button, or message() would never return here.
    auto seen = pressOnNextBox(Qt::Key_Escape);
    prompter.message("Не сте избрали фирма!", Icon::Stop);
    EXPECT_EQ(seen->title, QString("ВНИМАНИЕ!")); // the usual title when none is given
}

TEST(QtPrompter, EnterGivesTheCallersDefaultAndEscapeGivesNo)
{
    // The last two rows share the default Yes and differ only in the key, which shows that Escape
    // does not follow the default button.
    struct Row { Answer defaultAnswer; Qt::Key key; Answer expected; const char* defaultCaption; } rows[] = {
        {Answer::No, Qt::Key_Return, Answer::No, "Не"},
        {Answer::Yes, Qt::Key_Return, Answer::Yes, "Да"},
        {Answer::Yes, Qt::Key_Escape, Answer::No, "Да"},
    };
    QtPrompter prompter;
    for (const Row& r : rows) {
        auto seen = pressOnNextBox(r.key);
        const Answer got = prompter.ask("Наистина ли желаете да изтриете фирма Алфа?", r.defaultAnswer, Icon::Stop,
                                        "ИЗТРИВАНЕ НА ФИРМА");
        ASSERT_TRUE(seen->shown);
        EXPECT_EQ(got, r.expected);
        EXPECT_EQ(seen->defaultButton, QString::fromUtf8(r.defaultCaption));
        EXPECT_EQ(seen->title, QString("ИЗТРИВАНЕ НА ФИРМА"));
        EXPECT_EQ(seen->icon, QMessageBox::Critical);
        EXPECT_EQ(seen->buttons.size(), 2);
        EXPECT_TRUE(seen->buttons.contains("Да") && seen->buttons.contains("Не"));
    }
    // Without an icon or title argument the box falls back to the question icon.
    auto seen = pressOnNextBox(Qt::Key_Return);
    EXPECT_EQ(prompter.ask("Ще продължите ли?", Answer::No), Answer::No);
    EXPECT_EQ(seen->icon, QMessageBox::Question);
}

QWidget* visibleProgressWindow()
{
    // topLevelWidgets also lists hidden windows, hence the visibility test; null means that no
    // progress window is showing.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->findChild<QProgressBar*>())
            return w;
    }
    return nullptr;
}

TEST(QtPrompter, ProgressWindowFollowsItsHandleOnly)
{
    QtPrompter prompter;
    {
        // The handle's lifetime is the window's time on screen, so the inner block ends it before
        // the last check. `window` and `bar` are not to be used after that block.
        auto progress = prompter.progress("Архивиране на данните");
        QWidget* window = visibleProgressWindow();
        ASSERT_NE(window, nullptr);
        auto* bar = window->findChild<QProgressBar*>();
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(window->findChild<QLabel*>()->text(), QString("Архивиране на данните"));

        // The bar holds whole numbers, so 40.4 reads back as 40.
        progress->setValue(40.4);
        EXPECT_EQ(bar->value(), 40);
        progress->setCaption("Проверка на архива");
        EXPECT_EQ(window->findChild<QLabel*>()->text(), QString("Проверка на архива"));

        // the user cannot close it
        window->close();
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(visibleProgressWindow(), nullptr);
}

} // namespace
} // namespace kb::frame
