/*
 * Turns a year's civil-contract income into lines per payee and gives them out twice, as a
 * fixed-width text and as a filled workbook. Ex_GodOblGr drives the work: it finds the template,
 * has certificateLines gather the lines, then hands the same Certificate to certificateText and to
 * the workbook filler, so both show the same payees. The tax year decides the source, the grouping
 * and the code layout, with changes at 2006, 2007, 2013, 2014 and 2015. The text file is in place
 * before the workbook is tried, so a workbook that fails does not cost the text.
 */
#include "annual/civil_certificate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "calendar/annual_items.h"
#include "calendar/calendar_types.h"
#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/shell.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trash.h"
#include "platform/whole_file.h"
#include "platform/xlsx.h"

namespace kb::annual {

namespace fs = std::filesystem;
using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

// Empty parts are left out before joining, so a record without zkTate gives two names with one
// blank between them, not two.
std::string names(const data::Record& r)
{
    std::string out;
    for (const char* f : {"zkName", "zkTate", "zkFamil"})
        if (const std::string s = trimmedOf(r, f); !s.empty())
            out += (out.empty() ? "" : " ") + s;
    return out;
}

// certificateText sets its columns by position, so the width must hold: a value that formatFixed
// cannot fit becomes a run of asterisks instead of pushing the later columns aside.
std::string amount(double v, int width)
{
    return formatFixed(v, width, 2).value_or(std::string(static_cast<std::size_t>(width), '*'));
}

// Left-aligned, cut or filled with blanks to the width.
std::string field(std::string_view s, std::size_t width)
{
    return text::padRight(text::left(s, width), width);
}

// Blanks are trimmed before the zeros go in: " 4" and "4" both give "04" at width 2.
std::string zeroFilled(std::string_view s, std::size_t width)
{
    return text::padLeft(text::trim(s), width, '0');
}

// Halves go away from zero: 0.125 gives 0.13 and -0.125 gives -0.13.
double round2(double v)
{
    return roundHalfAway(v, 2);
}

// Keeps the last two digits of a year, with the zero: 2007 gives "07", as the template names need.
std::string two(int n)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n % 100);
    return b;
}

// The register's civil-contract persons of the years up to 2005.
std::vector<CertificateLine> registerLines(frame::ZFormc& z, int taxYear)
{
    std::vector<CertificateLine> out;
    if (!data::tableExists(z.firmFolder, "zDodGod"))
        return out;
    // Persons by trimmed personal number; emplace keeps the first record when a zkEgn repeats.
    // Without zKadri the lines are still built, with blank names and foreigner left false.
    std::map<std::string, data::Record> kadri;
    if (data::tableExists(z.firmFolder, "zKadri")) {
        auto t = data::openTable(z.firmFolder, "zKadri", frame::readOnlyOpen());
        for (const data::Row& r : data::readRows(t))
            kadri.emplace(trimmedOf(r.record, "zkEgn"), r.record);
    }
    const calendar::RekNKinds accruals(*z.oN);
    // The map's order is the order of the lines: ascending personal number.
    std::map<std::string, CertificateLine> byEgn;
    auto t = data::openTable(z.firmFolder, "zDodGod", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t)) {
        const std::string kind = trimmedOf(r.record, "VidOsig");
        if (calendar::textNumber(textOf(r.record, "God")) != taxYear || (kind != "10" && kind != "14"))
            continue;
        const calendar::AnnualItems items =
            calendar::decodeAnnualItems(calendar::annualRecordOf(r.record), accruals);
        const std::string egn = trimmedOf(r.record, "Egn");
        CertificateLine& l = byEgn[egn];
        // An empty egn marks a line that the lookup has just made. The kind and names of a
        // numbered person thus come from the first matching row, and later rows only add to the
        // sums.
        if (l.egn.empty()) {
            l.egn = egn;
            // Kind 14 becomes 01; the only other kind let through above, 10, becomes 04.
            l.kind = kind == "14" ? "01" : "04";
            if (auto k = kadri.find(egn); k != kadri.end()) {
                l.names = names(k->second);
                l.foreigner = logicalOf(k->second, "zkLnch");
            }
        }
        // Each month's sums as the 11 characters they were carried in.
        l.income += round2(calendar::fSumPer(items, " 90, 95, 89,", ""));
        // The sign of the deductions' sum is dropped, so tax adds up as a positive figure.
        // Rounding each month before adding matters: two months of 10.004 give 20.00, while
        // rounding their sum would give 20.01.
        l.tax += round2(std::fabs(calendar::fSumPer(items, "", " 90, 95, 97,")));
    }
    // A person whose income and tax come to zero together gets no line.
    for (auto& [egn, l] : byEgn)
        if (l.income + l.tax != 0)
            out.push_back(std::move(l));
    return out;
}

} // namespace

// A kind other than these three passes through unchanged: "05" stays "05", and certificateText
// then fills it to five characters.
std::string fVidDst(std::string_view cdst)
{
    if (cdst == "01")
        return "30714";
    if (cdst == "02")
        return "306";
    if (cdst == "09")
        return "401";
    return std::string(cdst);
}

// kod is trimmed because certificateLines compares it with a trimmed VidDst; kodgr keeps its
// blanks because certificateText writes it from 2015 without any padding of its own.
std::vector<IncomeKind> readIncomeKinds(const fs::path& templateFolder)
{
    std::vector<IncomeKind> out;
    if (!data::tableExists(templateFolder, "VidDohodGrDg"))
        return out;
    auto t = data::openTable(templateFolder, "VidDohodGrDg", frame::readOnlyOpen());
    for (const data::Row& r : data::readRows(t))
        out.push_back({trimmedOf(r.record, "Kod"), textOf(r.record, "KodGr"), trimmedOf(r.record, "Ime")});
    return out;
}

// Take a payee with 100 and 50 under kind 01 and 30 under kind 02. For 2007 that makes two lines,
// 150 and 30; for 2006 one line of 180 with kind 02. Sums are added unrounded here; the text and
// the workbook round when they write.
Certificate certificateLines(frame::ZFormc& z, const data::Cursor& payments, int taxYear,
                             const std::vector<IncomeKind>& kinds)
{
    Certificate c;
    c.year = taxYear;
    if (taxYear <= 2005) {
        c.lines = registerLines(z, taxYear);
    } else {
        // Keyed by personal number (and from 2007 the kind), in that order.
        std::map<std::pair<std::string, std::string>, CertificateLine> grouped;
        for (const data::Record& r : payments) {
            const std::string egn = trimmedOf(r, "Egn");
            const std::string kind = trimmedOf(r, "VidDst");
            const IncomeKind* listed = nullptr;
            if (taxYear >= 2007) {
                const auto k = std::find_if(kinds.begin(), kinds.end(), [&](const IncomeKind& i) { return i.kod == kind; });
                if (k == kinds.end()) {
                    // The payment is skipped before a group is opened for it, so a payee with only
                    // such payments has no line and the totals below do not count them.
                    c.unlisted.push_back(egn + " " + names(r) + ", вид доход \"" + kind + "\", " +
                                         std::string(text::trim(amount(numericOf(r, "Suma"), 13))) + " " +
                                         std::string(frame::currencyOf(taxYear, 12).label));
                    continue;
                }
                listed = &*k;
            }
            // Before 2007 the second part of the key is empty for each payment, which merges all
            // kinds of a payee into one line.
            CertificateLine& l = grouped[{egn, taxYear >= 2007 ? kind : std::string()}];
            if (l.egn.empty()) {
                l.egn = egn;
                l.names = names(r);
                l.foreigner = logicalOf(r, "zkLnch");
            }
            if (listed)
                l.kodgr = listed->kodgr;
            // Keeps the highest kind by text order. This decides something only for 2006, as from
            // 2007 a group holds a single kind.
            if (l.kind.empty() || kind > l.kind)
                l.kind = kind;
            l.income += numericOf(r, "Suma");
            l.tax += numericOf(r, "Dod");
        }
        for (auto& [key, l] : grouped)
            c.lines.push_back(std::move(l));
    }
    // The totals are taken from the finished lines, whichever source gave them, so they cover just
    // the payees listed.
    for (const CertificateLine& l : c.lines) {
        c.income += l.income;
        c.tax += l.tax;
    }
    return c;
}

// A header record comes first, then one record to a line, all set by position. With two-character
// kinds both records are 136 characters long before 2013 and 139 in 2014, so a width changed in
// one affects how it lines up with the other.
std::string certificateText(const frame::ZPbl& ob, const Certificate& c)
{
    const std::string crlf = "\r\n";
    std::string out = (c.year >= 2014 ? std::string("0000000") : std::string("00000  ")) +
                      field(text::trim(ob.Bulstat), 13) + field(text::trim(ob.FirmNm), 42) +
                      field(std::string(text::trim(ob.FirmGr)) + " " + std::string(text::trim(ob.FirmAdr)), 40) +
                      amount(c.income, 13) + amount(c.tax, 13) + std::string(4, ' ') +
                      (c.year >= 2013 ? std::string(3, ' ') : std::string()) + std::to_string(c.year) + crlf;
    int n = 0;
    for (const CertificateLine& l : c.lines) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", ++n);
        // The code's width depends on the year: two digits up to 2012, a "1" before them in 2013
        // ("04" gives "104"), five characters in 2014 ("01" gives "30714"), and from 2015 kodgr as
        // stored.
        std::string code;
        if (c.year < 2013)
            code = zeroFilled(l.kind, 2);
        else if (c.year == 2013)
            code = "1" + zeroFilled(l.kind, 2);
        else if (c.year == 2014)
            code = field(fVidDst(l.kind), 5);
        else
            code = l.kodgr;
        out += number + std::string(l.foreigner ? "11" : "00") + field(l.egn, 13) + field(l.names, 40) +
               std::string(42, ' ') + amount(l.income, 13) + amount(l.tax, 13) + code + std::string(6, ' ') + crlf;
    }
    // The code page is changed once, after all padding is done; Windows-1251 has one byte to a
    // character.
    return text::utf8ToCp1251(out);
}

// Nothing is saved until every line is in, so a missing sheet or "Sum" range throws without
// leaving a half-filled workbook in the firm folder.
std::string certificateWorkbook(frame::ZFormc& z, const Certificate& c, const fs::path& templateFile)
{
    const frame::ZPbl& ob = *z.oOb;
    xlsx::Workbook wb = xlsx::Workbook::open(templateFile);
    const auto sprfl = wb.findSheet("SprFL");
    const auto nomIndex = wb.findSheet("Nom");
    if (!sprfl || !nomIndex)
        throw xlsx::XlsxError("Работната книга " + templateFile.filename().string() +
                              ": няма лист \"" + std::string(sprfl ? "Nom" : "SprFL") + "\"");
    xlsx::Sheet s = wb.sheet(*sprfl);
    const xlsx::Sheet nom = wb.sheet(*nomIndex);
    wb.setActiveSheet(*sprfl);
    s.unprotect();
    const bool from2014 = c.year >= 2014;
    // r is the row to fill next. It starts at 12, so r - 11 is the line's number, and after the
    // loop r is the first row behind the lines.
    int r = 12;
    for (const CertificateLine& l : c.lines) {
        s.setNumber(r, 1, r - 11);
        s.setText(r, 2, l.foreigner ? "да" : "не");
        if (l.foreigner)
            s.setNumber(r, 3, 1);
        s.setText(r, 5, l.egn);
        s.setText(r, 6, l.names);
        s.setNumber(r, 10, round2(l.income));
        s.setNumber(r, 11, round2(l.tax));
        // Up to 2013 each line gets the same two texts from row 2 of "Nom", whatever its kind.
        if (!from2014) {
            s.setText(r, 14, nom.text(2, 2));
            s.setText(r, 13, nom.text(2, 1));
            ++r;
            continue;
        }
        // A first choice by the kind's number: kind 01 takes row 2 of "Nom". The search below
        // replaces it when "Nom" lists the code itself.
        s.setText(r, 14, nom.text(static_cast<int>(calendar::textNumber(l.kind)) + 1, 2));
        const std::string code(text::trim(c.year == 2014 ? fVidDst(l.kind) : l.kodgr));
        s.setText(r, 13, code);
        const double value = calendar::textNumber(code);
        // Codes are compared as numbers, so padding does not matter. The first match wins; with no
        // match the text chosen by kind stays.
        for (int n = 2; n <= 65; ++n)
            if (!nom.isEmpty(n, 1) && calendar::textNumber(nom.text(n, 1)) == value) {
                s.setText(r, 14, nom.text(n, 2));
                break;
            }
        // Looked up again for each line, because the row inserted below pushes "Sum" down by one.
        const std::optional<int> sum = wb.namedRangeRow(*sprfl, "Sum");
        if (!sum)
            throw xlsx::XlsxError("Работната книга " + templateFile.filename().string() +
                                  ": няма област \"Sum\" на лист \"SprFL\"");
        const int added = *sum;
        s.insertRowCopy(12, added);
        // The copied row brings the first line's values along, so columns 1 to 19 are emptied
        // before the new row gets its own number and formulas.
        for (int col = 1; col <= 19; ++col)
            s.clearValue(added, col);
        s.setNumber(added, 1, s.value(added - 1, 1).number + 1);
        s.setFormulaR1C1(added, 2, "R[52]C");
        s.setFormulaR1C1(added, 3, "R[52]C");
        // The totals now stand one row lower, at added + 1, and their sum is rewritten to reach
        // the new row: with added at 20 it is J12:J20. Filling right gives column 11 the same sum.
        s.setFormula(added + 1, 10, "SUM(J12:J" + std::to_string(added) + ")");
        s.fillRight(added + 1, 10, 11);
        ++r;
    }
    if (from2014) {
        s.setText(4, 5, text::trim(ob.Bulstat));
        s.setText(4, 9, std::string(text::trim(ob.FirmGr)) + " " + std::string(text::trim(ob.FirmAdr)));
        // This row is counted from r as the sheet stands now, so it has to be written before the
        // deletion below moves the rows up.
        s.setNumber(r + 76, 2, static_cast<double>(c.lines.size()));
        s.setText(4, 6, text::trim(ob.FirmNm));
    }
    s.setText(1, 25, fs::absolute(z.firmFolder).string());
    // With three lines r is 15 here, the first row after them. The deletion comes after all other
    // writes since it shifts everything below it.
    s.deleteRow(r);
    const fs::path target = z.firmFolder / templateFile.filename();
    wb.save(target);
    z.shell().openPath(target);
    return target.filename().string();
}

void Ex_GodOblGr(frame::ZFormc& z, const data::Cursor& payments, const Date& end, const CertificateOptions& options)
{
    frame::Prompter& prompter = z.prompter();
    const frame::ZPbl& ob = *z.oOb;
    const int year = end.year();
    const fs::path tpl = frame::templateFolderOf(z);
    const std::string workbookName = "TAXINK" + two(year) + ".xlsx";
    std::optional<fs::path> templateFile;
    // The template is looked for before any line is gathered, so from 2007 a missing one ends the
    // run with no text file either.
    if (year >= 2007) {
        templateFile = paths::findFile(tpl, workbookName);
        if (!templateFile) {
            const bool old = paths::findFile(tpl, "TAXINK" + two(year) + ".XLS").has_value();
            prompter.message("Липсва шаблонът " + workbookName + " за " + std::to_string(year) + " г. в папката с "
                                 "шаблоните" + (old ? " (има само " + ("TAXINK" + two(year) + ".XLS") +
                                                          ", който програмата не попълва)" : std::string()) +
                                 ". Справката по граждански договори не е създадена.",
                             frame::Icon::Exclamation);
            return;
        }
    }
    const Certificate c = certificateLines(z, payments, year, readIncomeKinds(tpl));
    // This is a warning, not a stop: the certificate goes on with the payments that are listed.
    if (!c.unlisted.empty()) {
        std::string list;
        for (const std::string& u : c.unlisted)
            list += "\r\n" + u;
        prompter.message("Следните плащания са с вид доход, който липсва в списъка VidDohodGrDg, и няма да бъдат "
                         "включени в справката:" + list,
                         frame::Icon::Exclamation);
    }
    if (c.lines.empty())
        return;
    const std::string textName = std::string(text::trim(ob.Bulstat)) + "_" + std::to_string(year) + ".TXT";
    const fs::path nap = paths::findFile(z.firmFolder, "NAP").value_or(z.firmFolder / "NAP");
    fs::create_directories(nap);
    const fs::path target = paths::findFile(nap, textName).value_or(nap / textName);
    // The text is written in full under a work name in the same folder, and only then is the old
    // file moved away and the new one renamed. The target name therefore never holds a
    // half-written file.
    const fs::path work = nap / (textName + ".$tx");
    if (!writeFileWhole(work, certificateText(ob, c))) {
        prompter.message("Файлът NAP\\" + textName + " не може да бъде записан.", frame::Icon::Stop,
                         frame::TitleFailedAttempt);
        return;
    }
    if (fs::exists(target)) {
        const bool trashed = options.trash ? options.trash(target) : trash::moveToTrash(target);
        // When the old file cannot be moved, the work file is removed and the old one stays as it
        // was.
        if (!trashed) {
            std::error_code ec;
            fs::remove(work, ec);
            prompter.message("Старият файл NAP\\" + textName + " не може да бъде преместен в кошчето.",
                             frame::Icon::Stop, frame::TitleFailedAttempt);
            return;
        }
    }
    fs::rename(work, target);

    std::string shownWorkbook = workbookName;
    std::string trouble;
    // A failure here is caught because the text file is already in place; its wording is kept for
    // the closing message.
    if (year >= 2007) {
        try {
            shownWorkbook = options.workbook ? options.workbook(z, c, *templateFile)
                                             : certificateWorkbook(z, c, *templateFile);
        } catch (const std::exception& e) {
            trouble = e.what();
        }
    }
    // The second message serves two cases: years up to 2006, which have no workbook, and later
    // years whose workbook failed, with the reason added.
    if (year >= 2007 && trouble.empty())
        prompter.message(
            "В папката на фирмата, която може да се види на страницата с общи данни в долния десен ъгъл е създаден "
            "файл " + shownWorkbook + " в съответствие с изискванията на чл. " +
                std::string(year < 2007 ? "57 от ЗОДФЛ" : "73 от ЗДДФЛ") +
                ". Данните са актуални към последното натрупване за годишно облагане. Не забравйте да "
                "доокомплектовате таблицата, ако се налага и да създадете текстовия файл за предавене в НАП. Ако не ви "
                "се налагат промени на таблицата може да предадете в НАП файла с име " + textName +
                " създаден в папка NAP\\ на съответната фирма.",
            frame::Icon::None);
    else
        prompter.message("В папка NAP\\ на фирмата е създаден файл " + textName + " в съответствие с изискванията на "
                             "чл. " + std::string(year < 2007 ? "57 от ЗОДФЛ" : "73 от ЗДДФЛ") + "." +
                             (trouble.empty() ? std::string() : " " + trouble),
                         frame::Icon::None);
}

} // namespace kb::annual
