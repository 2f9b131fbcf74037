#pragma once

// Rows read in bulk without an allocation per row or value: each field is
// decoded into an 8-byte cell and each text into a shared buffer, read back
// as views. Table::readLiveRows() keeps every live row of a read that way
// (one block of cells and a few large blocks of text, whatever the size of
// the table); Table::forEachLiveRow() streams them through buffers reused
// row after row. Field indexes are those of Table::fields(), resolved once
// by the caller (Table::fieldIndex), not per row.

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dbf/field_def.h"
#include "platform/scalar.h"

namespace kb::dbf {

// Which accessor of a field answers: the type its values read as.
enum class CellKind : std::uint8_t {
    Null,    // a type read as no value
    Logical, // L
    Number,  // N, F, I, Y, B
    Text,    // C, M: UTF-8, trailing blanks kept
    Date,    // D, T
};

namespace Internal {

struct Cell {
    // A double; a date packed as packDate() does (0: the empty date); a bool;
    // or a text's offset from the row's text (low half) and length (high half).
    std::uint64_t bits = 0;

    static constexpr std::uint64_t packDate(int year, unsigned month, unsigned day)
    {
        return 1 | (std::uint64_t{static_cast<std::uint16_t>(year)} << 8) | (std::uint64_t{month} << 24) |
               (std::uint64_t{day} << 32);
    }

    double number() const
    {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    kb::Date date() const
    {
        if (bits == 0)
            return kb::Date();
        return kb::Date(std::chrono::year_month_day{std::chrono::year{static_cast<std::int16_t>(bits >> 8)},
                                                    std::chrono::month{static_cast<unsigned>((bits >> 24) & 0xFF)},
                                                    std::chrono::day{static_cast<unsigned>((bits >> 32) & 0xFF)}});
    }
    std::string_view text(const char* base) const
    {
        return {base + static_cast<std::uint32_t>(bits), static_cast<std::size_t>(bits >> 32)};
    }
    void setNumber(double d) { std::memcpy(&bits, &d, sizeof d); }
    void setDate(const kb::Date& d)
    {
        bits = d.isEmpty() ? 0
                           : packDate(static_cast<int>(d.ymd().year()), static_cast<unsigned>(d.ymd().month()),
                                      static_cast<unsigned>(d.ymd().day()));
    }
    void setText(std::uint32_t offset, std::uint32_t length) { bits = offset | (std::uint64_t{length} << 32); }
};

// Memory of a bulk read. Large blocks are mapped from the system and asked
// for huge pages, so that a fresh read of a big table takes a fault per
// 2 MiB rather than per 4 KiB, and pages never written cost nothing; small
// ones come from the heap. The bytes start undefined.
class Block {
public:
    Block() = default;
    explicit Block(std::size_t bytes);
    Block(Block&& other) noexcept { swap(other); }
    Block& operator=(Block&& other) noexcept
    {
        Block(std::move(other)).swap(*this);
        return *this;
    }
    ~Block();

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    void swap(Block& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_mapped, other.m_mapped);
    }

    char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

} // namespace Internal

// One row of a bulk read. Valid while what it came from lives: the Rows, or
// for a streamed row the callback it was given to.
class RowView {
public:
    RowView(std::uint32_t recno, const Internal::Cell* cells, const CellKind* kinds, std::size_t size,
            const char* text)
        : m_recno(recno), m_cells(cells), m_kinds(kinds), m_size(size), m_text(text)
    {
    }

    std::uint32_t recno() const { return m_recno; }
    std::size_t size() const { return m_size; }
    CellKind kind(std::size_t field) const { return m_kinds[field]; }

    // Each for a field of its kind; another kind gives nonsense, not an error.
    std::string_view text(std::size_t field) const { return m_cells[field].text(m_text); }
    double number(std::size_t field) const { return m_cells[field].number(); }
    kb::Date date(std::size_t field) const { return m_cells[field].date(); }
    bool logical(std::size_t field) const { return m_cells[field].bits != 0; }

    // The value as Table::read() gives it (text copied).
    kb::Scalar value(std::size_t field) const;

private:
    std::uint32_t m_recno;
    const Internal::Cell* m_cells;
    const CellKind* m_kinds;
    std::size_t m_size;
    const char* m_text;
};

// Every live row of one read, in record order.
class Rows {
public:
    Rows() = default;
    Rows(Rows&&) noexcept = default;
    Rows& operator=(Rows&&) noexcept = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The table's fields as the read found them; kinds()[i] is fields()[i]'s.
    const std::vector<FieldDef>& fields() const { return m_fields; }
    const std::vector<CellKind>& kinds() const { return m_kinds; }

    RowView operator[](std::size_t i) const
    {
        const RowMeta& r = meta()[i];
        return RowView(r.recno, cells() + i * m_kinds.size(), m_kinds.data(), m_kinds.size(), r.text);
    }

    class Iterator {
    public:
        Iterator(const Rows* rows, std::size_t i) : m_rows(rows), m_i(i) {}
        RowView operator*() const { return (*m_rows)[m_i]; }
        Iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        const Rows* m_rows;
        std::size_t m_i;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    friend class Table;
    struct RowMeta {
        const char* text = nullptr; // where the row's text offsets start
        std::uint32_t recno = 0;
    };

    const Internal::Cell* cells() const { return reinterpret_cast<const Internal::Cell*>(m_cells.data()); }
    const RowMeta* meta() const { return reinterpret_cast<const RowMeta*>(m_meta.data()); }

    std::vector<FieldDef> m_fields;
    std::vector<CellKind> m_kinds;
    std::size_t m_size = 0;
    Internal::Block m_cells; // size() * fields cells, row after row
    Internal::Block m_meta;  // size() RowMeta
    std::vector<Internal::Block> m_textBlocks;
};

} // namespace kb::dbf
