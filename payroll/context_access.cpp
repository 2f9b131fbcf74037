#include "payroll/context_access.h"

#include <stdexcept>

#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::payroll::Internal {

namespace {

template <class T>
T& need(const std::shared_ptr<T>& p, const char* name)
{
    if (!p)
        throw std::logic_error(std::string("the person-month needs zFormc.") + name + ", which does not exist yet");
    return *p;
}

const data::Value* field(const data::Record& row, std::string_view name)
{
    const auto i = row.fields().find(name);
    return i ? &row.at(*i) : nullptr;
}

} // namespace

frame::ZPbl& params(frame::ZFormc& z)
{
    return need(z.oOb, "oOb");
}
frame::RekN& accrualKinds(frame::ZFormc& z)
{
    return need(z.oN, "oN");
}
frame::RekU& deductionKinds(frame::ZFormc& z)
{
    return need(z.oU, "oU");
}
frame::InCls& descriptors(frame::ZFormc& z)
{
    return need(z.Cl, "Cl");
}
calendar::Kalen& dayMap(frame::ZFormc& z)
{
    return need(z.oKal, "oKal");
}
calendar::Fondove& funds(frame::ZFormc& z)
{
    return need(z.oFnd, "oFnd");
}

const data::Record* personRow(const frame::ZFormc& z)
{
    if (!z.wzPerson || !z.wzPersonRow || *z.wzPersonRow >= z.wzPerson->size())
        return nullptr;
    return &(*z.wzPerson)[*z.wzPersonRow];
}

double num(const data::Record& row, std::string_view name)
{
    const data::Value* v = field(row, name);
    return v && v->isNumber() ? v->asNumber() : 0.0;
}

std::string text(const data::Record& row, std::string_view name)
{
    const data::Value* v = field(row, name);
    return v && v->isText() ? v->asText() : std::string();
}

Date date(const data::Record& row, std::string_view name)
{
    const data::Value* v = field(row, name);
    return v && v->isDate() ? v->asDate() : Date();
}

bool logical(const data::Record& row, std::string_view name)
{
    const data::Value* v = field(row, name);
    return v && v->isLogical() && v->asLogical();
}

bool sameCode(std::string_view a, std::string_view b)
{
    return text::trimRight(a) == text::trimRight(b);
}

std::vector<std::string> fieldCodes(std::string_view vhd)
{
    std::vector<std::string> codes;
    const std::string_view t = text::trimRight(vhd);
    for (std::size_t i = 0; i < t.size(); i += 3) {
        std::string code(t.substr(i, 3));
        if (!text::trim(code).empty())
            codes.push_back(std::move(code));
    }
    return codes;
}

const KindLayout* LayoutCache::get(Side side, std::string_view code)
{
    auto& cache = m_cache[side == Side::Accruals ? 0 : 1];
    const std::string key(code);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second.get();

    std::string name, vhd;
    if (side == Side::Accruals) {
        const frame::RekN& kinds = accrualKinds(*m_z);
        const int i = kinds.SeekKod(code);
        if (i > 0) {
            name = kinds.Ime[static_cast<std::size_t>(i - 1)];
            vhd = kinds.Vhd[static_cast<std::size_t>(i - 1)];
        } else {
            cache.emplace(key, nullptr);
            return nullptr;
        }
    } else {
        const frame::RekU& kinds = deductionKinds(*m_z);
        const int i = kinds.SeekKod(code);
        if (i > 0) {
            name = kinds.Ime[static_cast<std::size_t>(i - 1)];
            vhd = kinds.Vhd[static_cast<std::size_t>(i - 1)];
        } else {
            cache.emplace(key, nullptr);
            return nullptr;
        }
    }
    auto layout = std::make_unique<KindLayout>();
    layout->name = name;
    const frame::InCls& cl = descriptors(*m_z);
    for (const std::string& f : fieldCodes(vhd)) {
        const auto d = cl.indexOf(f);
        if (!d) {
            layout->missingField = f;
            break;
        }
        if (!cl.stored(*d))
            continue;
        StoredField sf;
        sf.code = f;
        sf.type = cl.Vid[*d].empty() ? 'C' : cl.Vid[*d][0];
        sf.width = cl.Cln[*d];
        sf.decimals = cl.Dec[*d];
        sf.column = cl.aKIt[*d];
        if (sf.column < FirstFieldColumn || sf.column > LastFieldColumn) {
            // A stored field must land in an item column; anything else would
            // overwrite the code, the name or the amount.
            layout->missingField = f;
            break;
        }
        layout->fields.push_back(sf);
    }
    const KindLayout* result = layout.get();
    cache.emplace(key, std::move(layout));
    return result;
}

const calendar::AccrualKind* DayMapKinds::find(std::string_view ownCode) const
{
    const std::string key(ownCode);
    if (const auto it = m_cache.find(key); it != m_cache.end())
        return it->second.get();
    const int i = m_kinds->SeekKod(ownCode);
    if (i <= 0) {
        m_cache.emplace(key, nullptr);
        return nullptr;
    }
    const auto k = static_cast<std::size_t>(i - 1);
    auto kind = std::make_unique<calendar::AccrualKind>();
    kind->Kod = m_kinds->Kod[k];
    kind->Vid = m_kinds->Vid[k];
    kind->Vhd = m_kinds->Vhd[k];
    kind->Fnd = m_kinds->Fnd[k];
    kind->Ots = m_kinds->Ots[k];
    kind->Bol = m_kinds->Bol[k];
    kind->Obl = m_kinds->Obl[k];
    const calendar::AccrualKind* result = kind.get();
    m_cache.emplace(key, std::move(kind));
    return result;
}

} // namespace kb::payroll::Internal
