#pragma once

// Amount formulas compiled further: a tree made only of numbers, the four
// arithmetic operators, unary minus, names, ROUND(x, n) with a literal n,
// Ch_Val('target', x) and IIF(condition, a, b) whose condition is a logical
// name or a comparison of two such parts becomes a flat list of steps on a stack of doubles,
// which the evaluator runs without a Value between the steps and without
// recursion. Anything the steps do not expect (a value that is not a number,
// a lookup not yet cached, a result that is not finite, any failure) gives the
// evaluation back to the tree, after the assignments made are undone, so the
// tree gives every result and every error as before.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/expr/ast.h"

namespace kb::expr {

struct ProgramStep {
    enum Kind : std::uint8_t {
        Number, Path, Plain, Add, Sub, Mul, Div, Neg, Round, ChVal,
        Logical,              // a logical name: 1 or 0
        Compare,              // two numbers: 1 or 0 (op)
        JumpIfFalse, Jump,    // to step `decimals`; JumpIfFalse takes the condition
        Method,               // obj.Name(args): `decimals` numbers from the stack, literals lent
        // A path or a number as the right operand of an operator, in one step:
        // the top of the stack combined with it.
        PathAdd, PathSub, PathMul, PathDiv,
        NumberAdd, NumberSub, NumberMul, NumberDiv,
        // The top of the stack with a negative zero made zero. The operators
        // leave a zero's sign as it comes (an addition more on each step's
        // chain of latency); values are made zero where they leave the
        // program (the result by Program::normalizeResult) or meet another branch's.
        Normalize,
    };
    Kind kind = Number;
    int decimals = 0;        // Round; Jump, JumpIfFalse: the target step; ChVal: 1 for a member target
    double number = 0;       // Number; ChVal: 0 to make a negative zero zero, -0 to leave it
    const Node* node = nullptr; // Path, Plain, Logical: the name; ChVal: the call
    Op op = Op::Eq;             // Compare
    // Path, Path*, Logical, Method, ChVal of a member: the run's slot for the
    // object holding the path's last member, shared by the paths with the
    // same steps before it.
    std::int8_t holder = 0;
};

struct Program {
    static constexpr int MaxStack = 32;
    static constexpr int MaxArgs = 6; // of a method
    static constexpr int MaxHolders = 32; // Evaluator::Holders::Size
    std::vector<ProgramStep> steps;
    bool normalizeResult = false; // a negative zero result made zero
};

// The program of an expression tree; nullptr when a node is not covered.
std::shared_ptr<const Program> compileProgram(const Tree& tree);

// A text joined from literal texts and numbers written by STR (trimmed by
// ALLTRIM, LTRIM or RTRIM or not), as the display texts of the items are:
// ALLTRIM(STR(zFormc.oSm.WorkX,6,2))+' %'. Each number is an amount program.
struct TextPart {
    enum Trim : std::uint8_t { None, All, Left, Right };
    std::string literal; // a literal part when `number` is empty
    std::shared_ptr<const Program> number;
    int width = 10;
    int decimals = 0;
    Trim trim = None;
};

struct TextProgram {
    std::vector<TextPart> parts;
};

// The text program of an expression tree; nullptr when it is not such a join.
std::shared_ptr<const TextProgram> compileTextProgram(const Tree& tree);

} // namespace kb::expr
