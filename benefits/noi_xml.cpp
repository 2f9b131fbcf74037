/*
 * Creates the firm's folder for the institute's desktop program and fills it with XML built from
 * the firm's values, its tables and the template firm's lists. NoiPath drives the creation: it
 * checks the Bulstat, asks for the office, lets companyXml, MakeInsured and representativesXml
 * supply the contents of a temporary folder, then renames that folder into place. NoiInsured later
 * rewrites Insured.xml alone, in the folder kept in oOb. Names, towns and addresses pass through
 * KorUtp8 before noiText puts them in the tree, and noiBytes turns the tree into bytes. Failures
 * surface in two ways: noiWrite throws NoiFileError, while MakeInsured returns false.
 */
#include "benefits/noi_xml.h"

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

#include "data/table_access.h"
#include "frame/multi_firm.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace kb::benefits {

namespace fs = std::filesystem;

namespace {

// The replacements of the Windows-1251 bytes 0x80-0xBF; "" stands for a blank.
constexpr std::array<const char*, 64> Replacements = {
    // 0x80
    "Б", "Г", ",", "г", "", "", "+", "", "е", "", "Л", "<", "Н", "К", "h", "Ц",
    // 0x90
    "h", "", "", "", "", "", "-", "-", "", "", "л", ">", "н", "к", "h", "ц",
    // 0xA0
    "", "У", "у", "J", "", "Г", "|", "S", "E", "", "E", "<", "", "-", "", "I",
    // 0xB0
    "", "+", "I", "i", "r", "m", "", ".", "e", "N", "e", ">", "J", "S", "s", "i",
};

// The code point of each of those bytes, and its replacement.
const std::map<char32_t, std::string>& replacementMap()
{
    // Built once, on first use. The key is the code point because the texts are UTF-8 while
    // Replacements is in byte order: byte 0xB9 is "№", its index is 0xB9 - 0x80 = 57, and the
    // entry there is "N".
    static const std::map<char32_t, std::string> map = [] {
        std::map<char32_t, std::string> m;
        for (int b = 0x80; b <= 0xBF; ++b) {
            const std::string utf8 = text::cp1251ToUtf8(std::string(1, static_cast<char>(b)));
            std::size_t pos = 0;
            const char32_t cp = text::decodeAt(utf8, pos);
            if (cp < 0x80)
                continue; // an undefined byte
            const char* r = Replacements[static_cast<std::size_t>(b - 0x80)];
            m[cp] = *r ? r : " ";
        }
        return m;
    }();
    return map;
}

using frame::logicalOf;
using frame::numericOf;
using frame::trimmedOf;

std::vector<data::Record> rowsOf(const fs::path& folder, std::string_view table)
{
    // A missing table gives an empty list, so callers treat it as one without rows; an error while
    // opening or reading is left to the caller. The records are moved out and outlive the table,
    // which closes on return.
    std::vector<data::Record> out;
    if (!data::tableExists(folder, table))
        return out;
    dbf::Table t = data::openTable(folder, table, dbf::OpenOptions{.readOnly = true});
    for (data::Row& row : data::readRows(t))
        out.push_back(std::move(row.record));
    return out;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The template list of districts (Kod, name) in code order.
std::vector<std::pair<std::string, std::string>> districts(const frame::ZFormc& z)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const data::Record& r : rowsOf(frame::templateFirmOf(z), "Okrazi"))
        out.emplace_back(trimmedOf(r, "kod"), trimmedOf(r, "raion"));
    // Codes compare as text, so "10" sorts before "2" but after "02". Equal codes keep their table
    // order. NoiPath depends on this order, since the dialog answers with a position in the list.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The district code most of the firm's persons have among the firm's list.
std::string commonDistrict(const frame::ZFormc& z)
{
    std::map<std::string, int> listed;
    // Each listed code starts at zero, so persons whose district is missing from zOkrazi add
    // nothing to the count. A blank code is not counted even if the list has one.
    for (const data::Record& r : rowsOf(z.firmFolder, "zOkrazi"))
        listed.emplace(trimmedOf(r, "zoKod"), 0);
    for (const data::Record& r : rowsOf(z.firmFolder, "zKadri")) {
        auto it = listed.find(trimmedOf(r, "zkOkrag"));
        if (it != listed.end() && !it->first.empty())
            ++it->second;
    }
    std::string best;
    int most = 0;
    // The map runs in code order and a later code must have strictly more persons to win, so a tie
    // goes to the lower code: with "03" and "16" at 4 each, the result is "03". With nobody
    // counted the result is empty, which numberOf turns into 0.
    for (const auto& [code, count] : listed)
        if (count > most) {
            most = count;
            best = code;
        }
    return best;
}

int numberOf(std::string_view s)
{
    // Zero doubles as "no code": empty text and text with any non-digit both give 0, while leading
    // zeros are harmless, so "07" gives 7 and "7a" gives 0.
    int n = 0;
    for (char c : text::trim(s)) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

std::string noiAddress(std::string_view address)
{
    // This has to run before KorUtp8, which would turn "№" into a bare "N" and leave nothing here
    // to find.
    return replaceAll(std::string(text::trim(address)), "№", "No.");
}

std::string noiMail(std::string_view field)
{
    return std::string(text::trim(field.substr(0, field.find(':'))));
}

std::string KorUtp8(std::string_view in)
{
    // Trimming comes before the replacement, so a sign at either end that is replaced by a blank
    // leaves that blank in the result.
    const std::string_view s = text::trim(in);
    const auto& map = replacementMap();
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const char32_t cp = text::decodeAt(s, pos);
        // A character outside the map, such as an ordinary Cyrillic letter, is copied with its
        // original bytes. ASCII skips the lookup, as the map holds nothing below 0x80.
        auto it = cp >= 0x80 ? map.find(cp) : map.end();
        if (it != map.end())
            out += it->second;
        else
            out.append(s.substr(start, pos - start));
    }
    return out;
}

void NoiXmlDate(pugi::xml_node parent, Date date, const char* day, const char* month, const char* year)
{
    if (date.isEmpty()) {
        parent.append_child(day);
        parent.append_child(month);
        parent.append_child(year);
        return;
    }
    parent.append_child(day).text().set(std::to_string(date.day()).c_str());
    parent.append_child(month).text().set(std::to_string(date.month()).c_str());
    parent.append_child(year).text().set(std::to_string(date.year()).c_str());
}

std::string Insur019(int n)
{
    // Position 2 gives "1", anything above gives "9", and 1 or less gives "0", so a list with
    // nothing chosen (0) reads the same as its first entry.
    return n > 2 ? "9" : n == 2 ? "1" : "0";
}

bool IsMobileBG(std::string_view phone)
{
    const std::string s(text::trim(phone));
    // The length is counted with text::width rather than in bytes. The prefix decides which length
    // applies: a ten-character number that starts with "359" is held to 12 and fails, although ten
    // would do without that prefix.
    const std::size_t n = text::width(s);
    if (s.starts_with("+359"))
        return n == 13;
    if (s.starts_with("359"))
        return n == 12;
    return n == 10;
}

pugi::xml_node noiText(pugi::xml_node parent, const char* name, std::string_view value)
{
    // The element is appended even for an empty value, so the file keeps its full set of elements.
    // The copy into a string supplies the terminating null that a string_view need not have.
    // pugixml escapes the text on saving, which matters because KorUtp8 can produce "<" and ">".
    pugi::xml_node n = parent.append_child(name);
    if (!value.empty())
        n.text().set(std::string(value).c_str());
    return n;
}

pugi::xml_node noiRoot(pugi::xml_document& doc, const char* name)
{
    // The document must be empty on entry, since the declaration has to be its first child. The
    // returned node is a handle into the document and is valid only as long as the document lives.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child(name);
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    return root;
}

std::string noiBytes(const pugi::xml_document& doc)
{
    std::ostringstream out;
    // The no_declaration flag merely stops pugixml from adding a default declaration of its own;
    // the node appended by noiRoot is still written. format_raw adds no indents or line breaks.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string s = out.str();
    // The declaration node is the document's first child: saved as it stands.
    return s;
}

void noiWrite(const fs::path& file, const std::string& bytes)
{
    // The message holds the path exactly as passed in; NoiPath relies on that when it swaps the
    // temporary folder's path for the final one.
    if (!writeFileWhole(file, bytes))
        throw NoiFileError("Не може да бъде записан файл " + file.string() + "!");
}

std::string noiFolderName(std::string_view bulstat)
{
    return "..\\NOI\\c_" + std::string(text::trim(bulstat));
}

fs::path noiFolder(const frame::ZFormc& z, std::string_view relative)
{
    return paths::resolve(z.firmFolder, relative);
}

bool validNoiBulstat(std::string_view bulstat)
{
    // The digits go straight into a folder name, so this check also keeps separators and dots out
    // of the path. "BG123456789" fails on both counts: 11 characters, and letters among them.
    const std::string_view s = text::trim(bulstat);
    return (s.size() == 9 || s.size() == 10 || s.size() == 13) &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string companyXml(const NoiFirm& f, bool delegated, int office, std::string_view officeName)
{
    pugi::xml_document doc;
    pugi::xml_node root = noiRoot(doc, "Company");
    // The office code goes out twice, as BulRegionId and as NSSI_RO. When no office was chosen it
    // is "0" and the names beside it are empty.
    const std::string code = std::to_string(office);
    pugi::xml_node a = root.append_child("BulAddressFull");
    noiText(a, "BulRegion", KorUtp8(officeName));
    noiText(a, "BulRegionId", code);
    noiText(a, "BulSubRegion", "");
    noiText(a, "BulCity", KorUtp8(f.FirmGr));
    noiText(a, "BulPostalCode", text::trim(f.PostKod));
    noiText(a, "BulAddress", KorUtp8(noiAddress(f.FirmAdr)));
    noiText(a, "BulPhone", text::trim(f.Telefon));
    noiText(a, "BulCellPhoneNumber", "");
    noiText(a, "BulMail", text::trim(f.eMail));
    pugi::xml_node ro = root.append_child("NSSI_RO_All");
    noiText(ro, "NSSI_RO", code);
    noiText(ro, "NSSI_RO_Name", KorUtp8(officeName));
    pugi::xml_node ins = root.append_child("Insurer");
    noiText(ins, "FlagDelegated", delegated ? "true" : "false");
    noiText(ins, "FlagKasa", "false");
    noiText(ins, "BulName", KorUtp8(f.FirmNm));
    noiText(ins, "BULSTAT", text::trim(f.Bulstat));
    noiText(ins, "BULSTATKasa", "");
    // Directory must stay equal to the last part of the path from noiFolderName, which is built
    // the same way from the trimmed Bulstat.
    noiText(root.append_child("AdditionalData"), "Directory", "c_" + std::string(text::trim(f.Bulstat)));
    return noiBytes(doc);
}

std::string representativesXml(const fs::path& poppMem, std::string_view town)
{
    const SettingsFile mem = SettingsFile::read(poppMem);
    pugi::xml_document doc;
    pugi::xml_node r = noiRoot(doc, "RepresentativeList").append_child("Representative");
    noiText(r, "FirstName", KorUtp8(mem.text("Popp_BIme")));
    noiText(r, "SurName", KorUtp8(mem.text("Popp_BPrz")));
    noiText(r, "FamilyName", KorUtp8(mem.text("Popp_BFam")));
    noiText(r, "Position", KorUtp8(mem.text("Popp_Dlg")));
    // The town comes from the caller, not from the settings file; NoiPath passes the firm's own
    // FirmGr.
    noiText(r, "City", KorUtp8(town));
    return noiBytes(doc);
}

bool MakeInsured(const frame::ZFormc& z, const fs::path& folder)
{
    // The pointer refers into the kadri vector below, so that vector must not grow or be reordered
    // once byEgn has been built.
    struct Entry {
        const data::Record* kadri;
        std::string key;
    };
    std::vector<data::Record> kadri, months;
    std::map<std::string, std::string> municipality;
    try {
        // All tables are read before anything is written, so a read error returns false and leaves
        // an existing Insured.xml as it was.
        kadri = rowsOf(z.firmFolder, "zKadri");
        months = rowsOf(z.firmFolder, "zMesIzm");
        for (const data::Record& r : rowsOf(frame::templateFirmOf(z), "Oblasti"))
            municipality.emplace(trimmedOf(r, "Ob"), trimmedOf(r, "ObIme"));
    } catch (const std::exception&) {
        return false;
    }
    std::map<std::string, const data::Record*> byEgn;
    // emplace keeps the first record when two share an EGN.
    for (const data::Record& k : kadri)
        byEgn.emplace(trimmedOf(k, "zkEgn"), &k);
    std::vector<Entry> rows;
    // The month rows drive the list: a row yields an entry when its ProcOzm is above zero and its
    // zmEgn belongs to a person in zKadri.
    for (const data::Record& m : months) {
        if (numericOf(m, "ProcOzm") <= 0)
            continue;
        auto it = byEgn.find(trimmedOf(m, "zmEgn"));
        if (it == byEgn.end())
            continue;
        const data::Record& k = *it->second;
        // The separator sorts below letters and blanks, so a shorter first name comes before a
        // longer one that begins with it. Without it, "Ан" + "Ана" and "Ана" + "на" style joins
        // could mix the parts of different names.
        rows.push_back({&k, trimmedOf(k, "zkName") + '\x01' + trimmedOf(k, "zkTate") + '\x01' + trimmedOf(k, "zkFamil")});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    pugi::xml_document doc;
    pugi::xml_node root = noiRoot(doc, "InsuredList");
    for (const Entry& e : rows) {
        const data::Record& k = *e.kadri;
        pugi::xml_node n = root.append_child("Insured");
        noiText(n, "FirstName", KorUtp8(trimmedOf(k, "zkName")));
        noiText(n, "SurName", KorUtp8(trimmedOf(k, "zkTate")));
        noiText(n, "FamilyName", KorUtp8(trimmedOf(k, "zkFamil")));
        noiText(n, "FlagEGN", logicalOf(k, "zkLnch") ? "2" : "0");
        noiText(n, "EGN", trimmedOf(k, "zkEgn"));
        // The district code goes out as stored, without the trimming the other fields get; a field
        // that is absent or not text gives an empty element.
        noiText(n, "Region", k.has("zkOkrag") && k.get("zkOkrag").isText() ? k.get("zkOkrag").asText() : "");
        auto ob = municipality.find(trimmedOf(k, "ObKod"));
        noiText(n, "SubRegion", ob == municipality.end() ? "" : KorUtp8(ob->second));
        noiText(n, "City", KorUtp8(trimmedOf(k, "zkNasM")));
        noiText(n, "Address", KorUtp8(noiAddress(trimmedOf(k, "zkAdres"))));
        noiText(n, "PostCode", trimmedOf(k, "zkPKod"));
        const std::string phone = trimmedOf(k, "zkLTel");
        // The one phone field fills either Phone or Mobile and leaves the other empty; an empty
        // phone leaves both empty.
        const bool mobile = IsMobileBG(phone);
        noiText(n, "Phone", mobile ? "" : phone);
        noiText(n, "Mobile", mobile ? phone : "");
        noiText(n, "Email", noiMail(trimmedOf(k, "zkMail")));
    }
    return writeFileWhole(folder / "Insured.xml", noiBytes(doc));
}

std::string NoiPath(frame::ZFormc& z, const NoiFirm& firm, const NoiCfgAsk& ask)
{
    // Checked before any path is built, because the Bulstat names both the folder and the
    // temporary one that is deleted below.
    if (!validNoiBulstat(firm.Bulstat))
        throw NoiFileError(std::string(MsgNoiBulstat));
    const std::string relative = noiFolderName(firm.Bulstat);
    const fs::path folder = noiFolder(z, relative);
    std::error_code ec;
    // An existing folder counts as finished: the dialog is not shown and its files are not
    // touched.
    if (fs::is_directory(folder, ec))
        return relative;

    const auto list = districts(z);
    NoiCfgRequest request;
    // The names keep the order of the list, so position n in the dialog is list[n - 1] here.
    for (const auto& d : list)
        request.offices.push_back(d.second);
    // The office of the commonest district: its entry found by code, which is
    // its position in a whole list and still right in a list that lacks some.
    if (const int common = numberOf(commonDistrict(z)))
        for (std::size_t i = 0; i < list.size(); ++i)
            if (numberOf(list[i].first) == common)
                request.office = static_cast<int>(i) + 1;
    request.folder = folder.string();
    const NoiCfgChoice choice = ask(request);
    // A position outside the list is treated as no choice, giving office 0 and an empty name.
    // Position 3 takes list[2], and the code written is that entry's own number, not the position.
    const bool chosen = choice.office > 0 && choice.office <= static_cast<int>(list.size());
    const int office = chosen ? numberOf(list[static_cast<std::size_t>(choice.office - 1)].first) : 0;
    const std::string officeName = chosen ? list[static_cast<std::size_t>(choice.office - 1)].second : std::string();

    // The Company file goes in before the folder takes its name, so a folder
    // that exists always holds it.
    const fs::path partial = folder.parent_path() / (folder.filename().string() + ".tmp");
    // Clears what an interrupted earlier attempt may have left. The temporary folder sits beside
    // the final one, so the rename at the end stays within one parent folder.
    fs::remove_all(partial, ec);
    for (const fs::path& p : {partial, partial / "Export", partial / "OnlineExport"}) {
        fs::create_directories(p, ec);
        if (ec) {
            fs::remove_all(partial, ec);
            throw NoiFileError("Не може да бъде създадена папка " + folder.string() + "!");
        }
    }
    const std::string company = "c_" + std::string(text::trim(firm.Bulstat)) + ".xml";
    try {
        noiWrite(partial / company, companyXml(firm, choice.delegated, office, officeName));
        // The result is ignored on purpose of the flow: the folder is completed even without
        // Insured.xml, which UpdateInsured can write later. A failed write of the Company file or
        // of Representatives.xml, by contrast, abandons the whole folder.
        MakeInsured(z, partial);
        const fs::path popp = paths::findFile(z.firmFolder, "POPP.MEM").value_or(fs::path());
        if (!popp.empty())
            noiWrite(partial / "Representatives.xml", representativesXml(popp, firm.FirmGr));
    } catch (const NoiFileError& e) {
        fs::remove_all(partial, ec);
        // The error names a file in the temporary folder, which is gone by now, so the user is
        // shown the final path instead: "c_123456789.tmp" in the message becomes "c_123456789".
        const std::string what = e.what();
        throw NoiFileError(replaceAll(what, partial.string(), folder.string()));
    }
    // This is the last step because the folder's existence is what the check at the top takes as
    // done.
    fs::rename(partial, folder, ec);
    if (ec) {
        fs::remove_all(partial, ec);
        throw NoiFileError("Не може да бъде създадена папка " + folder.string() + "!");
    }
    return relative;
}

bool NoiInsured::UpdateInsured()
{
    // False covers both a firm that is not linked and a rewrite that failed, so a caller cannot
    // tell them apart. oOb is looked up at each call, so a link made or dropped after construction
    // is noticed.
    if (!m_z->oOb || !m_z->oOb->lNoiXml || m_z->oOb->NoiPath.empty())
        return false;
    try {
        // MakeInsured handles errors from reading the tables itself; the catch here covers the
        // rest, such as resolving the folder or building the XML.
        return MakeInsured(*m_z, noiFolder(*m_z, m_z->oOb->NoiPath));
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kb::benefits
