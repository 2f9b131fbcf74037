#pragma once

// The shared context as stored expressions see it: `zFormc` with its shared
// objects (`zFormc.oOb.CurGod`, `zFormc.oN.Kod(1)`, `zFormc.oFnd.RetSUM('001')`),
// the person cursor `wzPerson` at its current row, and the program's one
// evaluator with its registered procedures.
//
//     auto& host = kb::frame::expressions(zformc);     // made on first use, kept in zformc
//     host.registerOnce("payroll", [](kb::expr::Procedures& p) { p.add("MaxDayM", ...); });
//     kb::expr::Computation month;                     // the variables of one computation
//     auto env = host.environment(&month);
//     double amount = host.evaluator().evaluate(formula, env).asNumber();
//
// A subsystem whose object is reached under zFormc adds its line once, before
// expressions name it: addZFormcObject("oSm", [](ZFormc& z) { ... }), lending
// the object with host.bind(object, itsMembers()). The member tables of the
// frame's own objects are here; the funds object's is calendar/fondove.h.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <set>
#include <utility>

#include "data/expr/del_cenz.h"
#include "data/expr/environment.h"
#include "data/expr/evaluator.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"
#include "data/record.h"

namespace kb::frame {

class ZFormc;
class ZPbl;
class RekN;
class RekU;
class InCls;

// The fields of one Record for bare names or a named cursor; the record must
// outlive the evaluations that read it.
class RecordFields final : public expr::FieldSource {
public:
    explicit RecordFields(const data::Record& record) : m_record(&record) {}
    bool get(std::string_view upperName, expr::Value& out) const override;

private:
    const data::Record* m_record; // not owned
};

class ExpressionHost {
public:
    explicit ExpressionHost(ZFormc& zformc);
    ~ExpressionHost();
    ExpressionHost(const ExpressionHost&) = delete;
    ExpressionHost& operator=(const ExpressionHost&) = delete;

    expr::Procedures& procedures() { return m_procedures; }
    expr::Evaluator& evaluator() { return *m_evaluator; }
    ZFormc& zformc() const { return *m_zformc; }

    // zFormc, and wzPerson at the context's current row (read at each lookup,
    // so a later move of the cursor is seen); the computation's variables and
    // the row of bare names when given. The environment points into this host.
    expr::Environment environment(expr::Computation* computation = nullptr,
                                  const expr::FieldSource* currentRow = nullptr) const;

    // Runs `add` the first time `group` is named, so each subsystem registers
    // its procedures once however often its set-up runs.
    void registerOnce(std::string_view group, const std::function<void(expr::Procedures&)>& add);

    // An object of the program lent to expressions: one wrapper per object and
    // member table, kept as long as the host.
    template <class T>
    expr::Object* bind(T& target, const expr::Members& members)
    {
        // The wrapper found last, checked first: wrappers are never dropped.
        const void* const key = &target;
        if (m_lastTarget == key && m_lastMembers == &members)
            return m_lastBound;
        auto& slot = m_bound[{key, &members}];
        if (!slot)
            slot = std::make_unique<expr::Bound<T>>(target, members);
        m_lastTarget = key;
        m_lastMembers = &members;
        m_lastBound = slot.get();
        return m_lastBound;
    }

    expr::Object& zFormcObject() { return *m_root; }

private:
    class PersonRow;

    ZFormc* m_zformc; // not owned: the host lives inside it
    expr::Procedures m_procedures;
    std::unique_ptr<expr::Evaluator> m_evaluator;
    std::unique_ptr<expr::Object> m_root;
    std::unique_ptr<PersonRow> m_personRow;
    std::unique_ptr<expr::TableReader> m_tables; // what DelCenz reads
    expr::Environment m_environment;             // zFormc and wzPerson bound
    std::set<std::string, std::less<>> m_groups;
    std::map<std::pair<const void*, const expr::Members*>, std::unique_ptr<expr::Object>> m_bound;
    const void* m_lastTarget = nullptr;
    const expr::Members* m_lastMembers = nullptr;
    expr::Object* m_lastBound = nullptr;
};

// The context's host, made on first use.
ExpressionHost& expressions(ZFormc& zformc);

// zFormc's member table; other subsystems add their objects with addZFormcObject.
const expr::Members& zformcMembers();
// Adds a sub-object of zFormc (the getter gives nullptr while the object does
// not exist). False, and nothing added, when the name is taken.
// A getter without captures is also kept as a plain function, which the
// evaluator calls directly.
bool addZFormcObject(std::string name, std::function<expr::Object*(ZFormc&)> get,
                     expr::Object* (*direct)(void* self, const void* data) = nullptr);
template <class Get>
    requires(std::is_empty_v<Get> && std::is_default_constructible_v<Get>)
bool addZFormcObject(std::string name, Get get)
{
    return addZFormcObject(std::move(name), std::function<expr::Object*(ZFormc&)>(get),
                           [](void* self, const void*) -> expr::Object* { return Get()(*static_cast<ZFormc*>(self)); });
}

// The member tables of the frame's shared objects. Arrays are reached by
// 1-based index as methods: zFormc.oOb.Mesec(3), zFormc.oN.Suma(2),
// zFormc.oOb.DodM(1, 3), zFormc.oN.BrDn(1, 2). Nothing is writable from a
// stored text; the firm's passwords are not reachable at all.
const expr::Members& zpblMembers();
const expr::Members& rekNMembers();
const expr::Members& rekUMembers();
const expr::Members& inClsMembers();

} // namespace kb::frame
