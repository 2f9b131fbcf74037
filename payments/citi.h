#pragma once

// Citibank: the month's payments of deduction kinds 964 (to another payee),
// 963 and 972, one per personal number and IBAN, as a pain.001.001.02
// message when the file name ends in "XML", else as lines of '#' fields.

#include <filesystem>
#include <string>
#include <vector>

#include "payments/mass_payment.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payments {

inline constexpr std::string_view CitiSettingsFile = "OPIS_CT.MEM";
inline constexpr std::string_view CitiNoFolder =
    "Въведената папка не съществува. Моля създайте папката и опитайте отново.";
inline constexpr std::string_view CitiNoPayees = "няма открити записи за предаване в сити банк.";

struct CitiSettings {
    std::string Frm;                                // CT_Frm, the firm name's first 35 characters
    std::string Info = "Заплата за м. #MT #GDг.";   // CT_Info
    std::string Ska = std::string(22, ' ');          // CT_Ska
    std::string Dir = "Banki\\";                     // CT_Dir
    std::string File = "Citi_Zap#GD#MC.txt";         // CT_File
    std::string Funds = "Собствени средства";        // CT_Funds
};
// Missing on opening: the defaults, written to the file at once.
CitiSettings loadCitiSettings(const std::filesystem::path& firmFolder, std::string_view firmName);
void saveCitiSettings(const std::filesystem::path& firmFolder, const CitiSettings& s);

// The client variant: a file name beginning with `prefix` (12 characters)
// names the client's sub-code after it; two sub-code first letters have
// their unit codes. Read from the installation's settings file BANKS.MEM
// (CT_KPref, CT_KLit1, CT_KKod1, CT_KLit2, CT_KKod2); empty: never used.
struct CitiClient {
    std::string prefix;
    std::string letter1, code1, letter2, code2;
};
CitiClient loadCitiClient(const frame::ZFormc& z);

// One payment: the payee's fields as the file takes them.
struct CitiPayment {
    std::string kind, bic, iban, egn, name, reason, reason2, parent, unitName;
    double amount = 0;
    std::string accountDoubt; // as Payee::accountDoubt
};

// The payments of the person cursor as it stands, grouped and ordered by
// unit key and personal number; lines not above zero, with a refused
// account or an unknown bank are left out (noted), doubtful accounts asked
// about once. With `clientOnly` only kinds 963 and 972.
std::vector<CitiPayment> citiPayments(frame::ZFormc& z, std::string_view reason, bool clientOnly, RunNotes& notes);

struct CitiMoment {
    Date date;
    int hour = 0, minute = 0, second = 0;
};
std::string citiXml(const std::vector<CitiPayment>& p, const CitiSettings& s, std::string_view reason,
                    std::string_view taxId, std::string_view payerBic, const CitiMoment& at);
// The client variant's sub-code (empty: none) and unit code.
struct CitiSubCode {
    std::string sub, unit;
};
CitiSubCode citiSubCode(const CitiClient& c, std::string_view file);
std::string citiText(const std::vector<CitiPayment>& p, const CitiSettings& s, std::string_view reason,
                     std::string_view taxId, const Date& date, const CitiSubCode& client);

struct CitiRun {
    bool keepOpen = false;
    std::filesystem::path file; // empty when none was written
    std::vector<CitiPayment> payments;
    RunNotes notes;
};

CitiRun runCiti(frame::ZFormc& z, CitiSettings s, const Date& date, std::string_view sstr);

} // namespace kb::payments
