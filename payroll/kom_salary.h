#pragma once

// The client firm's real salaries ("Командировки", the fifth page of the
// "VKOM" mode): a person is paid an agreed real monthly salary, partly
// through the payroll and partly as business-trip allowances, and the rest
// through a bank card or in cash from the cash desk.
//
// Dunel_izp, Dunel_Ska, Dunel_Bae and Dunel_Rzp give the paid amount, card
// account, bank code and the real salary for the worked days of the person
// just computed in oSm; stored expressions call them by name, and so may the
// bank mass-payment writers. The page's figures (KomBoxes) are loaded,
// computed and compared here; the page only shows and edits them.
//
// Amounts stay unrounded and are rounded to 2 decimals, halves away from
// zero, where a step says so.

#include <optional>
#include <string>
#include <string_view>

#include "data/record.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

// The standard kind of the bank transfer to a card whose line carries the
// payroll pay, the account (column 5) and the bank code (6, or 7 before the
// IBAN era).
inline constexpr std::string_view CardTransferKind = "955";
// Accrual lines of this own code are left out of the second income group's
// amounts in the real salary for the worked days.
inline constexpr std::string_view ExcludedSecondGroupCode = "103";

inline constexpr int KomAccountWidth = 10;  // Dunel_Ska without a transfer: 10 blanks
inline constexpr int KomBankCodeWidth = 8;  // Dunel_Bae without a transfer: 8 blanks

// The amount of the month's first deduction of standard kind '955', else
// NachisSt - UdrSt.
double Dunel_izp(frame::ZFormc& z);
// Column 5 (the account) of that deduction as text; 10 blanks without one.
std::string Dunel_Ska(frame::ZFormc& z);
// Its bank code: column 6 in the IBAN era, else column 7; 8 blanks without one.
std::string Dunel_Bae(frame::ZFormc& z);
// The real salary R for the days worked plus the month's benefit amounts:
// 0 when R is 0, else R / RabDni * aNoiDn[1] + (aNoiSt[2] - the amounts of
// the accrual lines of code '103'), rounded to 2 decimals; a month without
// working days counts the quotient as 0. R defaults to RealZapl of the
// current wzPerson row.
double Dunel_Rzp(frame::ZFormc& z, std::optional<double> realSalary = std::nullopt);

// Registers the four as procedures of stored expressions (Dunel_Rzp with an
// optional argument); safe to call again.
void registerClientSalary(frame::ZFormc& z);

// How the trip allowance is entered: the sum typed (no KOM_DEN.MEM at the
// start), or equalising days times a per-day amount.
enum class KomMode { Direct, PerDay };

// The five fields of the employment's zMesIzm row.
struct KomStored {
    double RealZapl = 0;
    double RealKom = 0;
    double Kom_Den = 0;
    int Dni_Kom_F = 0;
    double KomSum = 0;
    // From a row holding them (a missing field reads 0).
    static KomStored of(const data::Record& row);
};

// The page's figures.
struct KomBoxes {
    double realMonthly = 0;  // "Реал. заплата за месец:" (RealZapl), editable
    double realWorked = 0;   // "Реална заплата:" Dunel_Rzp of realMonthly
    double realTrips = 0;    // "Реални командировки" (RealKom), editable
    double realTotal = 0;    // realWorked + realTrips
    double payrollPay = 0;   // "Заплата ведомост"
    int days = 0;            // "Дни изравнителни: " (Dni_Kom_F), per-day mode
    double perDay = 0;       // "Командировъчни на ден:" (Kom_Den), per-day mode
    double daysNeeded = 0;   // (realTotal - payrollPay) / perDay
    double tripSum = 0;      // "Командировачни:" (KomSum), direct mode
    double payrollTotal = 0; // tripSum + payrollPay
    double card = 0;         // "Сума за дебитни карти:"
    double cash = 0;         // "Кеш от каса:"
    double difference = 0;   // "Разлика реал. заплата:"
    double payrollNoCard = 0; // "Ведомост без деб.карт.:"
    std::string account;     // "Картова сметка:"
    std::string bankCode;    // "Код БАЕ:"

    // The values the page stores from its boxes.
    KomStored stored() const { return {realMonthly, realTrips, perDay, days, tripSum}; }
};

// The load of the employment at the current wzPerson row, its month
// computed in oSm: the stored values, the card transfer's amount, account
// and bank code, then komCompute.
KomBoxes komLoad(frame::ZFormc& z, KomMode mode, double komNaDen);
// The derived figures from the editable ones; in per-day mode a per-day
// amount of 0 takes the firm-wide `komNaDen`.
void komCompute(frame::ZFormc& z, KomBoxes& b, KomMode mode, double komNaDen);
// Whether the editable boxes differ from the stored values (amounts compared
// to the cent).
bool komChanged(const KomBoxes& b, const KomStored& stored);

} // namespace kb::payroll
