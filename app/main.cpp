/*
 * Builds the application, then the program, and runs the event loop only if the program starts;
 * otherwise the process exits with code 0.
 */
#include "app/guarded_application.h"
#include "app/program.h"

int main(int argc, char* argv[])
{
    kb::app::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kbpayroll"));
    kb::app::loadQtTranslation(app);
    kb::app::Program program(kb::app::startOptions(kb::app::programFolder(), QCoreApplication::arguments()));
    // Queued, so the quit runs from the event loop, after the emitting call has returned.
    QObject::connect(&program.window(), &kb::app::MainWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app.setPrompter(&program.prompter());
    const int code = program.start() ? app.exec() : 0;
    app.setPrompter(nullptr); // the program's Prompter goes first
    return code;
}
