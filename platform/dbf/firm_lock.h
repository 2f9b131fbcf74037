#pragma once

// The lock of a firm folder: every working session holds it shared; archive,
// restore, month closing and upgrades hold it exclusive for their whole run.
// It is a byte-range lock on a lock file in the folder, owned by the open
// file, so two sessions in one process contend like two users. Nothing waits:
// an attempt that conflicts fails at once.

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/dbf/io.h"

namespace kb::dbf {

class FirmLock {
public:
    enum class Mode { Shared, Exclusive };

    static constexpr const char* FileName = "KBFIRM.LCK";

    // Throws DbfError when another holder's lock conflicts with `mode`.
    FirmLock(const std::filesystem::path& folder, Mode mode, std::shared_ptr<Io> io = {});
    // As the constructor, but nothing instead of the error when held by another.
    static std::optional<FirmLock> tryAcquire(const std::filesystem::path& folder, Mode mode,
                                              std::shared_ptr<Io> io = {});

    FirmLock(FirmLock&&) noexcept;
    FirmLock& operator=(FirmLock&&) noexcept;
    ~FirmLock();

    Mode mode() const { return m_mode; }
    const std::filesystem::path& folder() const { return m_folder; }

    // A session that holds the firm shared takes it alone for an operation:
    // true when no other session holds it; otherwise it stays shared.
    bool tryExclusive();
    // Back to shared after the operation.
    void toShared();
    void release();

private:
    FirmLock() = default;
    bool acquire(Mode mode);

    std::filesystem::path m_folder;
    std::shared_ptr<Io> m_io;
    std::unique_ptr<File> m_file;
    Mode m_mode = Mode::Shared;
};

// Whether the byte-range locks of the file system under `folder` keep two
// processes apart: a scratch file in the folder is locked here and a second
// process tries the same lock, which must fail. False where the lock itself
// fails (an NFSv3 mount without its lock service) or the second process gets
// it too. A folder where no scratch file can be made counts as true: there is
// nothing the check can tell, and nothing is written there either.
bool locksExclude(const std::filesystem::path& folder);

} // namespace kb::dbf
