#include "app/program.h"

#include <QCoreApplication>

#include "frame/ui/keychain_store.h"
#include "platform/paths.h"

namespace kb::app {

std::filesystem::path programFolder()
{
    const QString set = qEnvironmentVariable("KB_PROGRAM_DIR");
    if (!set.isEmpty())
        return std::filesystem::absolute(set.toStdString());
    const std::filesystem::path current = std::filesystem::current_path();
    if (paths::findFile(current, "FCONFIG.DBF") || paths::findFile(current, "ZDATA.DBC"))
        return current;
    return QCoreApplication::applicationDirPath().toStdString();
}

app::StartOptions startOptions(const std::filesystem::path& folder, const QStringList& arguments)
{
    app::StartOptions options;
    options.startDir = folder;
    options.installRoot = folder;
    if (arguments.size() > 1)
        options.argument = arguments.at(1).toStdString();
    return options;
}

Program::Program(const app::StartOptions& options)
    : m_credentials(frame::ui::makeCredentialStore())
    , m_window(std::make_unique<app::MainWindow>(m_prompter, m_shell, options))
{
    // Before the first start-up, so the parameter object finds the passwords.
    m_window->zformc().credentials = m_credentials.get();
}

} // namespace kb::app
