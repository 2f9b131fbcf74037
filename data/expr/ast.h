#pragma once

// The parsed form of a stored text. Trees are built once per text and cached;
// name nodes keep the result of their member lookups so that an evaluation
// against objects of the same classes resolves each name only once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/value.h"

namespace kb::expr {

using Value = data::Value;

class Members;
class Object;
class FieldSource;
struct StdFunction;
struct Procedure;
class Procedures;

enum class NodeKind {
    Literal,
    Name,     // a bare name or a path: zFormc.oSm.Workx, wzPerson.zpSpec_G, m.x, obj.Method(args)
    Call,     // a function or procedure: ROUND(x, 2), Ch_Val('x', 1)
    Iif,      // IIF(c, a, b): only the chosen branch is evaluated
    Unary,    // - + on numbers
    Binary,
    And,      // short-circuit
    Or,       // short-circuit
    Not,
    Assign,   // statement: targets = value (STORE value TO t1, t2)
    Effect,   // statement: an expression run for its effect (a call, or "= expr")
};

enum class Op {
    Add, Sub, Mul, Div, Pow, Mod, Contains,
    Eq, EqEq, Ne, Lt, Le, Gt, Ge,
    Neg, Plus,
};

struct Node;
struct Tree;
using NodePtr = std::unique_ptr<Node>;

struct Segment {
    std::string name;   // as written
    std::string folded; // upper case, for lookups
    std::size_t pos = 0;
    bool call = false;  // name(args) or name[args]
    std::vector<NodePtr> args;
    // The last lookup: the member table it was made in and the index found.
    mutable std::uint64_t table = 0; // Members::id()
    mutable int index = -1;
};

struct Node {
    NodeKind kind = NodeKind::Literal;
    std::size_t pos = 0; // byte offset of the operator, name or literal
    Op op = Op::Add;
    Value literal;
    std::vector<NodePtr> kids;   // operands; call arguments; IIF parts; Assign/Effect: the value
    std::vector<Segment> path;   // Name; Call: path[0] is the called name
    std::vector<NodePtr> targets; // Assign: Name nodes
    int depth = 1;               // height of the subtree

    // Name with a path: what the root resolved to in the environment whose
    // stamp is kept (Environment::stamp()).
    mutable std::uint64_t rootStamp = 0;
    mutable Object* rootObject = nullptr;
    mutable const FieldSource* rootCursor = nullptr;

    // Call: the standard function when the name is one exactly; otherwise the
    // lookup in the registry, remembered with the registry's generation.
    const StdFunction* standard = nullptr;
    mutable const Procedures* cachedIn = nullptr;
    mutable unsigned cachedGeneration = 0;
    mutable const Procedure* procedure = nullptr;
    mutable const StdFunction* abbreviated = nullptr;
    // Ch_Val('target', value): the literal target, parsed with the formula.
    std::unique_ptr<Tree> literalTarget;

    // Texts are parsed into many nodes: freed ones are kept for the next
    // parse on the same thread instead of going back to the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
};

enum class ParseMode {
    Expression, // a value
    Statement,  // an assignment, STORE, a call or "= expr"
    Target,     // a name that can be assigned: a plain name or a member path
};

struct Program;
struct TextProgram;

struct Tree {
    std::string text;
    ParseMode mode = ParseMode::Expression;
    NodePtr root;
    // An amount formula compiled further on its first evaluation (program.h);
    // empty when the tree has a node the program does not cover.
    mutable bool programTried = false;
    mutable std::shared_ptr<const Program> program;
    // Or, for a text joined from literals and STR of amounts, its text program.
    mutable std::shared_ptr<const TextProgram> textProgram;
};

} // namespace kb::expr
