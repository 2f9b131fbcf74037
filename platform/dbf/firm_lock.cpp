/*
 * Takes, converts and drops a one-byte lock on a file in the firm's folder, and tests whether such
 * locks work there at all. The constructor and tryAcquire both go through acquire; the first turns
 * a conflict into a DbfError, the second into an empty optional. tryExclusive and toShared convert
 * the lock already held, and throw once release has dropped the file. locksExclude stands apart,
 * with raw system calls on a scratch file.
 */
#include "platform/dbf/firm_lock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/dbf/dbf_error.h"

namespace kb::dbf {

namespace {

constexpr std::uint64_t LockByte = 0;

std::string refusal(const std::filesystem::path& folder, FirmLock::Mode mode)
{
    if (mode == FirmLock::Mode::Exclusive)
        return "С данните на фирмата в папка " + folder.string() + " работи друг потребител.";
    return "Данните на фирмата в папка " + folder.string() +
           " се обработват от друг потребител (архив, възстановяване, приключване на месеца или обновяване).";
}

} // namespace

// m_file is opened once and kept, so a later call converts the lock this object owns instead of
// competing with it through a second open file. m_mode changes only on success: a refused upgrade
// leaves the shared lock in force and m_mode at Shared.
bool FirmLock::acquire(Mode mode)
{
    const auto path = m_folder / FileName;
    try {
        if (!m_file)
            m_file = m_io->open(path, OpenFor::OpenOrCreate);
        const bool ok = m_file->lock(LockByte, 1, mode == Mode::Exclusive ? LockType::Exclusive : LockType::Shared, false);
        if (ok)
            m_mode = mode;
        return ok;
    } catch (const std::system_error& e) {
        // Only real failures arrive here, such as a folder that cannot be written; a conflict is
        // the false returned above.
        throw DbfError("Папката на фирмата " + m_folder.string() + " не може да бъде заключена: " +
                       describeSystemError(e.code()) + ".");
    }
}

FirmLock::FirmLock(const std::filesystem::path& folder, Mode mode, std::shared_ptr<Io> io)
    : m_folder(folder), m_io(io ? std::move(io) : posixIo())
{
    if (!acquire(mode))
        throw DbfError(refusal(m_folder, mode), DbfError::Kind::HeldByAnother);
}

std::optional<FirmLock> FirmLock::tryAcquire(const std::filesystem::path& folder, Mode mode, std::shared_ptr<Io> io)
{
    FirmLock lock;
    lock.m_folder = folder;
    lock.m_io = io ? std::move(io) : posixIo();
    if (!lock.acquire(mode))
        return std::nullopt;
    return lock;
}

FirmLock::FirmLock(FirmLock&&) noexcept = default;
FirmLock& FirmLock::operator=(FirmLock&&) noexcept = default;
FirmLock::~FirmLock() = default;

bool FirmLock::tryExclusive()
{
    if (!m_file)
        throw DbfError("Заключването на фирмата в папка " + m_folder.string() + " е освободено.");
    // Converting this file's own lock: only other holders are in the way.
    return m_mode == Mode::Exclusive || acquire(Mode::Exclusive);
}

void FirmLock::toShared()
{
    if (!m_file)
        throw DbfError("Заключването на фирмата в папка " + m_folder.string() + " е освободено.");
    if (m_mode == Mode::Shared)
        return;
    if (!acquire(Mode::Shared))
        throw DbfError(refusal(m_folder, Mode::Shared), DbfError::Kind::HeldByAnother);
}

void FirmLock::release()
{
    // Closing the file drops the lock with it, and the null pointer is what tryExclusive and
    // toShared test for.
    m_file.reset();
}

bool locksExclude(const std::filesystem::path& folder)
{
    const std::filesystem::path scratch = folder / (".kblockcheck-" + std::to_string(::getpid()));
    const int fd = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    struct flock held{};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    held.l_start = 0;
    held.l_len = 1;
    bool excludes = ::fcntl(fd, F_OFD_SETLK, &held) == 0;
    if (excludes) {
        // The child only opens, locks and exits: safe after a fork in a
        // program with threads.
        const pid_t child = ::fork();
        // The child must open the file anew: the inherited fd shares the parent's lock and would
        // meet no conflict.
        if (child == 0) {
            const int other = ::open(scratch.c_str(), O_RDWR | O_CLOEXEC);
            struct flock tried{};
            tried.l_type = F_WRLCK;
            tried.l_whence = SEEK_SET;
            tried.l_start = 0;
            tried.l_len = 1;
            ::_exit(other >= 0 && ::fcntl(other, F_SETLK, &tried) == 0 ? 1 : 0);
        }
        int status = 0;
        // The child exits with 1 only when it got the lock, so 0 means it was kept out. A failed
        // fork, or a child ended by a signal, counts as no exclusion.
        excludes = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::close(fd);
    ::unlink(scratch.c_str());
    return excludes;
}

} // namespace kb::dbf
