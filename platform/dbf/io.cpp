/*
 * Implements file access over POSIX calls, with failures thrown as std::system_error carrying
 * errno. posixIo hands out one shared PosixIo, whose open yields a PosixFile that owns its
 * descriptor until destroyed. Reads and writes name their offset, so they neither use nor move the
 * descriptor's own position; only the fallbacks of PosixIo::copy depend on that position. Calls
 * that a signal may interrupt are repeated on EINTR. The generic Io::copy at the end needs nothing
 * but open and the File methods.
 */
#include "platform/dbf/io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kb::dbf {

namespace {

[[noreturn]] void throwErrno(int err)
{
    throw std::system_error(err, std::generic_category());
}

constexpr std::size_t CopyBlock = 1 << 20;

class PosixFile final : public File {
public:
    explicit PosixFile(int fd) : m_fd(fd) {}
    int fd() const { return m_fd; }
    // Closing also releases the locks taken through this descriptor, as they belong to the open
    // file. Copying is deleted because two owners would close the same number twice.
    ~PosixFile() override { ::close(m_fd); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // Returns fewer than n bytes only at the end of the file. Asking for 100 bytes at offset 950
    // of a 1000-byte file gets 50, then 0 from the next pread, and returns 50.
    std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override
    {
        auto* p = static_cast<char*>(buf);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(m_fd, p + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                throwErrno(errno);
            }
            if (r == 0)
                break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

    void write(std::uint64_t offset, const void* buf, std::size_t n) override
    {
        const auto* p = static_cast<const char*>(buf);
        std::size_t done = 0;
        while (done < n) {
            // The kernel may take only part of the data, so both the pointer and the offset move
            // on by what is done.
            const ssize_t r = ::pwrite(m_fd, p + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                throwErrno(errno);
            }
            done += static_cast<std::size_t>(r);
        }
    }

    std::uint64_t size() override
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            throwErrno(errno);
        return static_cast<std::uint64_t>(st.st_size);
    }

    void truncate(std::uint64_t size) override
    {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
            throwErrno(errno);
    }

    void sync() override
    {
        if (::fsync(m_fd) != 0)
            throwErrno(errno);
    }

    // False means one thing only: another holder conflicts and wait is false. Any other failure
    // throws. A lock on a range this open file already holds converts it in place, which is how a
    // caller moves between shared and exclusive.
    bool lock(std::uint64_t offset, std::uint64_t length, LockType type, bool wait) override
    {
        struct flock fl {};
        fl.l_type = type == LockType::Shared ? F_RDLCK : type == LockType::Exclusive ? F_WRLCK : F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(offset);
        fl.l_len = static_cast<off_t>(length);
        fl.l_pid = 0; // required by open-file-description locks
        for (;;) {
            if (::fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (!wait && (errno == EAGAIN || errno == EACCES))
                return false;
            throwErrno(errno);
        }
    }

    // Compares device and inode, not names, so it turns false when the path has been renamed away
    // or another file put in its place, even though this descriptor still works. A path that
    // cannot be examined also gives false.
    bool isAt(const std::filesystem::path& path) override
    {
        struct stat mine {};
        struct stat there {};
        if (::fstat(m_fd, &mine) != 0)
            throwErrno(errno);
        if (::stat(path.c_str(), &there) != 0)
            return false;
        return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
    }

private:
    int m_fd;
};

class PosixIo final : public Io {
public:
    std::unique_ptr<File> open(const std::filesystem::path& path, OpenFor how) override
    {
        int flags = O_CLOEXEC;
        switch (how) {
        case OpenFor::Read: flags |= O_RDONLY; break;
        case OpenFor::ReadWrite: flags |= O_RDWR; break;
        case OpenFor::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
        case OpenFor::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            throwErrno(errno);
        // A directory opens without error for reading, so it is refused here rather than at the
        // first read.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            throwErrno(EISDIR);
        }
        return std::make_unique<PosixFile>(fd);
    }

    void rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override
    {
        // Without replace, the kernel checks for an existing target and renames in one step,
        // failing with EEXIST. A separate check beforehand would leave a gap in which another
        // process could create the target.
        const int r = replace ? ::rename(from.c_str(), to.c_str())
                              : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (r != 0)
            throwErrno(errno);
    }

    void remove(const std::filesystem::path& path) override
    {
        // A file already absent counts as removed.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throwErrno(errno);
    }

    // A clone sharing the blocks where the file system has one, else the
    // kernel's copy between the files, else reads and writes.
    void copy(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        const auto in = open(from, OpenFor::Read);
        const auto out = open(to, OpenFor::CreateTruncate);
        const int src = static_cast<PosixFile&>(*in).fd();
        const int dst = static_cast<PosixFile&>(*out).fd();
        // The order goes from cheapest to most general. copyInKernel returns false only before any
        // byte has moved, so both descriptors still stand at 0 and copyByBlocks starts from the
        // beginning.
        if (::ioctl(dst, FICLONE, src) != 0 && !copyInKernel(src, dst))
            copyByBlocks(src, dst);
        out->sync();
    }

private:
    // False, with nothing copied, where the kernel cannot copy between the two.
    static bool copyInKernel(int src, int dst)
    {
        bool copied = false;
        for (;;) {
            // Null offsets make the call use and advance the descriptors' own positions, so each
            // round continues where the last ended, by at most 64 MiB.
            const ssize_t n = ::copy_file_range(src, nullptr, dst, nullptr, CopyBlock * 64, 0);
            if (n > 0) {
                copied = true;
                continue;
            }
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            // These errors mean the method is unsupported for this pair of files, but only while
            // nothing is copied. After the first bytes they are thrown like any other, since a
            // fallback would no longer start from an untouched state.
            if (!copied && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                return false;
            throwErrno(errno);
        }
    }

    static void copyByBlocks(int src, int dst)
    {
        std::string buf(CopyBlock, '\0');
        for (;;) {
            const ssize_t n = ::read(src, buf.data(), buf.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwErrno(errno);
            if (n == 0)
                return;
            // write may accept less than it was given; the rest of the block must go out before
            // the next read overwrites the buffer.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(dst, buf.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    throwErrno(errno);
                done += w;
            }
        }
    }
};

} // namespace

void Io::copy(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const auto in = open(from, OpenFor::Read);
    const auto out = open(to, OpenFor::CreateTruncate);
    std::string buf(CopyBlock, '\0');
    for (std::uint64_t offset = 0;;) {
        const std::size_t n = in->read(offset, buf.data(), buf.size());
        if (n > 0)
            out->write(offset, buf.data(), n);
        offset += n;
        // File::read comes back short only at the end, so a short block is the last. A file of 2.5
        // MiB takes three reads; one of exactly 2 MiB also takes three, the last returning 0 and
        // writing nothing.
        if (n < buf.size())
            break;
    }
    // Syncing before returning means that a failure to reach the disk is thrown to the caller
    // instead of being lost when the file closes.
    out->sync();
}

std::shared_ptr<Io> posixIo()
{
    // Created on the first call, which the language makes safe between threads, and shared by all
    // callers afterwards.
    static const std::shared_ptr<Io> io = std::make_shared<PosixIo>();
    return io;
}

} // namespace kb::dbf
