#pragma once

// The mass-payment files of First Investment Bank, Municipal Bank, United
// Bulgarian Bank, ING, Biochim and Central Cooperative Bank: each bank's
// settings (its file in the firm folder, each missing setting at its
// default), the bytes of its file, and its make-file run. Every run gathers
// and checks its payees first and writes its files whole at the end, so a
// refusal leaves an older file as it was; the messages go to the context's
// prompter and the list to the installed previewer.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/currency.h"
#include "payments/dsk.h"
#include "payments/mass_payment.h"
#include "platform/date.h"

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::payments {

// --- Bank_Kod of the template folder ------------------------------------------

struct BankBranch {
    std::string code; // B_Kod, characters 5 to 12 of an IBAN
    std::string bic;  // B_Bic
    std::string name; // B_Ime
};

class BankCodes {
public:
    // Bank_Kod of the context's template folder; empty when it is missing.
    static BankCodes load(const frame::ZFormc& z);
    void add(BankBranch b) { m_rows.push_back(std::move(b)); }
    // By characters 5 to 12 of the IBAN, compared as they stand, else by the
    // bank's own row of characters 5 to 8 (frame::bankCodeFit).
    const BankBranch* byIban(std::string_view iban) const;

private:
    std::vector<BankBranch> m_rows;
};

// Why a payee is left out when Bank_Kod has no branch of its account.
inline constexpr std::string_view ReasonNoBranch = "за сметката няма открит банков клон";
// "Грешка при опит за създаване на файл <name>. Вероятно файла е отворен от друго приложение. Прекратявам обработката."
std::string msgCannotCreate(const std::filesystem::path& file);
// The closing text of a run ("... данни за 4 от 7 лица ..."), the notes'
// list, with or without the list question.
std::string msgTransferDone(std::size_t count, double total, const RunNotes& notes, bool askList,
                            const frame::Currency& currency);

// The file's bytes, or nothing after the message of a value the file cannot
// carry (BankFileError, stop icon).
std::optional<std::string> fileBytes(frame::Prompter& prompter, const std::function<std::string()>& bytes);

// The end of a DSK-style run on the gathered payees: none (the bank's
// message and the notes), a doubled IBAN (refused, the list still shown),
// the file written whole (else the creation message, the dialog kept open),
// the closing message with the notes, the list.
DskRun finishListedRun(frame::ZFormc& z, DskRun run, std::string_view noPayees, std::string_view layout,
                       const std::function<std::string(const std::vector<Payee>&)>& bytes);
// The end of a run whose list is offered after the closing question: a
// doubled IBAN (refused, the dialog kept open), none (the bank's message), the
// file written whole (else `notMade` under `notMadeTitle`, the dialog kept
// open), then offerList.
DskRun finishOfferedRun(frame::ZFormc& z, DskRun run, std::string_view noPayees, std::string_view notMade,
                        std::string_view notMadeTitle, std::string_view layout, double total,
                        const std::function<std::string(const std::vector<Payee>&)>& bytes);
// The closing question of a written file (with the notes) and, on Yes, the
// list; on No the bare text as information.
void offerList(frame::ZFormc& z, std::string_view layout, const std::vector<Payee>& payees, double total,
               const RunNotes& notes);

// One payee per personal number and IBAN (amounts summed, the greatest unit
// key), ordered by unit key, then personal number.
std::vector<Payee> groupByPersonAndIban(const std::vector<Payee>& payees);

// Each payee's unitName: ztText of its unit in zTree (empty when missing).
void nameUnits(const frame::ZFormc& z, std::vector<Payee>& payees);

// `prefix`, the name of the period's month (of the next month, January of
// the next year after December, with `nextMonth`), a blank, the year and
// `yearEnd`: "Заплата за месец Октомври 2015г.".
std::string periodText(const frame::ZFormc& z, std::string_view prefix, bool nextMonth, std::string_view yearEnd);

// --- First Investment Bank --------------------------------------------------------

inline constexpr std::string_view FibSettingsFile = "OPIS_FIB.MEM";
inline constexpr std::string_view FibNoPayees = "Няма данни за масово плащане към Първа Инвестиционна Банка!";
struct FibSettings {
    std::string Path;                                   // FI_Path
    std::string SkaPl;                                  // FI_SkaPl
    std::string Inf = "Заплата за месец #MT #GD г.";   // FI_Inf
};
FibSettings loadFibSettings(const std::filesystem::path& firmFolder);
void saveFibSettings(const std::filesystem::path& firmFolder, const FibSettings& s);
// "O<ddmmyy>p.dp<number>"
std::string fibFileName(const Date& bankingDate, int number);
std::string fibFile(const std::vector<Payee>& payees, std::string_view reason);
// The run with the picker's selection; the dialog stays open after it.
DskRun runFib(frame::ZFormc& z, FibSettings s, const Date& bankingDate, int number, std::string_view sstr);

// --- Municipal Bank -----------------------------------------------------------------

inline constexpr std::string_view ObSettingsFile = "OPIS_OB.MEM";
inline constexpr std::string_view ObNoPayees = "Няма данни за предаване в Общинска банка.";
struct ObSettings {
    std::string Val = "BGN";                  // OB_Val
    std::string Ska = std::string(22, ' ');   // OB_Ska
    std::string File = "MASPL_#Z.TXT";        // OB_File
    std::string Path = "Banki";               // OB_Path
};
struct ObInputs {
    std::string reason, explanation;               // of the payee records
    bool advance = false;                          // the reason list on its second entry
    std::string controlReason, controlExplanation; // of the control record
};
ObSettings loadObSettings(const std::filesystem::path& firmFolder);
void saveObSettings(const std::filesystem::path& firmFolder, const ObSettings& s);
std::string obFile(const std::vector<Payee>& payees, const ObSettings& s, const ObInputs& in);
DskRun runOb(frame::ZFormc& z, const ObSettings& s, const ObInputs& in);

// --- United Bulgarian Bank and ING (grouped payees, Bank_Kod) ------------------

inline constexpr std::string_view ObbSettingsFile = "Opis_Obb.Mem";
inline constexpr std::string_view ObbNoPayees = "Няма открити записи за предаване в ОББ.";
inline constexpr std::string_view TitleNoRecords = "НЯМА ЗАПИСИ";
struct ObbSettings {
    std::string SkaR;                                 // OBB_SkaR
    std::string Osn = "Заплата за м. #MT #GD г.";    // OBB_Osn
    std::string Dir = "Banki\\";                      // OBB_Dir
    std::string File = "MPLSSAL_#Z.TXT";              // OBB_File
};
ObbSettings loadObbSettings(const std::filesystem::path& firmFolder);
void saveObbSettings(const std::filesystem::path& firmFolder, const ObbSettings& s);
// Without backslashes, slashes, colons and blanks.
std::string cleanFileName(std::string_view name);
std::string obbFile(const std::vector<Payee>& payees, const ObbSettings& s, std::string_view reason, const Date& date);
DskRun runObb(frame::ZFormc& z, ObbSettings s, const Date& date);

inline constexpr std::string_view IngSettingsFile = "Opis_ING.Mem";
inline constexpr std::string_view IngNoPayees = "Няма открити записи за предаване в ING Банк.";
struct IngSettings {
    std::string SkaR;                               // ING_SkaR
    std::string Osn = "Заплата за м. #MT #GD г.";  // ING_Osn
    std::string Dir = "Banki\\";                    // ING_Dir
    std::string File = "MPL_ING_#Z.TXT";            // ING_File
    bool Txt = false;                               // ING_Txt
};
IngSettings loadIngSettings(const std::filesystem::path& firmFolder);
void saveIngSettings(const std::filesystem::path& firmFolder, const IngSettings& s);
// The message form (date and time of writing) or the tab-separated text.
std::string ingFile(const std::vector<Payee>& payees, const IngSettings& s, std::string_view reason,
                    const Date& date, std::string_view timeHhmmss, std::string_view firmName, const BankCodes& banks);
DskRun runIng(frame::ZFormc& z, IngSettings s, const Date& date);

// --- Biochim ------------------------------------------------------------------------

inline constexpr std::string_view BioSettingsFile = "OPIS_BIO.MEM";
inline constexpr std::string_view BioNoPayees = "Няма данни за предаване в Банка БИОХИМ.";
inline constexpr std::string_view BioCannotCreate = "Грешен файл или път към файла. Отстранете проблема и опитайте пак!";
struct BioSettings {
    std::string Ska = std::string(22, ' ');  // Bio_Ska
    std::string File = "BioHim#GD#MC.txt";   // Bio_File
    std::string Path = "Banki\\";            // Bio_Path
};
BioSettings loadBioSettings(const std::filesystem::path& firmFolder);
void saveBioSettings(const std::filesystem::path& firmFolder, const BioSettings& s);
std::string bioFile(const std::vector<Payee>& payees, const BioSettings& s, std::string_view firmName,
                    std::string_view reason);
DskRun runBio(frame::ZFormc& z, const BioSettings& s, bool advance, std::string_view sstr);

// --- Central Cooperative Bank ---------------------------------------------------------

inline constexpr std::string_view CkbSettingsFile = "OPIS_CKB.MEM";
inline constexpr std::string_view CkbCivilReason = "Възнаграждение по граждански договор";
struct CkbSettings {
    std::string Bic = std::string(8, ' ');     // CKB_Bic
    std::string Ska = std::string(22, ' ');    // CKB_Ska
    std::string Inf = "CKB_MAS.TXT";           // CKB_Inf
    std::string InfO = "Banki\\CKB_ONLINE.CSV"; // CKB_Inf_O
};
CkbSettings loadCkbSettings(const std::filesystem::path& firmFolder);
void saveCkbSettings(const std::filesystem::path& firmFolder, const CkbSettings& s);
// The payees carry their reason in `bank`.
std::string ckbBankFile(const std::vector<Payee>& groups, const CkbSettings& s, std::string_view firmName,
                        const Date& valueDate);
std::string ckbOnlineFile(const std::vector<Payee>& groups, const Date& valueDate);
struct CkbRun {
    RunOutcome outcome = RunOutcome::NoPayees;
    std::filesystem::path bankFile, onlineFile; // empty when not asked for
    std::vector<Payee> payees;                  // the groups
    RunNotes notes;
};
CkbRun runCkb(frame::ZFormc& z, const CkbSettings& s, const Date& valueDate, std::string_view reason);

} // namespace kb::payments
