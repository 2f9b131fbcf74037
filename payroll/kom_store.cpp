#include "payroll/kom_store.h"

#include <array>
#include <cmath>
#include <unordered_map>

#include "data/table_access.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/messages.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::payroll {

using data::Value;
using namespace Internal;

namespace {

std::filesystem::path komDenPath(const std::filesystem::path& firmFolder)
{
    if (auto found = paths::findFile(firmFolder, KomDenFile))
        return *found;
    return firmFolder / std::string(KomDenFile);
}

bool refusedByRights(frame::ZFormc& z)
{
    if (!frame::fZabFnk(z, frame::FnSaveMonth))
        return false;
    z.prompter().message(frame::MsgNoRights, frame::Icon::Stop, frame::TitleNoRights);
    return true;
}

double cents(double v)
{
    return roundHalfAway(v, 2);
}

void rebuildPersons(frame::ZFormc& z)
{
    const frame::ZPbl& ob = params(z);
    frame::spwperson(z, z.SortLica, ob.NoiDir, &ob.crBulNok);
}

std::string msgPerDayNotChanged(std::string_view reason)
{
    return "Командировъчните на ден не са променени:\n" + std::string(reason);
}

} // namespace

std::optional<double> readKomNaDen(const std::filesystem::path& firmFolder)
{
    const auto found = paths::findFile(firmFolder, KomDenFile);
    if (!found)
        return std::nullopt;
    return SettingsFile::read(*found).number(KomNaDenKey, 0);
}

void writeKomNaDen(const std::filesystem::path& firmFolder, double komNaDen)
{
    const std::filesystem::path file = komDenPath(firmFolder);
    SettingsFile s = SettingsFile::read(file);
    s.set(KomNaDenKey, cents(komNaDen));
    s.write(file);
}

KomStoreResult komSave(frame::ZFormc& z, const KomStored& v)
{
    if (refusedByRights(z))
        return KomStoreResult::Refused;
    const data::Changes changes = {
        {"RealZapl", Value(cents(v.RealZapl))}, {"RealKom", Value(cents(v.RealKom))},
        {"Kom_Den", Value(cents(v.Kom_Den))},   {"Dni_Kom_F", Value(static_cast<double>(v.Dni_Kom_F))},
        {"KomSum", Value(cents(v.KomSum))},
    };
    try {
        MonthStore store(z);
        const std::optional<MonthStore::Target> target = store.find(std::nullopt);
        if (!target) {
            z.prompter().message(MsgNoMonthRow, frame::Icon::Stop);
            return KomStoreResult::Refused;
        }
        dbf::Table& t = *target->table;
        {
            dbf::Table::AppendLock lock(t);
            const data::Record before = data::readRecord(t, target->recno);
            if (const data::Record* loaded = personRow(z); loaded && !MonthStore::sameAsLoaded(before, *loaded, changes)) {
                z.prompter().message(MsgStoredMeanwhile, frame::Icon::Stop);
                return KomStoreResult::Refused;
            }
            // The archived mark first: a stored change never leaves it set.
            const MonthStore::ConfigUndo undo = store.writeConfiguration();
            try {
                data::replaceFields(t, target->recno, changes);
            } catch (...) {
                MonthStore::putBack(t, target->recno, before, changes);
                store.undoConfiguration(undo);
                throw;
            }
        }
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return KomStoreResult::Refused;
    }
    try {
        rebuildPersons(z);
    } catch (const std::exception& e) {
        // Stored all the same; the old cursor stays.
        z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
    }
    return KomStoreResult::Stored;
}

std::optional<int> komChangePerDay(frame::ZFormc& z, double old, double now)
{
    if (refusedByRights(z))
        return std::nullopt;
    const std::optional<double> previous = readKomNaDen(z.firmFolder);
    int changed = 0;
    try {
        dbf::Table t = data::openTable(z.firmFolder, "zMesIzm");
        // Gathered first: the rows that follow the old amount.
        std::vector<data::Row> rows;
        for (data::Row& r : data::readRows(t))
            if (cents(num(r.record, "Kom_Den")) == cents(old))
                rows.push_back(std::move(r));
        writeKomNaDen(z.firmFolder, now);
        std::vector<const data::Row*> written;
        std::optional<MonthStore> store;
        std::optional<MonthStore::ConfigUndo> undo;
        try {
            if (!rows.empty()) {
                store.emplace(z);
                undo = store->writeConfiguration();
            }
            for (const data::Row& r : rows) {
                const double days = num(r.record, "Dni_Kom_F");
                written.push_back(&r);
                data::replaceFields(t, r.recno,
                                    {{"Kom_Den", Value(cents(now))}, {"KomSum", Value(cents(now * days))}});
                ++changed;
            }
        } catch (...) {
            for (const data::Row* r : written)
                MonthStore::putBack(t, r->recno, r->record, {{"Kom_Den", Value()}, {"KomSum", Value()}});
            if (undo)
                store->undoConfiguration(*undo);
            try {
                writeKomNaDen(z.firmFolder, previous.value_or(old));
            } catch (...) {
                // The first failure is the one reported.
            }
            throw;
        }
    } catch (const std::exception& e) {
        z.prompter().message(msgPerDayNotChanged(e.what()), frame::Icon::Stop, frame::TitleError);
        return std::nullopt;
    }
    if (changed > 0) {
        try {
            rebuildPersons(z);
        } catch (const std::exception& e) {
            z.prompter().message(e.what(), frame::Icon::Stop, frame::TitleError);
        }
    }
    return changed;
}

// --- The lists' cursor ----------------------------------------------------------

namespace {

constexpr std::array<const char*, 8> VedPercents{"ProcFrz", "ProcOzm", "ProcTzp", "ProcPkb",
                                                 "ProcUpf", "ProcZZO", "ProcZD1", "ProcZD2"};

// The definition of a field of wzPerson, or `fallback` when it has none.
dbf::FieldDef personField(const data::Fields& person, const char* name, dbf::FieldDef fallback)
{
    if (const auto at = person.find(name)) {
        dbf::FieldDef def = person[*at];
        def.name = name;
        return def;
    }
    return fallback;
}

std::string joinedName(const data::Record& row)
{
    std::string out;
    for (const char* f : {"zkName", "zkTate", "zkFamil"}) {
        const std::string part(text::trimRight(text(row, f)));
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

} // namespace

data::Cursor wzVed(frame::ZFormc& z)
{
    if (!z.wzPerson)
        throw std::logic_error("wzPerson does not exist yet");
    const data::Fields& person = z.wzPerson->fields();

    std::vector<data::Record> units;
    data::FieldsPtr unitFields;
    {
        dbf::OpenOptions readOnly;
        readOnly.readOnly = true;
        dbf::Table t = data::openTable(z.firmFolder, "zTree", readOnly);
        unitFields = data::fieldsOf(t);
        for (data::Row& r : data::readRows(t))
            units.push_back(std::move(r.record));
    }
    std::unordered_map<std::string, std::size_t> unitByKey;
    for (std::size_t i = 0; i < units.size(); ++i)
        unitByKey.emplace(trimmed(text(units[i], "ztKey")), i);

    using dbf::FieldDef;
    std::vector<FieldDef> defs = {
        FieldDef::C("zpparent", 6), FieldDef::C("zpegn", 10), FieldDef::C("zveno", 6), FieldDef::C("Egn", 10),
        FieldDef::C("ime", 67),     FieldDef::N("Izplateno", 12, 2), FieldDef::C("Ska", 34),
        FieldDef::C("Bae", 11),     FieldDef::N("RealZapl", 11, 2), FieldDef::N("RealKom", 11, 2),
        FieldDef::N("Kom_Den", 7, 2), FieldDef::N("Dni_Kom_F", 2), FieldDef::N("KomSum", 11, 2),
        personField(person, "zpOsnZap", FieldDef::N("zpOsnZap", 9, 2)),
        personField(person, "zpStag_G", FieldDef::N("zpStag_G", 2)),
    };
    for (const char* p : VedPercents)
        defs.push_back(personField(person, p, FieldDef::N(p, 5, 2)));
    const std::size_t firstUnitField = defs.size();
    for (const FieldDef& d : unitFields->defs())
        defs.push_back(d);
    data::Cursor out(std::string(VedCursorName), data::makeFields(std::move(defs)));

    struct Entry {
        std::string sort;
        data::Record row;
    };
    std::vector<Entry> entries;
    const std::size_t count = z.wzPerson->size();
    for (std::size_t i = 0; i < count; ++i) {
        const data::Record& employment = (*z.wzPerson)[i];
        const std::string egn(text::trimRight(text(employment, "zpEgn")));
        const std::string unit(text::trimRight(text(employment, "zpParent")));
        const auto u = unitByKey.find(trimmed(unit));
        if (u == unitByKey.end())
            continue;
        Izch_DA(z, text::padRight(egn, 10) + text::padRight(unit, 6));
        const ObstSum& m = *z.oSm;
        const double realZapl = num(employment, "RealZapl"), realKom = num(employment, "RealKom");
        if (!(m.Broj_N > 0 || realZapl + realKom != 0))
            continue;
        data::Record row(out.fieldsPtr());
        row.set("zpparent", Value(unit));
        row.set("zpegn", Value(egn));
        row.set("zveno", Value(unit));
        row.set("Egn", Value(egn));
        row.set("ime", Value(joinedName(employment)));
        row.set("Izplateno", Value(cents(Dunel_izp(z))));
        row.set("Ska", Value(Dunel_Ska(z)));
        row.set("Bae", Value(Dunel_Bae(z)));
        row.set("RealZapl", Value(cents(Dunel_Rzp(z))));
        row.set("RealKom", Value(realKom));
        row.set("Kom_Den", Value(num(employment, "Kom_Den")));
        row.set("Dni_Kom_F", Value(num(employment, "Dni_Kom_F")));
        row.set("KomSum", Value(num(employment, "KomSum")));
        row.set("zpOsnZap", Value(num(employment, "zpOsnZap")));
        row.set("zpStag_G", Value(num(employment, "zpStag_G")));
        for (const char* p : VedPercents)
            row.set(p, Value(num(employment, p)));
        const data::Record& unitRow = units[u->second];
        for (std::size_t f = 0; f < unitRow.size(); ++f)
            row.set(firstUnitField + f, unitRow.at(f));
        entries.push_back({text(unitRow, "ztSort"), std::move(row)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sort < b.sort; });
    for (Entry& e : entries)
        out.append(std::move(e.row));
    return out;
}

std::string_view komListLayout(int option)
{
    static constexpr std::array<std::string_view, 6> Layouts{"DunVed",    "DunKasaKs", "DunKasaRz",
                                                             "DunKasaTr", "DunKasaSc", "DunKasa"};
    return option >= 1 && option <= 6 ? Layouts[static_cast<std::size_t>(option - 1)] : std::string_view();
}

} // namespace kb::payroll
