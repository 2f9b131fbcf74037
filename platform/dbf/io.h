#pragma once

// Every byte the table store reads or writes goes through these two small
// interfaces, so a test can hand a table a file that fails where it chooses.
// Failures are thrown as std::system_error; the table turns them into a
// DbfError that names the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace kb::dbf {

enum class LockType { Shared, Exclusive, Unlock };

class File {
public:
    virtual ~File() = default;

    // Up to `n` bytes at `offset`; fewer only where the file ends.
    virtual std::size_t read(std::uint64_t offset, void* buf, std::size_t n) = 0;
    // All `n` bytes or an exception (after which part of them may be written).
    virtual void write(std::uint64_t offset, const void* buf, std::size_t n) = 0;
    virtual std::uint64_t size() = 0;
    virtual void truncate(std::uint64_t size) = 0;
    virtual void sync() = 0;
    // A byte-range lock held by this open file, not by the process, so two
    // opens in one process contend like two users. Without `wait` it returns
    // false at once when another holder's lock is in the way.
    virtual bool lock(std::uint64_t offset, std::uint64_t length, LockType type, bool wait) = 0;
    // True while `path` still names this very file (it may have been renamed
    // over since it was opened).
    virtual bool isAt(const std::filesystem::path& path) = 0;
};

enum class OpenFor {
    Read,           // an existing file, read only
    ReadWrite,      // an existing file
    OpenOrCreate,   // read-write, made empty when missing
    CreateTruncate, // read-write, made empty whether or not it existed
};

class Io {
public:
    virtual ~Io() = default;
    virtual std::unique_ptr<File> open(const std::filesystem::path& path, OpenFor how) = 0;
    // With `replace` false the rename fails when `to` exists.
    virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) = 0;
    virtual void remove(const std::filesystem::path& path) = 0;
    // `from` copied to `to` (made, or emptied first) and the copy synced once.
    // This one reads and writes through open() in large blocks, so a test's
    // Io sees every write; the system's files copy inside the kernel.
    virtual void copy(const std::filesystem::path& from, const std::filesystem::path& to);
};

// The operating system's files, with open-file-description locks.
std::shared_ptr<Io> posixIo();

} // namespace kb::dbf
