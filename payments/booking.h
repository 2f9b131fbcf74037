#pragma once

// The booking transfer to the accounting product Gorva: the firm's numbered
// summators (NtrnGorva, with their elements in TrnGrvF), the folder of the
// product for the firm (DirGorva.MEM), the per-person accumulation that
// report layouts also call (fStrNach, fStrUdr) and the transfer that writes
// the month's booking table ZAPGORVA<yyyymm>.DBF into that folder.
//
// The transfer gathers and checks everything before it writes: the month's
// table is made under a temporary name in the chosen folder and renamed into
// place at the end; only then does an older table of the month go to the
// Trash. A failing stored expression stops the run with its message and
// leaves the folder as it was.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

inline constexpr std::string_view GorvaChooseByHand = "Ръчно избиране на папката";
inline constexpr std::string_view GorvaCaption = "Настройка на суматорите за  осчетоводяване и предаване на данни";
inline constexpr std::string_view GorvaSettingsFile = "DirGorva.MEM";
inline constexpr std::string_view GorvaAccounts = "ZapGorvaKonty.DBF";

inline constexpr std::string_view MsgSummatorRefused =
    "Не е указана сума за осчетоводяване или не е въведено наименовонието на сумата. Отстранете проблема и опитайте "
    "пак.";
inline constexpr std::string_view AskChangeFolder =
    "ВНИМАНИЕ! Сигурно ли е че желаете да промените папката с местонахождението на ПП Горва?";
inline constexpr std::string_view FolderPrompt =
    "Изберете къде да запиша сумите за осчетоводяване. Препоръчваме: ...Kivro\\Gorva\\FirmaXXX\\ZapGorva";
inline constexpr std::string_view FolderTitle = "Избор на счетоводна папка";
inline constexpr std::string_view MsgNoFolder =
    "Не е избрана папка с местонахождението на ПП Горва. Не мога да продължа !";
inline constexpr std::string_view AskRepeatNotBooked =
    "Опитвате се повторно да предадете данни за автоматично осчетоводяване в ПП Горва, при условие че предишната "
    "порция не е осчетоводявана. Ако потвърдите предаването, предната порция ще бъде изтрита! Ще продължите ли ?";
inline constexpr std::string_view MsgFolderUnreachable =
    "Няма връзка с избранта папка с местонахождението на ПП Горва. Не мога да продължа !";
inline constexpr std::string_view AskRepeatBooked =
    "Опитвате се повторно да предадете данни за автоматично осчетоводяване в ПП Горва, при условие че предната "
    "порция е осчетеоводена. Ако потвърдите предаването e възможно да дублерате счетоводите операции! Ще продължите "
    "ли ?";
inline constexpr std::string_view MsgNoPersons = "Няма лица с въведени начисления.";
inline constexpr std::string_view MsgNoSums = " Няма дефинирани суми за осчетоводяване.";
inline constexpr std::string_view MsgTableBusy =
    "Някой потребител работи в същия момент с файла за осчетоводяване, който искате да създадете отново. "
    "Отстранете проблема и опитайте пак.";
inline constexpr std::string_view AskPrintSums = "Желаете ли разпечатка на сумите за осчетоводяване?";
inline constexpr std::string_view MsgMissingElements = "Следните елементи не са намерени и са със стойност 0:";

// --- Summators ----------------------------------------------------------------

// The element kinds of the set-up's list, "0" to "4" in this order.
inline constexpr std::string_view ElementKinds[] = {"Начисления", "Удръжки", "Вид плащане Работодател", "Фондове",
                                                    "Вид плащане Осигурен"};

struct SummatorElement {
    std::string code;  // fEl
    std::string name;  // fIme, trimmed
    std::string sign;  // fZnak: "-" subtracts
    char kind = '0';   // '0' to '4' (a per-person summator stores 'A' to 'E')
    std::string expr;  // fMak, kept as stored
};

struct Summator {
    std::string number; // zsKod, 3 characters
    bool wholeFirm = false;
    bool perPerson = false;
    std::string name;
    std::vector<SummatorElement> elements;
};

// Number and name of every summator, ordered by number.
std::vector<std::pair<std::string, std::string>> summatorList(const std::filesystem::path& firm);
// The summator with its elements in table order (letters read as digits); nothing for an unknown number.
std::optional<Summator> loadSummator(const std::filesystem::path& firm, std::string_view number);
// False (nothing written) without elements or with a blank name.
bool saveSummator(const std::filesystem::path& firm, const Summator& s);
void deleteSummator(const std::filesystem::path& firm, std::string_view number);

// What the set-up offers for an element kind (0 to 4): code and name; for
// the payment codes the name is followed by the code's payment kind.
struct AvailableElement {
    std::string code;
    std::string name;
};
std::vector<AvailableElement> availableElements(frame::ZFormc& z, int kind);

// The rows of the list "Справка" (NZapGorva): every element with its
// summator, by number. False when none is defined.
bool showSummatorList(frame::ZFormc& z);

// --- Folder and count -----------------------------------------------------------

struct GorvaState {
    std::string folder; // the folder text (relative to the firm folder) or GorvaChooseByHand
    int count = 0;      // transfers made this month
    bool chosen() const;
};

// Opening the dialog: DirGorva.MEM's folder and count, or the firm's
// Is_Gorva (a work_path of the firm list that leads outside the product's
// folder counts as not chosen) with count 0.
GorvaState openGorva(frame::ZFormc& z);
// The folder on disk; nothing while it is to be chosen.
std::optional<std::filesystem::path> gorvaFolder(const frame::ZFormc& z, const GorvaState& st);
// The product accepts per-person sums: its ZapGorvaKonty.DBF in the parent of
// the folder has a logical field EGN.
bool perPersonOffered(const frame::ZFormc& z, const GorvaState& st);
// "Изход": a chosen folder and the count into DirGorva.MEM and Is_Gorva;
// otherwise Is_Gorva becomes empty.
void closeGorva(frame::ZFormc& z, const GorvaState& st);

// --- Per-person accumulation ---------------------------------------------------

// Computes the employment of the key (personal number 10 + unit key 6) and
// adds its accrual lines to the accrual kinds' sums; the lines' text.
std::string fStrNach(frame::ZFormc& z, std::string_view key);
// The deduction lines of the person computed last, into the deduction kinds' sums.
std::string fStrUdr(frame::ZFormc& z);
// Both as procedures of stored expressions (once per context).
void registerBookingProcedures(frame::ZFormc& z);

// --- The transfer -------------------------------------------------------------

// One row of the month's booking table.
struct BookingRow {
    std::string kod;  // zsKod
    std::string ime;
    double sum = 0;
    std::string egn;
    std::string name;
    std::string text;
};

// The journal step, told the booking rows before the zero ones go; it
// computes everything first and returns what it will write, so that a
// failure stops the transfer before anything is written.
using JournalStep = std::function<std::function<void()>(const std::vector<BookingRow>& rows)>;

enum class TransferOutcome { Refused, Busy, Written };

struct TransferOptions {
    std::filesystem::path trash;  // the Trash folder; the user's when empty
    JournalStep journal;          // run when the firm folder holds Zap_Olvex
    // Hides (false) and shows again (true) the dialog around a report preview.
    std::function<void(bool)> dialogVisible;
};

// "ПП Горва": steps 1 to 13; `st.count` goes up after a written table and
// the state is saved (closeGorva). A stored expression that fails throws
// std::runtime_error naming it, with nothing written.
TransferOutcome transferGorva(frame::ZFormc& z, GorvaState& st, const TransferOptions& options);

// The table name of the month: ZAPGORVA<yyyymm>.DBF.
std::string bookingTableName(int year, int month);

} // namespace kb::payments
