#pragma once

// The month closing: the firm's current month (CurGod/CurMes of oOb) into the
// next one. One run: the checks and the confirmation, the backup of the firm
// (close_recovery.h) before the first write, the closed month's minima, the
// next month's calendar of every calendar kind (confirmed by the user in the
// host's dialog), the snapshot AllPerson, the roll-forward of every
// employment through the pay-sheet save, and the new period in zCnfg. The
// firm is held exclusive from the check of other users to the end; the
// marker of the backup is erased only when everything is through, so a crash
// anywhere puts the firm back at its next opening.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kb::dbf {
class Io;
}
namespace kb::frame {
class ZFormc;
}
namespace kb::personnel {
class InsuredUpdater;
}

namespace kb::monthcycle {

inline constexpr std::string_view MsgCloseOtherUser =
    "Съжалявам, има друг потребител, който работи в момента. Отстранете проблема и опитайте пак.";
inline constexpr std::string_view MsgCloseAdvanceMode =
    "Съжалявам, но приключване на месеца не се допуска в режим Справки Аванс. Изключете го и опитайте пак.";
inline constexpr std::string_view MsgCloseArchiveExists =
    "ВНИМАНИЕ! Опитвате се да преминете в месец, за който вече има направен архив. Ако сте се връщали в задни "
    "периоди и желаете да продължите с текущия, то го направете с Възстановяване на месеца, а не с Приключване. Ако "
    "не сте сигурни какво правите по-добре се откажете от приключването! Ще продължите ли?";
inline constexpr std::string_view TitleCloseArchiveExists = "ВНИМАНИЕ!!!";
inline constexpr std::string_view WarnNoAnnual = "Не сте натрупали данните за годишно облагане!";
inline constexpr std::string_view WarnNoNoi = "Не сте предали данните в програмата на НОИ!";
inline constexpr std::string_view WarnNoDecl1 = "Не сте изготвили текстови файлове за Декларация 1";
inline constexpr std::string_view MsgCloseConfirm =
    "Приключването на месеца трябва да стане след като сте разпечатали всички\r\n"
    "необходими справки и желаете да въвеждате данни за следващия месец!\r\n"
    "Ще продължите ли?";
inline constexpr std::string_view CaptionFrmPrik = "Настройка на календара за следващия месец";
inline constexpr std::string_view MsgCloseMarkBenefits =
    "Не сте маркирали въведени обезщетения за НОИ като успешно предадени! Желаете ли да бъдат маркирани?";
inline constexpr std::string_view MsgCloseDone =
    "Приключването на месеца завърши нормално. Програмата е готова за работа с месец ";
inline constexpr std::string_view MsgCloseNoUpgrade =
    "Към момента на приключването не е направена актуализация на програмата! Не забравяйте да го направете, като "
    "прочетете внимателно инструкцията в модула за актуализация!";

// The target month's calendar of one kind as the closing proposes it.
struct CalendarProposal {
    int year = 0;
    int month = 0;
    std::string kod;    // znKod
    std::string name;   // znIme
    std::string vidDen; // one digit a day: '1' working, '0' rest
};

// What the main window does for the closing.
class CloseHost {
public:
    virtual ~CloseHost() = default;
    // ChangeTool: the firm, calendar, drag-and-drop and search buttons.
    virtual void setToolbar(bool on) = 0;
    // The current firm opened again (ChFirm), which rebuilds the window.
    virtual void reopenFirm() = 0;
    // Before the upgrade: the window lets go of the firm (its pages cleared,
    // the tree emptied, its tables and database closed), so that the
    // upgrade can take the firm's tables alone.
    virtual void releaseFirm() {}
    // FrmPrik: the proposal shown in the calendar container in its
    // month-closing mode; the day digits as the user saved them with "Запис".
    virtual std::string nextCalendar(const CalendarProposal& proposal) = 0;
};

// The data upgrade of the firm (fAktPera with the firm's name, under the
// closing's exclusive lock); true when it ran. Without one the closing
// erases the markers that make it due and goes on as after an upgrade that
// did not run.
using FirmUpgrade = std::function<bool(frame::ZFormc& z, std::string_view firmName)>;

struct CloseOptions {
    std::shared_ptr<dbf::Io> io; // the files' I/O (tests); posixIo() when empty
    FirmUpgrade upgrade;         // nothing: no upgrade is built, none runs
    // Rewrites the institute program's insured-persons file after the
    // benefit documents, when the firm is linked to that program (NoiPath of
    // oOb set). Not owned; null: not rewritten.
    personnel::InsuredUpdater* insured = nullptr;
};

enum class CloseResult {
    Refused,  // another user, the advance mode: message shown, nothing written
    Declined, // the user answered No: nothing written
    Closed,
};

// The proposal of a month's calendar: the holiday table's rows for the month
// (Mes, Den, Vid) over Monday to Friday. `holidays` may name a missing file.
std::string proposeDays(int year, int month, const std::filesystem::path& holidays);

// The click of the month-closing button. What a stage throws after the
// backup leaves the marker: the caller shows the error, and the firm's next
// opening puts it back.
CloseResult closeMonth(frame::ZFormc& z, CloseHost& host, const CloseOptions& options = {});

} // namespace kb::monthcycle
