/*
 * Makes a run over a firm folder reversible. CloseBackup::take copies the folder's files and then
 * writes a marker listing them; finish erases the marker, so a marker found later means the run
 * did not end. recoverClose puts the listed files back, deletes the others and erases the marker
 * after that, so a recovery that breaks off can start again from the same backup.
 * repairInterruptedClose takes the firm lock first, whereas repairInterruptedRunHeld relies on its
 * caller holding it. installCloseRecovery registers the repair as the check made when a firm is
 * opened.
 */
#include "monthcycle/close_recovery.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MarkerHeader = "KBCLOSE 1";
constexpr std::string_view MarkerTemp = "PRIKMES.KBM.tmp";
// Suffix of a file being put back, until it is renamed over the real one. One left by a broken
// recovery is in no list, so the next recovery deletes it.
constexpr std::string_view RestoreSuffix = ".kbrec";

std::shared_ptr<dbf::Io> ioOr(std::shared_ptr<dbf::Io> io)
{
    return io ? std::move(io) : dbf::posixIo();
}

// Writes `content` as `name` in `folder`: under a temporary name, synced,
// then renamed over.
void writeWhole(dbf::Io& io, const fs::path& folder, std::string_view name, std::string_view tempName,
                const std::string& content)
{
    const fs::path temp = folder / fs::path(std::string(tempName));
    {
        auto out = io.open(temp, dbf::OpenFor::CreateTruncate);
        if (!content.empty())
            out->write(0, content.data(), content.size());
        // Synced before the rename, so that the final name does not come to stand for content that
        // has not reached the disk.
        out->sync();
    }
    io.rename(temp, folder / fs::path(std::string(name)), true);
}

// Files that are neither backed up nor deleted as strays: the lock file belongs to whoever holds
// the firm, and the marker has to outlast the recovery's deletions. Case is ignored.
bool skipped(const std::string& name)
{
    const std::string up = text::toUpper(name);
    return up == text::toUpper(std::string(dbf::FirmLock::FileName)) ||
           up == text::toUpper(std::string(CloseMarkerFile)) || up == text::toUpper(std::string(MarkerTemp));
}

struct Marker {
    GuardedRun run = GuardedRun::Close;
    std::string backup; // relative to the firm folder, '/'-separated
    std::vector<std::string> files;
    std::vector<std::string> created;
};

constexpr std::string_view RestoreRun = "restore";
constexpr std::string_view EuroRun = "euro";

// What the user is told of an interrupted run, in the words of the run.
struct RunTexts {
    std::string_view interrupted, inUse, notRecovered;
};
RunTexts textsOf(std::optional<GuardedRun> run)
{
    // A marker that could not be read gives no run and gets the closing's wording.
    switch (run.value_or(GuardedRun::Close)) {
    case GuardedRun::Restore: return {MsgRestoreInterrupted, MsgRestoreRecoveryInUse, MsgRestoreNotRecovered};
    case GuardedRun::Euro: return {MsgEuroInterrupted, MsgEuroRecoveryInUse, MsgEuroNotRecovered};
    case GuardedRun::Close: break;
    }
    return {MsgCloseInterrupted, MsgCloseRecoveryInUse, MsgCloseNotRecovered};
}

// A restore's marker reads, one item per line: "KBCLOSE 1", "K restore", "B BackUp/X", "F A.DBF",
// "C B.DBF". After the header, readMarker accepts the lines in any order.
std::string render(const Marker& m)
{
    std::string s(MarkerHeader);
    // A closing's marker has no K line, as markers had before there were other runs.
    if (m.run != GuardedRun::Close)
        s += "\nK " + std::string(m.run == GuardedRun::Restore ? RestoreRun : EuroRun);
    s += "\nB " + m.backup + "\n";
    for (const auto& f : m.files)
        s += "F " + f + "\n";
    for (const auto& c : m.created)
        s += "C " + c + "\n";
    return s;
}

// Returns nothing when the marker can't be opened and throws when it is damaged, so a caller can
// tell "no interrupted run" from "a run that can't be undone".
std::optional<Marker> readMarker(const fs::path& firmFolder)
{
    std::ifstream in(firmFolder / fs::path(std::string(CloseMarkerFile)), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    if (!std::getline(in, line) || line != MarkerHeader)
        throw std::runtime_error("Белегът на прекъснатото приключване " + std::string(CloseMarkerFile) +
                                 " е повреден.");
    Marker m;
    while (std::getline(in, line)) {
        // Lines too short or without a space in second place are passed over, not treated as
        // damage.
        if (line.size() < 3 || line[1] != ' ')
            continue;
        const std::string value = line.substr(2);
        // A name never leads out of the firm folder or its backup.
        if (value.find("..") != std::string::npos || value.find('\\') != std::string::npos ||
            (line[0] != 'B' && value.find('/') != std::string::npos) || value.empty())
            throw std::runtime_error("Белегът на прекъснатото приключване " + std::string(CloseMarkerFile) +
                                     " е повреден.");
        switch (line[0]) {
        case 'B': m.backup = value; break;
        case 'F': m.files.push_back(value); break;
        case 'C': m.created.push_back(value); break;
        case 'K':
            // An unknown run name counts as a closing.
            m.run = value == RestoreRun ? GuardedRun::Restore : value == EuroRun ? GuardedRun::Euro : GuardedRun::Close;
            break;
        default: break;
        }
    }
    if (m.backup.empty())
        throw std::runtime_error("Белегът на прекъснатото приключване " + std::string(CloseMarkerFile) +
                                 " е повреден.");
    return m;
}

} // namespace

std::string closeBackupFolder(int year, int month)
{
    char buf[32];
    // March 2024 gives BackUp/Prik_202403. pruneCloseBackups recognises its folders by this shape,
    // so the two must change together.
    std::snprintf(buf, sizeof buf, "BackUp/Prik_%04d%02d", year, month);
    return buf;
}

CloseBackup CloseBackup::take(const fs::path& firmFolder, int year, int month,
                              const std::vector<std::string>& mayCreate, std::shared_ptr<dbf::Io> io)
{
    return take(firmFolder, GuardedRun::Close, closeBackupFolder(year, month), mayCreate, std::move(io));
}

CloseBackup CloseBackup::take(const fs::path& firmFolder, GuardedRun run, std::string_view backupFolder,
                              const std::vector<std::string>& mayCreate, std::shared_ptr<dbf::Io> io)
{
    CloseBackup b;
    b.m_io = ioOr(std::move(io));
    b.m_firm = firmFolder;
    Marker marker;
    marker.run = run;
    marker.backup = std::string(backupFolder);
    b.m_backup = firmFolder / fs::path(marker.backup);
    // An existing folder is accepted. Files left in it by an earlier run are not restored unless
    // this run's marker lists them too.
    fs::create_directories(b.m_backup);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(firmFolder)) {
        // Leaving out subfolders also keeps the backup, which lies below the firm folder, from
        // being copied into itself.
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        if (!skipped(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        b.m_io->copy(firmFolder / name, b.m_backup / name);

    auto present = [&](const std::string& name) {
        const std::string up = text::toUpper(name);
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text::toUpper(n) == up; });
    };
    marker.files = names;
    for (const auto& c : mayCreate)
        if (!present(c))
            marker.created.push_back(c);
    // The marker comes after all the copies: if one fails, the exception leaves before this point
    // and no marker refers to an incomplete backup.
    writeWhole(*b.m_io, firmFolder, CloseMarkerFile, MarkerTemp, render(marker));
    b.m_files = std::move(names);
    return b;
}

void CloseBackup::finish()
{
    // This ends the chance of a rollback: without the marker no recovery starts. The backup folder
    // itself stays.
    m_io->remove(m_firm / fs::path(std::string(CloseMarkerFile)));
}

bool closeInterrupted(const fs::path& firmFolder)
{
    std::error_code ec;
    return fs::exists(firmFolder / fs::path(std::string(CloseMarkerFile)), ec);
}

void recoverClose(const fs::path& firmFolder, std::shared_ptr<dbf::Io> io)
{
    io = ioOr(std::move(io));
    const auto marker = readMarker(firmFolder);
    if (!marker)
        return;
    const fs::path backup = firmFolder / fs::path(marker->backup);
    for (const auto& name : marker->files) {
        const fs::path from = backup / name;
        // A missing copy stops the recovery before any stray is deleted and with the marker still
        // in place, so it can be tried again.
        if (!fs::is_regular_file(from))
            throw std::runtime_error("Липсва копието " + from.string() + " на файл от преди приключването.");
        // Copied beside the target and then renamed, so an interruption in the copying doesn't
        // leave a half-written file under the real name.
        const fs::path temp = firmFolder / (name + std::string(RestoreSuffix));
        io->copy(from, temp);
        io->rename(temp, firmFolder / name, true);
    }
    // The backup lists every file that was there: any other was made by the
    // run, whether its marker names it (the C lines) or not (a step that
    // writes a file no one listed), and goes. Only the exact names listed
    // stay: a file the run wrote under another spelling of a listed name
    // goes too.
    const std::set<std::string> kept(marker->files.begin(), marker->files.end());
    // Collected first and removed afterwards, so the folder doesn't change while it is being
    // listed.
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(firmFolder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !kept.contains(name) && !skipped(name))
            doomed.push_back(entry.path());
    }
    for (const auto& path : doomed)
        io->remove(path);
    // Erased only when the files are all back; any earlier, an interruption would leave a mixed
    // folder with nothing to show it.
    io->remove(firmFolder / fs::path(std::string(CloseMarkerFile)));
    // The restore's copy goes after the marker, when no recovery can ask for it. If the program
    // dies between the two, repairInterruptedClose clears the copy later.
    if (marker->run == GuardedRun::Restore)
        removeRestoreCopy(firmFolder);
}

void removeRestoreCopy(const fs::path& firmFolder)
{
    std::error_code ec;
    // Errors are ignored; repairInterruptedClose tries again when it finds the folder without a
    // marker.
    fs::remove_all(firmFolder / fs::path(std::string(RestoreBackupFolder)), ec);
}

std::optional<GuardedRun> interruptedRun(const fs::path& firmFolder)
{
    // A damaged marker is not reported here, since the result only chooses the wording;
    // recoverClose reads the marker again and throws.
    try {
        if (const auto m = readMarker(firmFolder))
            return m->run;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void pruneCloseBackups(const fs::path& firmFolder, int year, int month)
{
    const fs::path made = firmFolder / fs::path(closeBackupFolder(year, month));
    const fs::path parent = made.parent_path();
    // The other closings' copies, the newest first.
    std::vector<std::pair<fs::file_time_type, fs::path>> others;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(parent, ec)) {
        const std::string name = e.path().filename().string();
        // Only folders named Prik_ plus six digits (11 characters) qualify, so other backups under
        // the same parent stay, as does the one just made.
        if (!e.is_directory() || e.path().filename() == made.filename() || name.size() != 11 ||
            text::toUpper(name.substr(0, 5)) != "PRIK_" ||
            name.find_first_not_of("0123456789", 5) != std::string::npos)
            continue;
        others.emplace_back(fs::last_write_time(e.path(), ec), e.path());
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Starts at 1 to keep the newest of the others besides the given month's: of three others, two
    // go. Age is the folder's write time, not the month in its name.
    for (std::size_t i = 1; i < others.size(); ++i)
        fs::remove_all(others[i].second, ec);
}

bool repairInterruptedClose(const fs::path& firmFolder, frame::Prompter& prompter, std::shared_ptr<dbf::Io> io)
{
    if (!closeInterrupted(firmFolder)) {
        // A run killed while it wrote its marker changed nothing yet, and one
        // killed after erasing it was through: the marker's temporary file
        // and a restore's copy go, unless a run is at work now.
        const fs::path temp = firmFolder / fs::path(std::string(MarkerTemp));
        const fs::path copy = firmFolder / fs::path(std::string(RestoreBackupFolder));
        std::error_code ec;
        // The lock is tried only when there is something to clear. If it is refused, the leftovers
        // stay and the result is still true.
        if (fs::exists(temp, ec) || fs::exists(copy, ec))
            if (auto lock = dbf::FirmLock::tryAcquire(firmFolder, dbf::FirmLock::Mode::Exclusive, io)) {
                if (fs::exists(temp, ec))
                    ioOr(io)->remove(temp);
                removeRestoreCopy(firmFolder);
            }
        return true;
    }
    // Held until the function returns, so it also covers the recovery in repairInterruptedRunHeld.
    auto lock = dbf::FirmLock::tryAcquire(firmFolder, dbf::FirmLock::Mode::Exclusive, io);
    if (!lock) {
        prompter.message(textsOf(interruptedRun(firmFolder)).inUse, frame::Icon::Stop);
        return false;
    }
    return repairInterruptedRunHeld(firmFolder, prompter, io);
}

bool repairInterruptedRunHeld(const fs::path& firmFolder, frame::Prompter& prompter, std::shared_ptr<dbf::Io> io)
{
    // Looked up again under the lock, because another user may have finished the repair since the
    // first check.
    if (!closeInterrupted(firmFolder))
        return true;
    // Chosen before the recovery, which erases the marker that names the run.
    const RunTexts texts = textsOf(interruptedRun(firmFolder));
    try {
        recoverClose(firmFolder, io);
    } catch (const std::exception& e) {
        prompter.message(std::string(texts.notRecovered) + e.what(), frame::Icon::Stop);
        return false;
    }
    prompter.message(texts.interrupted, frame::Icon::Exclamation);
    return true;
}

void installCloseRecovery()
{
    frame::setFirmOpenCheck([](const fs::path& folder, frame::Prompter& prompter) {
        return repairInterruptedClose(folder, prompter);
    });
}

} // namespace kb::monthcycle
