/*
 * Lowers an expression tree to flat stack steps before it runs, and answers nullptr as soon as a
 * node has no step for it, which leaves the text to the tree. One recursive walk emits operands
 * ahead of their operator, so a step finds its inputs on top of the stack. The walk also tracks
 * the stack depth, a possible negative zero and the slots of the objects read. A failed walk
 * leaves half-made steps behind, so its compiler is dropped, not reused. Joined texts are split
 * into parts, and each number in them gets a compiler and program of its own.
 */
#include "data/expr/program.h"

#include <cmath>

#include "data/expr/functions.h"
#include "data/expr/operators.h"

namespace kb::expr {

namespace {

// True for m.nDays but not for m.x(): such a name is a variable, not a member of an object, so it
// is read as Plain and takes no holder slot.
bool isMemoryVariable(const Node& n)
{
    const auto& path = n.path;
    return path.size() == 2 && path[0].folded.size() == 1 && path[0].folded[0] == 'M' && !path[1].call;
}

struct Compiler {
    bool node(const Node& n);
    bool condition(const Node& n);
    // The effect is the step's net change of the stack depth. Once the depth passes MaxStack, fits
    // stays false; the walk goes on and the callers test it at the end.
    void push(ProgramStep step, int effect)
    {
        steps.push_back(step);
        depth += effect;
        fits = fits && depth <= Program::MaxStack;
    }
    // Before the value last left leaves the program or meets another branch.
    void normalize()
    {
        if (signedZero)
            push({ProgramStep::Normalize, 0, 0, nullptr}, 0);
        signedZero = false;
    }

    // The program of the steps made; its result made zero as it leaves
    // (without a step of its own).
    std::shared_ptr<const Program> program()
    {
        auto p = std::make_shared<Program>();
        // The steps are moved out, so a compiler gives its program once.
        p->steps = std::move(steps);
        p->normalizeResult = signedZero;
        return p;
    }

    // The holder slot of a path (see ProgramStep::holder); a program that
    // would need more slots is left to the tree.
    std::int8_t holder(const Node& n)
    {
        // The last member is left out of the key, so paths ending in different members of
        // zFormc.oSm share one slot.
        std::string key;
        for (std::size_t i = 0; i + 1 < n.path.size(); ++i) {
            key += n.path[i].folded;
            key += '.';
        }
        for (std::size_t i = 0; i < prefixes.size(); ++i)
            if (prefixes[i] == key)
                return static_cast<std::int8_t>(i);
        if (prefixes.size() >= Program::MaxHolders) {
            // The 0 returned here is only a placeholder, since a program that does not fit is
            // dropped.
            fits = false;
            return 0;
        }
        prefixes.push_back(std::move(key));
        return static_cast<std::int8_t>(prefixes.size() - 1);
    }

    std::vector<ProgramStep> steps;
    std::vector<std::string> prefixes; // of the holder slots
    int depth = 0; // of the stack
    bool fits = true;
    // The value last left is an operator's and may be a negative zero.
    bool signedZero = false;
};

bool Compiler::node(const Node& n)
{
    switch (n.kind) {
    case NodeKind::Literal:
        if (!n.literal.isNumber())
            return false;
        push({ProgramStep::Number, 0, n.literal.asNumber(), nullptr}, 1);
        signedZero = false;
        return true;
    case NodeKind::Name:
        // A call before the last member, as in a.b(1).c, has no step.
        for (std::size_t i = 0; i + 1 < n.path.size(); ++i)
            if (n.path[i].call)
                return false;
        if (n.path.back().call) {
            // A method of an object; called only when it is repeatable.
            const auto& args = n.path.back().args;
            if (n.path.size() < 2 || isMemoryVariable(n) || args.size() > Program::MaxArgs)
                return false;
            int numbers = 0;
            for (const NodePtr& a : args) {
                // A literal of any type may stay in the tree, which is why a text argument passes
                // here although a text literal has no step of its own.
                if (a->kind == NodeKind::Literal)
                    continue;
                if (!node(*a))
                    return false;
                // Done after each argument, because the flag describes only the value last left
                // and the next argument would overwrite it.
                normalize();
                ++numbers;
            }
            ProgramStep call{ProgramStep::Method, numbers, 0, &n};
            call.holder = holder(n);
            // The numbers are taken and one result is left: +1 without numbers, 0 with one, -1
            // with two.
            push(call, 1 - numbers);
            signedZero = false;
            return true;
        }
        if (n.path.size() > 1 && !isMemoryVariable(n)) {
            ProgramStep read{ProgramStep::Path, 0, 0, &n};
            read.holder = holder(n);
            push(read, 1);
        } else {
            push({ProgramStep::Plain, 0, 0, &n}, 1);
        }
        signedZero = false;
        return true;
    case NodeKind::Unary:
        if (!node(*n.kids[0]))
            return false;
        if (n.op == Op::Neg) {
            push({ProgramStep::Neg, 0, 0, nullptr}, 0);
            signedZero = false; // 0 - x
        }
        return true;
    case NodeKind::Binary: {
        ProgramStep::Kind k;
        switch (n.op) {
        case Op::Add: k = ProgramStep::Add; break;
        case Op::Sub: k = ProgramStep::Sub; break;
        case Op::Mul: k = ProgramStep::Mul; break;
        case Op::Div: k = ProgramStep::Div; break;
        default: return false;
        }
        if (!node(*n.kids[0]) || !node(*n.kids[1]))
            return false;
        // A right operand of one step takes the operator into that step (a
        // jump to it still lands on the operand).
        const int offset = k - ProgramStep::Add;
        // The kind of the operand node matters as well as the last step. In a - IIF(c, 1, x.y) the
        // last step is also a Path, but it belongs to one branch; merging the operator into it
        // would skip the subtraction when c is true.
        if (steps.back().kind == ProgramStep::Path && n.kids[1]->kind == NodeKind::Name) {
            // Relies on Add, Sub, Mul, Div and their Path and Number forms standing in the same
            // order in the enum: Sub has offset 1, which gives PathSub.
            steps.back().kind = static_cast<ProgramStep::Kind>(ProgramStep::PathAdd + offset);
            // The operand was counted as a push of its own; merged, it no longer leaves a value on
            // the stack.
            --depth;
            signedZero = true;
            return true;
        }
        if (steps.back().kind == ProgramStep::Number && n.kids[1]->kind == NodeKind::Literal) {
            steps.back().kind = static_cast<ProgramStep::Kind>(ProgramStep::NumberAdd + offset);
            --depth;
            signedZero = true;
            return true;
        }
        push({k, 0, 0, nullptr}, -1);
        signedZero = true;
        return true;
    }
    case NodeKind::Call: {
        const Segment& s = n.path[0];
        if (n.standard && n.standard->name == "ROUND" && n.kids.size() == 2 && n.kids[1]->kind == NodeKind::Literal
            && n.kids[1]->literal.isNumber()) {
            // ROUND's whole-number argument as the function takes it.
            const double d = std::trunc(denoise(n.kids[1]->literal.asNumber()));
            // Decimals outside 0 to 15 go to the tree, so ROUND(x, 20) gets the function's own
            // answer. The negated test also refuses a NaN.
            if (!(d >= 0 && d <= 15) || !node(*n.kids[0]))
                return false;
            push({ProgramStep::Round, static_cast<int>(d), 0, nullptr}, 0);
            signedZero = false;
            return true;
        }
        // Only the form with two arguments and a target already parsed from a literal is covered;
        // with three arguments, or a computed target, the tree runs the call.
        if (!n.standard && n.literalTarget && s.folded == "CH_VAL" && n.kids.size() == 2) {
            if (!node(*n.kids[1]))
                return false;
            // The step makes an operator's negative zero zero itself, by
            // adding 0 (adding -0 leaves any value as it is).
            const Node& target = *n.literalTarget->root;
            ProgramStep assign{ProgramStep::ChVal, 0, signedZero ? 0.0 : -0.0, &n};
            signedZero = false;
            if (target.kind == NodeKind::Name && target.path.size() > 1 && !isMemoryVariable(target)) {
                assign.decimals = 1; // a member
                assign.holder = holder(target);
            }
            // One value is taken and one is left in its place, so the depth stays as it was.
            push(assign, 0);
            return true;
        }
        return false;
    }
    case NodeKind::Iif: {
        if (n.kids.size() != 3 || !condition(*n.kids[0]))
            return false;
        // Both jumps are pushed with target 0 and patched once the target is known. IIF(x.a < 2,
        // 1, 3) at the start of a program gives Path, Number-free comparison steps aside, a
        // JumpIfFalse to the first step of the else branch and a Jump to the step after it, which
        // may be one past the last.
        const std::size_t jumpElse = steps.size();
        push({ProgramStep::JumpIfFalse, 0, 0, nullptr}, -1);
        const int before = depth;
        if (!node(*n.kids[1]))
            return false;
        // Must come before the Jump, inside the branch: the flag cannot tell which branch ran, so
        // both clear their zero before they meet.
        normalize();
        const std::size_t jumpEnd = steps.size();
        push({ProgramStep::Jump, 0, 0, nullptr}, 0);
        steps[jumpElse].decimals = static_cast<int>(steps.size());
        depth = before; // the other branch starts where this one did
        if (!node(*n.kids[2]))
            return false;
        normalize();
        steps[jumpEnd].decimals = static_cast<int>(steps.size());
        return true;
    }
    default:
        return false;
    }
}

// A condition of IIF: a logical name, or two numbers compared.
bool Compiler::condition(const Node& n)
{
    if (n.kind == NodeKind::Name) {
        if (n.path.size() < 2 || isMemoryVariable(n))
            return false;
        for (const Segment& s : n.path)
            if (s.call)
                return false;
        ProgramStep read{ProgramStep::Logical, 0, 0, &n};
        read.holder = holder(n);
        push(read, 1);
        return true;
    }
    if (n.kind != NodeKind::Binary)
        return false;
    switch (n.op) {
    case Op::Eq: case Op::EqEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: break;
    default: return false;
    }
    if (!node(*n.kids[0]) || !node(*n.kids[1]))
        return false;
    ProgramStep step{ProgramStep::Compare, 0, 0, nullptr};
    step.op = n.op;
    // The operands need no normalizing, as -0 and 0 compare equal; the flag they leave is set anew
    // by the branch compiled next.
    push(step, -1);
    return true;
}

// An exact whole number of a literal within [lo, hi].
bool literalWhole(const Node& n, int lo, int hi, int& out)
{
    if (n.kind != NodeKind::Literal || !n.literal.isNumber())
        return false;
    const double d = n.literal.asNumber();
    // Unlike ROUND's decimals, a fraction such as 6.5 is refused here, not truncated.
    if (!(d >= lo && d <= hi) || std::trunc(d) != d)
        return false;
    out = static_cast<int>(d);
    return true;
}

bool isStandard(const Node& n, const char* name)
{
    return n.kind == NodeKind::Call && n.standard && n.standard->name == name;
}

// STR(number[, width[, decimals]]) of an amount program.
bool strPart(const Node& n, TextPart& part)
{
    if (!isStandard(n, "STR") || n.kids.empty() || n.kids.size() > 3)
        return false;
    // An argument left out keeps the TextPart default, width 10 and 0 decimals; one that is not a
    // literal in range refuses the whole text.
    if (n.kids.size() > 1 && !literalWhole(*n.kids[1], 1, 255, part.width))
        return false;
    if (n.kids.size() > 2 && !literalWhole(*n.kids[2], 0, 18, part.decimals))
        return false;
    Compiler c;
    if (!c.node(*n.kids[0]) || !c.fits)
        return false;
    part.number = c.program();
    return true;
}

// Appends the parts from left to right, so ALLTRIM(STR(x,6,2))+' %' gives a number part (width 6,
// decimals 2, trim All) and then the literal. On false some parts may already be appended, and the
// caller must discard them.
bool textParts(const Node& n, std::vector<TextPart>& parts)
{
    if (n.kind == NodeKind::Binary && n.op == Op::Add && n.kids.size() == 2)
        return textParts(*n.kids[0], parts) && textParts(*n.kids[1], parts);
    if (n.kind == NodeKind::Literal) {
        if (!n.literal.isText())
            return false;
        parts.push_back({n.literal.asText()});
        return true;
    }
    TextPart part;
    const Node* str = &n;
    // The names are compared with the outer node only, so a single trim directly around STR is
    // accepted, while a nested trim or a trimmed join fails in strPart.
    for (const auto& [name, trim] : {std::pair{"ALLTRIM", TextPart::All}, std::pair{"LTRIM", TextPart::Left},
                                     std::pair{"RTRIM", TextPart::Right}})
        if (isStandard(n, name) && n.kids.size() == 1) {
            part.trim = trim;
            str = n.kids[0].get();
        }
    if (!strPart(*str, part))
        return false;
    parts.push_back(std::move(part));
    return true;
}

} // namespace

std::shared_ptr<const TextProgram> compileTextProgram(const Tree& tree)
{
    // Statements and assignment targets are left to the tree.
    if (tree.mode != ParseMode::Expression || !tree.root)
        return nullptr;
    auto p = std::make_shared<TextProgram>();
    if (!textParts(*tree.root, p->parts))
        return nullptr;
    for (const TextPart& part : p->parts)
        if (part.number)
            return p;
    return nullptr; // literals only: nothing to gain
}

std::shared_ptr<const Program> compileProgram(const Tree& tree)
{
    if (tree.mode != ParseMode::Expression || !tree.root)
        return nullptr;
    Compiler c;
    // The fits test has to follow the walk, since running out of stack or slots does not stop it.
    if (!c.node(*tree.root) || !c.fits)
        return nullptr;
    return c.program();
}

} // namespace kb::expr
