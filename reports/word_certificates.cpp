/*
 * Supplies the parts of the certificates that plain placeholders cannot express: check boxes,
 * headers, a table of variable length and a one-row cursor of sums. Register rows carry their
 * accruals and deductions as item strings; annualRecordOf and deductionDataOf put these together,
 * and the calendar functions sum them by the kinds that registerKinds collects. The functions keep
 * no state between calls. Those that edit a document do not save it, so the caller has to.
 */
#include "reports/word_certificates.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "calendar/zapfnc.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "personnel/document_forms.h"
#include "platform/docx.h"
#include "platform/number.h"
#include "platform/text.h"
#include "report/slvo.h"
#include "report/word_engine.h"

namespace kb::reports {

namespace {

using dbf::FieldDef;
using report::NumToStr;
using frame::textOf;
using frame::trimmedOf;

// Codes are three characters wide, padded with a blank on the left, and each ends with a comma;
// keep that shape when adding one.
constexpr const char* SickKinds = "100,104,106,108,";
constexpr const char* CivilIncomeKinds = " 90, 89,";
constexpr const char* CivilTaxKinds = " 90,";

Date dateOfRecord(const data::Record& r, std::string_view field)
{
    return r.has(field) && r[field].isDate() ? r[field].asDate() : Date();
}

std::string eleven(double v)
{
    // The width has to match the 11-character text columns that civilCertificateSums defines.
    return personnel::fixedText(v, 11, 2);
}

} // namespace

std::string taxCertificatePrefix(int issueYear, bool finalRecalculation)
{
    std::string p = "SLUJEBNA_BELEJKA_ZDDFL";
    // The later limit is tested first, and both are strict: 2015 gives "15", 2012 to 2014 give
    // "12", and 2011 or earlier gives no number, as in SLUJEBNA_BELEJKA_ZDDFL_1_.
    if (issueYear > 2014)
        p += "15";
    else if (issueYear > 2011)
        p += "12";
    return p + "_" + (finalRecalculation ? "2_" : "1_");
}

std::string civilCertificatePrefix(bool layout2015)
{
    return std::string("SLUJEBNA_BELEJKA_GRAJDANSKI") + (layout2015 ? "2015" : "") + "_";
}

bool tickCertificateVariant(docx::Document& doc, int issueYear, int nVidBel)
{
    // Variant 1 has no box of its own, so the numbering is shifted by one: variant 3 ticks
    // "Check2".
    if (issueYear <= 2014 || nVidBel <= 1)
        return false;
    return doc.tickCheckBox("Check" + std::to_string(nVidBel - 1));
}

bool tickAccountQuarter(docx::Document& doc, const Date& accountDate)
{
    const Date d = accountDate.isEmpty() ? Date::today() : accountDate;
    // Integer division maps months to quarters: May gives (5 - 1) / 3 + 1 = 2, so "Check2" is
    // ticked.
    return doc.tickCheckBox("Check" + std::to_string((d.month() - 1) / 3 + 1));
}

void pensionHeaders(docx::Document& doc, bool hasUp3Periods, const std::string& personLine)
{
    const std::string first = personLine + std::string(30, ' ') + "Обр. УП-2";
    // Read once before anything changes, so the loop below compares the original texts even while
    // it rewrites headers.
    const std::vector<std::string> headers = doc.headerTexts();
    if (hasUp3Periods) {
        if (!headers.empty())
            doc.setHeaderText(0, first);
        return;
    }
    doc.deleteTable(5);
    // rfind with position 0 is a begins-with test. A first header that begins otherwise stays as
    // it is, even though it would have received the person line.
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i].rfind("Обр. УП-3", 0) == 0)
            doc.setHeaderText(i, i == 0 ? first : std::string("Обр. УП-2"));
}

RegisterKinds registerKinds(const frame::ZFormc& z)
{
    // Each of the three sources may be absent, which leaves its part of the result empty.
    RegisterKinds k;
    if (z.oN)
        for (std::size_t i = 0; i < z.oN->Kod.size(); ++i) {
            calendar::AccrualKind a;
            a.Kod = z.oN->Kod[i];
            a.Vid = z.oN->Vid[i];
            // Ots and Obl may be shorter than Kod, and a missing flag counts as false. Vid is
            // indexed directly and must be at least as long as Kod.
            a.Ots = i < z.oN->Ots.size() && z.oN->Ots[i];
            a.Obl = i < z.oN->Obl.size() && z.oN->Obl[i];
            k.accruals.add(a);
        }
    if (z.oU)
        for (std::size_t i = 0; i < z.oU->Kod.size(); ++i) {
            calendar::AccrualKind u;
            u.Kod = z.oU->Kod[i];
            u.Vid = z.oU->Vid[i];
            k.deductions.add(u);
        }
    if (z.oOb) {
        for (const char* list : {"D0", "P0", "P1", "P2", "P3", "P4", "P5", "P6"})
            k.netLists += z.oOb->TablS(list);
        for (std::size_t m = 0; m < 12; ++m)
            k.months[m] = std::string(text::trim(z.oOb->Mesec[m]));
    }
    return k;
}

calendar::AnnualRecord annualRecordOf(const data::Record& row)
{
    calendar::AnnualRecord r;
    r.Nach = static_cast<int>(frame::numericOf(row, "Nach"));
    r.Udrag = static_cast<int>(frame::numericOf(row, "Udrag"));
    r.GodPer = textOf(row, "GodPer");
    r.GodDatN = textOf(row, "GodDatN");
    // A long item string continues in a second field. Padding the first part to 254 puts the
    // continuation at offset 254 even if the first part is shorter: 250 characters get 4 blanks
    // before it.
    const std::string more = textOf(row, "GodDtN1");
    if (!more.empty())
        r.GodDatN = text::padRight(r.GodDatN, 254) + more;
    r.OblDoh = frame::numericOf(row, "obldoh");
    return r;
}

std::string deductionDataOf(const data::Record& row)
{
    // Joined the same way as the accruals, but returned separately because fNatrTyp takes it as
    // its own argument.
    const std::string more = textOf(row, "GodDtU1");
    return more.empty() ? textOf(row, "GodDatU") : text::padRight(textOf(row, "GodDatU"), 254) + more;
}

void Fill_Detski(docx::Document& doc, const data::Cursor& reg, int kind, const RegisterKinds& k)
{
    // Leaves the table untouched, and also protects the average below from a division by zero.
    if (reg.empty())
        return;
    const bool child = kind == 26;
    // The template has one data row, row 2, with the totals row under it. Three records need two
    // more rows, so the data fills rows 2 to 4 and the totals land in row 5.
    if (reg.size() > 1)
        doc.insertRows(1, 2, static_cast<int>(reg.size()) - 1);
    double tGross = 0, tNet = 0, tTaxable = 0, tSick = 0, tOther = 0;
    int r = 2;
    // Every income in the currency of the certificate's last month: a leva
    // month read into a euro certificate is converted at the fixed rate.
    auto periodOf = [](const data::Record& row) {
        // Numbers months without gaps across years: December 2024 is 24300 and January 2025 is
        // 24301.
        return std::atoi(trimmedOf(row, "zaGod").c_str()) * 12 + std::atoi(trimmedOf(row, "zaMes").c_str());
    };
    // The latest month is found in a pass of its own, since every row is converted to its currency
    // and the rows need not be in date order.
    int last = 0;
    for (const data::Record& row : reg)
        last = std::max(last, periodOf(row));
    for (const data::Record& row : reg) {
        const calendar::AnnualRecord a = annualRecordOf(row);
        const std::string u = deductionDataOf(row);
        const auto in = [&](double v) { return frame::amountForPeriod(v, periodOf(row), last); };
        const double gross = in(calendar::sumAnnualAccruals(a, k.accruals, "", "", "").total);
        // The third argument is true where deductions are summed and false where accruals are.
        const double net = gross - in(calendar::fNatrTyp(a, u, true, k.netLists, k.accruals, k.deductions));
        const double sick = in(calendar::fNatrTyp(a, u, false, SickKinds, k.accruals, k.deductions));
        const double taxable = in(frame::numericOf(row, "obldoh"));
        const int month = std::atoi(trimmedOf(row, "zaMes").c_str());
        // A month outside 1 to 12 prints the year without a month name.
        doc.setCell(1, r, 1, trimmedOf(row, "zaGod") + " " +
                                 (month >= 1 && month <= 12 ? k.months[static_cast<std::size_t>(month - 1)] : std::string()));
        if (child) {
            doc.setCell(1, r, 2, NumToStr(taxable, 12, 2, true));
            doc.setCell(1, r, 3, NumToStr(sick, 12, 2, true));
            // Other income is the remainder, so the three parts add up to the gross: 1000 less 800
            // taxable and 50 sick leaves 150.
            doc.setCell(1, r, 4, NumToStr(gross - taxable - sick, 12, 2, true));
            doc.setCell(1, r, 5, NumToStr(gross, 12, 2, true));
        } else {
            doc.setCell(1, r, 2, NumToStr(gross, 12, 2, true));
            doc.setCell(1, r, 3, NumToStr(net, 12, 2, true));
        }
        tGross += gross;
        tNet += net;
        tTaxable += taxable;
        tSick += sick;
        tOther += gross - taxable - sick;
        ++r;
    }
    if (!child) {
        doc.setCell(1, r, 2, NumToStr(tGross, 12, 2, true));
        doc.setCell(1, r, 3, NumToStr(tNet, 12, 2, true));
        return;
    }
    doc.setCell(1, r, 2, NumToStr(tTaxable, 12, 2, true));
    doc.setCell(1, r, 3, NumToStr(tSick, 12, 2, true));
    doc.setCell(1, r, 4, NumToStr(tOther, 12, 2, true));
    doc.setCell(1, r, 5, NumToStr(tGross, 12, 2, true));
    // Divides by the number of register records, not by calendar months; a total of 1000 over 3
    // records prints as 333.33.
    const double average = tGross / static_cast<double>(reg.size());
    const frame::Currency& currency = frame::currencyOfPeriod(last);
    doc.replace("~UDD_SLOV_OB~", report::Slvo(tGross, currency));
    doc.replace("~UDD_SLOVOM~", report::Slvo(roundHalfAway(average, 2), currency));
    doc.replace("~UDD_VALUTA~", std::string(currency.label));
    doc.replace("~UDD_SREDNO~", NumToStr(roundHalfAway(average, 2), 12, 2, true));
}

data::Cursor civilCertificateSums(const data::Cursor& wzFish, const RegisterKinds& k)
{
    static const std::vector<std::string> columns = {"ObDohOb",  "obDoh1",    "obDoh2",   "obDoh3",  "obDoh4",
                                                     "OsgGrOb",  "OsgGrDoo",  "OsgGrDzpo", "OsgGrZzo", "AvDodOb",
                                                     "AvDod1",   "AvDod2",    "AvDod3",   "AvDodGod"};
    std::vector<FieldDef> defs;
    for (const std::string& c : columns)
        defs.push_back(FieldDef::C(c, 11));
    data::Cursor out("wzGD3M", data::makeFields(defs));
    std::map<std::string, double> s;
    for (const data::Record& row : wzFish) {
        const calendar::AnnualRecord a = annualRecordOf(row);
        const std::string u = deductionDataOf(row);
        // Each row is rounded before it is added, so the quarters and the yearly total are built
        // from the same rounded amounts.
        const double income =
            roundHalfAway(calendar::fNatrTyp(a, u, false, CivilIncomeKinds, k.accruals, k.deductions), 2);
        const double tax = roundHalfAway(calendar::fNatrTyp(a, u, true, CivilTaxKinds, k.accruals, k.deductions), 2);
        const int month = std::atoi(trimmedOf(row, "Mes").c_str());
        // November gives quarter 4. An unreadable month gives 0, and its amounts then go only into
        // the sums that belong to no quarter.
        const int quarter = month >= 1 && month <= 12 ? (month - 1) / 3 + 1 : 0;
        s["ObDohOb"] += income;
        if (quarter)
            s["obDoh" + std::to_string(quarter)] += income;
        const double lov = frame::numericOf(row, "LOV"), zzb = frame::numericOf(row, "ZZB"),
                     dov = frame::numericOf(row, "DOV");
        s["OsgGrOb"] += lov + zzb + dov;
        s["OsgGrDoo"] += lov;
        s["OsgGrDzpo"] += zzb;
        s["OsgGrZzo"] += dov;
        // AvDodOb covers the first three quarters only, while AvDodGod takes every row. With a tax
        // of 10 in each quarter they end as 30 and 40.
        if (quarter >= 1 && quarter <= 3) {
            s["AvDodOb"] += tax;
            s["AvDod" + std::to_string(quarter)] += tax;
        }
        s["AvDodGod"] += tax;
    }
    // The row is appended even without input. A column nothing was added to is created as zero by
    // the map lookup, so it prints as 0.00.
    data::Record& r = out.append();
    for (const std::string& c : columns)
        r.set(c, data::Value(eleven(s[c])));
    return out;
}

} // namespace kb::reports
