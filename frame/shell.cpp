/*
 * Forwards both open requests to the platform's shell functions and returns their results
 * unchanged.
 */
#include "frame/shell.h"

namespace kb::frame {

shell::Result PlatformShell::openPath(const std::filesystem::path& target)
{
    return shell::openPath(target);
}

shell::Result PlatformShell::openUrl(std::string_view url)
{
    return shell::openUrl(url);
}

} // namespace kb::frame
