/*
 * Throws one exception out of a clicked slot and one out of a zero-delay timer, and checks that
 * each ends as a message and a log line while the event loop goes on. The test lends the
 * process-wide application a recorder and a log function from its own stack and takes both back at
 * the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/guarded_application.h"
#include "tests/support/recording_prompter.h"

namespace kb::app::test {
namespace {

GuardedApplication& application()
{
    // The downcast is unchecked: a GuardedApplication must have been created before the tests run.
    return *static_cast<GuardedApplication*>(QCoreApplication::instance());
}

TEST(GuardedApplication, AnExceptionOutOfASlotIsShownAndTheProgramGoesOn)
{
    kb::test::RecordingPrompter prompter;
    application().setPrompter(&prompter);
    std::vector<std::string> logged;
    application().setLog([&](const std::string& line) { logged.push_back(line); });

    QPushButton button("Запис");
    QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("Таблицата zMesIzm е заета"); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton); // the mouse events come through event delivery

    int queued = 0;
    QTimer::singleShot(0, [&] {
        ++queued;
        throw std::logic_error("грешка в опашката");
    });
    QTimer::singleShot(0, [&] { ++queued; }); // delivered after the one that threw
    QTest::qWait(20);

    EXPECT_EQ(queued, 2);
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].title, "ГРЕШКА!");
    EXPECT_EQ(prompter.shown()[0].icon, frame::Icon::Stop);
    EXPECT_EQ(prompter.shown()[0].text, "Таблицата zMesIzm е заета");
    EXPECT_EQ(prompter.shown()[1].text, "грешка в опашката");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("Таблицата zMesIzm е заета"), std::string::npos);

    // Still alive: the button works as before.
    int clicks = 0;
    // The throwing slot goes first, or the second click would throw again.
    QObject::disconnect(&button, nullptr, nullptr, nullptr);
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // Both refer to locals of this test, and the application outlives them.
    application().setPrompter(nullptr);
    application().setLog({});
}

} // namespace
} // namespace kb::app::test
