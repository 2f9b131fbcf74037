#pragma once

// The CSV form of the template sources: UTF-8, comma-separated, a first line
// of column names, one record a line. A cell in double quotes may hold
// commas, line breaks and doubled quotes; cells are taken exactly as written
// (no blanks are trimmed: ' 1' is a month). Blank lines are skipped. Every
// record remembers the line it starts on, for messages.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::tmpl {

// A fault in a source file; the message is "file:line: reason".
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, std::size_t line, const std::string& reason);
    SourceError(const std::string& file, const std::string& reason); // the whole file

    const std::string& file() const { return m_file; }
    std::size_t line() const { return m_line; } // 0: the whole file
    const std::string& reason() const { return m_reason; }

private:
    std::string m_file;
    std::size_t m_line = 0;
    std::string m_reason;
};

struct CsvRecord {
    std::size_t line = 0; // 1-based line where the record starts
    std::vector<std::string> cells;
};

struct CsvText {
    std::string file;           // as messages name it
    std::size_t headerLine = 1;
    std::vector<std::string> header;
    std::vector<CsvRecord> records; // every record has as many cells as the header
};

// Parses `text`; `file` names it in messages. Throws SourceError for an
// unclosed quote, a quote inside an unquoted cell, text after a closing
// quote, invalid UTF-8, a missing header or a record whose cell count differs
// from the header's.
CsvText parseCsv(std::string_view text, const std::string& file);

// Reads and parses a file, named `file` in messages; SourceError when it
// cannot be read.
CsvText readCsv(const std::filesystem::path& path, const std::string& file);

} // namespace kb::tmpl
