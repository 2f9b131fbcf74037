#pragma once

// The restore engine: checks the archive, backs up the firm's files into
// BackUp\, then brings the archive's tables back. Nothing is extracted
// straight over the firm: every entry goes into a temporary folder inside
// the firm folder and the files are moved into place only when all came out
// and passed the checks, so a failed restore leaves the firm as it was.
//
// Only an entry whose bare name matches the restore masks is taken. An entry
// with a folder part, "..", an absolute or drive path, a link or a device
// refuses the whole archive; other names are skipped. Both are named in
// Restore.TXT. The firm lock file is never touched.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "monthcycle/archive.h"

namespace kb::monthcycle {

// The restore's progress pace: the timer adds `step` every `intervalMs`
// (the size in bytes over 500, at least 1; a second per step).
struct RestorePace {
    double step = 1;
    double intervalMs = 1000;
};
RestorePace restorePace(std::uintmax_t archiveBytes);

// "BackUp_7_4_2015_9_5_33.ZIP": the backup name when none is given.
std::string defaultBackupName(const LocalTime& t);

// Make_Restore: true when the backup was made and the archive restored.
// `pathArx` and `nameArx` name the archive; `pathBackup` the backup folder
// ("BackUp\" when empty); `whoBackup` the masks of the backup and of the
// restore; `nameBackup` the backup name. An ARJ archive is extracted by the
// program of env.arjProgram and counts only when it exited with 0.
bool Make_Restore(const ArchiveEnv& env, std::string_view pathArx, std::string_view nameArx,
                  std::string_view pathBackup, std::string_view whoBackup, std::string_view nameBackup, bool noPath);

// The ARJ archiver of env.arjProgram can be started.
bool archiverFound(const ArchiveEnv& env);

// Why an entry of an archive is not restored; Take when it is.
enum class EntryVerdict { Take, Skip, Refuse };
EntryVerdict judgeEntry(std::string_view name, bool link, bool special, std::string_view masks);

} // namespace kb::monthcycle
