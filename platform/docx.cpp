/*
 * Opens a word-processor document, edits its text, tables and form check boxes in memory and
 * writes it back. open reads the zip entries and parses the main text, headers and footers into
 * XML trees; the edits change those trees, and save serialises them again while the other entries
 * go out byte for byte. Tables, rows and cells are numbered from 1 as they stand at the time of
 * the call, so inserting, deleting or merging renumbers what follows. Text is searched one
 * paragraph at a time, because a phrase may be split over several w:t nodes.
 */
#include "platform/docx.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "platform/text.h"
#include "platform/zip.h"

namespace kb::docx {

namespace {

constexpr const char* MainPart = "word/document.xml";

// The message carries the file name without its folder.
[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what)
{
    throw DocxError("Документът " + file.filename().string() + ": " + what);
}

// Accepts header and footer parts directly under word/: "word/header1.xml" passes, while
// "word/_rels/header1.xml.rels" fails on the second slash. The size test keeps the subtraction
// from wrapping on a short name.
bool isStoryPart(const std::string& name)
{
    if (name.rfind("word/", 0) != 0 || name.find('/', 5) != std::string::npos)
        return false;
    const std::string base = name.substr(5);
    return (base.rfind("header", 0) == 0 || base.rfind("footer", 0) == 0) && base.size() > 4 &&
           base.substr(base.size() - 4) == ".xml";
}

bool isHeaderPart(const std::string& name)
{
    return name.rfind("word/header", 0) == 0 && isStoryPart(name);
}

// Text as XML may hold it: control characters other than tab and line
// breaks are dropped (the writer escapes the rest).
std::string xmlSafe(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // would be dropped as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        out += c;
    }
    return out;
}

// The value's lines: CR LF, CR and LF each end one.
std::vector<std::string> linesOf(std::string_view value)
{
    // Starting with one line means the result is never empty, so callers may use lines[0] even for
    // an empty value. "a\r\nb" gives "a" and "b"; "a\n" gives "a" and an empty line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' || value[i] == '\n') {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += value[i];
        }
    }
    return lines;
}

bool named(const pugi::xml_node& n, const char* name)
{
    return std::string_view(n.name()) == name;
}

// The w:t nodes whose nearest paragraph is `p`, in order.
void textNodes(pugi::xml_node node, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        // Nested paragraphs, tables and text boxes hold paragraphs of their own, which
        // paragraphs() lists separately. Descending here would count their text twice. It also
        // means that a call on a table, row or cell yields nothing from the paragraphs inside;
        // callers have to pass a paragraph.
        if (named(c, "w:p") || named(c, "w:tbl") || named(c, "w:txbxContent"))
            continue;
        if (named(c, "w:t"))
            out.push_back(c);
        else
            textNodes(c, out);
    }
}

// Lists each w:p below the node in document order, including those nested in tables and text
// boxes. A paragraph comes before the ones inside it.
void paragraphs(pugi::xml_node node, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (named(c, "w:p"))
            out.push_back(c);
        paragraphs(c, out);
    }
}

void setText(pugi::xml_node t, const std::string& s)
{
    t.text().set(s.c_str());
    // Without xml:space="preserve" a word processor may trim spaces at the ends of the text, and
    // splitting a phrase often leaves such spaces.
    if (!t.attribute("xml:space"))
        t.append_attribute("xml:space") = "preserve";
}

// Replaces the occurrences of `find` in one paragraph.
int replaceInParagraph(pugi::xml_node p, const std::string& find, const std::vector<std::string>& lines)
{
    int count = 0;
    std::size_t from = 0;
    for (;;) {
        // The nodes are collected again on each round, because the previous replacement changed
        // their texts and may have added new ones.
        std::vector<pugi::xml_node> nodes;
        textNodes(p, nodes);
        std::string all;
        // starts[i] is the offset of node i in the joined text. With the nodes "ab{", "x}" and
        // "cd" the starts are 0, 3 and 5, and "{x}" is found at 2 with its end at 5.
        std::vector<std::size_t> starts;
        for (const pugi::xml_node& t : nodes) {
            starts.push_back(all.size());
            all += t.text().get();
        }
        const std::size_t at = all.find(find, from);
        if (at == std::string::npos)
            return count;
        const std::size_t end = at + find.size();
        std::size_t first = 0, last = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::size_t len = std::string_view(nodes[i].text().get()).size();
            // The two tests differ at the edges: the first node must hold the character at `at`,
            // the last one the character before `end`. In the example above first is 0 and last is
            // 1; node 2 starts at 5, which is not below the end. Empty nodes match neither test.
            if (starts[i] <= at && at < starts[i] + len)
                first = i;
            if (starts[i] < end && end <= starts[i] + len)
                last = i;
        }
        // Both texts are copied before any node is written, since setText would overwrite what
        // prefix and suffix are cut from.
        const std::string firstText = nodes[first].text().get();
        const std::string lastText = nodes[last].text().get();
        const std::string prefix = firstText.substr(0, at - starts[first]);
        const std::string suffix = lastText.substr(end - starts[last]);
        // Nodes wholly inside the match become empty but stay in place, so their runs and
        // formatting remain. The last one keeps what followed the match.
        for (std::size_t i = first + 1; i <= last; ++i)
            setText(nodes[i], i == last ? suffix : std::string());
        // The first node takes the value; its further lines follow it in
        // its run after line breaks, the suffix of the same node after them.
        pugi::xml_node t = nodes[first];
        const bool sameNode = first == last;
        setText(t, prefix + lines[0] + (sameNode && lines.size() == 1 ? suffix : std::string()));
        pugi::xml_node after = t;
        for (std::size_t l = 1; l < lines.size(); ++l) {
            pugi::xml_node br = t.parent().insert_child_after("w:br", after);
            pugi::xml_node nt = t.parent().insert_child_after("w:t", br);
            setText(nt, lines[l] + (sameNode && l + 1 == lines.size() ? suffix : std::string()));
            after = nt;
        }
        // The search goes on behind the inserted value, so a value that contains the search text
        // is not replaced again: putting "XX" for "X" at 0 continues from 2. Line breaks add
        // nothing to the joined text, so only the lengths of the lines count.
        std::size_t valueSize = 0;
        for (const std::string& l : lines)
            valueSize += l.size();
        from = at + valueSize;
        ++count;
    }
}

// Each paragraph ends with a newline, the last one too. Only w:t nodes are read, so a w:br inside
// a paragraph leaves no trace and the lines around it run together.
std::string plainText(const pugi::xml_node& root)
{
    std::vector<pugi::xml_node> ps;
    paragraphs(root, ps);
    std::string out;
    for (const pugi::xml_node& p : ps) {
        std::vector<pugi::xml_node> nodes;
        textNodes(p, nodes);
        for (const pugi::xml_node& t : nodes)
            out += t.text().get();
        out += '\n';
    }
    return out;
}

// Direct children only, so the rows of a table nested in a cell are not taken for rows of the
// outer table.
std::vector<pugi::xml_node> children(const pugi::xml_node& n, const char* name)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = n.child(name); c; c = c.next_sibling(name))
        out.push_back(c);
    return out;
}

// The main text's tables that stand in no other table, in document order.
void topTables(pugi::xml_node node, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (named(c, "w:tbl"))
            out.push_back(c);
        else
            topTables(c, out);
    }
}

// The w:ffData/w:checkBox of the form field named `name`.
pugi::xml_node checkBoxOf(const pugi::xml_node& root, std::string_view name)
{
    // The leading // searches the whole part whatever node is passed. The first field with this
    // name that has a check box wins; a null node means there is none.
    for (const pugi::xpath_node& x : root.select_nodes("//w:ffData")) {
        const pugi::xml_node ff = x.node();
        if (std::string_view(ff.child("w:name").attribute("w:val").value()) == name && ff.child("w:checkBox"))
            return ff.child("w:checkBox");
    }
    return {};
}

// Ticks a w:ffData/w:checkBox: its current state and its default, which
// is what a word processor shows before the form is used.
void tick(pugi::xml_node box)
{
    pugi::xml_node checked = box.child("w:checked");
    if (!checked)
        checked = box.append_child("w:checked");
    if (!checked.attribute("w:val"))
        checked.append_attribute("w:val");
    checked.attribute("w:val") = "1";
    if (pugi::xml_node def = box.child("w:default"))
        def.attribute("w:val") = "1";
}

// The current state decides if there is one, and the default only if not. A w:checked without a
// value means ticked, hence the fallback "1".
bool ticked(const pugi::xml_node& box)
{
    if (const pugi::xml_node checked = box.child("w:checked"))
        return std::string_view(checked.attribute("w:val").as_string("1")) != "0";
    return std::string_view(box.child("w:default").attribute("w:val").value()) == "1";
}

// The check boxes of a cell in text order.
std::vector<pugi::xml_node> cellCheckBoxes(const pugi::xml_node& tc)
{
    std::vector<pugi::xml_node> out;
    // The leading dot keeps the search inside the cell; without it the boxes of the whole part
    // would be returned. Boxes in tables nested in the cell are included.
    for (const pugi::xpath_node& x : tc.select_nodes(".//w:ffData/w:checkBox"))
        out.push_back(x.node());
    return out;
}

} // namespace

// Entries keep the order and the bytes as read. For a name that is also in stories those bytes are
// not updated by the edits; the parsed tree is the current content.
struct Document::Impl {
    std::vector<std::pair<std::string, std::string>> entries; // name, bytes (XML parts re-serialised at save)
    std::map<std::string, pugi::xml_document> stories;        // main text, headers, footers

    pugi::xml_node body() { return stories.at(MainPart).child("w:document").child("w:body"); }
    pugi::xml_node body() const { return stories.at(MainPart).child("w:document").child("w:body"); }

    // Takes a number from 1 and returns a null node when there is no such table. The tree is
    // walked on each call, so the number always refers to its present state.
    pugi::xml_node table(int n) const
    {
        std::vector<pugi::xml_node> tables;
        topTables(body(), tables);
        if (n < 1 || n > static_cast<int>(tables.size()))
            return {};
        return tables[static_cast<std::size_t>(n - 1)];
    }
    // A missing table has no rows, so it also ends in a null node without a check of its own.
    // Columns count w:tc elements: a cell spanning three grid columns is one column here.
    pugi::xml_node cellNode(int t, int r, int c) const
    {
        const pugi::xml_node tbl = table(t);
        const auto rows = children(tbl, "w:tr");
        if (r < 1 || r > static_cast<int>(rows.size()))
            return {};
        const auto cells = children(rows[static_cast<std::size_t>(r - 1)], "w:tc");
        if (c < 1 || c > static_cast<int>(cells.size()))
            return {};
        return cells[static_cast<std::size_t>(c - 1)];
    }
    std::string serialise(const std::string& name) const
    {
        std::ostringstream s;
        // Raw format adds no indentation or line ends, so no new white space gets into the
        // document's content.
        stories.at(name).save(s, "", pugi::format_raw, pugi::encoding_utf8);
        return s.str();
    }
};

Document::Document(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::open(const std::filesystem::path& file)
{
    auto impl = std::make_unique<Impl>();
    {
        // The inner block closes the archive before parsing starts; from then on only the copied
        // bytes are used.
        std::optional<zip::ZipReader> reader;
        try {
            // Failing to open and failing to read are reported apart: a file that can't be opened
            // as an archive is called no document at all, while a bad entry passes on the reader's
            // own reason.
            reader.emplace(file, zip::TemplateLimits, false);
        } catch (const zip::ZipError&) {
            fail(file, "не е документ на текстообработваща програма");
        }
        try {
            for (std::size_t i = 0; i < reader->count(); ++i)
                impl->entries.emplace_back(reader->entry(i).name, reader->read(i));
        } catch (const zip::ZipError& e) {
            fail(file, e.reason());
        }
    }
    bool hasMain = false;
    for (const auto& [name, bytes] : impl->entries) {
        // Macros are recognised by a vbaProject part or by a macro-enabled content type, so
        // renaming the file's extension makes no difference.
        if (name.find("vbaProject") != std::string::npos ||
            (name == "[Content_Types].xml" && bytes.find("macroEnabled") != std::string::npos))
            fail(file, "съдържа макроси и не се използва");
        if (name == MainPart || isStoryPart(name)) {
            pugi::xml_document& d = impl->stories[name];
            // The white-space option keeps text that is the only content of its element, such as
            // the single space of a w:t between two words. The default would drop it and join the
            // words.
            if (!d.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
                fail(file, "повредена част " + name);
            hasMain = hasMain || name == MainPart;
        }
    }
    // hasMain must be tested first, because body() throws when the main part is not in stories.
    if (!hasMain || !impl->body())
        fail(file, "не е документ на текстообработваща програма");
    return Document(std::move(impl));
}

int Document::replace(std::string_view find, std::string_view value, bool headers)
{
    // An empty search text matches everywhere, and with an empty value the loop in
    // replaceInParagraph would never move on.
    if (find.empty())
        return 0;
    const std::string f(find);
    const std::vector<std::string> lines = linesOf(xmlSafe(value));
    int count = 0;
    for (auto& [name, doc] : m_impl->stories) {
        if (name != MainPart && !headers)
            continue;
        std::vector<pugi::xml_node> ps;
        // The list stays valid during the replacements, which add and change nodes inside runs but
        // never add or remove a paragraph.
        paragraphs(doc.document_element(), ps);
        for (const pugi::xml_node& p : ps)
            count += replaceInParagraph(p, f, lines);
    }
    return count;
}

std::string Document::text() const
{
    return plainText(m_impl->body());
}

// Headers come in the order of the map, by part name as text, so "word/header10.xml" stands before
// "word/header2.xml". setHeaderText counts in the same order.
std::vector<std::string> Document::headerTexts() const
{
    std::vector<std::string> out;
    for (const auto& [name, doc] : m_impl->stories)
        if (isHeaderPart(name))
            out.push_back(plainText(doc.document_element()));
    return out;
}

// The index counts from 0, unlike table numbers. The first text node takes the whole value with
// its formatting and the others are emptied, so the header's layout stays. A header without text
// nodes is left unchanged.
void Document::setHeaderText(std::size_t index, std::string_view value)
{
    std::size_t i = 0;
    for (auto& [name, doc] : m_impl->stories) {
        if (!isHeaderPart(name))
            continue;
        if (i++ != index)
            continue;
        std::vector<pugi::xml_node> ps;
        paragraphs(doc.document_element(), ps);
        bool first = true;
        for (const pugi::xml_node& p : ps) {
            std::vector<pugi::xml_node> nodes;
            textNodes(p, nodes);
            for (pugi::xml_node t : nodes) {
                setText(t, first ? xmlSafe(value) : std::string());
                first = false;
            }
        }
        return;
    }
    throw DocxError("Документът няма горен колонтитул " + std::to_string(index + 1));
}

int Document::tableCount() const
{
    std::vector<pugi::xml_node> tables;
    topTables(m_impl->body(), tables);
    return static_cast<int>(tables.size());
}

// A table that does not exist has 0 rows.
int Document::rowCount(int table) const
{
    return static_cast<int>(children(m_impl->table(table), "w:tr").size());
}

void Document::setCell(int table, int row, int column, std::string_view value)
{
    pugi::xml_node tc = m_impl->cellNode(table, row, column);
    if (!tc)
        throw DocxError("Таблица " + std::to_string(table) + " няма клетка (" + std::to_string(row) + ", " +
                        std::to_string(column) + ")");
    // The first paragraph is reused for its properties, and the cell's other direct paragraphs go.
    // A cell without one is given one, since the format requires a paragraph in each cell.
    std::vector<pugi::xml_node> ps = children(tc, "w:p");
    pugi::xml_node p = ps.empty() ? tc.append_child("w:p") : ps[0];
    for (std::size_t i = 1; i < ps.size(); ++i)
        tc.remove_child(ps[i]);
    pugi::xml_node rPr;
    if (pugi::xml_node r = p.child("w:r"))
        rPr = r.child("w:rPr");
    // The first run's formatting is copied to a document of its own, because the loop below
    // removes that run and rPr with it.
    pugi::xml_document keep;
    if (rPr)
        keep.append_copy(rPr);
    for (pugi::xml_node c = p.first_child(); c;) {
        // The next sibling is fetched first, as a removed node can no longer lead to it.
        pugi::xml_node next = c.next_sibling();
        if (!named(c, "w:pPr"))
            p.remove_child(c);
        c = next;
    }
    pugi::xml_node r = p.append_child("w:r");
    if (keep.first_child())
        r.append_copy(keep.first_child());
    const std::vector<std::string> lines = linesOf(xmlSafe(value));
    // All lines go into a single run with breaks between them, so the kept formatting applies to
    // each. An empty value still writes one empty w:t.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0)
            r.append_child("w:br");
        setText(r.append_child("w:t"), lines[l]);
    }
}

std::string Document::cell(int table, int row, int column) const
{
    const pugi::xml_node tc = m_impl->cellNode(table, row, column);
    if (!tc)
        return {};
    std::string s = plainText(tc);
    // plainText ends each paragraph with a newline, so those at the end are cut while those
    // between paragraphs stay. A cell that does not exist reads the same as an empty one.
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

void Document::insertRows(int table, int row, int count)
{
    pugi::xml_node tbl = m_impl->table(table);
    const auto rows = children(tbl, "w:tr");
    if (row < 1 || row > static_cast<int>(rows.size()))
        throw DocxError("Таблица " + std::to_string(table) + " няма ред " + std::to_string(row));
    pugi::xml_node at = rows[static_cast<std::size_t>(row - 1)];
    // The copies carry the row's content and formatting with them. A count of 0 or less adds
    // nothing, though the row must still exist.
    for (int i = 0; i < count; ++i)
        tbl.insert_copy_after(at, at);
}

void Document::insertRowAbove(int table, int row)
{
    pugi::xml_node tbl = m_impl->table(table);
    const auto rows = children(tbl, "w:tr");
    if (row < 1 || row > static_cast<int>(rows.size()))
        throw DocxError("Таблица " + std::to_string(table) + " няма ред " + std::to_string(row));
    // The copy takes the number `row`, and the row it was made from moves to row + 1.
    pugi::xml_node copy = tbl.insert_copy_before(rows[static_cast<std::size_t>(row - 1)], rows[static_cast<std::size_t>(row - 1)]);
    std::vector<pugi::xml_node> texts;
    textNodes(copy, texts);
    for (pugi::xml_node t : texts)
        setText(t, std::string());
}

bool Document::deleteRow(int table, int row)
{
    pugi::xml_node tbl = m_impl->table(table);
    const auto rows = children(tbl, "w:tr");
    if (row < 1 || row > static_cast<int>(rows.size()))
        return false;
    tbl.remove_child(rows[static_cast<std::size_t>(row - 1)]);
    return true;
}

// Keeps the content of the first cell and drops that of the others. Merging cells 2 to 4 with
// spans 1, 2 and 1 leaves cell 2 with span 4, and the former cell 5 becomes cell 3.
void Document::mergeCells(int table, int row, int first, int last)
{
    pugi::xml_node tc = m_impl->cellNode(table, row, first);
    if (!tc || !m_impl->cellNode(table, row, last) || last < first)
        throw DocxError("Таблица " + std::to_string(table) + " няма клетки (" + std::to_string(row) + ", " +
                        std::to_string(first) + "-" + std::to_string(last) + ")");
    // A cell without w:gridSpan covers one grid column, and values below 1 count as 1 as well.
    auto spanOf = [](const pugi::xml_node& c) {
        const int n = c.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1);
        return n < 1 ? 1 : n;
    };
    auto widthOf = [](const pugi::xml_node& c) { return c.child("w:tcPr").child("w:tcW").attribute("w:w").as_int(0); };
    int span = spanOf(tc), width = widthOf(tc);
    for (int c = first + 1; c <= last; ++c) {
        // Always first + 1, not c: each removal moves the next cell into that place.
        pugi::xml_node other = m_impl->cellNode(table, row, first + 1);
        span += spanOf(other);
        width += widthOf(other);
        other.parent().remove_child(other);
    }
    pugi::xml_node pr = tc.child("w:tcPr");
    // Cell properties have to come first in a w:tc, hence prepend.
    if (!pr)
        pr = tc.prepend_child("w:tcPr");
    if (pugi::xml_node w = pr.child("w:tcW"); w && width > 0)
        w.attribute("w:w").set_value(width);
    pugi::xml_node g = pr.child("w:gridSpan");
    if (!g) {
        // The format fixes the order of the cell properties, with the width before the span.
        g = pr.child("w:tcW") ? pr.insert_child_after("w:gridSpan", pr.child("w:tcW")) : pr.prepend_child("w:gridSpan");
        g.append_attribute("w:val");
    }
    g.attribute("w:val").set_value(span);
}

bool Document::deleteTable(int table)
{
    pugi::xml_node tbl = m_impl->table(table);
    if (!tbl)
        return false;
    pugi::xml_node before = tbl.previous_sibling();
    if (before && named(before, "w:p")) {
        std::vector<pugi::xml_node> nodes;
        textNodes(before, nodes);
        std::string s;
        for (const auto& t : nodes)
            s += t.text().get();
        // An empty paragraph right before the table is removed with it, so no blank line stays
        // behind. One with w:sectPr is kept, because it ends a section and holds that section's
        // page settings.
        if (s.empty() && !before.child("w:pPr").child("w:sectPr"))
            before.parent().remove_child(before);
    }
    tbl.parent().remove_child(tbl);
    return true;
}

bool Document::tickCheckBox(std::string_view name)
{
    bool found = false;
    // Goes on after a hit, so a field of the same name in a header or footer is ticked too, one
    // box per part.
    for (auto& [part, doc] : m_impl->stories) {
        pugi::xml_node box = checkBoxOf(doc, name);
        if (!box)
            continue;
        found = true;
        tick(box);
    }
    return found;
}

bool Document::checkBoxTicked(std::string_view name) const
{
    // The first part that has the field answers, with the parts in name order, so the main text
    // comes before footers and headers.
    for (const auto& [part, doc] : m_impl->stories)
        if (const pugi::xml_node box = checkBoxOf(doc, name))
            return ticked(box);
    return false;
}

std::string Document::partXml(std::string_view name) const
{
    const std::string n(name);
    // Parsed parts are serialised as they are now, with the edits made so far; other entries give
    // the bytes read. An unknown name gives an empty string.
    if (m_impl->stories.count(n))
        return m_impl->serialise(n);
    for (const auto& [entry, bytes] : m_impl->entries)
        if (entry == n)
            return bytes;
    return {};
}

void Document::save(const std::filesystem::path& file) const
{
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and replaces the target in one step. For "out.docx" and process 812 it is
    // ".out.docx.812.tmp".
    const std::filesystem::path temp =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    int code = 0;
    zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        fail(file, "не може да бъде записан");
    // The buffers must live until zip_close has written them.
    std::vector<std::string> data;
    // libzip keeps pointers into these strings. Without the reserve a growing vector would move
    // them, and short strings hold their bytes inside the moved object.
    data.reserve(m_impl->entries.size());
    bool ok = true;
    for (const auto& [name, bytes] : m_impl->entries) {
        data.push_back(m_impl->stories.count(name) ? m_impl->serialise(name) : bytes);
        zip_source_t* src = zip_source_buffer(za, data.back().data(), data.back().size(), 0);
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns a source only once it has been added, so after a failed add it has
            // to be freed here.
            if (src)
                zip_source_free(src);
            ok = false;
            break;
        }
    }
    // A failed zip_close leaves the archive open, so both ways of failing need zip_discard. The
    // target file has not been touched at this point.
    if (!ok || zip_close(za) != 0) {
        zip_discard(za);
        std::filesystem::remove(temp, ec);
        fail(file, "не може да бъде записан");
    }
    {
        FILE* f = std::fopen(temp.c_str(), "rb");
        if (f) {
            ::fsync(fileno(f));
            std::fclose(f);
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        fail(file, "не може да бъде записан");
    }
}

// --- Form filling over table cells ---------------------------------------------

void Document::copyRowsBelow(int table, int first, int count, int below)
{
    pugi::xml_node tbl = m_impl->table(table);
    const auto rows = children(tbl, "w:tr");
    const int n = static_cast<int>(rows.size());
    if (count < 1 || first < 1 || first + count - 1 > n || below < 1 || below > n)
        throw DocxError("Таблица " + std::to_string(table) + " няма редове " + std::to_string(first) + "-" +
                        std::to_string(first + count - 1) + " и " + std::to_string(below));
    // The rows are gathered in a separate document first, so the insertions can't affect what is
    // being copied.
    pugi::xml_document block;
    for (int r = first; r < first + count; ++r)
        block.append_copy(rows[static_cast<std::size_t>(r - 1)]);
    pugi::xml_node after = rows[static_cast<std::size_t>(below - 1)];
    // `after` moves on to each new copy, which keeps the rows in order. Copying 2 rows from row 2
    // below row 5 makes them rows 6 and 7; inserting both after row 5 itself would reverse them.
    for (pugi::xml_node r = block.first_child(); r; r = r.next_sibling())
        after = tbl.insert_copy_after(r, after);
}

bool Document::tickCellCheckBox(int table, int row, int column, int n)
{
    // A missing cell gives no boxes, so it ends in false like a number out of range.
    const auto boxes = cellCheckBoxes(m_impl->cellNode(table, row, column));
    if (n < 1 || n > static_cast<int>(boxes.size()))
        return false;
    tick(boxes[static_cast<std::size_t>(n - 1)]);
    return true;
}

bool Document::cellCheckBoxTicked(int table, int row, int column, int n) const
{
    const auto boxes = cellCheckBoxes(m_impl->cellNode(table, row, column));
    return n >= 1 && n <= static_cast<int>(boxes.size()) && ticked(boxes[static_cast<std::size_t>(n - 1)]);
}

void Document::setCellChars(int table, int row, int column, std::string_view value)
{
    // Control characters are dropped before the split, so they take up no cell.
    const std::string safe = xmlSafe(value);
    std::vector<std::string> chars;
    for (std::size_t i = 0, n = text::width(safe); i < n; ++i)
        chars.push_back(text::substr(safe, i, 1));
    // An empty value leaves the cells as they are; it does not clear them.
    if (chars.empty())
        return;
    // Four characters from column 3 need cells 3 to 6. Both ends are checked before the first
    // write, so a value that is too long changes nothing.
    const int last = column + static_cast<int>(chars.size()) - 1;
    if (!m_impl->cellNode(table, row, column) || !m_impl->cellNode(table, row, last))
        throw DocxError("Таблица " + std::to_string(table) + " няма клетки (" + std::to_string(row) + ", " +
                        std::to_string(column) + "-" + std::to_string(last) + ")");
    for (std::size_t i = 0; i < chars.size(); ++i)
        setCell(table, row, column + static_cast<int>(i), chars[i]);
}

} // namespace kb::docx
