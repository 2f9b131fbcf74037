/*
 * Builds the evaluator's error, joining the failing text, its position when above 0 and the detail
 * into one message.
 */
#include "data/expr/eval_error.h"

namespace kb::expr {

namespace {

std::string compose(const std::string& text, std::size_t position, const std::string& detail)
{
    std::string s = "Грешка в израза „" + text + "“";
    if (position > 0)
        s += " (позиция " + std::to_string(position) + ")";
    return s + ": " + detail;
}

} // namespace

// The base class is built first, so compose() reads the strings before they are moved from.
EvalError::EvalError(ErrorKind kind, std::string text, std::size_t position, std::string name,
                     std::string detail)
    : std::runtime_error(compose(text, position, detail)),
      m_kind(kind),
      m_text(std::move(text)),
      m_position(position),
      m_name(std::move(name)),
      m_detail(std::move(detail))
{
}

} // namespace kb::expr
