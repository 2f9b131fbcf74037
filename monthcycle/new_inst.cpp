/*
 * Sets up a new firm beside the others: picks the next free folder number, copies the EMPTY
 * template into it, fills the tables from the user's choice, adds the firm to the list and runs
 * the data upgrade. The refusals come before the copy, and filling comes before the list entry, so
 * a firm whose filling failed is not listed. One exclusive lock on the new folder spans the
 * filling, the list entry and the upgrade. The unit editing, the first calendar and the remembered
 * source are separate helpers, of which the filling uses the calendar.
 */
#include "monthcycle/new_inst.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "data/table_access.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/yearly_tables.h"
#include "monthcycle/akt_pera.h"
#include "monthcycle/archive.h"
#include "personnel/unit_keys.h"
#include "platform/dbf/firm_lock.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using data::Value;

namespace {

// Only ASCII letters are raised; bytes of 128 and above stay as they are, so comparisons through
// this function ignore case for Latin letters alone.
std::string upper(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 128 ? std::toupper(c) : c); });
    return out;
}

std::string trimmed(std::string_view s) { return std::string(kb::text::trim(s)); }

bool isTemplateSource(std::string_view source)
{
    std::string s = upper(trimmed(source));
    while (!s.empty() && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    return s == "EMPTY";
}

int daysIn(int month, int year)
{
    using namespace std::chrono;
    // The calendar library finds the last day, leap years included: month 2 of 2024 gives 29, of
    // 2023 gives 28.
    return static_cast<int>(static_cast<unsigned>(
        year_month_day_last(std::chrono::year(year), month_day_last(std::chrono::month(month))).day()));
}

// Replaces the rows of `to` by those of `from`, the fields both tables have.
void copyRows(dbf::Table& from, dbf::Table& to, bool kindsOnly)
{
    // The target is emptied first, because the copied template may already hold rows that would
    // otherwise stand beside the source's.
    for (const data::Row& old : data::readRows(to))
        to.remove(old.recno);
    data::FieldsPtr target = data::fieldsOf(to);
    for (const data::Row& row : data::readRows(from)) {
        // With kindsOnly a row passes only if zrSysKod is logical true and zrVid does not begin
        // with a minus; a zrSysKod of another type counts as false.
        if (kindsOnly) {
            const Value& sys = row.record.get("zrSysKod");
            const Value& vid = row.record.get("zrVid");
            if (!(sys.isLogical() && sys.asLogical()))
                continue;
            if (vid.isText() && trimmed(vid.asText()).starts_with('-'))
                continue;
        }
        data::Record r(target);
        // Source and target may differ in structure: a field missing from the target is dropped,
        // and one missing from the source keeps what a new record holds.
        for (const auto& def : row.record.fields().defs())
            if (target->contains(def.name))
                r.set(def.name, row.record.get(def.name));
        data::appendRecord(to, r);
    }
}

void fillFirm(const fs::path& firm, const fs::path& newData, const fs::path& programFolder, const std::string& name,
              const NewInstChoice& choice);

} // namespace

std::optional<std::string> InstUnits::add(const std::optional<std::string>& selected, bool sub, std::string_view text,
                                          std::string* refusal)
{
    // An empty parent means the top level. With sub the new unit goes under the selected one,
    // otherwise beside it; an unknown selected key without sub also ends at the top level.
    std::string parent;
    if (selected) {
        if (sub)
            parent = *selected;
        else
            for (const InstUnit& u : m_units)
                if (u.key == *selected)
                    parent = u.parent;
    }
    // The ordinal is the number of existing siblings plus one: with two units already under the
    // parent, the new one is the third and takes NTOCKey(3).
    int k = 1;
    for (const InstUnit& u : m_units)
        if (u.parent == parent)
            ++k;
    std::string ch = personnel::NTOCKey(k);
    // A key is its parent's key plus the unit's own part, and top-level keys start with an
    // underscore. The key therefore grows with depth until UnitKeyWidth stops it, and nothing is
    // added on a refusal.
    std::string key = (parent.empty() ? std::string("_") : parent) + ch;
    if (ch.empty() || key.size() > static_cast<std::size_t>(personnel::UnitKeyWidth)) {
        if (refusal)
            *refusal = std::string(ch.empty() ? personnel::MsgUnitLimit : personnel::MsgUnitDepth);
        return std::nullopt;
    }
    m_units.push_back({key, parent, trimmed(text)});
    // A parent's key is a prefix of its children's keys, so ordering by key puts each parent ahead
    // of its branch.
    std::stable_sort(m_units.begin(), m_units.end(), [](const InstUnit& a, const InstUnit& b) { return a.key < b.key; });
    return key;
}

// Only the text changes, so keys, parents and the order stay valid; an unknown key changes
// nothing.
void InstUnits::rename(std::string_view key, std::string_view text)
{
    for (InstUnit& u : m_units)
        if (u.key == key)
            u.text = trimmed(text);
}

int firmNumberOf(std::string_view workPath)
{
    std::string p = upper(trimmed(workPath));
    // The last occurrence is taken, so a parent folder with FIRMA in its name does not interfere:
    // "Firma2\Firma12\" gives 12. Anything but digits after it gives 0.
    std::size_t at = p.rfind("FIRMA");
    if (at == std::string::npos)
        return 0;
    std::string rest = p.substr(at + 5);
    while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/'))
        rest.pop_back();
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::atoi(rest.c_str());
}

int newFirmNumber(const std::vector<std::string>& workPaths)
{
    if (workPaths.empty())
        return 1;
    // Starting from 1 means that a list with no recognisable folder still gives 2. Gaps are not
    // reused: Firma1 and Firma7 lead to 8.
    int most = 1;
    for (const std::string& w : workPaths)
        most = std::max(most, firmNumberOf(w));
    return most + 1;
}

FirstCalendar firstCalendar(const fs::path& newData, int month, int year)
{
    using namespace std::chrono;
    FirstCalendar c;
    const int n = daysIn(month, year);
    for (int d = 1; d <= n; ++d) {
        weekday w{sys_days{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(d)}};
        // Weekends start as rest days; the NP table of the year, if there is one, then overrides
        // single days in either direction. A 31-day month that begins on a Monday has 23 working
        // days, and one weekday holiday makes it 22.
        c.days += (w == Saturday || w == Sunday) ? '0' : '1';
    }
    const std::string np = "NP" + std::to_string(year);
    if (data::tableExists(newData, np)) {
        dbf::Table t = data::openTable(newData, np);
        char mes[8];
        // Mes is compared as text padded to two places, so March must be stored as " 3".
        std::snprintf(mes, sizeof mes, "%2d", month);
        for (const data::Row& r : data::readRows(t)) {
            const Value& m = r.record.get("Mes");
            if (!m.isText() || m.asText() != mes)
                continue;
            const Value& den = r.record.get("Den");
            int d = den.isNumber() ? static_cast<int>(den.asNumber()) : std::atoi(trimmed(den.asText()).c_str());
            // Keeps the index below within the string, for instance when a row names day 30 in
            // February.
            if (d < 1 || d > n)
                continue;
            const Value& vid = r.record.get("Vid");
            c.days[d - 1] = (vid.isLogical() && vid.asLogical()) ? '0' : '1';
        }
    }
    c.workDays = static_cast<int>(std::count(c.days.begin(), c.days.end(), '1'));
    return c;
}

std::string readSource(const fs::path& programFolder)
{
    SettingsFile f = SettingsFile::read(programFolder / std::string(OtFirmaFile));
    std::string s = f.text(OtFirmaKey, TemplateSource);
    // A missing or blank entry means the template; any other value is returned untrimmed.
    return trimmed(s).empty() ? std::string(TemplateSource) : s;
}

void writeSource(const fs::path& programFolder, std::string_view source)
{
    // The file is read before it is written so that its other entries go back with the new one.
    SettingsFile f = SettingsFile::read(programFolder / std::string(OtFirmaFile));
    f.set(OtFirmaKey, Scalar(std::string(source)));
    f.write(programFolder / std::string(OtFirmaFile));
}

// Looks for the name with the z prefix that a firm's folder uses; the template's tables carry an i
// instead.
bool sourceHasKinds(const fs::path& folder) { return data::tableExists(folder, "ZREKWN"); }

bool NewInst(const fs::path& programFolder, const NewInstChoice& choice, frame::Prompter& prompter)
{
    // The firm list: the names and the folders.
    std::vector<std::string> names, paths;
    if (data::tableExists(programFolder, frame::FirmListTable)) {
        dbf::Table list = data::openTable(programFolder, frame::FirmListTable);
        for (const data::Row& r : data::readRows(list)) {
            names.push_back(trimmed(r.record.get("frmname").asText()));
            paths.push_back(trimmed(r.record.get("work_path").asText()));
        }
    }
    const std::string folderName = "Firma" + std::to_string(newFirmNumber(paths));
    const fs::path firm = programFolder / folderName;
    // The number comes from the list alone, so the folder may already exist on disk; one that
    // holds a database is refused, not overwritten.
    if (paths::findFile(firm, frame::DatabaseFile)) {
        prompter.message(MsgNoNewFirms, frame::Icon::Stop);
        return false;
    }
    // The name is checked before anything is copied.
    const std::string name = trimmed(choice.firmName);
    for (const std::string& n : names)
        if (upper(n) == upper(name)) {
            prompter.message(std::string(MsgFirmInstalledPrefix) + folderName + std::string(MsgFirmInstalledSuffix),
                             frame::Icon::Stop);
            return false;
        }
    const auto templ = paths::findFile(programFolder, "EMPTY");
    // Noted before the copy creates the folder: after a failure only a folder made by this run is
    // deleted, and one that was there before stays.
    const bool madeFolder = !fs::exists(firm);
    if (!templ || !CopDir(*templ, firm, firm, programFolder)) {
        std::error_code ec;
        if (madeFolder)
            fs::remove_all(firm, ec);
        prompter.message(MsgCopyFailed, frame::Icon::Stop);
        return false;
    }
    const fs::path newData = paths::findFile(*templ, "NEWDATA").value_or(*templ / "NewData");
    // The firm's contents first: a failure there removes the folder and
    // leaves the list as it was.
    std::optional<dbf::FirmLock> lock;
    try {
        lock.emplace(firm, dbf::FirmLock::Mode::Exclusive);
        fillFirm(firm, newData, programFolder, name, choice);
    } catch (const std::exception& e) {
        // The lock is let go before the folder it covers is removed.
        lock.reset();
        std::error_code ec;
        if (madeFolder)
            fs::remove_all(firm, ec);
        prompter.message(std::string(MsgInstallFailed) + e.what(), frame::Icon::Stop);
        return false;
    }
    std::error_code ec;
    // The error code is ignored, since the file may well not exist.
    fs::remove(programFolder / std::string(frame::CurrentFirmFile), ec);
    {
        dbf::Table list = data::openTable(programFolder, frame::FirmListTable);
        data::Record r(data::fieldsOf(list));
        r.set("frmname", Value(name));
        r.set("work_path", Value(folderName + "\\"));
        data::appendRecord(list, r);
    }

    prompter.message(MsgInstallDone, frame::Icon::Information);
    AktPeraArgs args;
    args.installFolder = programFolder;
    args.prompter = &prompter;
    args.cNova = name;
    // The upgrade is handed the lock already held here, which must outlive the call. The firm is
    // listed by now, and the upgrade's return value does not alter the result.
    args.heldLock = &*lock;
    fAktPera(args);
    return true;
}

namespace {

// Expects the template's tables already copied into the firm's folder and the exclusive lock held
// by the caller. Failures are thrown, and NewInst catches them and cleans up. Each block closes
// its table before the next one opens.
void fillFirm(const fs::path& firm, const fs::path& newData, const fs::path& programFolder, const std::string& name,
              const NewInstChoice& choice)
{
    char mes[8];
    std::snprintf(mes, sizeof mes, "%2d", choice.month);
    // All the days of the month, not the working ones: March 2024 gives 31 for c_BrDni and nObD,
    // while RabDni starts from 21 before holidays.
    const int days = daysIn(choice.month, choice.year);
    {
        FirstCalendar cal = firstCalendar(newData, choice.month, choice.year);
        dbf::Table t = data::openTable(firm, "zKalen");
        data::Record r(data::fieldsOf(t));
        r.set("God", Value(std::to_string(choice.year)));
        r.set("Mes", Value(std::string(mes)));
        r.set("Kod", Value(std::string("01")));
        r.set("Vid_Den", Value(cal.days));
        r.set("RabDni", Value(static_cast<double>(cal.workDays)));
        data::appendRecord(t, r);
    }
    {
        dbf::Table t = data::openTable(firm, "zCnfg");
        for (const data::Row& r : data::readRows(t))
            data::replaceFields(t, r.recno,
                                {{"c_God", Value(static_cast<double>(choice.year))},
                                 {"c_Month", Value(static_cast<double>(choice.month))},
                                 {"c_BrDni", Value(static_cast<double>(days))},
                                 {"c_Firm", Value(name)}});
        SettingsFile start;
        start.set("nObD", Scalar(static_cast<double>(days)));
        start.write(firm / std::string(FirmStartFile));
    }
    // The start year's rates, or the newest the template has before it.
    frame::provideDoo(newData, firm, choice.year);

    // The kinds, funds and formulas of the source.
    const bool fromTemplate = isTemplateSource(choice.source);
    const fs::path source = fromTemplate ? newData : paths::resolveInside(programFolder, choice.source);
    for (const char* table : {"Tablicy", "Fondove", "InCnts", "RekwN", "RekwU"}) {
        const std::string base(table);
        // The same table is named iRekwN in the template's data and zRekwN in a firm. RekwN and
        // RekwU are filtered to the system kinds; the other three are copied whole.
        dbf::Table from = data::openTable(source, (fromTemplate ? "i" : "z") + base);
        dbf::Table to = data::openTable(firm, "z" + base);
        copyRows(from, to, base == "RekwN" || base == "RekwU");
    }

    {
        dbf::Table t = data::openTable(firm, "zTree");
        auto put = [&](const std::string& key, const std::string& parent, const std::string& text) {
            data::Record r(data::fieldsOf(t));
            r.set("ztKey", Value(key));
            r.set("ztText", Value(text));
            r.set("ztParent", Value(parent));
            // The sort value is derived from the key, so the two must be written together.
            r.set("ztSort", Value(personnel::ztSortOf(key)));
            data::appendRecord(t, r);
        };
        for (const InstUnit& u : choice.units)
            put(u.key, u.parent, u.text);
        // The root row has an empty key, which is the parent value that top-level units carry.
        put("", "", std::string(RootUnitText));
    }
    {
        dbf::Table t = data::openTable(firm, frame::UsersTable);
        data::Record r(data::fieldsOf(t));
        r.set("UsrNb", Value(std::string("1")));
        r.set("Ime", Value(trimmed(choice.userName)));
        // The password goes through storedPasswordOf and is not written as typed.
        r.set("Pass", Value(frame::storedPasswordOf(choice.password)));
        data::appendRecord(t, r);
    }
    {
        // An older template's zMesIzm gets the column ProcGvrs.
        dbf::Table t = data::openTable(firm, "zMesIzm", {.access = dbf::Access::Exclusive});
        std::vector<dbf::FieldDef> fields = t.fields();
        const bool has = std::any_of(fields.begin(), fields.end(),
                                     [](const dbf::FieldDef& f) { return upper(f.name) == "PROCGVRS"; });
        if (!has) {
            fields.push_back(dbf::FieldDef::N("ProcGvrs", 4, 1));
            t.restructure(fields);
        }
    }

}

} // namespace

} // namespace kb::monthcycle
