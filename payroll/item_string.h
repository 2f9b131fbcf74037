#pragma once

// The item data string: the packed form of a person's items of the month in
// zMesIzm and AllPerson.
//
//   VhodPera            the own codes, 3 characters each, accruals then deductions
//   PeraDatN + PeraDtN1 the stored fields of the accruals, 2 x 254 characters
//   PeraDatU + PeraDtU1 the same for the deductions
//
// Each stored field takes exactly its descriptor's width, in the order of its
// kind's field list, with no separators. The layout is only as good as the
// kinds and descriptors that read it, so this codec never guesses: a code
// without a kind, a field without a descriptor, a value that does not fit its
// width, more than 30 items or more than 508 characters on a side are errors
// with a message, never a cut or shifted string.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/line.h"

namespace kb::payroll {

inline constexpr int MaxItems = 30;           // VhodPera is C(90)
inline constexpr int SideFieldWidth = 254;    // each of the four field texts
inline constexpr int MaxSideChars = 2 * SideFieldWidth;

enum class Side { Accruals, Deductions };

// One stored field of a kind: a descriptor with the stored flag and no value
// expression.
struct StoredField {
    std::string code;   // ziKod
    char type = 'C';    // ziVid: 'N', 'D', 'C' or 'Q' (held as text)
    int width = 0;      // ziLen, in characters
    int decimals = 0;   // ziDec
    int column = 0;     // ziAkit, 5..19
};

// What the codec needs of one kind: its name and its stored fields in order.
struct KindLayout {
    std::string name;
    std::vector<StoredField> fields;
    // A field code of the kind's list that has no descriptor; the kind's
    // layout cannot be known then.
    std::string missingField;

    int storedWidth() const;
};

// The kind of an own code on one side, or nullptr when no kind has that code.
using LayoutLookup = std::function<const KindLayout*(Side, std::string_view code)>;

// The stored person-month fields of the item data string, as the table holds them.
struct StoredItems {
    int Broj_N = 0;
    int Broj_U = 0;
    std::string VhodPera;
    std::string PeraDatN, PeraDtN1, PeraDatU, PeraDtU1;

    friend bool operator==(const StoredItems&, const StoredItems&) = default;
};

struct Unpacked {
    std::vector<Line> Akn;
    std::vector<Line> Aku;
    int nPointN = 1; // next read position of each side, 1-based
    int nPointU = 1;
    std::string error; // empty on success; the message for the user otherwise
};

// Reads the lines: column 1 the code, column 2 the kind's name, the stored
// fields into their columns. Numbers of accruals are rounded to their
// decimals, those of deductions are not; a blank or non-numeric text reads as
// 0, eight blanks as the empty date, a text as it stands.
Unpacked unpackItems(const StoredItems& stored, const LayoutLookup& layout);
// The same into `into`, whose lines are made again in the room they have.
void unpackItems(const StoredItems& stored, const LayoutLookup& layout, Unpacked& into);

struct Packed {
    StoredItems stored;
    std::string error; // empty on success
};

// Writes the lines back; refuses (error set, nothing else meaningful) when a
// limit would be broken or a value does not fit its field.
Packed packItems(const std::vector<Line>& Akn, const std::vector<Line>& Aku, const LayoutLookup& layout);

// The check made before an item of kind `code` is added to a month holding
// these lines: empty when it fits, else the message.
std::string checkAddItem(const std::vector<Line>& Akn, const std::vector<Line>& Aku, Side side,
                         std::string_view code, const LayoutLookup& layout);

// The stored form of one value; nothing when it does not fit the field.
std::optional<std::string> encodeField(const StoredField& field, const data::Value& value);
// The value of one stored field's characters.
data::Value decodeField(const StoredField& field, std::string_view text, Side side);

// The number at the start of a text as xBase VAL reads it: leading blanks,
// a sign, digits and one decimal point; 0 when there is none.
double valNumber(std::string_view text);

} // namespace kb::payroll
