/*
 * Keeps the code lists and formulas of a parameter object in forms the pass can query repeatedly.
 * PassListsCache::of refills its PassLists when the kept copies no longer match; PassLists::in
 * then answers membership in all of them as one bit mask, asking CodeList::contains per list and
 * remembering the answer for short codes. PassFormulas::get keeps compiled formulas in a similar
 * way. Both caches look at frame::trackedGeneration first and compare texts only when it or the
 * source object differs.
 */
#include "payroll/pass_lists.h"

#include <algorithm>

#include "calendar/calendar_types.h"
#include "frame/zpbl.h"

namespace kb::payroll::Internal {

// The length goes into the top byte and the characters below it, the first one lowest: "027"
// becomes 0x0300000000373230. The length makes the key of a non-empty code non-zero. The caller
// must pass at most MaxPacked characters, as an eighth would run into the length byte.
std::uint64_t CodeList::pack(std::string_view code)
{
    std::uint64_t key = static_cast<std::uint64_t>(code.size()) << 56;
    for (std::size_t i = 0; i < code.size(); ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return key;
}

CodeList& CodeList::operator=(std::string text)
{
    m_text = std::move(text);
    std::vector<std::uint64_t> packed;
    for (std::size_t c = 0; c < m_text.size(); ++c) {
        if (m_text[c] != ',')
            continue;
        // Every ending before a comma is stored, not just the whole code, because a code and its
        // comma may match anywhere. "101,102," gives 3 keys at the first comma and 7 at the
        // second, among them "02" and "1,102".
        for (std::size_t n = 1; n <= MaxPacked && n <= c; ++n)
            packed.push_back(pack(std::string_view(m_text).substr(c - n, n)));
    }
    // Two slots or more per key leave free ones, so that each probe ends. The 10 keys of
    // "101,102," double 16 to 32.
    std::size_t size = 16;
    while (size < 2 * packed.size())
        size *= 2;
    m_slots.assign(size, 0);
    m_mask = size - 1;
    for (const std::uint64_t key : packed) {
        std::size_t i = slot(key, m_mask);
        while (m_slots[i] != 0 && m_slots[i] != key)
            i = (i + 1) & m_mask;
        m_slots[i] = key;
    }
    return *this;
}

bool CodeList::contains(std::string_view code) const
{
    if (code.empty())
        return false;
    if (code.size() > MaxPacked)
        return calendar::inCodeList(m_text, code);
    if (m_slots.empty())
        return false;
    const std::uint64_t key = pack(code);
    for (std::size_t i = slot(key, m_mask);; i = (i + 1) & m_mask) {
        if (m_slots[i] == key)
            return true;
        if (m_slots[i] == 0)
            return false;
    }
}

std::uint32_t PassLists::lookUp(std::string_view code) const
{
    std::uint32_t bits = 0;
    for (int j = 1; j <= 9; ++j)
        if (N[static_cast<std::size_t>(j)].contains(code))
            bits |= inN(j);
    const std::pair<const CodeList*, In> named[] = {
        {&BR, InBR}, {&UV, InUV}, {&P0, InP0}, {&P1, InP1}, {&P2, InP2}, {&P3, InP3}, {&P4, InP4},
        {&P5, InP5}, {&P6, InP6}, {&D0, InD0}, {&D1, InD1}, {&D2, InD2}, {&D3, InD3}, {&DK, InDK},
        {&AV, InAV}, {&AllNoi, InAllNoi}, {&AllOsg, InAllOsg}, {&AllDod, InAllDod}};
    for (const auto& [list, bit] : named)
        if (list->contains(code))
            bits |= bit;
    return bits;
}

std::uint32_t PassLists::in(std::string_view code) const
{
    // The empty code would pack to 0, the mark of a free slot, and a longer one does not fit a
    // key, so neither is remembered.
    if (code.empty() || code.size() > CodeList::MaxPacked)
        return lookUp(code);
    const std::uint64_t key = CodeList::pack(code);
    auto slot = [](std::uint64_t k, std::size_t mask) {
        return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    };
    if (!m_known.empty())
        for (std::size_t i = slot(key, m_knownMask);; i = (i + 1) & m_knownMask) {
            if (m_known[i].first == key)
                return m_known[i].second;
            if (m_known[i].first == 0)
                break;
        }
    const std::uint32_t bits = lookUp(code);
    // Grown before the insertion to stay at most half full: with 64 slots, the 33rd code brings
    // 128. The entries are placed anew because a slot depends on the mask.
    if (2 * (m_knownUsed + 1) > m_known.size()) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> old(m_known.empty() ? 64 : 2 * m_known.size(),
                                                                 {0, 0});
        old.swap(m_known);
        m_knownMask = m_known.size() - 1;
        for (const auto& e : old)
            if (e.first != 0) {
                std::size_t i = slot(e.first, m_knownMask);
                while (m_known[i].first != 0)
                    i = (i + 1) & m_knownMask;
                m_known[i] = e;
            }
    }
    std::size_t i = slot(key, m_knownMask);
    while (m_known[i].first != 0)
        i = (i + 1) & m_knownMask;
    m_known[i] = {key, bits};
    ++m_knownUsed;
    return bits;
}

// The returned reference holds only until a call for the same list has to enlarge its slots.
const PassFormulas::Compiled& PassFormulas::get(List list, const frame::Tracked<std::string>& texts, std::size_t i,
                                                expr::Evaluator& evaluator)
{
    std::vector<Compiled>& slots = m_lists[list];
    if (slots.size() <= i)
        slots.resize(i + 1);
    Compiled& c = slots[i];
    const std::uint64_t now = frame::trackedGeneration();
    if (c.made && c.generation == now && c.texts == &texts)
        return c;
    const std::string& text = texts[i];
    // Stamped before the texts are compared, so that an unchanged text takes the short way above
    // next time.
    c.generation = now;
    c.texts = &texts;
    if (c.made && c.source == text)
        return c;
    c.source = text;
    c.error.clear();
    try {
        c.formula = evaluator.compileOptional(text, list == FieldTarget ? expr::ParseMode::Target
                                                                        : expr::ParseMode::Expression);
    } catch (const std::exception& e) { // EvalError, as evaluating the text would throw it
        c.formula = expr::Formula();
        c.error = e.what();
    }
    c.made = true;
    return c;
}

const PassLists& PassListsCache::of(const frame::ZPbl& ob)
{
    const std::uint64_t now = frame::trackedGeneration();
    if (m_filled && m_generation == now && m_source == &ob)
        return m_lists;
    m_generation = now;
    m_source = &ob;
    // The generation can move without touching these formulas; equal contents keep the lists and
    // their remembered bits.
    if (m_filled && ob.aTablK == m_keys && ob.aTablF == m_formulas && ob.AllNoi == m_allNoi &&
        ob.AllOsg == m_allOsg && ob.AllDod == m_allDod)
        return m_lists;
    PassLists& l = m_lists;
    // Bits remembered for the old lists must not answer for the new ones.
    l.forget();
    for (int j = 1; j <= 9; ++j)
        l.N[static_cast<std::size_t>(j)] = ob.TablS("N" + std::to_string(j));
    l.BR = ob.TablS("BR");
    l.UV = ob.TablS("UV");
    l.P0 = ob.TablS("P0");
    l.P1 = ob.TablS("P1");
    l.P2 = ob.TablS("P2");
    l.P3 = ob.TablS("P3");
    l.P4 = ob.TablS("P4");
    l.P5 = ob.TablS("P5");
    l.P6 = ob.TablS("P6");
    l.D0 = ob.TablS("D0");
    l.D1 = ob.TablS("D1");
    l.D2 = ob.TablS("D2");
    l.D3 = ob.TablS("D3");
    l.DK = ob.TablS("DK");
    l.AV = ob.TablS("AV");
    l.AllNoi = ob.AllNoi;
    l.AllOsg = ob.AllOsg;
    l.AllDod = ob.AllDod;
    m_keys = ob.aTablK;
    m_formulas = ob.aTablF;
    m_allNoi = ob.AllNoi;
    m_allOsg = ob.AllOsg;
    m_allDod = ob.AllDod;
    m_filled = true;
    return m_lists;
}

} // namespace kb::payroll::Internal
