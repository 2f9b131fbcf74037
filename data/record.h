#pragma once

// Rows of tables and working cursors. A Record is an ordered set of values
// over a field list that many rows share; a Cursor is a named vector of such
// rows. Queries are plain C++ over the rows (find, sort, loops); nothing here
// parses a query text. A row of a table read in bulk keeps to the read's
// cells and makes each Value the first time it is asked for.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/value.h"
#include "platform/dbf/field_def.h"
#include "platform/dbf/rows.h"

namespace kb::data {

// An unknown field name, a field list with a name twice, or a row of another
// field list. The message is the user's: "Няма поле zpEgnx".
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Internal {
// Field names are ASCII and compared without regard to ASCII case, as xBase does.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};
} // namespace Internal

// The field list of a table or cursor: immutable once made and shared by
// every row, so a row costs one vector of values.
class Fields {
public:
    // Throws FieldError when two fields have the same name in any case.
    explicit Fields(std::vector<kb::dbf::FieldDef> defs);

    std::size_t size() const { return m_defs.size(); }
    const kb::dbf::FieldDef& operator[](std::size_t i) const { return m_defs[i]; }
    const std::vector<kb::dbf::FieldDef>& defs() const { return m_defs; }

    // The index of the field, in any case; nothing when there is none.
    std::optional<std::size_t> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    // The index of the field; FieldError "Няма поле <name>" when there is none.
    std::size_t indexOf(std::string_view name) const;

    friend bool operator==(const Fields& a, const Fields& b) { return a.m_defs == b.m_defs; }

private:
    std::vector<kb::dbf::FieldDef> m_defs;
    std::unordered_map<std::string, std::size_t, Internal::NoCaseHash, Internal::NoCaseEqual> m_index;
};

using FieldsPtr = std::shared_ptr<const Fields>;

FieldsPtr makeFields(std::vector<kb::dbf::FieldDef> defs);

// A field of a bulk-read row as a Value, as Table::read() would give it.
inline Value valueAt(const kb::dbf::RowView& row, std::size_t field)
{
    switch (row.kind(field)) {
    case kb::dbf::CellKind::Text: return Value(row.text(field));
    case kb::dbf::CellKind::Number: return Value(row.number(field));
    case kb::dbf::CellKind::Date: return Value(row.date(field));
    case kb::dbf::CellKind::Logical: return Value(row.logical(field));
    case kb::dbf::CellKind::Null: break;
    }
    return Value();
}

// The value a blank field reads as: empty text, 0, the empty date, false.
Value blankValue(const kb::dbf::FieldDef& def);

// One row. Values are checked against their field's type when set: text for
// C and M, a number for N, F, I, Y and B, a date for D and T, a logical for L;
// null is accepted everywhere (.NULL.).
//
// A row of a bulk read (Record(fields, rows, row)) holds the read, shared
// with its copies, and makes a field's Value when it is first read; a
// reference to it stays valid as for any row. The first change makes every
// value and lets the read go. Being made on reading, one row is not to be
// read from two threads at once.
class Record {
public:
    // A row of blank values.
    explicit Record(FieldsPtr fields);
    // A row of the given values, one per field, each checked as by set().
    Record(FieldsPtr fields, std::vector<Value> values);
    // Row `row` of a bulk read whose fields are `fields`, in the same order.
    Record(FieldsPtr fields, std::shared_ptr<const kb::dbf::Rows> rows, std::size_t row);

    const Fields& fields() const { return *m_fields; }
    const FieldsPtr& fieldsPtr() const { return m_fields; }
    std::size_t size() const { return m_fields->size(); }

    const Value& operator[](std::string_view name) const { return value(m_fields->indexOf(name)); }
    const Value& get(std::string_view name) const { return (*this)[name]; }
    const Value& at(std::size_t i) const;
    bool has(std::string_view name) const { return m_fields->contains(name); }

    // FieldError for an unknown name, TypeError for a value of another type.
    void set(std::string_view name, Value v);
    void set(std::size_t i, Value v);

    const std::vector<Value>& values() const;

    // Same field list and equal values.
    friend bool operator==(const Record& a, const Record& b);

private:
    void check(std::size_t i, const Value& v) const;
    const Value& value(std::size_t i) const { return m_rows ? made(i) : m_values[i]; }
    // Field `i` of the bulk read, made on its first read.
    const Value& made(std::size_t i) const;
    // Every value made; the read let go.
    void makeAll() const;

    FieldsPtr m_fields;
    // While m_rows is set, a null here is a value not made yet.
    mutable std::vector<Value> m_values;
    mutable std::shared_ptr<const kb::dbf::Rows> m_rows;
    std::size_t m_row = 0;
};

// A named working cursor (`wzPerson`, `wzFish`, `crCnfg` ...): rows that share
// one field list, in the order the builder put them.
class Cursor {
public:
    Cursor(std::string name, FieldsPtr fields);

    const std::string& name() const { return m_name; }
    const Fields& fields() const { return *m_fields; }
    const FieldsPtr& fieldsPtr() const { return m_fields; }

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    Record& operator[](std::size_t i) { return m_rows[i]; }
    const Record& operator[](std::size_t i) const { return m_rows[i]; }
    Record& at(std::size_t i);
    const Record& at(std::size_t i) const;

    auto begin() { return m_rows.begin(); }
    auto end() { return m_rows.end(); }
    auto begin() const { return m_rows.begin(); }
    auto end() const { return m_rows.end(); }

    // Appends a blank row and returns it.
    Record& append();
    // Appends a row; FieldError when its field list differs from the cursor's.
    Record& append(Record row);
    void clear() { m_rows.clear(); }
    // Room for `n` rows, so that a cursor filled row by row moves none.
    void reserve(std::size_t n) { m_rows.reserve(n); }

    // The index of the first row for which the predicate holds.
    template <class Pred>
    std::optional<std::size_t> findIndex(Pred pred) const
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (std::invoke(pred, m_rows[i]))
                return i;
        return std::nullopt;
    }
    template <class Pred>
    Record* findFirst(Pred pred)
    {
        auto i = findIndex(pred);
        return i ? &m_rows[*i] : nullptr;
    }
    template <class Pred>
    const Record* findFirst(Pred pred) const
    {
        auto i = findIndex(pred);
        return i ? &m_rows[*i] : nullptr;
    }

    // Stable sort by the key that `key` gives for a row (anything with <);
    // rows with equal keys keep their order.
    template <class KeyFn>
    void sortBy(KeyFn key)
    {
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Record& a, const Record& b) {
            return std::invoke(key, a) < std::invoke(key, b);
        });
    }

private:
    std::string m_name;
    FieldsPtr m_fields;
    std::vector<Record> m_rows;
};

} // namespace kb::data
