/*
 * Stores and looks up the names that expressions resolve: row fields, computation variables, and
 * bound objects and cursors. The setters and binders that take a string_view fold it first, while
 * the Folded calls and FieldMap::get expect a key folded already. Binding an object or a cursor
 * also renews the environment's stamp, which makes the evaluator resolve its remembered roots
 * again.
 */
#include "data/expr/environment.h"

#include "data/expr/object.h"

namespace kb::expr {

void FieldMap::set(std::string_view name, Value value)
{
    m_fields[foldName(name)] = std::move(value);
}

bool FieldMap::get(std::string_view upperName, Value& out) const
{
    const auto it = m_fields.find(std::string(upperName));
    if (it == m_fields.end())
        return false;
    out = it->second;
    return true;
}

void Computation::set(std::string_view name, Value value)
{
    setFolded(foldName(name), std::move(value));
}

const Value* Computation::find(std::string_view name) const
{
    return findFolded(foldName(name));
}

bool Computation::erase(std::string_view name)
{
    return eraseFolded(foldName(name));
}

const Value* Computation::findFolded(const std::string& folded) const
{
    const auto it = m_vars.find(folded);
    // Adding other variables leaves this pointer valid, since unordered_map keeps its elements in
    // place; erasing the variable or clearing the map ends it.
    return it == m_vars.end() ? nullptr : &it->second;
}

Value* Computation::findFolded(const std::string& folded)
{
    const auto it = m_vars.find(folded);
    return it == m_vars.end() ? nullptr : &it->second;
}

void Computation::setFolded(const std::string& folded, Value value)
{
    m_vars[folded] = std::move(value);
}

bool Computation::eraseFolded(const std::string& folded)
{
    return m_vars.erase(folded) > 0;
}

std::uint64_t Environment::nextStamp()
{
    // One counter serves every environment; the first stamp given is 1.
    static std::uint64_t counter = 0;
    return ++counter;
}

void Environment::bindObject(std::string_view name, Object* object)
{
    m_stamp = nextStamp();
    std::string key = foldName(name);
    for (auto& [k, o] : m_objects)
        if (k == key) {
            // A second binding of a name replaces the pointer; nullptr makes object() answer as if
            // the name were unbound.
            o = object;
            return;
        }
    m_objects.emplace_back(std::move(key), object);
}

void Environment::bindCursor(std::string_view name, const FieldSource* cursor)
{
    m_stamp = nextStamp();
    std::string key = foldName(name);
    for (auto& [k, c] : m_cursors)
        if (k == key) {
            c = cursor;
            return;
        }
    m_cursors.emplace_back(std::move(key), cursor);
}

Object* Environment::object(const std::string& folded) const
{
    for (const auto& [k, o] : m_objects)
        if (k == folded)
            return o;
    return nullptr;
}

const FieldSource* Environment::cursor(const std::string& folded) const
{
    for (const auto& [k, c] : m_cursors)
        if (k == folded)
            return c;
    return nullptr;
}

Date Environment::today() const
{
    return m_today.isEmpty() ? Date::today() : m_today;
}

} // namespace kb::expr
