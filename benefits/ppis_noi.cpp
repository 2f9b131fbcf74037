#include "benefits/ppis_noi.h"

#include <algorithm>
#include <map>

#include "benefits/noi_sick_leave.h"
#include "benefits/noi_xml.h"
#include "data/table_access.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "personnel/checks.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::benefits {

namespace fs = std::filesystem;

namespace {

using frame::logicalOf;
using frame::trimmedOf;

int codeCount(const Document& d)
{
    return static_cast<int>(text::width(text::trimRight(d.KdDoc)) / 3);
}

// A document saved for the desktop program keeps its XML file's name in
// KdDoc: no attached-document codes.
Document withoutXmlName(Document d)
{
    if (keptBpril9Name(d.KdDoc))
        d.KdDoc.clear();
    return d;
}

} // namespace

std::string fSpaceR(std::string_view s, std::size_t n)
{
    return text::padRight(text::left(text::trim(s), n), n);
}

std::uintmax_t FileSize(const fs::path& file)
{
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

std::string removalSet(std::string_view in)
{
    static const std::string_view signs = "!\"#$%&'()*+,/:;<=>?@[\\]^_{|}~`\x7f";
    std::string out;
    const std::string_view s = text::trim(in);
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = text::decodeAt(s, pos);
        const bool latin = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
        if (latin || (cp < 0x80 && signs.find(static_cast<char>(cp)) != std::string_view::npos) || cp == U'І')
            continue;
        out.append(s.substr(start, pos - start));
    }
    return std::string(text::trim(out));
}

std::vector<PopoRow> pendingSet(const frame::ZFormc& z, bool e15)
{
    BenefitRegister reg(z.firmFolder);
    std::map<std::string, data::Record> persons;
    if (data::tableExists(z.firmFolder, "zKadri")) {
        dbf::Table t = data::openTable(z.firmFolder, "zKadri", dbf::OpenOptions{.readOnly = true});
        for (data::Row& r : data::readRows(t))
            persons.emplace(trimmedOf(r.record, "zkEgn"), std::move(r.record));
    }
    std::vector<Document> docs = reg.pending();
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
        if (appendices.empty() || text::trim(d.BolNo).empty()) {
            out.push_back(std::move(row));
            continue;
        }
        for (const Appendix15& a : appendices) {
            PopoRow r = row;
            r.appendix = a;
            r.pieces = reg.pieces(d.EGN, d.BolNo, a.Vid_Osg);
            out.push_back(std::move(r));
        }
    }
    return out;
}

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
        if (text::trim(r.doc.DDoc) == "0")
            ++c.documents[k];
        const Document d = withoutXmlName(r.doc);
        c.attached[k] += v == 4 ? d.BrDoc : codeCount(d);
    }
    return c;
}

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

void writeTextFiles(const TextFiles& files, const PoppHeader& header, const std::vector<PopoRow>& rows,
                    const PopoContext& context)
{
    std::string detail;
    for (const PopoRow& r : rows) {
        if (context.e15 && text::trim(r.doc.VDoc) == "1" && !text::trim(r.doc.BolNo).empty() && !r.appendix)
            throw NoiFileError("Болничен лист " + std::string(text::trim(r.doc.BolNo)) + " на " + r.first + " " +
                               r.family + " (" + std::string(text::trim(r.doc.EGN)) +
                               ") няма данни за приложение 15! Файловете не са създадени.");
        PopoRow w = r;
        w.doc = withoutXmlName(r.doc);
        detail += popoRecord(w, context);
    }
    const std::string head = text::utf8ToCp1251(poppRecord(header));
    detail = text::utf8ToCp1251(detail);
    std::error_code ec;
    fs::create_directories(files.header.parent_path(), ec);
    const fs::path partial = files.detail.parent_path() / (files.detail.filename().string() + ".part");
    if (!writeFileWhole(partial, detail))
        throw NoiFileError("Не може да бъде записан файл " + files.detail.string() + "!");
    if (!writeFileWhole(files.header, head)) {
        fs::remove(partial, ec);
        throw NoiFileError("Не може да бъде записан файл " + files.header.string() + "!");
    }
    fs::rename(partial, files.detail, ec);
    if (ec) {
        fs::remove(partial, ec);
        fs::remove(files.header, ec);
        throw NoiFileError("Не може да бъде записан файл " + files.detail.string() + "!");
    }
}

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
    const bool repEgnBad = repKind == 0   ? r.egn.empty() || !personnel::ValEgn(r.egn)
                           : repKind <= 2 ? !ten(r.egn)
                                          : false;
    add(repEgnBad, "- грешно ЕГН на представляващ");
    if (!lP15 || repKind == 0 || repKind == 2) {
        add(!nine(r.card), "- грешно въведен номер на лична карта на представляващ");
        add(r.cardDate.isEmpty(), "- грешна дата на издаване на лична карта на представляващ");
        add(r.office.empty(), "- грешка при въвеждане на РПУ издавало личната карта на представляващ");
    }
    if (!h.lEPL) {
        if (h.accrual.isEmpty() || h.accrual < periodStart)
            out.emplace_back("- грешна дата на начисляване/изплащане на възнагражденията");
        else if (!h.filing.isEmpty() && h.filing < h.accrual)
            out.emplace_back("- грешна дата на подаване наданните в НАП");
    }
    return out;
}

int markHandedOver(const frame::ZFormc& z, const Date& today)
{
    dbf::Table t = data::openTable(z.firmFolder, DocTable);
    int n = 0;
    for (const data::Row& r : data::readRows(t)) {
        const bool empty = !r.record.has("DataMark") || !r.record.get("DataMark").isDate() ||
                           r.record.get("DataMark").asDate().isEmpty();
        if (!empty)
            continue;
        data::replaceFields(t, r.recno, {{"DataMark", data::Value(today)}});
        ++n;
    }
    return n;
}

} // namespace kb::benefits
