// The load of crRtd, the employment-contract notices known to the program:
// before 2007 from the notification program's folder TdDir (its DOS table
// RTD.DBF or the Windows version's data file TmpData.Dat), from 2007 from the
// firm's WTD2006\TMPDATA.DAT and the firm's own notices UVED62.

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "data/table_access.h"
#include "frame/params_internal.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/dbf/dbf_error.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

using Internal::dateField;
using Internal::numberField;
using Internal::rawText;
using Internal::textNumber;
using Internal::trimmedText;

namespace {

using kb::dbf::FieldDef;

constexpr std::string_view BothVersions =
    "Програмата позволява да се работи с уведомленията на НОИ само с една от версиите им за DOS или за "
    "WINDOWS, но не с двете едновременно!";

std::string tdDirUnreadable(std::string_view dir)
{
    return "Не мога да прочета данните на програмата за уведомленията в папка \"" + std::string(dir)
           + "\". Папката няма да се ползва до следващото зареждане на данните.";
}

// One notice in the notification program's layout of 25 fields, texts in UTF-8.
struct Notice {
    double kkor = 0, tdok = 0, n3 = 0, osdog = 0, zap = 0, nkp = 0;
    std::string c1, egn, ime, prez, fam, notd, dlaj, lid, nok1, flagi;
    Date start, term, end;
};

data::FieldsPtr rtdFields(bool withNoticeDate)
{
    std::vector<FieldDef> f = {
        FieldDef::N("kkor", 1),   FieldDef::C("egn", 10),  FieldDef::C("ime", 25),
        FieldDef::C("prez", 25),  FieldDef::C("fam", 25),  FieldDef::D("post"),
        FieldDef::D("srok"),      FieldDef::D("nap"),      FieldDef::N("osnzap", 8, 2),
        FieldDef::C("nok1", 4),   FieldDef::C("kateg", 2), FieldDef::N("nkp", 8),
        FieldDef::C("dlaj", 60),  FieldDef::N("tdok", 1),  FieldDef::N("osdog", 2),
        FieldDef::C("notd", 15),  FieldDef::C("lid", 60),
    };
    if (withNoticeDate)
        f.push_back(FieldDef::D("datadpsp"));
    return data::makeFields(std::move(f));
}

Date dateOf(double day, double month, double year)
{
    if (day < 1 || month < 1 || year < 1)
        return {};
    return Date::fromYmd(static_cast<int>(year), static_cast<unsigned>(month), static_cast<unsigned>(day))
        .value_or(Date());
}

// '0' and the first digit of the occupation code.
std::string categoryOf(double nkp)
{
    const std::string digits = formatFixed(nkp, 20, 0).value_or(" 0");
    const std::string_view t = text::trim(digits);
    return "0" + std::string(t.empty() ? "0" : t.substr(0, 1));
}

data::Record rtdRow(const data::FieldsPtr& fields, const Notice& n, const Date& noticeDate)
{
    data::Record r(fields);
    r.set("kkor", n.kkor);
    r.set("egn", text::padRight(n.egn, 10));
    r.set("ime", text::padRight(n.ime, 25));
    r.set("prez", text::padRight(n.prez, 25));
    r.set("fam", text::padRight(n.fam, 25));
    r.set("post", n.start);
    r.set("srok", n.term);
    r.set("nap", n.end);
    r.set("osnzap", n.zap);
    r.set("nok1", text::padRight(n.nok1, 4));
    r.set("kateg", categoryOf(n.nkp));
    r.set("nkp", n.nkp);
    r.set("dlaj", text::padRight(n.dlaj, 60));
    r.set("tdok", n.tdok);
    r.set("osdog", n.osdog);
    r.set("notd", text::padRight(n.notd, 15));
    r.set("lid", text::padRight(n.lid, 60));
    if (fields->contains("datadpsp"))
        r.set("datadpsp", noticeDate);
    return r;
}

// The fields of one line of the data file: comma-separated, texts in double
// quotes (a quoted text may hold commas). Bytes as in the file.
std::vector<std::string> splitLine(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (true) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            const auto close = line.find('"', i + 1);
            const auto stop = close == std::string_view::npos ? line.size() : close;
            field.assign(line.substr(i + 1, stop - i - 1));
            i = close == std::string_view::npos ? line.size() : close + 1;
            while (i < line.size() && line[i] != ',')
                ++i;
        } else {
            const auto comma = line.find(',', i);
            const auto stop = comma == std::string_view::npos ? line.size() : comma;
            field.assign(line.substr(i, stop - i));
            i = stop;
        }
        out.push_back(std::move(field));
        if (i >= line.size())
            break;
        ++i; // the comma
    }
    return out;
}

// The notices of a data file. Names are in the DOS code page when
// `namesInDos`, otherwise in Windows-1251; position and activity names are
// always in the DOS code page. Lines without 25 fields are skipped.
std::vector<Notice> readDataFile(const std::filesystem::path& file, bool namesInDos)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw kb::dbf::DbfError("Не мога да прочета " + file.string());
    auto dos = [](const std::string& s) { return std::string(text::trim(text::mikToUtf8(s))); };
    auto win = [](const std::string& s) { return std::string(text::trim(text::cp1251ToUtf8(s))); };
    std::vector<Notice> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (text::trim(line).empty())
            continue;
        const auto f = splitLine(line);
        if (f.size() < 25)
            continue;
        auto num = [&f](std::size_t i) { return textNumber(f[i]); };
        Notice n;
        n.kkor = num(0);
        n.tdok = num(1);
        n.c1 = win(f[2]);
        n.egn = win(f[3]);
        n.n3 = num(4);
        n.ime = namesInDos ? dos(f[5]) : win(f[5]);
        n.prez = namesInDos ? dos(f[6]) : win(f[6]);
        n.fam = namesInDos ? dos(f[7]) : win(f[7]);
        n.osdog = num(8);
        n.notd = win(f[9]);
        n.start = dateOf(num(10), num(11), num(12));
        n.zap = num(13);
        n.term = dateOf(num(14), num(15), num(16));
        n.dlaj = dos(f[17]);
        n.nkp = num(18);
        n.lid = dos(f[19]);
        n.nok1 = win(f[20]);
        n.end = dateOf(num(21), num(22), num(23));
        n.flagi = win(f[24]);
        out.push_back(std::move(n));
    }
    return out;
}

// The notices of the DOS version's table RTD.DBF, whose texts are in the DOS code page.
std::vector<Notice> readDosTable(const std::filesystem::path& file)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    o.encoding = kb::dbf::Encoding::Mik;
    auto table = kb::dbf::Table::open(file, o);
    std::vector<Notice> out;
    for (const auto& row : data::readRows(table)) {
        const data::Record& r = row.record;
        Notice n;
        n.kkor = numberField(r, "kkor");
        n.tdok = numberField(r, "tdok");
        n.c1 = trimmedText(r, "c1");
        n.egn = trimmedText(r, "egn");
        n.n3 = numberField(r, "n3");
        n.ime = trimmedText(r, "ime");
        n.prez = trimmedText(r, "prez");
        n.fam = trimmedText(r, "fam");
        n.osdog = numberField(r, "osdog");
        n.notd = trimmedText(r, "notd");
        n.start = dateOf(numberField(r, "dsden"), numberField(r, "dsmes"), numberField(r, "dsgod"));
        n.zap = numberField(r, "zap");
        n.term = dateOf(numberField(r, "srden"), numberField(r, "srmes"), numberField(r, "srgod"));
        n.dlaj = trimmedText(r, "dlaj");
        n.nkp = numberField(r, "nkp");
        n.lid = trimmedText(r, "lid");
        n.nok1 = trimmedText(r, "nok1");
        n.end = dateOf(numberField(r, "preden"), numberField(r, "premes"), numberField(r, "pregod"));
        n.flagi = trimmedText(r, "flagi");
        out.push_back(std::move(n));
    }
    return out;
}

std::optional<std::filesystem::path> find(const std::filesystem::path& folder, const std::string& winPath)
{
    try {
        return paths::findFile(folder, winPath);
    } catch (const paths::PathError&) {
        return std::nullopt;
    }
}

std::string closed(std::string dir)
{
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/')
        dir += '\\';
    return dir;
}

// The firm's own notices (UVED62) of employments with an 8-character
// position code, with the person, the employment, the position and the
// activity (from the template folder's list). The other tables are read
// only when there are notices, and joined by key: the first row of each key
// wins, as a scan from the top would find it.
void addFirmNotices(const std::filesystem::path& folder, const std::filesystem::path& activities,
                    const data::FieldsPtr& fields, std::vector<data::Record>& out)
{
    const auto notices = Internal::readTable(folder, "UVED62");
    if (notices.empty())
        return;
    const auto persons = Internal::readTable(folder, "zKadri");
    const auto employments = Internal::readTable(folder, "zPerson");
    const auto positions = Internal::readTable(folder, "zDlagnos");
    std::vector<data::Record> activityRows;
    {
        kb::dbf::OpenOptions o;
        o.readOnly = true;
        o.encoding = kb::dbf::Encoding::Mik;
        auto table = kb::dbf::Table::open(activities, o);
        for (auto& r : data::readRows(table))
            activityRows.push_back(std::move(r.record));
    }
    auto key = [](const data::Record& r, std::string_view f) { return std::string(text::trimRight(rawText(r, f))); };
    auto byKey = [](const std::vector<data::Record>& rows, auto&& keyOf) {
        std::unordered_map<std::string, const data::Record*> map;
        map.reserve(rows.size());
        for (const auto& r : rows)
            map.emplace(keyOf(r), &r);
        return map;
    };
    auto lookup = [](const auto& map, const std::string& k) -> const data::Record* {
        const auto it = map.find(k);
        return it == map.end() ? nullptr : it->second;
    };
    const auto jobByKey = byKey(employments, [&](const data::Record& e) {
        return key(e, "zpEgn") + '\x1f' + key(e, "zpParent");
    });
    const auto personByEgn = byKey(persons, [&](const data::Record& p) { return key(p, "zkEgn"); });
    const auto positionByCode = byKey(positions, [&](const data::Record& d) { return key(d, "zdKod"); });
    const auto activityByCode = byKey(activityRows, [](const data::Record& a) { return trimmedText(a, "Nok1"); });

    std::vector<data::Record> found;
    for (const auto& notice : notices) {
        const std::string egn = key(notice, "Egn");
        const std::string unit = key(notice, "uParent");
        const data::Record* job = lookup(jobByKey, egn + '\x1f' + unit);
        if (!job)
            continue;
        const std::string position = key(*job, "zpDlag");
        if (text::width(position) != 8)
            continue;
        const data::Record* person = lookup(personByEgn, egn);
        if (!person)
            continue;
        // A position or an activity missing from its list leaves its names
        // empty rather than losing the notice.
        std::string positionName;
        if (const data::Record* d = lookup(positionByCode, position))
            positionName = trimmedText(*d, "zdIme");
        std::string activityCode, activityName;
        if (const data::Record* a = lookup(activityByCode, trimmedText(*job, "zpLNkid"))) {
            activityCode = trimmedText(*a, "Nok1");
            activityName = text::left(trimmedText(*a, "Nok2"), 60);
        }

        Notice n;
        n.kkor = textNumber(rawText(notice, "KKor"));
        n.tdok = textNumber(rawText(notice, "TDoc"));
        n.osdog = textNumber(rawText(notice, "ODog"));
        n.egn = egn;
        n.ime = trimmedText(*person, "zkName");
        n.prez = trimmedText(*person, "zkTate");
        n.fam = trimmedText(*person, "zkFamil");
        n.start = dateField(*job, "zpDataPost");
        n.term = dateField(notice, "Srok");
        n.end = dateField(*job, "zpDataNap").addDays(1);
        n.zap = numberField(*job, "zpOsnZap");
        n.nok1 = activityCode;
        n.lid = activityName;
        n.nkp = textNumber(position);
        n.dlaj = positionName;
        n.notd = trimmedText(*job, "zpDogNom");
        data::Record r = rtdRow(fields, n, dateField(notice, "DataDpSp"));
        // The category is the position code's first character.
        r.set("kateg", "0" + text::left(position, 1));
        found.push_back(std::move(r));
    }
    for (auto& r : found)
        out.push_back(std::move(r));
}

} // namespace

void ZPbl::loadRtd()
{
    const std::filesystem::path& folder = m_zformc->firmFolder;
    if (CurGod < 2007) {
        const data::FieldsPtr fields = rtdFields(false);
        crRtd = data::Cursor("crRtd", fields);
        if (TdDir.empty())
            return;
        const std::string dir = closed(TdDir);
        bool read = false;
        std::vector<Notice> notices;
        try {
            const auto dosTable = find(folder, dir + "RTD.DBF");
            if (find(folder, dir + "Nkid.Dat")) {
                if (!dosTable) {
                    // The Windows version: its data file is read as the DOS
                    // table would hold it, without writing into its folder.
                    if (const auto data = find(folder, dir + "TmpData.Dat"))
                        notices = readDataFile(*data, true);
                    read = true;
                } else {
                    m_zformc->prompter().message(BothVersions, Icon::Stop);
                }
            }
            if (!read && dosTable) {
                notices = readDosTable(*dosTable);
                read = true;
            }
        } catch (const std::exception&) {
            notices.clear();
            read = false;
        }
        if (!read) {
            // Forgotten for this run only: zCnfg keeps the folder.
            m_zformc->prompter().message(tdDirUnreadable(TdDir), Icon::Exclamation);
            TdDir.clear();
            return;
        }
        for (const auto& n : notices)
            crRtd.append(rtdRow(fields, n, Date()));
        return;
    }

    const data::FieldsPtr fields = rtdFields(true);
    crRtd = data::Cursor("crRtd", fields);
    std::vector<data::Record> rows;
    if (const auto file = find(folder, "WTD2006\\TMPDATA.DAT")) {
        try {
            for (const auto& n : readDataFile(*file, false))
                rows.push_back(rtdRow(fields, n, Date()));
        } catch (const std::exception&) {
            // An unreadable data file of the old program adds nothing.
        }
    }
    const auto activities = find(folder, "..\\EMPTY\\NewData\\BulNok.dbf");
    if (activities && find(folder, "UVED62.DBF")) {
        try {
            addFirmNotices(folder, *activities, fields, rows);
        } catch (const std::exception&) {
            // Tables that cannot be read add no notices; the others stay.
        }
    }

    // Rows equal in every field are kept once.
    std::set<std::string> seen;
    for (auto& r : rows) {
        std::string k;
        for (const auto& v : r.values()) {
            k += v.toDisplay();
            k += '\x1f';
        }
        if (seen.insert(k).second)
            crRtd.append(std::move(r));
    }
}

} // namespace kb::frame
