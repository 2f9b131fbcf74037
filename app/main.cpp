#include <QApplication>
#include <QDir>
#include <filesystem>
#include <optional>
#include <string>

#include "frame/ui/main_window.h"
#include "frame/ui/qt_prompter.h"
#include "frame/ui/qt_shell.h"
#include "platform/paths.h"

namespace {

// The program folder: KB_PROGRAM_DIR when set (the demo installation);
// otherwise the current folder when it holds a firm list or a firm, else the
// folder of the program itself.
std::filesystem::path programFolder()
{
    const QString set = qEnvironmentVariable("KB_PROGRAM_DIR");
    if (!set.isEmpty())
        return std::filesystem::absolute(set.toStdString());
    const std::filesystem::path current = std::filesystem::current_path();
    if (kb::paths::findFile(current, "FCONFIG.DBF") || kb::paths::findFile(current, "ZDATA.DBC"))
        return current;
    return QCoreApplication::applicationDirPath().toStdString();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kbpayroll"));

    kb::frame::ui::StartOptions options;
    options.startDir = programFolder();
    options.installRoot = options.startDir;
    // The one optional argument; Qt's own have been taken out of the list.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        options.argument = args.at(1).toStdString();

    kb::frame::QtPrompter prompter;
    kb::frame::QtShell shell;
    kb::frame::ui::MainWindow window(prompter, shell, options);
    // Messages are centred on the main window once it exists.
    prompter = kb::frame::QtPrompter(&window);
    QObject::connect(&window, &kb::frame::ui::MainWindow::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!window.start())
        return 0;
    return app.exec();
}
