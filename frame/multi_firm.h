#pragma once

// The firm registry (oPath): the firm list FCONFIG.DBF and the remembered
// firm CURFIRM.MEM of the start folder, the folder of every firm, the open
// firm, and the installation root that holds the template firm Empty\.
// It also opens a firm for the session and switches firms (ChFirm): the core
// sequence of the switch, with the main window's own steps behind FirmHost.
//
// Positions are counted from 1, as the firm chooser and CURFIRM.MEM count
// them; the arrays are 0-based, so firm i is at [i - 1].

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::dbf {
class DbfError;
}

namespace kb::frame {

class Prompter;
class ZFormc;

inline constexpr std::string_view FirmListTable = "FCONFIG";
inline constexpr std::string_view CurrentFirmFile = "CURFIRM.MEM";
inline constexpr std::string_view CurrentFirmKey = "nCurFirm";
inline constexpr std::string_view DatabaseFile = "ZDATA.DBC";

inline constexpr std::string_view MsgNoPayrollData = "Липсват данни за заплати в указания път. Немога да продължа!";
inline constexpr std::string_view MsgNoFirmChosen = "Не сте избрали фирма!";
inline constexpr std::string_view MsgFirmInUse =
    "Данните на фирмата се използват монополно от друг потребител (архивиране, възстановяване или "
    "приключване на месеца). Опитайте отново по-късно.";

// A firm folder whose file system does not keep the store's locks (a
// network share mounted without them): said once a run for each firm.
inline constexpr std::string_view MsgLocksDoNotExclude =
    "Папката на фирмата е на файлова система (мрежова папка), която не пази заключванията на файловете. "
    "Двама потребители не бива да работят с фирмата едновременно: записаното от единия може да бъде загубено.";

// A damaged table found at the firm's open: the store's message, then these.
inline constexpr std::string_view MsgDamagedTableRead =
    "Данните ѝ се четат, но промени в нея не се записват, докато не бъде поправена.";
inline constexpr std::string_view AskRepairTable =
    "Да бъде ли поправена сега? Остават всички цели записи, а копие на повредения файл се запазва до нея.";

inline constexpr std::string_view TitleDeleteFirm = "ИЗТРИВАНЕ НА ФИРМА";
// The first question: AskDeleteFirm1 + name + AskDeleteFirm1End.
inline constexpr std::string_view AskDeleteFirm1 = "ВНИМАНИЕ!!! Наистина ли желаете да изтриете фирма ";
inline constexpr std::string_view AskDeleteFirm1End =
    " от списъка с фирмите! Ако го направите, фирмата ще стане недостъпна за работа! Ще продължите ли?";
inline constexpr std::string_view AskDeleteFirm2 =
    "ВНИМАНИЕ!!! Потвърдете изтриването на фирмата за последен път. Наистина ли го желаете?";
inline constexpr std::string_view MsgDeleteOpenFirm =
    "Фирмата, с която работите в момента, не може да бъде изтрита от списъка!";
inline constexpr std::string_view MsgDeleteLastFirm = "Единствената фирма в списъка не може да бъде изтрита!";
inline constexpr std::string_view MsgFirmListChanged =
    "Списъкът с фирмите е променен от друг потребител. Фирмата не е изтрита.";

// How opening a firm for the session ended. Anything but Opened has shown
// its message.
enum class FirmOpen {
    Opened,
    NoData, // the folder holds no ZDATA.DBC (or cannot be reached)
    InUse,  // another user holds the firm or its database alone
    Broken, // the container cannot be read
};

// The main window's part of a firm switch. The core calls these in the
// switch's order; startUp() is the main window's start-up (Init), which
// begins with openFirm() and returns what it returned.
class FirmHost {
public:
    virtual ~FirmHost() = default;
    // Clear the pay sheet and the person-month, release the person page's
    // lists, reset the reports page, set the two "НОИ" buttons (off for a
    // network folder), clear and empty the tree, disable the person page's
    // buttons, empty the calendar container's list, show the first page and
    // leave the advance-payroll mode.
    virtual void beforeSwitch(bool networkFolder) {}
    virtual FirmOpen startUp(ZFormc& zformc) = 0;
    virtual void enableTree() {}
};

enum class SwitchResult {
    Switched,   // the chosen firm is open
    WentBack,   // it could not be opened (its message shown); the previous firm is open again
    EndProgram, // neither could be opened: the program ends
};

class MultiFirm {
public:
    // Init(): builds the registry from the start folder (the current folder at
    // start) and takes the installation root as given: the program's own
    // folder or a setting. False when there is no firm list and the start
    // folder holds no database: the message has been shown and the program ends.
    bool Init(const std::filesystem::path& startDir, const std::filesystem::path& installRoot, Prompter& prompter);

    std::filesystem::path StartDir;
    std::vector<std::string> Firms;             // names, trimmed, in list order
    std::vector<std::filesystem::path> Paths;   // each firm's folder; empty when it cannot be reached here
    int Br = 0;                                 // firms in the list
    int DirData = 1;                            // the open firm
    int LastFirm = 0;                           // the firm open before the last switch; 0 until then
    std::filesystem::path OsnZapDir;            // installation root

    // The folder of firm `pos` (1..Br); empty for a position outside the list.
    std::filesystem::path firmPath(int pos) const;
    const std::string& firmName(int pos) const;
    // The folder text names a network share (two backslashes at its start).
    bool isNetworkPath(int pos) const;
    // The template firm and its folder of template tables below the root.
    std::filesystem::path templateFirm() const;
    std::filesystem::path templateFolder() const;

    // Switches to firm `pos` and runs the start-up again. A firm that cannot
    // be opened brings back the firm that was open, with `LastFirm` as
    // before; when that fails too the program ends.
    SwitchResult ChFirm(ZFormc& zformc, int pos, FirmHost& host);

    // The chooser's "Изтриване": after the two questions, removes firm `pos`
    // from the list: its own row of FCONFIG.DBF (not every row of that name),
    // the entry here (later positions move up, DirData and LastFirm follow
    // their firms), and CURFIRM.MEM. The open firm and the only firm are
    // refused with a message. The firm's folder stays on disk. True when
    // the firm was removed.
    bool deleteFirm(int pos, Prompter& prompter);

    // Stores `pos` as the remembered firm; false when the file cannot be written.
    bool rememberFirm(int pos) const;

private:
    struct Entry {
        std::string name;
        std::string workPath;         // as the folder was given (Windows-style)
        std::filesystem::path folder; // resolved; empty when not reachable here
        std::uint32_t recno = 0;      // its row of FCONFIG.DBF; 0 when it has none
        std::string storedName;       // frmname and work_path as stored, to know the row again
        std::string storedPath;
    };
    std::vector<Entry> m_entries;
    std::filesystem::path m_listFolder; // where FCONFIG.DBF was read
};

// Opens the firm of `zformc.firmFolder` for the session: checks ZDATA.DBC,
// takes the folder's lock shared and opens the database shared into
// zformc.zdata and zformc.firmLock. Then removes the temporary files of
// writers that are gone, and asks to repair each table of the folder that
// holds fewer rows than its header counts. Anything but Opened shows its message
// (the missing data: "КРАЙ!" with the stop icon) and leaves no firm open.
FirmOpen openFirm(ZFormc& zformc);

// What openFirm runs first, before the session takes the folder's lock: the
// repair of an operation that a crash cut short (the month closing puts the
// firm back from its backup). False when the firm cannot be opened now; the
// check has shown why. A higher layer sets it once at start-up; empty: none.
using FirmOpenCheck = std::function<bool(const std::filesystem::path& folder, Prompter& prompter)>;
void setFirmOpenCheck(FirmOpenCheck check);
// Releases the database and the folder's lock (closing all tables).
void closeFirm(ZFormc& zformc);

// The check openFirm runs on a firm folder's locks (dbf::locksExclude); a
// test puts its own, and nothing puts back the real one.
void setLockCheck(std::function<bool(const std::filesystem::path&)> check);

// The template folder (Empty\NewData\) as seen from the open firm: below the
// registry's installation root, or `..\Empty\NewData\` of the firm folder
// without a registry.
std::filesystem::path templateFolderOf(const ZFormc& zformc);
std::filesystem::path templateFirmOf(const ZFormc& zformc);

// True for a store error of the kind that says another user holds the file
// or the firm (an open refused by the other user's lock), as opposed to a
// missing or broken file.
bool heldByAnother(const dbf::DbfError& e);

} // namespace kb::frame
