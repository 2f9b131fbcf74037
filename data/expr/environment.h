#pragma once

// The names a stored expression can reach, as the caller of an evaluation
// binds them: objects (zFormc and, for entry controls, the dialog), named
// cursors (wzPerson), the current row for bare field names and the variables
// of the running computation. Nothing else is visible.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/value.h"
#include "platform/date.h"

namespace kb::expr {

using Value = data::Value;

class Object;

// The fields of one row: a named cursor's current row or the caller's
// current row for bare names.
class FieldSource {
public:
    virtual ~FieldSource() = default;
    // `upperName` is the field name in upper case. False when the row has no
    // such field.
    virtual bool get(std::string_view upperName, Value& out) const = 0;
};

// A row held as a map, for callers whose row is not a table's.
class FieldMap final : public FieldSource {
public:
    void set(std::string_view name, Value value);
    bool get(std::string_view upperName, Value& out) const override;

private:
    std::unordered_map<std::string, Value> m_fields; // upper-case names
};

// The variables of one running computation (a person's month, a report pass,
// an upgrade run): created by assignments to plain-name targets and by the
// caller's declarations, visible to every later expression evaluated with
// this object and to the procedures they call, gone with the object.
class Computation {
public:
    void set(std::string_view name, Value value);
    // nullptr when there is no such variable.
    const Value* find(std::string_view name) const;
    bool erase(std::string_view name);
    void clear() { m_vars.clear(); }
    std::size_t size() const { return m_vars.size(); }

    // The same with a name already folded by foldName().
    const Value* findFolded(const std::string& folded) const;
    Value* findFolded(const std::string& folded);
    void setFolded(const std::string& folded, Value value);
    bool eraseFolded(const std::string& folded);

private:
    std::unordered_map<std::string, Value> m_vars;
};

// Built by each caller for its evaluations; it holds pointers only (none owned),
// so it is cheap to build per pass and the bound objects must outlive it.
class Environment {
public:
    // An object reachable by name as the root of a path: "zFormc", "ThisForm".
    void bindObject(std::string_view name, Object* object);
    // A cursor whose current row's fields are reached as name.field.
    void bindCursor(std::string_view name, const FieldSource* cursor);
    // The row whose fields bare names read.
    void setCurrentRow(const FieldSource* row) { m_row = row; }
    void setComputation(Computation* computation) { m_computation = computation; }
    // The date DATE() gives; today's when not set.
    void setToday(Date today) { m_today = today; }

    Object* object(const std::string& folded) const;
    const FieldSource* cursor(const std::string& folded) const;
    // Changes with every binding of an object or a cursor, unique over all
    // environments, so parsed trees can keep what their root names resolved to.
    std::uint64_t stamp() const { return m_stamp; }
    const FieldSource* currentRow() const { return m_row; }
    Computation* computation() const { return m_computation; }
    Date today() const;

private:
    static std::uint64_t nextStamp();

    std::uint64_t m_stamp = nextStamp();
    std::vector<std::pair<std::string, Object*>> m_objects;
    std::vector<std::pair<std::string, const FieldSource*>> m_cursors;
    const FieldSource* m_row = nullptr;
    Computation* m_computation = nullptr;
    Date m_today;
};

} // namespace kb::expr
