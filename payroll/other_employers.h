#pragma once

// Other employers' data of an employment: the eight amounts of the current
// month that other employers paid, insured or withheld (fields of oSm and of
// zMesIzm, stored by the pay-sheet save), and the employment's rows of the
// annual-taxation register zDodGod, one per month worked, with the firm's
// own and the other employers' amounts of that month. A register row is
// written at once, not by the pay-sheet save.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kb::frame {
class ZFormc;
}

namespace kb::payroll {

class ObstSum;

inline constexpr std::string_view MsgAnnualUnsaved =
    "Направили сте промени в данните за годишно преизчисляване на ДОД. Ако се отказвате от промените натиснете "
    "бутон отказ, в противен случай ги запишете!";
inline constexpr std::string_view MsgPaidBeforeWorked =
    "Грешен период за получен доход. Коригирайте периода и опитайте пак.";
inline constexpr std::string_view MsgPeriodIncomplete =
    "Грешен период за заплата или доход. Коригирайте периода и опитайте пак.";

// The eight amounts, in the order of the dialog's boxes.
struct OtherEmployers {
    double DrOblDoh = 0, DrDOD = 0, ZaplZap = 0, DrLDOO = 0, DrLZO = 0, DrLPKB = 0, DrDobO = 0, DrDobZ = 0;

    static OtherEmployers of(const ObstSum& month);
    void into(ObstSum& month) const;
    friend bool operator==(const OtherEmployers&, const OtherEmployers&) = default;
};

struct OtherEmployersField {
    std::string_view name; // of zMesIzm and of oSm
    double OtherEmployers::*member;
};
inline constexpr std::array<OtherEmployersField, 8> OtherEmployersFields{{
    {"DrOblDoh", &OtherEmployers::DrOblDoh},
    {"DrDOD", &OtherEmployers::DrDOD},
    {"ZaplZap", &OtherEmployers::ZaplZap},
    {"DrLDOO", &OtherEmployers::DrLDOO},
    {"DrLZO", &OtherEmployers::DrLZO},
    {"DrLPKB", &OtherEmployers::DrLPKB},
    {"DrDobO", &OtherEmployers::DrDobO},
    {"DrDobZ", &OtherEmployers::DrDobZ},
}};

// The largest amount a numeric field N(w,d) of the table holds (99999.99 for
// N(8,2)); 0 for a field the table does not define.
double fieldLimit(std::string_view table, std::string_view field);

// The 20 amounts of a register row: the own column and the other employers'
// column of each line, then the two donations.
inline constexpr std::array<std::string_view, 20> AnnualAmountFields{
    "OblDoh", "OblDr", "DodMes", "DodDr", "Cl20", "Cl20Dr", "GodOsg", "GodOsgDr", "Lov",    "LovDr",
    "Dov",    "DovDr", "Dobo",   "DoboDr", "Zzb", "ZzbDr",  "DobZ",   "DobZDr",   "DobD10", "DobD50",
};
// The largest amount of an annual box: 5 integer digits and 2 decimals.
inline constexpr double AnnualAmountLimit = 99999.99;

// The caption of DobD10 by the firm's current year.
std::string_view donationsCaption(int curGod);

// One register row as the dialog shows it.
struct AnnualRow {
    std::optional<std::uint32_t> recno; // the row it was read from; none for a new row
    std::string God;                    // the payment year as typed (empty: none)
    int Mes = 0;                        // the payment month, 0 when none is chosen
    std::array<double, 20> amounts{};   // in the order of AnnualAmountFields
};

// The refusal of a save of the row's period, or nothing: the payment period
// (year * 12 + month, an empty year and an unchosen month counting 0) before
// the month worked, then a year or a month missing.
std::optional<std::string_view> annualPeriodError(int workedYear, int workedMonth, int payYear, int payMonth);

// The rows of one employment (exact personal number and exact unit key).
class AnnualRegister {
public:
    // `vidOsig` is the employment's insured kind, stored with a row.
    AnnualRegister(frame::ZFormc& z, std::string egn, std::string unit, std::string vidOsig);

    // The distinct years worked (ZaGod) and of payment (God), newest first.
    std::vector<std::string> workedYears() const { return years("ZaGod"); }
    std::vector<std::string> paymentYears() const { return years("God"); }
    // The first row of the month worked; nothing when there is none.
    std::optional<AnnualRow> find(int year, int month) const;
    // Stores the row under the month worked: the row it was read from when
    // that is still this employment's row of the month, otherwise a new one;
    // the other columns of a row read stay as they are. Tests the right to
    // change monthly data first (its message and false) and clears the
    // archived mark. A failed write throws and leaves the row as it was.
    bool store(int workedYear, int workedMonth, const AnnualRow& row);

private:
    std::vector<std::string> years(std::string_view field) const;

    frame::ZFormc* m_z; // not owned
    std::string m_egn, m_unit, m_vidOsig;
};

// The archived mark c_Prik of zCnfg cleared, and oOb's copy: what is stored
// no longer matches the month's archive.
void clearArchived(frame::ZFormc& z);

} // namespace kb::payroll
