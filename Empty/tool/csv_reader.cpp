/*
 * Turns CSV text into a header and records of equal width, or throws a SourceError that names the
 * file and line. readCsv loads the whole file and hands it to parseCsv, which drops a byte order
 * mark, checks the encoding of the entire text and then scans it once with a single index and line
 * counter. The first record that is not blank becomes the header, and the rest are measured
 * against it.
 */
#include "Empty/tool/csv_reader.h"

#include <fstream>
#include <sstream>

namespace kb::tmpl {

namespace {

std::string located(const std::string& file, std::size_t line, const std::string& reason)
{
    return line == 0 ? file + ": " + reason : file + ":" + std::to_string(line) + ": " + reason;
}

// The lead byte gives the length of the sequence, and the bytes after it must be of the form
// 10xxxxxx. C0 and C1 are refused because they could only spell ASCII in two bytes, F5 and above
// because they lie past the last code point. badOffset is set only on failure.
bool validUtf8(std::string_view s, std::size_t& badOffset)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        if (c < 0x80)
            n = 1;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            n = 2;
        else if ((c & 0xF0) == 0xE0)
            n = 3;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            n = 4;
        // The length test also stops a sequence cut off by the end of the text before its missing
        // bytes are read.
        if (n == 0 || i + n > s.size()) {
            badOffset = i;
            return false;
        }
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                badOffset = i;
                return false;
            }
        i += n;
    }
    return true;
}

std::size_t lineOf(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

} // namespace

SourceError::SourceError(const std::string& file, std::size_t line, const std::string& reason)
    : std::runtime_error(located(file, line, reason)), m_file(file), m_line(line), m_reason(reason)
{
}

SourceError::SourceError(const std::string& file, const std::string& reason)
    : SourceError(file, 0, reason)
{
}

CsvText parseCsv(std::string_view text, const std::string& file)
{
    // Left in place, the mark would become part of the first column's name.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t bad = 0;
    if (!validUtf8(text, bad))
        throw SourceError(file, lineOf(text, bad), "текстът не е в UTF-8");

    CsvText out;
    out.file = file;
    std::vector<CsvRecord> all;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // a blank line (also one made only of the CR of a CRLF)
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
            i += text[i] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        CsvRecord rec;
        rec.line = line;
        std::string cell;
        bool done = false;
        // One pass per cell. A comma starts another pass even at the end of the text, so "a,"
        // gives two cells, the second empty.
        while (!done) {
            if (i < n && text[i] == '"') {
                // Kept because line moves on inside the quotes; the message should point to where
                // the quote was opened.
                const std::size_t openLine = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        throw SourceError(file, openLine, "кавичката не е затворена");
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            cell += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (text[i] == '\n')
                        ++line;
                    cell += text[i++];
                }
                if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    throw SourceError(file, line, "текст след затварящата кавичка");
            } else {
                while (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    if (text[i] == '"')
                        throw SourceError(file, line, "кавичка в клетка без кавички");
                    cell += text[i++];
                }
            }
            rec.cells.push_back(std::move(cell));
            // A string that was moved from has no defined content, so it is emptied before the
            // next cell.
            cell.clear();
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            // CRLF, LF, a lone CR or the end of the text closes the record, but only an LF raises
            // the line count.
            if (i < n && text[i] == '\r')
                ++i;
            if (i < n && text[i] == '\n') {
                ++i;
                ++line;
            }
            done = true;
        }
        all.push_back(std::move(rec));
    }
    if (all.empty())
        throw SourceError(file, 1, "липсва редът с имената на колоните");
    out.headerLine = all.front().line;
    out.header = std::move(all.front().cells);
    // Records keep their own line for the message: under a header of three names, "a,b" is
    // refused.
    for (std::size_t k = 1; k < all.size(); ++k) {
        if (all[k].cells.size() != out.header.size())
            throw SourceError(file, all[k].line,
                              "редът има " + std::to_string(all[k].cells.size()) + " клетки, а заглавието " +
                                  std::to_string(out.header.size()));
        out.records.push_back(std::move(all[k]));
    }
    return out;
}

CsvText readCsv(const std::filesystem::path& path, const std::string& file)
{
    // Binary mode keeps the bytes as they are on disk, CRs included.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SourceError(file, "файлът не може да се прочете");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseCsv(ss.str(), file);
}

} // namespace kb::tmpl
