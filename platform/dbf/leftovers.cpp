/*
 * Clears a folder of work files and extraction folders whose writer no longer appears to be
 * running. Each entry is matched by name against a few known patterns, then tested by the process
 * id in the name, by a lock attempt, or by the caller's word that it holds the firm. Whatever
 * fails a test stays in place, and the paths actually removed are returned.
 */
#include "platform/dbf/leftovers.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <string_view>
#include <system_error>

namespace kb::dbf {

namespace {

// Digits, then `sep`, then digits to the end: the pid before `sep`.
std::optional<long> pidThenCounter(std::string_view s, char sep)
{
    const auto at = s.find(sep);
    if (at == 0 || at == std::string_view::npos || at + 1 == s.size())
        return std::nullopt;
    // Checking every other character also rejects a second separator or a sign. "4120_3" yields
    // 4120.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != at && (s[i] < '0' || s[i] > '9'))
            return std::nullopt;
    long pid = 0;
    const auto r = std::from_chars(s.data(), s.data() + at, pid);
    if (r.ec != std::errc() || pid <= 0)
        return std::nullopt;
    return pid;
}

// The writer named by a leftover's name, or nothing for any other file.
std::optional<long> writerOf(std::string_view name)
{
    // A table's rewrite: <table>.~kb<pid>_<n>
    constexpr std::string_view TableMark = ".~kb";
    // The last mark counts, since the table's own name might contain one, and something must
    // precede it.
    if (const auto at = name.rfind(TableMark); at != std::string_view::npos && at > 0)
        return pidThenCounter(name.substr(at + TableMark.size()), '_');
    // A settings write: .<file>.tmp<pid>-<n>
    constexpr std::string_view SettingsMark = ".tmp";
    if (name.size() > 1 && name[0] == '.')
        if (const auto at = name.rfind(SettingsMark); at != std::string_view::npos && at > 1)
            return pidThenCounter(name.substr(at + SettingsMark.size()), '-');
    return std::nullopt;
}

// A restore's extraction folder: .kbrestore-<pid>-XXXXXX names its writer,
// .kbrestore-XXXXXX (an earlier release) none: 0.
std::optional<long> restoreFolderWriter(std::string_view name)
{
    constexpr std::string_view Mark = ".kbrestore-";
    // Searching backwards from position 0 can match only there, making this a prefix test.
    if (name.rfind(Mark, 0) != 0)
        return std::nullopt;
    const std::string_view rest = name.substr(Mark.size());
    // The six-character tail is split off at the last dash: ".kbrestore-812-a1B2c3" yields 812.
    // All text before that dash must be digits.
    const auto dash = rest.rfind('-');
    if (dash == std::string_view::npos)
        return rest.size() == 6 ? std::optional<long>(0) : std::nullopt;
    if (rest.size() - dash - 1 != 6)
        return std::nullopt;
    long pid = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (r.ec != std::errc() || r.ptr != rest.data() + dash || pid <= 0)
        return std::nullopt;
    return pid;
}

// An upgrade's work file: NAME.$RP or NAME.$CP.
bool upgradeWorkFile(std::string_view name)
{
    if (name.size() < 5)
        return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext == ".$RP" || ext == ".$CP" || ext == ".$rp" || ext == ".$cp";
}

bool processAlive(long pid)
{
    // Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// No one holds a lock anywhere on the file.
bool unlocked(Io& io, const std::filesystem::path& p)
{
    try {
        auto f = io.open(p, OpenFor::ReadWrite);
        // Zero length reaches to the end of the range, so locks far beyond the data count too. A
        // file that cannot be opened is treated as in use.
        return f->lock(0, 0, LockType::Exclusive, false);
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace

std::vector<std::filesystem::path> removeLeftovers(const std::filesystem::path& folder, std::shared_ptr<Io> io,
                                                   bool firmHeld)
{
    if (!io)
        io = posixIo();
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    // The error-code forms keep an unreadable folder from throwing; the walk just ends.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        const std::string name = p.filename().string();
        std::error_code fileEc;
        // A link to a folder is not followed into remove_all.
        if (it->is_directory(fileEc) && !it->is_symlink(fileEc)) {
            const auto writer = restoreFolderWriter(name);
            // Zero means the name gives no process to ask about, so only holding the firm permits
            // removal.
            if (!writer || (*writer == 0 && !firmHeld) || (*writer != 0 && processAlive(*writer)))
                continue;
            std::filesystem::remove_all(p, fileEc);
            if (!fileEc)
                removed.push_back(p);
            continue;
        }
        if (!it->is_regular_file(fileEc))
            continue;
        if (upgradeWorkFile(name)) {
            // These names carry no process id, so both the firm and a free lock are required.
            if (!firmHeld || !unlocked(*io, p))
                continue;
        } else if (const auto pid = writerOf(name); !pid || processAlive(*pid) || !unlocked(*io, p)) {
            // The name is tested first, so files that match no pattern are never opened or locked.
            continue;
        }
        try {
            io->remove(p);
            removed.push_back(p);
        } catch (const std::system_error&) {
            // Left for the next open.
        }
    }
    return removed;
}

} // namespace kb::dbf
