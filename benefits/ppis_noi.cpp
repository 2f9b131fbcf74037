/*
 * Runs the creation of the benefit text files from the entered values to the closing message, and
 * supplies the data for the covering letter. runTextFiles leads: it cleans and checks the entries,
 * stores them for the next run, collects the pending documents as rows, derives the form mark and
 * the counts from them, and writes the file pair. Diary, floppy copy and letter come after the
 * pair is on disk, so their outcome does not undo it. The same rows feed counts, files and diary,
 * and rows of one document must stay next to each other for the counting.
 */
#include "benefits/ppis_noi.h"

#include <algorithm>
#include <map>

#include "benefits/noi_sick_leave.h"
#include "benefits/noi_xml.h"
#include "benefits/sick_diary.h"
#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "frame/floppy.h"
#include "frame/producer_id.h"
#include "frame/prompter.h"
#include "personnel/checks.h"
#include "personnel/uved62.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::benefits {

namespace fs = std::filesystem;

namespace {

using frame::logicalOf;
using frame::trimmedOf;

// A code takes three columns, its semicolon included: "01;02;" is 6 wide and gives 2. Trailing
// blanks must go first, or the padding would count as codes.
int codeCount(const Document& d)
{
    return static_cast<int>(text::width(text::trimRight(d.KdDoc)) / 3);
}

// A document saved for the desktop program keeps its XML file's name in
// KdDoc: no attached-document codes.
Document withoutXmlName(Document d)
{
    // Left in place, the name would be counted by its length as if it were codes. The argument is
    // a copy, so the caller's document keeps its name.
    if (keptBpril9Name(d.KdDoc))
        d.KdDoc.clear();
    return d;
}

} // namespace

// The result is exactly n wide: longer text is cut, shorter text is filled with blanks. "  ab "
// with n = 4 gives "ab  ".
std::string fSpaceR(std::string_view s, std::size_t n)
{
    return text::padRight(text::left(text::trim(s), n), n);
}

// A missing or unreadable file counts as 0. The error code has to be looked at, because file_size
// returns the largest possible number on failure.
std::uintmax_t FileSize(const fs::path& file)
{
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

// Drops Latin letters, the listed signs and the letter І, and keeps the rest, such as other
// Cyrillic letters, digits, blanks, dots and hyphens. "Иван (Ivan)" becomes "Иван": the blank
// before the bracket goes in the last trim.
std::string removalSet(std::string_view in)
{
    static const std::string_view signs = "!\"#$%&'()*+,/:;<=>?@[\\]^_{|}~`\x7f";
    std::string out;
    const std::string_view s = text::trim(in);
    std::size_t pos = 0;
    while (pos < s.size()) {
        // decodeAt moves pos past one whole character; start remembers where it began, so a kept
        // character is copied with all its UTF-8 bytes.
        const std::size_t start = pos;
        const char32_t cp = text::decodeAt(s, pos);
        const bool latin = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
        if (latin || (cp < 0x80 && signs.find(static_cast<char>(cp)) != std::string_view::npos) || cp == U'І')
            continue;
        out.append(s.substr(start, pos - start));
    }
    return std::string(text::trim(out));
}

// Gives the rows in file order: a document yields one row per appendix found, or a single row
// without one. A document whose EGN has no match in zKadri is left out, so a missing zKadri table
// gives an empty set.
std::vector<PopoRow> pendingSet(const frame::ZFormc& z, bool e15)
{
    BenefitRegister reg(z.firmFolder);
    std::map<std::string, data::Record> persons;
    if (data::tableExists(z.firmFolder, "zKadri")) {
        dbf::Table t = data::openTable(z.firmFolder, "zKadri", dbf::OpenOptions{.readOnly = true});
        // emplace does not overwrite, so with a repeated EGN the first record in the table stays.
        // The key is trimmed here and again at the lookup; both sides must agree.
        for (data::Row& r : data::readRows(t))
            persons.emplace(trimmedOf(r.record, "zkEgn"), std::move(r.record));
    }
    std::vector<Document> docs = reg.pending();
    // Section first, then DDoc, compared as text. The stable sort leaves documents equal in both
    // in the order the register gave them.
    std::stable_sort(docs.begin(), docs.end(), [](const Document& a, const Document& b) {
        return std::pair(a.VDoc, a.DDoc) < std::pair(b.VDoc, b.DDoc);
    });
    std::vector<PopoRow> out;
    for (const Document& d : docs) {
        auto p = persons.find(std::string(text::trim(d.EGN)));
        if (p == persons.end())
            continue;
        PopoRow row;
        row.doc = d;
        row.first = trimmedOf(p->second, "zkName");
        row.middle = trimmedOf(p->second, "zkTate");
        row.family = trimmedOf(p->second, "zkFamil");
        row.foreign = logicalOf(p->second, "zkLnch");
        const auto appendices = e15 ? reg.appendices(d.EGN, d.BolNo) : std::vector<Appendix15>();
        // A document with a blank sheet number goes out once without an appendix, even when the
        // lookup returned rows.
        if (appendices.empty() || text::trim(d.BolNo).empty()) {
            out.push_back(std::move(row));
            continue;
        }
        // Copies of one document are added one after another. countKinds relies on this to count
        // it once.
        for (const Appendix15& a : appendices) {
            PopoRow r = row;
            r.appendix = a;
            r.pieces = reg.pieces(d.EGN, d.BolNo, a.Vid_Osg);
            out.push_back(std::move(r));
        }
    }
    return out;
}

// The start dates decide, and the period only when no row has one. A sheet begun in December 2014
// and sent in the period January 2015 gives an empty mark; a single start in 2015 gives "2015" for
// the whole set. No rows at all count as no start date.
std::string eBol(const std::vector<PopoRow>& rows, int periodYear)
{
    bool anyStart = false;
    for (const PopoRow& r : rows) {
        if (r.doc.BolOt.isEmpty())
            continue;
        anyStart = true;
        if (r.doc.BolOt.year() > 2014)
            return "2015";
    }
    return !anyStart && periodYear > 2014 ? "2015" : "";
}

// Fills both count arrays by section, with section 1 at index 0. The rows must keep the order of
// pendingSet, since only neighbouring rows are compared to recognise the same document.
KindCounts countKinds(const std::vector<PopoRow>& rows)
{
    KindCounts c;
    const PopoRow* last = nullptr;
    for (const PopoRow& r : rows) {
        if (last && last->doc.recno == r.doc.recno)
            continue; // one per document, not per appendix
        last = &r;
        const int v = std::atoi(std::string(text::trim(r.doc.VDoc)).c_str());
        if (v < 1 || v > 6)
            continue;
        const std::size_t k = static_cast<std::size_t>(v - 1);
        // Only a document with DDoc "0" counts as a document, but the attached ones are added for
        // other DDoc values too.
        if (text::trim(r.doc.DDoc) == "0")
            ++c.documents[k];
        const Document d = withoutXmlName(r.doc);
        // Section 4 has its number in BrDoc, the others in the list of codes; popoRecord makes the
        // same choice for its own field.
        c.attached[k] += v == 4 ? d.BrDoc : codeCount(d);
    }
    return c;
}

// Builds both paths from one tail, so the pair differs only in POPP and POPO. Mark "2015", period
// March 2015 and day 2 April 2015 give POPP2015_, the Bulstat, then _201503_20150402.TXT. A new
// run on the same day for the same period and mark meets the same names. z.oOb must be set.
TextFiles textFileNames(const frame::ZFormc& z, std::string_view mark, const Date& today)
{
    const frame::ZPbl& ob = *z.oOb;
    if (!validNoiBulstat(ob.Bulstat))
        throw NoiFileError("Булстат на фирмата трябва да е от 9, 10 или 13 цифри! Текстовите файлове не са създадени.");
    char period[16], day[16];
    std::snprintf(period, sizeof period, "%04d%02d", ob.CurGod, ob.CurMes);
    std::snprintf(day, sizeof day, "%04d%02u%02u", today.year(), today.month(), today.day());
    const std::string tail = std::string(mark) + "_" + std::string(text::trim(ob.Bulstat)) + "_" + period + "_" + day + ".TXT";
    const fs::path noi = paths::resolve(z.firmFolder, "NOI");
    return {noi / ("POPP" + tail), noi / ("POPO" + tail)};
}

namespace {

// Only section 1 with a sheet number needs an appendix, and only under e15. Other rows without one
// are valid and get the blank block in popoRecord.
bool lacksAppendix(const PopoRow& r, bool e15)
{
    return e15 && text::trim(r.doc.VDoc) == "1" && !text::trim(r.doc.BolNo).empty() && !r.appendix;
}

std::string sheetOf(const PopoRow& r)
{
    return "Болничен лист " + std::string(text::trim(r.doc.BolNo)) + " на " + r.first + " " + r.family + " (" +
           std::string(text::trim(r.doc.EGN)) + ")";
}

} // namespace

// Splits the rows without changing their order. Messages are added to left, which is not emptied
// first.
std::vector<PopoRow> withoutLackingAppendix(const std::vector<PopoRow>& rows, bool e15, std::vector<std::string>& left)
{
    std::vector<PopoRow> kept;
    for (const PopoRow& r : rows)
        if (lacksAppendix(r, e15))
            left.push_back(sheetOf(r) + " няма данни за приложение 15");
        else
            kept.push_back(r);
    return kept;
}

// Both texts are complete in memory before the disk is touched, so a count that does not fit or a
// lacking appendix stops the work with the files as they were. The detail then waits under a
// temporary name until the header is written, and the rename completes the pair.
void writeTextFiles(const TextFiles& files, const PoppHeader& header, const std::vector<PopoRow>& rows,
                    const PopoContext& context)
{
    std::string detail;
    for (const PopoRow& r : rows) {
        // runTextFiles has already taken such rows out; this stops a caller that passes an
        // unfiltered set.
        if (lacksAppendix(r, context.e15))
            throw NoiFileError(sheetOf(r) + " няма данни за приложение 15! Файловете не са създадени.");
        // Work on a copy: the stored file name must not reach the record as codes, while the
        // caller still uses the row for the diary.
        PopoRow w = r;
        w.doc = withoutXmlName(r.doc);
        detail += popoRecord(w, context);
    }
    const std::string head = text::utf8ToCp1251(poppRecord(header));
    detail = text::utf8ToCp1251(detail);
    std::error_code ec;
    // The error is not looked at here, since a folder that could not be made shows up as a failed
    // write just below.
    fs::create_directories(files.header.parent_path(), ec);
    // The temporary file lies in the target folder, so the rename stays on one volume and does not
    // have to copy.
    const fs::path partial = files.detail.parent_path() / (files.detail.filename().string() + ".part");
    if (!writeFileWhole(partial, detail))
        throw NoiFileError("Не може да бъде записан файл " + files.detail.string() + "!");
    if (!writeFileWhole(files.header, head)) {
        fs::remove(partial, ec);
        throw NoiFileError("Не може да бъде записан файл " + files.header.string() + "!");
    }
    fs::rename(partial, files.detail, ec);
    // Without its detail the new header must not stay behind. remove overwrites ec, which no
    // longer matters because the branch is already taken.
    if (ec) {
        fs::remove(partial, ec);
        fs::remove(files.header, ec);
        throw NoiFileError("Не може да бъде записан файл " + files.detail.string() + "!");
    }
}

// Returns one line per fault in display order; an empty list means the run may go on. The values
// are expected after cleaned(): a name of Latin letters only is empty by then and is reported
// here.
std::vector<std::string> checkRun(const PoppHeader& h, int repKind, bool bearerForeign, bool lP15,
                                  const Date& periodStart)
{
    const PoppPerson& r = h.representative;
    const PoppPerson& b = h.bearer;
    const auto ten = [](const std::string& s) { return text::width(s) == 10; };
    const auto nine = [](const std::string& s) { return text::width(s) == 9; };
    std::vector<std::string> out;
    const auto add = [&](bool failed, const char* line) {
        if (failed)
            out.emplace_back(line);
    };
    add(r.first.empty() && repKind < 1, "- грешно въведено име на представляващ");
    add(r.family.empty(), "- грешно въведена фамилия на представляващ");
    add(r.capacity.empty(), "- грешно въведено качества на представляващ");
    add(bearerForeign ? !ten(b.egn) : b.egn.empty() || !personnel::ValEgn(b.egn), "- грешно ЕГН на приносителя");
    add(b.first.empty(), "- грешно въведено име на приносителя");
    add(b.family.empty(), "- грешно въведена фамилия на приносителя");
    add(!nine(b.card), "- грешно въведен номер на лична карта на приносителя");
    add(b.cardDate.isEmpty(), "- грешна дата на издаване на лична карта на приносителя");
    add(b.office.empty(), "- грешка при въвеждане на РПУ издавало личната карта на приносителя");
    // Kind 0 needs a valid EGN, kinds 1 and 2 just ten characters, and for kind 3 the number is
    // not checked.
    const bool repEgnBad = repKind == 0   ? r.egn.empty() || !personnel::ValEgn(r.egn)
                           : repKind <= 2 ? !ten(r.egn)
                                          : false;
    add(repEgnBad, "- грешно ЕГН на представляващ");
    // Under lP15 the identity card is required only for kinds 0 and 2; without it, for each kind.
    if (!lP15 || repKind == 0 || repKind == 2) {
        add(!nine(r.card), "- грешно въведен номер на лична карта на представляващ");
        add(r.cardDate.isEmpty(), "- грешна дата на издаване на лична карта на представляващ");
        add(r.office.empty(), "- грешка при въвеждане на РПУ издавало личната карта на представляващ");
    }
    // The dates are checked only when the header record will carry them; under lEPL poppRecord
    // leaves them blank. An empty filing date passes, and a filled one may not precede the
    // accrual.
    if (!h.lEPL) {
        if (h.accrual.isEmpty() || h.accrual < periodStart)
            out.emplace_back("- грешна дата на начисляване/изплащане на възнагражденията");
        else if (!h.filing.isEmpty() && h.filing < h.accrual)
            out.emplace_back("- грешна дата на подаване наданните в НАП");
    }
    return out;
}

// Stamps the document rows that have no date yet and returns how many there were. Earlier dates
// stay, so a repeated call does not move them. runTextFiles does not call this; the mark is a step
// of its own.
int markHandedOver(const frame::ZFormc& z, const Date& today)
{
    dbf::Table t = data::openTable(z.firmFolder, DocTable);
    int n = 0;
    for (const data::Row& r : data::readRows(t)) {
        // A field that is absent, holds something other than a date or holds an empty date counts
        // as unmarked. The order matters: asDate() is reached only after isDate() has agreed.
        const bool empty = !r.record.has("DataMark") || !r.record.get("DataMark").isDate() ||
                           r.record.get("DataMark").asDate().isEmpty();
        if (!empty)
            continue;
        data::replaceFields(t, r.recno, {{"DataMark", data::Value(today)}});
        ++n;
    }
    return n;
}

// The first switch is on from 1 July 2011, the second from 1 January 2013. They follow the day of
// the run, not the period being reported. The braces fill RunGates by position, so its members
// must not be reordered.
RunGates runGates(const Date& today)
{
    return {today > *Date::fromYmd(2011, 6, 30), today.year() > 2012};
}

namespace {

// The words of a name: first, middle (what stands between), family.
void splitName(std::string_view name, PoppPerson& p)
{
    const std::string s(text::trim(name));
    const std::size_t first = s.find(' ');
    // A single word serves as both first name and family, so neither field is empty unless the
    // name is.
    if (first == std::string::npos) {
        p.first = p.family = s;
        return;
    }
    const std::size_t last = s.rfind(' ');
    p.first = s.substr(0, first);
    p.family = s.substr(last + 1);
    // "A B C D" gives "B C". With two words both searches find the same blank, the length is 0 and
    // the middle name is empty.
    p.middle = std::string(text::trim(std::string_view(s).substr(first, last - first)));
}

} // namespace

// A stored settings file wins as a whole, blanks included. Only when there is none do the values
// come from the firm's data and from the bearer kept by Uved62, and what those lack, such as the
// bearer's office, keeps its default.
PoppValues openingValues(frame::ZFormc& z)
{
    PoppValues v;
    PoppPerson& r = v.representative;
    PoppPerson& b = v.bearer;
    if (const auto file = paths::findFile(z.firmFolder, PoppMem)) {
        const SettingsFile m = SettingsFile::read(*file);
        r.first = m.text("Popp_BIme");
        r.middle = m.text("Popp_BPrz");
        r.family = m.text("Popp_BFam");
        r.capacity = m.text("Popp_Dlg");
        // This key stands for the whole group: without it the representative's number, kind, card,
        // date and office keep their defaults.
        if (m.contains("Popp_EgnB")) {
            r.egn = m.text("Popp_EgnB");
            v.repKind = static_cast<int>(m.number("Popp_LnchB"));
            r.card = m.text("Popp_LKNB");
            r.cardDate = m.date("Popp_LKDB");
            r.office = m.text("Popp_RPUB");
        }
        b.egn = m.text("Popp_PEgn");
        v.bearerForeign = m.number("Popp_Lnch") == 1;
        b.first = m.text("Popp_PIme");
        b.middle = m.text("Popp_PPrz");
        b.family = m.text("Popp_PFam");
        b.card = m.text("Popp_LKN");
        b.cardDate = m.date("Popp_LKD");
        b.office = m.text("Popp_RPU");
        return v;
    }
    // The firm object may be missing here; then the representative stays blank and the bearer is
    // still loaded.
    if (z.oOb) {
        r.capacity = std::string(text::trim(z.oOb->VidBos));
        splitName(z.oOb->Boss, r);
    }
    const personnel::Bearer62 p = personnel::Uved62(z).loadBearer();
    b.egn = p.egn;
    b.first = p.ime;
    b.middle = p.prz;
    b.family = p.fam;
    b.card = p.lkN;
    b.cardDate = p.lkD;
    return v;
}

// Works on its own copy and returns it. Numbers and cards are only trimmed, because removalSet
// would take Latin letters out of them.
PoppValues cleaned(PoppValues v)
{
    for (PoppPerson* p : {&v.representative, &v.bearer}) {
        for (std::string* s : {&p->first, &p->middle, &p->family, &p->capacity, &p->office})
            *s = removalSet(*s);
        p->egn = std::string(text::trim(p->egn));
        p->card = std::string(text::trim(p->card));
    }
    return v;
}

// Writes under the keys that openingValues reads, so a key changed here must change there as well.
// An existing file is written at the path where it was found, otherwise a new one is made in the
// firm folder.
void storePopp(const fs::path& firmFolder, const PoppValues& v)
{
    const PoppPerson& r = v.representative;
    const PoppPerson& b = v.bearer;
    const fs::path file = paths::findFile(firmFolder, PoppMem).value_or(firmFolder / PoppMem);
    // Starts from empty settings, not from the stored file, so each value has to be set here.
    SettingsFile m;
    const auto put = [&m](const char* key, const std::string& value) { m.set(key, Scalar(value)); };
    put("Popp_BIme", r.first);
    put("Popp_BPrz", r.middle);
    put("Popp_BFam", r.family);
    put("Popp_Dlg", r.capacity);
    put("Popp_EgnB", r.egn);
    m.set("Popp_LnchB", Scalar(double(v.repKind)));
    put("Popp_LKNB", r.card);
    m.set("Popp_LKDB", Scalar(r.cardDate));
    put("Popp_RPUB", r.office);
    put("Popp_PEgn", b.egn);
    // Stored as a number; openingValues takes exactly 1 as true.
    m.set("Popp_Lnch", Scalar(v.bearerForeign ? 1.0 : 0.0));
    put("Popp_PIme", b.first);
    put("Popp_PPrz", b.middle);
    put("Popp_PFam", b.family);
    put("Popp_LKN", b.card);
    m.set("Popp_LKD", Scalar(b.cardDate));
    put("Popp_RPU", b.office);
    m.write(file);
}

// The stored date is used only when it is filled; a missing file or an empty date both give today.
Date payDateDefault(const frame::ZFormc& z, const Date& today)
{
    if (const auto file = paths::findFile(z.firmFolder, "IZPL_ZAP.MEM")) {
        const Date d = SettingsFile::read(*file).date("dDatIzpl");
        if (!d.isEmpty())
            return d;
    }
    return today;
}

// Without lEPL the mark is ignored and the name ends in two underscores. With it, an empty mark
// gives NOI_PPISMO_2013_ and "2015" gives NOI_PPISMO_2015_.
std::string letterTemplate(bool lEPL, std::string_view mark)
{
    const std::string variant = !lEPL ? std::string() : mark.empty() ? std::string("2013") : std::string(mark);
    return "NOI_PPISMO_" + variant + "_";
}

// The mark goes before the year: with an empty mark a period in 2015 still gets Pr_Pis_Bol14, and
// up to 2013 the name has no number.
std::string letterLayout(std::string_view mark, int periodYear)
{
    return std::string("Pr_Pis_Bol") + (mark == "2015" ? "15" : periodYear > 2013 ? "14" : "");
}

// The diary is named only when a suffix is given. An empty suffix still counts as given, so a run
// without a diary must pass nullopt.
std::string completionText(const std::optional<std::string>& diarySuffix)
{
    return "Текстовите файлове" + (diarySuffix ? " и файла OpisBol_" + *diarySuffix + ".XLS" : std::string()) +
           ", бяха създадени успешно в папка NOI на съответната фирма.";
}

// Both indexes count from 1: i is the section, j is 1 for documents and 2 for attached ones. Other
// indexes give empty text, and larger counts are shown as 99999.
std::string doc_pril(const KindCounts& c, int i, int j)
{
    if (i < 1 || i > 6 || j < 1 || j > 2)
        return {};
    const int v = (j == 1 ? c.documents : c.attached)[static_cast<std::size_t>(i - 1)];
    return std::to_string(std::min(v, 99999));
}

// The names set here are what the letter can refer to, and the Popp_ ones match the keys in
// storePopp. The entries come from in and the counts from the caller, so letter and header record
// agree when both get the same ones.
expr::FieldMap letterValues(const frame::ZFormc& z, const PPisInputs& in, bool lEPL, std::string_view mark,
                            const KindCounts& counts)
{
    expr::FieldMap f;
    const PoppPerson& r = in.who.representative;
    const PoppPerson& b = in.who.bearer;
    // This local name does not disturb text::trim below: before "::" only namespaces and types are
    // looked up.
    const auto text = [&f](const char* name, const std::string& v) { f.set(name, data::Value(v)); };
    text("c_Firm", z.oOb ? std::string(text::trim(z.oOb->FirmNm)) : std::string());
    text("Popp_BIme", r.first);
    text("Popp_BPrz", r.middle);
    text("Popp_BFam", r.family);
    text("Popp_Dlg", r.capacity);
    text("Popp_EgnB", r.egn);
    f.set("Popp_LnchB", data::Value(double(in.who.repKind)));
    text("Popp_LKNB", r.card);
    f.set("Popp_LKDB", data::Value(r.cardDate));
    text("Popp_RPUB", r.office);
    text("Popp_PEgn", b.egn);
    f.set("Popp_Lnch", data::Value(in.who.bearerForeign ? 1.0 : 0.0));
    text("Popp_PIme", b.first);
    text("Popp_PPrz", b.middle);
    text("Popp_PFam", b.family);
    text("Popp_LKN", b.card);
    f.set("Popp_LKD", data::Value(b.cardDate));
    text("Popp_RPU", b.office);
    f.set("lEPL", data::Value(lEPL));
    text("eBol", std::string(mark));
    f.set("nNOI_NI", data::Value(double(in.nNOI_NI)));
    f.set("dNoiIzp", data::Value(in.accrual));
    f.set("dNoiPred", data::Value(in.filing));
    // The first digit is the section and the second the column: Doc_Pril32 holds the attached
    // documents of section 3.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 2; ++j)
            text(("Doc_Pril" + std::to_string(i) + std::to_string(j)).c_str(), doc_pril(counts, i, j));
    return f;
}

// Gives one list row per PopoRow, so a document with two appendices appears twice, told apart by
// Vid_Osg and PNom.
report::RowList transferRows(const std::vector<PopoRow>& rows, bool e15)
{
    report::RowList out;
    for (const PopoRow& r : rows) {
        expr::FieldMap& f = out.rows.emplace_back();
        const Document& d = r.doc;
        f.set("EGN", data::Value(std::string(text::trim(d.EGN))));
        f.set("zkName", data::Value(r.first));
        f.set("zkTate", data::Value(r.middle));
        f.set("zkFamil", data::Value(r.family));
        f.set("zkLnch", data::Value(r.foreign));
        f.set("VDoc", data::Value(std::string(text::trim(d.VDoc))));
        static const char* const roman[] = {"I", "II", "III", "IV", "V", "VI"};
        const int v = std::atoi(std::string(text::trim(d.VDoc)).c_str());
        // The range test guards the array: a section outside 1 to 6 gives an empty heading.
        f.set("Razdel", data::Value(v >= 1 && v <= 6 ? roman[v - 1] : ""));
        f.set("DDoc", data::Value(std::string(text::trim(d.DDoc))));
        f.set("God", data::Value(std::string(text::trim(d.God))));
        f.set("Mes", data::Value(std::string(text::trim(d.Mes))));
        f.set("BolNo", data::Value(std::string(text::trim(d.BolNo))));
        f.set("BolOt", data::Value(d.BolOt));
        f.set("BolDo", data::Value(d.BolDo));
        const Document w = withoutXmlName(d);
        f.set("KdDoc", data::Value(std::string(text::trimRight(w.KdDoc))));
        f.set("BrDoc", data::Value(double(text::trim(d.VDoc) == "4" ? d.BrDoc : codeCount(w))));
        f.set("lE15", data::Value(e15));
        f.set("Vid_Osg", data::Value(r.appendix ? std::string(text::trim(r.appendix->Vid_Osg)) : std::string()));
        f.set("PNom", data::Value(double(r.appendix ? r.appendix->PNom : 0)));
    }
    return out;
}

namespace {

// Ties the sick-leave diary to the run and turns its errors on opening and finishing into
// messages. open() has to succeed before write() or finish(), since it creates m_diary. The place
// is fixed on construction, and z is held by reference, so it must outlive this object.
class TextRunDiary final : public RunDiary {
public:
    TextRunDiary(frame::ZFormc& z, const Date& today) : m_z(z), m_today(today), m_place(diaryPlace(z)) {}

    // False means the run goes on without a diary; the user has been told where a message applies.
    // Under e15 neither an existing sheet nor a missing number stops or interrupts the opening.
    bool open() override
    {
        frame::Prompter& prompter = m_z.prompter();
        try {
            m_diary.emplace(SickDiary::open(m_place, m_today));
            if (m_diary->state() == SickDiary::State::ReadOnly) {
                prompter.message(MsgDiaryHeld, frame::Icon::Stop, TitleDiaryHeld);
                return false;
            }
            if (m_diary->sheetExisted() && !m_place.e15)
                prompter.message(MsgDiaryExists, frame::Icon::Exclamation, TitleDiaryExists);
            if (m_diary->state() == SickDiary::State::NoNumber && !m_place.e15) {
                // The diary is already open at this point, so it is finished before the refusal.
                m_diary->finish();
                return false;
            }
            return true;
        } catch (const DiaryError& e) {
            prompter.message(e.what(), frame::Icon::Stop, frame::TitleAttention);
        }
        return false;
    }
    bool write(const PopoRow& r) override
    {
        m_diary->write(diaryRow(m_z.firmFolder, r.doc, r.first, r.middle, r.family), m_place.e15);
        return true;
    }
    bool finish() override
    {
        try {
            m_diary->finish();
            return true;
        } catch (const DiaryError& e) {
            m_z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleAttention);
        }
        return false;
    }
    std::string suffix() const override { return diarySuffix(m_place); }

private:
    frame::ZFormc& m_z;
    Date m_today;
    DiaryPlace m_place;
    std::optional<SickDiary> m_diary;
};

} // namespace

std::unique_ptr<RunDiary> sickDiaryOfTheRun(frame::ZFormc& z, const Date& today)
{
    return std::make_unique<TextRunDiary>(z, today);
}

// Refused means faulty entries, with nothing stored; Declined means the user kept the day's files;
// Failed follows a caught error or a set with each sheet left out. Later trouble with diary or
// floppy still ends in Done. z.oOb must be set, while diary and letter may be empty.
RunEnd runTextFiles(frame::ZFormc& z, const PPisInputs& given, const Date& today, RunDiary* diary,
                    const LetterMaker& letter)
{
    frame::Prompter& prompter = z.prompter();
    const frame::ZPbl& ob = *z.oOb;
    const RunGates g = runGates(today);
    PPisInputs in = given;
    in.who = cleaned(given.who);

    PoppHeader h;
    h.Bulstat = ob.Bulstat;
    h.representative = in.who.representative;
    h.representative.egnKind = in.who.repKind;
    h.bearer = in.who.bearer;
    h.bearer.egnKind = in.who.bearerForeign ? 2 : 0;
    h.lEPL = g.lEPL;
    h.paid = in.nNOI_NI != 2;
    h.month = ob.CurMes;
    h.year = ob.CurGod;
    h.accrual = in.accrual;
    h.filing = in.filing;
    // The date is taken without a test, so CurMes must be a real month.
    const Date periodStart = *Date::fromYmd(ob.CurGod, static_cast<unsigned>(ob.CurMes), 1);
    const std::vector<std::string> faults = checkRun(h, in.who.repKind, in.who.bearerForeign, g.lP15, periodStart);
    if (!faults.empty()) {
        std::string text = std::string(MsgRunErrors) + "\r\n";
        for (const std::string& f : faults)
            text += f + "\r\n";
        prompter.message(text, frame::Icon::Information, "ВНИМАНИЕ");
        return RunEnd::Refused;
    }
    try {
        // Stored before the documents are read, so the entries are kept for the next run even if
        // this one is declined or fails.
        storePopp(z.firmFolder, in.who);
        // A sheet that cannot go (no appendix row) is named, and the others go.
        std::vector<std::string> left;
        const std::vector<PopoRow> rows = withoutLackingAppendix(pendingSet(z, ob.E15), ob.E15, left);
        if (!left.empty()) {
            std::string text = std::string(MsgSheetsLeftOut) + "\r\n";
            for (const std::string& l : left)
                text += "- " + l + "\r\n";
            prompter.message(text, frame::Icon::Exclamation, frame::TitleAttention);
            if (rows.empty())
                return RunEnd::Failed;
        }
        // Taken from the rows that remain: a sheet left out has no say in the mark, and through it
        // in the file names and the letter.
        const std::string mark = eBol(rows, ob.CurGod);
        const TextFiles files = textFileNames(z, mark, today);
        // The header alone is looked for, as writeTextFiles puts the detail in place last and
        // removes the header if that fails.
        if (fs::exists(files.header)) {
            if (prompter.ask(MsgDayFiles, frame::Answer::Yes, frame::Icon::Question, frame::TitleAttention) ==
                frame::Answer::No)
                return RunEnd::Declined;
        }
        const KindCounts counts = countKinds(rows);
        h.documents = counts.documents;
        h.attached = counts.attached;
        h.producerId = frame::softwareProducerId(z);
        PopoContext context{ob.Bulstat, ob.E15, h.representative.first, h.representative.family,
                            h.representative.capacity, h.producerId};
        // The records are built (and refused) before anything is replaced:
        // the old pair stays until the new one is whole.
        writeTextFiles(files, h, rows, context);

        // The order of the tests matters: open() may show messages and is called only when a diary
        // was asked for and supplied.
        bool withDiary = in.diary && diary && diary->open();
        if (withDiary) {
            for (const PopoRow& r : rows) {
                // Documents without a sheet number do not enter the diary.
                if (text::trim(r.doc.BolNo).empty())
                    continue;
                // After a failed write finish() is not called and the closing text does not
                // mention the diary.
                if (!diary->write(r)) {
                    withDiary = false;
                    break;
                }
            }
        }
        if (withDiary)
            withDiary = diary->finish();

        const std::optional<std::string> suffix = withDiary ? std::optional(diary->suffix()) : std::nullopt;
        const std::string drive = frame::IsFlopy();
        if (drive.empty()) {
            prompter.message(completionText(suffix), frame::Icon::None, frame::TitleAttention);
        } else {
            // The copies get short fixed names such as POPO2015.TXT, without Bulstat or dates, so
            // those of an earlier run are overwritten.
            const std::string copyName = mark.empty() ? "2007.TXT" : "2015.TXT";
            const std::string question = completionText(suffix) +
                                         " Ако желаете да копирам текстовите файлове и на дискета, поставете "
                                         "дискета в устройство " +
                                         drive + " и отговорете с ДА.";
            if (prompter.ask(question, frame::Answer::No, frame::Icon::Question, frame::TitleAttention) ==
                frame::Answer::Yes) {
                // The backslash makes it the root: on Windows a drive letter with only a colon
                // means the current folder of that drive.
                const fs::path root = fs::path(drive + "\\");
                std::error_code ec;
                const auto space = fs::space(root, ec);
                if (ec || space.available < FileSize(files.detail)) {
                    prompter.message("Няма достатъчно място на дискетата. Сменете дискетата и опитайте пак.",
                                     frame::Icon::None, frame::TitleAttention);
                } else {
                    fs::copy_file(files.detail, root / ("POPO" + copyName), fs::copy_options::overwrite_existing, ec);
                    // The header follows only a successful detail copy, and ec then holds the
                    // first failure for the message below.
                    if (!ec)
                        fs::copy_file(files.header, root / ("POPP" + copyName), fs::copy_options::overwrite_existing,
                                      ec);
                    if (ec)
                        frame::err_Flopy(prompter);
                }
            }
        }
        // The letter gets the mark and counts that went into the files, not newly computed ones.
        if (letter)
            letter(letterValues(z, in, g.lEPL, mark, counts));
        prompter.message(MsgRunDone, frame::Icon::None, frame::TitleAttention);
        return RunEnd::Done;
    } catch (const NoiFileError& e) {
        prompter.message(e.what(), frame::Icon::Stop, frame::TitleAttention);
    } catch (const SettingsError& e) {
        prompter.message(e.what(), frame::Icon::Stop, frame::TitleAttention);
    }
    return RunEnd::Failed;
}

} // namespace kb::benefits
