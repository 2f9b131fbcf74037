#pragma once

// The program as main() runs it: the program folder, the start options from
// the command line, the Qt Prompter and Shell, and the main window. The
// end-to-end test runs the same object.

#include <QCoreApplication>
#include <QStringList>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "monthcycle/help.h"
#include "frame/ui/qt_prompter.h"
#include "frame/ui/qt_shell.h"
#include "platform/credentials.h"

namespace kb::app {

// The program folder: KB_PROGRAM_DIR when set (the demo installation);
// otherwise the current folder when it holds a firm list or a firm, else the
// folder of the program itself.
std::filesystem::path programFolder();

// The start options: the program folder is the start folder and the
// installation root; the one optional argument is the first after the
// program's name (Qt's own are taken out by QApplication).
app::StartOptions startOptions(const std::filesystem::path& folder, const QStringList& arguments);

// Qt's own Bulgarian texts (the file and folder choosers, the edit boxes'
// menus, the print dialog): qtbase_bg.qm of Qt's translations folder,
// installed on the application. False when the file is not there; the
// program then goes on with Qt's English.
bool loadQtTranslation(QCoreApplication& app);

class Program {
public:
    // The online services run first (the probe, the updater refresh, the
    // news); online, the toolbar gets its help button and F1 its binding.
    // `helpTable` is the help link table; empty: Hlp\<program file>_HTML.DBF
    // beside the running program file.
    explicit Program(const app::StartOptions& options, std::filesystem::path helpTable = {});
    ~Program();

    // The start-up and the first activation; false when the program ends at once.
    bool start() { return m_window->start(); }
    app::MainWindow& window() { return *m_window; }
    frame::Prompter& prompter() { return m_prompter; }

private:
    frame::QtPrompter m_prompter; // message boxes centred on the screen
    frame::QtShell m_shell;
    // The firm's mail and document passwords: the desktop's store, or the
    // encrypted file when the desktop has none. Outlives the window.
    std::unique_ptr<platform::CredentialStore> m_credentials;
    std::unique_ptr<monthcycle::HelpLinks> m_help;
    std::unique_ptr<app::MainWindow> m_window;
};

} // namespace kb::app
