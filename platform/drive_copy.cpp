/*
 * The default drive, answered by std::filesystem: the two queries use the error_code overloads and
 * turn a failure into nothing, copy uses the throwing overload, and one stateless object is shared
 * by the callers of fileSystemDrive.
 */
#include "platform/drive_copy.h"

namespace kb::drive {

std::optional<std::uintmax_t> DriveCopy::freeSpace(const std::filesystem::path& folder) const
{
    std::error_code ec;
    const std::filesystem::space_info s = std::filesystem::space(folder, ec);
    if (ec)
        return std::nullopt;
    // `available` is what an unprivileged process may use; it can be less than `free`.
    return s.available;
}

std::optional<std::uintmax_t> DriveCopy::fileSize(const std::filesystem::path& file) const
{
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(file, ec);
    if (ec)
        return std::nullopt;
    return n;
}

void DriveCopy::copy(const std::filesystem::path& source, const std::filesystem::path& target) const
{
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

const DriveCopy& fileSystemDrive()
{
    static const DriveCopy drive;
    return drive;
}

} // namespace kb::drive
