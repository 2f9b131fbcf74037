/*
 * Accumulates contribution amounts in a workbook held open across three calls. prepare chooses the
 * starting file, writes the header and records which rows carry codes and which cells refuse
 * amounts; addPerson then adds into the remaining cells, and finish restores their format and
 * saves. Until prepare has stored a workbook, the other two return at once, so a firm it skips
 * passes through without effect. The month's own file is only the target, never the source, so
 * running March again starts from February's file and does not count March twice.
 */
#include "annual/budget_report.h"

#include <cmath>
#include <cstdio>

#include "frame/contribution_profile.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::annual {

namespace fs = std::filesystem;

namespace {

constexpr int FirstRow = 8, LastRow = 52, CodeColumn = 13, EmployerColumn = 14, EmployeeColumn = 15;
constexpr std::string_view BlockedFormat = "\"x\"";

std::string fileName(int month)
{
    char b[64];
    std::snprintf(b, sizeof b, "SPRAVKA-69-05-2004-%02d-3517-VOR.xlsx", month);
    return b;
}

} // namespace

double spreadsheetDate(const Date& d)
{
    // Serial dates count from this origin: 1 January 1900 gives 2 and 1 March 1900 gives 61, which
    // is how spreadsheets number days from that March on.
    const Date origin = *Date::fromYmd(1899, 12, 30);
    return static_cast<double>((d.days() - origin.days()).count());
}

std::string budgetReportName(int year, int month)
{
    return "ZAPEXCEL\\" + std::to_string(year) + "\\" + fileName(month);
}

void BudgetReport::prepare(frame::ZFormc& z)
{
    const frame::ZPbl& ob = *z.oOb;
    if (!ob.lBudjet)
        return;
    const fs::path folder = paths::makeFolders(z.firmFolder, "ZAPEXCEL\\" + std::to_string(ob.CurGod));
    std::optional<fs::path> from;
    // January looks for no earlier month, so the amounts start over from the template each year.
    if (ob.CurMes > 1)
        from = paths::findFile(folder, fileName(ob.CurMes - 1));
    if (!from)
        from = paths::findFile(z.firmFolder, BudgetTemplate);
    if (!from) {
        // Dropping the last character turns .xlsx into .xls. The result only extends the error
        // text; the old file is never opened.
        const bool old = paths::findFile(z.firmFolder, BudgetTemplate.substr(0, BudgetTemplate.size() - 1)).has_value();
        throw xlsx::XlsxError("Липсва шаблонът " + std::string(BudgetTemplate) + " в папката на фирмата" +
                              (old ? " (има само " + std::string(BudgetTemplate.substr(0, BudgetTemplate.size() - 1)) +
                                         ", който програмата не попълва)"
                                   : std::string()) +
                              ". Справката за бюджетните организации не е създадена.");
    }
    m_name = budgetReportName(ob.CurGod, ob.CurMes);
    m_file = paths::findFile(folder, fileName(ob.CurMes)).value_or(folder / fileName(ob.CurMes));
    xlsx::Workbook wb = xlsx::Workbook::open(*from);
    const auto sheet = wb.findSheet(BudgetSheet);
    if (!sheet)
        throw xlsx::XlsxError("Работната книга " + from->filename().string() + ": няма лист \"" +
                              std::string(BudgetSheet) + "\"");
    m_sheet = *sheet;
    xlsx::Sheet s = wb.sheet(m_sheet);
    s.setText(2, 5, text::trim(ob.FirmNm));
    s.setNumber(4, 9, spreadsheetDate(ob.EndDat));
    s.setNumberFormat(4, 9, "dd.mm.yyyy");
    s.setNumber(60, 3, spreadsheetDate(m_today));
    s.setNumberFormat(60, 3, "dd.mm.yyyy");
    // Read before the loop below overwrites it. finish gives this one format to the open cells of
    // both columns.
    m_format = s.numberFormat(FirstRow, EmployerColumn);
    for (int r = FirstRow; r <= LastRow; ++r) {
        const xlsx::CellValue code = s.value(r, CodeColumn);
        // Rows whose code cell holds text or nothing are left out. Rounding first makes the text a
        // plain integer, without decimals.
        if (code.kind == xlsx::CellValue::Kind::Number)
            m_codes.emplace_back(r, std::to_string(static_cast<long long>(roundHalfAway(code.number, 0))));
        for (const int c : {EmployerColumn, EmployeeColumn}) {
            // The mark is the number format itself, so it must be recorded before any format is
            // set; m_blocked is what later keeps amounts and formats out of these cells.
            if (s.numberFormat(r, c) == BlockedFormat)
                m_blocked.insert({r, c});
            else
                s.setNumberFormat(r, c, "0.00");
        }
    }
    // Stored last: if a step above throws on a fresh object, m_wb stays empty and the later calls
    // do nothing.
    m_wb.emplace(std::move(wb));
}

void BudgetReport::addPerson(frame::ZFormc& z)
{
    if (!m_wb)
        return;
    xlsx::Sheet s = m_wb->sheet(m_sheet);
    const std::vector<frame::ProfileEntry> profile = z.Doo->entries();
    // The cell is the running total: 100.10 in it plus 25.25 is written back as 125.35. Anything
    // but a number counts as 0, and a zero amount leaves the cell untouched.
    auto add = [&](int r, int c, double amount) {
        if (amount == 0 || m_blocked.count({r, c}))
            return;
        const xlsx::CellValue v = s.value(r, c);
        s.setNumber(r, c, roundHalfAway((v.kind == xlsx::CellValue::Kind::Number ? v.number : 0) + amount, 2));
    };
    for (const auto& [r, code] : m_codes) {
        if (code.empty() || code[0] != '8')
            continue;
        // Only the last four characters are compared, so code 80551 takes paragraphs ending in
        // 0551. A code under four characters matches nothing, because the other side always has
        // four.
        const std::string_view tail = std::string_view(code).substr(code.size() > 4 ? code.size() - 4 : 0);
        for (const frame::ProfileEntry& e : profile) {
            const std::string_view paragraf = text::trim(e.Paragraf);
            if (text::trim(e.VidPlast) == "561111" || paragraf.size() < 4 ||
                paragraf.substr(paragraf.size() - 4) != tail)
                continue;
            // Several entries can add to one row, and one entry adds to each row whose code shares
            // its ending.
            add(r, EmployerColumn, e.erAmt);
            add(r, EmployeeColumn, e.eeAmt);
        }
    }
}

std::string BudgetReport::finish(frame::ZFormc& z)
{
    if (!m_wb)
        return {};
    xlsx::Sheet s = m_wb->sheet(m_sheet);
    for (int r = FirstRow; r <= LastRow; ++r)
        for (const int c : {EmployerColumn, EmployeeColumn})
            if (!m_blocked.count({r, c}))
                s.setNumberFormat(r, c, m_format);
    // If saving throws, the workbook stays open and the success message is not shown.
    m_wb->save(m_file);
    m_wb.reset();
    z.prompter().message("Файла " + m_name + " беше създаден успешно в папката на фирмата!", frame::Icon::None,
                         frame::TitleAttention);
    return {};
}

} // namespace kb::annual
