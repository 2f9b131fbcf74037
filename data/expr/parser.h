#pragma once

// Second step of the pipeline: tokens into a tree, with xBase precedence,
// loosest first:
//   .OR.
//   .AND.
//   .NOT. !
//   = == <> != # < > <= >= $       (left to right)
//   + -                            (numbers, texts, dates)
//   %
//   * /
//   ^ **                           (left to right)
//   unary - +
//   literals, names, calls, ( )

#include <memory>
#include <string_view>

#include "data/expr/ast.h"

namespace kb::expr {

// Throws EvalError: Syntax, ArgumentCount for a standard function called with
// a wrong number of arguments, TooDeep for a text nested beyond the guard.
std::unique_ptr<Tree> parse(std::string_view text, ParseMode mode);

// Limits of the depth guard.
inline constexpr int MaxParseNesting = 200; // parentheses, calls and unary operators inside each other
inline constexpr int MaxTreeDepth = 1000;   // height of a tree, e.g. the terms of one long sum

} // namespace kb::expr
