/*
 * Turns the records of run.cursor into a new one-sheet workbook held in memory, for the leave
 * lists and for the staff list. Both exports walk the cursor once and write the person rows below
 * a space kept for title and headings, which they fill in afterwards. The sheet and its file stem
 * go back in an ExcelResult; nothing is saved here. The staff list evaluates its columns through
 * the expression host of the form, where RECNO() reads a counter shared in this namespace, so one
 * such export has to end before the next begins.
 */
#include "reports/excel_lists.h"

#include "frame/record_text.h"
#include "frame/zformc.h"
#include "data/expr/procedures.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/report_criteria.h"

namespace kb::reports {

using frame::numericOf;
using frame::trimmedOf;
using xlsx::Format;

namespace {

double r2(double v)
{
    return roundHalfAway(v, 2);
}

// The run variable as trimmed text. A number loses its fraction, so 2023.0 gives "2023"; a missing
// variable or one of another type gives an empty text.
std::string varText(const ReportRun& run, std::string_view name)
{
    const data::Value* v = run.vars.find(name);
    if (!v)
        return {};
    if (v->isText())
        return std::string(text::trim(v->asText()));
    if (v->isNumber())
        return std::to_string(static_cast<long long>(v->asNumber()));
    return {};
}

// The record number RECNO() of the staff list's column expressions gives:
// the row being written, from 1; 0 outside the writing.
int g_spisRecno = 0;

// An already registered RECNO is left alone. The function captures nothing and reads the counter
// at each call, so one registration serves all rows and later exports.
void registerRecno(frame::ZFormc& z)
{
    frame::expressions(z).registerOnce("reports-spis-recno", [](expr::Procedures& p) {
        if (!p.find(expr::foldName("RECNO")))
            p.add(
                "RECNO", 0, 1,
                [](expr::CallContext&, const expr::Args&) { return expr::Value(static_cast<double>(g_spisRecno)); },
                expr::Effects::None);
    });
}

} // namespace

ExcelResult Ex_Otpuski(frame::ZFormc& z, ReportRun& run, std::string_view cRep)
{
    // An empty layout counts as S. The cast to unsigned char is needed because toupper is
    // undefined for negative values.
    const char list = cRep.empty() ? 'S' : static_cast<char>(std::toupper(static_cast<unsigned char>(cRep.back())));
    const bool money = list == 'S' || list == 'M';
    const frame::ZPbl& ob = *z.oOb;
    ExcelResult result;
    result.stem = "OldOtp_" + std::string(1, list);
    result.landscape = money;
    result.printTitles = 5;
    xlsx::NewSheet& s = result.sheet.emplace();
    s.name = "Лист1";
    // M has no rest column: what stands right of column F moves one left.
    auto col = [&](int c) { return list == 'M' && c > 6 ? c - 1 : c; };
    // 11 for S, 10 for M after the shift, 6 without amounts.
    const int lastCol = money ? col(11) : 6;

    // Rows 1 to 5 hold the title, the headings and the column numbers; the SUM formulas below
    // repeat this first row as a literal 6.
    int r = 6;
    int number = 0;
    // Indexed by the column before col() moves it, so 1 to 11 are used and 0 stays empty.
    std::vector<double> totals(12, 0.0);
    auto put = [&](int c, double v, bool amount) {
        s.number(r, col(c), v, amount ? Format{.numFmt = "0.00"} : Format{});
        totals[static_cast<std::size_t>(c)] += v;
    };
    for (const data::Record& row : *run.cursor) {
        s.number(r, 1, ++number);
        s.text(r, 2, trimmedOf(row, "egn"));
        if (list == 'M') {
            s.text(r, 3, trimmedOf(row, "ime"));
            put(4, numericOf(row, "dni"), false);
            s.text(r, 5, trimmedOf(row, "god"));
        } else {
            s.text(r, 3, trimmedOf(row, "zkname") + " " + trimmedOf(row, "zktate") + " " + trimmedOf(row, "zkfamil"));
            const double due = numericOf(row, "dniotp"), used = numericOf(row, "dnirazh");
            put(4, due, false);
            put(5, used, false);
            // 20 days due and 15 used leave 5. The rest is not held at zero: more used than due
            // gives a negative figure.
            put(6, due - used, false);
        }
        if (money) {
            const double pay = numericOf(row, "suma");
            // S and M read their rates from differently named fields, so both names are passed and
            // the list picks one.
            auto pct = [&](const char* sName, const char* mName) { return numericOf(row, list == 'S' ? sName : mName); };
            // The rates are added first and the contribution is rounded once: pay 333.33 at rates
            // adding up to 10 gives 33.33.
            const double social = pct("pnsr", "frz") + pct("ozmr", "ozm") + pct("tzp", "tzp") + pct("zd1", "zd1") +
                                  pct("zd2", "zd2");
            // Amounts are rounded before put adds them up, so the total agrees with the cents
            // shown.
            put(7, r2(pay), true);
            put(8, r2(pay * social / 100), true);
            put(9, r2(pay * pct("pkbr", "pkb") / 100), true);
            put(10, r2(pay * pct("upfr", "upf") / 100), true);
            put(11, r2(pay * pct("zzor", "zzo") / 100), true);
        }
        ++r;
    }
    // Totals of the person rows.
    s.text(r, 3, "Общо", {.bold = true});
    for (int c = 4; c <= (money ? 11 : 6); ++c) {
        if (list == 'M' && (c == 5 || c == 6))
            continue; // no sum under the year
        // The letter is that of the moved column. With persons in rows 6 to 9, c = 7 gives
        // SUM(G6:G9) for S and SUM(F6:F9) for M; the sum gathered by put is passed along with the
        // formula.
        const std::string letter = xlsx::columnName(col(c));
        s.formula(r, col(c), "SUM(" + letter + "6:" + letter + std::to_string(std::max(6, r - 1)) + ")",
                  r2(totals[static_cast<std::size_t>(c)]), {.bold = true, .numFmt = c >= 7 ? "0.00" : "0"});
    }

    // Headings: one word over rows 3 and 4.
    s.text(3, 1, "№");
    s.text(3, 2, "ЕГН");
    s.text(3, 3, "Име Презиме Фамилия");
    for (int c = 1; c <= 3; ++c)
        s.merges.push_back({3, c, 4, c});
    // Headings broken over rows 3 and 4 from column 4 on: two for M, three for the others.
    const std::vector<std::pair<const char*, const char*>> split =
        list == 'M' ? std::vector<std::pair<const char*, const char*>>{{"Брой", "дни"}, {"За го-", "дина"}}
                    : std::vector<std::pair<const char*, const char*>>{{"Пола-", "гаем"}, {"Пол-", "зван"}, {"Оста-", "тък"}};
    for (std::size_t i = 0; i < split.size(); ++i) {
        s.text(3, 4 + static_cast<int>(i), split[i].first);
        s.text(4, 4 + static_cast<int>(i), split[i].second);
    }
    // Five headings in row 4 under one caption merged above them in row 3: G to K for S, F to J
    // for M.
    if (money) {
        const char* h[] = {"Отпуск", "ДОО", "ПКБ", "ДЗПО", "Здравно"};
        for (int i = 0; i < 5; ++i)
            s.text(4, col(7 + i), h[i]);
        s.text(3, col(7), list == 'S' ? "Начислени суми за отпуск и осигуровки" : "Изплатени суми за отпуск и осигуровки");
        s.merges.push_back({3, col(7), 3, col(11)});
    }
    for (int c = 1; c <= (money ? 11 : 6); ++c) {
        if (list == 'M' && c == 6)
            continue;
        s.number(5, col(c), c);
    }
    s.formatRange({3, 1, 5, lastCol}, {.hAlign = "center", .border = true});
    s.fitColumns(1, lastCol);

    const std::string year = varText(run, "cRu");
    std::string title;
    if (list == 'S') {
        // Year 2023 gives a title as of 01.01.2024.
        const int next = std::atoi(year.c_str()) + 1;
        title = "Списък с неизползваните годишни отпуски за " + year + "г. към 01.01." + std::to_string(next) + " г.";
    } else if (list == 'D') {
        title = "Списък с неизползваните годишни отпуски за " + year + "г.";
    } else {
        // CurMes counts from 1, the month names from 0.
        title = "Списък за ползваните отпуски за минал период през " +
                std::string(text::trim(ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)])) + " " +
                std::to_string(ob.CurGod) + " г.";
    }
    s.text(1, 1, title, {.bold = true, .size = 12});
    return result;
}

// One chosen column may take several sheet columns, one for each expression spisCells gives. The
// row loop and the heading loop walk the same lists in the same order, and must go on doing so for
// captions to stand over their data.
ExcelResult Ex_Spis(frame::ZFormc& z, ReportRun& run, const std::vector<SpisColumn>& columns, bool lSbor)
{
    ExcelResult result;
    result.stem = "Shtatno";
    xlsx::NewSheet& s = result.sheet.emplace();
    s.name = "Лист1";
    frame::ExpressionHost& host = frame::expressions(z);
    registerRecno(z);
    int r = 5;
    // Puts the counter back to 0 on each way out, also when an expression throws. The loop only
    // increments it, so the next export relies on this.
    struct RecnoScope {
        ~RecnoScope() { g_spisRecno = 0; }
    } recnoScope;
    for (const data::Record& row : *run.cursor) {
        // Counted before the filter, so RECNO() is the position in the cursor: if row 2 is passed
        // over, the next written row sees 3.
        ++g_spisRecno;
        if (lSbor && text::trimRight(frame::textOf(row, "ztKey")) != text::trimRight(frame::textOf(row, "zpParent")))
            continue;
        const frame::RecordFields fields(row);
        int c = 1;
        for (const SpisColumn& column : columns) {
            for (const std::string& e : spisCells(column)) {
                const data::Value v = host.evaluator().evaluate(e, host.environment(&run.vars, &fields));
                if (v.isNumber())
                    s.number(r, c, v.asNumber());
                else if (v.isText())
                    s.text(r, c, text::trimRight(v.asText()));
                else if (!v.isNull())
                    s.text(r, c, v.toDisplay());
                // Moves on for a null value too, which leaves a gap instead of shifting the rest
                // of the row left.
                ++c;
            }
        }
        ++r;
    }
    int c = 1;
    for (const SpisColumn& column : columns) {
        // A column of 3 cells that starts at 4 gets its caption merged over D3:F3, and the next
        // caption starts at 7.
        const int n = std::max<int>(1, static_cast<int>(spisCells(column).size()));
        s.text(3, c, column.caption);
        if (n > 1)
            s.merges.push_back({3, c, 3, c + n - 1});
        s.formatRange({3, c, 3, c + n - 1}, {.wrap = true, .hAlign = "center", .border = true});
        c += n;
    }
    s.fitColumns(1, c - 1);
    const Date today = z.oOb->now().date;
    s.text(1, 1, "Списъчен състав на фирма " + z.oOb->FirmNm + " към " + today.toText() + "г.");
    return result;
}

} // namespace kb::reports
