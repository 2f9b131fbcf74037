#pragma once

// The rules of the report criteria dialogs, apart from their widgets:
// frmVedZap (civil and management contracts in the payroll sheet), frmPeriod
// (a period of months), frmOtp19 (the leave lists' option and year) and
// frmPoPera (the chosen payment items). Settings files live in the firm
// folder and are written only on confirm.

#include <filesystem>
#include <string>
#include <vector>

namespace kb::frame {
class Prompter;
}

namespace kb::reports {

// --- frmVedZap ---------------------------------------------------------------
struct VedZapChoice {
    bool civil = false;      // "Включване на граждански договори" (N_FVed_Gr)
    bool management = true;  // "Включване на договори за управление и контрол" (N_FVed_Up)
};
VedZapChoice readVedZap(const std::filesystem::path& firm);
// Stores the choice and gives cRet: the insured kinds left out of the sheet.
std::string confirmVedZap(const std::filesystem::path& firm, const VedZapChoice& c);

// --- frmPeriod ---------------------------------------------------------------
struct PeriodChoice {
    int fromYear = 0, fromMonth = 0, toYear = 0, toMonth = 0; // months 1..12, 0: none chosen
    bool detailed = false; // Check1
    std::string text;      // Text1 ("Да послуши пред:"), up to 70 characters
    std::string leaver;    // Combo5: the chosen leaver's personal number, empty for none; not stored
};
PeriodChoice readPeriod(const std::filesystem::path& firm);
// "К Р А Й": false with "Некоректен зададен период!" (the dialog stays);
// otherwise the six values are stored.
bool confirmPeriod(const std::filesystem::path& firm, const PeriodChoice& c, frame::Prompter& prompter);

// --- frmOtp19 ----------------------------------------------------------------
// The years the year box lists for an option: the leave register's years,
// newest first, without the current year; option 3 puts the current year
// first; option 2 lists none (the box is disabled).
std::vector<int> otp19Years(int option, const std::vector<int>& registerYears, int currentYear);
bool otp19Accepted(int option, bool yearSelected);

// --- frmPoPera ---------------------------------------------------------------
// Two pairs of lists (available and chosen accruals, and deductions) of kind
// entries; the moves and the enabling of "База пресмятане" and "Сума".
class PoPera {
public:
    PoPera(std::vector<std::string> accruals, std::vector<std::string> deductions, int kind);

    std::vector<std::string> List1, List2, List3, List4; // available/chosen accruals, deductions
    bool bazaEnabled = false, bazaChecked = false; // "База пресмятане"
    bool sumaEnabled = false, sumaChecked = false; // "Сума"
    bool columnsEnabled = true;                     // the five column boxes and "Подпис"

    enum class Side { Accruals, Deductions };
    void allTo(Side side);                                   // ">>"
    void moveTo(Side side, const std::vector<std::size_t>& selectedAvailable); // ">"
    void moveBack(Side side, const std::vector<std::size_t>& selectedChosen);  // "<"
    void allBack(Side side);                                 // "<<"

    // The kind code of an entry: its last 3 characters; its name: the first
    // 30, trimmed.
    static std::string codeOf(const std::string& entry);
    static std::string nameOf(const std::string& entry);
    static std::string entryOf(const std::string& name, const std::string& code);

private:
    void afterMove();
    void resetSide(Side side, bool chosenAll);
    std::vector<std::string> m_accruals, m_deductions;
    int m_kind;
};

} // namespace kb::reports
