#pragma once

// The byte layout of a DBF file: header, field descriptors, the database
// back-link area of the FoxPro layout, records. Internal to the table store.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbf/field_def.h"

namespace kb::dbf::Internal {

namespace HeaderOffset {
inline constexpr std::size_t Version = 0;
inline constexpr std::size_t UpdateYear = 1; // year - 1900
inline constexpr std::size_t UpdateMonth = 2;
inline constexpr std::size_t UpdateDay = 3;
inline constexpr std::size_t RecordCount = 4;  // uint32, little-endian
inline constexpr std::size_t HeaderLength = 8; // uint16: offset of the first record
inline constexpr std::size_t RecordLength = 10; // uint16: deletion flag included
inline constexpr std::size_t TableFlags = 28;
inline constexpr std::size_t CodePageMark = 29;
inline constexpr std::size_t Size = 32; // the field descriptors follow
} // namespace HeaderOffset

namespace DescriptorOffset {
inline constexpr std::size_t Name = 0; // 11 bytes, NUL-padded
inline constexpr std::size_t NameSize = 11;
inline constexpr std::size_t Type = 11;
inline constexpr std::size_t Displacement = 12; // uint32: the field's offset in the record
inline constexpr std::size_t Width = 16;
inline constexpr std::size_t Decimals = 17;
inline constexpr std::size_t Flags = 18;
inline constexpr std::size_t Size = 32;
} // namespace DescriptorOffset

namespace Version {
inline constexpr std::uint8_t FoxBase = 0x02;
inline constexpr std::uint8_t DBase3 = 0x03;
inline constexpr std::uint8_t Vfp = 0x30;
inline constexpr std::uint8_t VfpAutoIncrement = 0x31;
inline constexpr std::uint8_t VfpVarchar = 0x32;
inline constexpr std::uint8_t DBase3Memo = 0x83;
inline constexpr std::uint8_t FoxPro2Memo = 0xF5;
inline constexpr std::uint8_t FoxBaseMemo = 0xFB;
} // namespace Version

namespace TableFlag {
inline constexpr std::uint8_t HasIndex = 0x01;
inline constexpr std::uint8_t HasMemo = 0x02;
inline constexpr std::uint8_t IsDatabase = 0x04;
} // namespace TableFlag

namespace FieldFlag {
inline constexpr std::uint8_t System = 0x01; // hidden, e.g. _NullFlags
} // namespace FieldFlag

inline constexpr char DescriptorEnd = 0x0D;
inline constexpr char EndOfFile = 0x1A;
inline constexpr char LiveFlag = ' ';
inline constexpr char DeletedFlag = '*';
inline constexpr std::size_t BacklinkSize = 263;
inline constexpr std::size_t MaxFields = 255;
inline constexpr std::size_t MaxRecordLength = 65500;

// Byte-range locks far beyond any data, so they never cover a record.
namespace LockOffset {
inline constexpr std::uint64_t Open = std::uint64_t{1} << 62; // shared: a user has it open; exclusive: one user alone
inline constexpr std::uint64_t Header = Open + 1;            // appends and header writes
inline constexpr std::uint64_t FirstRecord = Open + 2;       // + record number - 1
} // namespace LockOffset

struct Column {
    FieldDef def;                // as stored: upper-case name
    char typeChar = 'C';         // the raw type letter
    std::uint32_t offset = 0;    // in the record, after the deletion flag
    std::uint8_t flags = 0;
    bool system = false;         // hidden from fields()
    std::array<std::uint8_t, DescriptorOffset::Size> raw{}; // the descriptor as read
};

// How a visible field is read and written, worked out once per layout so
// that the record loops dispatch on one byte and touch one small array.
enum class FieldKind : std::uint8_t {
    Text,    // C
    Number,  // N, F
    Date,    // D
    Logical, // L
    Other,   // the rest, by the column's type
};

struct FieldPlan {
    std::uint32_t offset = 0; // in the record
    std::uint16_t width = 0;
    std::uint8_t decimals = 0;
    FieldKind kind = FieldKind::Other;
    std::uint32_t column = 0; // index into Layout::columns
};

struct Layout {
    std::uint8_t version = Version::Vfp;
    std::uint8_t tableFlags = 0;
    std::uint8_t codePageMark = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 1;
    std::uint32_t recordCount = 0; // as the header said when read
    std::vector<Column> columns;   // every column, system ones too
    std::vector<FieldDef> fields;  // the visible columns
    std::vector<int> visible;      // fields()[i] is columns[visible[i]]
    std::vector<FieldPlan> plan;   // one per visible field, in the same order
    bool hasBacklinkArea = false;
    std::size_t backlinkOffset = 0;
    std::string backlink;          // raw bytes up to the first NUL

    bool hasMemoFields() const;
};

bool isKnownVersion(std::uint8_t version);
bool isFoxProLayout(std::uint8_t version); // descriptors followed by the back-link area

// Parses a whole header (`size` >= the header length). Throws DbfError naming
// `fileName` when the bytes are not a DBF header.
Layout parseHeader(const std::uint8_t* data, std::size_t size, const std::string& fileName);

// The header length stored in the first 32 bytes.
std::uint16_t headerLengthOf(const std::uint8_t* first32);

// A new layout from field definitions: offsets, record and header length.
// Throws DbfError (naming `fileName`) for a bad name, type, width or count.
Layout makeLayout(const std::vector<FieldDef>& fields, std::uint8_t version, std::uint8_t codePageMark,
                  const std::string& fileName);

// The header bytes of a layout, with `recordCount` and today's date.
std::vector<std::uint8_t> buildHeader(const Layout& layout, std::uint32_t recordCount);

// Header bytes 1..7: the update date and the record count.
std::array<std::uint8_t, 7> dateAndCount(std::uint32_t recordCount);

std::uint32_t readU32(const std::uint8_t* p);
void writeU32(std::uint8_t* p, std::uint32_t v);
std::uint16_t readU16(const std::uint8_t* p);
void writeU16(std::uint8_t* p, std::uint16_t v);

// "C(20)", "N(11,2)", "N(5)", "D", "L" ...
std::string describeField(const FieldDef& f);

} // namespace kb::dbf::Internal
