/*
 * Checks each target first, then either logs it or returns the failure set by the test; a target
 * that fails its check comes back with that check's own result.
 */
#include "tests/support/recording_shell.h"

namespace kb::test {

shell::Result RecordingShell::record(Opened::Kind kind, std::string target)
{
    // Returns before the log is touched, and stays in force for later calls.
    if (m_failure)
        return shell::Result{false, *m_failure};
    m_opened.push_back(Opened{kind, std::move(target)});
    return shell::Result{true, {}};
}

shell::Result RecordingShell::openPath(const std::filesystem::path& target)
{
    shell::Result check = shell::checkPath(target);
    if (!check.ok)
        return check;
    return record(Opened::Kind::Path, target.string());
}

shell::Result RecordingShell::openUrl(std::string_view url)
{
    shell::Result check = shell::checkUrl(url);
    if (!check.ok)
        return check;
    return record(Opened::Kind::Url, std::string(url));
}

} // namespace kb::test
