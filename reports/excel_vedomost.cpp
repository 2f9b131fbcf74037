/*
 * Fills the current month's sheet of the firm's yearly payroll workbook, one row to a person. A
 * column plan is built from the accrual kinds, the deduction kinds and the contribution profile;
 * each person is then computed into a line of values parallel to the plan, which gathers the
 * totals. Columns without figures drop out, the rest get their place, and the writers put out
 * rows, formulas and headings. This order is fixed, because totals decide what is kept and the
 * writers need the places. Persons are computed in state shared through z, so their figures are
 * copied out at once.
 */
#include "reports/excel_vedomost.h"

#include <cmath>
#include <map>

#include "calendar/kalen.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "reports/sheets.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"

namespace kb::reports {

using frame::textOf;
using frame::trimmedOf;
using xlsx::Format;

namespace {

// Tells the writers how to treat a column: from index 8 on, zeros are written only for Income and
// DeductionTotal, and Contribution columns are shaded.
enum class ColKind { Fixed, AccrualDays, Accrual, Income, Deduction, DeductionTotal, Contribution };

// A column has two numbers: its index in the plan, from 0, which Line::values shares, and its
// sheet column `at`, from 1. `at` is 0 until keepColumnsWithFigures has run and stays 0 for a
// dropped column, so a writer must look at `kept` first.
struct Column {
    ColKind kind;
    std::string heading{};
    int group = 0; // the fund's shade of a contribution column: 1, 2 alternating
    double total = 0;
    bool kept = true;
    int at = 0; // its column in the sheet
};

// A planned sheet row. Only a Person line carries values, one to each planned column, dropped ones
// included. A UnitHeading uses just `unit`, a UnitTotal only its type.
struct Line {
    enum class Type { Person, UnitHeading, UnitTotal } type = Type::Person;
    int number = 0;
    std::string egn{}, name{}, position{}, unit{};
    std::vector<double> values{};
};

double r2(double v)
{
    return roundHalfAway(v, 2);
}

// Name and payment kind of profile row i (from 1), as the profile's
// expressions give them (columns 4 and 10).
std::string profileColumn(frame::ZFormc& z, std::size_t i, int column)
{
    // An expression that fails or gives no text yields an empty string and the export goes on: the
    // heading then lacks its name, or keeps Paragraf as its code.
    try {
        frame::ExpressionHost& host = frame::expressions(z);
        const data::Value v = host.evaluator().evaluate(
            "zFormc.Doo.Prf(" + std::to_string(i) + "," + std::to_string(column) + ")", host.environment());
        return v.isText() ? std::string(text::trim(v.asText())) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

const Format Money{.numFmt = "0.00"};
const Format Heading{.rotation = 90, .wrap = true, .hAlign = "center", .vAlign = "center"};

// The sheet's columns in their order, and where each group of them starts.
struct SheetColumns {
    // The positions below are indexes into this list, not sheet columns.
    std::vector<Column> cols;
    std::vector<int> accrualCol, daysCol; // by accrual kind; -1 for a kind without days
    std::vector<int> deductionCol;        // by deduction kind
    int incomeCol = 0, totalsCol = 0, contributionCol = 0;
    // The profile as it stood when the headings were made; personValues matches a person's entries
    // to it by position.
    std::vector<frame::ProfileEntry> profile;
};

// One column per profile row, "<code> <name>", shaded by fund in turn; the
// code is the payment kind where the firm pays by kinds.
void addContributionColumns(frame::ZFormc& z, SheetColumns& s)
{
    const frame::ZPbl& ob = *z.oOb;
    s.profile = z.Doo ? z.Doo->entries() : std::vector<frame::ProfileEntry>{};
    std::string fund;
    int shade = 2;
    for (std::size_t i = 0; i < s.profile.size(); ++i) {
        std::string code = s.profile[i].Paragraf;
        if (ob.ObObPar)
            if (const std::string vid = profileColumn(z, i + 1, 10); !vid.empty())
                code = vid;
        // 3 - shade swaps 1 and 2, and the start at 2 gives the first fund 1: funds A, A, B are
        // shaded 1, 1, 2. Only neighbours are compared, so the order of the profile matters.
        if (i == 0 || s.profile[i].Fond != fund)
            shade = 3 - shade;
        fund = s.profile[i].Fond;
        const std::string name = profileColumn(z, i + 1, 4);
        Column c{ColKind::Contribution, std::string(text::trim(code)) + " " + name};
        c.group = shade;
        s.cols.push_back(c);
    }
}

SheetColumns sheetColumns(frame::ZFormc& z)
{
    const frame::RekN& n = *z.oN;
    const frame::RekU& u = *z.oU;
    SheetColumns s;
    std::vector<Column>& cols = s.cols;
    // These take indexes 0 to 7. The functions below use such numbers directly (4 to 7 for days
    // and hours, 8 for the first column after them), so adding or moving a fixed column means
    // changing them too.
    for (const char* h : {"№", "ЕГН", "Име Презиме Фамилия", "Длъжност", "Работни Дни", "Отработени Дни",
                          "Работно време", "Отработени часове"})
        cols.push_back({ColKind::Fixed, h});
    s.accrualCol.assign(static_cast<std::size_t>(n.Br), -1);
    s.daysCol.assign(static_cast<std::size_t>(n.Br), -1);
    for (int k = 0; k < n.Br; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        // The days stand just before their amount. With two kinds, the first of them with days,
        // index 8 holds the days, 9 and 10 the amounts, and incomeCol becomes 11.
        if (n.Ots[i]) {
            s.daysCol[i] = static_cast<int>(cols.size());
            cols.push_back({ColKind::AccrualDays, "Дни"});
        }
        s.accrualCol[i] = static_cast<int>(cols.size());
        cols.push_back({ColKind::Accrual, std::string(text::trim(n.Ime[i]))});
    }
    s.incomeCol = static_cast<int>(cols.size());
    // Same order as the incomes array in personValues, which fills these eight by position.
    for (const char* h : {"Общ", "Обезщет.врем.неработоспособност", "Социални разходи", "Общ",
                          "Временна неработоспособност", "Неплатен отпуск", "Облагаем доход", "Всичко начислено"})
        cols.push_back({ColKind::Income, h});
    s.deductionCol.assign(static_cast<std::size_t>(u.Br), -1);
    for (int k = 0; k < u.Br; ++k) {
        s.deductionCol[static_cast<std::size_t>(k)] = static_cast<int>(cols.size());
        cols.push_back({ColKind::Deduction, std::string(text::trim(u.Ime[static_cast<std::size_t>(k)]))});
    }
    s.totalsCol = static_cast<int>(cols.size());
    cols.push_back({ColKind::DeductionTotal, "Всичко удържано"});
    cols.push_back({ColKind::DeductionTotal, "За получаване"});
    // Contributions have to stay last: later loops run from contributionCol to the end of the
    // list.
    s.contributionCol = static_cast<int>(cols.size());
    addContributionColumns(z, s);
    return s;
}

// The figures of the person just computed: the days and hours, each kind
// summed into its column, the incomes, the totals and the employer's
// contributions.
std::vector<double> personValues(frame::ZFormc& z, const data::Record& row, const SheetColumns& s)
{
    const frame::RekN& n = *z.oN;
    const frame::RekU& u = *z.oU;
    const payroll::ObstSum& sm = *z.oSm;
    // Read anew for each person, after sheetLines has called Izch; the employer's amounts come
    // from here and not from s.profile.
    const std::vector<frame::ProfileEntry> person = z.Doo ? z.Doo->entries() : std::vector<frame::ProfileEntry>{};
    std::vector<double> values(s.cols.size(), 0.0);
    const double hours = r2(frame::numericOf(row, "zpRabVrem"));
    values[4] = z.oKal ? z.oKal->BrRDMes() : 0;
    values[5] = sm.OtrabDni;
    values[6] = hours;
    // 8 hours a day over 20 days worked give 160.
    values[7] = r2(hours * sm.OtrabDni);
    for (int i = 0; i < sm.Broj_N && static_cast<std::size_t>(i) < sm.Akn.size(); ++i) {
        const payroll::Line& item = sm.Akn[static_cast<std::size_t>(i)];
        // SeekKod counts from 1, the column lists from 0. An item whose kind is not found is
        // passed over; several items of one kind add up in the same column.
        const int k = n.SeekKod(item.code());
        if (k <= 0)
            continue;
        const std::size_t ki = static_cast<std::size_t>(k - 1);
        values[static_cast<std::size_t>(s.accrualCol[ki])] += item.amount();
        if (s.daysCol[ki] >= 0)
            values[static_cast<std::size_t>(s.daysCol[ki])] += item.number(8);
    }
    for (int i = 0; i < sm.Broj_U && static_cast<std::size_t>(i) < sm.Aku.size(); ++i) {
        const payroll::Line& item = sm.Aku[static_cast<std::size_t>(i)];
        const int k = u.SeekKod(item.code());
        if (k > 0)
            values[static_cast<std::size_t>(s.deductionCol[static_cast<std::size_t>(k - 1)])] += item.amount();
    }
    const double incomes[] = {sm.KzoOb, sm.KzoBB, sm.KzoSr, sm.ZzoOb, sm.ZzoBB, sm.ZzoMz, sm.Ob, sm.NachisSt};
    for (std::size_t i = 0; i < 8; ++i)
        values[static_cast<std::size_t>(s.incomeCol) + i] = incomes[i];
    values[static_cast<std::size_t>(s.totalsCol)] = sm.UdrSt;
    values[static_cast<std::size_t>(s.totalsCol) + 1] = sm.NachisSt - sm.UdrSt;
    // Bounded by both lists: surplus entries of a person are not written past the planned columns,
    // and missing ones leave zeros.
    for (std::size_t i = 0; i < person.size() && i < s.profile.size(); ++i)
        values[static_cast<std::size_t>(s.contributionCol) + i] = person[i].erAmt;
    return values;
}

// The amounts rounded and every column's total from the days on.
void addToTotals(std::vector<double>& values, std::vector<Column>& cols)
{
    // Rounded in place before adding, so the total is that of the figures written: two amounts of
    // 0.004 count as 0, not as 0.008, which would round to 0.01. The days and hours at 4 to 7 are
    // added as they come.
    for (std::size_t c = 8; c < cols.size(); ++c) {
        values[c] = r2(values[c]);
        cols[c].total += values[c];
    }
    for (std::size_t c = 4; c < 8; ++c)
        cols[c].total += values[c];
}

// A line to each person of the cursor, numbered; by unit, each unit's
// persons between its heading and its total.
std::vector<Line> sheetLines(frame::ZFormc& z, ReportRun& run, bool lSbor, SheetColumns& s)
{
    std::vector<Line> lines;
    std::string unit;
    bool firstUnit = true;
    int number = 0;
    const std::string year = std::to_string(z.oOb->CurGod);
    for (const data::Record& row : *run.cursor) {
        const std::string parent(text::trimRight(textOf(row, "zpParent")));
        const std::string key(text::trimRight(textOf(row, "ztKey")));
        if (lSbor && !row[OwnUnitField].asLogical())
            continue;
        // A unit ends where the key changes, so the cursor has to be ordered by unit; a key that
        // came back later would open a second heading.
        if (lSbor && (firstUnit || key != unit)) {
            if (!firstUnit)
                lines.push_back({Line::Type::UnitTotal});
            Line h{Line::Type::UnitHeading};
            h.unit = trimmedOf(row, "ztText");
            lines.push_back(h);
            unit = key;
            firstUnit = false;
        }
        // A cursor row without an employment in wzPerson is left out and uses up no number.
        const auto at = employmentRow(z, textOf(row, "zpEgn"), parent);
        if (!at)
            continue;
        // This call and Izch leave their results in z for one person at a time. personValues has
        // to read them before the next row replaces them.
        computeListed(z, *at);
        if (z.Doo)
            z.Doo->Izch(year);
        Line l;
        l.number = ++number;
        l.egn = trimmedOf(row, "zpEgn");
        l.name = row.has("Ime") ? trimmedOf(row, "Ime") : fullName((*z.wzPerson)[*at]);
        l.position = trimmedOf(row, "zdIme");
        l.values = personValues(z, row, s);
        addToTotals(l.values, s.cols);
        lines.push_back(std::move(l));
    }
    // The loop closes a unit only when the next one opens, so the last is closed here.
    if (lSbor && !firstUnit)
        lines.push_back({Line::Type::UnitTotal});
    return lines;
}

// Kinds and contribution rows without a figure are left out; the kept
// columns numbered from 1. The last column's number.
int keepColumnsWithFigures(const frame::RekN& n, SheetColumns& s)
{
    std::vector<Column>& cols = s.cols;
    for (int k = 0; k < n.Br; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        Column& amount = cols[static_cast<std::size_t>(s.accrualCol[i])];
        // Days and amount stay or go together: 3 days with an amount of 0 keep both columns.
        const bool none = r2(amount.total) == 0 &&
                          (s.daysCol[i] < 0 || r2(cols[static_cast<std::size_t>(s.daysCol[i])].total) == 0);
        if (none) {
            amount.kept = false;
            if (s.daysCol[i] >= 0)
                cols[static_cast<std::size_t>(s.daysCol[i])].kept = false;
        }
    }
    for (int c : s.deductionCol)
        if (r2(cols[static_cast<std::size_t>(c)].total) == 0)
            cols[static_cast<std::size_t>(c)].kept = false;
    for (std::size_t c = static_cast<std::size_t>(s.contributionCol); c < cols.size(); ++c)
        if (r2(cols[c].total) == 0)
            cols[c].kept = false;
    // With indexes 8 and 9 dropped, index 10 lands in sheet column 9, right after the eight fixed
    // ones. Kept columns therefore never leave a gap.
    int last = 0;
    for (Column& c : cols)
        if (c.kept)
            c.at = ++last;
    return last;
}

// The rows the formulas need. totalRow is the first free row under the lines.
struct WrittenRows {
    int totalRow = 0;
    std::vector<std::pair<int, int>> unitTotals; // row, first person row
};

// The lines from the first person row; a zero amount left blank, but for the
// incomes and the totals.
WrittenRows writeLines(xlsx::Sheet& sheet, const std::vector<Line>& lines, const std::vector<Column>& cols)
{
    WrittenRows w;
    int r = VedFirstRow;
    int unitFirst = VedFirstRow;
    for (const Line& l : lines) {
        if (l.type == Line::Type::UnitHeading) {
            sheet.setText(r, 2, l.unit);
            sheet.format(r, 2, {.bold = true});
            // The persons begin under the heading, and the unit's SUM starts there.
            unitFirst = r + 1;
        } else if (l.type == Line::Type::UnitTotal) {
            sheet.setText(r, 2, "Общо:");
            w.unitTotals.emplace_back(r, unitFirst);
        } else {
            // Only person rows get a number in column A; the SUMIF of writeTotals tells them from
            // the unit lines by it.
            sheet.setNumber(r, 1, l.number);
            sheet.setText(r, 2, l.egn);
            sheet.setText(r, 3, l.name);
            sheet.setText(r, 4, l.position);
            for (std::size_t c = 4; c < cols.size(); ++c) {
                // The days and hours at 4 to 7 are written even when zero.
                if (!cols[c].kept || (c >= 8 && l.values[c] == 0 && cols[c].kind != ColKind::Income &&
                                      cols[c].kind != ColKind::DeductionTotal))
                    continue;
                sheet.setNumber(r, cols[c].at, l.values[c]);
                if (c >= 6)
                    sheet.format(r, cols[c].at, Money);
            }
        }
        ++r;
    }
    w.totalRow = r;
    return w;
}

// The total row sums the numbered (person) rows; each unit's total its own rows.
void writeTotals(xlsx::Sheet& sheet, const std::vector<Column>& cols, const WrittenRows& w, int last)
{
    const int totalRow = w.totalRow;
    const int lastPerson = totalRow - 1;
    // Index 6 is the daily working time, which does not add up over persons.
    for (std::size_t c = 4; c < cols.size(); ++c) {
        if (!cols[c].kept || c == 6)
            continue;
        const std::string col = xlsx::columnName(cols[c].at);
        // A plain SUM would count the unit totals again: persons of 100 and 200 with their unit
        // total of 300 would come to 600 instead of 300.
        sheet.setFormula(totalRow, cols[c].at,
                         "SUMIF(A" + std::to_string(VedFirstRow) + ":A" + std::to_string(lastPerson) + ",\">0\"," + col +
                             std::to_string(VedFirstRow) + ":" + col + std::to_string(lastPerson) + ")");
        sheet.format(totalRow, cols[c].at, {.bold = true, .numFmt = c < 6 ? "0" : "0.00"});
    }
    for (int c = 1; c <= 3; ++c)
        sheet.format(totalRow, c, {.bold = true});
    // Here c is a sheet column, while the loop above runs over plan indexes. So c <= 6 picks the
    // same two day columns as c < 6 does there, which holds because the first eight columns are
    // not dropped.
    for (const auto& [row, first] : w.unitTotals)
        for (int c = 5; c <= last; ++c) {
            const std::string col = xlsx::columnName(c);
            sheet.setFormula(row, c, "SUM(" + col + std::to_string(first) + ":" + col + std::to_string(row - 1) + ")");
            sheet.format(row, c, {.bold = true, .numFmt = c <= 6 ? "0" : "0.00"});
        }
}

// Headings, group headings, column numbers, and the contribution columns shaded by fund.
void writeHeadings(xlsx::Sheet& sheet, const SheetColumns& s, int totalRow)
{
    const std::vector<Column>& cols = s.cols;
    for (const Column& c : cols) {
        if (!c.kept)
            continue;
        sheet.setText(4, c.at, c.heading);
        // The first four columns hold texts and keep level headings; from the fifth on they are
        // turned upwards.
        sheet.format(4, c.at, c.at >= 5 ? Heading : Format{.wrap = true, .hAlign = "center", .vAlign = "center"});
        sheet.format(4, c.at, {.border = true});
        sheet.setNumber(5, c.at, c.at);
        sheet.format(5, c.at, {.hAlign = "center", .border = true});
    }
    // Writes a title over the kept columns of the index range, `to` not included. Kept columns are
    // adjacent in the sheet, so first and last are enough: 20, 21 and 22 give a merge of T3:V3. A
    // single column is not merged, and a range with none kept gets no title.
    auto group = [&](int from, int to, const std::string& title) {
        int a = 0, b = 0;
        for (int c = from; c < to; ++c)
            if (cols[static_cast<std::size_t>(c)].kept) {
                a = a ? a : cols[static_cast<std::size_t>(c)].at;
                b = cols[static_cast<std::size_t>(c)].at;
            }
        if (!a)
            return;
        sheet.setText(3, a, title);
        sheet.format(3, a, {.bold = true, .wrap = true, .hAlign = "center"});
        if (b > a)
            sheet.merge({3, a, 3, b});
    };
    // The first three incomes and the next three; the last two stand without a group title.
    group(s.incomeCol, s.incomeCol + 3, "Осиг. доход за ДОО");
    group(s.incomeCol + 3, s.incomeCol + 6, "Здравно осиг. доход");
    group(s.contributionCol, static_cast<int>(cols.size()), "Осигуровки за сметка на работодателя");
    // From the group title in row 3 down to the total row, so totalRow has to be known before the
    // headings are written.
    for (const Column& c : cols)
        if (c.kept && c.kind == ColKind::Contribution)
            for (int row = 3; row <= totalRow; ++row)
                sheet.format(row, c.at, {.fill = xlsx::paletteColour(c.group == 1 ? 35 : 36)});
}

void writeTitle(xlsx::Sheet& sheet, const frame::ZFormc& z, const std::string& month)
{
    const frame::ZPbl& ob = *z.oOb;
    // Ex_Vedomost takes a filled A1 as the sign that the month was exported before, so the title
    // has to stay in this cell.
    sheet.setText(1, 1,
                  "ВЕДОМОСТ ЗАПЛАТИ на " + ob.FirmNm + " за месец " + month + " " + std::to_string(ob.CurGod) + " г.");
    sheet.format(1, 1, {.bold = true, .size = 12});
    sheet.merge({1, 1, 1, 14});
    const int rabDni = z.oKal ? z.oKal->RabDni : 0;
    sheet.setText(3, 3, "Работни дни за месеца - " + text::padLeft(std::to_string(rabDni), 2));
}

// Widths by the person rows; the rotated headings need no width.
void fitWidths(xlsx::Sheet& sheet, int last, int totalRow)
{
    sheet.fitColumns(5, last, VedFirstRow);
    for (int c = 1; c <= 4; ++c) {
        // Measured from the heading and the rows from VedFirstRow on, so the long texts in rows 1
        // and 3 do not widen the columns. Counted in characters, since a Cyrillic letter takes two
        // bytes in UTF-8; 20 characters give a width of 24.
        std::size_t w = utf8Width(sheet.text(4, c));
        for (int row = VedFirstRow; row <= totalRow; ++row)
            w = std::max(w, utf8Width(sheet.text(row, c)));
        sheet.setColumnWidth(c, static_cast<double>(w) * 1.1 + 2);
    }
    sheet.setRowHeight(4, 150); // the headings written upwards
    // Keeps the heading rows and the eight fixed columns in view.
    sheet.freeze(5, 8);
}

} // namespace

// An existing workbook is returned untouched, since it may hold other months. Otherwise the
// template is copied, or a workbook of twelve sheets is made under the trimmed names of Mesec, the
// same ones Ex_Vedomost looks for.
std::filesystem::path vedomostWorkbook(frame::ZFormc& z)
{
    const std::filesystem::path file = excelFolder(z) / "Vedomost.xlsx";
    if (std::filesystem::exists(file))
        return file;
    if (const auto tmpl = templateWorkbook(z, "Vedomost.xlsx")) {
        std::filesystem::copy_file(*tmpl, file);
        return file;
    }
    std::vector<xlsx::NewSheet> months(12);
    for (std::size_t m = 0; m < 12; ++m)
        months[m].name = std::string(text::trim(z.oOb->Mesec[m]));
    xlsx::writeWorkbook(file, months);
    return file;
}

std::optional<ExcelResult> Ex_Vedomost(frame::ZFormc& z, ReportRun& run, bool lSbor)
{
    frame::ZPbl& ob = *z.oOb;
    const std::string month(text::trim(ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)]));
    const std::filesystem::path file = vedomostWorkbook(z);
    // Comes before the workbook is opened and anyone is computed, so a held file ends the export
    // early.
    refuseLocked(file);

    ExcelResult result;
    result.workbook = xlsx::Workbook::open(file);
    xlsx::Workbook& wb = *result.workbook;
    const auto found = wb.findSheet(month);
    // A workbook without a sheet for the month gets one added.
    result.sheetIndex = found ? *found : wb.addSheet(month);
    xlsx::Sheet sheet = wb.sheet(result.sheetIndex);
    // No is the preset answer. Returning here drops the workbook in memory, so the month's sheet
    // in the file stays as it was.
    if (!sheet.isEmpty(1, 1) &&
        z.prompter().ask(VedAskAgain, frame::Answer::No, frame::Icon::Question, frame::TitleAttention) == frame::Answer::No)
        return std::nullopt;
    // Without this, a list shorter than the earlier one would leave old rows under its total.
    sheet.clear();
    result.file = file;
    result.landscape = true;
    result.printTitles = 5;

    // The next two calls change this plan: sheetLines adds the totals, keepColumnsWithFigures sets
    // `kept` and `at`. The writers after them only read it.
    SheetColumns columns = sheetColumns(z);
    const std::vector<Line> lines = sheetLines(z, run, lSbor, columns);
    const int last = keepColumnsWithFigures(*z.oN, columns);
    const WrittenRows written = writeLines(sheet, lines, columns.cols);
    writeTotals(sheet, columns.cols, written, last);
    writeHeadings(sheet, columns, written.totalRow);
    writeTitle(sheet, z, month);
    fitWidths(sheet, last, written.totalRow);
    return result;
}

} // namespace kb::reports
