/*
 * Turns the text of a stored expression into a flat list of tokens in one left-to-right pass, with
 * no knowledge of the grammar beyond one token of look-back. The main loop picks a branch by the
 * current character: numbers, names, quoted texts, dates in braces, dotted words, then operators.
 * Helpers above it recognise dotted words and date literals and report failure by their return
 * value, and the loop turns a failure into an exception or another reading. The first error
 * throws, so a caller gets either the whole list, closed by an End token, or nothing. Token texts
 * are views into the input, while exceptions carry their own copy of it.
 */
#include "data/expr/lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "data/expr/eval_error.h"
#include "platform/text.h"

namespace kb::expr {

namespace {

// Names are ASCII, whatever the locale.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIdentStart(char c)
{
    return isLetter(c) || c == '_';
}

bool isIdentChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

[[noreturn]] void syntax(std::string_view text, std::size_t pos, const std::string& what, std::string name = {})
{
    // The byte offset becomes a character position here, so callers pass plain offsets. The text
    // is copied because the exception may outlive the view.
    throw EvalError(ErrorKind::Syntax, std::string(text), charPosition(text, pos), std::move(name),
                    "синтактична грешка: " + what);
}

// A dotted word (.AND. .T. .NULL. ...) at `pos`; End when there is none.
Tok dottedWord(std::string_view s, std::size_t pos, std::size_t& len)
{
    std::size_t i = pos + 1;
    while (i < s.size() && isLetter(s[i]))
        ++i;
    // Without a closing dot this is not a word: in a.b the scan stops at the end of the text, and
    // the caller then reads the dot as a separator.
    if (i == pos + 1 || i >= s.size() || s[i] != '.')
        return Tok::End;
    const std::string_view w = s.substr(pos + 1, i - pos - 1);
    // The length is compared first, so the index k stays inside both strings. Clearing bit 0x20
    // turns 't' (0x74) into 'T' (0x54); it works because the scan above let only letters through,
    // and it needs the word given in upper case.
    auto is = [&](std::string_view word) {
        if (w.size() != word.size())
            return false;
        for (std::size_t k = 0; k < w.size(); ++k)
            if ((w[k] & ~0x20) != word[k]) // ASCII letters without case
                return false;
        return true;
    };
    // Set even when the word turns out to be unknown, so len means something only when the result
    // is not End.
    len = i + 1 - pos;
    if (is("AND")) return Tok::And;
    if (is("OR")) return Tok::Or;
    if (is("NOT")) return Tok::Not;
    if (is("T") || is("Y")) return Tok::True;
    if (is("F") || is("N")) return Tok::False;
    if (is("NULL")) return Tok::Null;
    return Tok::End;
}

bool parseInt(std::string_view s, int& out)
{
    // At most four digits keeps the result within 0 to 9999, so the sum below cannot overflow.
    // Signs and inner blanks are refused by the digit check.
    if (s.empty() || s.size() > 4)
        return false;
    out = 0;
    for (char c : s) {
        if (!isDigit(c))
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// The inside of {...}: empty, only blanks and separators, ^yyyy-mm-dd or dd.mm.yyyy.
bool parseDateLiteral(std::string_view body, kb::Date& out)
{
    body = kb::text::trim(body);
    bool blank = true;
    for (char c : body)
        if (c != ' ' && c != '.' && c != '/' && c != '-')
            blank = false;
    // An empty date is a valid value: {}, { } and { / / } all arrive here. Past this point the
    // body has at least one other character, which makes front() valid.
    if (blank) {
        out = kb::Date();
        return true;
    }
    const bool strict = body.front() == '^';
    if (strict)
        body = kb::text::trim(body.substr(1));
    std::string_view part[3];
    int n = 0;
    std::size_t start = 0;
    // Runs one step past the last character so that the end of the body closes the final part. For
    // 31.12.1999 the parts are 31, 12 and 1999; the separators may be mixed.
    for (std::size_t i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == '.' || body[i] == '/' || body[i] == '-') {
            // Checked before the store, since a fourth part would be written beyond the array.
            if (n == 3)
                return false;
            part[n++] = kb::text::trim(body.substr(start, i - start));
            start = i + 1;
        }
    }
    if (n != 3)
        return false;
    int y, m, d;
    // The caret decides the order: year first with it, day first without it.
    if (strict ? !(parseInt(part[0], y) && parseInt(part[1], m) && parseInt(part[2], d))
               : !(parseInt(part[0], d) && parseInt(part[1], m) && parseInt(part[2], y)))
        return false;
    // A short year belongs to the 1900s, so 05.03.98 is in 1998. After a caret the year is taken
    // as written.
    if (y < 100 && !strict)
        y += 1900;
    // So far the parts are only known to be digits; a combination for which fromYmd gives no date
    // makes the literal invalid.
    const auto date = kb::Date::fromYmd(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    if (!date)
        return false;
    out = *date;
    return true;
}

} // namespace

// Offset 0 gives position 1, and an offset at or beyond the end gives the position just after the
// last character.
std::size_t charPosition(std::string_view text, std::size_t byteOffset)
{
    return kb::text::width(text.substr(0, std::min(byteOffset, text.size()))) + 1;
}

// One spelling stands for all the ways to write an operator: ** is shown as ^, # and != as <>, and
// -> as a dot. Kinds without a fixed spelling, such as names and numbers, give an empty string.
std::string_view tokenSpelling(Tok kind)
{
    switch (kind) {
    case Tok::Plus: return "+";
    case Tok::Minus: return "-";
    case Tok::Star: return "*";
    case Tok::Slash: return "/";
    case Tok::Power: return "^";
    case Tok::Percent: return "%";
    case Tok::Dollar: return "$";
    case Tok::Eq: return "=";
    case Tok::EqEq: return "==";
    case Tok::Ne: return "<>";
    case Tok::Lt: return "<";
    case Tok::Le: return "<=";
    case Tok::Gt: return ">";
    case Tok::Ge: return ">=";
    case Tok::And: return ".AND.";
    case Tok::Or: return ".OR.";
    case Tok::Not: return ".NOT.";
    case Tok::LParen: return "(";
    case Tok::RParen: return ")";
    case Tok::LBracket: return "[";
    case Tok::RBracket: return "]";
    case Tok::Comma: return ",";
    case Tok::Dot: return ".";
    default: return "";
    }
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    // Guesses one token for every two bytes plus the End token. The cap keeps a long text from
    // reserving much memory up front; the vector still grows past it.
    out.reserve(std::min<std::size_t>(s.size() / 2 + 2, 256));
    std::size_t i = 0;
    // The returned reference holds only until the next push, which may move the tokens.
    auto push = [&](Tok k, std::size_t pos) -> Token& {
        Token& t = out.emplace_back(); // filled in place
        t.kind = k;
        t.pos = pos;
        return t;
    };
    // Whether the previous token ends an operand: then '[' opens a subscript,
    // otherwise it opens a text.
    auto afterOperand = [&]() {
        if (out.empty())
            return false;
        const Tok k = out.back().kind;
        // In a[1][2] both brackets are subscripts, the second because it follows ']'. In x = [abc]
        // the bracket follows an operator and opens a text.
        return k == Tok::Ident || k == Tok::RParen || k == Tok::RBracket;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        const std::size_t pos = i;
        // Tested before the dot branch, so .5 is a number and not a separator followed by 5.
        if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
            std::size_t j = i;
            while (j < s.size() && isDigit(s[j]))
                ++j;
            // A dot belongs to the number only when a digit follows. In 1.AND.2 the number ends at
            // 1, which leaves .AND. whole for the dotted word branch.
            if (j < s.size() && s[j] == '.' && j + 1 < s.size() && isDigit(s[j + 1])) {
                ++j;
                while (j < s.size() && isDigit(s[j]))
                    ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                // The exponent is taken only with at least one digit. For 2e+ the position stays
                // on the letter, and the next check refuses it.
                if (k < s.size() && isDigit(s[k])) {
                    while (k < s.size() && isDigit(s[k]))
                        ++k;
                    j = k;
                }
            }
            // Stops 12abc from being split silently into a number and a name.
            if (j < s.size() && isIdentStart(s[j]))
                syntax(s, j, "неочакван знак след число");
            Token& t = push(Tok::Number, pos);
            const auto parsed = std::from_chars(s.data() + i, s.data() + j, t.number);
            if (parsed.ec == std::errc::result_out_of_range) {
                // Out of range by underflow is the nearest number, zero; by
                // overflow it would be infinite.
                t.number = std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr);
                if (!std::isfinite(t.number))
                    syntax(s, pos, "числото „" + std::string(s.substr(i, j - i)) + "“ е извън допустимия обхват");
            }
            i = j;
            continue;
        }
        if (isIdentStart(c)) {
            std::size_t j = i;
            while (j < s.size() && isIdentChar(s[j]))
                ++j;
            push(Tok::Ident, pos).text = s.substr(i, j - i);
            i = j;
            continue;
        }
        if (c == '"' || c == '\'' || (c == '[' && !afterOperand())) {
            // There are no escapes: the text ends at the first closing character. The other
            // delimiters may stand inside it, as in "it's".
            const char close = c == '[' ? ']' : c;
            const std::size_t end = s.find(close, i + 1);
            if (end == std::string_view::npos)
                syntax(s, pos, "незатворен текст");
            push(Tok::String, pos).text = s.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '{') {
            const std::size_t end = s.find('}', i + 1);
            if (end == std::string_view::npos)
                syntax(s, pos, "незатворена дата");
            Token t;
            t.kind = Tok::Date;
            t.pos = pos;
            if (!parseDateLiteral(s.substr(i + 1, end - i - 1), t.date))
                syntax(s, pos, "невалидна дата " + std::string(s.substr(i, end + 1 - i)));
            out.push_back(std::move(t));
            i = end + 1;
            continue;
        }
        if (c == '.') {
            // Words are tried first, so a.AND.b gives an operator between two names; a dot that
            // starts no known word is a separator.
            std::size_t len = 0;
            const Tok k = dottedWord(s, i, len);
            if (k != Tok::End) {
                push(k, pos);
                i += len;
            } else {
                push(Tok::Dot, pos);
                ++i;
            }
            continue;
        }
        // At the end of the text n is a zero character, which matches no second half of an
        // operator.
        const char n = i + 1 < s.size() ? s[i + 1] : '\0';
        switch (c) {
        case '&':
            // Raised as NotAllowed and not Syntax, so that callers can tell a refused macro from a
            // misspelt text.
            throw EvalError(ErrorKind::NotAllowed, std::string(s), charPosition(s, pos), "&",
                            "макрозаместването (&) не е разрешено в съхранени изрази");
        case '(': push(Tok::LParen, pos); ++i; break;
        case ')': push(Tok::RParen, pos); ++i; break;
        // Reached only after an operand; elsewhere the text branch has already taken the bracket.
        case '[': push(Tok::LBracket, pos); ++i; break;
        case ']': push(Tok::RBracket, pos); ++i; break;
        case ',': push(Tok::Comma, pos); ++i; break;
        case '+': push(Tok::Plus, pos); ++i; break;
        case '-':
            // Alias->field and alias.field give the same tokens, so later steps need only one
            // form.
            if (n == '>') { push(Tok::Dot, pos); i += 2; } // alias->field
            else { push(Tok::Minus, pos); ++i; }
            break;
        case '*':
            if (n == '*') { push(Tok::Power, pos); i += 2; }
            else { push(Tok::Star, pos); ++i; }
            break;
        case '/': push(Tok::Slash, pos); ++i; break;
        case '^': push(Tok::Power, pos); ++i; break;
        case '%': push(Tok::Percent, pos); ++i; break;
        case '$': push(Tok::Dollar, pos); ++i; break;
        case '#': push(Tok::Ne, pos); ++i; break;
        case '=':
            if (n == '=') { push(Tok::EqEq, pos); i += 2; }
            else { push(Tok::Eq, pos); ++i; }
            break;
        case '!':
            if (n == '=') { push(Tok::Ne, pos); i += 2; }
            else { push(Tok::Not, pos); ++i; }
            break;
        // The two-character forms are tried first; otherwise <= would come out as a less-than and
        // an equals token.
        case '<':
            if (n == '>') { push(Tok::Ne, pos); i += 2; }
            else if (n == '=') { push(Tok::Le, pos); i += 2; }
            else { push(Tok::Lt, pos); ++i; }
            break;
        case '>':
            if (n == '=') { push(Tok::Ge, pos); i += 2; }
            else { push(Tok::Gt, pos); ++i; }
            break;
        default: {
            std::size_t p = i;
            // Decodes the whole character, since a Cyrillic letter takes two bytes and its first
            // byte alone would not be valid UTF-8 in the message.
            const char32_t cp = kb::text::decodeAt(s, p);
            std::string ch;
            kb::text::appendUtf8(ch, cp);
            syntax(s, pos, "непознат знак „" + ch + "“", ch);
        }
        }
    }
    // Gives readers of the list a token to stop at, even for an empty text, and places an error at
    // the end just after the last character.
    push(Tok::End, s.size());
    return out;
}

} // namespace kb::expr
