#pragma once

// The standard functions of the expression language, with xBase semantics.

#include <string>
#include <string_view>

#include "data/expr/call.h"

namespace kb::expr {

struct StdFunction {
    std::string_view name;
    int minArgs;
    int maxArgs;            // -1: any count
    bool nullGivesNull;     // a .NULL. argument gives .NULL. without calling fn
    Value (*fn)(CallContext& ctx, const Args& args);
};

// By the exact name, folded to upper case; nullptr when it is not one.
const StdFunction* findStandard(std::string_view folded);
// By a unique abbreviation of at least four letters (SUBS, TRAN, REPL ...), as
// xBase accepts them; nullptr when none or more than one fits.
const StdFunction* findStandardAbbreviation(std::string_view folded);

} // namespace kb::expr
