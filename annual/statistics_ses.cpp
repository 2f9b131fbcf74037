/*
 * Builds one survey line per October register row and writes the lines into the earnings workbook.
 * sesData goes over the register once to add up each person's year and to set aside the October
 * rows, and makes the lines in a second pass, when the totals are complete. Notices, register and
 * leave balances are joined by a key of unit, "|" and personal number, so someone working in two
 * units has separate totals and lines. Ex_Nsi_Ses gathers the sources, runs sesData and fillSes,
 * and passes the result on to be saved and opened.
 */
#include "annual/statistics_ses.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "annual/register_items.h"
#include "annual/statistics_workbook.h"
#include "data/table_access.h"
#include "frame/firm_cursor.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/date.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xlsx.h"

namespace kb::annual {

namespace {

namespace fs = std::filesystem;
using frame::logicalOf;
using frame::numericOf;
using frame::trimmedOf;

bool oneOf(std::string_view v, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}

// Rounds to two decimals, halves away from zero.
double round2(double v) { return std::round(v * 100) / 100; }

// The unit key of a row, blanks at the right taken off.
std::string unitOf(const data::Record& row, std::string_view field)
{
    return std::string(text::trimRight(frame::textOf(row, field)));
}

// A contract-basis code as it is stored: two characters, right-aligned.
std::string basisCode(std::string_view code)
{
    const std::string_view t = text::trim(code);
    // "1" becomes " 1", the form in which sesData compares codes and writes its default.
    return t.size() >= 2 ? std::string(t) : std::string(2 - t.size(), ' ') + std::string(t);
}

// What one register row adds up to.
struct RowSums {
    double leaveDays = 0; // paid leave (standard kinds 020, 025)
    double wage = 0;      // fund 01 less the employer-paid sick pay
    // These are sorted by fund or by Vid independently, so one item can add to several of them.
    double fund03 = 0, bonus = 0, overtime = 0, extra = 0;
};

// Adds up a row's accruals by kind; items without a known kind are left out. The fund is compared
// trimmed, but Vid must match all its characters.
RowSums sumsOf(const data::Record& row, const calendar::AccrualKinds& kinds)
{
    RowSums s;
    for (const Item& it : accrualsOf(row, kinds)) {
        if (!it.kind)
            continue;
        const std::string& vid = it.kind->Vid;
        const std::string_view fund = text::trim(it.kind->Fnd);
        if (oneOf(vid, {"020", "025"}))
            s.leaveDays += it.days;
        if (fund == "01")
            s.wage += it.amount;
        // Taken off whatever the fund: a fund 01 total of 1000 that includes 80 of kind 104 leaves
        // a wage of 920.
        if (oneOf(vid, {"100", "104", "106", "108"}))
            s.wage -= it.amount;
        if (fund == "03")
            s.fund03 += it.amount;
        if (vid == "050")
            s.bonus += it.amount;
        if (oneOf(vid, {"040", "041", "042"}))
            s.overtime += it.amount;
        if (oneOf(vid, {"016", "017", "043", "044", "045"}))
            s.extra += it.amount;
    }
    // Rounded per row, so the year's totals add up amounts that are already in cents.
    s.wage = round2(s.wage);
    s.fund03 = round2(s.fund03);
    s.bonus = round2(s.bonus);
    return s;
}

// One person's sums in one unit over all the accepted rows of the year.
struct YearTotals {
    double leaveDays = 0, wage = 0, fund03 = 0, bonus = 0, days = 0;
};

// Points into the register cursor, so it is valid only while that cursor lives.
struct OctoberRow {
    const data::Record* row;
    RowSums sums;
    std::string basis;
};

// The year of birth: a foreigner's from the birth date, otherwise from the
// personal number, whose month digits above 12 mark the years from 2000.
std::string birthYearOf(const data::Record& person, const std::string& egn)
{
    if (logicalOf(person, "zkLnch")) {
        const Date d = dateField(person, "zkLnchRD");
        return d.isEmpty() ? std::string() : std::to_string(d.year());
    }
    if (egn.size() < 4)
        return {};
    // Digits 3 and 4 are the month: "0541" has month 41 and gives 2005, "7505" gives 1975. A
    // number shorter than four characters has been answered with an empty year.
    const int month = std::atoi(egn.substr(2, 2).c_str());
    return (month > 12 ? "20" : "19") + egn.substr(0, 2);
}

// March 2009 gives "032009"; an empty date gives an empty text.
std::string monthYear(const Date& d)
{
    if (d.isEmpty())
        return {};
    const unsigned m = d.month();
    return (m < 10 ? "0" : "") + std::to_string(m) + std::to_string(d.year());
}

} // namespace

SesData sesData(int year, std::string_view unit, const SesSources& s)
{
    const std::string y = std::to_string(year);
    const std::string filter(text::trim(unit));
    // A prefix test: the filter "12" admits the units "12" and "121", and an empty filter admits
    // every key.
    auto within = [&](const std::string& key) { return key.compare(0, filter.size(), filter) == 0; };
    const Date oct31 = *Date::fromYmd(year, 10, 31);
    const Date jan1 = *Date::fromYmd(year, 1, 1), dec31 = *Date::fromYmd(year, 12, 31);

    // The greatest contract basis of the notices sent before 31 October.
    std::map<std::string, std::string> bases;
    for (const data::Record& u : s.UVED62) {
        const Date sent = dateField(u, "Pred");
        const std::string key = unitOf(u, "uParent");
        // A notice dated 31 October itself no longer counts, nor does one without a date.
        if (sent.isEmpty() || !(sent < oct31) || !within(key))
            continue;
        const std::string code = basisCode(frame::textOf(u, "ODog"));
        std::string& best = bases[key + "|" + trimmedOf(u, "Egn")];
        // Compared as numbers, since atoi skips the leading blank: "11" beats " 2". An equal code
        // leaves the first in place.
        if (best.empty() || std::atoi(code.c_str()) > std::atoi(best.c_str()))
            best = code;
    }

    std::map<std::string, YearTotals> totals;
    std::vector<OctoberRow> october;
    for (const data::Record& row : s.zDodGod) {
        if (trimmedOf(row, "ZaGod") != y ||
            !oneOf(trimmedOf(row, "VidOsig"), {"01", "02", "03", "04", "08", "10", "11"}))
            continue;
        const std::string key = unitOf(row, "Zveno");
        if (!within(key))
            continue;
        const std::string who = key + "|" + trimmedOf(row, "Egn");
        const RowSums r = sumsOf(row, s.accruals);
        const double worked = numericOf(row, "OtDnMs");
        // Added up before the October test, so a person's other months count even though they
        // produce no line.
        YearTotals& t = totals[who];
        t.leaveDays += r.leaveDays;
        t.wage += r.wage;
        t.fund03 += r.fund03;
        t.bonus += r.bonus;
        t.days += worked;
        // October qualifies with at least some worked or paid leave days; a row with neither gives
        // no line. Without a notice the basis is taken as " 1".
        if (std::atoi(trimmedOf(row, "ZaMes").c_str()) == 10 && worked + r.leaveDays > 0) {
            const auto b = bases.find(who);
            october.push_back({&row, r, b == bases.end() ? std::string(" 1") : b->second});
        }
    }

    // The leave due of each employment's balance row of the year.
    std::map<std::string, double> leaveDue;
    for (const data::Record& n : s.NachOtp)
        if (trimmedOf(n, "vGod").empty() && trimmedOf(n, "vMes").empty() && trimmedOf(n, "God") == y)
            leaveDue.emplace(unitOf(n, "zParent") + "|" + trimmedOf(n, "Egn"), numericOf(n, "DniOtp"));

    // Holds addresses into the zKadri cursor, which the caller keeps alive; the first row of a
    // number wins.
    std::map<std::string, const data::Record*> persons;
    for (const data::Record& k : s.zKadri)
        persons.emplace(trimmedOf(k, "zkEgn"), &k);
    std::map<std::string, double> positionHours;
    for (const data::Record& d : s.zDlagnos)
        positionHours.emplace(trimmedOf(d, "zdKod"), numericOf(d, "zdChas"));

    SesData out;
    for (const OctoberRow& o : october) {
        const data::Record& row = *o.row;
        const Date left = dateField(row, "DataNap");
        // Counted before the lookups below, so this figure can differ from the number of lines.
        // Someone leaving on 31 October is not counted, someone leaving on 1 November is.
        if ((left.isEmpty() || oct31 < left) && o.basis != "11")
            ++out.employedAtEnd;
        const std::string egn = trimmedOf(row, "Egn");
        const auto person = persons.find(egn);
        const std::string code = trimmedOf(row, "Dlag");
        const auto position = positionHours.find(code);
        // A line needs both the person's data and the position's hours; without either the row is
        // left out.
        if (person == persons.end() || position == positionHours.end())
            continue;
        const data::Record& k = *person->second;
        const std::string who = unitOf(row, "Zveno") + "|" + egn;
        // The key is built as in the first pass, so the entry already exists.
        const YearTotals& t = totals[who];
        SesLine l;
        l.egn = egn;
        l.birthYear = birthYearOf(k, egn);
        l.sex = logicalOf(k, "zkPol") ? "2" : "1";
        const Date hired = dateField(row, "DataPost");
        l.hired = monthYear(hired);
        l.position = code;
        // For years up to 2010 the position is translated back to the older code, from the first
        // table if it has the code, otherwise from the second. A code found in neither stays as it
        // is.
        if (year <= 2010) {
            if (const auto c = s.oldCodes2011.find(code); c != s.oldCodes2011.end())
                l.position = c->second;
            else if (const auto c9 = s.oldCodes2009.find(code); c9 != s.oldCodes2009.end())
                l.position = c9->second;
        }
        const int education = std::atoi(trimmedOf(k, "zkObrazov").c_str());
        // Codes from 4 up move down by one, so 3 and 4 both give "3" and 5 gives "4".
        l.education = std::to_string(education < 4 ? education : education - 1);
        l.hours = numericOf(row, "RabVrem");
        // Part time ("2") means fewer hours than the position has: 4 against 8.
        l.partTime = position->second > l.hours ? "2" : "1";
        const auto due = leaveDue.find(who);
        if (due != leaveDue.end() && due->second > 0) {
            const Date from = hired.isEmpty() ? jan1 : hired;
            const double days = static_cast<double>((dec31.days() - from.days()).count() + 1);
            // Leave due for part of the year is scaled up to a full one: 10 days for someone hired
            // on 1 July, 184 days before the year's end, give 10 * 365 / 184, rounded to 20. The
            // limits 1 and 365 keep an earlier hiring date from shrinking the leave and a date
            // after the year from dividing by zero or less.
            l.annualLeave = std::round(due->second * 365 / std::max(1.0, std::min(365.0, days)));
        } else {
            l.annualLeave = s.DefOtp;
        }
        // " 1" becomes "1", "12" becomes "4" and every other basis "2".
        l.contract = o.basis == " 1" ? "1" : o.basis == "12" ? "4" : "2";
        // Pay already contains the fund 03 amount, which is also reported on its own; the October
        // pay is built the same way.
        l.yearPay = t.wage + t.fund03;
        l.yearBonus = t.bonus;
        l.yearFund03 = t.fund03;
        l.yearDays = t.days + t.leaveDays;
        l.octPay = o.sums.wage + o.sums.fund03;
        l.octOvertime = o.sums.overtime;
        l.octExtra = o.sums.extra;
        l.octBonus = o.sums.bonus;
        l.octFund03 = o.sums.fund03;
        // Paid leave days count as worked: 20 days and 2 of leave at 8 hours give 176.
        l.octHours = std::round((numericOf(row, "OtDnMs") + o.sums.leaveDays) * l.hours);
        out.lines.push_back(std::move(l));
    }
    return out;
}

// Stops at the first missing sheet. If only "Част Б" is missing, the first sheet's cells are
// already set in the workbook, and the caller still saves them.
std::vector<std::string> fillSes(xlsx::Workbook& wb, const SesData& d, const SesHeader& h)
{
    if (wb.sheetCount() == 0)
        return {"Липсва лист в статистическата форма."};
    xlsx::Sheet a = wb.sheet(0);
    const int listed = static_cast<int>(d.lines.size());
    a.setText(6, 6, h.Bulstat);
    a.setText(8, 6, h.unit ? "102" : "100");
    a.setText(5, 3, "21 София (столица)");
    a.setText(7, 3, plainCapitals(h.FirmNm));
    a.setText(11, 3, plainCapitals(h.FirmGr));
    a.setNumber(19, 4, 1);
    a.setText(34, 3, stripNames(h.Boss));
    a.setText(36, 3, stripNames(h.Schety));
    a.setText(38, 3, stripNames(h.Schety));
    a.setText(38, 8, h.Telefon);
    a.setText(11, 4, "X");
    // The persons employed at the end of October and the lines listed are separate figures and
    // need not be equal.
    a.setNumber(15, 6, d.employedAtEnd);
    a.setNumber(17, 6, listed);
    a.setNumber(20, 6, d.employedAtEnd);
    a.setText(66, 3, "Да");
    const auto part = wb.findSheet("Част Б");
    if (!part)
        return {"Липсва лист Част Б в статистическата форма."};
    xlsx::Sheet b = wb.sheet(*part);
    // The lines start at row 11, one per row; column 13 is left untouched.
    int row = 11;
    for (const SesLine& l : d.lines) {
        b.setText(row, 8, l.egn);
        b.setText(row, 9, l.birthYear);
        b.setText(row, 10, l.sex);
        b.setText(row, 11, l.hired);
        b.setText(row, 12, l.position);
        b.setText(row, 14, l.education);
        b.setText(row, 15, l.partTime);
        b.setNumber(row, 16, l.hours);
        b.setNumber(row, 17, 5);
        b.setNumber(row, 18, l.annualLeave);
        b.setText(row, 19, l.contract);
        // The order here fixes the columns: yearPay goes to column 20 and the closing 0 to column
        // 30.
        const double amounts[] = {l.yearPay,  l.yearBonus,   l.yearFund03, l.yearDays, l.octPay,   l.octOvertime,
                                  l.octExtra, l.octBonus,    l.octFund03,  l.octHours, 0};
        int col = 20;
        for (const double v : amounts)
            b.setNumber(row, col++, v);
        ++row;
    }
    return {};
}

std::map<std::string, std::string> oldOccupationCodes(const fs::path& folder, std::string_view table)
{
    std::map<std::string, std::string> out;
    // Without the table the map is empty, and sesData then keeps the codes unchanged.
    if (!data::tableExists(folder, table))
        return out;
    dbf::Table t = data::openTable(folder, table, frame::readOnlyOpen());
    for (const data::Record& r : data::readCursor(t, std::string(table))) {
        auto code = [&](std::string_view a, std::string_view b) {
            // The first part is padded to four characters so that the second starts at the fifth:
            // "12" and "34" give "12  34". Both sides of the map are built this way.
            return std::string(text::trimRight(text::padRight(frame::textOf(r, a), 4) + frame::textOf(r, b)));
        };
        out.emplace(code("mkod", "skod"), code("old_m", "old_s"));
    }
    return out;
}

void Ex_Nsi_Ses(frame::ZFormc& z, int year, const std::string& cfilter)
{
    using frame::firmCursor;
    // SesSources keeps references, so the cursors, the kinds and both code maps are named
    // variables that outlive the sesData call.
    const data::Cursor zDodGod = firmCursor(z, "zDodGod"), uved = firmCursor(z, "UVED62"),
                       nachOtp = firmCursor(z, "NachOtp"), zKadri = firmCursor(z, "zKadri"),
                       zDlagnos = firmCursor(z, "zDlagnos");
    const calendar::KindList accruals = accrualKinds(z);
    const fs::path templates = paths::resolve(z.firmFolder, "..\\Empty\\NewData");
    const auto old2011 = oldOccupationCodes(templates, "nkp2011uk"), old2009 = oldOccupationCodes(templates, "nkp2009uk");
    const SesData d = sesData(year, cfilter,
                              {zDodGod, uved, nachOtp, zKadri, zDlagnos, accruals, old2011, old2009,
                               z.oOb ? z.oOb->DefOtp : 0});
    const std::string y = std::to_string(year);
    const fs::path file = z.firmFolder / "ZAPEXCEL" / y / ("SES_" + y + ".xlsx");
    xlsx::Workbook wb = xlsx::Workbook::open(file);
    SesHeader h;
    if (z.oOb)
        h = {z.oOb->Bulstat, z.oOb->FirmNm, z.oOb->FirmGr, z.oOb->Boss, z.oOb->Schety, z.oOb->Telefon, false};
    // Set after the assignment above, which resets it to false; a filter of blanks means the whole
    // firm.
    h.unit = !text::trim(cfilter).empty();
    saveAndOpen(z, wb, file, fillSes(wb, d, h));
}

} // namespace kb::annual
