/*
 * Translates between the header bytes of a DBF table and a Layout, in both directions, and also
 * builds a Layout for a new table from field definitions. The parsing route and the creating route
 * fill the same column lists and finish by working out the same per-field plan, so record code
 * need not care where a Layout came from. Writing starts from the raw descriptor kept in each
 * column, so descriptor bytes that are not interpreted survive a rewrite. Nothing is shared
 * between calls, and unacceptable input ends in a DbfError that names the file.
 */
#include "platform/dbf/layout.h"

#include <cstring>

#include "platform/date.h"
#include "platform/dbf/dbf_error.h"
#include "platform/text.h"

namespace kb::dbf::Internal {

namespace {

// Does not return, so the code after each check in parseHeader can rely on the checked condition.
[[noreturn]] void notDbf(const std::string& fileName, const std::string& why)
{
    throw DbfError("Файлът " + fileName + " не е DBF таблица или е повреден (" + why + ").");
}

// Matches capital letters only. On false `out` is left as it was, and the caller has to choose a
// type itself.
bool typeFromChar(char c, FieldType& out)
{
    switch (c) {
    case 'C': out = FieldType::Character; return true;
    case 'N': out = FieldType::Numeric; return true;
    case 'F': out = FieldType::Float; return true;
    case 'D': out = FieldType::Date; return true;
    case 'L': out = FieldType::Logical; return true;
    case 'I': out = FieldType::Integer; return true;
    case 'Y': out = FieldType::Currency; return true;
    case 'T': out = FieldType::DateTime; return true;
    case 'M': out = FieldType::Memo; return true;
    case 'B': out = FieldType::Double; return true;
    default: return false;
    }
}

// The fixed width of a type, or 0 when the definition gives it.
int fixedWidth(FieldType t, bool foxLayout)
{
    switch (t) {
    case FieldType::Date: return 8;
    case FieldType::Logical: return 1;
    case FieldType::Integer: return 4;
    case FieldType::Currency:
    case FieldType::DateTime:
    case FieldType::Double: return 8;
    // A memo field stores a block reference: four binary bytes in the Visual FoxPro layouts, ten
    // characters in the others, version 0xF5 included.
    case FieldType::Memo: return foxLayout ? 4 : 10;
    default: return 0;
    }
}

// Compares plain ASCII ranges, so the locale has no say and Cyrillic bytes are refused. A digit is
// accepted anywhere but in first place.
bool validNameChar(char c, bool first)
{
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return first ? letter : letter || (c >= '0' && c <= '9');
}

// Needs `visible` and `columns` complete, offsets included. The plan is rebuilt from empty and
// keeps the order of `visible`, so entry i describes fields[i].
void planFields(Layout& l)
{
    l.plan.clear();
    for (int vi : l.visible) {
        const Column& c = l.columns[static_cast<std::size_t>(vi)];
        FieldPlan f;
        f.offset = c.offset;
        f.width = static_cast<std::uint16_t>(c.def.width);
        f.decimals = static_cast<std::uint8_t>(c.def.decimals);
        f.column = static_cast<std::uint32_t>(vi);
        switch (c.def.type) {
        case FieldType::Character: f.kind = FieldKind::Text; break;
        case FieldType::Numeric:
        case FieldType::Float: f.kind = FieldKind::Number; break;
        // parseHeader takes the width as stored, so a date field may be other than eight bytes
        // wide; such a field must not reach code that expects exactly eight digits.
        case FieldType::Date: f.kind = c.def.width == 8 ? FieldKind::Date : FieldKind::Other; break;
        case FieldType::Logical: f.kind = FieldKind::Logical; break;
        default: f.kind = FieldKind::Other; break;
        }
        l.plan.push_back(f);
    }
}

} // namespace

bool Layout::hasMemoFields() const
{
    for (const Column& c : columns)
        if (c.def.type == FieldType::Memo)
            return true;
    return false;
}

bool isKnownVersion(std::uint8_t v)
{
    switch (v) {
    case Version::FoxBase:
    case Version::DBase3:
    case Version::Vfp:
    case Version::VfpAutoIncrement:
    case Version::VfpVarchar:
    case Version::DBase3Memo:
    case Version::FoxPro2Memo:
    case Version::FoxBaseMemo: return true;
    default: return false;
    }
}

// Decides whether the descriptor flags byte is honoured, whether a back-link area exists, how wide
// a memo field is and whether the memo table flag is set. A version added here changes all four.
bool isFoxProLayout(std::uint8_t v)
{
    return v == Version::Vfp || v == Version::VfpAutoIncrement || v == Version::VfpVarchar;
}

std::uint32_t readU32(const std::uint8_t* p)
{
    // Each byte is widened before the shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int. Bytes 10 27 00 00 (hex) give 10000.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void writeU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint16_t readU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void writeU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Lets a caller learn from the fixed part how many bytes to fetch for parseHeader. The value is
// returned unchecked; parseHeader is what rejects a length below 33 or beyond the buffer.
std::uint16_t headerLengthOf(const std::uint8_t* first32)
{
    return readU16(first32 + HeaderOffset::HeaderLength);
}

Layout parseHeader(const std::uint8_t* data, std::size_t size, const std::string& fileName)
{
    // The smallest header that can be examined is the fixed 32 bytes plus the descriptor
    // terminator.
    if (size < HeaderOffset::Size + 1)
        notDbf(fileName, "късо заглавие");
    Layout l;
    l.version = data[HeaderOffset::Version];
    if (!isKnownVersion(l.version))
        notDbf(fileName, "непознат вид " + std::to_string(l.version));
    l.recordCount = readU32(data + HeaderOffset::RecordCount);
    l.headerLength = readU16(data + HeaderOffset::HeaderLength);
    l.recordLength = readU16(data + HeaderOffset::RecordLength);
    l.tableFlags = data[HeaderOffset::TableFlags];
    l.codePageMark = data[HeaderOffset::CodePageMark];
    // From here on every read is bounded by headerLength, which this check keeps within the
    // buffer. A record needs at least its one-byte deletion flag.
    if (l.headerLength > size || l.headerLength < HeaderOffset::Size + 1 || l.recordLength < 1)
        notDbf(fileName, "неправилна дължина на заглавието или записа");

    std::size_t pos = HeaderOffset::Size;
    // Byte 0 of a record is the deletion flag. Offsets are summed from the widths, and the
    // displacement stored in the descriptor is not consulted: C(20) followed by N(11,2) gives
    // offsets 1 and 21, ending at 32.
    std::uint32_t offset = 1;
    bool ended = false;
    while (pos < l.headerLength) {
        if (data[pos] == static_cast<std::uint8_t>(DescriptorEnd)) {
            ended = true;
            break;
        }
        // A descriptor cut off by the header's end leaves `ended` false, which is reported after
        // the loop.
        if (pos + DescriptorOffset::Size > l.headerLength)
            break;
        const std::uint8_t* d = data + pos;
        Column c;
        std::memcpy(c.raw.data(), d, DescriptorOffset::Size);
        std::size_t nameLen = 0;
        // A name that fills all 11 bytes has no NUL, so the scan is bounded by the field size as
        // well.
        while (nameLen < DescriptorOffset::NameSize && d[nameLen] != 0)
            ++nameLen;
        c.def.name.assign(reinterpret_cast<const char*>(d), nameLen);
        c.typeChar = static_cast<char>(d[DescriptorOffset::Type]);
        c.def.width = d[DescriptorOffset::Width];
        c.def.decimals = d[DescriptorOffset::Decimals];
        // Outside the FoxPro layouts this byte is not taken as flags, so no column there is
        // hidden.
        c.flags = isFoxProLayout(l.version) ? d[DescriptorOffset::Flags] : 0;
        c.system = (c.flags & FieldFlag::System) != 0;
        // An unknown type is fatal only in a visible column. A system column still has to be
        // counted, since its width shifts the fields after it; its original letter stays in `raw`
        // and is written back by buildHeader.
        if (!typeFromChar(c.typeChar, c.def.type)) {
            if (!c.system)
                throw DbfError("Таблицата " + fileName + " има поле " + c.def.name + " от неподдържан тип '" +
                               std::string(1, c.typeChar) + "'.");
            c.def.type = FieldType::Character; // kept as bytes, never shown
        }
        if (c.def.width < 1)
            notDbf(fileName, "поле " + c.def.name + " с нулева ширина");
        // N(10,255) and the like: the decimals leave no room for the point.
        if ((c.def.type == FieldType::Numeric || c.def.type == FieldType::Float) && c.def.decimals > 0 &&
            c.def.decimals >= c.def.width)
            notDbf(fileName, "полето " + c.def.name + " " + describeField(c.def) + " няма място за десетичната точка");
        c.offset = offset;
        offset += static_cast<std::uint32_t>(c.def.width);
        l.columns.push_back(std::move(c));
        pos += DescriptorOffset::Size;
    }
    // A header length that ends inside the descriptors would read the rows
    // from the wrong offset.
    if (!ended)
        notDbf(fileName, "липсва краят на описанието на полетата");
    if (l.columns.empty())
        notDbf(fileName, "няма полета");
    // Fields may fill less than the record; the header's record length still governs. The sum
    // cannot wrap, as a 16-bit header length allows only about two thousand descriptors of at most
    // 255 bytes each.
    if (offset > l.recordLength)
        notDbf(fileName, "полетата са по-широки от записа");

    // Hidden columns stay in `columns` with their offsets, while `visible` maps each public field
    // number to its real column.
    for (std::size_t i = 0; i < l.columns.size(); ++i) {
        if (!l.columns[i].system) {
            l.visible.push_back(static_cast<int>(i));
            l.fields.push_back(l.columns[i].def);
        }
    }
    planFields(l);

    // `pos` stands on the terminator. With two fields that is byte 96, so the area starts at 97
    // and the header must be at least 360 bytes long. A shorter header is accepted without a
    // back-link.
    if (isFoxProLayout(l.version) && ended && pos + 1 + BacklinkSize <= l.headerLength) {
        l.hasBacklinkArea = true;
        l.backlinkOffset = pos + 1;
        const char* b = reinterpret_cast<const char*>(data + l.backlinkOffset);
        std::size_t n = 0;
        while (n < BacklinkSize && b[n] != 0)
            ++n;
        l.backlink.assign(b, n);
    }
    return l;
}

// Column flags and table flags stay zero, so every field of a new layout is visible. The version
// is taken as given, without a check.
Layout makeLayout(const std::vector<FieldDef>& fields, std::uint8_t version, std::uint8_t codePageMark,
                  const std::string& fileName)
{
    const bool fox = isFoxProLayout(version);
    auto bad = [&](const std::string& what) {
        throw DbfError("Таблицата " + fileName + " не може да бъде създадена: " + what + ".");
    };
    if (fields.empty())
        bad("няма нито едно поле");
    if (fields.size() > MaxFields)
        bad("полетата са повече от " + std::to_string(MaxFields));

    Layout l;
    l.version = version;
    l.codePageMark = codePageMark;
    std::uint32_t offset = 1;
    for (const FieldDef& f : fields) {
        // Upper-casing comes before the duplicate check, so names differing only in the case of
        // Latin letters collide.
        const std::string name = text::toUpper(f.name);
        // Ten characters leave the eleventh byte of the descriptor's name as the closing NUL.
        if (name.empty() || name.size() > 10)
            bad("името на поле „" + f.name + "“ трябва да е от 1 до 10 знака");
        for (std::size_t i = 0; i < name.size(); ++i)
            if (!validNameChar(name[i], i == 0))
                bad("името на поле „" + f.name + "“ може да съдържа само латински букви, цифри и „_“");
        for (const Column& other : l.columns)
            if (other.def.name == name)
                bad("полето " + name + " се среща два пъти");

        Column c;
        c.def = f;
        c.def.name = name;
        c.typeChar = static_cast<char>(f.type);
        // A type with a fixed width overrides whatever width the caller gave. Double alone among
        // these keeps the caller's decimals.
        if (const int w = fixedWidth(f.type, fox)) {
            c.def.width = w;
            if (f.type != FieldType::Double)
                c.def.decimals = 0;
        }
        switch (f.type) {
        case FieldType::Character:
            c.def.decimals = 0;
            if (c.def.width < 1 || c.def.width > 254)
                bad("ширината на полето " + name + " трябва да е от 1 до 254");
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            if (c.def.width < 1 || c.def.width > 20)
                bad("ширината на полето " + name + " трябва да е от 1 до 20");
            // Decimals need two more places, for the point and one digit before it: N(11,2) passes
            // since 2 is not above 9, N(3,2) fails since 2 is above 1.
            if (c.def.decimals < 0 || c.def.decimals > 15 || (c.def.decimals > 0 && c.def.decimals > c.def.width - 2))
                bad("десетичните знаци на полето " + name + " не съответстват на ширината му");
            break;
        default: break;
        }
        c.offset = offset;
        offset += static_cast<std::uint32_t>(c.def.width);
        // Checked after each field, so the total is known to fit 16 bits when it is narrowed
        // below.
        if (offset > MaxRecordLength)
            bad("записът става по-дълъг от " + std::to_string(MaxRecordLength) + " байта");

        // `raw` starts zeroed, which supplies the NUL padding after the name.
        std::memcpy(c.raw.data(), name.data(), name.size());
        c.raw[DescriptorOffset::Type] = static_cast<std::uint8_t>(c.typeChar);
        c.raw[DescriptorOffset::Width] = static_cast<std::uint8_t>(c.def.width);
        c.raw[DescriptorOffset::Decimals] = static_cast<std::uint8_t>(c.def.decimals);
        l.fields.push_back(c.def);
        // The size before the push is the index the column is about to get. The definition is
        // copied to `fields` first, because the move below empties `c`.
        l.visible.push_back(static_cast<int>(l.columns.size()));
        l.columns.push_back(std::move(c));
    }
    l.recordLength = static_cast<std::uint16_t>(offset);
    planFields(l);
    l.hasBacklinkArea = fox;
    // Fixed part, descriptors, terminator, then the back-link area if any. Three fields in a
    // FoxPro layout give 32 + 96 + 1 + 263 = 392, with the back-link at 129.
    const std::size_t header = HeaderOffset::Size + DescriptorOffset::Size * l.columns.size() + 1 + (fox ? BacklinkSize : 0);
    l.headerLength = static_cast<std::uint16_t>(header);
    l.backlinkOffset = fox ? header - BacklinkSize : 0;
    return l;
}

// The date and the count are adjacent in the header, so one write of seven bytes can refresh both.
// The year is stored less 1900: 2024 becomes 124.
std::array<std::uint8_t, 7> dateAndCount(std::uint32_t recordCount)
{
    std::array<std::uint8_t, 7> b{};
    const Date today = Date::today();
    b[0] = static_cast<std::uint8_t>(today.year() - 1900);
    b[1] = static_cast<std::uint8_t>(today.month());
    b[2] = static_cast<std::uint8_t>(today.day());
    writeU32(b.data() + 3, recordCount);
    return b;
}

// The count comes from the argument; the layout's own recordCount is ignored, as it only tells
// what the header said when read.
std::vector<std::uint8_t> buildHeader(const Layout& l, std::uint32_t recordCount)
{
    // Fixed header bytes that Layout does not carry come out as zero.
    std::vector<std::uint8_t> h(l.headerLength, 0);
    h[HeaderOffset::Version] = l.version;
    const auto dc = dateAndCount(recordCount);
    std::memcpy(h.data() + HeaderOffset::UpdateYear, dc.data(), dc.size());
    writeU16(h.data() + HeaderOffset::HeaderLength, l.headerLength);
    writeU16(h.data() + HeaderOffset::RecordLength, l.recordLength);
    // The store keeps no index, so a rewritten table claims none.
    std::uint8_t flags = static_cast<std::uint8_t>(l.tableFlags & TableFlag::IsDatabase);
    // The memo flag is derived from the columns, not carried over from the old header.
    if (l.hasMemoFields() && isFoxProLayout(l.version))
        flags |= TableFlag::HasMemo;
    h[HeaderOffset::TableFlags] = flags;
    h[HeaderOffset::CodePageMark] = l.codePageMark;
    std::size_t pos = HeaderOffset::Size;
    for (const Column& c : l.columns) {
        std::array<std::uint8_t, DescriptorOffset::Size> d = c.raw;
        // The computed offset replaces the stored displacement, while the name, type letter and
        // flags come from `raw`.
        writeU32(d.data() + DescriptorOffset::Displacement, c.offset);
        d[DescriptorOffset::Width] = static_cast<std::uint8_t>(c.def.width);
        d[DescriptorOffset::Decimals] = static_cast<std::uint8_t>(c.def.decimals);
        std::memcpy(h.data() + pos, d.data(), d.size());
        pos += DescriptorOffset::Size;
    }
    h[pos] = static_cast<std::uint8_t>(DescriptorEnd);
    // A back-link shorter than its area keeps zeros behind it, so parseHeader finds its end again.
    if (l.hasBacklinkArea && l.backlinkOffset + BacklinkSize <= h.size())
        std::memcpy(h.data() + l.backlinkOffset, l.backlink.data(), std::min(l.backlink.size(), BacklinkSize));
    return h;
}

// Uses the enumerator's value as the type letter. Decimals appear only when above zero, and types
// other than C, N and F show no width.
std::string describeField(const FieldDef& f)
{
    const char t = static_cast<char>(f.type);
    switch (f.type) {
    case FieldType::Character: return std::string(1, t) + "(" + std::to_string(f.width) + ")";
    case FieldType::Numeric:
    case FieldType::Float:
        return std::string(1, t) + "(" + std::to_string(f.width) +
               (f.decimals > 0 ? "," + std::to_string(f.decimals) : std::string()) + ")";
    default: return std::string(1, t);
    }
}

} // namespace kb::dbf::Internal
