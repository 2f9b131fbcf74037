/*
 * Registers and finds members by folded name, and checks values before they reach typed C++ code.
 * A faulty table throws std::invalid_argument while it is being built; a value of the wrong type
 * throws ProcedureError during evaluation. Two sets of checks do the latter: the Internal
 * functions serve assignments to members, and the Args accessors serve method arguments, adding
 * the argument's number to the message. Neither converts between types.
 */
#include "data/expr/object.h"

#include <stdexcept>

#include "platform/number.h"
#include "platform/text.h"

namespace kb::expr {

std::string foldName(std::string_view name)
{
    std::string out(name);
    bool ascii = true;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    // At the first byte outside ASCII the loop stops with out half converted, so that copy is
    // dropped and the whole original name is folded by characters.
    return ascii ? out : kb::text::toUpper(name);
}

std::uint64_t Members::nextId()
{
    static std::uint64_t counter = 0;
    return ++counter;
}

void Members::add(Member member)
{
    // Only the std::function of the member's kind counts; a fast pointer alone is not enough. A
    // property without a setter passes and is read-only.
    const bool complete = (member.kind == MemberKind::Property && member.get)
        || (member.kind == MemberKind::Object && member.object)
        || (member.kind == MemberKind::Method && member.call);
    if (member.name.empty() || !complete)
        throw std::invalid_argument("expression member without a name or a function: " + member.name);
    std::string key = foldName(member.name);
    // Checked before either container changes, so a refused duplicate leaves the table as it was.
    // Stavka and STAVKA collide here.
    if (m_index.count(key))
        throw std::invalid_argument("expression member registered twice: " + member.name);
    // The size before the push is the index the member is about to get, so these two lines must
    // keep their order.
    m_index.emplace(std::move(key), static_cast<int>(m_members.size()));
    m_members.push_back(std::move(member));
    m_id = nextId();
}

int Members::find(std::string_view name) const
{
    return findFolded(foldName(name));
}

int Members::findFolded(const std::string& folded) const
{
    // Does no folding of its own: a name passed in lower case is not found.
    const auto it = m_index.find(folded);
    return it == m_index.end() ? -1 : it->second;
}

namespace Internal {

namespace {

[[noreturn]] void wrongType(const char* want, const Value& v)
{
    throw ProcedureError(std::string("очаква се ") + want + ", а стойността е "
                             + std::string(data::typeName(v.type())),
                         ErrorKind::TypeMismatch);
}

} // namespace

double numberFor(const Value& v)
{
    if (!v.isNumber())
        wrongType("число", v);
    return v.asNumber();
}

bool logicalFor(const Value& v)
{
    if (!v.isLogical())
        wrongType("логическа стойност", v);
    return v.asLogical();
}

// Returns the reference that asText gives, without a copy, so use it while the value lives.
const std::string& textFor(const Value& v)
{
    if (!v.isText())
        wrongType("текст", v);
    return v.asText();
}

const Date& dateFor(const Value& v)
{
    if (!v.isDate())
        wrongType("дата", v);
    return v.asDate();
}

long long wholeFor(const Value& v)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<long long>(kb::roundHalfAway(numberFor(v), 0));
}

} // namespace Internal

namespace {

[[noreturn]] void wrongArg(std::size_t i, const char* want, const Value& v)
{
    // Indices count from 0 in code and from 1 in messages, so a.number(0) reports argument 1.
    throw ProcedureError("аргумент " + std::to_string(i + 1) + " трябва да бъде " + want + ", а е "
                             + std::string(data::typeName(v.type())),
                         ErrorKind::TypeMismatch);
}

// Must run before the argument is dereferenced. It matters for methods with optional arguments,
// where a call within the declared counts may still lack the one being read.
void need(std::span<const Value* const> values, std::size_t i)
{
    if (i >= values.size())
        throw ProcedureError("липсва аргумент " + std::to_string(i + 1), ErrorKind::ArgumentCount);
}

} // namespace

double Args::number(std::size_t i) const
{
    need(m_values, i);
    if (!m_values[i]->isNumber())
        wrongArg(i, "число", *m_values[i]);
    return m_values[i]->asNumber();
}

const std::string& Args::text(std::size_t i) const
{
    need(m_values, i);
    if (!m_values[i]->isText())
        wrongArg(i, "текст", *m_values[i]);
    return m_values[i]->asText();
}

bool Args::logical(std::size_t i) const
{
    need(m_values, i);
    if (!m_values[i]->isLogical())
        wrongArg(i, "логическа стойност", *m_values[i]);
    return m_values[i]->asLogical();
}

const Date& Args::date(std::size_t i) const
{
    need(m_values, i);
    if (!m_values[i]->isDate())
        wrongArg(i, "дата", *m_values[i]);
    return m_values[i]->asDate();
}

} // namespace kb::expr
