/*
 * Resolves field names through a case-blind index, holds values to the type of their field, and
 * fills bulk-read rows on demand. A bulk Record begins with just the shared read and a row number;
 * reading a field goes through made(), while values() and set() use makeAll(), which fills the
 * remaining values and drops the read. From then on the Record works from m_values alone, like one
 * built from values. Cursor::append() admits a row only when its field list equals the cursor's.
 */
#include "data/record.h"

#include <cstdint>

namespace kb::data {

using kb::dbf::FieldDef;
using kb::dbf::FieldType;

namespace Internal {

namespace {
unsigned char asciiLower(unsigned char c)
{
    // Bytes outside A to Z, those of UTF-8 letters included, pass unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
} // namespace

std::size_t NoCaseHash::operator()(std::string_view s) const noexcept
{
    // FNV-1a over the lower-cased bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        // Folds exactly as NoCaseEqual does: names that compare equal must hash equal, or the map
        // would miss "NAME" when "Name" was stored.
        h ^= asciiLower(c);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace Internal

namespace {

[[noreturn]] void noField(std::string_view name)
{
    throw FieldError("Няма поле " + std::string(name));
}

ValueType typeOfField(FieldType t)
{
    switch (t) {
    case FieldType::Character:
    case FieldType::Memo:
        return ValueType::Text;
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::Double:
        return ValueType::Number;
    case FieldType::Date:
    case FieldType::DateTime:
        return ValueType::Date;
    case FieldType::Logical:
        return ValueType::Logical;
    }
    return ValueType::Null;
}

} // namespace

Fields::Fields(std::vector<FieldDef> defs) : m_defs(std::move(defs))
{
    m_index.reserve(m_defs.size());
    // The map compares without case, so "Code" after "CODE" fails to insert and is reported as a
    // repeat.
    for (std::size_t i = 0; i < m_defs.size(); ++i)
        if (!m_index.emplace(m_defs[i].name, i).second)
            throw FieldError("Повторено поле " + m_defs[i].name);
}

std::optional<std::size_t> Fields::find(std::string_view name) const
{
    auto it = m_index.find(name);
    if (it == m_index.end())
        return std::nullopt;
    return it->second;
}

std::size_t Fields::indexOf(std::string_view name) const
{
    auto it = m_index.find(name);
    if (it == m_index.end())
        noField(name);
    return it->second;
}

FieldsPtr makeFields(std::vector<FieldDef> defs)
{
    return std::make_shared<const Fields>(std::move(defs));
}

Value blankValue(const FieldDef& def)
{
    switch (typeOfField(def.type)) {
    case ValueType::Text: return Value(std::string());
    case ValueType::Number: return Value(0.0);
    case ValueType::Date: return Value(kb::Date());
    case ValueType::Logical: return Value(false);
    default: return Value();
    }
}

Record::Record(FieldsPtr fields) : m_fields(std::move(fields))
{
    m_values.reserve(m_fields->size());
    for (const auto& def : m_fields->defs())
        m_values.push_back(blankValue(def));
}

// Nothing is made or checked here; m_values stays empty until the first read.
Record::Record(FieldsPtr fields, std::shared_ptr<const kb::dbf::Rows> rows, std::size_t row)
    : m_fields(std::move(fields)), m_rows(std::move(rows)), m_row(row)
{
}

Record::Record(FieldsPtr fields, std::vector<Value> values)
    : m_fields(std::move(fields)), m_values(std::move(values))
{
    if (m_values.size() != m_fields->size())
        throw FieldError("Броят на стойностите (" + std::to_string(m_values.size()) +
                         ") не отговаря на броя на полетата (" + std::to_string(m_fields->size()) + ")");
    for (std::size_t i = 0; i < m_values.size(); ++i)
        check(i, m_values[i]);
}

const Value& Record::at(std::size_t i) const
{
    // Messages count fields from 1: index 5 in a row of five is reported as number 6.
    if (i >= size())
        throw FieldError("Няма поле номер " + std::to_string(i + 1));
    return value(i);
}

const Value& Record::made(std::size_t i) const
{
    // Sized once to the full field count, so making further values never moves those already
    // handed out by reference.
    if (m_values.empty())
        m_values.resize(m_fields->size());
    Value& v = m_values[i];
    // Null doubles as "not made yet". A cell that is really null is therefore looked up again on
    // each read, and comes out null again.
    if (v.isNull())
        v = valueAt((*m_rows)[m_row], i);
    return v;
}

void Record::makeAll() const
{
    if (!m_rows)
        return;
    for (std::size_t i = 0; i < size(); ++i)
        made(i);
    // Dropped only after the loop, since made() reads through m_rows. With m_rows empty, a null in
    // m_values is a real null.
    m_rows.reset();
}

const std::vector<Value>& Record::values() const
{
    makeAll();
    return m_values;
}

void Record::check(std::size_t i, const Value& v) const
{
    if (v.isNull())
        return;
    const FieldDef& def = (*m_fields)[i];
    const ValueType want = typeOfField(def.type);
    if (v.type() != want)
        throw TypeError("Поле " + def.name + ": очаква се " + std::string(typeName(want)) +
                        ", а стойността е " + std::string(typeName(v.type())));
}

void Record::set(std::string_view name, Value v)
{
    set(m_fields->indexOf(name), std::move(v));
}

void Record::set(std::size_t i, Value v)
{
    if (i >= size())
        throw FieldError("Няма поле номер " + std::to_string(i + 1));
    // Checked before makeAll(), so a refused value leaves the row as it was, still tied to its
    // read.
    check(i, v);
    // Must come before the store: with m_rows still set, a null stored here would count as not
    // made, and the next read would bring back the table's old value.
    makeAll();
    m_values[i] = std::move(v);
}

bool operator==(const Record& a, const Record& b)
{
    // Rows sharing one list are settled by the pointer; separate lists are compared by content.
    // Values are made only when the lists agree.
    const bool sameFields = a.m_fields == b.m_fields || *a.m_fields == *b.m_fields;
    return sameFields && a.values() == b.values();
}

Cursor::Cursor(std::string name, FieldsPtr fields) : m_name(std::move(name)), m_fields(std::move(fields)) {}

Record& Cursor::at(std::size_t i)
{
    if (i >= m_rows.size())
        throw std::out_of_range(m_name + ": няма ред " + std::to_string(i + 1));
    return m_rows[i];
}

const Record& Cursor::at(std::size_t i) const
{
    if (i >= m_rows.size())
        throw std::out_of_range(m_name + ": няма ред " + std::to_string(i + 1));
    return m_rows[i];
}

Record& Cursor::append()
{
    // Growing the vector may move the rows, so references from earlier calls hold only within
    // reserved room.
    return m_rows.emplace_back(m_fields);
}

Record& Cursor::append(Record row)
{
    if (row.fieldsPtr() != m_fields && !(row.fields() == *m_fields))
        throw FieldError(m_name + ": редът е с други полета");
    return m_rows.emplace_back(std::move(row));
}

} // namespace kb::data
