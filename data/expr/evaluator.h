#pragma once

// The stored-expression evaluator: the last steps of the pipeline (name
// resolution and evaluation) and the cache of parsed texts.
//
//     kb::expr::Procedures procedures;            // one per program; subsystems add theirs
//     kb::expr::Evaluator evaluator(procedures);  // one per program: holds the cache
//
//     kb::expr::Computation month;                // the variables of one computation
//     kb::expr::Environment env;
//     env.bindObject("zFormc", &zformcObject);
//     env.bindCursor("wzPerson", &personRow);
//     env.setComputation(&month);
//
//     double amount = evaluator.evaluate(kind.Mak, env).asNumber();
//     evaluator.assign(descriptor.Obj, column, env);
//     evaluator.execute(kind.PrE, env);
//
// Failures throw EvalError. An evaluation that fails undoes the assignments it
// made (targets, Ch_Val, STORE), so no target is left half-assigned; effects
// of registered procedures are theirs to keep or undo.
//
// One thread: the cache and the trees are not guarded.

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/expr/ast.h"
#include "data/expr/call.h"
#include "data/expr/environment.h"
#include "data/expr/eval_error.h"
#include "data/expr/procedures.h"

namespace kb::expr {

class Object;
class Members;
struct Member;
struct Program;
struct TextProgram;

// A stored text compiled once (a kind's formula, a descriptor's target): the
// parsed tree, with its literal targets resolved and the member lookups of
// its paths kept from one evaluation to the next. Evaluating it does not look
// the text up. Cheap to copy; independent of the evaluator's cache.
class Formula {
public:
    Formula() = default; // empty: a blank text
    bool empty() const { return !m_tree; }
    const std::string& text() const;
    ParseMode mode() const;

private:
    friend class Evaluator;
    explicit Formula(std::shared_ptr<const Tree> tree) : m_tree(std::move(tree)) {}
    std::shared_ptr<const Tree> m_tree;
};

class Evaluator {
public:
    explicit Evaluator(const Procedures& procedures);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // The value of an expression text.
    Value evaluate(std::string_view text, const Environment& env);

    // The value of an expression text that may be blank: a blank text is not
    // parsed or evaluated and gives nothing (an empty base-text expression).
    std::optional<Value> evaluateOptional(std::string_view text, const Environment& env);

    // Runs a statement for its effect: "target = expression",
    // "STORE expression TO target[, target ...]", a procedure or method call,
    // or "= expression".
    void execute(std::string_view text, const Environment& env);

    // Assigns a value to the target named by a text: a plain name (or m.name)
    // is a variable of the environment's computation, created when missing; a
    // path under an object names a property declared writable.
    void assign(std::string_view target, const Value& value, const Environment& env);

    // Compiles a text for the calls below; throws EvalError as parsing does.
    // compileOptional gives the empty Formula for a blank text.
    Formula compile(std::string_view text, ParseMode mode = ParseMode::Expression);
    Formula compileOptional(std::string_view text, ParseMode mode = ParseMode::Expression);

    // As the calls by text above; a formula of the wrong mode, or an empty
    // one where a value is needed, is a programming error (std::invalid_argument).
    Value evaluate(const Formula& formula, const Environment& env);
    std::optional<Value> evaluateOptional(const Formula& formula, const Environment& env);
    void execute(const Formula& statement, const Environment& env);
    void assign(const Formula& target, const Value& value, const Environment& env);

    // The parsed tree of a text, from the cache (parsed on first use).
    const Tree& tree(std::string_view text, ParseMode mode);

    std::size_t cachedTexts() const;
    void clearCache();

    // Limits of the depth guard while evaluating. The budget of steps of one
    // evaluation is MaxSteps (limits.h).
    static constexpr int MaxDepth = 4000;  // nested nodes over all nested evaluations
    static constexpr int MaxNesting = 32;  // evaluations started by procedures inside evaluations

private:
    friend class CallContext;
    struct Frame;
    struct Undo;
    struct UndoValue;
    class ArgBuffer;

    Value run(const Tree& tree, const Environment& env, bool pure);
    bool runProgram(const Program& program, Frame& f, double& out);
    bool runTextProgram(const TextProgram& program, Frame& f, std::string& out);
    // The objects holding the paths' last members, found once per program run
    // and forgotten after a step that may change them (a member's setter, a
    // method).
    struct Holders {
        static constexpr int Size = 32;
        Object* objects[Size];
        std::uint32_t known = 0; // bit i: objects[i] is found
    };
    // `slot`: the path's place in `holders` (ProgramStep::holder).
    [[gnu::always_inline]] bool readNumber(const Node& name, const Environment& env, Holders& holders, int slot, double& out);
    bool callNumber(const Node& call, Frame& f, Holders& holders, int slot, const double* numbers, double& out);
    bool readLogical(const Node& name, const Environment& env, Holders& holders, int slot, bool& out);
    [[gnu::always_inline]] bool assignNumber(const Node& target, double value, const Environment& env, Holders& holders, int slot);
    [[gnu::always_inline]] Object* pathHolder(const Node& path, const Environment& env, Holders& holders, int slot);
    [[gnu::always_inline]] Object* cachedHolder(const Node& path, const Environment& env, Holders& holders, int slot,
                                                const Member*& member);
    const Tree& compiled(const Formula& formula, ParseMode mode) const;
    void assignTree(const Tree& target, const Value& value, const Environment& env);
    // A text met while evaluating (TYPE(), a procedure's formula): charged to
    // the budget; a long one is parsed for this run only, not cached.
    Value runNested(std::string_view text, const Environment& env, bool pure);
    char typeOf(std::string_view text, const Environment& env);
    void charge(const Frame& f, std::size_t bytePos, std::size_t textBytes);
    void rollback(std::size_t mark);
    void keepUndo(const Undo& u);
    void forgetUndo();

    struct Enter;
    struct Slot;
    Value eval(const Node& n, Frame& f);
    const Value* operand(const Node& n, Frame& f, double& number, Slot& slot);
    bool binary(const Node& n, Frame& f, double& number, Slot& other);
    Value evalName(const Node& n, Frame& f);
    Value evalField(const Node& n, const FieldSource& cursor, Frame& f);
    Value evalPlainName(const Node& n, Frame& f);
    Value evalCall(const Node& n, Frame& f);
    Value evalPath(const Node& n, Object& root, Frame& f);
    bool evalArgs(const std::vector<NodePtr>& nodes, ArgBuffer& args, Frame& f);
    void assignTo(const Node& target, const Value& value, Frame& f);
    // Assigns through a parsed target for a procedure; failures are thrown as
    // ProcedureError naming the target.
    void assignTarget(const Tree& target, const Value& value, const Environment& env, bool pure);
    Value callMethod(const Node& n, Object& obj, const Member& m, Frame& f);
    Object* walk(const Node& n, Object& root, Frame& f, std::size_t upTo);
    const Member& lookup(const std::vector<Segment>& path, std::size_t i, const Members& table, const Frame& f);
    int lookupSlow(const std::vector<Segment>& path, std::size_t i, const Members& table, const Frame& f);

    // Failures are built out of line, so the paths that do not fail stay lean.
    [[noreturn, gnu::cold, gnu::noinline]] void fail(const Frame& f, ErrorKind kind, std::size_t bytePos,
                                                     std::string name, const std::string& detail);
    [[noreturn, gnu::cold, gnu::noinline]] void failSteps(const Frame& f, std::size_t bytePos);
    [[noreturn, gnu::cold, gnu::noinline]] void failPath(const Frame& f, ErrorKind kind,
                                                         const std::vector<Segment>& path, std::size_t i,
                                                         const char* before, const char* after);
    [[noreturn, gnu::cold, gnu::noinline]] void failArgCount(const Frame& f, const Segment& s, int minArgs,
                                                             int maxArgs, int argc);
    [[noreturn, gnu::cold, gnu::noinline]] void failCall(const Frame& f, const std::vector<Segment>& path,
                                                         std::size_t i, std::exception_ptr e, bool prefixed = false);

    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using Cache = std::unordered_map<std::string, std::shared_ptr<Tree>, TextHash, std::equal_to<>>;

    // Recently used texts by the address of the caller's buffer (a kind's
    // formula is evaluated from the same string each time), checked against
    // the tree's own text before use: saves hashing long formulas.
    struct Recent {
        const char* data = nullptr;
        std::size_t size = 0;
        const Tree* tree = nullptr;
    };
    static constexpr std::size_t RecentSlots = 64;

    Recent& recentSlot(std::string_view text, ParseMode mode);
    const Tree* recentTree(std::string_view text, ParseMode mode);
    Value evalOther(const Node& n, Frame& f);
    static void resolveRoot(const Node& n, const Environment& env);

    const Procedures& m_procedures;
    Cache m_cache[3]; // by ParseMode
    std::array<Recent, RecentSlots> m_recent[3];
    std::vector<Undo> m_undo;
    std::vector<UndoValue> m_undoValues;
    int m_depth = 0;
    int m_nesting = 0;
    long m_steps = 0; // left in the running evaluation
};

} // namespace kb::expr
