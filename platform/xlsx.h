#pragma once

// The template-workbook filler: an .xlsx workbook opened whole from its ZIP
// parts (libzip) and changed sheet by sheet on pugixml. Sheets are found by
// name or name prefix, added, filled from another sheet, cleared and deleted;
// cells take numbers, texts and formulas (recalculated by the office program
// on load), formats laid over the cell's own style, merges, inserted rows,
// column widths and frozen panes; for the agencies' templates also number
// formats read, protection removed, rows copied and deleted with the
// references that follow them, and row-column formulas. A sheet that was
// never changed is written back byte for byte, and so is every other part of
// the package.
//
// Cells are addressed from 1 (row 1, column 1 is A1). Failures throw
// XlsxError with a Bulgarian message naming the workbook.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kb::xlsx {

class XlsxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "A" .. "Z", "AA" .. "ZZ", "AAA" ..: the letters of column `col` (from 1).
std::string columnName(int col);
// "B7" for row 7, column 2.
std::string cellName(int row, int col);
// The text with &, <, >, " and carriage returns as XML entities.
std::string escapeXml(std::string_view s);
// Row and column of "B7" or "$B$7"; false when it is no cell address.
bool parseCell(std::string_view ref, int& row, int& col);

// What a cell's format changes; every field left empty keeps the cell's
// own style for it.
struct Format {
    std::optional<bool> bold{};
    std::optional<double> size{};          // points
    std::optional<std::string> numFmt{};   // "0.00"
    std::optional<int> rotation{};         // degrees, 90: written upwards
    std::optional<bool> wrap{};
    std::optional<std::string> hAlign{};   // "center", "left", "right"
    std::optional<std::string> vAlign{};   // "center", "top", "bottom"
    std::optional<bool> border{};          // thin frame on all four sides
    std::optional<std::uint32_t> fill{};   // solid fill, 0xRRGGBB
    std::optional<bool> noFill{};          // removes the cell's fill

    bool empty() const;
    std::string key() const; // for caches
};

// The colour of an index of the office programs' standard 56-colour palette
// (1 black, 2 white … 43 light yellow … 56 dark grey), as 0xRRGGBB.
std::uint32_t paletteColour(int index);

struct CellValue {
    enum class Kind { Empty, Number, Text, Bool, Formula, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text; // Text: the text; Formula: the formula without "="; Error: the code
};

struct Range {
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool contains(int r, int c) const { return r >= row1 && r <= row2 && c >= col1 && c <= col2; }
    friend bool operator==(const Range&, const Range&) = default;
};

class Workbook;

namespace Internal {
struct SheetData;
struct WorkbookData;
} // namespace Internal

// One worksheet of an open workbook; valid while the workbook lives and the
// sheet is not deleted.
class Sheet {
public:
    std::string name() const;

    CellValue value(int row, int col) const;
    // The cell as text: a text as it stands, a number as the shortest text
    // that reads back the same, a formula or an empty cell as "".
    std::string text(int row, int col) const;
    bool isEmpty(int row, int col) const;
    // The solid fill of the cell's style as 0xRRGGBB; nothing without one.
    std::optional<std::uint32_t> fillColour(int row, int col) const;

    void setNumber(int row, int col, double v);
    void setText(int row, int col, std::string_view v);
    // `formula` without the leading "=".
    void setFormula(int row, int col, std::string_view formula);
    // Empties the value and keeps the cell's style.
    void clearValue(int row, int col);
    void format(int row, int col, const Format& f);
    void formatRange(const Range& r, const Format& f);

    // Every cell, merge, row height and column width gone; the sheet's page
    // set-up and views stay.
    void clear();

    const std::vector<Range>& merges() const;
    void merge(const Range& r);
    // Removes every merge that overlaps the range.
    void unmerge(const Range& r);
    bool isMerged(int row, int col) const;

    // A new empty row at `row`: the cells, merges and row heights from that
    // row on move one down. Formulas are not rewritten. With `styleAbove` the
    // new row's cells take the styles of the row above, as office programs
    // format an inserted row.
    void insertRow(int row, bool styleAbove = false);
    // Removes column `col`: the cells and merges right of it move one left.
    void deleteColumn(int col);

    void setColumnWidth(int col, double width); // in characters
    // The column's set width in characters; 0 when it has the default.
    double columnWidth(int col) const;
    void setRowHeight(int row, double points);
    // Widths of columns `from` to `to` fitted to their texts in the rows
    // `fromRow` to `toRow`.
    void fitColumns(int from, int to, int fromRow = 1, int toRow = 1048576);
    // Rows `fromRow` to `toRow` put in order of their cells in column `byCol`,
    // as an office program sorts without a header row: numbers ascending,
    // then texts (ASCII letters ignoring case), then truth values, empty
    // cells last; equal keys keep their order. A row moves whole, with its
    // styles and height, and its formulas' relative row references move with
    // it. Merges are left in place.
    void sortRows(int fromRow, int toRow, int byCol, bool ascending = true);
    // Frozen panes below `rows` rows and right of `cols` columns; 0, 0 removes
    // any split.
    void freeze(int rows, int cols);

    // Page set-up: orientation, and the header and footer in the office
    // programs' &-codes (empty: none).
    void setLandscape(bool landscape);
    void setHeaderFooter(std::string_view header, std::string_view footer);

    // The highest row and column holding a cell (0 when none).
    int lastRow() const;
    int lastColumn() const;

    // --- filling the agencies' and the statistics office's templates --------

    // The number format code of the cell's style: "General", "0.00", "@",
    // a text format such as "\"x\"" as it stands in the styles.
    std::string numberFormat(int row, int col) const;
    void setNumberFormat(int row, int col, std::string_view code);
    // The sheet's protection (and its password) removed.
    void unprotect();
    // The first cell of `range` whose whole value reads `value` (a text as it
    // stands, a number as text()), searched column by column; none when none.
    std::optional<std::pair<int, int>> find(const Range& range, std::string_view value) const;
    // A copy of row `from` inserted at `at`: the rows from `at` on move one
    // down, and so do the references to them in this sheet's formulas and in
    // the workbook's names; the copy's relative references move with it.
    // Formulas of other sheets are not rewritten.
    void insertRowCopy(int from, int at);
    // Removes row `row`: the rows below move one up, references follow them,
    // a range loses the row and a reference to the row alone becomes #REF!.
    void deleteRow(int row);
    // A formula in row-column notation ("R[52]C", "SUM(R12C:R[-1]C)") written
    // into the cell in A1 notation.
    void setFormulaR1C1(int row, int col, std::string_view formula);
    // The cell's formula copied into the columns right of it up to `toCol`,
    // its relative column references moved as an office program fills right.
    void fillRight(int row, int col, int toCol);

private:
    friend class Workbook;
    Sheet(Workbook* wb, std::size_t index) : m_wb(wb), m_index(index) {}
    Internal::SheetData& data() const;
    Workbook* m_wb;
    std::size_t m_index;
};

class Workbook {
public:
    // Reads the whole package; throws XlsxError when it is no workbook.
    static Workbook open(const std::filesystem::path& file);
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    std::size_t sheetCount() const;
    std::vector<std::string> sheetNames() const;
    // Index (from 0) of the sheet with the name; compared exactly.
    std::optional<std::size_t> findSheet(std::string_view name) const;
    // The first sheet whose name begins with `prefix`.
    std::optional<std::size_t> findSheetPrefix(std::string_view prefix) const;
    Sheet sheet(std::size_t index);

    // A new empty sheet at position `at` (sheetCount() appends); its index.
    std::size_t addSheet(std::string_view name, std::optional<std::size_t> at = std::nullopt);
    // The cells, merges, widths, views and page set-up of sheet `from` copied
    // over sheet `to`.
    void copySheet(std::size_t from, std::size_t to);
    void deleteSheet(std::size_t index);
    // The sheet shown on opening, with its cell `cell` selected.
    void setActiveSheet(std::size_t index, std::string_view cell = "A1");
    std::size_t activeSheet() const;
    // Rows `from` to `to` printed atop every page of the sheet.
    void setPrintTitles(std::size_t index, int from, int to);

    // The first row of the range named `name` (a workbook name, or one local
    // to the sheet) when it lies on sheet `index`; none otherwise.
    std::optional<int> namedRangeRow(std::size_t index, std::string_view name) const;

    // Writes the package into a temporary file beside `file`, then renames it
    // over `file`; the open workbook stays usable.
    void save(const std::filesystem::path& file);

    const std::filesystem::path& path() const;

private:
    friend class Sheet;
    Workbook();
    std::unique_ptr<Internal::WorkbookData> m_d;
};

// True when an office program holds the file open: its lock file
// ".~lock.<name>#" or "~$<name>" stands beside it.
bool lockedByOffice(const std::filesystem::path& file);

// The refusal for such a file.
std::string lockedMessage(const std::filesystem::path& file);

// True when the desktop has an application registered for files of the
// extension ("xlsx", "XLS"); with `program` given, only when the registered
// application's name contains it (ignoring case). Asks xdg-mime; a failing
// lookup is false.
bool isRegistered(std::string_view extension, std::string_view program = {});

} // namespace kb::xlsx
