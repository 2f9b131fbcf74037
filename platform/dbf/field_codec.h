#pragma once

// One field's bytes to a value and back. Reading follows xBase: a blank
// number is 0, a blank date the empty date, a blank logical .F., text keeps
// its trailing blanks. Writing refuses, before any byte is written, a value
// of the wrong type, a number that does not fit N(w,d), a text longer than
// the field and a character the code page lacks. Internal to the table store.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbf/code_page.h"
#include "platform/dbf/dbf_error.h"
#include "platform/dbf/layout.h"
#include "platform/dbf/rows.h"
#include "platform/scalar.h"

namespace kb::dbf::Internal {

class MemoSource {
public:
    virtual ~MemoSource() = default;
    // `field`: the memo field being read, for messages.
    virtual std::string memo(std::uint32_t block, const Column& field) = 0;
};

kb::Scalar decodeField(const Column& c, const char* bytes, const CodePage& cp, MemoSource& memos);
// The same into `slot`, reusing the string it may hold.
void decodeFieldInto(const Column& c, const char* bytes, const CodePage& cp, MemoSource& memos, kb::Scalar& slot);
// Every visible field of a record into `out` (resized to fit), reusing its
// strings. The record is followed by CodePage::ReadSlack readable bytes.
void decodeRecordInto(const Layout& layout, const char* rec, const CodePage& cp, MemoSource& memos,
                      std::vector<kb::Scalar>& out);
// Only the visible fields numbered in `fields`, in that order.
void decodeFieldsInto(const Layout& layout, const std::vector<int>& fields, const char* rec, const CodePage& cp,
                      MemoSource& memos, std::vector<kb::Scalar>& out);

// Where a bulk read puts a row's text (rows.h): `capacity` bytes at `base`.
// grow() moves the `used` bytes of the row written so far to a place with
// room for `more` after them, and sets base and capacity.
class TextRoom {
public:
    char* base = nullptr;
    std::size_t capacity = 0;
    void ensure(std::size_t used, std::size_t more)
    {
        if (used + more > capacity)
            grow(used, more);
    }

protected:
    ~TextRoom() = default;
    virtual void grow(std::size_t used, std::size_t more) = 0;
};

CellKind cellKindOf(FieldType t);

// How an N(w,d) field of at most 16 bytes is read in one pass over its
// bytes: the masks of its parts and the weights of its digit places.
struct NumberPlan {
    explicit NumberPlan(std::size_t width = 0, int decimals = 0);

    bool whole = false; // read this way; otherwise a digit at a time
    std::uint8_t point = 0;
    std::uint16_t intMask = 0;   // the integer part's bytes
    std::uint16_t fracMask = 0;  // the decimals' bytes
    int decimals = 0;
    double divisor = 1;
    // The digit of byte i counts 10^e(i): each four bytes weighted within
    // the four (the even bytes' weights and the odd ones'), the fours by
    // their power of ten.
    alignas(16) std::int16_t evenWeights[8] = {};
    alignas(16) std::int16_t oddWeights[8] = {};
    alignas(16) double quadScales[4] = {};
};

// parseNumber(p, n, decimals) by the plan of N(n, decimals); `p` is
// followed by CodePage::ReadSlack readable bytes.
double parseNumber(const NumberPlan& plan, const char* p, std::size_t n);
// The same for the field at `offset` of each of the `count` records, into
// cells[0], cells[stride], ...: the plan held for the whole run.
void parseNumbers(const NumberPlan& plan, const char* const* recs, std::size_t count, std::size_t offset,
                  std::size_t n, Cell* cells, std::size_t stride);

// Every visible field of a record into cells, by a plan made once per
// layout (a read of many records makes one).
class CellDecoder {
public:
    CellDecoder(const Layout& layout, const CodePage& cp);

    // The fields of `rec` into `cells` (one per field), its text written
    // into `room` from its base; returns the bytes of text used. The record
    // is followed by CodePage::ReadSlack readable bytes. `scratch` holds the
    // fields of rare types on their way to a cell.
    std::size_t decode(const char* rec, MemoSource& memos, Cell* cells, TextRoom& room, kb::Scalar& scratch) const;

    // Every field is of the four common kinds, so that decoding cannot fail.
    bool batchable() const { return m_batchable; }
    // For a batchable layout: the records `recs[0..count)` into cells (a
    // row of one per field for each), a field at a time across the rows,
    // the text of all at `text` (room for count * batchTextRoom() +
    // CodePage::ColumnSlack bytes);
    // returns the bytes of text used.
    std::size_t decodeBatch(const char* const* recs, std::size_t count, Cell* cells, char* text) const;
    std::size_t batchTextRoom() const { return m_textRoom; }

private:
    const Layout& m_layout;
    const CodePage& m_cp;
    std::vector<NumberPlan> m_numbers; // one per field, used by the numbers
    bool m_batchable = true;
    std::size_t m_textRoom = 0; // the room a record's text fields take at most
};

// Numeric text no writer leaves and only a damaged file holds: a word the C
// library reads as infinity or NaN ("inf", "-nan") or a number past the range
// of a double ("1e400"). Thrown by the number readers below; the table
// names the field and the record (Table::Impl::damagedAt).
class DamagedNumber : public DbfError {
public:
    explicit DamagedNumber(std::string text)
        : DbfError("стойността „" + text + "“ не е число"), m_text(std::move(text))
    {
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// xBase numeric text ("  -12.50", blanks) to a number. Only a decimal number
// between blanks and NULs reads as one: a sign, digits with perhaps a point,
// perhaps an exponent. The asterisks of an overflow, a number with something
// after it and other garbage are 0, as unreadable numeric text is in xBase;
// the words of infinity and NaN and a number past a double's range throw
// DamagedNumber. The result is always finite.
double parseNumber(const char* p, std::size_t n);
// The same for a field of N(n, decimals), faster for the form writers
// leave in it (right-aligned, the point in its place).
double parseNumber(const char* p, std::size_t n, int decimals);

// For messages: where the value was going. Composed only when a value is
// refused, so that bulk writes pay nothing for it.
struct EncodeContext {
    const std::string& fileName;
    std::uint32_t recno = 0;     // the record written over, when there is one
    std::size_t appendedRow = 0; // 1-based row of a bulk append, when there are several
    std::string where() const;   // ", запис 5" / ", ред 3 от добавяните" / ""
};

// Writes `c.def.width` bytes at `out`. Null writes the field's blank form.
void encodeField(const Column& c, const kb::Scalar& v, const CodePage& cp, char* out, const EncodeContext& ctx);

// A whole record (deletion flag: live) of as many values as visible fields.
void encodeRecordInto(const Layout& layout, const std::vector<kb::Scalar>& values, const CodePage& cp, char* out,
                      const EncodeContext& ctx);

// The same over a copy of the record that encodeRecordInto makes of null
// values: null fields keep that blank form, the others are written over
// it. The same bytes and the same refusals, a good deal faster.
void encodeRecordOverBlank(const Layout& layout, const std::vector<kb::Scalar>& values, const CodePage& cp,
                           char* out, const EncodeContext& ctx);

// The value as N(width, decimals) text, right-aligned, or false when it does
// not fit. The same text as kb::formatFixed gives, without its allocation.
bool formatNumber(double value, int width, int decimals, char* out);

// A value as a message shows it: "12.5", "„текст“", "01.02.2024", ".T.".
std::string describeValue(const kb::Scalar& v);

} // namespace kb::dbf::Internal
