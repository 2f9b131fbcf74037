/*
 * Opens a path or a web address with the system's own application once the matching shell check
 * has passed; a refusal from the check or the system comes back as a Result.
 */
#include "frame/ui/qt_shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace kb::frame {

shell::Result QtShell::openPath(const std::filesystem::path& target)
{
    shell::Result check = shell::checkPath(target);
    if (!check.ok)
        return check;
    std::error_code ec;
    // Made absolute because a file URL needs a full path.
    const std::string absolute = std::filesystem::absolute(target, ec).string();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(absolute))))
        return shell::Result{false, shell::cannotOpenMessage(absolute)};
    return shell::Result{true, {}};
}

shell::Result QtShell::openUrl(std::string_view url)
{
    shell::Result check = shell::checkUrl(url);
    if (!check.ok)
        return check;
    // StrictMode leaves a malformed address invalid instead of repairing it.
    const QUrl qurl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!qurl.isValid() || !QDesktopServices::openUrl(qurl))
        return shell::Result{false, shell::cannotOpenMessage(url)};
    return shell::Result{true, {}};
}

} // namespace kb::frame
