#pragma once

// Small types that the calendar shares with its callers: the firm's current
// period as the parameter object gives it, an accrual kind and an accrual
// line of the person-month as the day map and the bases read them. The
// frame and payroll fill them from oOb, oN and oSm.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"

namespace kb::calendar {

// The period figures of the parameter object (ZPbl) that the calendar reads.
struct FirmPeriod {
    int CurGod = 2000;
    int CurMes = 1;
    Date BegDat; // day 1 of the current month
    Date EndDat; // last day of the current month
    double MinZapl = 0; // minimum monthly wage
    double PrTzPb = 0;  // the firm's work-accident percentage

    // The period of CurGod and CurMes with its first and last day.
    static FirmPeriod of(int year, int month);
    int periodNumber() const { return CurGod * 12 + CurMes; }
};

// One accrual kind (a row of zRekwN as RekN holds it).
struct AccrualKind {
    std::string Kod; // own code, 3 characters
    std::string Vid; // standard kind, 3 characters
    std::string Vhd; // field codes, 3 characters each
    std::string Fnd; // fund code
    bool Ots = false; // absence
    bool Bol = false; // sick leave
    bool Obl = false; // taxable
};

// The accrual kinds by own code.
class AccrualKinds {
public:
    virtual ~AccrualKinds() = default;
    // The kind whose own code is exactly `ownCode`; nullptr when none.
    virtual const AccrualKind* find(std::string_view ownCode) const = 0;
};

// AccrualKinds over a list that the caller fills.
class KindList final : public AccrualKinds {
public:
    KindList() = default;
    explicit KindList(std::vector<AccrualKind> kinds) : m_kinds(std::move(kinds)) {}
    void add(AccrualKind kind) { m_kinds.push_back(std::move(kind)); }
    const AccrualKind* find(std::string_view ownCode) const override;
    const std::vector<AccrualKind>& kinds() const { return m_kinds; }

private:
    std::vector<AccrualKind> m_kinds;
};

// What the calendar reads of one accrual line of the person-month (Akn):
// column 1 the own code, 8 the days, 9 and 10 the first and last date.
struct AccrualLine {
    std::string code;
    double days = 0;
    Date from;
    Date to;
};

// A code list of the keyed formulas ('020,025,'): a standard code belongs to
// it when the code followed by a comma occurs in it.
bool inCodeList(std::string_view list, std::string_view code);

// The number an xBase text spells (VAL): leading blanks skipped, a sign,
// digits and one decimal point; anything else ends it; nothing readable is 0.
double textNumber(std::string_view s);

// A whole number right-aligned in `width` characters, as STR(n, width) gives
// it; nothing when it does not fit.
std::optional<std::string> strWhole(long long n, int width);

} // namespace kb::calendar
