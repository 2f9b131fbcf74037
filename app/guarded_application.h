#pragma once

// The program's QApplication with the last guard: an exception that escapes
// the delivery of an event (a slot, an event handler, a queued call) and that
// no action caught is shown in a stop box titled "ГРЕШКА!", written to the
// log, and the event loop goes on. The actions themselves catch what the core
// throws (frame/ui/ui_action.h); this is for what they missed.

#include <QApplication>
#include <functional>
#include <string>

namespace kb::frame {
class Prompter;
}

namespace kb::app {

class GuardedApplication final : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    // Where the error is shown; not owned, null: logged only.
    void setPrompter(frame::Prompter* prompter) { m_prompter = prompter; }
    // Where the error is logged; the standard error stream when empty.
    void setLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const std::string& what, QObject* receiver, QEvent* event);

    frame::Prompter* m_prompter = nullptr;
    std::function<void(const std::string&)> m_log;
    bool m_reporting = false; // an error inside the box's own events is only logged
};

} // namespace kb::app
