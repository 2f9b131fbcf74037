#pragma once

// First step of the pipeline: a stored text into tokens, each with its byte
// offset for error positions.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date.h"

namespace kb::expr {

enum class Tok {
    End,
    Number,   // number
    String,   // text
    Date,     // date (possibly empty)
    True,     // .T. .Y.
    False,    // .F. .N.
    Null,     // .NULL.
    Ident,    // text holds the name as written
    LParen, RParen, LBracket, RBracket, Comma, Dot,
    Plus, Minus, Star, Slash, Power, Percent, Dollar,
    Eq, EqEq, Ne, Lt, Le, Gt, Ge,
    And, Or, Not,
};

// Tokens refer into the text they were made from, which must outlive them.
struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0;   // byte offset in the text
    std::string_view text; // identifier or text literal
    double number = 0;
    kb::Date date;
};

// Throws EvalError (Syntax, or NotAllowed for a macro '&').
std::vector<Token> tokenize(std::string_view text);

// The 1-based character position of a byte offset, for messages.
std::size_t charPosition(std::string_view text, std::size_t byteOffset);

// The spelling of an operator token, for messages.
std::string_view tokenSpelling(Tok kind);

} // namespace kb::expr
