#pragma once

// The month closing's safety net. The closing writes row by row with no
// transaction, so before its first write it copies every file of the firm
// folder (tables, container, memos, settings files) into BackUp\Prik_<yyyy><mm>,
// syncs each copy, and then writes a marker, by temp-and-rename, that names
// the copy, lists the files copied and the files the closing may create. The
// marker is erased when the closing is through. A firm folder that still
// holds the marker was left by an interrupted closing: the next opening of
// the firm takes it exclusive, puts every copied file back, deletes the files
// the closing created, erases the marker and says so. A recovery that is
// itself interrupted repeats at the next opening (the marker stays until the
// last file is back). Files outside the firm folder are not put back.

#include <filesystem>
#include <memory>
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

// Puts the firm back as it was before the interrupted closing. The caller
// holds the firm exclusive. Does nothing without a marker. Throws on a
// failure; the marker then stays and the next opening tries again.
void recoverClose(const std::filesystem::path& firmFolder, std::shared_ptr<dbf::Io> io = {});

// The check of a firm opening: when the folder holds the marker, takes the
// firm exclusive, recovers and tells the user. False when the firm cannot be
// opened now (another user holds it, or the recovery failed): the message has
// been shown.
bool repairInterruptedClose(const std::filesystem::path& firmFolder, frame::Prompter& prompter,
                            std::shared_ptr<dbf::Io> io = {});

// Makes every opening of a firm (frame's openFirm) run the check above.
void installCloseRecovery();

} // namespace kb::monthcycle
