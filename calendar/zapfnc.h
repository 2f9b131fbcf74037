#pragma once

// Small shared procedures for stored expressions (report layouts, document
// templates, agency files): birth dates from personal numbers, zero-padded
// numbers, document phrases and the sums of an annual-taxation record.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "calendar/calendar_types.h"
#include "data/record.h"
#include "platform/date.h"

namespace kb::calendar {

// The birth date a Bulgarian personal number gives: characters 1-2 the year
// in the century, 3-4 the month (above 12: born in 2000 or later, 40 added),
// 5-6 the day. A foreigner's birth date is returned as given. The empty date
// when the number gives no valid date.
Date BirdDay(std::string_view egn, bool foreigner, const Date& foreignerBirth);

// Born after 1959: for a foreigner the year of the birth date is above
// 1959; otherwise the personal number's month digits (characters 3-4) are
// above 12 (born in 2000 or later) or its first two digits above 59.
bool bornAfter1959(std::string_view egn, bool foreigner, const Date& foreignerBirth);

// A number other than 0 right-aligned in `width` with `decimals`, trimmed and
// filled with '0' on the left up to the width; 0 gives the empty text.
// Nothing when the number does not fit the width (it is never cut).
std::optional<std::string> LZero(double number, int width, int decimals);

// A phrase of a generated document: the trimmed label and a blank, then the
// trimmed value and, when there is one, a blank and the trimmed unit. An
// empty value gives the empty text, or with `dots` that many full stops in
// its place.
std::string fPrMod(std::string_view label, std::string_view value, std::string_view unit,
                   std::optional<int> dots = std::nullopt);

// The items of an annual-taxation record (zDodGod): the number of accruals
// `Nach`, of deductions `Udrag`, the codes `GodPer` and the accrual and
// deduction texts (each with its continuation appended; annual_items.h
// reads and writes them).
struct AnnualRecord {
    int Nach = 0;
    int Udrag = 0;
    std::string GodPer;
    std::string GodDatN; // the whole accrual string: GodDatN (254) + GodDtN1
    std::string GodDatU; // the whole deduction string: GodDatU (254) + GodDtU1
    double OblDoh = 0;
};

// The sums of the accruals of an annual record, by today's accrual kinds. A
// code that is no longer among the kinds is read as an amount alone (no day
// count before it), counts in the total and is not taxable.
struct AnnualSums {
    double total = 0;             // every accrual
    double sickPay = 0;           // kinds in the lists 'N2' or 'N3'
    double separatelyInsured = 0; // kinds in the list 'UV'
    double taxable = 0;           // kinds taxable today (Obl)
};
AnnualSums sumAnnualAccruals(const AnnualRecord& record, const AccrualKinds& kinds, std::string_view listN2,
                             std::string_view listN3, std::string_view listUV);

// fNatrTyp: the sum of the amounts of the record's accruals (`deductions`
// false) or deductions whose standard kind stands in the comma-terminated
// list `ctyp`; with `days`, the accruals' absence days instead. Deductions
// follow the accruals in GodPer and keep their amounts in `godDatU` (GodDatU
// and its continuation), 11 characters each. A code no longer among the kinds
// counts in no list.
double fNatrTyp(const AnnualRecord& record, std::string_view godDatU, bool deductions, std::string_view ctyp,
                const AccrualKinds& accruals, const AccrualKinds& deductionKinds, bool days = false);

// fOblUpr: the record's taxable income when it has one and no items, else the
// taxable accruals.
double annualTaxable(const AnnualRecord& record, const AnnualSums& sums);

// The days of the absence accruals of an annual row (zDodGod: Nach, GodPer,
// GodDatN + GodDtN1) whose own codes are in `codeList` ("030,031,": each code
// followed by a comma). `isAbsence` tells the absence kinds by own code. The
// second list is not used.
double fSumPerDn(std::string_view codeList, std::string_view unusedList, const data::Record& annualRow,
                 const std::function<bool(std::string_view ownCode)>& isAbsence);

} // namespace kb::calendar
