/*
 * Gathers what the program needs before its main window exists and takes it apart in the reverse
 * order. The folder and the command line become the start options. The constructor runs the online
 * services on them, and the answer decides whether help links are made and how F1 is bound; only
 * then is the window built. The window is handed the prompter, the shell and the credential store,
 * so it has to go before them.
 */
#include "app/program.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "frame/ui/keychain_store.h"
#include "monthcycle/online.h"
#include "monthcycle/ui/help_run.h"
#include "platform/paths.h"

namespace kb::app {

std::filesystem::path programFolder()
{
    const QString set = qEnvironmentVariable("KB_PROGRAM_DIR");
    // A relative path is resolved against the current folder here, so a later change of folder
    // does not move it.
    if (!set.isEmpty())
        return std::filesystem::absolute(set.toStdString());
    const std::filesystem::path current = std::filesystem::current_path();
    if (paths::findFile(current, "FCONFIG.DBF") || paths::findFile(current, "ZDATA.DBC"))
        return current;
    return QCoreApplication::applicationDirPath().toStdString();
}

bool loadQtTranslation(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app); // owned by the application
    if (!translator->load(QLocale(QLocale::Bulgarian, QLocale::Bulgaria), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application would otherwise keep the useless translator as its child until it ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

app::StartOptions startOptions(const std::filesystem::path& folder, const QStringList& arguments)
{
    app::StartOptions options;
    options.startDir = folder;
    options.installRoot = folder;
    // Entry 0 is the program's own name; arguments after the second entry are ignored.
    if (arguments.size() > 1)
        options.argument = arguments.at(1).toStdString();
    return options;
}

Program::Program(const app::StartOptions& options, std::filesystem::path helpTable)
    : m_credentials(frame::ui::makeCredentialStore())
{
    if (helpTable.empty())
        helpTable = monthcycle::helpTablePath(QCoreApplication::applicationDirPath().toStdString(),
                                              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
    const monthcycle::OnlineSettings online = monthcycle::OnlineSettings::read(options.startDir);
    monthcycle::OnlineServices services(options.startDir, helpTable, online, m_prompter);
    app::StartOptions opts = options;
    // Must come before the window is built, because the window receives the answer in `opts`.
    opts.onlineHelp = services.start();
    if (opts.onlineHelp) {
        m_help = std::make_unique<monthcycle::HelpLinks>(helpTable, online.siteUrl);
        monthcycle::ui::setOnlineHelp(m_help.get(), &m_shell);
    }
    monthcycle::ui::ON_KEY_LABEL_F1(opts.onlineHelp);
    m_window = std::make_unique<app::MainWindow>(m_prompter, m_shell, opts);
    // Before the first start-up, so the parameter object finds the passwords.
    m_window->zformc().credentials = m_credentials.get();
}

Program::~Program()
{
    m_window.reset();
    // The links are unregistered before the m_help member is destroyed, so the toolbar code holds
    // no dangling pointer.
    if (m_help) {
        monthcycle::ui::ON_KEY_LABEL_F1(false);
        monthcycle::ui::setOnlineHelp(nullptr, nullptr);
    }
}

} // namespace kb::app
