/*
 * Loads the field descriptor rows into parallel arrays that share one index, sorted by code, and
 * looks codes up in them. Init reads the table and hands the rows to load, which fills a new
 * object and then replaces the current one with it; indexOf searches the loaded codes from the
 * front.
 */
#include "frame/in_cls.h"

#include <algorithm>

#include "frame/params_internal.h"
#include "frame/zformc.h"
#include "platform/text.h"

namespace kb::frame {

using Internal::logicalField;
using Internal::numberField;
using Internal::rawText;
using Internal::trimmedText;

InCls::InCls(ZFormc& zformc) : m_zformc(&zformc) {}

void InCls::Init()
{
    load(Internal::readTable(m_zformc->firmFolder, "zInCnts"));
}

void InCls::load(const std::vector<data::Record>& rows)
{
    std::vector<const data::Record*> sorted;
    sorted.reserve(rows.size());
    for (const auto& r : rows)
        sorted.push_back(&r);
    // Pointers are sorted, so no record is copied. Rows with equal codes keep their table order,
    // and indexOf finds the first of them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record* a, const data::Record* b) {
        return rawText(*a, "ziKod") < rawText(*b, "ziKod");
    });

    auto whole = [](const data::Record& r, std::string_view f) { return static_cast<int>(numberField(r, f)); };
    // Everything is built aside, so an exception while a row is read leaves the present arrays as
    // they were.
    InCls fresh(*m_zformc);
    for (const data::Record* r : sorted) {
        // Each pass pushes to every array, or the shared index would slip. The code is padded to 3
        // characters: "58" is held as "58 ".
        fresh.Kod.push_back(text::padRight(rawText(*r, "ziKod"), 3));
        fresh.Vid.push_back(rawText(*r, "ziVid"));
        fresh.Lbl.push_back(trimmedText(*r, "ziLbl"));
        fresh.Pic.push_back(trimmedText(*r, "ziPic"));
        fresh.Cln.push_back(whole(*r, "ziLen"));
        fresh.Dec.push_back(whole(*r, "ziDec"));
        fresh.Cct.push_back(trimmedText(*r, "ziClas"));
        fresh.aKIt.push_back(whole(*r, "ziAkit"));
        fresh.Cen.push_back(logicalField(*r, "ziEnab"));
        fresh.Cin.push_back(trimmedText(*r, "ziIn"));
        fresh.Obj.push_back(trimmedText(*r, "ziObj"));
        fresh.Pdt.push_back(logicalField(*r, "ziVhd"));
        fresh.Lnm.push_back(trimmedText(*r, "ziLnm"));
        fresh.Ltp.push_back(whole(*r, "ziLtp"));
        fresh.Llf.push_back(whole(*r, "ziLlf"));
        fresh.Cnm.push_back(trimmedText(*r, "ziCnm"));
        fresh.Ctp.push_back(whole(*r, "ziCtp"));
        fresh.Clf.push_back(whole(*r, "ziClf"));
        fresh.Vld.push_back(trimmedText(*r, "ziVal"));
        fresh.Wen.push_back(trimmedText(*r, "ziWen"));
    }
    fresh.Br = static_cast<int>(fresh.Kod.size());
    // Needs Kod filled, because indexOf searches it.
    fresh.NewOtp = fresh.indexOf("058").has_value();
    *this = std::move(fresh);
}

std::optional<std::size_t> InCls::indexOf(std::string_view code) const
{
    const std::string_view c = text::trimRight(code);
    for (std::size_t i = 0; i < Kod.size(); ++i)
        if (text::trimRight(Kod[i]) == c)
            return i;
    return std::nullopt;
}

} // namespace kb::frame
