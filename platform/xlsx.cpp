/*
 * Reads an xlsx archive into memory, lets callers query and change its sheets, and writes it back
 * through a temporary file. Opening keeps the parts as bytes and parses the workbook, its
 * relations and the content types; a sheet is parsed on first access, its cells, rows, merges and
 * columns moved into containers while the rest stays an XML tree. Edits change that model and set
 * a modified flag, and saving turns modified sheets back into bytes before zipping. Formula text
 * goes through a small scanner that finds A1 references and lets a callback replace them.
 */
#include "platform/xlsx.h"

#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/process.h"
#include "platform/text.h"

namespace kb::xlsx {

namespace Internal {

// One cell as the file stores it; Sheet::value interprets it. Code that replaces the content must
// reset t, v, f and fAttrs together, since serializeSheet writes whichever of them are filled: a
// leftover f would turn a number back into a formula.
struct CellRec {
    int style = 0;
    std::string t; // as stored: "", "n", "s", "str", "b", "e", "inlineStr"
    std::string v; // the value text (shared-string index for "s", the text itself for "inlineStr")
    std::string f; // formula
    std::vector<std::pair<std::string, std::string>> fAttrs;
    // Tells an explicit style 0 from an absent attribute, so a cell is written back the way it was
    // read.
    bool hasStyle = false;
};

// Covers columns min to max inclusive, counted from one. setColumnWidth splits records so that the
// column it sets gets one of its own.
struct ColRec {
    int min = 0, max = 0;
    std::vector<std::pair<std::string, std::string>> attrs; // without min, max
};

// Before loadSheet runs, original holds the sheet. Afterwards the content is split: cells, rows,
// merges and cols carry the data, and doc keeps the remaining elements around an emptied
// sheetData. Code that touches doc or the four containers must load the sheet first, which
// Sheet::data does.
struct SheetData {
    std::string name, rId, part;
    std::string original; // the part's bytes as read
    // modified decides whether save serializes the sheet. An edit that leaves it false does not
    // reach the file, because save then reuses the entry's old bytes.
    bool loaded = false, modified = false;
    pugi::xml_document doc;
    // Keyed by row, then column, both counted from one. serializeSheet and lastRow depend on this
    // order.
    std::map<std::pair<int, int>, CellRec> cells;
    std::map<int, std::vector<std::pair<std::string, std::string>>> rows; // row attributes
    std::vector<Range> merges;
    std::vector<ColRec> cols;
};

// An unpacked part of the archive. Parts that no method here edits are written back with the bytes
// they were read with.
struct Entry {
    std::string name, bytes;
};

// sheets runs parallel to the sheet elements inside workbook: the same position means the same
// sheet, so addSheet and deleteSheet must change both at the same index.
struct WorkbookData {
    std::filesystem::path path;
    std::vector<Entry> entries;
    pugi::xml_document workbook, rels, types, styles;
    bool stylesLoaded = false, stylesModified = false;
    std::vector<std::string> shared;
    std::vector<std::unique_ptr<SheetData>> sheets;
    // Maps a base style and a Format key to the cellXfs index made for them, such as "3#b1z12" for
    // bold 12 point on style 3. The indexes stay valid because styles are appended, not removed or
    // renumbered.
    std::map<std::string, int> styleCache;
    std::string rPrefix = "r";

    // A linear search by exact name. The pointer goes stale once entries grows or shrinks, so it
    // is meant for use on the spot.
    Entry* entry(std::string_view name)
    {
        for (Entry& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }
};

} // namespace Internal

using Internal::CellRec;
using Internal::SheetData;
using Internal::WorkbookData;

namespace {

constexpr const char* MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* WorksheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* WorksheetContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// The order of a worksheet's children, as the schema wants them.
const std::vector<std::string_view>& worksheetOrder()
{
    // worksheetChild places a new element by its position in this list. A name that is not listed
    // would end up behind the last listed child.
    static const std::vector<std::string_view> order = {
        "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
        "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
        "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
        "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
        "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "picture",
        "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};
    return order;
}

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what)
{
    throw XlsxError("Работната книга " + file.filename().string() + ": " + what);
}

// Strips a namespace prefix, so "x:row" and "row" both give "row" and lookups work whether or not
// the writer prefixed its elements.
std::string localName(const char* name)
{
    std::string_view n(name);
    const std::size_t colon = n.find(':');
    return std::string(colon == std::string_view::npos ? n : n.substr(colon + 1));
}

// Returns the first match or a null node. pugixml lets a null node be queried, giving empty
// attributes and children, which is why lookups here are chained without checks.
pugi::xml_node child(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node c : parent.children())
        if (localName(c.name()) == local)
            return c;
    return {};
}

// The child of a worksheet, made in its place when missing.
pugi::xml_node worksheetChild(pugi::xml_node ws, std::string_view local)
{
    if (pugi::xml_node c = child(ws, local))
        return c;
    const auto& order = worksheetOrder();
    const auto at = std::find(order.begin(), order.end(), local);
    // after ends up as the last child that ranks before the wanted one. With sheetData and
    // pageMargins present, a new mergeCells goes between them. Children with unlisted names are
    // passed over, and when nothing ranks earlier the element becomes the first child.
    pugi::xml_node after;
    for (pugi::xml_node c : ws.children()) {
        const auto pos = std::find(order.begin(), order.end(), localName(c.name()));
        if (pos != order.end() && pos < at)
            after = c;
    }
    return after ? ws.insert_child_after(std::string(local).c_str(), after)
                 : ws.prepend_child(std::string(local).c_str());
}

void parse(pugi::xml_document& doc, const std::string& bytes, const std::filesystem::path& file, std::string_view part)
{
    // parse_declaration keeps the XML declaration in the tree, so serialize writes it back.
    // parse_ws_pcdata_single keeps text made of blanks when it is an element's sole content;
    // without it a string of one space would be read as empty.
    const pugi::xml_parse_result ok =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
    if (!ok)
        fail(file, "частта " + std::string(part) + " не може да бъде прочетена (" + ok.description() + ")");
}

std::string serialize(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

std::string numberText(double v)
{
    // Whole numbers below 1e15 are held exactly by a double, so they are printed in full, without
    // exponent or decimals: 1200000 gives "1200000".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    char buf[32];
    // Takes the shortest of 15 to 17 significant digits that reads back as the same double. 0.1 is
    // done at 15, while the sum 0.1 + 0.2 needs 17 and gives 0.30000000000000004. Seventeen digits
    // are enough for a finite double, so the last round needs no further check.
    for (int p = 15; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

// Joins plain text and the text of rich runs: runs "ab" and "cd" give "abcd", their formatting
// dropped. Other children, such as phonetic hints, add nothing.
std::string siText(pugi::xml_node si)
{
    std::string out;
    for (pugi::xml_node c : si.children()) {
        const std::string n = localName(c.name());
        if (n == "t")
            out += c.text().get();
        else if (n == "r")
            out += child(c, "t").text().get();
    }
    return out;
}

std::string partPath(std::string_view target)
{
    // Targets of the workbook's relations are relative to xl/ unless absolute.
    if (!target.empty() && target[0] == '/')
        return std::string(target.substr(1));
    // The result has to match the entry names, which start without a slash:
    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both lead to
    // "xl/worksheets/sheet1.xml".
    return "xl/" + std::string(target);
}

std::string rangeText(const Range& r)
{
    return cellName(r.row1, r.col1) + (r.row1 == r.row2 && r.col1 == r.col2 ? "" : ":" + cellName(r.row2, r.col2));
}

// Accepts "B2" and "B2:D5"; a lone cell fills both corners. On false r may already hold the first
// corner, so the caller has to drop it. Corners are taken in the order written and not swapped.
bool parseRange(std::string_view s, Range& r)
{
    const std::size_t colon = s.find(':');
    if (!parseCell(s.substr(0, colon), r.row1, r.col1))
        return false;
    if (colon == std::string_view::npos) {
        r.row2 = r.row1;
        r.col2 = r.col1;
        return true;
    }
    return parseCell(s.substr(colon + 1), r.row2, r.col2);
}

std::size_t utf8Length(std::string_view s)
{
    // Counts the bytes that do not continue a UTF-8 sequence, that is, those not of the form
    // 10xxxxxx. A two-byte Cyrillic letter counts once, so "Лист" is 8 bytes and 4 characters.
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

// --- addresses ----------------------------------------------------------------

std::string escapeXml(std::string_view s)
{
    // Serves element text and double-quoted attribute values alike, hence the quote. A carriage
    // return becomes a character reference because XML parsers turn a bare one into a line feed.
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}


// Column letters have no zero digit, so one is taken off before each division by 26. For 28, 27 %
// 26 = 1 gives B and 27 / 26 = 1 gives A, so "AB"; 26 gives "Z" and stops. Zero or a negative
// column gives an empty string.
std::string columnName(int col)
{
    std::string s;
    while (col > 0) {
        const int m = (col - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + m));
        col = (col - 1) / 26;
    }
    return s;
}

std::string cellName(int row, int col)
{
    return columnName(col) + std::to_string(row);
}

// Reads letters and digits with an optional $ before either: "$AB$12" gives column 1 * 26 + 2 = 28
// and row 12. row and col are written on success alone; loadSheet relies on that to keep its
// counted position when an address cannot be read.
bool parseCell(std::string_view ref, int& row, int& col)
{
    std::size_t i = 0;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    int c = 0;
    const std::size_t letters = i;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        ++i;
    }
    if (i == letters || i - letters > 3)
        return false;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    int r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // The number must reach the end of the text and be positive, so "A0", "A-1" and "B2x" are
    // refused.
    if (ec != std::errc() || end != ref.data() + ref.size() || r <= 0)
        return false;
    row = r;
    col = c;
    return true;
}

// --- formats ------------------------------------------------------------------

bool Format::empty() const
{
    // Asks whether fields are set, not whether they are true: bold set to false is a request to
    // take bold off and so is not empty.
    return !bold && !size && !numFmt && !rotation && !wrap && !hAlign && !vAlign && !border && !fill && !noFill;
}

// Equal formats give equal keys. Each field starts with its own letter, unset ones are left out,
// and a text ends in a bar so that it does not run into the next field; bold with size 12 gives
// "b1z12". A field added to Format must be added here too, or derivedStyle would return a cached
// style made for a different format.
std::string Format::key() const
{
    // Built by hand: the filler asks for it once per formatted cell.
    std::string k;
    k.reserve(32);
    auto flag = [&](char tag, const std::optional<bool>& o) {
        if (o) {
            k += tag;
            k += *o ? '1' : '0';
        }
    };
    auto textPart = [&](char tag, const std::optional<std::string>& o) {
        if (o) {
            k += tag;
            k += *o;
            k += '|';
        }
    };
    flag('b', bold);
    if (size) {
        k += 'z';
        k += numberText(*size);
    }
    textPart('n', numFmt);
    if (rotation) {
        k += 'r';
        k += std::to_string(*rotation);
    }
    flag('w', wrap);
    textPart('h', hAlign);
    textPart('v', vAlign);
    flag('o', border);
    if (fill) {
        k += 'f';
        k += std::to_string(*fill);
    }
    flag('x', noFill);
    return k;
}

// The index counts from one: 3 reads palette[2], 0xFF0000. An index outside 1 to 56 gives white.
std::uint32_t paletteColour(int index)
{
    static const std::uint32_t palette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
        0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
        0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
        0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
        0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    return index >= 1 && index <= 56 ? palette[index - 1] : 0xFFFFFF;
}

// --- styles -------------------------------------------------------------------

namespace {

// The styles part is parsed on first use, so a workbook whose formats nobody touches keeps that
// part's bytes. Later calls return the same tree; changes made in it reach the file once
// stylesModified is set.
pugi::xml_node stylesRoot(WorkbookData& d)
{
    if (!d.stylesLoaded) {
        d.stylesLoaded = true;
        if (Internal::Entry* e = d.entry("xl/styles.xml"))
            parse(d.styles, e->bytes, d.path, "xl/styles.xml");
        else
            fail(d.path, "липсват стиловете (xl/styles.xml)");
    }
    return d.styles.document_element();
}

// For callers that are about to write, because a missing list is created. Queries such as
// fillColour use child instead and leave the tree as it is.
pugi::xml_node styleList(pugi::xml_node root, std::string_view name)
{
    pugi::xml_node list = child(root, name);
    if (!list) {
        // numFmts stands first; the others exist in every styles part we accept.
        list = name == "numFmts" ? root.prepend_child("numFmts") : root.append_child(std::string(name).c_str());
    }
    return list;
}

// Returns the position of the new element counted from zero, which is the id by which other style
// records refer to it: with 12 elements present the copy gets 12 and count becomes 13. Elements
// are counted afresh, so a wrong count attribute in the file does not shift the id.
int appendTo(pugi::xml_node list, pugi::xml_node item)
{
    int n = 0;
    for (pugi::xml_node c : list.children())
        n += c.type() == pugi::node_element;
    list.append_copy(item);
    if (list.attribute("count"))
        list.attribute("count").set_value(n + 1);
    else
        list.append_attribute("count") = n + 1;
    return n;
}

// Counts element nodes, as appendTo does, so an index from there fits here even with comments
// between the elements. An index out of range gives a null node.
pugi::xml_node nth(pugi::xml_node list, int index)
{
    int i = 0;
    for (pugi::xml_node c : list.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (i++ == index)
            return c;
    }
    return {};
}

// An existing attribute is overwritten, since appending a second one of the same name would make
// the XML ill-formed.
void setAttr(pugi::xml_node n, const char* name, const std::string& value)
{
    if (pugi::xml_attribute a = n.attribute(name))
        a.set_value(value.c_str());
    else
        n.append_attribute(name) = value.c_str();
}

int numFmtId(pugi::xml_node root, const std::string& code)
{
    static const std::map<std::string, int> builtin = {{"General", 0}, {"0", 1}, {"0.00", 2}, {"#,##0", 3},
                                                      {"#,##0.00", 4}, {"0%", 9}, {"0.00%", 10}, {"@", 49}};
    if (const auto b = builtin.find(code); b != builtin.end())
        return b->second;
    pugi::xml_node list = styleList(root, "numFmts");
    // Ids below 164 belong to built-in formats, so the search for the highest id starts at 163. An
    // empty list gives 164 to the new format; one with 164 and 170 gives 171.
    int top = 163;
    for (pugi::xml_node f : list.children("numFmt")) {
        if (f.attribute("formatCode").value() == code)
            return f.attribute("numFmtId").as_int();
        top = std::max(top, f.attribute("numFmtId").as_int());
    }
    pugi::xml_document tmp;
    pugi::xml_node f = tmp.append_child("numFmt");
    f.append_attribute("numFmtId") = top + 1;
    f.append_attribute("formatCode") = code.c_str();
    appendTo(list, f);
    return top + 1;
}

// Puts an opaque alpha byte in front: 0xFFCC00 becomes "FFFFCC00".
std::string argb(std::uint32_t rgb)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "FF%06X", rgb & 0xFFFFFF);
    return buf;
}

// Appends a copy of style base with the set fields of f applied and returns its index. The base
// record stays as it is, since other cells may use it; changed fonts, fills and borders are
// likewise new entries. The result is again a plain style index, so formats add up: bold first and
// a fill later gives a style with both.
int derivedStyle(WorkbookData& d, int base, const Format& f)
{
    const std::string key = std::to_string(base) + "#" + f.key();
    // Without the cache, giving a thousand cells the same look would append a thousand identical
    // records.
    if (const auto c = d.styleCache.find(key); c != d.styleCache.end())
        return c->second;
    pugi::xml_node root = stylesRoot(d);
    pugi::xml_node xfs = styleList(root, "cellXfs");
    pugi::xml_document tmp;
    // A base that the list does not hold falls back to style 0, and an empty list to a bare record
    // with zero ids. The copy lives in tmp while it is edited; appendTo copies it into the list at
    // the end.
    pugi::xml_node xf = tmp.append_copy(nth(xfs, base) ? nth(xfs, base) : nth(xfs, 0));
    if (!xf) {
        xf = tmp.append_child("xf");
        for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
            xf.append_attribute(a) = 0;
    }
    if (f.bold || f.size) {
        pugi::xml_node fonts = styleList(root, "fonts");
        pugi::xml_document ft;
        // The cell's present font is the starting point, so its name and colour survive a change
        // of bold or size.
        pugi::xml_node font = nth(fonts, xf.attribute("fontId").as_int())
                                  ? ft.append_copy(nth(fonts, xf.attribute("fontId").as_int()))
                                  : ft.append_child("font");
        if (f.bold) {
            font.remove_child("b");
            if (*f.bold)
                font.prepend_child("b");
        }
        if (f.size) {
            pugi::xml_node sz = font.child("sz");
            if (!sz)
                sz = font.child("b") ? font.insert_child_after("sz", font.child("b")) : font.prepend_child("sz");
            setAttr(sz, "val", numberText(*f.size));
        }
        setAttr(xf, "fontId", std::to_string(appendTo(fonts, font)));
        setAttr(xf, "applyFont", "1");
    }
    if (f.fill || f.noFill) {
        int id = 0;
        // noFill set to true wins over a colour; id then stays 0, by convention the entry for no
        // fill.
        if (f.fill && !(f.noFill && *f.noFill)) {
            pugi::xml_document fl;
            pugi::xml_node pf = fl.append_child("fill").append_child("patternFill");
            pf.append_attribute("patternType") = "solid";
            // In a solid pattern the visible colour is the foreground one.
            pf.append_child("fgColor").append_attribute("rgb") = argb(*f.fill).c_str();
            pf.append_child("bgColor").append_attribute("indexed") = 64;
            id = appendTo(styleList(root, "fills"), fl.first_child());
        }
        setAttr(xf, "fillId", std::to_string(id));
        setAttr(xf, "applyFill", "1");
    }
    if (f.border) {
        int id = 0;
        // A border of false asks for its removal: id stays 0, by convention the empty border.
        if (*f.border) {
            pugi::xml_document bd;
            pugi::xml_node b = bd.append_child("border");
            for (const char* side : {"left", "right", "top", "bottom"}) {
                pugi::xml_node s = b.append_child(side);
                s.append_attribute("style") = "thin";
                s.append_child("color").append_attribute("auto") = 1;
            }
            b.append_child("diagonal");
            id = appendTo(styleList(root, "borders"), b);
        }
        setAttr(xf, "borderId", std::to_string(id));
        setAttr(xf, "applyBorder", "1");
    }
    if (f.numFmt) {
        setAttr(xf, "numFmtId", std::to_string(numFmtId(root, *f.numFmt)));
        setAttr(xf, "applyNumberFormat", "1");
    }
    if (f.rotation || f.wrap || f.hAlign || f.vAlign) {
        // Alignment sits inside the record and has no list or id of its own. The copied element is
        // edited in place, so values that f does not set are kept.
        pugi::xml_node al = xf.child("alignment");
        if (!al)
            al = xf.prepend_child("alignment");
        if (f.rotation)
            setAttr(al, "textRotation", std::to_string(*f.rotation));
        if (f.wrap)
            setAttr(al, "wrapText", *f.wrap ? "1" : "0");
        if (f.hAlign)
            setAttr(al, "horizontal", *f.hAlign);
        if (f.vAlign)
            setAttr(al, "vertical", *f.vAlign);
        setAttr(xf, "applyAlignment", "1");
    }
    // Appended last, when the font, fill, border and format ids in it are final.
    const int id = appendTo(xfs, xf);
    d.stylesModified = true;
    d.styleCache[key] = id;
    return id;
}

// --- sheets -------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> attrsOf(pugi::xml_node n, std::initializer_list<std::string_view> skip)
{
    // Carries along attributes that this code does not interpret, so they can be written back.
    // skip names those that are kept elsewhere or regenerated.
    std::vector<std::pair<std::string, std::string>> out;
    for (pugi::xml_attribute a : n.attributes())
        if (std::find(skip.begin(), skip.end(), std::string_view(a.name())) == skip.end())
            out.emplace_back(a.name(), a.value());
    return out;
}

void loadSheet(WorkbookData& d, SheetData& s)
{
    // A second parse would replace the edited cells with those of the original text. loaded is set
    // at the very end, so a sheet whose XML cannot be read does not pass for a loaded one.
    if (s.loaded)
        return;
    parse(s.doc, s.original, d.path, s.part);
    pugi::xml_node ws = s.doc.document_element();
    if (pugi::xml_node data = child(ws, "sheetData")) {
        int rowNo = 0;
        for (pugi::xml_node row : data.children()) {
            if (localName(row.name()) != "row")
                continue;
            // The row number is optional in the format. A row without it follows the one before: 6
            // after 5, and 1 at the start.
            rowNo = row.attribute("r") ? row.attribute("r").as_int() : rowNo + 1;
            // r comes back from the map key when writing. spans is an optional hint about the
            // columns in use and would be outdated after edits.
            auto attrs = attrsOf(row, {"r", "spans"});
            if (!attrs.empty())
                s.rows[rowNo] = std::move(attrs);
            int colNo = 0;
            for (pugi::xml_node c : row.children()) {
                if (localName(c.name()) != "c")
                    continue;
                // A cell without an address takes the next column of the current row. parseCell
                // leaves r and col alone when it fails, so the same default holds for an
                // unreadable address.
                int r = rowNo, col = colNo + 1;
                if (c.attribute("r"))
                    parseCell(c.attribute("r").value(), r, col);
                colNo = col;
                CellRec rec;
                rec.hasStyle = static_cast<bool>(c.attribute("s"));
                rec.style = c.attribute("s").as_int();
                rec.t = c.attribute("t").value();
                if (rec.t == "inlineStr")
                    rec.v = siText(child(c, "is"));
                else
                    rec.v = child(c, "v").text().get();
                // Cells that share a formula defined elsewhere may have attributes but no formula
                // text. f is then empty, and value() reports the stored result instead of a
                // formula.
                if (pugi::xml_node f = child(c, "f")) {
                    rec.f = f.text().get();
                    rec.fAttrs = attrsOf(f, {});
                }
                s.cells[{r, col}] = std::move(rec);
            }
        }
        // From here on the cells live in the map alone, and the tree holds no second copy that
        // edits would leave outdated.
        data.remove_children();
    } else {
        worksheetChild(ws, "sheetData");
    }
    // Merges and, below, columns are taken out of the tree as well. If the elements stayed,
    // serializeSheet would append to them and write the entries twice.
    if (pugi::xml_node m = child(ws, "mergeCells")) {
        for (pugi::xml_node mc : m.children()) {
            Range r;
            if (parseRange(mc.attribute("ref").value(), r))
                s.merges.push_back(r);
        }
        ws.remove_child(m);
    }
    if (pugi::xml_node cols = child(ws, "cols")) {
        for (pugi::xml_node c : cols.children()) {
            Internal::ColRec rec;
            rec.min = c.attribute("min").as_int();
            rec.max = c.attribute("max").as_int();
            rec.attrs = attrsOf(c, {"min", "max"});
            s.cols.push_back(std::move(rec));
        }
        ws.remove_child(cols);
    }
    s.loaded = true;
}

// Puts the model back into the tree, turns the tree into text and takes the model out again, so
// the sheet can be edited further after a save. A marker in sheetData holds the place of the rows
// until they are spliced in.
std::string serializeSheet(SheetData& s)
{
    pugi::xml_node ws = s.doc.document_element();
    int maxRow = 0, maxCol = 0;
    for (const auto& [rc, c] : s.cells) {
        maxRow = std::max(maxRow, rc.first);
        maxCol = std::max(maxCol, rc.second);
    }
    // The used range runs from A1 to the farthest row and column, found separately: cells C5 and
    // F2 give A1:F5. With no cells maxRow is 0 and the range is A1.
    pugi::xml_node dim = worksheetChild(ws, "dimension");
    setAttr(dim, "ref", maxRow ? "A1:" + cellName(maxRow, maxCol) : std::string("A1"));

    if (!s.cols.empty()) {
        pugi::xml_node cols = worksheetChild(ws, "cols");
        // Columns have to be written in ascending order, while setColumnWidth appends its record
        // at the end. Sorting a copy keeps saving from changing the model.
        std::vector<Internal::ColRec> sorted = s.cols;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.min < b.min; });
        for (const auto& c : sorted) {
            pugi::xml_node n = cols.append_child("col");
            n.append_attribute("min") = c.min;
            n.append_attribute("max") = c.max;
            for (const auto& [k, v] : c.attrs)
                n.append_attribute(k.c_str()) = v.c_str();
        }
    }
    // The cells are written as text, not as nodes: a sheet of many thousand
    // cells would spend most of its time in the tree.
    pugi::xml_node data = worksheetChild(ws, "sheetData");
    data.remove_children();
    // Made of characters that XML output does not escape, so that it can be found literally in the
    // serialized text.
    constexpr const char* Marker = "@@kb-sheet-data@@";
    data.append_child(pugi::node_pcdata).set_value(Marker);
    std::string rowsXml;
    rowsXml.reserve(s.cells.size() * 40);
    // The union of rows with attributes and rows with cells: a row that has a height but no cells
    // is written too.
    std::set<int> rowNos;
    for (const auto& [r, a] : s.rows)
        rowNos.insert(r);
    for (const auto& [rc, c] : s.cells)
        rowNos.insert(rc.first);
    // One iterator serves the whole sheet, as the map is ordered by row and column and rowNos
    // ascends. Since rowNos contains the row of each cell, none is left behind.
    auto cell = s.cells.begin();
    for (const int r : rowNos) {
        rowsXml += "<row r=\"" + std::to_string(r) + "\"";
        if (const auto a = s.rows.find(r); a != s.rows.end())
            for (const auto& [k, v] : a->second)
                rowsXml += " " + k + "=\"" + escapeXml(v) + "\"";
        rowsXml += ">";
        for (; cell != s.cells.end() && cell->first.first == r; ++cell) {
            const CellRec& c = cell->second;
            rowsXml += "<c r=\"" + cellName(r, cell->first.second) + "\"";
            if (c.hasStyle || c.style)
                rowsXml += " s=\"" + std::to_string(c.style) + "\"";
            if (!c.t.empty() && c.t != "n")
                rowsXml += " t=\"" + c.t + "\"";
            rowsXml += ">";
            // A cell that has formula attributes but no formula text gets the closed form, so its
            // tie to a shared formula is kept.
            if (!c.f.empty() || !c.fAttrs.empty()) {
                rowsXml += "<f";
                for (const auto& [k, v] : c.fAttrs)
                    rowsXml += " " + k + "=\"" + escapeXml(v) + "\"";
                rowsXml += c.f.empty() ? "/>" : ">" + escapeXml(c.f) + "</f>";
            }
            // xml:space makes readers keep leading and trailing blanks. The element is written for
            // empty text as well, so the cell stays a text cell.
            if (c.t == "inlineStr")
                rowsXml += "<is><t xml:space=\"preserve\">" + escapeXml(c.v) + "</t></is>";
            else if (!c.v.empty())
                rowsXml += "<v>" + escapeXml(c.v) + "</v>";
            rowsXml += "</c>";
        }
        rowsXml += "</row>";
    }
    // The schema does not allow a mergeCells element without entries, so an empty list writes
    // none.
    if (!s.merges.empty()) {
        pugi::xml_node m = worksheetChild(ws, "mergeCells");
        m.append_attribute("count") = static_cast<int>(s.merges.size());
        for (const Range& r : s.merges)
            m.append_child("mergeCell").append_attribute("ref") = rangeText(r).c_str();
    }
    std::string out = serialize(s.doc);
    // The rows go in after serialization because their text is escaped already; inside the tree it
    // would be escaped a second time.
    if (const std::size_t at = out.find(Marker); at != std::string::npos)
        out.replace(at, std::string_view(Marker).size(), rowsXml);
    // Put the document back into its loaded state (cells kept in memory).
    data.remove_children();
    if (pugi::xml_node m = child(ws, "mergeCells"))
        ws.remove_child(m);
    if (pugi::xml_node c = child(ws, "cols"))
        ws.remove_child(c);
    return out;
}

// addSheet uses this both as the archive entry and as the text to parse on first access, so a new
// sheet nobody edits can be saved without being serialized.
const char* emptySheetXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
    "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";

} // namespace

namespace {

// The merges once row (or column) `at` is removed: those inside it gone,
// the others shrunk or moved, a merge left with one cell dropped.
std::vector<Range> mergesWithout(const std::vector<Range>& merges, int at, bool row)
{
    std::vector<Range> out;
    // m is a copy, and lo and hi refer to its rows or its columns, so one body serves both. With
    // row 4 removed, rows 2-4 become 2-3, rows 4-6 become 4-5 and rows 6-8 become 5-7.
    for (Range m : merges) {
        int& lo = row ? m.row1 : m.col1;
        int& hi = row ? m.row2 : m.col2;
        if (lo == at && hi == at)
            continue;
        if (lo > at)
            --lo;
        if (hi >= at)
            --hi;
        if (m.row1 != m.row2 || m.col1 != m.col2)
            out.push_back(m);
    }
    return out;
}

} // namespace

// --- Sheet --------------------------------------------------------------------

SheetData& Sheet::data() const
{
    // Loads the sheet on first use, from const methods too. A Sheet finds its data by workbook
    // pointer and index, so after a sheet is added or deleted at a lower position the same handle
    // refers to another sheet. at() throws when the index is past the end.
    SheetData& s = *m_wb->m_d->sheets.at(m_index);
    loadSheet(*m_wb->m_d, s);
    return s;
}

std::string Sheet::name() const
{
    return m_wb->m_d->sheets.at(m_index)->name;
}

// A formula takes precedence over its stored result: the caller gets the formula's text, not its
// value. A missing cell gives the default-constructed result.
CellValue Sheet::value(int row, int col) const
{
    const SheetData& s = data();
    const auto it = s.cells.find({row, col});
    CellValue out;
    if (it == s.cells.end())
        return out;
    const CellRec& c = it->second;
    if (!c.f.empty()) {
        out.kind = CellValue::Kind::Formula;
        out.text = c.f;
        return out;
    }
    if (c.t == "s") {
        // An index outside the shared table gives empty text instead of an error. A negative one
        // wraps to a huge size_t and fails the same test.
        const std::size_t i = static_cast<std::size_t>(std::atoi(c.v.c_str()));
        out.kind = CellValue::Kind::Text;
        out.text = i < m_wb->m_d->shared.size() ? m_wb->m_d->shared[i] : std::string();
    } else if (c.t == "inlineStr" || c.t == "str") {
        out.kind = CellValue::Kind::Text;
        out.text = c.v;
    } else if (c.t == "b") {
        out.kind = CellValue::Kind::Bool;
        out.number = c.v == "1";
    } else if (c.t == "e") {
        out.kind = CellValue::Kind::Error;
        out.text = c.v;
    } else if (!c.v.empty()) {
        out.kind = CellValue::Kind::Number;
        out.number = std::strtod(c.v.c_str(), nullptr);
    }
    return out;
}

std::string Sheet::text(int row, int col) const
{
    // Numbers come out as numberText writes them, not in the cell's format: 0.5 displayed as 50%
    // gives "0.5". Formulas and errors give an empty string, so empty text does not prove an empty
    // cell; isEmpty tells them apart.
    const CellValue v = value(row, col);
    switch (v.kind) {
    case CellValue::Kind::Text:
        return v.text;
    case CellValue::Kind::Number:
        return numberText(v.number);
    case CellValue::Kind::Bool:
        return v.number ? "TRUE" : "FALSE";
    default:
        return {};
    }
}

bool Sheet::isEmpty(int row, int col) const
{
    // A cell with a style but no type or content counts as empty; an inline text cell holding an
    // empty string does not.
    return value(row, col).kind == CellValue::Kind::Empty;
}

std::optional<std::uint32_t> Sheet::fillColour(int row, int col) const
{
    const SheetData& s = data();
    const auto it = s.cells.find({row, col});
    if (it == s.cells.end())
        return std::nullopt;
    // Follows ids from the cell's style to its cellXfs record and from there to the fill. Only a
    // solid pattern with a literal rgb value is reported; a colour given by theme or palette index
    // has no such attribute and yields nothing.
    pugi::xml_node root = stylesRoot(*m_wb->m_d);
    const pugi::xml_node xf = nth(child(root, "cellXfs"), it->second.style);
    const pugi::xml_node fill = nth(child(root, "fills"), xf.attribute("fillId").as_int());
    const pugi::xml_node pattern = child(fill, "patternFill");
    if (std::string_view(pattern.attribute("patternType").value()) != "solid")
        return std::nullopt;
    const std::string rgb = child(pattern, "fgColor").attribute("rgb").value();
    if (rgb.size() < 6)
        return std::nullopt;
    // Cuts the alpha pair in front: "FFFFCC00" gives 0xFFCC00.
    return static_cast<std::uint32_t>(std::stoul(rgb.substr(rgb.size() - 6), nullptr, 16));
}

namespace {

// The gate for writing to a cell: checks the sheet's limits, marks it modified and returns the
// record, a blank one if there was none. The style is left alone, so setters keep a cell's look.
// std::map keeps the reference valid while other cells are added.
CellRec& touch(SheetData& s, int row, int col)
{
    if (row < 1 || col < 1 || row > 1048576 || col > 16384)
        throw XlsxError("Клетка извън листа: ред " + std::to_string(row) + ", колона " + std::to_string(col));
    s.modified = true;
    CellRec& c = s.cells[{row, col}];
    return c;
}

} // namespace

// Type, formula and formula attributes go, since one left behind would change how the number is
// read.
void Sheet::setNumber(int row, int col, double v)
{
    CellRec& c = touch(data(), row, col);
    c.t.clear();
    c.f.clear();
    c.fAttrs.clear();
    c.v = numberText(v);
}

// Text is stored in the cell itself and not in the shared table. That table is read on opening and
// written back unchanged, so the indexes held by other cells stay right.
void Sheet::setText(int row, int col, std::string_view v)
{
    CellRec& c = touch(data(), row, col);
    c.t = "inlineStr";
    c.f.clear();
    c.fAttrs.clear();
    c.v = std::string(v);
}

// The stored result belonged to the former content, so it is emptied. Until an office program
// recalculates, value() gives the formula and text() an empty string.
void Sheet::setFormula(int row, int col, std::string_view formula)
{
    CellRec& c = touch(data(), row, col);
    c.t.clear();
    c.v.clear();
    c.fAttrs.clear();
    c.f = std::string(formula);
}

void Sheet::clearValue(int row, int col)
{
    SheetData& s = data();
    const auto it = s.cells.find({row, col});
    if (it == s.cells.end())
        return;
    s.modified = true;
    // An unstyled cell is erased, so it stops counting in lastRow, lastColumn and the written
    // dimension. A styled one stays as a blank.
    if (!it->second.hasStyle && !it->second.style) {
        s.cells.erase(it);
        return;
    }
    it->second.t.clear();
    it->second.v.clear();
    it->second.f.clear();
    it->second.fAttrs.clear();
}

// The cell's current style is the base, so formats applied one after another accumulate. An empty
// format returns before a cell is created.
void Sheet::format(int row, int col, const Format& f)
{
    if (f.empty())
        return;
    SheetData& s = data();
    CellRec& c = touch(s, row, col);
    c.style = derivedStyle(*m_wb->m_d, c.style, f);
    c.hasStyle = true;
}

// Missing cells are created as styled blanks, so a border covers the whole block. The range adds
// that many records to the sheet, but cells with the same base share one style through the cache.
void Sheet::formatRange(const Range& r, const Format& f)
{
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            format(row, col, f);
}

void Sheet::clear()
{
    // Empties the four containers; views, page setup and the other elements in doc stay.
    SheetData& s = data();
    s.modified = true;
    s.cells.clear();
    s.rows.clear();
    s.merges.clear();
    s.cols.clear();
}

const std::vector<Range>& Sheet::merges() const
{
    return data().merges;
}

// Merges that overlap the new one are removed first, as the format does not allow overlaps. The
// contents of the covered cells are left as they are.
void Sheet::merge(const Range& r)
{
    unmerge(r);
    SheetData& s = data();
    s.modified = true;
    s.merges.push_back(r);
}

void Sheet::unmerge(const Range& r)
{
    SheetData& s = data();
    // Ranges overlap when they meet in both rows and columns: B2:C3 and C3:D4 share C3, while
    // A1:B2 and C1:D2 share nothing. A merge is removed whole even when r covers just a part of
    // it.
    const auto overlaps = [&](const Range& m) {
        return m.row1 <= r.row2 && r.row1 <= m.row2 && m.col1 <= r.col2 && r.col1 <= m.col2;
    };
    const std::size_t before = s.merges.size();
    s.merges.erase(std::remove_if(s.merges.begin(), s.merges.end(), overlaps), s.merges.end());
    if (s.merges.size() != before)
        s.modified = true;
}

bool Sheet::isMerged(int row, int col) const
{
    for (const Range& m : data().merges)
        if (m.contains(row, col))
            return true;
    return false;
}

// Rebuilds the maps, as keys cannot be changed in place. Cells from row on go down by one, and a
// merge that spans the new row grows: rows 3-5 with an insertion at 4 become 3-6. Formula text is
// not touched here; insertRowCopy has shiftReferences do that.
void Sheet::insertRow(int row, bool styleAbove)
{
    SheetData& s = data();
    s.modified = true;
    std::map<std::pair<int, int>, CellRec> cells;
    for (auto& [rc, c] : s.cells)
        cells[{rc.first >= row ? rc.first + 1 : rc.first, rc.second}] = std::move(c);
    // The records in s.cells have been moved from, but a move leaves their int and bool members as
    // they were, so style and hasStyle can still be read. The strings cannot be relied on.
    if (styleAbove && row > 1)
        for (const auto& [rc, c] : s.cells)
            if (rc.first == row - 1 && (c.hasStyle || c.style)) {
                CellRec styled;
                styled.style = c.style;
                styled.hasStyle = true;
                cells[{row, rc.second}] = styled;
            }
    s.cells = std::move(cells);
    std::map<int, std::vector<std::pair<std::string, std::string>>> rows;
    for (auto& [r, a] : s.rows)
        rows[r >= row ? r + 1 : r] = std::move(a);
    s.rows = std::move(rows);
    for (Range& m : s.merges) {
        if (m.row1 >= row) {
            ++m.row1;
            ++m.row2;
        } else if (m.row2 >= row) {
            ++m.row2;
        }
    }
}

void Sheet::deleteColumn(int col)
{
    SheetData& s = data();
    s.modified = true;
    std::map<std::pair<int, int>, CellRec> cells;
    for (auto& [rc, c] : s.cells) {
        if (rc.second == col)
            continue;
        cells[{rc.first, rc.second > col ? rc.second - 1 : rc.second}] = std::move(c);
    }
    s.cells = std::move(cells);
    s.merges = mergesWithout(s.merges, col, false);
}

// A record may span several columns, so one that contains col is split around it: 1-5 with column
// 3 becomes 1-2 and 4-5, and 3-3 is appended. Records thus do not overlap. The new one has the
// width alone; other attributes of the old record are not carried over for this column.
void Sheet::setColumnWidth(int col, double width)
{
    SheetData& s = data();
    s.modified = true;
    std::vector<Internal::ColRec> out;
    for (Internal::ColRec& c : s.cols) {
        if (col < c.min || col > c.max) {
            out.push_back(std::move(c));
            continue;
        }
        if (c.min < col) {
            Internal::ColRec l = c;
            l.max = col - 1;
            out.push_back(std::move(l));
        }
        if (c.max > col) {
            Internal::ColRec r = c;
            r.min = col + 1;
            out.push_back(std::move(r));
        }
    }
    Internal::ColRec rec;
    rec.min = rec.max = col;
    rec.attrs = {{"width", numberText(std::round(width * 100) / 100)}, {"customWidth", "1"}};
    out.push_back(std::move(rec));
    s.cols = std::move(out);
}

// 0 means that no width is stored for the column.
double Sheet::columnWidth(int col) const
{
    for (const Internal::ColRec& c : data().cols)
        if (col >= c.min && col <= c.max)
            for (const auto& [name, value] : c.attrs)
                if (name == "width")
                    return std::strtod(value.c_str(), nullptr);
    return 0;
}

void Sheet::setRowHeight(int row, double points)
{
    SheetData& s = data();
    s.modified = true;
    // Creates the entry if needed, so the row is written even without cells. Old height attributes
    // are removed before the new pair is added, because a repeated attribute would break the XML;
    // others are kept.
    auto& attrs = s.rows[row];
    attrs.erase(std::remove_if(attrs.begin(), attrs.end(),
                               [](const auto& a) { return a.first == "ht" || a.first == "customHeight"; }),
                attrs.end());
    attrs.emplace_back("ht", numberText(points));
    attrs.emplace_back("customHeight", "1");
}

// Collects the widest text of each column over the given rows, then sets the widths. Merged cells
// are left out, as their text spreads over several columns and would widen a single one.
void Sheet::fitColumns(int from, int to, int fromRow, int toRow)
{
    SheetData& s = data();
    std::map<int, std::size_t> widest;
    for (const auto& [rc, c] : s.cells) {
        if (rc.second < from || rc.second > to || rc.first < fromRow || rc.first > toRow ||
            isMerged(rc.first, rc.second))
            continue;
        // text() gives nothing for a formula, so a sample text stands in for its result. A number
        // is rounded to hundredths and gets three more characters: 1234 is measured as "1234.00".
        std::string t = text(rc.first, rc.second);
        if (t.empty() && !c.f.empty())
            t = "0000000.00"; // a total: room for its sum
        else if (value(rc.first, rc.second).kind == CellValue::Kind::Number)
            t = numberText(std::round(value(rc.first, rc.second).number * 100) / 100) + ".00";
        if (t.empty())
            continue; // an empty styled cell says nothing of the width
        widest[rc.second] = std::max(widest[rc.second], utf8Length(t));
    }
    // Ten characters give 10 * 1.1 + 2 = 13, and the result is held between 4 and 80. Columns with
    // nothing to measure keep their width.
    for (int c = from; c <= to; ++c)
        if (const auto w = widest.find(c); w != widest.end())
            setColumnWidth(c, std::clamp(static_cast<double>(w->second) * 1.1 + 2, 4.0, 80.0));
}

void Sheet::freeze(int rows, int cols)
{
    SheetData& s = data();
    s.modified = true;
    pugi::xml_node ws = s.doc.document_element();
    pugi::xml_node views = worksheetChild(ws, "sheetViews");
    pugi::xml_node view = child(views, "sheetView");
    if (!view) {
        view = views.append_child("sheetView");
        view.append_attribute("workbookViewId") = 0;
    }
    // The old pane and selections go first, so a new call replaces the former split, and zero rows
    // with zero columns simply unfreezes the sheet.
    while (pugi::xml_node p = child(view, "pane"))
        view.remove_child(p);
    while (pugi::xml_node sel = child(view, "selection"))
        view.remove_child(sel);
    setAttr(view, "topLeftCell", "A1");
    if (rows > 0 || cols > 0) {
        // The pane has to be the view's first child, ahead of the selections, hence prepend here
        // and append below. One fixed row gives ySplit 1, top left cell A2 and bottomLeft; two
        // rows and one column give B3 and bottomRight.
        pugi::xml_node pane = view.prepend_child("pane");
        if (cols > 0)
            pane.append_attribute("xSplit") = cols;
        if (rows > 0)
            pane.append_attribute("ySplit") = rows;
        pane.append_attribute("topLeftCell") = cellName(rows + 1, cols + 1).c_str();
        const char* active = rows > 0 && cols > 0 ? "bottomRight" : rows > 0 ? "bottomLeft" : "topRight";
        pane.append_attribute("activePane") = active;
        pane.append_attribute("state") = "frozen";
        pugi::xml_node sel = view.append_child("selection");
        sel.append_attribute("pane") = active;
        sel.append_attribute("activeCell") = cellName(rows + 1, cols + 1).c_str();
        sel.append_attribute("sqref") = cellName(rows + 1, cols + 1).c_str();
    }
}

void Sheet::setLandscape(bool landscape)
{
    SheetData& s = data();
    s.modified = true;
    pugi::xml_node ps = worksheetChild(s.doc.document_element(), "pageSetup");
    setAttr(ps, "orientation", landscape ? "landscape" : "portrait");
    worksheetChild(s.doc.document_element(), "pageMargins");
    if (!ps.attribute("paperSize"))
        ps.prepend_attribute("paperSize") = 9; // A4
}

void Sheet::setHeaderFooter(std::string_view header, std::string_view footer)
{
    SheetData& s = data();
    s.modified = true;
    pugi::xml_node hf = worksheetChild(s.doc.document_element(), "headerFooter");
    // Both texts are replaced, and an empty argument leaves its part out. The strings go in as
    // given, so the format's own codes, such as &P for the page number, work.
    hf.remove_children();
    if (!header.empty())
        hf.append_child("oddHeader").text().set(std::string(header).c_str());
    if (!footer.empty())
        hf.append_child("oddFooter").text().set(std::string(footer).c_str());
}

// --- formula references: found, moved with their rows and with copies -------

namespace {

// The flags record the $ signs. movedRelative leaves parts marked so alone, while shiftedForRows
// ignores the flags: when rows move, an absolute reference has to follow its cell too.
struct CellRef {
    int row = 0, col = 0;
    bool absRow = false, absCol = false;
};

bool isNameChar(char c)
{
    // Bytes from 0x80 up count as letters, so a sheet name in Cyrillic is scanned as one name.
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}

// $?LETTERS$?DIGITS at s[i], not followed by a name's character or "(".
bool readRef(std::string_view s, std::size_t i, CellRef& r, std::size_t& end)
{
    // r and end are set on success alone. The letter limit and the test of the next character keep
    // names from passing as cells: LOG10( fails at the bracket, TAX2020_1 at the underscore and
    // ABCD1 at its fourth letter.
    std::size_t j = i;
    CellRef out;
    if (j < s.size() && s[j] == '$') {
        out.absCol = true;
        ++j;
    }
    const std::size_t letters = j;
    while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j])) && j - letters < 3) {
        out.col = out.col * 26 + (std::toupper(static_cast<unsigned char>(s[j])) - 'A' + 1);
        ++j;
    }
    if (j == letters || (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))))
        return false;
    if (j < s.size() && s[j] == '$') {
        out.absRow = true;
        ++j;
    }
    const std::size_t digits = j;
    long row = 0;
    // The bound on row ends a long run of digits before the number can overflow.
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && row <= 1048576)
        row = row * 10 + (s[j++] - '0');
    if (j == digits || row < 1 || row > 1048576 || (j < s.size() && (isNameChar(s[j]) || s[j] == '(')))
        return false;
    out.row = static_cast<int>(row);
    r = out;
    end = j;
    return true;
}

std::string refText(const CellRef& r)
{
    return (r.absCol ? "$" : "") + columnName(r.col) + (r.absRow ? "$" : "") + std::to_string(r.row);
}

// One reference of a formula: a cell or a range, with the sheet it names.
struct RefToken {
    // Held without quotes and with doubled apostrophes made single, so it can be compared with
    // SheetData::name directly.
    std::string sheet;
    bool qualified = false;
    CellRef a;
    std::optional<CellRef> b;
};

std::size_t stringEnd(std::string_view f, std::size_t i)
{
    // i stands on the opening quote, and the result is the position behind the closing one. A
    // doubled quote is an escaped quote and does not end the literal; an unclosed literal runs to
    // the end.
    std::size_t j = i + 1;
    while (j < f.size()) {
        if (f[j] == '"') {
            if (j + 1 < f.size() && f[j + 1] == '"') {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return f.size();
}

// A string literal, a name or number, or one sign of the formula at `i`
// copied as it stands.
void copyToken(std::string_view f, std::size_t& i, std::string& out)
{
    // Consumes at least one character, so the scanning loops move on. Taking a literal whole keeps
    // an address inside quotes, as in "see A1", from being rewritten.
    std::size_t k = i + 1;
    if (f[i] == '"')
        k = stringEnd(f, i);
    else if (isNameChar(f[i]))
        while (k < f.size() && isNameChar(f[k]))
            ++k;
    out.append(f.substr(i, k - i));
    i = k;
}

// Every A1 reference of the formula given to `fn`, which returns the text to
// put in its place (after the sheet's name) or nothing to keep it.
template <class Fn>
std::string rewriteRefs(std::string_view f, Fn fn)
{
    // Each round takes an optional sheet prefix, tries readRef behind it and, after a colon, a
    // second corner. i marks the start of the token and j that of its address, so the text between
    // them, the prefix, is copied unchanged before the replacement. Without a reference, copyToken
    // passes the token on.
    std::string out;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        RefToken t;
        std::size_t j = i;
        // Keeps the tail of a name from being read as a cell. The $ counts as well: once a lone $
        // has been copied, the letters behind it must not start a fresh relative reference.
        const bool startsName = i == 0 || (!isNameChar(f[i - 1]) && f[i - 1] != '$');
        if (c == '\'') {
            std::size_t k = i + 1;
            while (k < f.size()) {
                if (f[k] == '\'' && k + 1 < f.size() && f[k + 1] == '\'') {
                    t.sheet += '\'';
                    k += 2;
                    continue;
                }
                if (f[k] == '\'')
                    break;
                t.sheet += f[k++];
            }
            // Quoted text is a sheet name only when ! follows; otherwise it is copied as it
            // stands. The min below covers a missing closing quote.
            if (k + 1 < f.size() && f[k + 1] == '!') {
                t.qualified = true;
                j = k + 2;
            } else {
                out.append(f.substr(i, std::min(k + 1, f.size()) - i));
                i = std::min(k + 1, f.size());
                continue;
            }
        } else if (isNameChar(c) && startsName) {
            std::size_t k = i;
            while (k < f.size() && isNameChar(f[k]))
                ++k;
            if (k < f.size() && f[k] == '!') {
                t.sheet = std::string(f.substr(i, k - i));
                t.qualified = true;
                j = k + 1;
            }
        }
        if (t.qualified || ((c == '$' || std::isalpha(static_cast<unsigned char>(c))) && startsName)) {
            std::size_t e = 0;
            if (readRef(f, j, t.a, e)) {
                CellRef b;
                std::size_t e2 = 0;
                // Both corners go to fn as one token. In Sheet1!A1:B2 the second corner would
                // otherwise be taken for a reference without a sheet.
                if (e < f.size() && f[e] == ':' && readRef(f, e + 1, b, e2)) {
                    t.b = b;
                    e = e2;
                }
                if (const std::optional<std::string> rep = fn(t)) {
                    out.append(f.substr(i, j - i));
                    out += *rep;
                } else {
                    out.append(f.substr(i, e - i));
                }
                i = e;
                continue;
            }
        }
        // A sheet prefix with no cell address behind it, as before a defined name: the prefix is
        // copied and the rest scanned in the next round.
        if (t.qualified) {
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        copyToken(f, i, out);
    }
    return out;
}

std::string tokenText(const CellRef& a, const std::optional<CellRef>& b)
{
    return refText(a) + (b ? ":" + refText(*b) : std::string());
}

// The references to rows from `at` on moved by one: down for an insertion,
// up for a deletion of row `at`.
std::optional<std::string> shiftedForRows(const RefToken& t, int at, bool insert)
{
    CellRef a = t.a;
    std::optional<CellRef> b = t.b;
    // With a row inserted at 5, A3 stays, A5 becomes A6 and A3:A7 becomes A3:A8. Returning nothing
    // makes rewriteRefs keep the original text.
    if (insert) {
        if (a.row < at && (!b || b->row < at))
            return std::nullopt;
        if (a.row >= at)
            ++a.row;
        if (b && b->row >= at)
            ++b->row;
        return tokenText(a, b);
    }
    if (!b) {
        if (a.row < at)
            return std::nullopt;
        if (a.row == at)
            return std::string("#REF!");
        --a.row;
        return tokenText(a, b);
    }
    // The corners may be written in either order, so the first and last rows are worked out before
    // the tests.
    const int lo = std::min(a.row, b->row), hi = std::max(a.row, b->row);
    if (hi < at)
        return std::nullopt;
    if (lo == at && hi == at)
        return std::string("#REF!");
    // A corner in the deleted row moves up just when that is the range's last row. The first row
    // keeps its number, as the next row slides into it. Deleting row 3 or row 7 thus turns A3:A7
    // into A3:A6.
    auto move = [&](CellRef& r) {
        if (r.row > at || (r.row == at && r.row == hi))
            --r.row;
    };
    move(a);
    move(*b);
    return tokenText(a, b);
}

// The relative parts of every reference moved by rows and columns, as a
// copied formula's; one that falls off the sheet becomes #REF!.
std::string movedRelative(std::string_view f, int dRow, int dCol)
{
    // One row down, B2*$C$1 becomes B3*$C$1. If either corner of a range leaves the sheet, the
    // whole reference is replaced; a sheet name in front is kept.
    return rewriteRefs(f, [&](const RefToken& t) -> std::optional<std::string> {
        CellRef a = t.a;
        std::optional<CellRef> b = t.b;
        bool off = false;
        auto move = [&](CellRef& r) {
            if (!r.absRow)
                r.row += dRow;
            if (!r.absCol)
                r.col += dCol;
            off = off || r.row < 1 || r.col < 1 || r.row > 1048576 || r.col > 16384;
        };
        move(a);
        if (b)
            move(*b);
        return off ? std::string("#REF!") : tokenText(a, b);
    });
}

} // namespace

void Sheet::sortRows(int fromRow, int toRow, int byCol, bool ascending)
{
    SheetData& s = data();
    if (fromRow < 1 || toRow <= fromRow)
        return;
    // The key of a row: its class (number, text, truth value, empty) and value.
    struct Key {
        // The default rank also holds for formulas and error values, which have no comparable
        // value here, so they sort together with the empty cells.
        int rank = 3;
        double number = 0;
        std::string text;
    };
    std::vector<std::pair<Key, int>> order;
    for (int r = fromRow; r <= toRow; ++r) {
        const CellValue v = value(r, byCol);
        Key k;
        switch (v.kind) {
        case CellValue::Kind::Number:
            k = {0, v.number, {}};
            break;
        case CellValue::Kind::Text:
            k.rank = 1;
            // ASCII letters are compared in upper case, so "abc" and "ABC" tie; other bytes are
            // compared as they are.
            for (char ch : v.text)
                k.text += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
            break;
        case CellValue::Kind::Bool:
            k = {2, v.number, {}};
            break;
        default:
            break;
        }
        order.emplace_back(std::move(k), r);
    }
    std::stable_sort(order.begin(), order.end(), [ascending](const auto& a, const auto& b) {
        const Key &x = a.first, &y = b.first;
        // Rank 3 goes last in both directions. Descending order reverses the other three: truth
        // values, then text, then numbers. Rows with equal keys keep their former order because
        // the sort is stable.
        if (x.rank != y.rank)
            return ascending || x.rank == 3 || y.rank == 3 ? x.rank < y.rank : x.rank > y.rank;
        if (x.rank == 0 || x.rank == 2)
            return ascending ? x.number < y.number : x.number > y.number;
        return ascending ? x.text < y.text : x.text > y.text;
    });
    std::map<int, int> target; // old row → new row
    // If rows 5 to 7 sort as 7, 5, 6, then 7 maps to 5, 5 to 6 and 6 to 7.
    for (std::size_t i = 0; i < order.size(); ++i)
        target[order[i].second] = fromRow + static_cast<int>(i);

    std::map<std::pair<int, int>, CellRec> cells;
    for (auto& [rc, c] : s.cells) {
        const auto t = target.find(rc.first);
        if (t == target.end()) {
            cells[rc] = std::move(c);
            continue;
        }
        // A formula moves the way a copy would: from row 7 to row 5, B7*C7 becomes B5*C5 and keeps
        // working on its own row.
        if (!c.f.empty() && t->second != rc.first)
            c.f = movedRelative(c.f, t->second - rc.first, 0);
        cells[{t->second, rc.second}] = std::move(c);
    }
    std::map<int, std::vector<std::pair<std::string, std::string>>> rows;
    for (auto& [r, a] : s.rows) {
        const auto t = target.find(r);
        rows[t == target.end() ? r : t->second] = std::move(a);
    }
    s.cells = std::move(cells);
    s.rows = std::move(rows);
    s.modified = true;
}

int Sheet::lastRow() const
{
    const SheetData& s = data();
    // The map is ordered by row first, so its last key has the highest row. Styled blanks count,
    // and 0 means a sheet without cells.
    return s.cells.empty() ? 0 : s.cells.rbegin()->first.first;
}

int Sheet::lastColumn() const
{
    // Columns are not ordered across rows, so the cells have to be walked.
    int c = 0;
    for (const auto& [rc, cell] : data().cells)
        c = std::max(c, rc.second);
    return c;
}

// --- Workbook -----------------------------------------------------------------

Workbook::Workbook() : m_d(std::make_unique<WorkbookData>()) {}
// Defaulted here, where WorkbookData is complete, because unique_ptr needs the full type to delete
// it. Sheet handles hold the address of their Workbook and do not follow a move.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// Unpacks the whole archive into memory and closes it before parsing starts, so a later save may
// replace the same file.
Workbook Workbook::open(const std::filesystem::path& file)
{
    Workbook wb;
    WorkbookData& d = *wb.m_d;
    d.path = file;
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!za)
        fail(file, "не може да бъде отворена");
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // fail throws, so the error paths in this loop close the archive before calling it.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name) {
            zip_close(za);
            fail(file, "повреден архив");
        }
        Internal::Entry e;
        e.name = st.name;
        if (!e.name.empty() && e.name.back() == '/')
            continue;
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            zip_close(za);
            fail(file, "частта " + e.name + " не може да бъде прочетена");
        }
        e.bytes.resize(static_cast<std::size_t>(st.size));
        // A short or failed read, -1 included, shows up as a count that differs from the size in
        // the directory.
        const zip_int64_t got = e.bytes.empty() ? 0 : zip_fread(zf, e.bytes.data(), e.bytes.size());
        zip_fclose(zf);
        if (got != static_cast<zip_int64_t>(e.bytes.size())) {
            zip_close(za);
            fail(file, "частта " + e.name + " е повредена");
        }
        d.entries.push_back(std::move(e));
    }
    zip_close(za);

    // The code below, and save, dereference these entries without a check, so their absence has to
    // stop the opening here.
    for (const char* part : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"})
        if (!d.entry(part))
            fail(file, std::string("липсва частта ") + part);
    parse(d.workbook, d.entry("xl/workbook.xml")->bytes, file, "xl/workbook.xml");
    parse(d.rels, d.entry("xl/_rels/workbook.xml.rels")->bytes, file, "xl/_rels/workbook.xml.rels");
    parse(d.types, d.entry("[Content_Types].xml")->bytes, file, "[Content_Types].xml");
    // The namespace decides, not the prefix: a root that declares it as xmlns:rel gives "rel". The
    // prefix is needed to read the sheets' relation ids and to write new ones in addSheet.
    for (pugi::xml_attribute a : d.workbook.document_element().attributes()) {
        const std::string_view name(a.name());
        if (name.substr(0, 6) == "xmlns:" && std::string_view(a.value()) == RelNs)
            d.rPrefix = std::string(name.substr(6));
    }
    if (Internal::Entry* sst = d.entry("xl/sharedStrings.xml")) {
        pugi::xml_document doc;
        parse(doc, sst->bytes, file, "xl/sharedStrings.xml");
        // A string's position is the index by which cells refer to it, so an empty string must
        // take its place in the list too.
        for (pugi::xml_node si : doc.document_element().children())
            if (localName(si.name()) == "si")
                d.shared.push_back(siText(si));
    }
    // A sheet leads to its part in two steps: its relation id gives a target, and partPath turns
    // that into an entry name. A broken link at either step stops the opening, so save can look up
    // the part without a check.
    std::map<std::string, std::string> targets;
    for (pugi::xml_node r : d.rels.document_element().children())
        targets[r.attribute("Id").value()] = r.attribute("Target").value();
    for (pugi::xml_node s : child(d.workbook.document_element(), "sheets").children()) {
        auto sd = std::make_unique<SheetData>();
        sd->name = s.attribute("name").value();
        sd->rId = s.attribute((d.rPrefix + ":id").c_str()).value();
        const auto t = targets.find(sd->rId);
        if (t == targets.end())
            fail(file, "листът " + sd->name + " няма част");
        sd->part = partPath(t->second);
        Internal::Entry* e = d.entry(sd->part);
        if (!e)
            fail(file, "липсва частта " + sd->part);
        sd->original = e->bytes;
        d.sheets.push_back(std::move(sd));
    }
    return wb;
}

std::size_t Workbook::sheetCount() const
{
    return m_d->sheets.size();
}

std::vector<std::string> Workbook::sheetNames() const
{
    std::vector<std::string> out;
    for (const auto& s : m_d->sheets)
        out.push_back(s->name);
    return out;
}

std::optional<std::size_t> Workbook::findSheet(std::string_view name) const
{
    for (std::size_t i = 0; i < m_d->sheets.size(); ++i)
        if (m_d->sheets[i]->name == name)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> Workbook::findSheetPrefix(std::string_view prefix) const
{
    // The first match in tab order wins; an empty prefix matches the first sheet.
    for (std::size_t i = 0; i < m_d->sheets.size(); ++i)
        if (std::string_view(m_d->sheets[i]->name).substr(0, prefix.size()) == prefix)
            return i;
    return std::nullopt;
}

Sheet Workbook::sheet(std::size_t index)
{
    // index counts from zero, the message from one. The returned handle points to this workbook
    // and must not outlive it.
    if (index >= m_d->sheets.size())
        fail(m_d->path, "няма лист с номер " + std::to_string(index + 1));
    return Sheet(this, index);
}

namespace {

// The definedNames scoped to a sheet follow its position.
void shiftLocalNames(pugi::xml_node wbRoot, std::size_t from, int by, std::optional<std::size_t> removed)
{
    pugi::xml_node names = child(wbRoot, "definedNames");
    if (!names)
        return;
    // next is fetched before the node may be removed. Inserting a sheet at 1 turns id 1 into 2 and
    // leaves 0 alone. Deleting sheet 1 drops its names and, with from = 2 and by = -1, turns id 2
    // into 1.
    for (pugi::xml_node n = names.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (pugi::xml_attribute a = n.attribute("localSheetId")) {
            const std::size_t id = a.as_uint();
            if (removed && id == *removed)
                names.remove_child(n);
            else if (id >= from)
                a.set_value(static_cast<unsigned>(static_cast<int>(id) + by));
        }
        n = next;
    }
}

} // namespace

std::size_t Workbook::addSheet(std::string_view name, std::optional<std::size_t> at)
{
    WorkbookData& d = *m_d;
    // Limits of the file format. The length is counted in characters, not bytes, so 31 Cyrillic
    // letters are accepted although they take 62 bytes.
    if (name.empty() || utf8Length(name) > 31 || name.find_first_of("[]:*?/\\") != std::string_view::npos)
        fail(d.path, "неправилно име на лист \"" + std::string(name) + "\"");
    if (findSheet(name))
        fail(d.path, "вече има лист \"" + std::string(name) + "\"");
    const std::size_t pos = std::min(at.value_or(d.sheets.size()), d.sheets.size());
    pugi::xml_node sheets = child(d.workbook.document_element(), "sheets");
    unsigned maxId = 0;
    for (pugi::xml_node s : sheets.children())
        maxId = std::max(maxId, s.attribute("sheetId").as_uint());
    std::set<std::string> ids;
    for (pugi::xml_node r : d.rels.document_element().children())
        ids.insert(r.attribute("Id").value());
    std::string rId;
    // The condition does the work: it builds a candidate and tests it until one is free. With
    // rId1, rId2 and rId4 taken the result is rId3. The next loop finds a part name the same way.
    for (int i = 1; ids.count(rId = "rId" + std::to_string(i)); ++i) {
    }
    std::string part;
    for (int i = 1; d.entry(part = "xl/worksheets/sheet" + std::to_string(i) + ".xml"); ++i) {
    }

    // Besides its place in the sheets list a sheet needs a relation and a content type, or readers
    // cannot find or recognize its part. substr(3) cuts "xl/", which partPath adds again on
    // opening.
    pugi::xml_node rel = d.rels.document_element().append_child("Relationship");
    rel.append_attribute("Id") = rId.c_str();
    rel.append_attribute("Type") = WorksheetType;
    rel.append_attribute("Target") = part.substr(3).c_str();
    pugi::xml_node ov = d.types.document_element().append_child("Override");
    ov.append_attribute("PartName") = ("/" + part).c_str();
    ov.append_attribute("ContentType") = WorksheetContent;

    // Inserting before the element now at pos keeps the list in step with d.sheets below.
    pugi::xml_node before = nth(sheets, static_cast<int>(pos));
    pugi::xml_node s = before ? sheets.insert_child_before("sheet", before) : sheets.append_child("sheet");
    s.append_attribute("name") = std::string(name).c_str();
    s.append_attribute("sheetId") = maxId + 1;
    s.append_attribute((d.rPrefix + ":id").c_str()) = rId.c_str();
    shiftLocalNames(d.workbook.document_element(), pos, 1, std::nullopt);

    d.entries.push_back({part, emptySheetXml});
    auto sd = std::make_unique<SheetData>();
    sd->name = std::string(name);
    sd->rId = rId;
    sd->part = part;
    sd->original = emptySheetXml;
    d.sheets.insert(d.sheets.begin() + static_cast<std::ptrdiff_t>(pos), std::move(sd));
    // The active tab keeps pointing at the same sheet.
    if (pugi::xml_node view = child(child(d.workbook.document_element(), "bookViews"), "workbookView"))
        if (pugi::xml_attribute a = view.attribute("activeTab"); a && a.as_uint() >= pos)
            a.set_value(a.as_uint() + 1);
    return pos;
}

void Workbook::copySheet(std::size_t from, std::size_t to)
{
    WorkbookData& d = *m_d;
    SheetData& src = *d.sheets.at(from);
    SheetData& dst = *d.sheets.at(to);
    // Both are loaded first: src so that there is something to copy, dst so that a later access
    // does not parse its old text over the copy. dst keeps its own name, relation and part. Style
    // numbers need no translation within one workbook.
    loadSheet(d, src);
    loadSheet(d, dst);
    dst.doc.reset(src.doc);
    dst.cells = src.cells;
    dst.rows = src.rows;
    dst.merges = src.merges;
    dst.cols = src.cols;
    // Views of the copy are its own: not selected unless made active.
    if (pugi::xml_node view = child(child(dst.doc.document_element(), "sheetViews"), "sheetView"))
        view.remove_attribute("tabSelected");
    dst.modified = true;
}

void Workbook::deleteSheet(std::size_t index)
{
    WorkbookData& d = *m_d;
    if (index >= d.sheets.size())
        return;
    if (d.sheets.size() == 1)
        fail(d.path, "последният лист не може да бъде изтрит");
    // The relation, content type and archive entry are found through this record, so it is erased
    // from d.sheets only after them.
    const SheetData& s = *d.sheets[index];
    pugi::xml_node sheets = child(d.workbook.document_element(), "sheets");
    sheets.remove_child(nth(sheets, static_cast<int>(index)));
    for (pugi::xml_node r : d.rels.document_element().children())
        if (r.attribute("Id").value() == s.rId) {
            d.rels.document_element().remove_child(r);
            break;
        }
    for (pugi::xml_node o : d.types.document_element().children())
        if (o.attribute("PartName").value() == "/" + s.part) {
            d.types.document_element().remove_child(o);
            break;
        }
    d.entries.erase(std::remove_if(d.entries.begin(), d.entries.end(),
                                   [&](const Internal::Entry& e) { return e.name == s.part; }),
                    d.entries.end());
    shiftLocalNames(d.workbook.document_element(), index + 1, -1, index);
    d.sheets.erase(d.sheets.begin() + static_cast<std::ptrdiff_t>(index));
    // An active tab behind the deleted sheet moves up by one. If the active sheet itself goes, its
    // index passes to the next sheet, or to the last when none follows: of three sheets with index
    // 2 active, deleting 2 gives min(2, 1) = 1.
    if (pugi::xml_node view = child(child(d.workbook.document_element(), "bookViews"), "workbookView"))
        if (pugi::xml_attribute a = view.attribute("activeTab"); a && a.as_uint() >= index && a.as_uint() > 0)
            a.set_value(std::min<unsigned>(a.as_uint() - (a.as_uint() > index), static_cast<unsigned>(d.sheets.size() - 1)));
}

void Workbook::setActiveSheet(std::size_t index, std::string_view cell)
{
    WorkbookData& d = *m_d;
    if (index >= d.sheets.size())
        return;
    pugi::xml_node root = d.workbook.document_element();
    pugi::xml_node views = child(root, "bookViews");
    if (!views) {
        pugi::xml_node sheets = child(root, "sheets");
        views = root.insert_child_before("bookViews", sheets);
    }
    pugi::xml_node view = child(views, "workbookView");
    if (!view)
        view = views.append_child("workbookView");
    setAttr(view, "activeTab", std::to_string(index));
    setAttr(view, "firstSheet", "0");
    // The selected mark is taken off the other sheets, because several selected tabs form a group
    // in office programs, and an edit then goes to the whole group.
    for (std::size_t i = 0; i < d.sheets.size(); ++i) {
        SheetData& s = *d.sheets[i];
        // A sheet that is not loaded is touched only when it is marked selected.
        if (i != index && !s.loaded && s.original.find("tabSelected=\"1\"") == std::string::npos)
            continue;
        loadSheet(d, s);
        pugi::xml_node sv = worksheetChild(s.doc.document_element(), "sheetViews");
        pugi::xml_node v = child(sv, "sheetView");
        if (!v) {
            v = sv.append_child("sheetView");
            v.append_attribute("workbookViewId") = 0;
        }
        if (i == index) {
            setAttr(v, "tabSelected", "1");
            // In a view with panes the selections belong to them, as freeze writes them, so they
            // are left alone and cell has no effect.
            if (!child(v, "pane")) {
                while (pugi::xml_node sel = child(v, "selection"))
                    v.remove_child(sel);
                pugi::xml_node sel = v.append_child("selection");
                sel.append_attribute("activeCell") = std::string(cell).c_str();
                sel.append_attribute("sqref") = std::string(cell).c_str();
            }
        } else {
            v.remove_attribute("tabSelected");
        }
        s.modified = true;
    }
}

std::size_t Workbook::activeSheet() const
{
    pugi::xml_node view = child(child(m_d->workbook.document_element(), "bookViews"), "workbookView");
    return view ? view.attribute("activeTab").as_uint() : 0;
}

void Workbook::setPrintTitles(std::size_t index, int from, int to)
{
    WorkbookData& d = *m_d;
    if (index >= d.sheets.size())
        return;
    pugi::xml_node root = d.workbook.document_element();
    pugi::xml_node names = child(root, "definedNames");
    if (!names)
        names = root.insert_child_after("definedNames", child(root, "sheets"));
    // Earlier titles of this sheet are removed first, since a name may be defined just once per
    // sheet.
    for (pugi::xml_node n = names.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (std::string_view(n.attribute("name").value()) == "_xlnm.Print_Titles" &&
            n.attribute("localSheetId").as_uint() == index)
            names.remove_child(n);
        n = next;
    }
    pugi::xml_node n = names.append_child("definedName");
    n.append_attribute("name") = "_xlnm.Print_Titles";
    n.append_attribute("localSheetId") = static_cast<unsigned>(index);
    std::string quoted;
    // An apostrophe inside a quoted sheet name is doubled: rows 1 to 2 of a sheet Q1's give
    // 'Q1''s'!$1:$2. If to is below from, the single row from is used.
    for (const char c : d.sheets[index]->name)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string text = "'" + quoted + "'!$" + std::to_string(from) + ":$" + std::to_string(std::max(from, to));
    n.text().set(text.c_str());
}

const std::filesystem::path& Workbook::path() const
{
    return m_d->path;
}

void Workbook::save(const std::filesystem::path& file)
{
    // The order matters: the trees are edited first, then turned into bytes, and the bytes are
    // zipped into a file beside the target. Until the rename at the end the old file stays as it
    // was.
    WorkbookData& d = *m_d;
    if (lockedByOffice(file))
        throw XlsxError(lockedMessage(file));
    // The office program recalculates every formula on load: the filler
    // writes formulas without results.
    pugi::xml_node root = d.workbook.document_element();
    pugi::xml_node calc = child(root, "calcPr");
    if (!calc) {
        pugi::xml_node after = child(root, "definedNames") ? child(root, "definedNames") : child(root, "sheets");
        calc = root.insert_child_after("calcPr", after);
    }
    setAttr(calc, "fullCalcOnLoad", "1");
    // A calculation chain would name cells that changed.
    if (d.entry("xl/calcChain.xml")) {
        // The part goes together with its relation and content type, as leaving either would point
        // to a part the archive no longer has.
        d.entries.erase(std::remove_if(d.entries.begin(), d.entries.end(),
                                       [](const Internal::Entry& e) { return e.name == "xl/calcChain.xml"; }),
                        d.entries.end());
        for (pugi::xml_node r : d.rels.document_element().children())
            if (std::string_view(r.attribute("Target").value()).find("calcChain") != std::string_view::npos) {
                d.rels.document_element().remove_child(r);
                break;
            }
        for (pugi::xml_node o : d.types.document_element().children())
            if (std::string_view(o.attribute("PartName").value()) == "/xl/calcChain.xml") {
                d.types.document_element().remove_child(o);
                break;
            }
    }
    // Sheets that were loaded but not modified keep the bytes they came with.
    for (auto& s : d.sheets)
        if (s->modified)
            d.entry(s->part)->bytes = serializeSheet(*s);
    d.entry("xl/workbook.xml")->bytes = serialize(d.workbook);
    d.entry("xl/_rels/workbook.xml.rels")->bytes = serialize(d.rels);
    d.entry("[Content_Types].xml")->bytes = serialize(d.types);
    if (d.stylesModified)
        d.entry("xl/styles.xml")->bytes = serialize(d.styles);

    // In the same folder, so that the rename stays within one file system and replaces the target
    // in one step.
    const std::filesystem::path temp = file.parent_path() / ("." + file.filename().string() + ".part");
    std::filesystem::remove(temp);
    int code = 0;
    zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        fail(file, "не може да бъде записана");
    // [Content_Types].xml first, as office programs expect.
    std::vector<const Internal::Entry*> order;
    // These are pointers into d.entries, so nothing may be added to or removed from it until the
    // archive is closed.
    for (const auto& e : d.entries)
        if (e.name == "[Content_Types].xml")
            order.insert(order.begin(), &e);
        else
            order.push_back(&e);
    for (const Internal::Entry* e : order) {
        // With 0 as the last argument libzip does not take over the buffer, and it reads the data
        // in zip_close. The entries' bytes must therefore stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(za, e->bytes.data(), e->bytes.size(), 0);
        const zip_int64_t index = src ? zip_file_add(za, e->name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        // After a successful zip_file_add the archive owns the source; after a failure it has to
        // be freed here.
        if (index < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(za);
            fail(file, "частта " + e->name + " не може да бъде записана");
        }
        // The fastest deflate level: a big sheet's text packs well enough with
        // it, and the default level costs several times more.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    // Compression and writing take place here, so a full disk shows up at this call. A failed
    // zip_close leaves the archive open, hence the zip_discard.
    if (zip_close(za) != 0) {
        zip_discard(za);
        std::filesystem::remove(temp);
        fail(file, "не може да бъде записана");
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp);
        fail(file, "не може да бъде записана (" + ec.message() + ")");
    }
    d.path = file;
    // The bytes just written become the base state, in which setActiveSheet looks for a selected
    // mark when a sheet is not loaded. Loaded sheets keep their model and can be edited further.
    for (auto& s : d.sheets) {
        s->original = d.entry(s->part)->bytes;
        s->modified = false;
    }
}

// --- filling templates: number formats, rows copied and deleted, references -

namespace {

// Each "R[n]C[m]", "RnCm" of a row-column formula as an A1 reference of the cell.
std::string r1c1ToA1(std::string_view f, int row, int col)
{
    // Reads what follows R or C: an offset in brackets, a bare number or nothing. With base 5,
    // [-2] gives a relative 3, 2 gives an absolute 2, and nothing gives 5 itself. k moves past
    // what was read. On false the caller copies the text as it stands.
    auto part = [&](std::size_t& k, int base, int& value, bool& absolute) {
        absolute = false;
        value = base;
        if (k < f.size() && f[k] == '[') {
            const std::size_t close = f.find(']', k);
            if (close == std::string_view::npos)
                return false;
            int n = 0;
            const auto [p, ec] = std::from_chars(f.data() + k + 1, f.data() + close, n);
            if (ec != std::errc() || p != f.data() + close)
                return false;
            value = base + n;
            k = close + 1;
            return true;
        }
        if (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) {
            int n = 0;
            const auto [p, ec] = std::from_chars(f.data() + k, f.data() + f.size(), n);
            if (ec != std::errc())
                return false;
            value = n;
            absolute = true;
            k = static_cast<std::size_t>(p - f.data());
        }
        return true;
    };
    std::string out;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        const bool startsName = i == 0 || !isNameChar(f[i - 1]);
        if ((c == 'R' || c == 'r') && startsName) {
            std::size_t k = i + 1;
            CellRef r;
            // For the cell in row 5, column 2, R[-1]C becomes B4 and R2C3 becomes $C$2. In ROUND(
            // no C follows the R, so the name is copied whole.
            if (part(k, row, r.row, r.absRow) && k < f.size() && (f[k] == 'C' || f[k] == 'c')) {
                ++k;
                if (part(k, col, r.col, r.absCol) && (k >= f.size() || (!isNameChar(f[k]) && f[k] != '('))) {
                    out += r.row < 1 || r.col < 1 ? std::string("#REF!") : refText(r);
                    i = k;
                    continue;
                }
            }
        }
        copyToken(f, i, out);
    }
    return out;
}

// This sheet's references in its own formulas and in the workbook's names
// moved for a row inserted or deleted at `at`.
void shiftReferences(WorkbookData& d, SheetData& s, int at, bool insert)
{
    for (auto& [rc, c] : s.cells)
        if (!c.f.empty())
            c.f = rewriteRefs(c.f, [&](const RefToken& t) -> std::optional<std::string> {
                // A reference without a sheet name means the formula's own sheet and is shifted.
                // In the workbook's names below there is no such sheet, so a reference counts
                // there only when it names s.
                if (t.qualified && t.sheet != s.name)
                    return std::nullopt;
                return shiftedForRows(t, at, insert);
            });
    pugi::xml_node names = child(d.workbook.document_element(), "definedNames");
    for (pugi::xml_node n : names.children()) {
        const std::string text = n.text().get();
        const std::string moved = rewriteRefs(text, [&](const RefToken& t) -> std::optional<std::string> {
            if (!t.qualified || t.sheet != s.name)
                return std::nullopt;
            return shiftedForRows(t, at, insert);
        });
        if (moved != text)
            n.text().set(moved.c_str());
    }
}

// The cells and row attributes of row `at` gone, those below one row up.
void removeRow(SheetData& s, int at)
{
    // Leaving row at out first makes room for the row below, so no two cells end on the same key.
    // deleteRow takes care of references and merges.
    std::map<std::pair<int, int>, CellRec> cells;
    for (auto& [rc, c] : s.cells)
        if (rc.first != at)
            cells.emplace(std::pair{rc.first > at ? rc.first - 1 : rc.first, rc.second}, std::move(c));
    s.cells = std::move(cells);
    std::map<int, std::vector<std::pair<std::string, std::string>>> rows;
    for (auto& [row, a] : s.rows)
        if (row != at)
            rows.emplace(row > at ? row - 1 : row, std::move(a));
    s.rows = std::move(rows);
}

} // namespace

std::string Sheet::numberFormat(int row, int col) const
{
    const SheetData& s = data();
    const auto it = s.cells.find({row, col});
    // A missing cell has style 0. The file's own formats are searched first, then a table of
    // built-in ids, which files usually do not spell out; an id found in neither reads as General.
    const int style = it == s.cells.end() ? 0 : it->second.style;
    pugi::xml_node root = stylesRoot(*m_wb->m_d);
    const int id = nth(child(root, "cellXfs"), style).attribute("numFmtId").as_int();
    for (pugi::xml_node f : child(root, "numFmts").children())
        if (f.attribute("numFmtId").as_int() == id)
            return f.attribute("formatCode").value();
    static const std::map<int, std::string> builtin = {
        {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"},
        {11, "0.00E+00"}, {14, "mm-dd-yy"}, {20, "h:mm"}, {22, "m/d/yy h:mm"}, {49, "@"}};
    const auto b = builtin.find(id);
    return b != builtin.end() ? b->second : std::string("General");
}

void Sheet::setNumberFormat(int row, int col, std::string_view code)
{
    Format f;
    f.numFmt = std::string(code);
    format(row, col, f);
}

void Sheet::unprotect()
{
    SheetData& s = data();
    pugi::xml_node ws = s.doc.document_element();
    // modified is set just when an element is removed, so a sheet without protection is not
    // serialized for nothing.
    while (pugi::xml_node p = child(ws, "sheetProtection")) {
        ws.remove_child(p);
        s.modified = true;
    }
}

std::optional<std::pair<int, int>> Sheet::find(const Range& range, std::string_view value) const
{
    // Goes down one column before the next, so the leftmost column with a match wins. The
    // comparison uses text(): a number cell 5 matches "5", while a formula is not found by its
    // result.
    for (int c = range.col1; c <= range.col2; ++c)
        for (int r = range.row1; r <= range.row2; ++r)
            if (!isEmpty(r, c) && text(r, c) == value)
                return std::pair{r, c};
    return std::nullopt;
}

void Sheet::insertRowCopy(int from, int at)
{
    SheetData& s = data();
    WorkbookData& d = *m_wb->m_d;
    s.modified = true;
    // Has to run before the copy is made, or the references in the copied formulas would be
    // shifted twice.
    shiftReferences(d, s, at, true);
    insertRow(at);
    // insertRow has pushed the source down if it stood at or below the new row: from 5 with at 5
    // makes the source 6.
    const int source = from >= at ? from + 1 : from;
    // Collected first, so the loop does not add to the map it walks. With source 5 and at 6, B5*C5
    // becomes B6*C6 in the copy.
    std::vector<std::pair<int, CellRec>> copies;
    for (const auto& [rc, c] : s.cells)
        if (rc.first == source) {
            CellRec copy = c;
            if (!copy.f.empty())
                copy.f = movedRelative(copy.f, at - source, 0);
            // A shared formula's other cells would not follow the copy.
            copy.fAttrs.clear();
            copies.emplace_back(rc.second, std::move(copy));
        }
    for (auto& [col, c] : copies)
        s.cells[{at, col}] = std::move(c);
    if (const auto a = s.rows.find(source); a != s.rows.end())
        s.rows[at] = a->second;
    // Merges within the source row are repeated in the new one; one that spans several rows is
    // not. The separate list is needed because push_back could invalidate the loop's iterators.
    std::vector<Range> added;
    for (const Range& m : s.merges)
        if (m.row1 == source && m.row2 == source)
            added.push_back({at, m.col1, at, m.col2});
    s.merges.insert(s.merges.end(), added.begin(), added.end());
}

void Sheet::deleteRow(int row)
{
    SheetData& s = data();
    WorkbookData& d = *m_wb->m_d;
    s.modified = true;
    // Takes the row number as it was before the deletion, as do the two steps after it. Formulas
    // in the row itself are rewritten too and then dropped with it.
    shiftReferences(d, s, row, false);
    removeRow(s, row);
    s.merges = mergesWithout(s.merges, row, true);
}

void Sheet::setFormulaR1C1(int row, int col, std::string_view formula)
{
    setFormula(row, col, r1c1ToA1(formula, row, col));
}

void Sheet::fillRight(int row, int col, int toCol)
{
    const CellValue v = value(row, col);
    if (v.kind != CellValue::Kind::Formula)
        return;
    // Works like dragging a formula to the right: SUM(B3:B9) in column B becomes SUM(C3:C9) in
    // column C, while $B stays. Target cells keep their styles.
    for (int c = col + 1; c <= toCol; ++c)
        setFormula(row, c, movedRelative(v.text, 0, c - col));
}

std::optional<int> Workbook::namedRangeRow(std::size_t index, std::string_view name) const
{
    const WorkbookData& d = *m_d;
    if (index >= d.sheets.size())
        return std::nullopt;
    pugi::xml_node names = child(d.workbook.document_element(), "definedNames");
    for (pugi::xml_node n : names.children()) {
        if (text::toLower(n.attribute("name").value()) != text::toLower(name))
            continue;
        if (n.attribute("localSheetId") && n.attribute("localSheetId").as_uint() != index)
            continue;
        std::optional<int> row;
        // rewriteRefs serves as a scanner here: the callback records the first reference to this
        // sheet and returns nothing, and the resulting text is thrown away. $A$9:$D$5 gives 5, the
        // upper row. A name without such a reference lets the search go on.
        rewriteRefs(n.text().get(), [&](const RefToken& t) -> std::optional<std::string> {
            if (!row && t.qualified && t.sheet == d.sheets[index]->name)
                row = t.b ? std::min(t.a.row, t.b->row) : t.a.row;
            return std::nullopt;
        });
        if (row)
            return row;
    }
    return std::nullopt;
}

// --- the desktop --------------------------------------------------------------

bool lockedByOffice(const std::filesystem::path& file)
{
    // Office programs keep a marker file beside an open document. For book.xlsx the two forms
    // checked are .~lock.book.xlsx# and ~$book.xlsx. A file system error counts as not locked,
    // since ec is not looked at.
    const std::string name = file.filename().string();
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    return std::filesystem::exists(folder / (".~lock." + name + "#"), ec) || std::filesystem::exists(folder / ("~$" + name), ec);
}

std::string lockedMessage(const std::filesystem::path& file)
{
    return "Файлът " + file.filename().string() +
           " е отворен от друга програма. Затворете го и опитайте пак! Файлът не е променен.";
}

bool isRegistered(std::string_view extension, std::string_view program)
{
    std::string ext = text::toLower(extension);
    const auto type = process::run("xdg-mime", {"query", "filetype", "x." + ext}, {{}, true});
    std::string mime(text::trim(type.output));
    // When the first query fails or says nothing, a short table supplies the type, looked up by
    // the lower-case extension without a dot. An extension it does not hold gives false.
    if (!type.succeeded() || mime.empty()) {
        static const std::map<std::string, std::string> known = {
            {"xls", "application/vnd.ms-excel"},
            {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
            {"doc", "application/msword"},
            {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            {"rtf", "application/rtf"}};
        const auto k = known.find(ext);
        if (k == known.end())
            return false;
        mime = k->second;
    }
    const auto app = process::run("xdg-mime", {"query", "default", mime}, {{}, true});
    const std::string desktop(text::trim(app.output));
    if (!app.succeeded() || desktop.empty())
        return false;
    // An empty program asks just whether a default application exists. Otherwise a part of the
    // desktop entry's name is enough, without regard to case.
    return program.empty() || text::toLower(desktop).find(text::toLower(program)) != std::string::npos;
}

} // namespace kb::xlsx
