// The updater: upgrades the data of every firm of the installation, then
// makes sure of the run-time installer. The one optional argument is the
// installation folder.

#include <QApplication>
#include <QEventLoop>

#include <filesystem>

#include "frame/ui/qt_prompter.h"
#include "monthcycle/akt_pera.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/runtime_installer.h"
#include "monthcycle/ui/upgrade_window.h"
#include "personnel/unit_keys.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kb::monthcycle::lFirst = true;
    std::error_code ec;
    if (argc > 1)
        std::filesystem::current_path(argv[1], ec);
    const std::filesystem::path install = std::filesystem::current_path(ec);
    kb::frame::QtPrompter prompter;

    kb::monthcycle::AktPeraArgs args;
    args.installFolder = install;
    args.prompter = &prompter;
    args.updKey = [](const std::filesystem::path& firm) { kb::personnel::upd_Key(firm); };
    // A firm left by an interrupted closing or restore is put back first:
    // its next opening would otherwise put the old files back over the
    // upgrade (and its upgrade markers with them).
    args.beforeFirm = [&prompter](const std::filesystem::path& firm) {
        return kb::monthcycle::repairInterruptedRunHeld(firm, prompter);
    };
    {
        kb::monthcycle::UpgradeWindow window(args);
        QEventLoop loop;
        window.finished = [&loop] { loop.quit(); };
        window.show();
        if (!window.done())
            loop.exec();
        window.close();
    }
    kb::monthcycle::ensureRuntimeInstaller(install, kb::monthcycle::RuntimeSettings::read(install), prompter);
    return 0;
}
