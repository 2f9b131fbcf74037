#pragma once

// The word-processor template filler: a .docx package read whole into
// memory (libzip), its main text and page headers edited as XML (pugixml),
// and written back as a new package.
//
// - Placeholders are plain text of the main text or a header; one may be
//   split over several runs of a paragraph (a word processor splits text at
//   every change of formatting or spelling mark) and is still found.
// - A value is written as text (the XML writer escapes it); CR LF, CR or LF
//   in it becomes a line break of the run.
// - Tables are those of the main text, numbered from 1 in document order;
//   rows and cells from 1.
// - Legacy form check boxes are found by their bookmark name ("Check2").
// - Nothing in a package ever runs: a package with macros is refused when it
//   is opened, and what is written holds only the parts that were read.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::docx {

// A package that cannot be read or written; what() is a message in Bulgarian.
class DocxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Document {
public:
    // Throws DocxError for a file that is not a word-processor package or
    // that carries macros.
    static Document open(const std::filesystem::path& file);
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // Every occurrence of `find` in the main text, then in the page headers
    // and footers when `headers`, replaced by `value`. Returns the count.
    int replace(std::string_view find, std::string_view value, bool headers = true);

    // The plain text of the main text, paragraphs ended by '\n' (tests and
    // the caller's checks).
    std::string text() const;
    // The plain text of each page header, in the order of the package's parts.
    std::vector<std::string> headerTexts() const;
    // Replaces the whole text of header `index` (from 0) by `value`.
    void setHeaderText(std::size_t index, std::string_view value);

    int tableCount() const;
    int rowCount(int table) const;
    // The cell's text replaced by `value`, keeping the formatting of its
    // first run. Throws DocxError for a cell the table does not have.
    void setCell(int table, int row, int column, std::string_view value);
    std::string cell(int table, int row, int column) const;
    // Inserts `count` copies of row `row` after it.
    void insertRows(int table, int row, int count);
    // Inserts above row `row` an empty copy of it (its cells and formatting,
    // no text).
    void insertRowAbove(int table, int row);
    // Removes row `row`; false when the table has no such row.
    bool deleteRow(int table, int row);
    // Merges cells `first` to `last` of row `row` into one spanning cell that
    // keeps the first cell's content.
    void mergeCells(int table, int row, int first, int last);
    // Removes the table and the empty paragraph before it; false when there
    // is no such table.
    bool deleteTable(int table);

    // Ticks the legacy form check box named `name`; false when there is none.
    bool tickCheckBox(std::string_view name);
    // Whether the check box is ticked (tests).
    bool checkBoxTicked(std::string_view name) const;

    // Form filling over table cells, for official forms drawn as grids.
    // Inserts a copy of rows `first` to `first + count - 1` (their cells,
    // formatting and text as they stand) below row `below`.
    void copyRowsBelow(int table, int first, int count, int below);
    // Ticks the `n`-th legacy check box of the cell (from 1, in text order);
    // false when the cell has fewer.
    bool tickCellCheckBox(int table, int row, int column, int n);
    // Whether that check box is ticked (tests).
    bool cellCheckBoxTicked(int table, int row, int column, int n) const;
    // Writes `value` one character per cell from `column` on (a character
    // is a UTF-8 sequence). Throws DocxError when the row ends first.
    void setCellChars(int table, int row, int column, std::string_view value);

    // Writes the package to `file` through a temporary file in its folder,
    // renamed over it only when whole. Throws DocxError.
    void save(const std::filesystem::path& file) const;

    // The XML of one part as it would be written ("word/document.xml").
    std::string partXml(std::string_view name) const;

private:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace kb::docx
