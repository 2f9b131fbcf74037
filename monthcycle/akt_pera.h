#pragma once

// fAktPera: brings the data of one firm, or of every firm of the firm list,
// up to the installed release: the template kinds, descriptors, funds, keyed
// formulas, calendars and yearly tables of Empty\NewData\ are merged into
// each firm, the scripts of the firm's year and month are applied once, and
// the year's one-off steps run. Used by the updater (every firm), the month
// closing and the new firm's installation (one firm by name).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kb::frame {
class Prompter;
}
namespace kb::dbf {
class FirmLock;
}
namespace kb::expr {
class Object;
}

namespace kb::monthcycle {

// The updater's run-once flag: true at its start, cleared by fAktPera on entry.
extern bool lFirst;

inline constexpr const char* NoFirmMessage =
    "Несъответствие между имената на фирмата в списъка с фирмите и в самата папка! Актуализацията няма да бъде "
    "извършена! Обадете се на КИВРО ООД за отстраняване на проблема.";
inline constexpr const char* NkpQuestion =
    "ВНИМАНИЕ! За тази година има промяна в НКПД. Ако сте променяли кодовете ръчно преди това обновяване, не е "
    "желателно да правите автоматично обновяване. Желаете ли автоматично да бъдат променени кодовете на "
    "длъжностите по новата класификация?";
std::string firmInUseMessage(const std::string& firmName);
// A firm whose upgrade stopped on an error (a template table missing, a file that cannot be written).
std::string upgradeFailedMessage(const std::string& firmName, const std::string& error);

// The updater's progress bar.
class UpgradeProgress {
public:
    virtual ~UpgradeProgress() = default;
    virtual void setMax(int max) = 0;
    virtual void setValue(int value) = 0;
};

struct AktPeraArgs {
    std::filesystem::path installFolder; // holds FCONFIG.DBF and Empty\NewData\ (the template folder of every firm)
    frame::Prompter* prompter = nullptr;
    UpgradeProgress* progress = nullptr;   // the updater's bar; none for the other callers
    std::optional<std::string> cNova;       // only the rows of this firm name
    // The caller's exclusive lock of the firm it passes by name (the month
    // closing, the new firm); otherwise fAktPera takes each firm's lock.
    dbf::FirmLock* heldLock = nullptr;
    // The 2009 activity-code dialog (the updater only), on the firm folder.
    std::function<void(const std::filesystem::path& firmFolder)> frmnkid;
    // The renumbering of the unit keys of the firm's tree, when the caller has it.
    std::function<void(const std::filesystem::path& firmFolder)> updKey;
    // What zFormc names in the scripts (the main program); none in the updater.
    expr::Object* zformc = nullptr;
    // Run on each firm it takes alone, before anything of the firm is
    // touched (the updater: the recovery of an interrupted closing or
    // restore); false skips the firm.
    std::function<bool(const std::filesystem::path& firmFolder)> beforeFirm;
};

// True when every selected firm was upgraded; false when no row was selected
// or a firm was skipped (in use, or a script row that failed).
bool fAktPera(const AktPeraArgs& args);

// The steps of one firm folder, for the callers and the tests: B4 to B26,
// with the firm held alone. State of the run across firms.
struct AktPeraRun {
    int maxYear = 2003;
    std::optional<bool> nkpAnswer; // asked once per run
};
bool upgradeFirm(const AktPeraArgs& args, const std::filesystem::path& firmFolder, AktPeraRun& run);

} // namespace kb::monthcycle
