#include <QApplication>

#include "app/program.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kbpayroll"));
    kb::app::Program program(kb::app::startOptions(kb::app::programFolder(), QCoreApplication::arguments()));
    QObject::connect(&program.window(), &kb::frame::ui::MainWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!program.start())
        return 0;
    return app.exec();
}
