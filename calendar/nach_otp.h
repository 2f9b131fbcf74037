#pragma once

// The register of leave due and used, the free table NachOtp of the firm
// folder: per employment and leave year a balance row (days due, days used
// within the year, the amount of the rest) and, for later months in which
// leave of that year was used, usage rows; each with the contribution
// percentages that apply to its amount, split into the employee's part (L)
// and the employer's part (R), in percent points.
//
// Its presence in the firm folder selects the leave dialog with past years
// and the month closing's way of carrying unused leave.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_types.h"
#include "platform/date.h"

namespace kb::calendar {

inline constexpr std::string_view RegisterTable = "NachOtp";

// The contribution percentages of a register row.
struct RegisterPercents {
    double PnsL = 0, PnsR = 0; // pension fund
    double OzmL = 0, OzmR = 0; // general sickness and maternity
    double Tzp = 0;            // work accident (employer only)
    double PkbL = 0, PkbR = 0; // unemployment
    double ZzoL = 0, ZzoR = 0; // health
    double ZD1 = 0, ZD2 = 0;   // supplementary pension, categories I and II (employer only)
    double UpfL = 0, UpfR = 0; // universal pension fund

    friend bool operator==(const RegisterPercents&, const RegisterPercents&) = default;
};

struct NachOtpRow {
    std::string Egn;     // C(10)
    std::string God;     // C(4) leave year
    std::string vGod;    // C(4) year of use; blank on a balance row
    std::string vMes;    // C(2) month of use, right-aligned; blank on a balance row
    int DniOtp = 0;      // days due (balance row)
    int DniRazh = 0;     // days used
    double Suma = 0;
    RegisterPercents pct;
    std::string zParent; // C(6) unit key

    bool isBalance() const;
};

struct RegisterEntry {
    std::uint32_t recno = 0;
    NachOtpRow row;
};

bool registerExists(const std::filesystem::path& firmFolder);

// Every live row, in file order; empty when the file does not exist.
std::vector<RegisterEntry> readRegister(const std::filesystem::path& firmFolder);
// Writes one row (a field the table lacks, zParent of a table not yet keyed, is left out).
void appendRegisterRow(const std::filesystem::path& firmFolder, const NachOtpRow& row);
void replaceRegisterRow(const std::filesystem::path& firmFolder, std::uint32_t recno, const NachOtpRow& row);
void removeRegisterRows(const std::filesystem::path& firmFolder, const std::vector<std::uint32_t>& recnos);

// Texts of the register compared as the keys they are: the personal number,
// the unit key, years and months without their trailing blanks.
bool sameKey(std::string_view a, std::string_view b);

// The daily average for paid leave, in leva, unrounded: the larger of the
// hourly minimum (minimum wage / working days of the base month / 8) and the
// hourly gross of the base month (gross / days worked / daily hours), each
// rounded to 6 decimals, times the daily hours. A quotient whose divisor is
// 0 counts as 0.
double IzcSrGot(double minZapl, double gOtpRabD, double gOtpOtrD, double gOtpBrut, double dailyHours);

// Chk_PlN: the days of leave year `god` still due to the personal number
// over all its rows (days due less days used), not below 0; 0 without the file.
int remainingLeaveDays(const std::filesystem::path& firmFolder, std::string_view egn, std::string_view god);

// What building the register reads besides the firm's tables.
struct RegisterBuild {
    int currentYear = 2000;               // CurGod
    const AccrualKinds* kinds = nullptr;  // the accrual kinds (oN)
    std::string listMG;                   // the keyed code list 'MG' (leave of past years)
};

// CreatOtp: builds NachOtp (without zParent, which the start-up upgrade adds
// and fills) in the firm folder from the annual-taxation register zDodGod,
// the persons zKadri and the month records zMesIzm. Repairs the annual
// accrual strings first. Throws DbfError when a
// table cannot be read or the register cannot be written; a register that
// exists is not touched (false).
bool CreatOtp(const std::filesystem::path& firmFolder, const RegisterBuild& build);

// The rows of one employment move with it to another unit: every row of the
// personal number whose unit key is exactly `oldParent` takes `newParent`.
// The number of rows changed (0 without the file).
int moveRegisterRows(const std::filesystem::path& firmFolder, std::string_view egn, std::string_view oldParent,
                     std::string_view newParent);
// A unit's key renumbered: every row whose unit key is exactly `oldKey`.
int rekeyRegisterUnit(const std::filesystem::path& firmFolder, std::string_view oldKey, std::string_view newKey);

// The percentages of the rows that the month closing adds, from the
// employment's month percentages: from 2009 split by the month's employee
// contribution deductions, before 2009 by the employer share `prR` of the
// contribution profile.
struct MonthPercents {
    double ProcFrz = 0, ProcOzm = 0, ProcPkb = 0, ProcZzo = 0, ProcUpf = 0;
    double ProcTzp = 0, ProcZd1 = 0, ProcZd2 = 0;
};
struct EmployeeDeductions {
    double pension = 0;      // percent of the deduction of standard kind ' 50'
    double health = 0;       // ' 55'
    double upf = 0;          // ' 52'
    double ozmAndPkb = 0;    // ' 58', sickness and maternity with unemployment
};
RegisterPercents closingPercents(int year, const MonthPercents& month, const EmployeeDeductions& employee,
                                 double prR);

} // namespace kb::calendar
