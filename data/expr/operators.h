#pragma once

// The operators of the language on values, with xBase type rules: a .NULL.
// operand gives .NULL.; other mixes of types are type errors. Failures are
// thrown as ProcedureError; the evaluator adds the text and the position.

#include <string_view>

#include "data/expr/ast.h"

namespace kb::expr {

Value applyBinary(Op op, const Value& l, const Value& r);
Value applyUnary(Op op, const Value& v);

// Three-way comparison of two values of one type (-1, 0, 1). Texts compare
// as SET EXACT OFF does for = (as far as the right side reaches, the left side
// padded with blanks when shorter) unless `exact`, when they compare as they
// stand; numbers compare with binary noise removed; the empty date sorts first.
int compareValues(const Value& l, const Value& r, bool exact, Op forMessage);
// The same for two numbers.
int compareNumberValues(double l, double r);

// A number with binary noise removed: within a few ulps of a whole number
// it is that whole number (so INT(0.57 * 100) is 57).
double denoise(double x);

// ROUND(): half away from zero after removing binary noise; a number too
// large to have a digit at that place is left as it is, never made infinite.
// Never a negative zero.
double roundHalf(double x, int decimals);

// How the operator is written in an expression ("+", "<>", "$", ...).
std::string_view opSpelling(Op op);

} // namespace kb::expr
