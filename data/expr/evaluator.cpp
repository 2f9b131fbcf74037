/*
 * Evaluates parsed expressions, statements and assignment targets against an Environment. A text
 * becomes a Tree through the caches, or comes ready in a Formula, and run() first tries the flat
 * program compiled from it; when that gives up, its assignments are rolled back and eval() walks
 * the tree from the start. The tree walk fills the member lookups that later program runs rely on,
 * and it produces the errors. Nested evaluations share one step budget, one depth counter and one
 * undo log, which is cleared when the outermost run succeeds and replayed backwards when a run
 * fails.
 */
#include "data/expr/evaluator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "data/expr/format.h"
#include "data/expr/functions.h"
#include "data/expr/lexer.h"
#include "data/expr/limits.h"
#include "data/expr/object.h"
#include "data/expr/operators.h"
#include "data/expr/parser.h"
#include "data/expr/program.h"
#include "platform/text.h"

namespace kb::expr {

namespace {

// A parsed text is kept until the cache holds this many texts; then the cache
// starts again (stored texts are few; texts built at run time must not grow
// it without end).
constexpr std::size_t CacheLimit = 20000;

// Texts met while evaluating that are longer than this are not cached: a
// text built at run time may be a million characters.
constexpr std::size_t NestedCacheLimit = 4096;

// What a failure that TYPE() turns into 'U' costs of the budget.
constexpr long FailureSteps = 256;

// The bytes of the texts among a call's arguments and its result.
std::size_t textBytes(const Args& args, const Value& result)
{
    // The result is counted too, so a function that builds a long text from short arguments still
    // pays for it.
    std::size_t n = result.isText() ? result.asText().size() : 0;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].isText())
            n += args[i].asText().size();
    return n;
}

std::string pathText(const std::vector<Segment>& path, std::size_t upTo)
{
    // upTo is inclusive and clipped to the end of the path. For the path a.b.c, upTo 1 gives
    // "a.b", in the spelling of the text rather than the folded one.
    std::string s;
    for (std::size_t i = 0; i <= upTo && i < path.size(); ++i) {
        if (i)
            s += '.';
        s += path[i].name;
    }
    return s;
}

std::string_view opName(const Node& n)
{
    // And, Or and Not are node kinds of their own, so their spelling comes from the kind; other
    // nodes take theirs from n.op.
    switch (n.kind) {
    case NodeKind::And: return ".AND.";
    case NodeKind::Or: return ".OR.";
    case NodeKind::Not: return ".NOT.";
    default: break;
    }
    return opSpelling(n.op);
}

std::string argCountText(int minArgs, int maxArgs)
{
    // A negative maxArgs means no upper limit. So (2, 2) gives "2", (1, -1) gives "поне 1" and (1,
    // 3) gives "от 1 до 3".
    if (minArgs == maxArgs)
        return std::to_string(minArgs);
    if (maxArgs < 0)
        return "поне " + std::to_string(minArgs);
    return "от " + std::to_string(minArgs) + " до " + std::to_string(maxArgs);
}

bool isMemoryVariable(const Node& n)
{
    // The prefix is compared folded, so m.x and M.x both count. A third segment or a call, as in
    // m.a.b or m.f(), makes it an ordinary path whose root is looked up among the objects and
    // cursors.
    const auto& path = n.path;
    return path.size() == 2 && path[0].folded.size() == 1 && path[0].folded[0] == 'M' && !path[1].call;
}

} // namespace

// The arguments of one call, on the stack for the usual few, each built only
// when the argument is evaluated. A literal argument is lent from the tree
// instead of copied.
class Evaluator::ArgBuffer {
public:
    // Above Inline arguments both vectors get their full size now: put() hands out pointers into
    // m_heapValues, and growing it later would leave them dangling.
    explicit ArgBuffer(std::size_t n) : m_n(n)
    {
        if (n > Inline) {
            m_heapValues.resize(n);
            m_heapPointers.resize(n);
        }
    }
    ~ArgBuffer()
    {
        // Only the values built in m_raw need an explicit destructor call. m_built counts them, so
        // this also holds when evaluating an argument throws halfway.
        for (std::size_t i = 0; i < m_built; ++i)
            std::launder(reinterpret_cast<Value*>(m_raw + i * sizeof(Value)))->~Value();
    }
    // A copy would hold pointers into the other buffer's m_raw.
    ArgBuffer(const ArgBuffer&) = delete;
    ArgBuffer& operator=(const ArgBuffer&) = delete;

    // Only the pointer is kept, so the tree that owns the literal has to outlive the call.
    void lend(std::size_t i, const Value* v) { pointers()[i] = v; }
    // Arguments are put in order.
    const Value* put(std::size_t i, Value&& v)
    {
        Value* slot;
        if (m_n > Inline) {
            slot = &m_heapValues[i];
            *slot = std::move(v);
        } else {
            // The next free place is m_built, not i, because lent arguments take no room: with a
            // literal first, argument 1 is built at place 0 and argument 2 at place 1. The count
            // goes up only after the constructor has finished.
            slot = new (m_raw + m_built * sizeof(Value)) Value(std::move(v));
            ++m_built;
        }
        pointers()[i] = slot;
        return slot;
    }
    // Every index must have been lent or put by now, since m_pointers starts uninitialised.
    Args args() { return Args(std::span<const Value* const>(pointers(), m_n)); }

private:
    // Six arguments fit in the object; with a seventh the whole call uses the vectors.
    static constexpr std::size_t Inline = 6;
    const Value** pointers() { return m_n > Inline ? m_heapPointers.data() : m_pointers.data(); }

    std::size_t m_n;
    std::size_t m_built = 0; // values constructed in m_raw
    alignas(Value) unsigned char m_raw[Inline * sizeof(Value)];
    std::array<const Value*, Inline> m_pointers;
    std::vector<Value> m_heapValues;
    std::vector<const Value*> m_heapPointers;
};

// What one evaluation passes down its recursion: the tree, whose text fail() quotes, the names it
// can reach and whether effects are refused. It holds references, so it must not outlive the run
// that made it.
struct Evaluator::Frame {
    const Tree& tree;
    const Environment& env;
    bool pure;
};

// One assignment made during an evaluation, with what to put back: a number
// member's number, or (member nullptr) the last entry of m_undoValues.
struct Evaluator::Undo {
    // A nullptr member does not always mean a variable: a property without the fast number
    // accessors is logged this way too, and UndoValue tells the two apart.
    const Member* member = nullptr;
    void* self = nullptr;
    double number = 0;
};

// A variable's or a property's value to put back.
struct Evaluator::UndoValue {
    // The default constructor is also what m_undoValues.resize() in assignTo() requires.
    UndoValue() = default;
    UndoValue(const Member* m, void* object, Value previousValue) : member(m), self(object), old(std::move(previousValue)) {}

    Computation* computation = nullptr; // a variable ...
    std::string key;
    std::optional<Value> previous;      // nothing: the variable did not exist
    const Member* member = nullptr;     // ... or a property
    void* self = nullptr;
    Value old;
};

[[gnu::always_inline]] inline void Evaluator::keepUndo(const Undo& u)
{
    // Growth is asked for here, 16 places at first and 48 when those 16 are full, so the push_back
    // below finds room.
    if (m_undo.size() == m_undo.capacity()) [[unlikely]]
        m_undo.reserve(2 * m_undo.size() + 16);
    m_undo.push_back(u);
}

inline void Evaluator::forgetUndo()
{
    // clear() keeps the capacity, so later runs can log their assignments without allocating
    // again.
    m_undo.clear();
    if (!m_undoValues.empty())
        m_undoValues.clear();
}

Evaluator::Evaluator(const Procedures& procedures) : m_procedures(procedures) {}

Evaluator::~Evaluator() = default;

inline Evaluator::Recent& Evaluator::recentSlot(std::string_view text, ParseMode mode)
{
    // Each mode has its own row, as one text may be used both as an expression and as a target.
    // The address picks the slot, shifted so that the bytes of one 8-byte block share it; when two
    // texts fall on the same slot, the later one replaces the earlier.
    return m_recent[static_cast<int>(mode)][(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % RecentSlots];
}

// The tree of a text met last at the same address, if the text there is
// still the same; nullptr otherwise.
inline const Tree* Evaluator::recentTree(std::string_view text, ParseMode mode)
{
    // Equal address and size do not prove equal text, as a caller may reuse its buffer; hence the
    // memcmp against the tree's own copy.
    const Recent& recent = recentSlot(text, mode);
    if (recent.data == text.data() && recent.size == text.size() && recent.tree
        && std::memcmp(text.data(), recent.tree->text.data(), text.size()) == 0)
        return recent.tree;
    return nullptr;
}

const Tree& Evaluator::tree(std::string_view text, ParseMode mode)
{
    if (const Tree* t = recentTree(text, mode))
        return *t;
    const int m = static_cast<int>(mode);
    Recent& recent = recentSlot(text, mode);
    auto& cache = m_cache[m];
    const Tree* found = nullptr;
    if (const auto it = cache.find(text); it != cache.end()) {
        found = it->second.get();
    } else {
        // Parsing comes before the cache is touched, so a syntax error thrown here leaves the
        // cache and the recent slot as they were.
        auto parsed = parse(text, mode);
        // Clearing destroys trees, so it waits for nesting 0: a running evaluation may be using
        // one of them, and until it ends the cache may grow past the limit. The recent slots of
        // this mode are emptied as well because they point into the same trees.
        if (cache.size() >= CacheLimit && m_nesting == 0) {
            cache.clear();
            m_recent[m].fill(Recent{});
        }
        // The map owns the tree through a smart pointer, so the tree keeps its address when the
        // map rehashes and the pointer in the slot stays good.
        found = cache.emplace(std::string(text), std::move(parsed)).first->second.get();
    }
    recent = Recent{text.data(), text.size(), found};
    return *found;
}

std::size_t Evaluator::cachedTexts() const
{
    return m_cache[0].size() + m_cache[1].size() + m_cache[2].size();
}

void Evaluator::clearCache()
{
    if (m_nesting > 0)
        return; // trees in use
    for (auto& c : m_cache)
        c.clear();
    for (auto& r : m_recent)
        r.fill(Recent{});
}

const std::string& Formula::text() const
{
    // text() returns a reference, so an empty formula needs a string that outlives the call.
    static const std::string none;
    return m_tree ? m_tree->text : none;
}

ParseMode Formula::mode() const
{
    return m_tree ? m_tree->mode : ParseMode::Expression;
}

Formula Evaluator::compile(std::string_view text, ParseMode mode)
{
    // The Formula holds this tree outside the caches, so clearing them does not touch it.
    return Formula(parse(text, mode));
}

Formula Evaluator::compileOptional(std::string_view text, ParseMode mode)
{
    // Blank means only spaces, tabs, carriage returns and line feeds. The first other character
    // sends the whole text to compile(), which may throw a syntax error.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return compile(text, mode);
    return Formula();
}

const Tree& Evaluator::compiled(const Formula& formula, ParseMode mode) const
{
    // Misuse by the calling code is reported as std::invalid_argument, which a handler for
    // EvalError does not catch.
    if (formula.empty())
        throw std::invalid_argument("an empty formula evaluated");
    if (formula.mode() != mode)
        throw std::invalid_argument("a formula used in another mode: " + formula.text());
    return *formula.m_tree;
}

Value Evaluator::evaluate(const Formula& formula, const Environment& env)
{
    return run(compiled(formula, ParseMode::Expression), env, false);
}

std::optional<Value> Evaluator::evaluateOptional(const Formula& formula, const Environment& env)
{
    // An empty formula answers nothing here, while evaluate() would throw on it.
    if (formula.empty())
        return std::nullopt;
    return evaluate(formula, env);
}

void Evaluator::execute(const Formula& statement, const Environment& env)
{
    run(compiled(statement, ParseMode::Statement), env, false);
}

void Evaluator::assign(const Formula& target, const Value& value, const Environment& env)
{
    assignTree(compiled(target, ParseMode::Target), value, env);
}

Value Evaluator::evaluate(std::string_view text, const Environment& env)
{
    const Tree* t = recentTree(text, ParseMode::Expression);
    return run(t ? *t : tree(text, ParseMode::Expression), env, false);
}

std::optional<Value> Evaluator::evaluateOptional(std::string_view text, const Environment& env)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return evaluate(text, env);
    return std::nullopt;
}

void Evaluator::execute(std::string_view text, const Environment& env)
{
    run(tree(text, ParseMode::Statement), env, false);
}

void Evaluator::assign(std::string_view target, const Value& value, const Environment& env)
{
    const Tree* t = recentTree(target, ParseMode::Target);
    assignTree(t ? *t : tree(target, ParseMode::Target), value, env);
}

void Evaluator::assignTree(const Tree& t, const Value& value, const Environment& env)
{
    // A number into a number member through the lookups the target has
    // cached, as assignTo would make it.
    const Node& target = *t.root;
    // m.x also has two segments but names a variable, so it goes to assignTo(). So does a target
    // whose lookups are not cached yet; that walk caches them, and the next assignment can take
    // this path.
    if (const double* x = std::get_if<double>(&value.scalar());
        x && target.path.size() > 1 && !isMemoryVariable(target)) {
        Holders holders;
        const Member* m = nullptr;
        if (Object* obj = cachedHolder(target, env, holders, 0, m); obj && m->fastSetNumber && m->fastNumber) {
            void* self = obj->self();
            if (m_nesting > 0) // undone if the evaluation around fails
                keepUndo({m, self, m->fastNumber(self, m->data)});
            m->fastSetNumber(self, m->data, *x);
            return;
        }
    }
    Frame f{t, env, false};
    assignTo(*t.root, value, f);
    // At nesting 0 the single assignment is complete and its undo entry is dropped. Inside a
    // running evaluation the entry stays, for the outer run to roll back.
    if (m_nesting == 0)
        forgetUndo();
}

Value Evaluator::run(const Tree& t, const Environment& env, bool pure)
{
    Frame f{t, env, pure};
    // Checked before anything is counted or logged, so this failure leaves nothing to undo.
    if (m_nesting >= MaxNesting)
        fail(f, ErrorKind::TooDeep, 0, {}, "твърде дълбоко влагане на изрази (възможна безкрайна рекурсия)");
    // Entries above this mark belong to this run. A nested run that fails undoes only those; one
    // that succeeds leaves them for the outer run, which may still fail.
    const std::size_t mark = m_undo.size();
    // Only the outermost run refills the budget; nested runs draw on what is left of it.
    if (m_nesting == 0)
        m_steps = MaxSteps;
    ++m_nesting;
    try {
        // Compiling is tried once per tree and the outcome kept, even when neither program can be
        // made. The text program is tried only when there is no number program.
        if (!t.programTried) {
            t.program = compileProgram(t);
            if (!t.program)
                t.textProgram = compileTextProgram(t);
            t.programTried = true;
        }
        double x;
        // Program steps do not pass through Enter, so the depth of the tree is checked here in
        // advance; when it would exceed MaxDepth the tree runs instead and its own guard decides.
        // Evaluations for TYPE() use the tree as well.
        if (t.program && !pure && m_depth + t.root->depth <= MaxDepth) {
            if (runProgram(*t.program, f, x)) {
                if (--m_nesting == 0)
                    forgetUndo();
                return Value(x);
            }
            rollback(mark); // the tree evaluates it again from the start
        } else if (t.textProgram && !pure && m_depth + t.root->depth <= MaxDepth) {
            // Local to this attempt, so the pieces that a failed text program has already appended
            // are thrown away.
            std::string text;
            if (runTextProgram(*t.textProgram, f, text)) {
                if (--m_nesting == 0)
                    forgetUndo();
                return Value(std::move(text));
            }
            rollback(mark);
        }
        Value v = eval(*t.root, f);
        if (--m_nesting == 0)
            forgetUndo();
        return v;
    } catch (...) {
        // Assignments are undone before the exception travels on, so a procedure that catches it
        // does not go on with half of the changes.
        rollback(mark);
        --m_nesting;
        throw;
    }
}

// The object holding the last member of an object path, through the lookups
// the path's node has cached; nullptr when a lookup is not cached yet or a
// step is not an object (the tree then makes it). Kept in `holders` at `slot`
// for the paths with the same steps before their last later in the run.
inline Object* Evaluator::pathHolder(const Node& n, const Environment& env, Holders& holders, int slot)
{
    // A known slot skips even the root lookup. Whatever may exchange an object during the run
    // therefore has to reset holders.known, as runProgram() does after a method and after a member
    // assignment made the general way.
    if (holders.known & (1u << slot))
        return holders.objects[slot];
    resolveRoot(n, env);
    Object* obj = n.rootObject;
    if (!obj)
        return nullptr;
    const Segment* const path = n.path.data();
    const std::size_t last = n.path.size() - 1;
    // Steps through the segments between the first and the last: for a.b.c only b is entered, and
    // a two-segment path is held by its root object.
    for (std::size_t i = 1; i < last; ++i) {
        const Members& t = obj->members();
        const Segment& s = path[i];
        // An index is valid only in the table it was looked up in. Giving up here makes the tree
        // call lookupSlow(), which stores the index for this table.
        if (s.table != t.id())
            return nullptr;
        const Member& m = t.at(s.index);
        // A sub-object that does not exist at the moment also gives nullptr; walk() then reports
        // it.
        if (m.kind != MemberKind::Object || !(obj = m.reach(obj->self())))
            return nullptr;
    }
    holders.objects[slot] = obj;
    holders.known |= 1u << slot;
    return obj;
}

namespace {

// The last member of a path in its holder's table, by the lookup the path's
// node has cached; nullptr when that was made in another table.
[[gnu::always_inline]] inline const Member* lastMember(const Node& n, const Object& holder)
{
    const Members& t = holder.members();
    const Segment& s = n.path.back();
    return s.table == t.id() ? &t.at(s.index) : nullptr;
}

} // namespace

// The object holding the last member of an object path and that member (see
// pathHolder); nullptr when the member is not a property.
inline Object* Evaluator::cachedHolder(const Node& n, const Environment& env, Holders& holders, int slot, const Member*& member)
{
    Object* obj = pathHolder(n, env, holders, slot);
    if (!obj || !(member = lastMember(n, *obj)))
        return nullptr;
    return member->kind == MemberKind::Property ? obj : nullptr;
}

// A path's number; false when it is not a number or the tree must read it.
inline bool Evaluator::readNumber(const Node& n, const Environment& env, Holders& holders, int slot, double& out)
{
    const Member* m = nullptr;
    Object* obj = cachedHolder(n, env, holders, slot, m);
    if (!obj) {
        resolveRoot(n, env); // the holder may have come from the slot
        Value v;
        // Without a holder only cursor.field can be read here. An object path that is not cached
        // yet, a missing field and a plain name go back to the tree.
        if (n.rootObject || !n.rootCursor || n.path.size() != 2 || !n.rootCursor->get(n.path[1].folded, v))
            return false;
        const double* d = std::get_if<double>(&v.scalar());
        if (!d)
            return false;
        out = *d;
        return true;
    }
    // Three ways to the number, the most direct first: in the object's memory, through the number
    // accessor, through a general Value. The first two refuse a number that is not finite.
    if (m->numberAt >= 0) {
        out = *m->numberIn(obj->self());
        return std::isfinite(out);
    }
    if (m->fastNumber) {
        out = m->fastNumber(obj->self(), m->data);
        return std::isfinite(out);
    }
    const Value v = m->read(obj->self());
    const double* d = std::get_if<double>(&v.scalar());
    if (!d)
        return false;
    out = *d;
    return true;
}

// A repeatable method's number, its number arguments taken from `numbers`;
// false when the tree must call it.
bool Evaluator::callNumber(const Node& n, Frame& f, Holders& holders, int slot, const double* numbers, double& out)
{
    Object* obj = pathHolder(n, f.env, holders, slot);
    const Member* found = obj ? lastMember(n, *obj) : nullptr;
    if (!found)
        return false;
    const Member& m = *found;
    const Segment& s = n.path.back();
    const int argc = static_cast<int>(s.args.size());
    // Only a repeatable method may run here: if a later step gives up, the tree evaluates the
    // formula from the start and calls the method a second time. A wrong argument count goes to
    // the tree for its message.
    if (m.kind != MemberKind::Method || !m.repeatable || argc < m.minArgs || (m.maxArgs >= 0 && argc > m.maxArgs))
        return false;
    Value values[Program::MaxArgs];
    const Value* pointers[Program::MaxArgs];
    // k counts only the computed arguments. For f(x, 5, y) numbers holds x and y: argument 0 takes
    // numbers[0], argument 1 is lent from its literal and argument 2 takes numbers[1].
    for (int i = 0, k = 0; i < argc; ++i) {
        const Node& a = *s.args[static_cast<std::size_t>(i)];
        if (a.kind == NodeKind::Literal) {
            pointers[i] = &a.literal;
        } else {
            values[i] = Value(numbers[k++]);
            pointers[i] = &values[i];
        }
    }
    CallContext ctx(*this, f.env, f.pure);
    const Value v = m.invoke(obj->self(), ctx, Args(std::span<const Value* const>(pointers, static_cast<std::size_t>(argc))));
    const double* d = std::get_if<double>(&v.scalar());
    if (!d || !std::isfinite(*d))
        return false;
    out = *d;
    return true;
}

// A path's logical value; false when it is not one or the tree must read it.
bool Evaluator::readLogical(const Node& n, const Environment& env, Holders& holders, int slot, bool& out)
{
    const Member* m = nullptr;
    Object* obj = cachedHolder(n, env, holders, slot, m);
    Value v;
    if (!obj) {
        resolveRoot(n, env); // the holder may have come from the slot
        if (n.rootObject || !n.rootCursor || n.path.size() != 2 || !n.rootCursor->get(n.path[1].folded, v))
            return false;
    } else {
        v = m->read(obj->self());
    }
    // A .NULL. or a value of another type gives false, so the tree decides what to do with it.
    const bool* b = std::get_if<bool>(&v.scalar());
    if (!b)
        return false;
    out = *b;
    return true;
}

// Ch_Val's number assigned to a writable number member, kept for undoing as
// the general assignment keeps it; false when that one must make it.
inline bool Evaluator::assignNumber(const Node& target, double value, const Environment& env, Holders& holders, int slot)
{
    const Member* m = nullptr;
    Object* obj = cachedHolder(target, env, holders, slot, m);
    // Without these accessors the caller falls back to assignTarget(), which logs a full Value.
    if (!obj || !m->fastSet || !m->fastNumber)
        return false;
    void* self = obj->self();
    if (m->numberAt >= 0) { // writable, since fastSet is there
        double* at = const_cast<double*>(m->numberIn(self));
        // Logged before the write, while the old number is still there to read; if the log cannot
        // grow, nothing has changed yet.
        keepUndo({m, self, *at});
        *at = value;
        return true;
    }
    keepUndo({m, self, m->fastNumber(self, m->data)});
    if (m->fastSetNumber)
        m->fastSetNumber(self, m->data, value);
    else
        m->fastSet(self, m->data, Value(value)); // a number member takes any number
    return true;
}

// True with the formula's number in `out`; false when the tree must evaluate
// it (see program.h).
bool Evaluator::runTextProgram(const TextProgram& p, Frame& f, std::string& out)
{
    for (const TextPart& part : p.parts) {
        if (!part.number) {
            out += part.literal;
            continue;
        }
        double x;
        if (!runProgram(*part.number, f, x))
            return false;
        // v only views s, so the trimmed text is copied into out before s ends with this pass.
        const std::string s = strNumber(x, part.width, part.decimals);
        std::string_view v = s;
        if (part.trim == TextPart::All)
            v = text::trim(v);
        else if (part.trim == TextPart::Left)
            v = text::trimLeft(v);
        else if (part.trim == TextPart::Right)
            v = text::trimRight(v);
        out += v;
    }
    return true;
}

namespace {

// A result that is not finite (or a division by zero) is the tree's to report.
[[gnu::always_inline]] inline bool finite(double x, double& out)
{
    // out is written only on success and may be the same stack place that an operand was read
    // from.
    if (!std::isfinite(x))
        return false;
    out = x;
    return true;
}

[[gnu::always_inline]] inline bool quotient(double a, double b, double& out)
{
    // The zero test also catches negative zero, which compares equal to 0.
    return b != 0 && finite(a / b, out);
}

} // namespace

bool Evaluator::runProgram(const Program& p, Frame& f, double& out)
{
    static_assert(Holders::Size == Program::MaxHolders);
    // The whole program is charged at once. If that exhausts the budget, the tree's first Enter
    // finds it below zero and throws TooLong.
    if ((m_steps -= static_cast<long>(p.steps.size())) < 0)
        return false;
    double stack[Program::MaxStack];
    int sp = 0;
    // Empty at the start of each run, since sub-objects may have been exchanged after the last
    // one.
    Holders holders;
    const ProgramStep* const first = p.steps.data();
    const ProgramStep* const end = first + p.steps.size();
    try {
        for (const ProgramStep* step = first; step != end; ++step) {
            switch (step->kind) {
            case ProgramStep::Number:
                stack[sp++] = step->number;
                break;
            case ProgramStep::Path:
                if (!readNumber(*step->node, f.env, holders, step->holder, stack[sp++]))
                    return false;
                break;
            case ProgramStep::Plain: {
                // evalPlainName() throws for an unknown name; the handler at the end turns that
                // into false, and the tree reports it.
                const Value v = evalPlainName(*step->node, f);
                if (!v.isNumber())
                    return false;
                stack[sp++] = v.asNumber();
                break;
            }
            // A negative zero stays until a Normalize step.
            case ProgramStep::Add:
                --sp;
                if (!finite(stack[sp - 1] + stack[sp], stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::Sub:
                // The right operand is on top. With 7 and 2 on the stack sp drops from 2 to 1, and
                // the difference 5 goes into stack[0].
                --sp;
                if (!finite(stack[sp - 1] - stack[sp], stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::Mul:
                --sp;
                if (!finite(stack[sp - 1] * stack[sp], stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::Div:
                --sp;
                if (!quotient(stack[sp - 1], stack[sp], stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::PathAdd: {
                // The right operand comes straight from the path, so the height of the stack does
                // not change.
                double b;
                if (!readNumber(*step->node, f.env, holders, step->holder, b) || !finite(stack[sp - 1] + b, stack[sp - 1]))
                    return false;
                break;
            }
            case ProgramStep::PathSub: {
                double b;
                if (!readNumber(*step->node, f.env, holders, step->holder, b) || !finite(stack[sp - 1] - b, stack[sp - 1]))
                    return false;
                break;
            }
            case ProgramStep::PathMul: {
                double b;
                if (!readNumber(*step->node, f.env, holders, step->holder, b) || !finite(stack[sp - 1] * b, stack[sp - 1]))
                    return false;
                break;
            }
            case ProgramStep::PathDiv: {
                double b;
                if (!readNumber(*step->node, f.env, holders, step->holder, b) || !quotient(stack[sp - 1], b, stack[sp - 1]))
                    return false;
                break;
            }
            case ProgramStep::NumberAdd:
                if (!finite(stack[sp - 1] + step->number, stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::NumberSub:
                if (!finite(stack[sp - 1] - step->number, stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::NumberMul:
                if (!finite(stack[sp - 1] * step->number, stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::NumberDiv:
                if (!quotient(stack[sp - 1], step->number, stack[sp - 1]))
                    return false;
                break;
            case ProgramStep::Normalize:
                // Adding 0.0 turns -0.0 into 0.0 and leaves the other numbers as they are.
                stack[sp - 1] += 0.0;
                break;
            case ProgramStep::Neg:
                stack[sp - 1] = 0.0 - stack[sp - 1]; // no negative zero
                break;
            case ProgramStep::Round: {
                const double x = roundHalf(stack[sp - 1], step->decimals);
                if (!std::isfinite(x))
                    return false;
                stack[sp - 1] = x;
                break;
            }
            case ProgramStep::ChVal: {
                // A variable, or a number written into a number member, leaves
                // the objects as they are; a member's setter may change them.
                const double x = stack[sp - 1] + step->number;
                // In this step decimals is only a flag: 0 sends the target straight to the general
                // assignment and keeps the holders, another value tries the number member first.
                if (!step->decimals) {
                    assignTarget(*step->node->literalTarget, Value(x), f.env, f.pure);
                } else if (!assignNumber(*step->node->literalTarget->root, x, f.env, holders, step->holder)) {
                    assignTarget(*step->node->literalTarget, Value(x), f.env, f.pure);
                    holders.known = 0;
                }
                // The call itself has the value 0, the same that evalCall() returns for it.
                stack[sp - 1] = 0.0;
                break;
            }
            case ProgramStep::Logical: {
                bool b;
                if (!readLogical(*step->node, f.env, holders, step->holder, b))
                    return false;
                // Logical values stand on the stack as 1.0 and 0.0, the form that Compare leaves
                // and JumpIfFalse tests.
                stack[sp++] = b ? 1.0 : 0.0;
                break;
            }
            case ProgramStep::Compare: {
                const double b = stack[--sp];
                const int c = compareNumberValues(stack[sp - 1], b);
                bool r = false;
                switch (step->op) {
                case Op::Eq: case Op::EqEq: r = c == 0; break;
                case Op::Ne: r = c != 0; break;
                case Op::Lt: r = c < 0; break;
                case Op::Le: r = c <= 0; break;
                case Op::Gt: r = c > 0; break;
                case Op::Ge: r = c >= 0; break;
                default: return false;
                }
                stack[sp - 1] = r ? 1.0 : 0.0;
                break;
            }
            case ProgramStep::JumpIfFalse:
                // decimals holds the index of the step to go on with. One is taken off because the
                // loop adds it back: for a target of 7, step is set to 6 and ++step makes it 7.
                if (stack[--sp] == 0.0)
                    step = first + step->decimals - 1;
                break;
            case ProgramStep::Jump:
                step = first + step->decimals - 1;
                break;
            case ProgramStep::Method: {
                // decimals is the number of computed arguments. They are popped together and
                // passed as the array that begins at stack + sp.
                sp -= step->decimals;
                double x;
                if (!callNumber(*step->node, f, holders, step->holder, stack + sp, x))
                    return false;
                holders.known = 0;
                stack[sp++] = x;
                break;
            }
            default:
                __builtin_unreachable();
            }
        }
    } catch (...) {
        return false; // the tree gives the failure as it is
    }
    out = p.normalizeResult ? stack[0] + 0.0 : stack[0];
    return true;
}

void Evaluator::rollback(std::size_t mark)
{
    // Newest first, so a value changed twice ends at its oldest state: after x went from 1 to 2
    // and then to 3, the log puts back 2 and then 1.
    while (m_undo.size() > mark) {
        const Undo u = m_undo.back();
        m_undo.pop_back();
        try {
            if (u.member) {
                if (u.member->fastSetNumber)
                    u.member->fastSetNumber(u.self, u.member->data, u.number);
                else
                    u.member->write(u.self, Value(u.number));
            } else {
                UndoValue& v = m_undoValues.back();
                if (v.computation) {
                    // A variable that the run created is erased, so that a later lookup finds it
                    // missing again.
                    if (v.previous)
                        v.computation->setFolded(v.key, std::move(*v.previous));
                    else
                        v.computation->eraseFolded(v.key);
                } else if (v.member) {
                    v.member->write(v.self, v.old);
                }
            }
        } catch (...) {
            // The old value was accepted before; nothing more can be done here.
        }
        // Done outside the try, so the two logs stay in step even when putting a value back
        // throws.
        if (!u.member)
            m_undoValues.pop_back();
    }
}

Value Evaluator::runNested(std::string_view text, const Environment& env, bool pure)
{
    // Charged by length, as a longer text takes longer to read. At nesting 0 no budget is running
    // yet; run() sets it.
    if (m_nesting > 0 && (m_steps -= static_cast<long>(text.size() / TextBytesPerStep)) < 0)
        throw EvalError(ErrorKind::TooLong, std::string(text), 0, {},
                        "изчисляването надхвърли допустимия брой стъпки (възможна безкрайна рекурсия)");
    if (text.size() <= NestedCacheLimit)
        return run(tree(text, ParseMode::Expression), env, pure);
    // The tree belongs to this call and goes with it. The undo log allows that: it holds copied
    // keys and member pointers, nothing of the tree.
    const std::unique_ptr<Tree> own = parse(text, ParseMode::Expression);
    return run(*own, env, pure);
}

char Evaluator::typeOf(std::string_view text, const Environment& env)
{
    try {
        return runNested(text, env, true).typeLetter();
    } catch (const EvalError& e) {
        if (e.kind() == ErrorKind::TooLong)
            throw; // the whole evaluation stops
        // A failure costs far more than a step: thousands of them must not
        // pass for a few steps each.
        if (m_nesting > 0 && (m_steps -= FailureSteps) < 0)
            throw EvalError(ErrorKind::TooLong, std::string(text), 0, {},
                            "изчисляването надхвърли допустимия брой стъпки (възможна безкрайна рекурсия)");
        // A text that does not parse ends here too, since runNested() parses it inside the try.
        return 'U';
    }
}

void Evaluator::failSteps(const Frame& f, std::size_t bytePos)
{
    fail(f, ErrorKind::TooLong, bytePos, {},
         "изчисляването надхвърли допустимия брой стъпки (възможна безкрайна рекурсия)");
}

inline void Evaluator::charge(const Frame& f, std::size_t bytePos, std::size_t textBytes)
{
    // The division rounds down, so fewer bytes than TextBytesPerStep cost nothing here.
    if ((m_steps -= static_cast<long>(textBytes / TextBytesPerStep)) < 0)
        failSteps(f, bytePos);
}

void Evaluator::fail(const Frame& f, ErrorKind kind, std::size_t bytePos, std::string name,
                     const std::string& detail)
{
    // npos means that there is no position and becomes 0. Other offsets are turned from bytes into
    // characters of the tree's text, which is why a Frame carries its own tree.
    throw EvalError(kind, f.tree.text, bytePos == std::string::npos ? 0 : charPosition(f.tree.text, bytePos),
                    std::move(name), detail);
}

// Each node evaluated: one level of the depth guard and one step of the budget.
struct Evaluator::Enter {
    Enter(Evaluator& e, const Node& n, const Frame& f) : depth(++e.m_depth)
    {
        if (depth > MaxDepth)
            e.fail(f, ErrorKind::TooDeep, n.pos, {}, "твърде дълбоко влагане при изчисляването (възможна безкрайна рекурсия)");
        if (--e.m_steps < 0)
            e.failSteps(f, n.pos);
    }
    ~Enter() { --depth; }
    int& depth;
};

// Room for one value made in place (no move into it) and destroyed with it.
struct Evaluator::Slot {
    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot()
    {
        // value is still nullptr when make() threw, so nothing unbuilt is destroyed.
        if (value)
            value->~Value();
    }
    template <class Make>
    const Value* make(Make&& make)
    {
        value = new (raw) Value(make());
        return value;
    }
    alignas(Value) unsigned char raw[sizeof(Value)];
    Value* value = nullptr;
};

Value Evaluator::eval(const Node& n, Frame& f)
{
    const Enter enter(*this, n, f);
    switch (n.kind) {
    case NodeKind::Literal:
        return n.literal;
    case NodeKind::Name:
        return evalName(n, f);
    case NodeKind::Call:
        return evalCall(n, f);
    case NodeKind::Binary: {
        double x;
        Slot other;
        if (binary(n, f, x, other))
            return Value(x);
        return std::move(*other.value);
    }
    default:
        return evalOther(n, f);
    }
}

// An operand of a binary node: nullptr when it is a number, then in `number`
// (amount formulas nest sums and products, which so make no Value between
// them); otherwise the value, lent from a literal or made in `slot`.
inline const Value* Evaluator::operand(const Node& n, Frame& f, double& number, Slot& slot)
{
    const Value* v;
    if (n.kind == NodeKind::Literal) {
        // A literal operand is read without Enter, so it costs neither depth nor a step.
        v = &n.literal;
    } else if (n.kind == NodeKind::Binary) {
        const Enter enter(*this, n, f);
        if (binary(n, f, number, slot))
            return nullptr;
        v = slot.value;
    } else {
        v = slot.make([&] { return eval(n, f); });
    }
    // A number from a literal or a call leaves here as a bare double; only the other types are
    // returned through the pointer.
    if (const double* d = std::get_if<double>(&v->scalar())) {
        number = *d;
        return nullptr;
    }
    return v;
}

// A binary node: true when its value is a number, then in `number`;
// otherwise the value is made in `other`.
bool Evaluator::binary(const Node& n, Frame& f, double& number, Slot& other)
{
    double a = 0, b = 0;
    Slot ls, rs;
    // Both operands are evaluated, left first, before the operator is looked at; the operators
    // that short-circuit have their own node kinds in evalOther().
    const Value* l = operand(*n.kids[0], f, a, ls);
    const Value* r = operand(*n.kids[1], f, b, rs);
    if (!l && !r) {
        // The usual case of the amount formulas, without the general dispatch.
        const double x = [&] {
            switch (n.op) {
            case Op::Add: return a + b;
            case Op::Sub: return a - b;
            case Op::Mul: return a * b;
            // NaN stands for "not handled here". A zero divisor, an overflow to infinity or an
            // operator outside these four falls through to applyBinary(), which gives the result
            // or the error.
            case Op::Div: return b != 0 ? a / b : std::nan("");
            default: return std::nan("");
            }
        }();
        if (std::isfinite(x)) {
            // -0.0 == 0.0 is true, so a negative zero becomes plain 0.
            number = x == 0.0 ? 0.0 : x;
            return true;
        }
    }
    Value la, ra; // numbers given back their Value for the general dispatch
    if (!l)
        l = &(la = Value(a));
    if (!r)
        r = &(ra = Value(b));
    // Work on two texts grows with their length, so it is charged before it is done.
    if (l->isText() && r->isText())
        charge(f, n.pos, l->asText().size() + r->asText().size());
    try {
        other.make([&] { return applyBinary(n.op, *l, *r); });
    } catch (const ProcedureError& e) {
        fail(f, e.kind(), n.pos, std::string(opName(n)), e.what());
    }
    if (const double* d = std::get_if<double>(&other.value->scalar())) {
        number = *d;
        return true;
    }
    return false;
}

// The node kinds that amount formulas use less.
Value Evaluator::evalOther(const Node& n, Frame& f)
{
    switch (n.kind) {
    case NodeKind::Iif: {
        // Only the chosen branch is evaluated. A .NULL. condition passes the type test and takes
        // kids[2], the same as .F.
        const Value c = eval(*n.kids[0], f);
        if (!c.isNull() && !c.isLogical())
            fail(f, ErrorKind::TypeMismatch, n.pos, n.path[0].name,
                 "„" + n.path[0].name + "“: условието трябва да бъде логическа стойност, а е "
                     + std::string(data::typeName(c.type())));
        return eval(*n.kids[c.isLogical() && c.asLogical() ? 1 : 2], f);
    }
    case NodeKind::Unary: {
        const Value v = eval(*n.kids[0], f);
        try {
            return applyUnary(n.op, v);
        } catch (const ProcedureError& e) {
            fail(f, e.kind(), n.pos, std::string(opName(n)), e.what());
        }
    }
    case NodeKind::And:
    case NodeKind::Or: {
        // Short-circuit, with .NULL. as "unknown": .F. .AND. x is .F., .T. .OR. x is .T.
        const bool isAnd = n.kind == NodeKind::And;
        auto logical = [&](const Value& v) {
            if (!v.isNull() && !v.isLogical())
                fail(f, ErrorKind::TypeMismatch, n.pos, std::string(opName(n)),
                     "„" + std::string(opName(n)) + "“ изисква логически стойности, а е "
                         + std::string(data::typeName(v.type())));
        };
        const Value l = eval(*n.kids[0], f);
        logical(l);
        // For .AND. isAnd is true, so .F. decides; for .OR. it is false, so .T. decides. The right
        // side is then not evaluated: its type is not checked and its effects do not happen.
        if (l.isLogical() && l.asLogical() != isAnd)
            return l;
        const Value r = eval(*n.kids[1], f);
        logical(r);
        // The right side can decide even when the left one is unknown: .NULL. .AND. .F. gives .F.
        if (r.isLogical() && r.asLogical() != isAnd)
            return r;
        if (l.isNull() || r.isNull())
            return Value();
        // Neither side has decided: .T. .AND. .T. gives .T. and .F. .OR. .F. gives .F., which is
        // isAnd in both cases.
        return Value(isAnd);
    }
    case NodeKind::Not: {
        const Value v = eval(*n.kids[0], f);
        if (v.isNull())
            return v;
        if (!v.isLogical())
            fail(f, ErrorKind::TypeMismatch, n.pos, ".NOT.",
                 "„.NOT.“ изисква логическа стойност, а е " + std::string(data::typeName(v.type())));
        return Value(!v.asLogical());
    }
    case NodeKind::Assign: {
        // The value is computed once and written to the targets in their order. When a later
        // target fails, run() rolls back the earlier ones.
        const Value v = eval(*n.kids[0], f);
        for (const auto& t : n.targets)
            assignTo(*t, v, f);
        return Value();
    }
    case NodeKind::Effect:
        eval(*n.kids[0], f);
        return Value();
    default:
        break;
    }
    return Value();
}

// What the root of a path names in this environment, kept in the node while
// the environment's bindings stay as they are.
void Evaluator::resolveRoot(const Node& n, const Environment& env)
{
    if (n.rootStamp == env.stamp())
        return;
    n.rootObject = env.object(n.path[0].folded);
    // An object hides a cursor of the same name. A root that names nothing is remembered too, as
    // two null pointers, until the stamp changes.
    n.rootCursor = n.rootObject ? nullptr : env.cursor(n.path[0].folded);
    n.rootStamp = env.stamp();
}

Value Evaluator::evalName(const Node& n, Frame& f)
{
    // m.x skips the root lookup, so it reads a variable even when an object or a cursor is bound
    // as M.
    if (n.path.size() > 1 && !isMemoryVariable(n)) {
        resolveRoot(n, f.env);
        if (n.rootObject)
            return evalPath(n, *n.rootObject, f);
        if (n.rootCursor)
            return evalField(n, *n.rootCursor, f);
    }
    return evalPlainName(n, f);
}

// cursor.field
Value Evaluator::evalField(const Node& n, const FieldSource& cursor, Frame& f)
{
    const auto& path = n.path;
    // A field has no members and cannot be called, so the path must be exactly cursor.field.
    if (path.size() > 2 || path[1].call)
        failPath(f, ErrorKind::TypeMismatch, path, 1, "", " е поле, а не обект или метод");
    Value out;
    if (!cursor.get(path[1].folded, out))
        fail(f, ErrorKind::UnknownField, path[1].pos, path[1].name,
             "„" + path[0].name + "“ няма поле „" + path[1].name + "“");
    return out;
}

// A bare name (a variable, then a field of the current row), m.name, or a
// path whose root names nothing.
Value Evaluator::evalPlainName(const Node& n, Frame& f)
{
    const auto& path = n.path;
    const Segment& root = path[0];
    const Environment& env = f.env;
    if (path.size() == 1) {
        if (const Computation* c = env.computation())
            if (const Value* v = c->findFolded(root.folded))
                return *v;
        if (const FieldSource* row = env.currentRow()) {
            Value out;
            if (row->get(root.folded, out))
                return out;
        }
        // The name is bound but is no value by itself, so it gets a type error instead of the one
        // for an unknown name.
        if (env.object(root.folded) || env.cursor(root.folded))
            fail(f, ErrorKind::TypeMismatch, root.pos, root.name, "„" + root.name + "“ не е стойност");
        fail(f, ErrorKind::UnknownName, root.pos, root.name,
             "непознато име „" + root.name + "“: няма такава променлива или поле");
    }
    if (isMemoryVariable(n)) {
        // With the prefix only variables are searched; a field of the current row with that name
        // is not used.
        if (const Computation* c = env.computation())
            if (const Value* v = c->findFolded(path[1].folded))
                return *v;
        fail(f, ErrorKind::UnknownName, path[1].pos, path[1].name, "няма променлива „" + path[1].name + "“");
    }
    fail(f, ErrorKind::UnknownName, root.pos, root.name, "непознато име „" + root.name + "“");
}

void Evaluator::failArgCount(const Frame& f, const Segment& s, int minArgs, int maxArgs, int argc)
{
    fail(f, ErrorKind::ArgumentCount, s.pos, s.name,
         "„" + s.name + "“ очаква " + argCountText(minArgs, maxArgs) + " аргумента, а са подадени "
             + std::to_string(argc));
}

void Evaluator::failPath(const Frame& f, ErrorKind kind, const std::vector<Segment>& path, std::size_t i,
                         const char* before, const char* after)
{
    const std::string name = pathText(path, i);
    fail(f, kind, path[i].pos, name, std::string(before) + "„" + name + "“" + after);
}

int Evaluator::lookupSlow(const std::vector<Segment>& path, std::size_t i, const Members& t, const Frame& f)
{
    // The segment remembers the table and index found last, though the tree is const here, so the
    // next evaluation against that table needs no search. i must be at least 1, as the message
    // names the path before this segment.
    const Segment& s = path[i];
    const int found = t.findFolded(s.folded);
    if (found < 0)
        fail(f, ErrorKind::UnknownMember, s.pos, s.name,
             "„" + pathText(path, i - 1) + "“ няма член „" + s.name + "“");
    s.table = t.id();
    s.index = found;
    return found;
}

// The member of path[i] in the table of the object that holds it.
inline const Member& Evaluator::lookup(const std::vector<Segment>& path, std::size_t i, const Members& t,
                                       const Frame& f)
{
    const Segment& s = path[i];
    // Objects at this place may have different member tables. When the table changes, the name is
    // searched again and the new result replaces the old one.
    return t.at(s.table == t.id() ? s.index : lookupSlow(path, i, t, f));
}

// The object that holds path[upTo]: the root object, then each sub-object.
Object* Evaluator::walk(const Node& n, Object& root, Frame& f, std::size_t upTo)
{
    const auto& path = n.path;
    Object* obj = &root;
    for (std::size_t i = 1; i < upTo; ++i) {
        const Member& m = lookup(path, i, obj->members(), f);
        if (m.kind != MemberKind::Object)
            failPath(f, ErrorKind::TypeMismatch, path, i, "", " не е обект");
        Object* child = m.reach(obj->self());
        if (!child)
            failPath(f, ErrorKind::UnknownMember, path, i, "обектът ", " не съществува в момента");
        obj = child;
    }
    return obj;
}

Value Evaluator::evalPath(const Node& n, Object& root, Frame& f)
{
    const auto& path = n.path;
    const std::size_t last = path.size() - 1;
    Object* obj = walk(n, root, f, last);
    const Member& m = lookup(path, last, obj->members(), f);
    // A property written with brackets goes on to callMethod(), which reports that it is no
    // method.
    if (!path[last].call && m.kind == MemberKind::Property) {
        try {
            return m.read(obj->self());
        } catch (...) {
            failCall(f, path, last, std::current_exception());
        }
    }
    return callMethod(n, *obj, m, f);
}

Value Evaluator::callMethod(const Node& n, Object& obj, const Member& m, Frame& f)
{
    const auto& path = n.path;
    const std::size_t last = path.size() - 1;
    const Segment& s = path[last];
    // evalPath() has already read a property without brackets, so what arrives here without them
    // is an object or a method.
    if (!s.call) {
        if (m.kind == MemberKind::Object)
            failPath(f, ErrorKind::TypeMismatch, path, last, "", " е обект, а не стойност");
        failPath(f, ErrorKind::Syntax, path, last, "методът ", " се извиква със скоби");
    }
    if (m.kind != MemberKind::Method)
        failPath(f, ErrorKind::TypeMismatch, path, last, "", " не е метод");
    // TYPE() refuses each method, even a repeatable one, and does so before an argument is
    // evaluated.
    if (f.pure)
        failPath(f, ErrorKind::NotAllowed, path, last, "", " не може да се извиква тук");
    const int argc = static_cast<int>(s.args.size());
    if (argc < m.minArgs || (m.maxArgs >= 0 && argc > m.maxArgs)) {
        const std::string name = pathText(path, last);
        fail(f, ErrorKind::ArgumentCount, s.pos, name,
             "„" + name + "“ очаква " + argCountText(m.minArgs, m.maxArgs) + " аргумента, а са подадени "
                 + std::to_string(argc));
    }
    ArgBuffer args(s.args.size());
    evalArgs(s.args, args, f);
    CallContext ctx(*this, f.env, f.pure);
    try {
        return m.invoke(obj.self(), ctx, args.args());
    } catch (...) {
        failCall(f, path, last, std::current_exception(), true);
    }
}

// A failure inside a property, method, procedure or function, at path[i]:
// an EvalError (of an evaluation nested inside) passes as it is; anything
// else becomes one at the call.
void Evaluator::failCall(const Frame& f, const std::vector<Segment>& path, std::size_t i, std::exception_ptr e,
                         bool prefixed)
{
    const std::string name = pathText(path, i);
    const std::string prefix = prefixed ? "„" + name + "“: " : std::string();
    try {
        // Rethrown to sort it by type. EvalError and ProcedureError both derive from
        // std::exception, so their handlers must stand before the general one, which would
        // otherwise take them.
        std::rethrow_exception(e);
    } catch (const EvalError&) {
        throw;
    } catch (const ProcedureError& pe) {
        // A name set by the thrower, such as the target of a failed Ch_Val, is preferred to the
        // called name.
        fail(f, pe.kind(), path[i].pos, pe.name().empty() ? name : pe.name(), prefix + pe.what());
    } catch (const std::exception& se) {
        fail(f, ErrorKind::Procedure, path[i].pos, name, prefix + se.what());
    }
}

// Whether an argument is .NULL.
bool Evaluator::evalArgs(const std::vector<NodePtr>& nodes, ArgBuffer& args, Frame& f)
{
    bool sawNull = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& a = *nodes[i];
        const Value* v = &a.literal;
        if (a.kind != NodeKind::Literal)
            v = args.put(i, eval(a, f));
        else
            args.lend(i, v);
        sawNull = sawNull || v->isNull();
    }
    return sawNull;
}

Value Evaluator::evalCall(const Node& n, Frame& f)
{
    const Segment& s = n.path[0];
    const StdFunction* standard = n.standard;
    const Procedure* proc = nullptr;
    if (!standard) {
        // The search result stays in the node until another Procedures is used or its generation
        // changes. n.standard, when set, comes first, then a registered procedure, then an
        // abbreviated standard function.
        if (n.cachedIn != &m_procedures || n.cachedGeneration != m_procedures.generation()) {
            n.procedure = m_procedures.find(s.folded);
            n.abbreviated = n.procedure ? nullptr : findStandardAbbreviation(s.folded);
            n.cachedIn = &m_procedures;
            n.cachedGeneration = m_procedures.generation();
        }
        proc = n.procedure;
        standard = n.abbreviated;
        if (!proc && !standard)
            failPath(f, ErrorKind::UnknownProcedure, n.path, 0, "непозната функция или процедура ", "");
    }
    const int argc = static_cast<int>(n.kids.size());
    const int minArgs = proc ? proc->minArgs : standard->minArgs;
    const int maxArgs = proc ? proc->maxArgs : standard->maxArgs;
    if (argc < minArgs || (maxArgs >= 0 && argc > maxArgs))
        failArgCount(f, s, minArgs, maxArgs, argc);
    // Refused before the arguments are evaluated. The effects mark is read for registered
    // procedures only.
    if (proc && f.pure && proc->effects == Effects::Some)
        failPath(f, ErrorKind::NotAllowed, n.path, 0, "", " не може да се извиква тук");

    // The shortcut needs the name to resolve to the very procedure that chVal() returns. Otherwise
    // the call goes the general way, with the target as an ordinary argument.
    if (n.literalTarget && proc == m_procedures.chVal()) {
        // Ch_Val('target', value) with its target resolved with the formula.
        const Node& a = *n.kids[1];
        // A literal is not copied: local is then a null that is not read.
        const Value local = a.kind == NodeKind::Literal ? Value() : eval(a, f);
        try {
            assignTarget(*n.literalTarget, a.kind == NodeKind::Literal ? a.literal : local, f.env, f.pure);
        } catch (...) {
            failCall(f, n.path, 0, std::current_exception(), true);
        }
        return Value(0.0);
    }

    ArgBuffer args(n.kids.size());
    const bool sawNull = evalArgs(n.kids, args, f);
    // The arguments have all been evaluated by now, effects included. A registered procedure
    // receives the .NULL. and decides for itself.
    if (standard && standard->nullGivesNull && sawNull)
        return Value();
    CallContext ctx(*this, f.env, f.pure);
    const auto call = [&]() -> Value {
        try {
            return standard ? standard->fn(ctx, args.args()) : proc->fn(ctx, args.args());
        } catch (...) {
            failCall(f, n.path, 0, std::current_exception(), true);
        }
    };
    Value result = call();
    // Measured after the call, when the length of the result is known. Below TextBytesPerStep the
    // charge would come to 0, so it is skipped along with the length check.
    const std::size_t bytes = textBytes(args.args(), result);
    if (bytes >= TextBytesPerStep) {
        charge(f, n.pos, bytes);
        if (result.isText() && tooLongText(result.asText()))
            fail(f, ErrorKind::BadArgument, n.pos, s.name, "„" + s.name + "“: " + tooLongTextMessage());
    }
    return result;
}

void Evaluator::assignTo(const Node& target, const Value& value, Frame& f)
{
    const auto& path = target.path;
    const Segment& last = path.back();
    if (f.pure)
        fail(f, ErrorKind::NotAllowed, last.pos, pathText(path, path.size() - 1), "присвояването не е разрешено тук");
    const bool variable = path.size() == 1 || isMemoryVariable(target);
    if (variable) {
        Computation* c = f.env.computation();
        if (!c)
            fail(f, ErrorKind::NotWritable, last.pos, last.name,
                 "няма текущо изчисление, в което да се създаде променливата „" + last.name + "“");
        UndoValue u;
        u.computation = c;
        u.key = last.folded;
        // previous stays empty for a new variable, while one that holds .NULL. is logged with that
        // null, so rollback() can tell them apart.
        if (const Value* old = c->findFolded(last.folded))
            u.previous = *old;
        // The default Undo pushed next, with its nullptr member, stands for this last entry of
        // m_undoValues; rollback() relies on that pairing.
        m_undoValues.push_back(std::move(u));
        m_undo.push_back({});
        c->setFolded(last.folded, value);
        return;
    }
    auto full = [&] { return pathText(path, path.size() - 1); };
    resolveRoot(target, f.env);
    Object* root = target.rootObject;
    // A cursor's fields can only be read: an assignment reaches a variable or a property that has
    // a setter.
    if (!root && target.rootCursor)
        fail(f, ErrorKind::NotWritable, last.pos, full(), "полето „" + full() + "“ не може да се променя от израз");
    if (!root)
        fail(f, ErrorKind::UnknownName, path[0].pos, path[0].name, "непознато име „" + path[0].name + "“");
    Object* obj = walk(target, *root, f, path.size() - 1);
    const Member& m = lookup(path, path.size() - 1, obj->members(), f);
    if (m.kind != MemberKind::Property || !m.set)
        fail(f, ErrorKind::NotWritable, last.pos, full(), "„" + full() + "“ не може да се променя от израз");
    void* self = obj->self();
    // Both sizes are noted because the entry may go into one log or into both, and a refused
    // assignment has to take back just its own.
    const std::size_t mark = m_undo.size();
    const std::size_t valuesMark = m_undoValues.size();
    auto forget = [&] { // nothing was written
        m_undo.resize(mark);
        m_undoValues.resize(valuesMark);
    };
    try {
        // A number member fits in the small Undo entry; another property is read into a full
        // Value. Either way the old value is taken before write() replaces it.
        if (m.fastNumber && m.fastSet) {
            keepUndo({&m, self, m.fastNumber(self, m.data)});
        } else {
            m_undoValues.emplace_back(&m, self, m.read(self));
            m_undo.push_back({});
        }
        m.write(self, value);
    } catch (const ProcedureError& e) {
        // With its entries dropped, a refused assignment does not make rollback() write the old
        // value through the setter again.
        forget();
        fail(f, e.kind(), last.pos, full(), "„" + full() + "“: " + e.what());
    } catch (const std::exception& e) {
        forget();
        fail(f, ErrorKind::Procedure, last.pos, full(), "„" + full() + "“: " + e.what());
    }
}

// A failure of a procedure's assignment (Ch_Val), reported at the call,
// naming the target.
[[noreturn]] static void targetFailure(const EvalError& e, std::string_view target)
{
    // The position inside the target is left out: failCall() gives the position of the call in the
    // outer text instead.
    const std::string detail = e.kind() == ErrorKind::Syntax
        ? "невалидна цел „" + std::string(target) + "“: " + e.detail()
        : e.detail();
    throw ProcedureError(detail, e.kind(), e.name().empty() ? std::string(target) : e.name());
}

void Evaluator::assignTarget(const Tree& t, const Value& value, const Environment& env, bool pure)
{
    try {
        // The frame takes the target's own tree, so node positions match its text, while the
        // environment and purity come from the caller.
        Frame f{t, env, pure};
        assignTo(*t.root, value, f);
    } catch (const EvalError& e) {
        targetFailure(e, t.text);
    }
}

void CallContext::assign(std::string_view target, const Value& value)
{
    const Tree* t = nullptr;
    try {
        // The cache is not cleared during an evaluation, so this pointer stays good for the
        // assignment below.
        t = &m_evaluator.tree(target, ParseMode::Target);
    } catch (const EvalError& e) {
        targetFailure(e, target);
    }
    m_evaluator.assignTarget(*t, value, m_env, m_pure);
}

Value CallContext::evaluate(std::string_view text)
{
    // Purity is passed on, so effects stay refused in a text nested inside a TYPE() evaluation.
    return m_evaluator.runNested(text, m_env, m_pure);
}

char CallContext::typeOf(std::string_view text)
{
    // m_pure is not needed here, as Evaluator::typeOf() evaluates as pure in any case.
    return m_evaluator.typeOf(text, m_env);
}

Date CallContext::today() const
{
    return m_env.today();
}

} // namespace kb::expr
