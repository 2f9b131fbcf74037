#pragma once

// What every bank mass-payment dialog shares: its settings file, the output
// file's name, the employments chosen in the picker, the walk over the person
// cursor that gathers the payees of one bank's deduction, the duplicate-IBAN
// refusal and the file written whole. A dialog gathers and checks every payee
// before the disk is touched, then writes its file under a temporary name
// and renames it over an older one only when it is complete: a refusal
// leaves an older file as it was.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/record.h"
#include "payroll/line.h"
#include "platform/date.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "report/paginate.h"

namespace kb::frame {
class Prompter;
class ZFormc;
}

namespace kb::payments {

inline constexpr std::string_view ListTitle = "Списък за масово плащане";
inline constexpr std::string_view MsgFileNotMade =
    "ВНИМАНИЕ! Възникна грешка при опита за създаване на текстовия файл. Проверете името на файла, устройството и "
    "папката за създаването му и опитайте отново!";
inline constexpr std::string_view AskClosePicker =
    "Ако сте маркирали звена и хора то, то те ще бъдат размаркирани и файла ще бъде създаден за цялата фирма. "
    "Желаете ли това?";
inline constexpr std::string_view FolderChooserText = "Изберете папката в която да се записват файловете";
inline constexpr std::string_view FolderChooserTitle = "Избор на папка";
inline constexpr std::string_view DefaultFolder = "Banki";

// One payee of a bank file: the employment, the names joined by single
// blanks, the deduction line's payee fields and the amount in leva.
struct Payee {
    std::string egn;    // 10 characters
    std::string parent; // the unit key
    std::string name;   // first, father's and family name
    std::string iban;   // column 5 of the line
    std::string bic;    // column 6
    std::string bank;   // column 8
    double amount = 0;
    payroll::Line line; // the bank's deduction line as computed
    // What some banks' files and lists carry besides.
    std::string reason, note, currency;
    std::string unitName;
    // Why the account may be wrong (its check digits do not agree); such a
    // payee is written only when the user confirms it. Empty: no doubt.
    std::string accountDoubt;
};

// --- What a run leaves out ----------------------------------------------------

// A payee a run leaves out and why ("сумата за превод е 0.00").
struct LeftOut {
    std::string name, egn, account;
    std::string reason;
};

// A name a file carries otherwise than stored: Latin letters with marks the
// file's code page lacks written as their base letters.
struct ChangedName {
    std::string name, egn;
    std::string written;
};

// What a run says at its end besides its own closing text: each payee left
// out with its reason and each name written otherwise.
struct RunNotes {
    std::vector<LeftOut> leftOut;
    std::vector<ChangedName> changed;

    void leaveOut(const std::string& name, const std::string& egn, const std::string& account, std::string reason);
    void leaveOut(const Payee& p, std::string reason) { leaveOut(p.name, p.egn, p.iban, std::move(reason)); }
    void add(const RunNotes& other);
};

// "Предадени са данни за <written> от <written + left out> лица".
std::string countText(std::size_t written, const RunNotes& notes);
// The list that ends a run's closing message: "\r\nНе са включени ..." with a
// line per payee left out, then the names written otherwise; empty when none.
std::string notesText(const RunNotes& notes);
// The closing message of a run without one of its own: the count, the total
// in the currency of the payment day `paid` (empty: the firm clock's day) and
// the notes (information icon).
void closeRun(frame::ZFormc& z, std::size_t written, double total, const RunNotes& notes, const Date& paid = Date());

// --- Checks of a payee -----------------------------------------------------------

// The account as a file takes it: without blanks around it, in capitals (a
// blank inside stays, and the check refuses it).
std::string normalAccount(std::string_view account);

struct AccountVerdict {
    enum class Kind { Good, Doubtful, Refused };
    Kind kind = Kind::Good;
    std::string why; // the fault; empty when good
};
// Iban_97 on a normalized account. Doubtful: the form is right but the check
// digits do not agree (the user may confirm it). Refused: empty, of another
// length or characters, or (with `bulgarianOnly`) of a foreign country.
AccountVerdict checkAccount(std::string_view account, bool bulgarianOnly = true);

// False, after the message naming the box, when `d` is the empty date: no
// file is made with an empty date.
bool requireDate(frame::Prompter& prompter, const Date& d, std::string_view box);

// The Latin letters with diacritics (Latin-1 and Latin Extended-A, the
// Romanian comma letters) as their base letters; every other character kept.
std::string latinBase(std::string_view utf8);

// A payee made ready for a file: its amount rounded to stotinki (the one
// rounding of each payee: the files' headers sum these), its texts without
// line breaks or other control characters, its name's Latin letters
// transliterated (noted in `notes`), its account normalized and checked.
// False, with the reason in `notes`, when the payee is left out (an amount
// not above zero, a refused account); a doubtful account sets accountDoubt.
bool siftPayee(Payee& p, RunNotes& notes, bool bulgarianOnly = true);

// One question naming each doubtful account (default No); true on Yes.
// Nothing is asked (true) when there is none.
bool confirmDoubts(frame::Prompter& prompter, const std::vector<LeftOut>& doubtful);

// The rows with a doubtful account asked about once, each one named with its
// account and fault (default No): on Yes they stay, on No they are left out
// (noted). Nothing is asked without one. The order is kept. `who` gives a
// row's name, egn, iban and accountDoubt (a Payee, a Citibank payment).
template <class Row, class Who>
std::vector<Row> settleDoubtsOf(frame::Prompter& prompter, std::vector<Row> rows, RunNotes& notes, Who who)
{
    std::vector<LeftOut> doubtful;
    for (const Row& r : rows)
        if (const auto& w = who(r); !w.accountDoubt.empty())
            doubtful.push_back({w.name, std::string(text::trim(w.egn)), w.iban, w.accountDoubt});
    if (confirmDoubts(prompter, doubtful))
        return rows;
    std::vector<Row> kept;
    for (Row& r : rows) {
        if (const auto& w = who(r); !w.accountDoubt.empty()) {
            notes.leaveOut(w.name, w.egn, w.iban, w.accountDoubt + " (не е потвърдена)");
            continue;
        }
        kept.push_back(std::move(r));
    }
    return kept;
}
std::vector<Payee> settleDoubts(frame::Prompter& prompter, std::vector<Payee> payees, RunNotes& notes);

// A file that cannot carry a value: an amount wider than its field. Nothing
// is written; the message names the payee and the field.
class BankFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The amount as a fixed field (formatFixed); BankFileError naming `who` when
// it does not fit.
std::string amountField(double amount, int width, int decimals, std::string_view who);
// Whole stotinki zero-filled to `width` digits; BankFileError naming `who`
// when they do not fit.
std::string stotinkiField(double amount, std::size_t width, std::string_view who);

// --- Settings ---------------------------------------------------------------

// A setting of a dialog with its default.
struct SettingDefault {
    std::string name;
    Scalar value;
};

// The dialog's settings: the file's values, each one the file lacks (or the
// whole file when it does not exist) at its default. Only the named settings
// are kept.
SettingsFile loadSettings(const std::filesystem::path& file, const std::vector<SettingDefault>& defaults);

// --- Output file ------------------------------------------------------------

// The folder of a setting: empty means the firm folder; a relative one lies
// in the firm folder (matched as paths::resolve does). paths::PathError for
// a drive or network path, which this machine cannot reach.
std::filesystem::path outputFolder(const frame::ZFormc& z, std::string_view folderSetting);

// The output file: the folder followed by the template expanded by StrModi
// (a name that would lie outside the folder is refused by StrModiPath).
std::filesystem::path outputFile(const frame::ZFormc& z, std::string_view folderSetting, std::string_view nameTemplate);

// A folder setting missing or empty at opening, derived from the file-name
// setting: without '\' or ':' in the name there is no floppy drive here, so
// the folder stays empty; otherwise the name is split after its last '\' or
// ':' into folder and name.
struct FolderAndName {
    std::string folder;
    std::string name;
};
FolderAndName deriveFolder(std::string_view nameSetting);

// --- Picker -----------------------------------------------------------------

// SStr's entry of an employment: the personal number (10) and the unit key
// (6), blank-filled, then ','.
std::string selectionKey(std::string_view egn, std::string_view parent);
bool isSelected(std::string_view sstr, std::string_view egn, std::string_view parent);

// While it lives, wzPerson holds only the employments that `sstr` selects,
// ordered by unit key and then personal number; afterwards every row comes
// back in its former order. An empty `sstr` leaves the cursor whole.
class NarrowedPersons {
public:
    NarrowedPersons(frame::ZFormc& z, std::string_view sstr);
    ~NarrowedPersons();
    NarrowedPersons(const NarrowedPersons&) = delete;
    NarrowedPersons& operator=(const NarrowedPersons&) = delete;

private:
    frame::ZFormc& m_z;
    std::optional<std::vector<data::Record>> m_all; // wzPersonVrem
    std::optional<std::size_t> m_row;
};

// --- Gathering ----------------------------------------------------------------

// How a bank takes its payees from the computed month.
struct GatherRule {
    std::string vid;             // the bank's standard deduction code ("975")
    bool advance = false;        // pay the advance (persons with a '060' line) instead of column 20
    bool bulgarianOnly = true;   // a foreign account is refused
    // Called for each payee that passed siftPayee; a reason leaves the
    // payee out (noted), an empty text takes it.
    std::function<std::string(Payee&)> refuse;
};

struct Gathered {
    std::vector<Payee> payees;
    double total = 0; // the sum of the rounded amounts taken
    RunNotes notes;
};

// Positions wzPerson on the row and computes its month (Izch_DA); a month
// that cannot be computed throws std::runtime_error naming the person.
const data::Record& computePersonAt(frame::ZFormc& z, std::size_t row);
// The standard kind (Vid of oU) of a deduction line's own code; empty when
// the code has no kind.
std::string deductionVid(const frame::ZFormc& z, const payroll::Line& line);

// Walks wzPerson in its order: each employment computed (Izch_DA), the
// bank's line found (It_VidU), the amount taken, the payee sifted
// (siftPayee, rule.refuse) and, after the walk, the doubtful accounts
// settled (settleDoubts). A month that cannot be
// computed stops the walk with its message (std::runtime_error naming the
// person). The walk leaves oSm on the last person: the run puts the main
// window's person back (reselectPerson) once the cursor is whole again.
Gathered gatherPayees(frame::ZFormc& z, const GatherRule& rule);

// Puts wzPerson back on the tree's selection and computes that person again.
void reselectPerson(frame::ZFormc& z);

// reselectPerson when it goes, also after a refusal or a failure; made
// before a NarrowedPersons, it runs once the cursor is whole again.
class ReselectAfter {
public:
    explicit ReselectAfter(frame::ZFormc& z) : m_z(z) {}
    ~ReselectAfter();
    ReselectAfter(const ReselectAfter&) = delete;
    ReselectAfter& operator=(const ReselectAfter&) = delete;

private:
    frame::ZFormc& m_z;
};

// The names of a person cursor row joined by single blanks.
std::string personName(const data::Record& row);

// --- Duplicates ---------------------------------------------------------------

// Empty when no IBAN of the payees belongs to more than one personal number;
// else "Дублиран IBAN за различни ЕГН-та:", a line " - <iban>, <egn>" for
// each pair of a doubled IBAN (by IBAN, then personal number) and
// "Отстранете проблема.", lines ended by CR LF.
std::string Chk_Dub_Iban(const std::vector<Payee>& payees);

// --- Output -------------------------------------------------------------------

// UTF-8 text to Windows-1251 bytes; a character the code page lacks becomes '?'.
std::string toCp1251(std::string_view utf8);
// A field of a fixed-width line: without breaks, cut or blank-filled to
// `width` characters.
std::string fixedText(std::string_view utf8, std::size_t width);
// A whole number of at least 0, zero-filled on the left to `width` digits.
std::string zeroFilled(long long n, std::size_t width);
// Leva to stotinki, to the nearest one.
long long stotinki(double leva);
// A separator, CR, LF or another control character inside a text becomes a
// blank: no field adds a line or a field to a file.
std::string withoutBreaks(std::string_view text, std::string_view separators = {});

// The payees as the rows of a list layout: Egn, Ime, Ska, Bic, Banka, Suma
// (leva), Parent, ZvIme, Osn, Osn1, VVal.
report::RowList payeeRows(const std::vector<Payee>& payees);

// Shows the list of the run (title "Списък за масово плащане", report kind
// 2); false when nothing was shown.
bool showPayeeList(frame::ZFormc& z, std::string_view layout, const std::vector<Payee>& payees);

} // namespace kb::payments
