#include "payroll/pass_lists.h"

#include "frame/zpbl.h"

namespace kb::payroll::Internal {

const PassLists& PassListsCache::of(const frame::ZPbl& ob)
{
    if (m_filled && ob.aTablK == m_keys && ob.aTablF == m_formulas)
        return m_lists;
    PassLists& l = m_lists;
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
    m_filled = true;
    return m_lists;
}

} // namespace kb::payroll::Internal
