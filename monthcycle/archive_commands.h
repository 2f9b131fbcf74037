#pragma once

// The firm-data page's "Архивирай" and "Възстанови": the settings file
// Path_arhv.MEM, the guard against other users, the job of the archive form
// (Func_Saving), the tables of the present data kept across a restore and
// their merge with the restored ones, and the archived mark c_Prik.
//
// Both commands hold the firm alone (the firm lock exclusive) from the check
// for other users to the end of the job.

#include <filesystem>
#include <string>
#include <string_view>

#include "monthcycle/archive.h"
#include "monthcycle/month_ops.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::monthcycle {

inline constexpr std::string_view ArchiveSettingsFile = "Path_arhv.MEM";
inline constexpr std::string_view FirstArchiveFolder = "A:";
inline constexpr std::string_view FirstRestoreFolder = "Arxivy\\";
inline constexpr std::string_view TitleArchiveError = "ГРЕШКА!";

inline constexpr std::string_view MsgArchiveDone =
    "Архивирането мина успешно.";
inline constexpr std::string_view AskRememberFolder =
    "Желаете ли да запомня новото място за архивиране?";
inline constexpr std::string_view MsgFirmBusy =
    "Има друг потребител, който работи работи със същата фирма в този момент или имате проблеми с локалната мрежа. Отстранете проблема и опитайте пак!";
inline constexpr std::string_view MsgArchiveFirst =
    "Направете архив на направените промени и след това опитайте пак!";
inline constexpr std::string_view AskRestore =
    "Възстановяването e опасна процедура, при която ще бъдат заличени данните от текущия месец с избран от вас архив! Ако не сте сигурни в това което правите по добре е да се откажете! Ще продължите ли с възстановяването?";
inline constexpr std::string_view MsgRestoreFailed =
    "Проблем с архивния файл или сте се отказали от възстановяването. Не мога да възстановя този архив.";
inline constexpr std::string_view MsgArchiveFailed =
    "Този архив не беше създаден. Проблем с устройството за архивиране, различни дати на този компютър и компютъра, на който архивирате или някой друг работи с тази фирма в момента или файловете \\Kivro\\msvcp71.dll и \\Kivro\\msvcr71.dll липсват в системната папка на WINDOWS. Отстранете проблема и опитайте пак!";

// The settings of one job of the archive form, each with its default
// (the parameters of Func_Saving without their prefix).
struct SaveJob {
    bool action = false; // false archive, true restore
    std::string who_arx;
    std::string name_arx;
    std::string path_arx = std::string(ArchiveFolder);
    std::string path_backup = std::string(BackupFolder);
    bool noclosefrm = false;
    bool noimegen = false;
    bool noarxivy = false;
    bool usrchoice = false;
    bool afteract = false; // the archive command's after-action: the folder used is handed back
    std::string cdlabel;
    int email = 1; // 0 no mail, 1 by double-click, 2 also the button; another value counts as 1
    bool nopath = false;
    bool noshowform = false;
};

// What a job ended with: 0 nothing done (the form was closed), 1 done, 2 failed;
// `folder` the folder of the form's folder box when the job ended.
struct SaveResult {
    int result = 0;
    std::string folder;
};

// What the commands need of the main window and the archive form.
class ArchiveHost {
public:
    virtual ~ArchiveHost() = default;
    // The toolbar's firm, calendar, drag-and-drop and search buttons.
    virtual void setToolbar(bool on) = 0;
    // Clears the pages and the tree and closes every table of the session.
    virtual void prepareFirm() = 0;
    // Opens the current firm again (its start-up), then clears the person page.
    virtual void reopenFirm() = 0;
    virtual void enableMonthClosing() = 0;
    // Func_Saving: the archive form for the job, shown modally (or its action
    // run at once with noshowform).
    virtual SaveResult runSaveForm(const SaveJob& job, const ArchiveEnv& env) = 0;
};

// The jobs of the two commands: the archive named `name` offered in
// `folder`; the restore with its backup in BackUp\.
SaveJob archiveJob(std::string name, std::string folder);
SaveJob restoreJob();

// The kept copies of the present data, in the order of the table:
// table name and copy name.
struct KeptTable {
    std::string_view table;
    std::string_view copy;
};
// Six always; the two of the booking transfer when NtrnGorva.DBF is present.
std::vector<KeptTable> keptTables(const std::filesystem::path& firm);

MonthOpResult archiveCommand(frame::ZFormc& zformc, ArchiveHost& host, const Clock& clock = systemClock);
MonthOpResult restoreCommand(frame::ZFormc& zformc, ArchiveHost& host, const Clock& clock = systemClock);

// The restore's step after a good job: the restored persons met with the
// kept ones, the kept tables renamed in place of the restored ones, the
// database's missing tables added back. Throws on failure (what() names it).
void mergeKeptTables(const std::filesystem::path& firm);

} // namespace kb::monthcycle
