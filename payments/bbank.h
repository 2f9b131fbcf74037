#pragma once

// The Bulbank and Raiffeisen transfer file: salaries (with the month's child
// aid), advances and, for Bulbank, loan instalments, in one of three
// layouts chosen by marker files in the firm folder (MT messages, the
// UniCredit fixed-width lines, FIX WIN), and the completion with the cover
// letter and the list. Transfers are gathered and checked first and the file
// is written whole at the end, so a refusal leaves an older file as it was.

#include <filesystem>
#include <string>
#include <vector>

#include "frame/currency.h"
#include "payments/dsk.h"
#include "payments/mass_payment.h"
#include "platform/date.h"
#include "report/paginate.h"

namespace kb::frame {
class ZFormc;
class Prompter;
}

namespace kb::payments {

class BankCodes;

// Bank_Bic of the template folder: the bank's name by its BIC.
class BankNames {
public:
    static BankNames load(const frame::ZFormc& z);
    void add(std::string bic, std::string name) { m_rows.emplace_back(std::move(bic), std::move(name)); }
    // Trimmed; empty when the BIC is not there.
    std::string byBic(std::string_view bic) const;

private:
    std::vector<std::pair<std::string, std::string>> m_rows;
};

enum class BbBank { Bulbank, Raiffeisen };

// Raiffeisen for a settings file named Opis_RF.MEM in any case, else Bulbank.
BbBank bbBankOf(std::string_view settingsFile);
std::string bbBankName(BbBank b); // "Булбанк", "Райфайзен БАНК"
std::string bbSalaryKind(BbBank b); // '955', '967'
std::string bbMarker(BbBank b);     // MULTICESH, RAIFAIZEN

struct BbSettings {
    Date dDog;
    std::string BIme, BGrad, BAdr, Spes, UpL;
    int BrPis = 1;
    std::string OsnPlD;
    std::string Ref = std::string(12, ' ');
    std::string File;
    std::string Ska = std::string(22, ' ');
    double Taxa = 0.20;
    std::string Kon;
    std::string Val = "BGN";
    std::string OsnPl;
    std::string SkaMP = std::string(22, ' ');
    std::string Dir;
    int Mem = 1;
    bool Paper = false;
    std::string EGN = std::string(10, ' ');
};

// The settings of the named file in the firm folder; a missing file or
// setting at the bank's default (the contract date today); an older file
// without BB_Dir has its folder split off BB_File.
BbSettings loadBbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile, BbBank bank,
                          const Date& today);
void saveBbSettings(const std::filesystem::path& firmFolder, std::string_view settingsFile, const BbSettings& s);

// The boxes set at every opening.
struct BbInputs {
    Date letter, payment, end;
    int kind = 1;  // 1 salaries, 2 advance, 3 salaries without loans, 4 loans without salaries
    int month = 1; // "За месец:"
    int year = 2000;
    std::string monthName; // the month's name as the list shows it
};

enum class BbLayout { Messages, UniCredit, UniCreditShort, FixWin };
BbLayout bbLayout(const std::filesystem::path& firmFolder, BbBank bank);

// Whether ZAPLATA_KREDIT offers payment kinds 3 and 4.
bool bbLoanKinds(const std::filesystem::path& firmFolder);

struct BbTransfers {
    std::vector<Payee> transfers; // sorted by unit key and personal number
    double salaries = 0, childAid = 0, loans = 0; // sums of the rounded amounts
    double total() const { return salaries + childAid + loans; }
    RunNotes notes;
};

// The transfers of the person cursor as it stands (each month computed),
// each sifted as every bank's payee (siftPayee): refused accounts, unknown
// bank codes and transfers not above zero are left out and noted, doubtful
// accounts asked about once.
BbTransfers bbGather(frame::ZFormc& z, BbBank bank, BbLayout layout, int kind, const BankCodes& codes,
                     const BankNames& names);

// The file's bytes (Windows-1251). The message layout needs the ordering
// bank's name and reports a missing beneficiary bank name to `prompter`.
std::string bbMessages(const BbTransfers& t, BbBank bank, const BbSettings& s, const BbInputs& in,
                       std::string_view firmName, std::string_view orderingBank, const BankCodes& codes,
                       const BankNames& names, frame::Prompter* prompter);
std::string bbUniCredit(const BbTransfers& t, const BbSettings& s, const BbInputs& in, bool shortForm);
std::string bbFixWin(const BbTransfers& t, const BbSettings& s, const BbInputs& in);

// "Предаването на данните мина успешно. Предадени са данни за ..."
std::string bbCompletion(std::size_t count, const BbTransfers& t, const frame::Currency& currency);

// The cover letter's three texts.
struct BbLetter {
    std::string first, second, specimens;
};
BbLetter bbLetter(const BbSettings& s, std::string_view firmName, std::size_t count, double total);
// The letter layout's one row: Txt1, Txt2, Spes, BIme, BGrad, BAdr, UpL,
// EGN, SkaMP, Nositel, dLetter, Broj, Suma.
report::RowList bbLetterRow(const BbSettings& s, const BbInputs& in, const BbLetter& letter, std::size_t count,
                            double total);

struct BbRun {
    RunOutcome outcome = RunOutcome::NoPayees;
    bool keepOpen = false;
    std::filesystem::path file;
    BbTransfers transfers;
    int previews = 0; // letters and lists shown
};

// The make-file run with the picker's selection: settings saved, transfers
// gathered and checked, the file written, the completion asked.
BbRun runBBank(frame::ZFormc& z, BbBank bank, std::string_view settingsFile, const BbSettings& s,
               const BbInputs& in, std::string_view sstr);

} // namespace kb::payments
