/*
 * Puts a last catch around Qt's event delivery: an exception that leaves a handler becomes a log
 * line and, where a prompter is set, a stop box, while notify answers false for that event.
 */
#include "app/guarded_application.h"

#include <QEvent>
#include <exception>
#include <iostream>

#include "frame/prompter.h"
#include "frame/ui/ui_action.h"

namespace kb::app {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(e.what(), receiver, event);
    } catch (...) {
        report(frame::ui::MsgUnknownError, receiver, event);
    }
    return false;
}

void GuardedApplication::report(const std::string& what, QObject* receiver, QEvent* event)
{
    std::string line = "kbpayroll: an error escaped the handling of event " +
                       std::to_string(event ? static_cast<int>(event->type()) : -1);
    if (receiver)
        line += " by " + std::string(receiver->metaObject()->className()) + " '" +
                receiver->objectName().toStdString() + "'";
    line += ": " + what;
    if (m_log)
        m_log(line);
    else
        std::cerr << line << std::endl;
    if (!m_prompter || m_reporting)
        return;
    m_reporting = true;
    // An exception thrown by the box itself would leave notify's catch handlers and reach the
    // event loop, so it is swallowed here, and the flag below is cleared in either case.
    try {
        m_prompter->message(what, frame::Icon::Stop, frame::TitleError);
    } catch (...) {
    }
    m_reporting = false;
}

} // namespace kb::app
