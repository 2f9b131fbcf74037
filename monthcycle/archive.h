#pragma once

// The archive engine: packs the firm's tables into a ZIP archive, places it
// in the chosen folder with its copies in ARXIVY\ and KvrBckp\, logs every
// step in LastSave.TXT; checks an archive before a restore (TestReadOnly.TXT);
// copies a program folder (CopDir). The restore itself is in restore.h.
//
// Every relative folder text is resolved under the firm folder the
// Windows way (platform/paths). The caller holds the firm alone (FirmLock
// exclusive) for the whole run; the engine itself locks nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip.h"

namespace kb::frame {
class Prompter;
}
namespace kb::dbf {
class Io;
}

namespace kb::monthcycle {

// A moment of the local clock, as the names and logs write it.
struct LocalTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
using Clock = std::function<LocalTime()>;
LocalTime systemClock();

// The progress bar of the archive form while the engine works.
class ArchiveProgress {
public:
    virtual ~ArchiveProgress() = default;
    virtual void start() = 0;               // at 0, shown, to the front
    virtual void advance(double percent) = 0; // adds to the bar
    // A restore's extraction: the timer adds `step` every `intervalMs`.
    virtual void pace(long step, long intervalMs) = 0;
    virtual void finish(bool done) = 0;     // timer off; at 100 when done; hidden
};

struct ArchiveEnv {
    std::filesystem::path firm;           // the firm folder (absolute)
    frame::Prompter* prompter = nullptr;  // the room-on-target refusal; none: not shown
    Clock clock = systemClock;
    ArchiveProgress* progress = nullptr;  // none outside the archive form
    std::string arjProgram = "arj";       // the ARJ archiver: a path or a name on PATH
    zip::Limits limits = zip::FirmArchiveLimits; // how far an archive to restore may expand
    std::shared_ptr<dbf::Io> io;          // the restore's writes to the firm folder; the system's when none
};

inline constexpr std::string_view LastSaveLog = "LastSave.TXT";
inline constexpr std::string_view TestReadOnlyLog = "TestReadOnly.TXT";
inline constexpr std::string_view RestoreNote = "Restore.TXT";
inline constexpr std::string_view ArchiveFolder = "ARXIVY\\";
inline constexpr std::string_view BackupFolder = "BackUp\\";
inline constexpr std::string_view SecondCopyFolder = "KvrBckp\\";
inline constexpr std::string_view TableMasks = "*.DB? *.DC? *.FPT";

inline constexpr std::string_view TitleNoRoom = "Недостига място";

// "7-4-2015 час: 9:5:33": no leading zeros.
std::string logTimestamp(const LocalTime& t);

// The firm's number in three digits: the digits after "FIRMA" in the firm
// folder's own name, else the digits that end that name, else 000
// (Firma3 → 003, Firma12 → 012, DATA → 000). The archive name and the
// month closing's archive test both take it from here.
std::string firmNumber(const std::filesystem::path& firmFolder);

// "VL_F003_201503-07_04_2015" (the engine adds ".ZIP").
std::string archiveName(const std::filesystem::path& firmFolder, int curGod, int curMes, const LocalTime& today);

// `name` with ".ZIP" unless it ends with it in any case.
std::string withZipExtension(std::string_view name);

// A text log in Windows-1251 with CR LF line ends, written whole at the end
// (under a temporary name, renamed over the old log). A log that cannot be
// written is skipped.
class TextLog {
public:
    void line(int tabs, std::string_view text);
    void empty() { m_lines.emplace_back(); }
    const std::vector<std::string>& lines() const { return m_lines; }
    bool write(const std::filesystem::path& file) const;

private:
    std::vector<std::string> m_lines;
};

// Make_Arxiv: true when the archive was written and placed. `pathArx` is the
// target folder as the user gave it; `whoArx` the masks separated by single
// blanks; `nameArx` the archive name. An empty file list fails the run.
bool Make_Arxiv(const ArchiveEnv& env, std::string_view pathArx, std::string_view whoArx, std::string_view nameArx,
                bool noArxivy, std::string_view cdLabel, bool noPath);

// Check_Restore_Attrib: true when no entry of the archive meets a read-only
// file of the firm folder; writes TestReadOnly.TXT when `makeLog`.
bool Check_Restore_Attrib(const ArchiveEnv& env, std::string_view file, bool makeLog);

// The files that the masks take, in mask order, each with the folder part of
// its mask; hidden files, sub-folders, links, the firm lock and the run-time
// resource table are never taken.
struct ListedFile {
    std::filesystem::path path;
    std::string entryFolder; // the mask's part up to its last backslash
};
std::vector<ListedFile> listFiles(const std::filesystem::path& firm, std::string_view masks);

// CopDir: creates `cn`, copies every plain file of `cs` into `ct`, except
// executables (".EXE" in the name), which go into `co` when it lacks them or
// holds them with another size or day. False when a copy failed.
bool CopDir(const std::filesystem::path& cs, const std::filesystem::path& ct, const std::filesystem::path& cn,
            const std::filesystem::path& co);

namespace detail {
// Resolves a folder text under the firm; empty when it cannot be (a drive letter).
std::filesystem::path resolveFolder(const std::filesystem::path& firm, std::string_view text);
// Writes `from` as `to` through a temporary file beside `to`.
bool copyWhole(const std::filesystem::path& from, const std::filesystem::path& to);
bool isReadOnly(const std::filesystem::path& file);
std::string ensureBackslash(std::string_view folder);
} // namespace detail

} // namespace kb::monthcycle
