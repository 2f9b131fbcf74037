/*
 * Cuts the packed text fields of an annual register row into separate accruals and deduction
 * codes, and turns the code tables held by the form object into kind lists. GodPer holds
 * three-character codes, the accruals' first and the deductions' after them. GodDatN holds the
 * accruals' figures back to back, in widths that depend on each code's kind, so the kinds passed
 * in decide how a row is cut.
 */
#include "annual/register_items.h"

#include "calendar/annual_items.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"

namespace kb::annual {

Date dateField(const data::Record& row, std::string_view field)
{
    if (!row.has(field))
        return {};
    const data::Value& v = row[field];
    return v.isDate() ? v.asDate() : Date();
}

std::vector<Item> accrualsOf(const data::Record& row, const calendar::AccrualKinds& kinds)
{
    const calendar::AnnualRecord a = calendar::annualRecordOf(row);
    std::vector<Item> out;
    out.reserve(static_cast<std::size_t>(std::max(0, a.Nach)));
    std::size_t pos = 0;
    // The position moves on even past the end of the text, so a short GodDatN gives empty fields,
    // not an exception.
    auto field = [&](std::size_t width) {
        const std::string_view s =
            pos < a.GodDatN.size() ? std::string_view(a.GodDatN).substr(pos, width) : std::string_view();
        pos += width;
        return calendar::textNumber(s);
    };
    for (int i = 0; i < a.Nach; ++i) {
        Item it;
        const std::size_t c = static_cast<std::size_t>(i) * 3;
        it.code = c < a.GodPer.size() ? a.GodPer.substr(c, 3) : std::string();
        it.kind = kinds.find(it.code);
        // With an absence kind the entry is 13 characters wide, otherwise 11: after one absence
        // entry the next starts at 13. A code missing from the kinds is read as 11 wide, so kinds
        // that don't match the row shift the later amounts too.
        if (it.kind && it.kind->Ots)
            it.days = field(2);
        it.amount = field(11);
        out.push_back(it);
    }
    return out;
}

std::vector<std::string> deductionCodesOf(const data::Record& row)
{
    const calendar::AnnualRecord a = calendar::annualRecordOf(row);
    std::vector<std::string> out;
    for (int i = 0; i < a.Udrag; ++i) {
        // With Nach = 2 the first deduction code starts at character 6.
        const std::size_t c = static_cast<std::size_t>(a.Nach + i) * 3;
        if (c < a.GodPer.size())
            out.push_back(a.GodPer.substr(c, 3));
    }
    return out;
}

namespace {

template <class Kinds>
calendar::KindList kindList(const Kinds* k, bool withAbsence)
{
    calendar::KindList out;
    // A table that is not loaded gives an empty list.
    if (!k)
        return out;
    for (std::size_t i = 0; i < k->Kod.size(); ++i) {
        calendar::AccrualKind a;
        a.Kod = k->Kod[i];
        a.Vid = i < k->Vid.size() ? k->Vid[i] : std::string();
        a.Fnd = i < k->Fnd.size() ? k->Fnd[i] : std::string();
        if constexpr (requires { k->Ots; })
            a.Ots = withAbsence && i < k->Ots.size() && k->Ots[i];
        out.add(a);
    }
    return out;
}

} // namespace

calendar::KindList accrualKinds(const frame::ZFormc& z)
{
    return kindList(z.oN.get(), true);
}

calendar::KindList deductionKinds(const frame::ZFormc& z)
{
    return kindList(z.oU.get(), false);
}

} // namespace kb::annual
