#pragma once

// The spreadsheet output of the reports page: the small routines the
// workbook fillers share (column letters, finding a sheet or a heading,
// writing under a heading), the workbook folder ZAPEXCEL\<year>\ of the
// firm, and the output stage that runs the export of a layout, sets the page
// of its sheet and opens the written workbook with the desktop's handler.
//
// The yearly workbooks (payroll sheet, attendance form) are filled in place
// and saved; every other export becomes a new workbook
// ZAPEXCEL\<year>\<layout>_<yyyymmdd>.xlsx that never overwrites an older one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/xlsx.h"
#include "platform/xlsx_writer.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {

struct ReportRun;
struct SpisColumn;

// ColExl2: the letters of column n, 1 to 702 ("A" .. "ZZ"); "" outside.
std::string ColExl2(int n);
// SeekSheet: the position (from 1) of the first sheet whose name begins with
// `cn`; 0 when none.
int SeekSheet(const xlsx::Workbook& o, std::string_view cn);
// SeekTxt: the first column of row `r` whose text contains `t`. Without
// `to`: from `from` rightwards up to the first empty cell, at most to column
// 255; with `to`: columns from..to, empty cells included. 0 when not found.
int SeekTxt(const xlsx::Sheet& o, std::string_view t, int r, int from, std::optional<int> to = std::nullopt);
// Fill_Cell: a value written into row nr of column nc, or of the column that
// SeekTxt finds for the heading; false when the row or column is not above 0.
struct CellHeading {
    std::string text;
    int row = 0, from = 0;
    std::optional<int> to;
};
using CellData = std::variant<double, std::string>;
bool Fill_Cell(xlsx::Sheet& o, int nr, int nc, const CellData& value, const std::optional<CellHeading>& heading = {});

// Is_EXL: an application is registered for the extension (default "XLS");
// with `program`, only when its name contains it.
bool Is_EXL(std::string_view extension = "XLS", std::string_view program = {});

// ZAPEXCEL\<year>\ of the firm, made when missing.
std::filesystem::path excelFolder(const frame::ZFormc& z);

// What an export leaves for the output stage.
struct ExcelResult {
    // A new workbook of one sheet…
    std::optional<xlsx::NewSheet> sheet;
    std::string stem; // its file name without date and extension ("OldOtp_S")
    // …or the yearly workbook with its sheet written, not yet saved.
    std::optional<xlsx::Workbook> workbook;
    std::filesystem::path file;
    std::size_t sheetIndex = 0;
    // The page: orientation, print titles row (0: none), and whether the
    // stage sets the page at all (not for the attendance form).
    bool landscape = false;
    int printTitles = 0;
    bool pageSetup = true;
};

// The page header of exported sheets: the firm in bold on the left, the
// print date in the centre, the page on the right.
std::string excelHeader(std::string_view firm);

struct ExcelServices {
    bool printer = true;     // a printer is available (no Printer_ERR)
    std::string webAddress;  // the maker's, for the footer; empty: none
    // The staff-list dialog for kind 28: the chosen columns, or nothing when
    // it was cancelled or left without a column.
    std::function<std::optional<std::vector<SpisColumn>>()> spisColumns;
};

// The spreadsheet stage of a run whose branch left a layout: the export of
// the layout, the page set-up, the save and the opening of the file. The
// errors of a file (held open, not writable) are shown and leave it as it
// was. Returns the file written, if any.
std::optional<std::filesystem::path> excelOutput(frame::ZFormc& z, ReportRun& run, const ExcelServices& s);

// Saves the result where the stage puts it (the yearly workbook in place,
// a new sheet under a fresh name) after the page set-up; the path written.
std::filesystem::path saveExcel(frame::ZFormc& z, ExcelResult& r, const ExcelServices& s);

// --- Shared by the exports ----------------------------------------------------

// A template workbook of the installation's Empty\NewData\ (name matched
// without regard to case); nothing when it is not there.
std::optional<std::filesystem::path> templateWorkbook(const frame::ZFormc& z, std::string_view name);
// Throws the refusal when an office program holds the file open.
void refuseLocked(const std::filesystem::path& file);
// The row of wzPerson of the employment (personal number, unit key; both
// compared without trailing blanks).
std::optional<std::size_t> employmentRow(const frame::ZFormc& z, std::string_view egn, std::string_view unit);
// Characters of a UTF-8 text.
std::size_t utf8Width(std::string_view s);

// The maker's web address for the footer of exported sheets: SiteUrl of the
// installation's RunTime.MEM; empty when not set.
std::string makerWebAddress(const frame::ZFormc& z);

} // namespace kb::reports
