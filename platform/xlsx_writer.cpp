/*
 * Lays out new sheets in memory and turns them into an .xlsx package through libxlsxwriter. The
 * NewSheet methods collect values and formats in a map keyed by row and column, so a cell may be
 * written and formatted in several steps and in either order. writeWorkbook then walks the sheets,
 * sharing equal formats through a cache that lives for one workbook. Rows and columns count from 1
 * up to the library calls, where they become the library's counts from 0.
 */
#include "platform/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace kb::xlsx {

namespace {

// A field set in `f` wins, even when it is set to false; an empty one leaves `into` as it was.
// Laying size 12 over bold therefore gives bold at size 12.
void merge(Format& into, const Format& f)
{
    auto take = [](auto& a, const auto& b) {
        if (b)
            a = b;
    };
    take(into.bold, f.bold);
    take(into.size, f.size);
    take(into.numFmt, f.numFmt);
    take(into.rotation, f.rotation);
    take(into.wrap, f.wrap);
    take(into.hAlign, f.hAlign);
    take(into.vAlign, f.vAlign);
    take(into.border, f.border);
    take(into.fill, f.fill);
    take(into.noFill, f.noFill);
}

// Counts code points by skipping the UTF-8 continuation bytes (10xxxxxx): the 8 bytes of "лист"
// give 4.
std::size_t utf8Length(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Null stands for the library's default format. The formats belong to `wb` and are freed by
// workbook_close, so the cache must not be used with another workbook or after the close.
lxw_format* formatOf(lxw_workbook* wb, std::map<std::string, lxw_format*>& cache, const Format& f)
{
    if (f.empty())
        return nullptr;
    const std::string key = f.key();
    if (const auto c = cache.find(key); c != cache.end())
        return c->second;
    lxw_format* x = workbook_add_format(wb);
    if (f.bold && *f.bold)
        format_set_bold(x);
    if (f.size)
        format_set_font_size(x, *f.size);
    if (f.numFmt)
        format_set_num_format(x, f.numFmt->c_str());
    if (f.rotation)
        format_set_rotation(x, static_cast<int16_t>(*f.rotation));
    if (f.wrap && *f.wrap)
        format_set_text_wrap(x);
    // A word other than "center" and "right" falls to left here, and below one other than "center"
    // and "top" falls to bottom.
    if (f.hAlign)
        format_set_align(x, *f.hAlign == "center" ? LXW_ALIGN_CENTER : *f.hAlign == "right" ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
    if (f.vAlign)
        format_set_align(x, *f.vAlign == "center" ? LXW_ALIGN_VERTICAL_CENTER
                            : *f.vAlign == "top"  ? LXW_ALIGN_VERTICAL_TOP
                                                  : LXW_ALIGN_VERTICAL_BOTTOM);
    if (f.border && *f.border)
        format_set_border(x, LXW_BORDER_THIN);
    if (f.fill && !(f.noFill && *f.noFill)) {
        format_set_pattern(x, LXW_PATTERN_SOLID);
        format_set_bg_color(x, static_cast<lxw_color_t>(*f.fill));
    }
    cache[key] = x;
    return x;
}

} // namespace

void NewSheet::number(int row, int col, double v, const Format& f)
{
    // Creates the cell or finds the one already there: the value is replaced, while the format is
    // laid over the earlier one. A result left by an earlier formula stays in the cell, but is
    // read for formulas only.
    NewCell& c = cells[{row, col}];
    c.value = {CellValue::Kind::Number, v, {}};
    merge(c.format, f);
}

void NewSheet::text(int row, int col, std::string_view v, const Format& f)
{
    NewCell& c = cells[{row, col}];
    c.value = {CellValue::Kind::Text, 0, std::string(v)};
    merge(c.format, f);
}

void NewSheet::formula(int row, int col, std::string_view formula, double result, const Format& f)
{
    NewCell& c = cells[{row, col}];
    // Kept without the leading "=", which writeWorkbook puts in front.
    c.value = {CellValue::Kind::Formula, 0, std::string(formula)};
    c.result = result;
    merge(c.format, f);
}

void NewSheet::format(int row, int col, const Format& f)
{
    // A cell not there yet comes into being with an Empty value, and is later written as a blank
    // that shows the format.
    merge(cells[{row, col}].format, f);
}

void NewSheet::formatRange(const Range& r, const Format& f)
{
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            format(row, col, f);
}

// The pointer leads into the map: adding other cells leaves it valid, erasing this cell does not.
const NewCell* NewSheet::at(int row, int col) const
{
    const auto it = cells.find({row, col});
    return it == cells.end() ? nullptr : &it->second;
}

void NewSheet::fitColumns(int from, int to)
{
    // A text merged across columns has more room than its own column, so it must not widen it. A
    // merge within one column still counts.
    auto merged = [&](int r, int c) {
        return std::any_of(merges.begin(), merges.end(), [&](const Range& m) {
            return m.contains(r, c) && (m.col1 != m.col2);
        });
    };
    std::map<int, std::size_t> widest;
    for (const auto& [rc, c] : cells) {
        if (rc.second < from || rc.second > to || merged(rc.first, rc.second))
            continue;
        std::size_t n = 0;
        if (c.value.kind == CellValue::Kind::Text)
            n = utf8Length(c.value.text);
        else if (c.value.kind == CellValue::Kind::Number || c.value.kind == CellValue::Kind::Formula) {
            const double v = c.value.kind == CellValue::Kind::Number ? c.value.number : c.result;
            // The digits of the whole part, plus four characters for the sign, the point and
            // decimals: 1234.5 counts as 4 + 4 = 8.
            n = std::to_string(static_cast<long long>(std::fabs(v))).size() + 4;
        }
        widest[rc.second] = std::max(widest[rc.second], n);
    }
    // Ten characters give 10 * 1.1 + 2 = 13; from 71 characters on the limit of 80 holds. A column
    // with only blank cells gets 4, and one with no counted cell keeps the width it had.
    for (const auto& [col, n] : widest)
        widths[col] = std::clamp(static_cast<double>(n) * 1.1 + 2, 4.0, 80.0);
}

void writeWorkbook(const std::filesystem::path& file, const std::vector<NewSheet>& sheets)
{
    // In the target's own folder, so that the rename at the end stays within one file system and
    // replaces the target in one step.
    const std::filesystem::path temp = file.parent_path() / ("." + file.filename().string() + ".part");
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb)
        throw XlsxError("Работната книга " + file.filename().string() + " не може да бъде създадена.");
    std::map<std::string, lxw_format*> cache;
    for (const NewSheet& s : sheets) {
        // A null name lets the library number the sheet itself. It returns null for a name it
        // refuses, such as one used twice or longer than 31 characters.
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.empty() ? nullptr : s.name.c_str());
        if (!ws) {
            // Closing is what frees the workbook, but it also writes the file, so the removal must
            // come after it.
            workbook_close(wb);
            std::filesystem::remove(temp, ec);
            throw XlsxError("Работната книга " + file.filename().string() + ": неправилно име на лист \"" + s.name + "\"");
        }
        for (const auto& [col, w] : s.widths)
            worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), w, nullptr);
        // Merges go before the cells: worksheet_merge_range writes an empty text into the first
        // cell and blanks into the others, and would wipe values written earlier. The first cell's
        // format frames the whole range.
        for (const Range& m : s.merges) {
            const NewCell* first = s.at(m.row1, m.col1);
            lxw_format* f = first ? formatOf(wb, cache, first->format) : nullptr;
            worksheet_merge_range(ws, static_cast<lxw_row_t>(m.row1 - 1), static_cast<lxw_col_t>(m.col1 - 1),
                                  static_cast<lxw_row_t>(m.row2 - 1), static_cast<lxw_col_t>(m.col2 - 1), "", f);
        }
        for (const auto& [rc, c] : s.cells) {
            // B7, kept as (7, 2), becomes (6, 1).
            const auto r = static_cast<lxw_row_t>(rc.first - 1);
            const auto col = static_cast<lxw_col_t>(rc.second - 1);
            lxw_format* f = formatOf(wb, cache, c.format);
            switch (c.value.kind) {
            case CellValue::Kind::Number:
                worksheet_write_number(ws, r, col, c.value.number, f);
                break;
            case CellValue::Kind::Text:
                worksheet_write_string(ws, r, col, c.value.text.c_str(), f);
                break;
            case CellValue::Kind::Formula:
                worksheet_write_formula_num(ws, r, col, ("=" + c.value.text).c_str(), f, c.result);
                break;
            default:
                // Keeps the frame or fill of a cell that has a format and no value.
                worksheet_write_blank(ws, r, col, f);
                break;
            }
        }
        if (s.landscape)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        // An end before the start, such as the default 0, repeats the first row alone: 3 and 0
        // give row 3.
        if (s.printTitleFrom > 0)
            worksheet_repeat_rows(ws, static_cast<lxw_row_t>(s.printTitleFrom - 1),
                                  static_cast<lxw_row_t>(std::max(s.printTitleFrom, s.printTitleTo) - 1));
        if (!s.header.empty())
            worksheet_set_header(ws, s.header.c_str());
        if (!s.footer.empty())
            worksheet_set_footer(ws, s.footer.c_str());
        // The counts are passed without the minus 1: one frozen row means that the scrolling part
        // begins at index 1.
        if (s.freezeRows || s.freezeCols)
            worksheet_freeze_panes(ws, static_cast<lxw_row_t>(s.freezeRows), static_cast<lxw_col_t>(s.freezeCols));
    }
    // The package is put together and written only here. The workbook is freed on failure too, so
    // just the temporary file is left to remove.
    if (workbook_close(wb) != LXW_NO_ERROR) {
        std::filesystem::remove(temp, ec);
        throw XlsxError("Работната книга " + file.filename().string() + " не може да бъде записана.");
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw XlsxError("Работната книга " + file.filename().string() + " не може да бъде записана.");
    }
}

// The name is looked up, not reserved: two calls with no file created in between return the same
// path.
std::filesystem::path freshName(const std::filesystem::path& folder, std::string_view stem)
{
    std::filesystem::path p = folder / (std::string(stem) + ".xlsx");
    for (int i = 2; std::filesystem::exists(p); ++i)
        p = folder / (std::string(stem) + "_" + std::to_string(i) + ".xlsx");
    return p;
}

} // namespace kb::xlsx
