#include "calendar/zapfnc.h"

#include <cstdlib>

#include "platform/number.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

bool allDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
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
    if (mm > 12) {
        century = 2000;
        mm -= 40;
    }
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
    return month > 12 || year > 59;
}

std::optional<std::string> LZero(double number, int width, int decimals)
{
    if (roundHalfAway(number, decimals) == 0.0)
        return std::string();
    const auto s = formatFixed(number, width, decimals);
    if (!s)
        return std::nullopt;
    return text::padLeft(text::trim(*s), static_cast<std::size_t>(width), '0');
}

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
    std::size_t pos = 0; // 0-based position in GodDatN
    auto field = [&](std::size_t at, std::size_t width) {
        return at < record.GodDatN.size() ? std::string_view(record.GodDatN).substr(at, width) : std::string_view();
    };
    for (int i = 0; i < record.Nach; ++i) {
        const std::size_t c = static_cast<std::size_t>(i) * 3;
        const std::string code = c < record.GodPer.size() ? record.GodPer.substr(c, 3) : std::string();
        const AccrualKind* kind = kinds.find(code);
        if (kind && kind->Ots)
            pos += 2;
        const double amount = textNumber(field(pos, 11));
        pos += 11;
        sums.total += amount;
        if (!kind)
            continue;
        if (inCodeList(listN2, kind->Vid) || inCodeList(listN3, kind->Vid))
            sums.sickPay += amount;
        if (inCodeList(listUV, kind->Vid))
            sums.separatelyInsured += amount;
        if (kind->Obl)
            sums.taxable += amount;
    }
    return sums;
}

double fNatrTyp(const AnnualRecord& record, std::string_view godDatU, bool deductions, std::string_view ctyp,
                const AccrualKinds& accruals, const AccrualKinds& deductionKinds, bool days)
{
    double sum = 0;
    auto codeAt = [&](int i) {
        const std::size_t c = static_cast<std::size_t>(i) * 3;
        return c < record.GodPer.size() ? record.GodPer.substr(c, 3) : std::string();
    };
    auto field = [](std::string_view data, std::size_t at, std::size_t width) {
        return at < data.size() ? data.substr(at, width) : std::string_view();
    };
    if (!deductions) {
        std::size_t pos = 0;
        for (int i = 0; i < record.Nach; ++i) {
            const AccrualKind* kind = accruals.find(codeAt(i));
            double absence = 0;
            if (kind && kind->Ots) {
                absence = textNumber(field(record.GodDatN, pos, 2));
                pos += 2;
            }
            const double amount = textNumber(field(record.GodDatN, pos, 11));
            pos += 11;
            if (kind && inCodeList(ctyp, kind->Vid))
                sum += days ? absence : amount;
        }
        return sum;
    }
    for (int i = 0; i < record.Udrag; ++i) {
        const AccrualKind* kind = deductionKinds.find(codeAt(record.Nach + i));
        const double amount = textNumber(field(godDatU, static_cast<std::size_t>(i) * 11, 11));
        if (kind && inCodeList(ctyp, kind->Vid))
            sum += amount;
    }
    return sum;
}

double annualTaxable(const AnnualRecord& record, const AnnualSums& sums)
{
    if (record.OblDoh != 0 && record.Nach + record.Udrag == 0)
        return record.OblDoh;
    return sums.taxable;
}

namespace {

std::string fieldText(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return {};
    const data::Value& v = row[field];
    return v.isText() ? v.asText() : std::string();
}

} // namespace

double fSumPerDn(std::string_view codeList, std::string_view, const data::Record& annualRow,
                 const std::function<bool(std::string_view ownCode)>& isAbsence)
{
    const data::Value& nach = annualRow.has("Nach") ? annualRow["Nach"] : data::Value();
    const int count = nach.isNumber() ? static_cast<int>(nach.asNumber()) : 0;
    const std::string codes = fieldText(annualRow, "GodPer");
    const std::string data = fieldText(annualRow, "GodDatN") + fieldText(annualRow, "GodDtN1");
    double days = 0;
    std::size_t at = 0; // characters into the accrual text
    for (int i = 0; i < count; ++i) {
        const std::string code = text::substr(codes, static_cast<std::size_t>(i) * 3, 3);
        if (text::width(code) < 3)
            break;
        if (isAbsence && isAbsence(code)) {
            if (codeList.find(code + ",") != std::string_view::npos && code.find(',') == std::string::npos) {
                const std::string part(text::trim(text::substr(data, at, 2)));
                days += std::strtod(part.c_str(), nullptr);
            }
            at += 2;
        }
        at += 11; // the amount
    }
    return days;
}

} // namespace kb::calendar
