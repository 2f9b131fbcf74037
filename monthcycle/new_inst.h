#pragma once
// NewInst: installs a new firm from the template firm Empty\ of the program
// folder: the folder Firma<n>, the firm-list row, the first calendar, the
// start period, the kinds of the source firm, the unit tree, the first user,
// then the data upgrade of the new firm. The dialog frminst gathers the
// choices (monthcycle/ui/frm_inst.h); this is the work after it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {
class Prompter;
}

namespace kb::monthcycle {

inline constexpr std::string_view OtFirmaFile = "OtFirma.MEM";
inline constexpr std::string_view OtFirmaKey = "cOtFirma";
inline constexpr std::string_view TemplateSource = "EMPTY\\";
inline constexpr std::string_view FirmStartFile = "FStart.MEM";
inline constexpr std::string_view RootUnitText = "Общо за предприятието";
inline constexpr std::string_view CivilContractsUnit = "Граждански договори";

inline constexpr std::string_view MsgNoNewFirms = "От този компютър не меже да се регистрират нови фирми.";
inline constexpr std::string_view MsgFirmInstalledPrefix = "Тази Фирма вече е инсталирана. Изтрийте ръчно директория ";
inline constexpr std::string_view MsgFirmInstalledSuffix = ",ако искате да инсталиране нови фирми!";
inline constexpr std::string_view MsgInstallDone = "Инсталирането мина успешно. Налага се да рестартирате програмата.";
inline constexpr std::string_view MsgCopyFailed =
    "Неуспешно копиране на шаблонната фирма. Новата фирма не е инсталирана.";
// Followed by the store's message.
inline constexpr std::string_view MsgInstallFailed = "Новата фирма не е инсталирана: ";

// One unit of the dialog's tree.
struct InstUnit {
    std::string key, parent, text;
};

// The dialog's unit tree: keys as the structure-unit editor gives them.
class InstUnits {
public:
    // A unit `text` (trimmed) beside `selected` (same parent) or, with `sub`,
    // under it; a top unit when nothing is selected. The key given, or the
    // refusal's message in `refusal` (too deep, or beyond 66 under a parent).
    std::optional<std::string> add(const std::optional<std::string>& selected, bool sub, std::string_view text,
                                   std::string* refusal = nullptr);
    void rename(std::string_view key, std::string_view text);
    void clear() { m_units.clear(); }
    // In tree order (parents before their units, siblings in key order).
    const std::vector<InstUnit>& units() const { return m_units; }
    bool empty() const { return m_units.empty(); }

private:
    std::vector<InstUnit> m_units;
};

struct NewInstChoice {
    std::string firmName;
    int month = 1; // 1..12
    int year = 2003;
    std::vector<InstUnit> units;
    std::string source = std::string(TemplateSource); // cOtFirma, relative to the program folder
    std::string userName;
    std::string password;
};

// The firm number of a work_path ("Firma3\" -> 3); 0 when it has none.
int firmNumberOf(std::string_view workPath);
// 1 for an empty list, else the greatest number (at least 1) plus 1.
int newFirmNumber(const std::vector<std::string>& workPaths);

// The first calendar's day string ('1' working, '0' rest) of the month and
// its working days, Saturdays and Sundays off, corrected by NP<year>.DBF of
// `newData` when it exists.
struct FirstCalendar {
    std::string days;
    int workDays = 0;
};
FirstCalendar firstCalendar(const std::filesystem::path& newData, int month, int year);

// The source kept in OtFirma.MEM of the program folder (EMPTY\ without one).
std::string readSource(const std::filesystem::path& programFolder);
void writeSource(const std::filesystem::path& programFolder, std::string_view source);
// True when the folder holds the kinds (ZREKWN.DBF).
bool sourceHasKinds(const std::filesystem::path& folder);

// The installation after the dialog ended with "Край". True when the firm
// was installed (the program must end); false when it stopped on a message.
bool NewInst(const std::filesystem::path& programFolder, const NewInstChoice& choice, frame::Prompter& prompter);

} // namespace kb::monthcycle
