#include <QApplication>
#include <QDir>

#include "frame/ui/main_window.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The installation folder: KB_PROGRAM_DIR when set (the demo installation),
    // otherwise the folder of the program itself.
    QString folder = qEnvironmentVariable("KB_PROGRAM_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    kb::frame::ui::MainWindow window(QDir(folder).absolutePath());
    window.resize(762, 460);
    window.show();
    return app.exec();
}
