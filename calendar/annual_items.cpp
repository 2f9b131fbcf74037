/*
 * Unpacks a person's annual record, kept as fixed-width text, into accrual and deduction items and
 * sums them by code, fund or type. annualRecordOf joins the split fields of a table row,
 * decodeAnnualItems cuts them into items, and the sum functions work on the result. The kinds of
 * accrual are needed already for the cutting, because an absence takes an extra days piece that
 * moves all the pieces after it.
 */
#include "calendar/annual_items.h"

#include <cmath>

#include "frame/kinds.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

// A missing field or one of another type reads as empty, so rows lacking some of the columns can
// still be decoded.
std::string textField(const data::Record& row, std::string_view name)
{
    if (!row.has(name))
        return {};
    const data::Value& v = row[name];
    return v.isText() ? v.asText() : std::string();
}

double numberField(const data::Record& row, std::string_view name)
{
    if (!row.has(name))
        return 0;
    const data::Value& v = row[name];
    return v.isNumber() ? v.asNumber() : 0.0;
}

// The piece at `at` (0-based, in characters); empty past the end.
std::string_view piece(std::string_view s, std::size_t at, std::size_t n)
{
    // The test is needed because substr throws when the start lies past the end; a text that ends
    // within a piece gives the shorter rest.
    return at < s.size() ? s.substr(at, n) : std::string_view();
}

// A piece read as its numeric value (VAL): blank or not a number is 0.
double pieceNumber(std::string_view s)
{
    return textNumber(s);
}

// A column of the kinds' parallel lists; a list shorter than the codes
// (kinds set up in part) reads as empty.
std::string item(const std::vector<std::string>& list, std::size_t k)
{
    return k < list.size() ? list[k] : std::string();
}
bool flag(const std::vector<bool>& list, std::size_t k)
{
    return k < list.size() && list[k];
}

} // namespace

// Pads the first part to its full width so that the second starts at a fixed column; without it,
// trailing blanks lost from the first field would shift the later pieces. A blank second part
// leaves the first unpadded.
std::string joinAnnualText(std::string_view first, std::string_view more)
{
    if (text::trim(more).empty())
        return std::string(first);
    return text::padRight(first, AnnualFieldWidth) + std::string(more);
}

// The reverse of joinAnnualText; a text of exactly AnnualFieldWidth characters still fits the
// first field and leaves the second empty.
std::pair<std::string, std::string> splitAnnualText(std::string_view whole)
{
    if (text::width(whole) <= AnnualFieldWidth)
        return {std::string(whole), std::string()};
    return {text::left(whole, AnnualFieldWidth), text::substr(whole, AnnualFieldWidth)};
}

AnnualRecord annualRecordOf(const data::Record& row)
{
    AnnualRecord r;
    r.Nach = static_cast<int>(numberField(row, "Nach"));
    r.Udrag = static_cast<int>(numberField(row, "Udrag"));
    r.GodPer = textField(row, "GodPer");
    r.GodDatN = joinAnnualText(textField(row, "GodDatN"), textField(row, "GodDtN1"));
    r.GodDatU = joinAnnualText(textField(row, "GodDatU"), textField(row, "GodDtU1"));
    r.OblDoh = numberField(row, "OblDoh");
    return r;
}

AnnualItems decodeAnnualItems(const AnnualRecord& row, const AccrualKinds& accrualKinds)
{
    AnnualItems out;
    const std::string_view codes = row.GodPer;
    // GodPer holds the accrual codes first and the deduction codes after them: with Nach 2 and
    // Udrag 1, codes 0 and 1 are accruals and code 2 is the deduction.
    auto codeAt = [&](std::size_t i) { return std::string(piece(codes, i * AnnualCodeWidth, AnnualCodeWidth)); };
    std::size_t p = 0;
    for (int i = 0; i < row.Nach; ++i) {
        AnnualItem item;
        item.code = codeAt(static_cast<std::size_t>(i));
        // The kind's Ots flag decides how far `p` moves, so the kinds must match those the text
        // was packed with. A code not found is read as having no days piece.
        const AccrualKind* kind = accrualKinds.find(item.code);
        item.absence = kind && kind->Ots;
        if (item.absence) {
            item.days = pieceNumber(piece(row.GodDatN, p, AnnualDaysWidth));
            p += AnnualDaysWidth;
        }
        item.amount = pieceNumber(piece(row.GodDatN, p, AnnualAmountWidth));
        p += AnnualAmountWidth;
        out.accruals.push_back(std::move(item));
    }
    // Deductions have their own text, so the position starts again at 0; they carry amounts only.
    p = 0;
    for (int j = 0; j < row.Udrag; ++j) {
        AnnualItem item;
        item.code = codeAt(static_cast<std::size_t>(row.Nach + j));
        item.amount = pieceNumber(piece(row.GodDatU, p, AnnualAmountWidth));
        p += AnnualAmountWidth;
        out.deductions.push_back(std::move(item));
    }
    return out;
}

std::optional<std::string> annualAmountText(double amount)
{
    return formatFixed(amount, static_cast<int>(AnnualAmountWidth), 2);
}

std::optional<std::string> annualDaysText(double days)
{
    return formatFixed(days, static_cast<int>(AnnualDaysWidth), 0);
}

// Deductions are taken off: listed accruals of 1000 and 200 with a listed deduction of 150 give
// 1050.
double fSumPer(const AnnualItems& items, std::string_view cn, std::string_view cu)
{
    double sum = 0;
    for (const AnnualItem& a : items.accruals)
        if (inCodeList(cn, a.code))
            sum += a.amount;
    for (const AnnualItem& d : items.deductions)
        if (inCodeList(cu, d.code))
            sum -= d.amount;
    return sum;
}

double fSumPerDn(const AnnualItems& items, std::string_view cn)
{
    double days = 0;
    for (const AnnualItem& a : items.accruals)
        if (a.absence && inCodeList(cn, a.code))
            days += a.days;
    return days;
}

// A `cvid` of "0" takes the accruals, and any other value, blank included, the deductions. Funds
// are compared by the first two characters of Fnd, and deductions add up as positive amounts,
// unlike in fSumPer.
double fNatrFond(const AnnualItems& items, const AccrualKinds& accrualKinds, const AccrualKinds& deductionKinds,
                 std::string_view cvid, std::string_view cfond)
{
    const bool accruals = text::trim(cvid) == "0";
    const AccrualKinds& kinds = accruals ? accrualKinds : deductionKinds;
    double sum = 0;
    for (const AnnualItem& i : accruals ? items.accruals : items.deductions)
        if (const AccrualKind* k = kinds.find(i.code); k && inCodeList(cfond, text::left(k->Fnd, 2)))
            sum += i.amount;
    return sum;
}

double fNatrTyp(const AnnualItems& items, const AccrualKinds& accrualKinds, const AccrualKinds& deductionKinds,
                std::string_view cvid, std::string_view ctyp, bool ldn)
{
    const bool accruals = text::trim(cvid) == "0";
    const AccrualKinds& kinds = accruals ? accrualKinds : deductionKinds;
    double sum = 0;
    for (const AnnualItem& i : accruals ? items.accruals : items.deductions) {
        const AccrualKind* k = kinds.find(i.code);
        if (!k || !inCodeList(ctyp, k->Vid))
            continue;
        // Days are summed for accruals only, where an item that is no absence adds 0; for
        // deductions `ldn` has no effect.
        if (accruals && ldn)
            sum += i.absence ? i.days : 0;
        else
            sum += i.amount;
    }
    return sum;
}

// SeekKod counts from 1, and a result below 1 means not found. The pointer leads to m_found, which
// the next successful find overwrites, so a caller must finish with one kind before asking for
// another.
const AccrualKind* RekNKinds::find(std::string_view ownCode) const
{
    const int i = m_kinds->SeekKod(ownCode);
    if (i < 1)
        return nullptr;
    const auto k = static_cast<std::size_t>(i - 1);
    const frame::RekN& n = *m_kinds;
    m_found = AccrualKind{item(n.Kod, k), item(n.Vid, k), item(n.Vhd, k), item(n.Fnd, k),
                          flag(n.Ots, k),  flag(n.Bol, k), flag(n.Obl, k)};
    return &m_found;
}

const AccrualKind* RekUKinds::find(std::string_view ownCode) const
{
    const int i = m_kinds->SeekKod(ownCode);
    if (i < 1)
        return nullptr;
    const auto k = static_cast<std::size_t>(i - 1);
    const frame::RekU& u = *m_kinds;
    // Deduction kinds have no absence or Bol lists here, so both flags are set to false; the
    // result is shared between calls as in RekNKinds.
    m_found = AccrualKind{item(u.Kod, k), item(u.Vid, k), item(u.Vhd, k), item(u.Fnd, k), false, false, flag(u.Obl, k)};
    return &m_found;
}

} // namespace kb::calendar
