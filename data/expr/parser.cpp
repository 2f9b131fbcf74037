/*
 * Builds a tree from source text by recursive descent: parse() tokenizes the text, runs one Parser
 * in the wanted mode and insists that nothing is left over. The expression methods call each other
 * from the loosest operator to the tightest, taking tokens through a shared index and handing
 * finished nodes up to their callers. Two limits apply, one on how deep the calls nest and one on
 * how deep the finished tree is. Errors found here leave as EvalError with the text and a
 * position. Freed nodes go on a per-thread list for reuse by later parses.
 */
#include "data/expr/parser.h"

#include <algorithm>

#include "data/expr/eval_error.h"
#include "data/expr/functions.h"
#include "data/expr/lexer.h"
#include "data/expr/object.h"

namespace kb::expr {

namespace {

class Parser {
public:
    Parser(std::string_view text, std::vector<Token> tokens) : m_text(text), m_toks(std::move(tokens)) {}

    NodePtr expression();
    NodePtr statement();
    NodePtr target();
    void expectEnd();

private:
    // Loosest level first; each level takes its operands from the next one down. In 2 + 3 * 4 the
    // right side of + comes from modExpr(), which takes 3 * 4 whole.
    NodePtr orExpr();
    NodePtr andExpr();
    NodePtr notExpr();
    NodePtr relExpr();
    NodePtr addExpr();
    NodePtr modExpr();
    NodePtr mulExpr();
    NodePtr powExpr();
    NodePtr unary();
    NodePtr primary();
    NodePtr name();
    std::vector<NodePtr> arguments(Tok close);

    // Looking past the end keeps giving the last token, so the list must hold at least one.
    const Token& peek(std::size_t ahead = 0) const { return m_toks[std::min(m_at + ahead, m_toks.size() - 1)]; }
    // Stays on the last token once there, so peek() after it still has something to show.
    const Token& next() { return m_toks[m_at < m_toks.size() - 1 ? m_at++ : m_at]; }
    // Steps forward without the clamp of next(), so it is meant for brackets and commas, not for
    // the closing Tok::End.
    bool accept(Tok k)
    {
        if (peek().kind != k)
            return false;
        ++m_at;
        return true;
    }
    void expect(Tok k);

    NodePtr make(NodeKind kind, std::size_t pos);
    NodePtr binary(NodeKind kind, Op op, std::size_t pos, NodePtr l, NodePtr r);
    void seal(Node& n);

    [[noreturn]] void fail(const Token& at, const std::string& what);
    [[noreturn]] void fail(ErrorKind kind, std::size_t pos, std::string name, const std::string& what);

    // Counts the recursion still open in this Parser. When the constructor throws, the destructor
    // does not run and the count stays one too high; that is harmless because the error ends this
    // Parser's run.
    struct Nest {
        explicit Nest(Parser& p) : m_p(p)
        {
            if (++m_p.m_nesting > MaxParseNesting)
                m_p.fail(ErrorKind::TooDeep, m_p.peek().pos, {}, "изразът е вложен твърде дълбоко");
        }
        ~Nest() { --m_p.m_nesting; }
        Parser& m_p;
    };

    // A view, not a copy: the caller's text must outlive the Parser. It is copied only into an
    // error.
    std::string_view m_text;
    std::vector<Token> m_toks;
    // Moves forward only, except in statement(), which goes back to read a name again as a target.
    std::size_t m_at = 0;
    int m_nesting = 0;
};

// Names and marks are quoted as written, but literals are named by kind, so a long text is not
// repeated in the message.
std::string describe(const Token& t)
{
    switch (t.kind) {
    case Tok::End: return "край на израза";
    case Tok::Number: return "число";
    case Tok::String: return "текст";
    case Tok::Date: return "дата";
    case Tok::True: return ".T.";
    case Tok::False: return ".F.";
    case Tok::Null: return ".NULL.";
    case Tok::Ident: return "„" + std::string(t.text) + "“";
    default: return "„" + std::string(tokenSpelling(t.kind)) + "“";
    }
}

void Parser::fail(const Token& at, const std::string& what)
{
    fail(ErrorKind::Syntax, at.pos, std::string(at.kind == Tok::Ident ? at.text : tokenSpelling(at.kind)),
         "синтактична грешка: " + what);
}

void Parser::fail(ErrorKind kind, std::size_t pos, std::string name, const std::string& what)
{
    throw EvalError(kind, std::string(m_text), charPosition(m_text, pos), std::move(name), what);
}

void Parser::expect(Tok k)
{
    if (!accept(k))
        fail(peek(), "очаква се „" + std::string(tokenSpelling(k)) + "“, а е " + describe(peek()));
}

void Parser::expectEnd()
{
    if (peek().kind != Tok::End)
        fail(peek(), "излишно " + describe(peek()));
}

NodePtr Parser::make(NodeKind kind, std::size_t pos)
{
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->pos = pos;
    return n;
}

// Call once all children are attached, since the depth is taken from them. The operator loops
// build left-deep trees without nesting calls: 1+2+3+... adds a level per operator that Nest never
// sees, and this check is what stops it.
void Parser::seal(Node& n)
{
    int d = 0;
    for (const auto& k : n.kids)
        d = std::max(d, k->depth);
    // Arguments of a name such as a.b(x) stay in its path, so they count here and not among the
    // kids.
    for (const auto& s : n.path)
        for (const auto& a : s.args)
            d = std::max(d, a->depth);
    for (const auto& t : n.targets)
        d = std::max(d, t->depth);
    n.depth = d + 1;
    if (n.depth > MaxTreeDepth)
        fail(ErrorKind::TooDeep, n.pos, {}, "изразът е твърде сложен");
}

NodePtr Parser::binary(NodeKind kind, Op op, std::size_t pos, NodePtr l, NodePtr r)
{
    auto n = make(kind, pos);
    n->op = op;
    n->kids.reserve(2);
    n->kids.push_back(std::move(l));
    n->kids.push_back(std::move(r));
    seal(*n);
    return n;
}

NodePtr Parser::expression()
{
    Nest guard(*this);
    return orExpr();
}

NodePtr Parser::orExpr()
{
    NodePtr l = andExpr();
    while (peek().kind == Tok::Or) {
        // The operator is consumed in a statement of its own: the order in which arguments are
        // evaluated is not fixed, and the right operand must be read after it.
        const std::size_t pos = next().pos;
        // The node kind tells Or and And apart; Op::Add only fills the parameter.
        l = binary(NodeKind::Or, Op::Add, pos, std::move(l), andExpr());
    }
    return l;
}

NodePtr Parser::andExpr()
{
    NodePtr l = notExpr();
    while (peek().kind == Tok::And) {
        const std::size_t pos = next().pos;
        l = binary(NodeKind::And, Op::Add, pos, std::move(l), notExpr());
    }
    return l;
}

// Looser than the comparisons: NOT a = b means NOT (a = b), while a = NOT b is a syntax error
// because an operand cannot start with NOT. The recursion bypasses expression(), hence its own
// Nest.
NodePtr Parser::notExpr()
{
    if (peek().kind == Tok::Not) {
        Nest guard(*this);
        auto n = make(NodeKind::Not, next().pos);
        n->kids.push_back(notExpr());
        seal(*n);
        return n;
    }
    return relExpr();
}

// Comparisons chain to the left: a = b = c compares the result of a = b with c.
NodePtr Parser::relExpr()
{
    NodePtr l = addExpr();
    for (;;) {
        Op op;
        switch (peek().kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::EqEq: op = Op::EqEq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Ge: op = Op::Ge; break;
        case Tok::Dollar: op = Op::Contains; break;
        default: return l;
        }
        const std::size_t pos = next().pos;
        l = binary(NodeKind::Binary, op, pos, std::move(l), addExpr());
    }
}

NodePtr Parser::addExpr()
{
    NodePtr l = modExpr();
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
        const Op op = peek().kind == Tok::Plus ? Op::Add : Op::Sub;
        const std::size_t pos = next().pos;
        l = binary(NodeKind::Binary, op, pos, std::move(l), modExpr());
    }
    return l;
}

// Looser than * and /, unlike in C: 10 % 3 * 2 is 10 % 6, which gives 4.
NodePtr Parser::modExpr()
{
    NodePtr l = mulExpr();
    while (peek().kind == Tok::Percent) {
        const std::size_t pos = next().pos;
        l = binary(NodeKind::Binary, Op::Mod, pos, std::move(l), mulExpr());
    }
    return l;
}

NodePtr Parser::mulExpr()
{
    NodePtr l = powExpr();
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash) {
        const Op op = peek().kind == Tok::Star ? Op::Mul : Op::Div;
        const std::size_t pos = next().pos;
        l = binary(NodeKind::Binary, op, pos, std::move(l), powExpr());
    }
    return l;
}

// Groups to the left, and a sign binds tighter than the power: 2^3^2 is 64, -2^2 is 4, and 2^-1
// needs no brackets.
NodePtr Parser::powExpr()
{
    NodePtr l = unary();
    while (peek().kind == Tok::Power) {
        const std::size_t pos = next().pos;
        l = binary(NodeKind::Binary, Op::Pow, pos, std::move(l), unary());
    }
    return l;
}

NodePtr Parser::unary()
{
    if (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
        Nest guard(*this);
        // A plus sign gets a node too, because applyUnary() rejects operands that are neither
        // numbers nor .NULL.
        const Op op = peek().kind == Tok::Minus ? Op::Neg : Op::Plus;
        auto n = make(NodeKind::Unary, next().pos);
        n->op = op;
        n->kids.push_back(unary());
        seal(*n);
        return n;
    }
    return primary();
}

NodePtr Parser::primary()
{
    const Token& t = peek();
    switch (t.kind) {
    case Tok::Number:
    case Tok::String:
    case Tok::Date:
    case Tok::True:
    case Tok::False:
    case Tok::Null: {
        auto n = make(NodeKind::Literal, t.pos);
        // For .NULL. nothing is assigned: a default Value is already null.
        if (t.kind == Tok::Number)
            n->literal = Value(t.number);
        else if (t.kind == Tok::String)
            n->literal = Value(std::string(t.text));
        else if (t.kind == Tok::Date)
            n->literal = Value(t.date);
        else if (t.kind != Tok::Null)
            n->literal = Value(t.kind == Tok::True);
        next();
        return n;
    }
    // Brackets leave no node; the shape of the tree alone records the grouping.
    case Tok::LParen: {
        next();
        NodePtr inner = expression();
        expect(Tok::RParen);
        return inner;
    }
    case Tok::Ident:
        return name();
    default:
        fail(t, "очаква се стойност, а е " + describe(t));
    }
}

// The caller has consumed the opening bracket; the closing one is consumed here. f() gives an
// empty list, but f(a,) fails, as a value must follow each comma. Each argument list costs two
// nesting levels, one here and one in expression().
std::vector<NodePtr> Parser::arguments(Tok close)
{
    Nest guard(*this);
    std::vector<NodePtr> args;
    if (accept(close))
        return args;
    args.reserve(4);
    for (;;) {
        args.push_back(expression());
        if (accept(close))
            return args;
        expect(Tok::Comma);
    }
}

NodePtr Parser::name()
{
    const std::size_t pos = peek().pos;
    std::vector<Segment> path;
    path.reserve(3);
    for (;;) {
        const Token& t = peek();
        if (t.kind != Tok::Ident)
            fail(t, "очаква се име, а е " + describe(t));
        Segment& s = path.emplace_back(); // filled in place
        s.name = t.text;
        s.folded = foldName(t.text);
        s.pos = t.pos;
        next();
        // Round and square brackets mean the same from here on, but must close with their own
        // kind.
        if (peek().kind == Tok::LParen || peek().kind == Tok::LBracket) {
            const Tok close = peek().kind == Tok::LParen ? Tok::RParen : Tok::RBracket;
            next();
            s.call = true;
            s.args = arguments(close);
        }
        const bool called = s.call;
        if (peek().kind != Tok::Dot)
            break;
        // So only the last segment of a path can carry arguments.
        if (called)
            fail(peek(), "след извикване не може да следва член");
        next();
    }

    // A lone called name becomes a Call, also when written x[1]; a.b(1) stays a Name whose last
    // segment is called.
    if (path.size() == 1 && path[0].call) {
        Segment& s = path[0];
        const StdFunction* f = findStandard(s.folded);
        const int argc = static_cast<int>(s.args.size());
        // Unknown names pass with a null function and no count check. A negative maxArgs means no
        // upper limit.
        if (f && (argc < f->minArgs || (f->maxArgs >= 0 && argc > f->maxArgs))) {
            std::string want = f->minArgs == f->maxArgs ? std::to_string(f->minArgs)
                : f->maxArgs < 0 ? "поне " + std::to_string(f->minArgs)
                                 : "от " + std::to_string(f->minArgs) + " до " + std::to_string(f->maxArgs);
            fail(ErrorKind::ArgumentCount, s.pos, s.name,
                 "„" + s.name + "“ очаква " + want + " аргумента, а са подадени " + std::to_string(argc));
        }
        auto n = make(f && f->name == "IIF" ? NodeKind::Iif : NodeKind::Call, pos);
        n->standard = f;
        // Parses a literal first argument as a target ahead of time. It has to happen before the
        // arguments move into the kids below.
        if (!f && s.folded == "CH_VAL" && s.args.size() == 2 && s.args[0]->kind == NodeKind::Literal
            && s.args[0]->literal.isText()) {
            try {
                n->literalTarget = parse(s.args[0]->literal.asText(), ParseMode::Target);
            } catch (const EvalError&) {
                // left to the call, which reports it
            }
        }
        n->kids = std::move(s.args);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        s.args.clear();
        n->path.push_back(std::move(s));
        seal(*n);
        return n;
    }
    auto n = make(NodeKind::Name, pos);
    n->path = std::move(path);
    seal(*n);
    return n;
}

NodePtr Parser::target()
{
    const Token& t = peek();
    if (t.kind != Tok::Ident)
        fail(t, "очаква се име на променлива или свойство, а е " + describe(t));
    NodePtr n = name();
    // Refuses x[1] = 2 through the node kind and a.b(1) = 2 through the called last segment.
    if (n->kind != NodeKind::Name || n->path.back().call)
        fail(ErrorKind::NotWritable, n->pos, n->path.back().name,
             "„" + n->path.back().name + "“ не е променлива или свойство, на което да се присвоява");
    for (const Segment& s : n->path)
        if (s.call)
            fail(ErrorKind::Syntax, s.pos, s.name, "синтактична грешка: извикване в пътя на целта");
    return n;
}

NodePtr Parser::statement()
{
    const Token& first = peek();
    // STORE value TO target[, target ...]
    if (first.kind == Tok::Ident && foldName(first.text) == "STORE") {
        auto n = make(NodeKind::Assign, next().pos);
        n->kids.push_back(expression());
        // The value ends before TO by itself, since a name cannot continue an expression.
        if (!(peek().kind == Tok::Ident && foldName(peek().text) == "TO"))
            fail(peek(), "очаква се „TO“, а е " + describe(peek()));
        next();
        do
            n->targets.push_back(target());
        while (accept(Tok::Comma));
        seal(*n);
        return n;
    }
    // = expression, run for its effect
    if (first.kind == Tok::Eq) {
        auto n = make(NodeKind::Effect, next().pos);
        n->kids.push_back(expression());
        seal(*n);
        return n;
    }
    if (first.kind != Tok::Ident)
        fail(first, "очаква се присвояване или извикване, а е " + describe(first));
    // Whether this is an assignment shows only after the whole name, so the name is read once,
    // then read again by target() for its checks if = follows.
    const std::size_t start = m_at;
    NodePtr lhs = name();
    if (peek().kind == Tok::Eq) {
        m_at = start;
        NodePtr tgt = target();
        auto n = make(NodeKind::Assign, next().pos);
        n->targets.push_back(std::move(tgt));
        // A second = is a comparison: a = b = c assigns the result of b = c to a.
        n->kids.push_back(expression());
        seal(*n);
        return n;
    }
    const bool call = lhs->kind == NodeKind::Call || lhs->path.back().call;
    if (!call)
        fail(peek(), "очаква се присвояване или извикване, а е " + describe(peek()));
    // Only the call is taken: in f(1) + 2 the + is left for expectEnd() to report.
    auto n = make(NodeKind::Effect, lhs->pos);
    n->kids.push_back(std::move(lhs));
    seal(*n);
    return n;
}

// The free nodes of this thread, at most MaxFreeNodes of them.
struct FreeNode {
    // The link is stored in the freed node's own memory, so the list needs no allocation.
    FreeNode* next;
};
constexpr std::size_t MaxFreeNodes = 4096;
// Per thread, so no lock is needed; a node joins the list of the thread that frees it.
thread_local FreeNode* freeNodes = nullptr;
thread_local std::size_t freeNodeCount = 0;

} // namespace

void* Node::operator new(std::size_t size)
{
    // Listed blocks have the size of a Node, so a request for another size goes to the global
    // allocator.
    if (size == sizeof(Node) && freeNodes) {
        FreeNode* n = freeNodes;
        freeNodes = n->next;
        --freeNodeCount;
        return n;
    }
    return ::operator new(size);
}

void Node::operator delete(void* p) noexcept
{
    // The destructor has already run, so the memory may be overwritten. A full list or a null
    // pointer falls through to the global delete.
    if (p && freeNodeCount < MaxFreeNodes) {
        auto* n = static_cast<FreeNode*>(p);
        n->next = freeNodes;
        freeNodes = n;
        ++freeNodeCount;
        return;
    }
    ::operator delete(p);
}

std::unique_ptr<Tree> parse(std::string_view text, ParseMode mode)
{
    auto tree = std::make_unique<Tree>();
    tree->text = std::string(text);
    tree->mode = mode;
    Parser p(text, tokenize(text));
    switch (mode) {
    case ParseMode::Expression: tree->root = p.expression(); break;
    case ParseMode::Statement: tree->root = p.statement(); break;
    case ParseMode::Target: tree->root = p.target(); break;
    }
    // Each mode stops at the first token it cannot use; without this check, 1 2 would parse as 1.
    p.expectEnd();
    return tree;
}

} // namespace kb::expr
