#include "data/expr/procedures.h"

#include <stdexcept>

#include "data/expr/functions.h"
#include "data/expr/object.h"

namespace kb::expr {

Procedures::Procedures()
{
    // Ch_Val(name, value[, base]) -> 0. With two arguments it assigns the value
    // to the variable or writable property named by the text, through the same
    // resolver as the field descriptors' targets; with three it does nothing.
    // Returning 0 lets a formula set a value inside a sum.
    add("Ch_Val", 2, 3, [](CallContext& ctx, const Args& a) {
        const std::string& target = a.text(0);
        if (a.size() == 2)
            ctx.assign(target, a[1]);
        return Value(0.0);
    });
    m_chVal = find("CH_VAL");
}

void Procedures::add(std::string name, int minArgs, int maxArgs,
                     std::function<Value(CallContext&, const Args&)> fn, Effects effects)
{
    std::string key = foldName(name);
    if (name.empty() || !fn)
        throw std::invalid_argument("expression procedure without a name or a function");
    if (findStandard(key))
        throw std::invalid_argument("expression procedure named as a standard function: " + name);
    if (m_byName.count(key))
        throw std::invalid_argument("expression procedure registered twice: " + name);
    auto p = std::make_unique<Procedure>();
    p->name = std::move(name);
    p->minArgs = minArgs;
    p->maxArgs = maxArgs;
    p->effects = effects;
    p->fn = std::move(fn);
    m_byName.emplace(std::move(key), std::move(p));
    ++m_generation;
}

const Procedure* Procedures::find(const std::string& folded) const
{
    const auto it = m_byName.find(folded);
    return it == m_byName.end() ? nullptr : it->second.get();
}

} // namespace kb::expr
