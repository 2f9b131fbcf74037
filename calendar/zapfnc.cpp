/*
 * Turns personal-number text, plain numbers and packed annual records into values that stored
 * expressions can use. The date, number and phrase functions work from their arguments alone. The
 * annual sums first pass the record through decodeAnnualItems, which needs a kinds table to split
 * the text, and then add up the decoded items here or in an overload that takes them. No state is
 * kept between calls.
 */
#include "calendar/zapfnc.h"

#include "calendar/annual_items.h"

#include "platform/number.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

bool allDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    // Empty text passes the loop untested, so it is refused here.
    return !s.empty();
}

} // namespace

Date BirdDay(std::string_view egn, bool foreigner, const Date& foreignerBirth)
{
    if (foreigner)
        return foreignerBirth;
    if (egn.size() < 6 || !allDigits(egn.substr(0, 6)))
        return Date();
    const int yy = (egn[0] - '0') * 10 + (egn[1] - '0');
    int mm = (egn[2] - '0') * 10 + (egn[3] - '0');
    const int dd = (egn[4] - '0') * 10 + (egn[5] - '0');
    int century = 1900;
    // Month digits 44 with year digits 05 give April 2005. Digits 13 to 40 drop to zero or below
    // and end in the empty date.
    if (mm > 12) {
        century = 2000;
        mm -= 40;
    }
    // Must come before the cast to unsigned below, where a negative month would wrap to a huge
    // number.
    if (mm < 1)
        return Date();
    return Date::fromYmd(century + yy, static_cast<unsigned>(mm), static_cast<unsigned>(dd)).value_or(Date());
}

bool bornAfter1959(std::string_view egn, bool foreigner, const Date& foreignerBirth)
{
    if (foreigner)
        return !foreignerBirth.isEmpty() && foreignerBirth.year() > 1959;
    if (egn.size() < 4)
        return false;
    const double month = textNumber(egn.substr(2, 2));
    const double year = textNumber(egn.substr(0, 2));
    // "6003" passes by its year and "0541" by its month, while "5912" fails both tests.
    return month > 12 || year > 59;
}

std::optional<std::string> LZero(double number, int width, int decimals)
{
    // The test is on the rounded number, so 0.004 with two decimals gives the empty text, not a
    // row of zeros.
    if (roundHalfAway(number, decimals) == 0.0)
        return std::string();
    const auto s = formatFixed(number, width, decimals);
    if (!s)
        return std::nullopt;
    // With width 3 and no decimals, 7 is formatted with leading blanks, trimmed to "7" and filled
    // to "007".
    return text::padLeft(text::trim(*s), static_cast<std::size_t>(width), '0');
}

// A value of blanks alone counts as empty. Passing 0 for `dots` differs from passing none: the
// label, its blank and any unit are still written.
std::string fPrMod(std::string_view label, std::string_view value, std::string_view unit, std::optional<int> dots)
{
    const auto v = text::trim(value);
    const auto u = text::trim(unit);
    std::string shown;
    if (!v.empty())
        shown = std::string(v);
    else if (dots)
        shown = std::string(static_cast<std::size_t>(std::max(*dots, 0)), '.');
    else
        return std::string();
    std::string out = std::string(text::trim(label)) + ' ' + shown;
    if (!u.empty())
        out += ' ' + std::string(u);
    return out;
}

AnnualSums sumAnnualAccruals(const AnnualRecord& record, const AccrualKinds& kinds, std::string_view listN2,
                             std::string_view listN3, std::string_view listUV)
{
    AnnualSums sums;
    for (const AnnualItem& item : decodeAnnualItems(record, kinds).accruals) {
        sums.total += item.amount;
        const AccrualKind* kind = kinds.find(item.code);
        if (!kind)
            continue;
        // One test for both lists, so a kind standing in both adds its amount once. The three sums
        // are independent, and an item may count in several.
        if (inCodeList(listN2, kind->Vid) || inCodeList(listN3, kind->Vid))
            sums.sickPay += item.amount;
        if (inCodeList(listUV, kind->Vid))
            sums.separatelyInsured += item.amount;
        if (kind->Obl)
            sums.taxable += item.amount;
    }
    return sums;
}

double fNatrTyp(const AnnualRecord& record, std::string_view godDatU, bool deductions, std::string_view ctyp,
                const AccrualKinds& accruals, const AccrualKinds& deductionKinds, bool days)
{
    AnnualRecord r = record;
    // The separate text is a fallback: deductions already held by the record win over `godDatU`.
    if (r.GodDatU.empty())
        r.GodDatU = std::string(godDatU);
    // Accrual kinds are needed even when deductions are summed, because they decide how the
    // accrual items are split.
    return fNatrTyp(decodeAnnualItems(r, accruals), accruals, deductionKinds, deductions ? "1" : "0", ctyp, days);
}

double annualTaxable(const AnnualRecord& record, const AnnualSums& sums)
{
    if (record.OblDoh != 0 && record.Nach + record.Udrag == 0)
        return record.OblDoh;
    return sums.taxable;
}

namespace {

// The absence flag given by a function, as kinds by own code.
class AbsenceKinds final : public AccrualKinds {
public:
    explicit AbsenceKinds(const std::function<bool(std::string_view)>& isAbsence) : m_isAbsence(isAbsence) {}
    const AccrualKind* find(std::string_view ownCode) const override
    {
        // The one slot is overwritten at each lookup, so a returned kind holds until the next
        // find. An empty function marks no code as an absence.
        m_found = AccrualKind{std::string(ownCode), "", "", "", m_isAbsence && m_isAbsence(ownCode)};
        return &m_found;
    }

private:
    // A reference, not a copy: the function must outlive this object.
    const std::function<bool(std::string_view)>& m_isAbsence;
    mutable AccrualKind m_found;
};

} // namespace

double fSumPerDn(std::string_view codeList, std::string_view, const data::Record& annualRow,
                 const std::function<bool(std::string_view ownCode)>& isAbsence)
{
    const AbsenceKinds kinds(isAbsence);
    return fSumPerDn(decodeAnnualItems(annualRecordOf(annualRow), kinds), codeList);
}

} // namespace kb::calendar
