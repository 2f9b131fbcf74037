#pragma once

// The free space of a drive (or of the folder that stands for it) and the
// copy of a file onto it, as the offers to copy an agency file use them.
// The real one asks the file system; a caller with another medium may give
// its own.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kb::drive {

class DriveCopy {
public:
    virtual ~DriveCopy() = default;
    // The bytes free on the drive that holds `folder`; nothing when it
    // cannot be read.
    virtual std::optional<std::uintmax_t> freeSpace(const std::filesystem::path& folder) const;
    // The size of a file in bytes; nothing when it cannot be read.
    virtual std::optional<std::uintmax_t> fileSize(const std::filesystem::path& file) const;
    // Copies `source` over `target`. Throws std::filesystem::filesystem_error.
    virtual void copy(const std::filesystem::path& source, const std::filesystem::path& target) const;
};

// The file system's.
const DriveCopy& fileSystemDrive();

} // namespace kb::drive
