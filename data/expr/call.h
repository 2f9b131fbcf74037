#pragma once

// What a procedure, a standard function or a method receives when an
// expression calls it: its arguments and the running evaluation.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "data/value.h"
#include "platform/date.h"

namespace kb::expr {

using Value = data::Value;

class Environment;
class Evaluator;

// The evaluated arguments of one call (text literals are lent, not copied).
// The typed getters fail the call with a type error naming the argument when
// it has another type.
class Args {
public:
    explicit Args(std::span<const Value* const> values) : m_values(values) {}

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    const Value& operator[](std::size_t i) const { return *m_values[i]; }

    double number(std::size_t i) const;
    const std::string& text(std::size_t i) const;
    bool logical(std::size_t i) const;
    const Date& date(std::size_t i) const;

private:
    std::span<const Value* const> m_values;
};

class CallContext {
public:
    const Environment& env() const { return m_env; }

    // Assigns through the same resolver as the targets of the field
    // descriptors: a plain name is a variable of the running computation, a
    // path names a writable property. Undone when the evaluation fails.
    void assign(std::string_view target, const Value& value);

    // Evaluates another stored expression inside this evaluation, under the
    // same depth guard.
    Value evaluate(std::string_view text);

    // The xBase type letter of an expression text as TYPE() gives it; 'U' when
    // the text cannot be evaluated without effects or fails.
    char typeOf(std::string_view text);

    // True while evaluating for TYPE(): procedures with effects are refused.
    bool pure() const { return m_pure; }

    Date today() const;

private:
    friend class Evaluator;
    CallContext(Evaluator& evaluator, const Environment& env, bool pure)
        : m_evaluator(evaluator), m_env(env), m_pure(pure) {}

    Evaluator& m_evaluator;
    const Environment& m_env;
    bool m_pure;
};

} // namespace kb::expr
