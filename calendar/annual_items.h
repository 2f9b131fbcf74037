#pragma once

// The annual item string of a register row (zDodGod or a cursor with its
// columns), written and read in one place.
//
//   GodPer   the own codes, 3 characters each: the Nach accruals, then the
//            Udrag deductions, as the month's VhodPera
//   GodDatN  per accrual, when its kind is an absence, the days right-aligned
//            in 2 characters; then the amount right-aligned in 11 with two
//            decimals; continued after 254 characters in GodDtN1
//   GodDatU  per deduction the amount in 11; continued in GodDtU1
//
// The string carries no mark of which accruals have days: that comes from
// the current absence flag of each kind, and every width follows from it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/calendar_types.h"
#include "calendar/zapfnc.h"
#include "data/record.h"

namespace kb::frame {
class RekN;
class RekU;
} // namespace kb::frame

namespace kb::calendar {

inline constexpr std::size_t AnnualCodeWidth = 3;
inline constexpr std::size_t AnnualDaysWidth = 2;
inline constexpr std::size_t AnnualAmountWidth = 11;
// Characters of GodDatN and GodDatU before their continuations.
inline constexpr std::size_t AnnualFieldWidth = 254;

// The items of a row as read: code, days (absences only) and amount.
struct AnnualItem {
    std::string code;
    bool absence = false;
    double days = 0;
    double amount = 0;
};
struct AnnualItems {
    std::vector<AnnualItem> accruals, deductions;
};

// The row's item fields from a register record: a field the record lacks
// reads as empty, a continuation is appended to its 254 characters.
AnnualRecord annualRecordOf(const data::Record& row);
// A whole side (GodDatN + GodDtN1) from its two stored parts.
std::string joinAnnualText(std::string_view first, std::string_view more);
// A whole side cut into its two stored parts.
std::pair<std::string, std::string> splitAnnualText(std::string_view whole);

// Decodes the row by the accrual kinds' absence flags. A piece that is blank
// or not a number reads as 0; a code no kind has takes no days.
AnnualItems decodeAnnualItems(const AnnualRecord& row, const AccrualKinds& accrualKinds);

// The amount as its 11 characters ("    1234.50", "     -12.00"); nothing
// when it does not fit (beyond -9999999.99 or 99999999.99).
std::optional<std::string> annualAmountText(double amount);
// The days of an absence accrual as their 2 characters; nothing above 99.
std::optional<std::string> annualDaysText(double days);

// The reading operations. Code lists are codes each followed by a comma.
// `deductionKinds` gives the deductions' standard kind (Vid) and fund (Fnd).
//
// fSumPer: accruals whose own code is in cn, less deductions whose own code is in cu.
double fSumPer(const AnnualItems& items, std::string_view cn, std::string_view cu);
// fSumPerDn: days of the absence accruals whose own code is in cn.
double fSumPerDn(const AnnualItems& items, std::string_view cn);
// fNatrFond: with cvid "0" the accruals whose kind's fund is in cfond, else the deductions.
double fNatrFond(const AnnualItems& items, const AccrualKinds& accrualKinds, const AccrualKinds& deductionKinds,
                 std::string_view cvid, std::string_view cfond);
// fNatrTyp: with cvid "0" the accruals whose standard kind is in ctyp (their
// days with ldn), else the deductions' amounts.
double fNatrTyp(const AnnualItems& items, const AccrualKinds& accrualKinds, const AccrualKinds& deductionKinds,
                std::string_view cvid, std::string_view ctyp, bool ldn);

// The kinds of oN and oU by own code, as the reading operations look them up
// (a deduction kind carries Kod, Vid and Fnd). They read the lists when asked,
// so they stay right after the kinds are loaded again.
class RekNKinds final : public AccrualKinds {
public:
    explicit RekNKinds(const frame::RekN& kinds) : m_kinds(&kinds) {}
    const AccrualKind* find(std::string_view ownCode) const override;

private:
    const frame::RekN* m_kinds; // not owned
    mutable AccrualKind m_found;
};
class RekUKinds final : public AccrualKinds {
public:
    explicit RekUKinds(const frame::RekU& kinds) : m_kinds(&kinds) {}
    const AccrualKind* find(std::string_view ownCode) const override;

private:
    const frame::RekU* m_kinds; // not owned
    mutable AccrualKind m_found;
};

} // namespace kb::calendar
