#pragma once

// The program's procedures that stored expressions may call by name. Each
// subsystem registers its own (Ch_Val is built in; DelCenz has its own
// header); a name that is not registered cannot be called.
//
//     procedures.add("MaxDayM", 0, 2, [](kb::expr::CallContext& ctx, const kb::expr::Args& a) {
//         ...
//         return kb::expr::Value(days);
//     });

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "data/expr/call.h"

namespace kb::expr {

// Whether a procedure changes anything; only those without effects may run
// inside TYPE().
enum class Effects { None, Some };

struct Procedure {
    std::string name; // as registered, for messages
    int minArgs = 0;
    int maxArgs = 0; // -1: any count
    Effects effects = Effects::Some;
    std::function<Value(CallContext&, const Args&)> fn;
};

class Procedures {
public:
    // Starts with Ch_Val.
    Procedures();
    Procedures(const Procedures&) = delete;
    Procedures& operator=(const Procedures&) = delete;

    // Names are case-insensitive. Throws std::invalid_argument for a name that
    // is already registered or is a standard function's; fn may throw
    // ProcedureError to fail the evaluation.
    void add(std::string name, int minArgs, int maxArgs,
             std::function<Value(CallContext&, const Args&)> fn, Effects effects = Effects::Some);

    const Procedure* find(const std::string& folded) const;
    // The built-in Ch_Val, which the evaluator runs without a call when its
    // target is a literal.
    const Procedure* chVal() const { return m_chVal; }

    // Grows with every registration, so cached lookups know when to look again.
    unsigned generation() const { return m_generation; }

private:
    std::unordered_map<std::string, std::unique_ptr<Procedure>> m_byName;
    unsigned m_generation = 1;
    const Procedure* m_chVal = nullptr;
};

} // namespace kb::expr
