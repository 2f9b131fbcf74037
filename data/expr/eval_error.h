#pragma once

// The one error of the evaluator. It carries the text that failed, the
// 1-based character position in it, the failing name or operation and a
// message in Bulgarian; callers catch it and go on (it never ends the program).

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kb::expr {

enum class ErrorKind {
    Syntax,           // the text is not an expression or a statement
    UnknownName,      // a bare name that is neither a variable nor a field
    UnknownMember,    // an object without that member
    UnknownField,     // a cursor without that field
    UnknownProcedure, // neither a standard function nor a registered procedure
    NotWritable,      // an assignment to something not declared writable
    TypeMismatch,
    DivisionByZero,
    ArgumentCount,
    BadArgument,      // an argument of the right type but out of range
    TooDeep,          // the depth guard stopped a runaway nesting
    TooLong,          // the evaluation used up its budget of steps
    NotAllowed,       // a form that stored texts may not use (macros, tables outside the list ...)
    Procedure,        // a registered procedure or method failed
};

class EvalError : public std::runtime_error {
public:
    EvalError(ErrorKind kind, std::string text, std::size_t position, std::string name,
              std::string detail);

    ErrorKind kind() const { return m_kind; }
    // The expression or statement as it was given.
    const std::string& text() const { return m_text; }
    // 1-based character (not byte) position in text(); 0 when there is none.
    std::size_t position() const { return m_position; }
    // The name or operation that failed ("zpSpec_X", "/", "ROUND").
    const std::string& name() const { return m_name; }
    // The message without the text and the position.
    const std::string& detail() const { return m_detail; }

private:
    ErrorKind m_kind;
    std::string m_text;
    std::size_t m_position;
    std::string m_name;
    std::string m_detail;
};

// Thrown by standard functions, registered procedures, methods and property
// setters to fail the evaluation that called them; the evaluator turns it into
// an EvalError with the text, the position of the call and, unless `name` is
// given, the called name.
class ProcedureError : public std::runtime_error {
public:
    explicit ProcedureError(const std::string& message, ErrorKind kind = ErrorKind::Procedure,
                            std::string name = {})
        : std::runtime_error(message), m_kind(kind), m_name(std::move(name)) {}
    ErrorKind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }

private:
    ErrorKind m_kind;
    std::string m_name;
};

} // namespace kb::expr
