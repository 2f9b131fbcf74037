/*
 * Turns a finished report run into an Excel workbook and opens it. excelOutput picks a builder by
 * the run's layout name, saveExcel applies the page setup and writes the file, and the shell then
 * opens it. Exceptions raised on the way end as a message to the user. The cell and sheet helpers
 * count from 1 and use 0 for "not found", so a failed search can be passed on and refused later.
 */
#include "reports/excel.h"

#include <algorithm>

#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/runtime_installer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "reports/attendance.h"
#include "reports/dispatcher.h"
#include "reports/excel_lists.h"
#include "reports/excel_vedomost.h"
#include "reports/report_criteria.h"

namespace kb::reports {

// 702 is 26 + 26 * 26, the last column with a two-letter name (ZZ). Numbers outside the range give
// an empty name.
std::string ColExl2(int n)
{
    return n >= 1 && n <= 702 ? xlsx::columnName(n) : std::string();
}

// The found index counts from 0, so the first sheet is returned as 1 and 0 stays free for "not
// found".
int SeekSheet(const xlsx::Workbook& o, std::string_view cn)
{
    const auto i = o.findSheetPrefix(cn);
    return i ? static_cast<int>(*i) + 1 : 0;
}

// Without `to` the search ends at the first empty cell; with it, gaps are crossed up to and
// including that column. The text may stand anywhere in the cell, and case matters.
int SeekTxt(const xlsx::Sheet& o, std::string_view t, int r, int from, std::optional<int> to)
{
    const int last = to ? *to : 255;
    for (int c = std::max(from, 1); c <= last; ++c) {
        const xlsx::CellValue v = o.value(r, c);
        if (!to && v.kind == xlsx::CellValue::Kind::Empty)
            return 0;
        if (v.kind == xlsx::CellValue::Kind::Text && v.text.find(t) != std::string::npos)
            return c;
    }
    return 0;
}

// A heading overrides `nc`. If it is not found the column becomes 0, so nothing is written and the
// result is false.
bool Fill_Cell(xlsx::Sheet& o, int nr, int nc, const CellData& value, const std::optional<CellHeading>& heading)
{
    if (heading)
        nc = SeekTxt(o, heading->text, heading->row, heading->from, heading->to);
    if (nr <= 0 || nc <= 0)
        return false;
    if (const double* d = std::get_if<double>(&value))
        o.setNumber(nr, nc, *d);
    else
        o.setText(nr, nc, std::get<std::string>(value));
    return true;
}

bool Is_EXL(std::string_view extension, std::string_view program)
{
    return xlsx::isRegistered(extension, program);
}

// The folder is created on demand, one per firm year, or "0" without oOb. A failure to create it
// throws.
std::filesystem::path excelFolder(const frame::ZFormc& z)
{
    const std::filesystem::path folder =
        paths::resolve(z.firmFolder, "ZAPEXCEL\\" + std::to_string(z.oOb ? z.oOb->CurGod : 0));
    std::filesystem::create_directories(folder);
    return folder;
}

std::string excelHeader(std::string_view firm)
{
    // "&" in the firm's name would start a code of its own.
    std::string name;
    for (const char c : firm)
        name += c == '&' ? std::string("&&") : std::string(1, c);
    // The first &B turns bold on and the second turns it off, so only the firm's name is bold; the
    // date stands in the centre and the page number on the right.
    return "&L&B" + name + "&B&C&D&Rстр. &P";
}

std::optional<std::filesystem::path> templateWorkbook(const frame::ZFormc& z, std::string_view name)
{
    const std::filesystem::path folder = frame::templateFolderOf(z);
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop and so no template.
    // Names are compared without regard to case.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && text::toUpper(e.path().filename().string()) == text::toUpper(name))
            return e.path();
    return std::nullopt;
}

void refuseLocked(const std::filesystem::path& file)
{
    if (xlsx::lockedByOffice(file))
        throw xlsx::XlsxError(xlsx::lockedMessage(file));
}

// Both keys must match, because the personal number alone does not tell apart employments in
// different units. Trailing blanks are ignored and the result is an index into wzPerson.
std::optional<std::size_t> employmentRow(const frame::ZFormc& z, std::string_view egn, std::string_view unit)
{
    if (!z.wzPerson)
        return std::nullopt;
    const std::string_view e = text::trimRight(egn), u = text::trimRight(unit);
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        if (text::trimRight(frame::textOf(p, "zpEgn")) == e && text::trimRight(frame::textOf(p, "zpParent")) == u)
            return i;
    }
    return std::nullopt;
}

std::size_t utf8Width(std::string_view s)
{
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "Март" has 8 bytes but
    // counts as 4.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string makerWebAddress(const frame::ZFormc& z)
{
    if (!z.oPath || z.oPath->StartDir.empty())
        return {};
    try {
        return monthcycle::RuntimeSettings::read(z.oPath->StartDir).siteUrl;
    } catch (const std::exception&) {
        return {};
    }
}

// A result carrying a workbook is saved under its own r.file; one with only a sheet gets a new
// dated file. With neither, the path is empty.
std::filesystem::path saveExcel(frame::ZFormc& z, ExcelResult& r, const ExcelServices& s)
{
    const std::string firm = z.oOb ? z.oOb->FirmNm : std::string();
    const std::string footer = s.webAddress.empty() ? std::string() : "&R" + s.webAddress;
    if (r.workbook) {
        xlsx::Sheet sheet = r.workbook->sheet(r.sheetIndex);
        if (r.pageSetup && s.printer) {
            sheet.setHeaderFooter(excelHeader(firm), footer);
            sheet.setLandscape(r.landscape);
            if (r.printTitles > 0)
                r.workbook->setPrintTitles(r.sheetIndex, r.printTitles, r.printTitles);
        }
        // Must precede the save, so that the file opens on the report's sheet.
        r.workbook->setActiveSheet(r.sheetIndex);
        r.workbook->save(r.file);
        return r.file;
    }
    if (!r.sheet)
        return {};
    if (r.pageSetup && s.printer) {
        r.sheet->header = excelHeader(firm);
        r.sheet->footer = footer;
        r.sheet->landscape = r.landscape;
        // One row number serves as both ends, so a single heading row repeats on each printed
        // page.
        r.sheet->printTitleFrom = r.sheet->printTitleTo = r.printTitles;
    }
    const Date today = z.oOb ? z.oOb->now().date : Date::today();
    const std::filesystem::path file = xlsx::freshName(excelFolder(z), r.stem + "_" + today.toDtos());
    xlsx::writeWorkbook(file, {*r.sheet});
    return file;
}

std::optional<std::filesystem::path> excelOutput(frame::ZFormc& z, ReportRun& run, const ExcelServices& s)
{
    frame::Prompter& prompter = z.prompter();
    const std::string layout = text::toUpper(run.cRep);
    std::optional<ExcelResult> result;
    try {
        // Exactly one character may follow the prefix: OLDOTP_1 matches, OLDOTP_12 does not.
        if (layout.rfind("REPORT\\OLDOTP_", 0) == 0 && layout.size() == std::string("REPORT\\OLDOTP_").size() + 1) {
            result = Ex_Otpuski(z, run, run.cRep);
        } else if (layout == "REPORT\\VEDZAPL") {
            result = Ex_Vedomost(z, run, run.lSbor);
        } else if (layout == "REPORT\\FORMA76") {
            result = Ex_Forma76(z, run, run.lSbor);
        } else if (layout == "REPORT\\SHTATNO") {
            // No column choice, or an empty one, leaves the result unset, so the run ends without
            // a file or a message.
            if (const auto columns = s.spisColumns ? s.spisColumns() : std::nullopt; columns && !columns->empty())
                result = Ex_Spis(z, run, *columns, run.lSbor);
        }
        // Any other layout has no workbook of its own: nothing is written.
        if (!result)
            return std::nullopt;
        const std::filesystem::path file = saveExcel(z, *result, s);
        // The file is already written here, so a failure to open it only warns and the path is
        // still returned.
        const shell::Result opened = z.shell().openPath(file);
        if (!opened.ok)
            prompter.message(opened.message, frame::Icon::Exclamation);
        return file;
    } catch (const std::exception& e) {
        prompter.message(e.what(), frame::Icon::Stop);
        return std::nullopt;
    }
}

} // namespace kb::reports
