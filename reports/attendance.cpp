/*
 * Produces the monthly attendance form, with one letter per calendar day for each person, and
 * writes it into a yearly workbook with a sheet per month. Make_Forma76 computes the listed
 * persons one by one, lets f_76L turn the calendar and absences left in the form object into
 * letters, counts the letters and leaves the rows in run.cursor. Ex_Forma76 then writes those rows
 * to the month's sheet, so it has to run after Make_Forma76 has succeeded. For years up to 2006
 * Make_Forma76 delivers the child aid list in place of the attendance rows.
 */
#include "reports/attendance.h"

#include <algorithm>
#include <map>

#include "calendar/calendar_store.h"
#include "calendar/kalen.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/checks.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/sheets.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

constexpr const char* CyrX = "Х";  // worked
constexpr const char* CyrN = "Н";  // rest day
// This Latin letter looks like CyrN but is a different character, so the rest days of the form are
// the count of both.
constexpr const char* LatH = "H";  // rest day inside an absence
constexpr int FirstLine = 10;
constexpr int ColWorked = 35;      // AI
constexpr int ColCounts = 37;      // AK .. AQ
constexpr int ColShiftUnit = 79;   // CA

// The counted letters of Sm_O .. Sm_S, in order.
const char* const Counted[] = {"О", "М", "Б", "Д", "А", "С"};

double r2(double v)
{
    return roundHalfAway(v, 2);
}

// The UTF-8 characters of a text.
std::vector<std::string> characters(std::string_view s)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        // The lead byte tells the length, so "ХО" gives two elements from four bytes. A stray
        // continuation byte counts as one character, and substr cuts a sequence that is broken off
        // at the end.
        std::size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// The number of an all-digit day code, or -1 for an empty or mixed one. "00" gives 0, a rest day,
// and "01" gives 1, a day worked, while "00#" gives -1 and is looked up as a kind by f_76L.
int dayCode(std::string_view code)
{
    const std::string t(text::trim(code));
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    return std::atoi(t.c_str());
}

data::FieldsPtr attendanceFields()
{
    // MesKal has 62 positions for 31 days, as a Cyrillic letter takes two bytes in UTF-8.
    return data::makeFields({FieldDef::C("zpParent", 6), FieldDef::C("zpEgn", 10), FieldDef::C("zkName", 20),
                             FieldDef::C("zkTate", 20), FieldDef::C("zkFamil", 20), FieldDef::C("zdKod", 8),
                             FieldDef::C("zdIme", 60), FieldDef::N("zpRabVrem", 5, 2), FieldDef::C("zpKod_Kal", 2),
                             FieldDef::N("OtrDn", 5, 1), FieldDef::C("MesKal", 62), FieldDef::N("OtrCas", 8, 2),
                             FieldDef::N("OtrIzv", 8, 2), FieldDef::N("Sm_O", 2, 0), FieldDef::N("Sm_M", 2, 0),
                             FieldDef::N("Sm_B", 2, 0), FieldDef::N("Sm_D", 2, 0), FieldDef::N("Sm_A", 2, 0),
                             FieldDef::N("Sm_S", 2, 0), FieldDef::N("Sm_N", 2, 0)});
}

// The child aid of the month (periods up to 2006).
std::string childAid(frame::ZFormc& z, ReportRun& run)
{
    const data::Cursor spd = firmCursor(z, "zSpd");
    if (spd.empty())
        return {};
    const data::Cursor kadri = firmCursor(z, "zKadri");
    std::map<std::string, std::string> names;
    for (const data::Record& k : kadri)
        names[std::string(text::trimRight(textOf(k, "zkEgn")))] =
            trimmedOf(k, "zkName") + " " + trimmedOf(k, "zkTate") + " " + trimmedOf(k, "zkFamil");
    std::vector<FieldDef> defs = spd.fields().defs();
    defs.push_back(FieldDef::C("ime", 62));
    data::Cursor rows("zSpd", data::makeFields(std::move(defs)));
    for (const data::Record& s : spd) {
        // A line is listed when at least one of the three amounts is not zero.
        if (numericOf(s, "Suma6") == 0 && numericOf(s, "Suma7") == 0 && numericOf(s, "SmOld") == 0)
            continue;
        // The name goes last because `ime` was added as the last column; values and definitions
        // must keep the same order. A personal number missing from zKadri gives an empty name.
        std::vector<Value> values = s.values();
        values.emplace_back(names[std::string(text::trimRight(textOf(s, "Egn")))]);
        rows.append(data::Record(rows.fieldsPtr(), std::move(values)));
    }
    data::Cursor out = joinUnits(rows, run.wrzTree, true, "zsParent");
    if (out.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(std::move(out));
    return "report\\VedZspd";
}

} // namespace

// Returns one character per calendar day, a blank where there is nothing to show, so that the
// position in the text is the day of the month. The person is not a parameter: oKal and oSm are
// read as they stand, so they must already hold this person's month.
std::string f_76L(const frame::ZFormc& z, const Date& hire, const Date& leaving)
{
    const calendar::Kalen& kal = *z.oKal;
    const frame::RekN& n = *z.oN;
    const payroll::ObstSum& sm = *z.oSm;
    const bool reHire = personnel::Nap_Post_2(hire, leaving);
    const Date start = hire.isEmpty() ? z.oOb->BegDat : hire;
    const Date end = leaving.isEmpty() ? z.oOb->EndDat : leaving;
    // On a return after leaving, only the days strictly between the two dates are outside: leaving
    // on the 10th and hired again on the 20th blanks the rest days from the 11th to the 19th.
    // Otherwise the days before the hire or after the leaving are outside, an empty date standing
    // for the month's edge.
    auto outside = [&](const Date& d) {
        if (reHire)
            return d > leaving && d < hire;
        return d < start || d > end;
    };
    // The absence lines' periods, in line order.
    std::vector<std::pair<Date, Date>> absences;
    // Only lines of kinds marked in Ots count as absences. Positions 9 and 10 of a line are the
    // first and last day, both included in the tests below.
    for (int i = 0; i < sm.Broj_N && static_cast<std::size_t>(i) < sm.Akn.size(); ++i) {
        const payroll::Line& l = sm.Akn[static_cast<std::size_t>(i)];
        const int k = n.SeekKod(l.code());
        if (k > 0 && n.Ots[static_cast<std::size_t>(k - 1)])
            absences.emplace_back(l.date(9), l.date(10));
    }
    std::string letters;
    const int days = static_cast<int>(kal.aKal.size());
    for (int d = 1; d <= days; ++d) {
        const Date date = kal.BegDate.isEmpty() ? Date() : kal.BegDate.addDays(d - 1);
        const std::string& code = kal.aKal[static_cast<std::size_t>(d - 1)];
        const int value = dayCode(code);
        if (value == 0) {
            // The employment dates are checked for code 0 alone; days worked and absence codes
            // keep their letter whatever the dates say.
            if (!date.isEmpty() && outside(date)) {
                letters += ' ';
                continue;
            }
            const bool inAbsence = std::any_of(absences.begin(), absences.end(), [&](const auto& p) {
                return !p.first.isEmpty() && !p.second.isEmpty() && date >= p.first && date <= p.second;
            });
            letters += inAbsence ? LatH : CyrN;
        } else if (value == 1) {
            letters += CyrX;
        } else {
            // Only the first character of the kind's letter is used, and an unknown kind or an
            // empty letter gives a blank. Adding nothing would move the later days one place to
            // the left.
            const int k = n.SeekKod(code);
            const std::string letter = k > 0 ? n.F76[static_cast<std::size_t>(k - 1)] : std::string();
            letters += letter.empty() ? std::string(" ") : characters(letter).front();
        }
    }
    return letters;
}

// Returns the report's name with the rows in run.cursor, or an empty text when a definition is bad
// or nobody is left to list; run.cursor is then not set here.
std::string Make_Forma76(frame::ZFormc& z, ReportRun& run)
{
    frame::ZPbl& ob = *z.oOb;
    if (ob.CurGod <= 2006)
        return childAid(z, run);
    const frame::RekN& n = *z.oN;
    // The days-by-period kind '00#' is marked as an absence but stands for no
    // day of its own in the form (its days keep the code '00#'), so it needs
    // no letter.
    for (int k = 0; k < n.Br; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        // One bad absence kind stops the whole form, even if nobody has that absence this month.
        // The length is taken in characters, since a single Cyrillic letter is two bytes.
        if (n.Ots[i] && text::trim(n.Kod[i]) != "00#" && characters(text::trim(n.F76[i])).size() != 1) {
            z.prompter().message(MsgBadAbsenceDefinition, frame::Icon::Stop, frame::TitleAttention);
            return {};
        }
    }
    data::Cursor rows("wzVed", attendanceFields());
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        const std::string vid = trimmedOf(p, "zpVidOsig");
        if (numericOf(p, "Broj_N") <= 0 || vid == "10" || vid == "12" || vid == "14" || vid == "27" || vid == "90")
            continue;
        const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
        // An empty hire date does not pass the first test, so such a person is listed only if
        // Nap_Post_2 accepts the dates. A leaving date before the month's first day excludes the
        // person.
        const bool hired = (!post.isEmpty() && post <= ob.EndDat) || personnel::Nap_Post_2(post, nap);
        if (!hired || (!nap.isEmpty() && nap < ob.BegDat))
            continue;
        // This must come before f_76L and the reading of IzvChas, which take the person's results
        // from the form object.
        computeListed(z, i);
        data::Record& r = rows.append();
        for (const char* f : {"zpParent", "zpEgn", "zkName", "zkTate", "zkFamil", "zdKod", "zdIme", "zpKod_Kal"})
            r.set(f, textOf(p, f));
        const double hours = numericOf(p, "zpRabVrem");
        const double worked = numericOf(p, "OtrabDni");
        r.set("zpRabVrem", hours);
        r.set("OtrDn", worked);
        const std::string letters = f_76L(z, post, nap);
        r.set("MesKal", letters);
        // Hours are days times the daily hours: 21 days of 8 hours give 168.
        r.set("OtrCas", r2(worked * hours));
        r.set("OtrIzv", r2(z.oSm->IzvChas));
        const std::vector<std::string> chars = characters(letters);
        const char* fields[] = {"Sm_O", "Sm_M", "Sm_B", "Sm_D", "Sm_A", "Sm_S"};
        // The comparison is by bytes, so a Latin letter that looks like one of the Cyrillic
        // letters in Counted is not counted. Fields and letters are matched by index and must stay
        // in the same order.
        for (std::size_t c = 0; c < 6; ++c)
            r.set(fields[c], static_cast<double>(std::count(chars.begin(), chars.end(), Counted[c])));
        r.set("Sm_N", static_cast<double>(std::count(chars.begin(), chars.end(), CyrN) +
                                          std::count(chars.begin(), chars.end(), LatH)));
    }
    // The person order of the main window inside each unit.
    std::string order = z.SortLica;
    // The setting may come in another letter case, so it is brought to the column's own spelling.
    if (text::toLower(order) == "zkfamil")
        order = "zkFamil";
    std::vector<data::Record> sorted(rows.begin(), rows.end());
    // The stable sort leaves persons with equal keys in the order of wzPerson. It runs before
    // joinUnits, which receives the rows already in person order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const data::Record& a, const data::Record& b) {
        return textOf(a, order) < textOf(b, order);
    });
    data::Cursor ordered("wzVed", rows.fieldsPtr());
    for (data::Record& r : sorted)
        ordered.append(std::move(r));
    data::Cursor ved = joinUnits(ordered, run.wrzTree);

    if (ved.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(std::move(ved));
    return "report\\Forma76";
}

std::string forma76AskAgain(std::string_view month)
{
    return "Форма 76 за месец " + std::string(month) + " вече е създадена. Желаете ли да я изтрия и да я създам отново?";
}

std::optional<ExcelResult> Ex_Forma76(frame::ZFormc& z, ReportRun& run, bool lZvena)
{
    // Needs run.cursor filled and CurMes from 1 to 12. Gives nullopt when the user declines to
    // replace the month, and throws XlsxError when the template or its sheet "f76" is missing. The
    // changed workbook is returned in memory; it is not saved here.
    frame::ZPbl& ob = *z.oOb;
    const std::string month(text::trim(ob.Mesec[static_cast<std::size_t>(ob.CurMes - 1)]));
    const std::filesystem::path file = excelFolder(z) / "Forma76.xlsx";
    refuseLocked(file);
    if (!std::filesystem::exists(file)) {
        bool shifts = false;
        for (const data::Record& v : firmCursor(z, "zVidOsig"))
            shifts = shifts || trimmedOf(v, "zvKod") == "16";
        // The shift template is wanted when the firm has insured kind '16'. If it cannot be found,
        // the plain template serves instead.
        std::optional<std::filesystem::path> tmpl = shifts ? templateWorkbook(z, "Forma76S.xlsx") : std::nullopt;
        if (!tmpl)
            tmpl = templateWorkbook(z, "Forma76.xlsx");
        if (!tmpl)
            throw xlsx::XlsxError("Липсва шаблонът Forma76.xlsx в папката с шаблони.");
        std::filesystem::copy_file(*tmpl, file);
    }
    ExcelResult result;
    result.file = file;
    result.pageSetup = false;
    result.workbook = xlsx::Workbook::open(file);
    xlsx::Workbook& wb = *result.workbook;
    // The layout follows the workbook actually opened and not the firm's kinds, since the file may
    // come from an earlier month or from the plain template.
    const bool shifts = wb.findSheet("Разнасяне").has_value();
    const auto names = wb.sheetNames();
    // One sheet, or three beginning with "Опис смени", means the month sheets have not been made
    // yet. They are put at positions 0 to 11, ahead of the template's own sheets.
    if (names.size() == 1 || (names.size() == 3 && names[0] == "Опис смени"))
        for (std::size_t m = 0; m < 12; ++m)
            if (!wb.findSheet(text::trim(ob.Mesec[m])))
                wb.addSheet(text::trim(ob.Mesec[m]), m);
    const auto form = wb.findSheet("f76");
    if (!form)
        throw xlsx::XlsxError("Работната книга " + file.filename().string() + " няма лист \"f76\".");
    std::optional<std::size_t> at = wb.findSheet(month);
    // Cell A2 tells whether the month was made before, because the firm's name is written there
    // below.
    if (at && !wb.sheet(*at).isEmpty(2, 1)) {
        if (z.prompter().ask(forma76AskAgain(month), frame::Answer::No, frame::Icon::Question, frame::TitleAttention) ==
            frame::Answer::No)
            return std::nullopt;
    }
    if (!at)
        at = wb.addSheet(month, *wb.findSheet("f76"));
    result.sheetIndex = *at;
    // The template sheet is looked up again because adding the month's sheet can shift its index.
    // Copying it over the month's sheet removes the old lines and headers before new ones are
    // written.
    wb.copySheet(*wb.findSheet("f76"), *at);
    xlsx::Sheet s = wb.sheet(*at);

    // The header cells.
    const Date today = ob.now().date;
    // Adds to the label already in the cell. This works once per fresh copy; a second pass over
    // the same sheet would repeat the value.
    auto append = [&](int r, int c, const std::string& v) { s.setText(r, c, s.text(r, c) + " " + v); };
    append(2, 1, ob.FirmNm);
    append(4, 1, ob.FirmAdr);
    append(2, 38, ob.Schety);
    append(14, 2, today.toText());
    {
        // The month takes the place of a run of 23 dots and the year that of "200..". A pattern
        // that is not found leaves the text as it is.
        std::string f3 = s.text(3, 6);
        if (const std::size_t dots = f3.find(std::string(23, '.')); dots != std::string::npos)
            f3.replace(dots, 23, month);
        if (const std::size_t y = f3.find("200.."); y != std::string::npos)
            f3.replace(y, 5, std::to_string(ob.CurGod));
        s.setText(3, 6, f3);
    }

    // The day rows 8 and 9.
    if (s.isMerged(9, 6))
        s.unmerge({8, 4, 9, 34});
    const calendar::Kalen& kal = *z.oKal;
    const Date first = ob.BegDat;
    // Both ends count: from the 1st to the 30th is a difference of 29, plus 1. Without a first
    // date the count is 0 and all 31 day columns are cleared.
    const int days = first.isEmpty() ? 0 : static_cast<int>((ob.EndDat.days() - first.days()).count()) + 1;
    static const char* const Weekdays[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Нд"};
    // Usable only for months of 31 days, as the date is taken without a check. If the 31st is a
    // Thursday, it steps back four days to the 27th. In March and October these are the Sundays
    // when European clocks change, and they get a fill of their own.
    auto lastSunday = [&](unsigned m) {
        Date d = *Date::fromYmd(ob.CurGod, m, 31);
        while (std::chrono::weekday(d.days()).c_encoding() != 0)
            d = d.addDays(-1);
        return d;
    };
    const Date march = lastSunday(3), october = lastSunday(10);
    for (int d = 1; d <= 31; ++d) {
        const int c = 3 + d;
        // In a month of 29 days this empties columns 33 and 34, which the template fills for the
        // 30th and 31st.
        if (d > days) {
            s.clearValue(8, c);
            s.clearValue(9, c);
            s.format(8, c, {.noFill = true});
            continue;
        }
        const Date date = first.addDays(d - 1);
        // A day past the end of VidDen counts as not working. The holiday test matters only for
        // days off, so a holiday marked as working keeps the working colour.
        const bool working = static_cast<std::size_t>(d) <= kal.VidDen.size() && kal.VidDen[static_cast<std::size_t>(d - 1)] != '0';
        const int colour = working ? 43 : calendar::isPraznik(date) ? 46 : 44;
        s.format(8, c, {.fill = xlsx::paletteColour(colour)});
        const unsigned wd = std::chrono::weekday(date.days()).iso_encoding(); // 1 Monday .. 7 Sunday
        s.setText(9, c, Weekdays[wd - 1]);
        if (date == march)
            s.format(9, c, {.fill = xlsx::paletteColour(15)});
        else if (date == october)
            s.format(9, c, {.fill = xlsx::paletteColour(33)});
    }

    // The person lines.
    const int sums = shifts ? 19 : 11;
    // r is the next row to fill. The steps below insert a row under r before writing to it, so a
    // free row remains for the next line and the rest of the form moves down.
    int r = FirstLine;
    int number = 0;
    int unitFirst = FirstLine;
    std::string unit;
    bool firstUnit = true;
    auto unitTotal = [&]() {
        s.insertRow(r + 1, true);
        s.setText(r, 2, "Общо:");
        // Without shifts the 11 columns are the two day columns, the seven letter counts and the
        // two hour columns. With shifts the 19 columns reach past the counts written here.
        for (int c = ColWorked; c < ColWorked + sums; ++c) {
            const std::string col = xlsx::columnName(c);
            // A unit named in row 10 with persons in rows 11 to 13 gets its total in row 14 as
            // SUM(AI11:AI13). The max keeps the range from running backwards.
            s.setFormula(r, c, "SUM(" + col + std::to_string(unitFirst) + ":" + col + std::to_string(std::max(unitFirst, r - 1)) + ")");
        }
        ++r;
    };
    auto unitName = [&](const std::string& name) {
        s.insertRow(r + 1, true);
        s.setText(r, 2, name);
        ++r;
        // The unit's sum begins below its name row.
        unitFirst = r;
    };
    for (const data::Record& row : *run.cursor) {
        const std::string parent(text::trimRight(textOf(row, "zpParent")));
        const std::string key(text::trimRight(textOf(row, "ztKey")));
        if (lZvena) {
            // Only the row that joins a person to their own unit is used, so a subtotal covers the
            // unit's direct members. The rows of one unit must stand together, as a change of key
            // closes the block.
            if (parent != key)
                continue;
            if (firstUnit || key != unit) {
                if (!firstUnit)
                    unitTotal();
                unitName(trimmedOf(row, "ztText"));
                unit = key;
                firstUnit = false;
            }
        }
        s.insertRow(r + 1, true);
        s.setNumber(r, 1, ++number);
        s.setText(r, 2, trimmedOf(row, "zkName") + " " + trimmedOf(row, "zkTate") + " " + trimmedOf(row, "zkFamil"));
        s.setText(r, 3, trimmedOf(row, "zdIme"));
        const std::vector<std::string> letters = characters(textOf(row, "MesKal"));
        // Day 1 goes to column 4. Blanks are not written, so those cells keep what the template
        // has.
        for (std::size_t d = 0; d < letters.size() && d < 31; ++d)
            if (letters[d] != " ")
                s.setText(r, 4 + static_cast<int>(d), letters[d]);
        s.setNumber(r, ColWorked, numericOf(row, "OtrDn"));
        s.setNumber(r, ColWorked + 1, 0);
        const char* counts[] = {"Sm_O", "Sm_M", "Sm_B", "Sm_D", "Sm_A", "Sm_S", "Sm_N"};
        for (int c = 0; c < 7; ++c)
            s.setNumber(r, ColCounts + c, numericOf(row, counts[c]));
        // With shifts the unit, personal number and daily hours go to columns CA to CC in place of
        // the hour totals. Without them, 168 hours by days and 4 of OtrIzv show as 172 and 4.
        if (shifts) {
            s.setText(r, ColShiftUnit, parent);
            s.setText(r, ColShiftUnit + 1, trimmedOf(row, "zpEgn"));
            s.setNumber(r, ColShiftUnit + 2, numericOf(row, "zpRabVrem"));
        } else {
            s.setNumber(r, ColCounts + 7, r2(numericOf(row, "OtrCas") + numericOf(row, "OtrIzv")));
            s.setNumber(r, ColCounts + 8, numericOf(row, "OtrIzv"));
        }
        ++r;
    }
    if (lZvena && !firstUnit)
        unitTotal();
    s.fitColumns(1, 3, FirstLine, r - 1);
    // r is the row after the last line; the firm's total stands below it.
    s.insertRow(r + 1, true);
    s.insertRow(r + 1, true);
    s.setText(r + 1, 2, "Общо за предприятието:");
    // Column A has a number only on person lines, so the condition ">0" skips the unit names and
    // subtotals, which would otherwise be added twice.
    for (int c = ColWorked; c < ColWorked + sums; ++c) {
        const std::string col = xlsx::columnName(c);
        s.setFormula(r + 1, c,
                     "SUMIF(A" + std::to_string(FirstLine) + ":A" + std::to_string(r) + ",\">0\"," + col +
                         std::to_string(FirstLine) + ":" + col + std::to_string(r) + ")");
    }
    // The office program's own "Sheet…" sheets go, but only when empty: a
    // user's sheet of that name keeps what it holds.
    for (std::size_t i = wb.sheetCount(); i-- > 0;) {
        // Going from the last sheet to the first keeps the indexes still to be visited valid. A
        // sheet removed ahead of the month's sheet moves that one down by one, and the last
        // remaining sheet is kept.
        if (wb.sheet(i).name().rfind("Sheet", 0) == 0 && wb.sheet(i).lastRow() == 0 && wb.sheetCount() > 1) {
            wb.deleteSheet(i);
            if (i < result.sheetIndex)
                --result.sheetIndex;
        }
    }
    return result;
}

} // namespace kb::reports
