#pragma once

// The safety net of the runs that rewrite a firm with no transaction: the
// month closing (row by row) and the restore from an archive (file by file).
// Before its first write the run copies every file of the firm folder
// (tables, container, memos, settings files) into a folder of BackUp\ (for
// a closing BackUp\Prik_<yyyy><mm>), syncs each copy, and then writes a
// marker, by temp-and-rename, that names the run and the copy, lists the
// files copied and the files the run may create. The marker is erased when
// the run is through. A firm folder that still holds the marker was left by
// an interrupted run: the next opening of the firm takes it exclusive, puts
// every copied file back, deletes every other file of the folder (what the
// run created, listed or not), erases the marker and says so. A recovery
// that is itself interrupted repeats at the next opening (the marker stays
// until the last file is back). Files outside the firm folder are not put
// back. A restore's copy is removed once it is not needed; a closing's stays
// (the last two closings' copies are kept, see pruneCloseBackups).
//
// The marker is a text file: a header line, then lines of a letter, a blank
// and a value. A reader skips letters it does not know, so a later run may
// add its own lines without breaking an earlier reader.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::dbf {
class Io;
}
namespace kb::frame {
class Prompter;
}

namespace kb::monthcycle {

inline constexpr std::string_view CloseMarkerFile = "PRIKMES.KBM";

inline constexpr std::string_view MsgCloseInterrupted =
    "Приключването на месеца е било прекъснато. Данните на фирмата са възстановени такива, каквито бяха преди "
    "приключването.";
inline constexpr std::string_view MsgCloseRecoveryInUse =
    "Приключването на месеца е било прекъснато, а друг потребител работи в момента с фирмата. Данните ще бъдат "
    "възстановени при следващото отваряне на фирмата, когато никой друг не работи с нея.";
inline constexpr std::string_view MsgCloseNotRecovered =
    "Приключването на месеца е било прекъснато, а данните на фирмата не могат да бъдат възстановени: ";
inline constexpr std::string_view MsgRestoreInterrupted =
    "Възстановяването от архив е било прекъснато. Данните на фирмата са върнати такива, каквито бяха преди "
    "възстановяването.";
inline constexpr std::string_view MsgRestoreRecoveryInUse =
    "Възстановяването от архив е било прекъснато, а друг потребител работи в момента с фирмата. Данните ще бъдат "
    "върнати при следващото отваряне на фирмата, когато никой друг не работи с нея.";
inline constexpr std::string_view MsgRestoreNotRecovered =
    "Възстановяването от архив е било прекъснато, а данните на фирмата не могат да бъдат върнати: ";

inline constexpr std::string_view MsgEuroInterrupted =
    "Превалутирането на сумите на фирмата в евро е било прекъснато. Данните на фирмата са върнати такива, каквито "
    "бяха преди него.";
inline constexpr std::string_view MsgEuroRecoveryInUse =
    "Превалутирането на сумите на фирмата в евро е било прекъснато, а друг потребител работи в момента с фирмата. "
    "Данните ще бъдат върнати при следващото отваряне на фирмата, когато никой друг не работи с нея.";
inline constexpr std::string_view MsgEuroNotRecovered =
    "Превалутирането на сумите на фирмата в евро е било прекъснато, а данните на фирмата не могат да бъдат върнати: ";

// The run a marker guards: the closing, the restore, the conversion into
// euro of a firm that crossed into 2026 unconverted (made at its opening).
enum class GuardedRun { Close, Restore, Euro };

// The restore's copy of the firm, relative to the firm folder.
inline constexpr std::string_view RestoreBackupFolder = "BackUp/Restore_Copy";

// The backup folder of the closing of a month, relative to the firm folder.
std::string closeBackupFolder(int year, int month);

class CloseBackup {
public:
    // Copies the firm folder's files into the backup folder of the closed
    // month (year, month), then writes the marker. `mayCreate` names the
    // files the closing may create in the firm folder (those missing now are
    // deleted by a recovery). Throws on a failed copy: no marker is written,
    // and the firm is untouched.
    static CloseBackup take(const std::filesystem::path& firmFolder, int year, int month,
                            const std::vector<std::string>& mayCreate, std::shared_ptr<dbf::Io> io = {});
    // The same for any run, its copy in `backupFolder` (relative to the firm
    // folder, '/'-separated; emptied first).
    static CloseBackup take(const std::filesystem::path& firmFolder, GuardedRun run, std::string_view backupFolder,
                            const std::vector<std::string>& mayCreate, std::shared_ptr<dbf::Io> io = {});

    // The closing is through: erases the marker (the copy stays in BackUp\).
    void finish();

    const std::filesystem::path& folder() const { return m_backup; }
    const std::vector<std::string>& files() const { return m_files; }

private:
    std::filesystem::path m_firm;
    std::filesystem::path m_backup;
    std::vector<std::string> m_files;
    std::shared_ptr<dbf::Io> m_io;
};

// The folder holds the marker of an interrupted closing.
bool closeInterrupted(const std::filesystem::path& firmFolder);
// The run of the folder's marker; nothing without one (or when it is damaged).
std::optional<GuardedRun> interruptedRun(const std::filesystem::path& firmFolder);

// Puts the firm back as it was before the interrupted run. The caller
// holds the firm exclusive. Does nothing without a marker. Throws on a
// failure; the marker then stays and the next opening tries again.
void recoverClose(const std::filesystem::path& firmFolder, std::shared_ptr<dbf::Io> io = {});

// Removes the restore's copy of the firm (RestoreBackupFolder).
void removeRestoreCopy(const std::filesystem::path& firmFolder);

// After the closing of (year, month) has finished: of the other closings'
// copies under BackUp\ only the newest stays, so that the last two closings
// can be undone and the folder does not fill with a copy a month.
void pruneCloseBackups(const std::filesystem::path& firmFolder, int year, int month);

// The check of a firm opening: when the folder holds the marker, takes the
// firm exclusive, recovers and tells the user (in the words of its run). False when the firm cannot be
// opened now (another user holds it, or the recovery failed): the message has
// been shown.
bool repairInterruptedClose(const std::filesystem::path& firmFolder, frame::Prompter& prompter,
                            std::shared_ptr<dbf::Io> io = {});

// The same for a caller that already holds the firm exclusive (the
// updater, before it upgrades a firm): true when there was nothing to
// recover or the firm is back as it was; false, the message shown, when the
// recovery failed and the firm must not be touched.
bool repairInterruptedRunHeld(const std::filesystem::path& firmFolder, frame::Prompter& prompter,
                              std::shared_ptr<dbf::Io> io = {});

// Makes every opening of a firm (frame's openFirm) run the check above.
void installCloseRecovery();

} // namespace kb::monthcycle
