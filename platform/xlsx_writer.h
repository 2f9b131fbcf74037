#pragma once

// New workbooks on libxlsxwriter: sheets laid out in memory (cells with their
// formats, merges, widths, page set-up), then written at once into a
// temporary file beside the target and renamed over it. A formula carries
// the result the caller computed, so a reader that does not recalculate
// shows the same figure.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xlsx.h"

namespace kb::xlsx {

struct NewCell {
    CellValue value;
    double result = 0; // a formula's computed value
    Format format;
};

struct NewSheet {
    std::string name;
    std::map<std::pair<int, int>, NewCell> cells; // (row, column) from 1
    std::vector<Range> merges;
    std::map<int, double> widths; // column → width in characters
    bool landscape = false;
    int printTitleFrom = 0, printTitleTo = 0; // rows repeated on every page; 0: none
    std::string header, footer;             // the office programs' &-codes
    int freezeRows = 0, freezeCols = 0;

    void number(int row, int col, double v, const Format& f = {});
    void text(int row, int col, std::string_view v, const Format& f = {});
    void formula(int row, int col, std::string_view formula, double result, const Format& f = {});
    // Lays the format over what the cell already has.
    void format(int row, int col, const Format& f);
    void formatRange(const Range& r, const Format& f);
    const NewCell* at(int row, int col) const;
    // The widths of the columns from..to fitted to their texts.
    void fitColumns(int from, int to);
};

// Throws XlsxError when the file cannot be written; an older file of the name
// stays then.
void writeWorkbook(const std::filesystem::path& file, const std::vector<NewSheet>& sheets);

// The first of "<stem>.xlsx", "<stem>_2.xlsx", "<stem>_3.xlsx" … in `folder`
// that does not exist yet.
std::filesystem::path freshName(const std::filesystem::path& folder, std::string_view stem);

} // namespace kb::xlsx
