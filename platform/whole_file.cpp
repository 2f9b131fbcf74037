/*
 * Writes a string to disk through a temporary sibling file and one final rename, unlinking the
 * temporary when a step fails.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace kb {

bool writeFileWhole(const std::filesystem::path& target, const std::string& bytes)
{
    const std::filesystem::path tmp = target.parent_path() / ("~" + target.filename().string() + ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    // write may take fewer bytes than offered, so the loop resumes at off.
    for (std::size_t off = 0; ok && off < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n <= 0)
            ok = false;
        else
            off += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, so the descriptor is not leaked.
    ok = (::close(fd) == 0) && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(tmp, target, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(tmp, ec);
    return ok;
}

} // namespace kb
