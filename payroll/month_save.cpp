/*
 * Turns the computed month of oSm into a list of field changes and writes it to the employment's
 * row, either in the current month's table or in the snapshot. A save first finds the row through
 * an index of keys, locks its table, compares it with the person cursor, then updates the
 * configuration row, the month row and, for a full save, the child data. The contract counters
 * live in three places that must stay in step: the shared parameters, the loaded baseline kept
 * here, and the configuration row. A failed write undoes the configuration as well, and a full
 * save ends by reloading the sheet from storage.
 */
#include "payroll/month_save.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "calendar/calendar_types.h"
#include "data/table_defs.h"
#include "frame/contribution_profile.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/messages.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll {

using data::Value;
using namespace Internal;

namespace {

std::string rtrimmed(std::string_view s)
{
    return std::string(text::trimRight(s));
}

// Rounds down, so a sheet number read as 12.9 counts as 12 and cannot push a contract counter up
// to 13.
double wholeNumber(const std::string& s)
{
    return std::floor(valNumber(s));
}

// Values as a comparison of "the same stored value" sees them: texts without
// their padding.
bool sameValue(const Value& a, const Value& b)
{
    // Stored texts come back padded to the column width while the sheet may hold them without
    // padding, so a plain comparison would report a change nobody made.
    if (a.isText() && b.isText())
        return text::trimRight(a.asText()) == text::trimRight(b.asText());
    // Amounts that went through arithmetic can differ in the last bits, as 0.1 + 0.2 does from
    // 0.3, so numbers closer than 1e-9 count as equal.
    if (a.isNumber() && b.isNumber())
        return std::fabs(a.asNumber() - b.asNumber()) < 1e-9;
    // Values of two different types, and those that are neither text nor number, get the plain
    // comparison without tolerance.
    return a == b;
}

void failed(frame::ZFormc& z, const std::string& why)
{
    z.prompter().message(why, frame::Icon::Stop, frame::TitleError);
}

} // namespace

SheetPercents SheetPercents::of(const ObstSum& m)
{
    return {m.ProcFrz, m.ProcOzm, m.ProcTzp, m.ProcZd1, m.ProcZd2, m.ProcUpf, m.ProcPkb, m.ProcZzo, m.ProcGvrs};
}

// Packs the lines again itself and throws when they cannot be stored. MonthStore::save tests the
// same packing beforehand and shows its message, so a caller that skips that test must be ready
// for the exception.
data::Changes monthChanges(const ObstSum& m, const SheetPercents& p, const std::string& bank, bool keepRealZapl,
                           const data::Fields& target)
{
    const frame::ZPbl& ob = params(m.zformc());
    const Packed packed = m.packItems();
    if (!packed.error.empty())
        throw std::logic_error(packed.error);
    const StoredItems& s = packed.stored;
    // Money columns are rounded to cents, halves away from zero: 0.125 is stored as 0.13. Fields
    // listed without this helper, such as the day counts and percentages, go out as they are.
    auto amount = [](double v) { return Value(roundHalfAway(v, 2)); };
    // The percentages come from the argument and not from the month, because a full save takes
    // them from the page's boxes. ProcGvrs is written as 0 for a year before 2005, whatever
    // percentage was given.
    data::Changes all = {
        {"OtrabDni", Value(m.OtrabDni)},
        {"ProcFrz", Value(p.ProcFrz)},
        {"ProcOzm", Value(p.ProcOzm)},
        {"ProcTzp", Value(p.ProcTzp)},
        {"ProcZd1", Value(p.ProcZd1)},
        {"ProcZd2", Value(p.ProcZd2)},
        {"ProcUpf", Value(p.ProcUpf)},
        {"ProcPkb", Value(p.ProcPkb)},
        {"ProcZzo", Value(p.ProcZzo)},
        {"ProcGvrs", Value(ob.CurGod < 2005 ? 0.0 : p.ProcGvrs)},
        {"Broj_N", Value(double(s.Broj_N))},
        {"Broj_U", Value(double(s.Broj_U))},
        {"VhodPera", Value(s.VhodPera)},
        {"PeraDatN", Value(s.PeraDatN)},
        {"PeraDtN1", Value(s.PeraDtN1)},
        {"PeraDatU", Value(s.PeraDatU)},
        {"PeraDtU1", Value(s.PeraDtU1)},
        {"ZzoEgn", Value(m.ZzoEgn)},
        {"ZzoLnch", Value(m.ZzoLnch)},
        {"OsigDoh", Value(m.OsigDoh)},
        {"OsigZap", Value(m.OsigZap)},
        {"OsigOtrD", Value(m.OsigOtrD)},
        {"OsigBolD", Value(m.OsigBolD)},
        {"OsigBlDr", Value(m.OsigBlDr)},
        {"OsigBol", Value(m.OsigBol)},
        {"OsigDrD", Value(m.OsigDrD)},
        {"OsigMinZ", Value(m.OsigMinZ)},
        {"BolDoo", Value(m.BolDoo)},
        {"DrOblDoh", amount(m.DrOblDoh)},
        {"DrDOD", amount(m.DrDOD)},
        {"ZaplZap", amount(m.ZaplZap)},
        {"DrLDOO", amount(m.DrLDOO)},
        {"DrLZO", amount(m.DrLZO)},
        {"DrLPKB", amount(m.DrLPKB)},
        {"DrDobO", amount(m.DrDobO)},
        {"DrDobZ", amount(m.DrDobZ)},
        {"GOtpMes", Value(m.GOtpMes)},
        {"GOtpGod", Value(m.GOtpGod)},
        {"GOtpRabD", Value(m.GOtpRabD)},
        {"GOtpOtrD", Value(m.GOtpOtrD)},
        {"GOtpBrut", amount(m.GOtpBrut)},
        {"GOtpRabVr", Value(m.GOtpRabVr)},
        {"RPlOtp", Value(m.RPlOtp)},
        {"GOtpDopal", Value(m.GOtpDopal)},
        {"IPlOtp", Value(m.IPlOtp)},
        {"RNpOtp", Value(m.RNpOtp)},
        {"NOtpDopal", Value(m.NOtpDopal)},
        {"INpOtp", Value(m.INpOtp)},
        {"MinOtp", Value(m.MinOtp)},
        {"Brut11", amount(m.Brut11)},
        {"NeobMin", amount(m.NeobMin)},
    };
    // Chisto goes into RealZapl. Leaving the name out of the list is what preserves the stored
    // amount, since a write touches the listed fields and no others.
    if (!keepRealZapl)
        all.emplace_back("RealZapl", amount(m.Chisto));
    if (!bank.empty())
        all.emplace_back("zmBanka", Value(bank));
    // The snapshot has the same-named columns of the fields it holds.
    data::Changes out;
    // A name that the target table lacks is dropped without a message, so a misspelt column above
    // would simply not be stored.
    for (auto& c : all)
        if (target.contains(c.first))
            out.push_back(std::move(c));
    return out;
}

// Walks the deductions from first to last and lets each match overwrite the one before, which is
// how the last card transfer wins.
std::string cardAccount(frame::ZFormc& z)
{
    const ObstSum& m = *z.oSm;
    const frame::RekU& ku = deductionKinds(z);
    const std::string dk = params(z).TablS("DK");
    std::string account;
    for (const Line& line : m.Aku) {
        // SeekKod gives a position counted from 1, and 0 or less for an unknown code. Such a line
        // is skipped, because the arrays of kinds are read at position minus one.
        const int k = ku.SeekKod(line.code());
        if (k <= 0)
            continue;
        const auto i = static_cast<std::size_t>(k - 1);
        const auto codes = fieldCodes(ku.Vhd[i]);
        if (std::find(codes.begin(), codes.end(), "036") == codes.end() || !calendar::inCodeList(dk, ku.Vid[i]))
            continue;
        // A matching line whose column 5 holds no text leaves the account found earlier, while a
        // text of blanks replaces it with an empty one, and then monthChanges does not touch the
        // stored account.
        if (line(5).isText())
            account = rtrimmed(line(5).asText());
    }
    return account;
}

// --- The index of a table's rows by employment ---------------------------

struct MonthStore::Index {
    // Selects which key fields are used. It has to be set before the first lookup, because
    // keyFields keeps the list it builds then.
    bool snapshot = false;
    bool built = false;
    std::unordered_map<std::string, std::uint32_t> rows; // the first live row of each key

    // Joins the trimmed parts with bars, so padding in a table does not matter. Month 3 of 2024
    // for "A1 " and "B" gives "2024|3|A1|B"; the current month's table has no period in its key
    // and gives "0|0|A1|B".
    static std::string key(std::string_view egn, std::string_view unit, int god = 0, int mes = 0)
    {
        std::string k = std::to_string(god) + '|' + std::to_string(mes) + '|';
        k += trimmed(egn);
        k += '|';
        k += trimmed(unit);
        return k;
    }
    // Resolves the names once and keeps the positions. Their order is the one keyOf relies on:
    // year, month, person, unit for the snapshot, and person, unit otherwise.
    std::vector<int> keyFields(dbf::Table& t)
    {
        if (fields.empty())
            for (const char* f : snapshot ? std::vector<const char*>{"God", "Mes", "zpEgn", "zpParent"}
                                          : std::vector<const char*>{"zmEgn", "zmParent"})
                fields.push_back(t.requireField(f));
        return fields;
    }
    // A scalar of an unexpected type becomes an empty text or 0 instead of raising an error, so a
    // row with blank keys gets a key of its own and stays out of the way.
    std::string keyOf(const std::vector<Scalar>& v) const
    {
        auto txt = [](const Scalar& s) {
            return std::holds_alternative<std::string>(s) ? std::get<std::string>(s) : std::string();
        };
        auto num = [](const Scalar& s) {
            return std::holds_alternative<double>(s) ? static_cast<int>(std::get<double>(s)) : 0;
        };
        return snapshot ? key(txt(v[2]), txt(v[3]), num(v[0]), num(v[1])) : key(txt(v[0]), txt(v[1]));
    }
    // The key of one row, read field by field.
    std::string keyAt(dbf::Table& t, std::uint32_t recno)
    {
        std::vector<Scalar> v;
        for (int f : keyFields(t))
            v.push_back(t.read(recno, f));
        return keyOf(v);
    }
    void build(dbf::Table& t)
    {
        rows.clear();
        // emplace ignores a key that is already present, so of two live rows for one employment
        // the one visited first is kept. For the same reason the map is cleared before a rebuild,
        // otherwise outdated record numbers would survive it.
        t.forEachLive(keyFields(t), [&](std::uint32_t recno, const std::vector<Scalar>& v) { rows.emplace(keyOf(v), recno); });
        built = true;
    }
    std::vector<int> fields;
};

MonthStore::MonthStore(frame::ZFormc& z, PaySheetHost* host, std::shared_ptr<dbf::Io> io)
    : m_z(&z)
    , m_host(host)
    , m_io(std::move(io))
    , m_month(std::make_unique<Index>())
    , m_snapshot(std::make_unique<Index>())
{
    // Must precede any use of the index, see the flag itself. The call of loaded() then takes the
    // counters as they stand, so a store made after the sheet was loaded already has its baseline.
    m_snapshot->snapshot = true;
    loaded();
}

MonthStore::~MonthStore() = default;

void MonthStore::loaded()
{
    if (m_z->oOb) {
        m_loadedGrDog = m_z->oOb->GrDog;
        m_loadedGrSka = m_z->oOb->GrSka;
    }
}

// The upper-case key lets differently written names share one open table. The reference stays
// valid while other tables are opened, since the map holds pointers. If a closed table is opened
// again, the new object replaces the old one, and a Target kept from before points to a destroyed
// table.
dbf::Table& MonthStore::open(std::string_view name)
{
    const std::string k = text::toUpper(name);
    auto it = m_tables.find(k);
    if (it == m_tables.end() || !it->second->isOpen()) {
        dbf::OpenOptions o;
        o.io = m_io;
        auto t = std::make_unique<dbf::Table>(data::openTable(m_z->firmFolder, name, o));
        m_fields[k] = data::fieldsOf(*t);
        it = m_tables.insert_or_assign(k, std::move(t)).first;
    }
    return *it->second;
}

std::optional<MonthStore::Target> MonthStore::find(std::optional<SnapshotMonth> cFile)
{
    // A firm without the snapshot table is treated like one without the row, so the caller gets an
    // empty result instead of a failure to open.
    if (cFile && !data::tableExists(m_z->firmFolder, SnapshotTable))
        return std::nullopt;
    dbf::Table& t = open(cFile ? SnapshotTable : std::string_view("zMesIzm"));
    Index& index = cFile ? *m_snapshot : *m_month;
    const std::string key =
        cFile ? Index::key(m_z->Egn, m_z->Par, cFile->God, cFile->Mes) : Index::key(m_z->Egn, m_z->Par);
    // A hit is checked against the row on disk; a miss, or a row that is no
    // longer the employment's, reads the keys again once.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass reads the keys afresh, which finds a row that another user appended, or
        // that moved to another record, after the index was built.
        if (!index.built || pass == 1)
            index.build(t);
        const auto it = index.rows.find(key);
        if (it == index.rows.end()) {
            if (pass == 0 && index.built)
                continue;
            return std::nullopt;
        }
        // The order of the tests matters: the record number is compared with the table's size
        // before the row is looked at, as the table may have become shorter since the index was
        // built.
        if (it->second <= t.recordCount() && !t.isDeleted(it->second) && index.keyAt(t, it->second) == key)
            return Target{&t, it->second, m_fields[text::toUpper(cFile ? SnapshotTable : std::string_view("zMesIzm"))]};
    }
    return std::nullopt;
}

// Takes just the names from `fields`; the new values in it play no part. A field that either
// record lacks is skipped, so a cursor with fewer columns does not count as a difference.
bool MonthStore::sameAsLoaded(const data::Record& stored, const data::Record& loaded, const data::Changes& fields)
{
    for (const auto& [name, value] : fields) {
        if (!stored.has(name) || !loaded.has(name))
            continue;
        if (!sameValue(stored.get(name), loaded.get(name)))
            return false;
    }
    return true;
}

void MonthStore::putBack(dbf::Table& table, std::uint32_t recno, const data::Record& asRead,
                         const data::Changes& written)
{
    data::Changes back;
    // `written` supplies the names and `asRead` the values, so fields outside the save stay as
    // they are on disk.
    for (const auto& f : written)
        back.emplace_back(f.first, asRead.get(f.first));
    try {
        data::replaceFields(table, recno, back);
    } catch (...) {
        // The caller reports the first failure.
    }
}

// The memory side is restored first, so it is right again even if the write to disk fails. An
// empty `stored` means that writeConfiguration found nothing to change, and the disk is then left
// alone.
void MonthStore::undoConfiguration(const ConfigUndo& undo)
{
    frame::ZPbl& ob = params(*m_z);
    ob.GrDog = undo.GrDog;
    ob.GrSka = undo.GrSka;
    ob.Prik = undo.Prik;
    m_loadedGrDog = undo.loadedGrDog;
    m_loadedGrSka = undo.loadedGrSka;
    if (undo.stored.empty() || !m_configRow)
        return;
    try {
        dbf::Table& t = open("zCnfg");
        dbf::Table::AppendLock lock(t);
        data::replaceFields(t, *m_configRow, undo.stored);
    } catch (...) {
        // The caller reports the first failure.
    }
}

MonthStore::ConfigUndo MonthStore::writeConfiguration()
{
    frame::ZPbl& ob = params(*m_z);
    const ObstSum& m = *m_z->oSm;
    // Copied before any counter moves. The values follow the order of the members of ConfigUndo,
    // so a new member there needs its place here too.
    ConfigUndo undo{ob.GrDog, ob.GrSka, ob.Prik, m_loadedGrDog, m_loadedGrSka, {}};
    // The sheet's numbers raise the counters in memory (a number used on it).
    ob.GrDog = std::max<long long>(ob.GrDog, static_cast<long long>(wholeNumber(m.GrDogN)));
    ob.GrSka = std::max<long long>(ob.GrSka, static_cast<long long>(wholeNumber(m.GrSkaN)));

    dbf::Table& t = open("zCnfg");
    // Taken before the counters are read. Reading first and locking afterwards would let two users
    // raise the same stored number.
    dbf::Table::AppendLock lock(t);
    // The remembered row is used again while it exists and is live. Otherwise the table is scanned
    // and the first live row is taken.
    if (!m_configRow || *m_configRow > t.recordCount() || t.isDeleted(*m_configRow)) {
        m_configRow.reset();
        t.forEachLive(std::vector<int>{}, [&](std::uint32_t r, const std::vector<Scalar>&) {
            if (!m_configRow)
                m_configRow = r;
        });
    }
    if (!m_configRow)
        throw dbf::DbfError("zCnfg: няма ред с данните на фирмата");
    auto read = [&](const char* field) { return t.read(*m_configRow, t.requireField(field)); };
    auto number = [](const Scalar& s) { return std::holds_alternative<double>(s) ? std::get<double>(s) : 0.0; };
    // Chooses between the sheet's counter and the one on disk. With 14 stored, a sheet at 15 gives
    // 15. With 15 both loaded and stored, a sheet that gave its number back stands at 14 and gives
    // 14. If someone has stored 16 meanwhile, that same sheet gets 16.
    auto counter = [](long long sheet, long long loadedValue, double storedValue) {
        const auto stored = static_cast<long long>(storedValue);
        if (sheet > stored)
            return sheet;
        // A number given back on this sheet, while nobody has used a later one.
        if (sheet == loadedValue - 1 && stored == loadedValue)
            return sheet;
        return stored;
    };
    const double storedDog = number(read("c_GrDog")), storedSka = number(read("c_GrSka"));
    const Scalar prik = read("c_Prik");
    const long long grDog = counter(ob.GrDog, m_loadedGrDog, storedDog);
    const long long grSka = counter(ob.GrSka, m_loadedGrSka, storedSka);
    // A mark that is not a logical value, such as a blank one, counts as set, so it is written out
    // as false.
    const bool archived = !std::holds_alternative<bool>(prik) || std::get<bool>(prik);
    if (archived || grDog != static_cast<long long>(storedDog) || grSka != static_cast<long long>(storedSka)) {
        data::replaceFields(t, *m_configRow,
                            {{"c_Prik", Value(false)}, {"c_GrDog", Value(double(grDog))},
                             {"c_GrSka", Value(double(grSka))}});
        // Filled after the write has succeeded, because a non-empty list is the sign for
        // undoConfiguration that the disk has to be restored.
        undo.stored = {{"c_Prik", Value(prik)}, {"c_GrDog", Value(storedDog)}, {"c_GrSka", Value(storedSka)}};
    }
    ob.Prik = false;
    // The counter in memory and the loaded baseline both move to the value now on disk, so a
    // number given back later on the same sheet is measured from here.
    ob.GrDog = m_loadedGrDog = grDog;
    ob.GrSka = m_loadedGrSka = grSka;
    return undo;
}

void MonthStore::refreshCursorRow(const Target& target, const data::Changes& written)
{
    if (!m_z->wzPerson || !m_z->wzPersonRow || *m_z->wzPersonRow >= m_z->wzPerson->size())
        return;
    // Reads the row again rather than copying `written`, because storage may pad or round a value,
    // and the next comparison has to see what the disk holds.
    const data::Record stored = data::readRecord(*target.table, target.recno);
    data::Record& row = (*m_z->wzPerson)[*m_z->wzPersonRow];
    for (const auto& [name, value] : written) {
        const auto at = row.fields().find(name);
        const auto from = stored.fields().find(name);
        // Fields that are absent on either side or differ in type are passed over, so the cursor
        // row keeps its own structure.
        if (at && from && row.fields()[*at].type == stored.fields()[*from].type)
            row.set(*at, stored.at(*from));
    }
}

bool MonthStore::realSalaries()
{
    if (!m_realSalaries)
        m_realSalaries = data::tableExists(m_z->firmFolder, RealSalaryTable);
    return *m_realSalaries;
}

SaveResult MonthStore::save(bool lPrk, std::optional<SnapshotMonth> cFile, bool checkOthers)
{
    frame::ZFormc& z = *m_z;
    if (frame::fZabFnk(z, frame::FnSaveMonth)) {
        z.prompter().message(frame::MsgNoRights, frame::Icon::Stop, frame::TitleNoRights);
        return SaveResult::Refused;
    }
    ObstSum& m = *z.oSm;
    // Tested before any table is opened, so a month that failed to load or compute is refused with
    // its own message and touches no file.
    if (const Packed packed = m.packItems(); !packed.error.empty()) {
        z.prompter().message(packed.error, frame::Icon::Stop);
        return SaveResult::Refused;
    }
    try {
        std::optional<Target> target = find(cFile);
        if (!target) {
            z.prompter().message(MsgNoMonthRow, frame::Icon::Stop);
            return SaveResult::Refused;
        }
        // A programmatic save, or a store without a page, has no boxes to read and takes the
        // percentages from the month.
        const SheetPercents percents = lPrk || !m_host ? SheetPercents::of(m) : m_host->boxes();
        const data::Changes changes = monthChanges(m, percents, cardAccount(z), realSalaries(), *target->fields);
        {
            // Held from the comparison to the end of the write, so that the row compared is still
            // the row being replaced.
            dbf::Table::AppendLock lock(*target->table);
            std::optional<data::Record> before;
            if (checkOthers) {
                before = data::readRecord(*target->table, target->recno);
                // Without a current cursor row there is nothing to compare with and the save goes
                // on; `before` has been read all the same and serves to restore the row.
                const data::Record* loadedRow = personRow(z);
                if (loadedRow && !sameAsLoaded(*before, *loadedRow, changes)) {
                    z.prompter().message(MsgStoredMeanwhile, frame::Icon::Stop);
                    return SaveResult::Refused;
                }
            }
            // The archived mark goes first: a month stored must never leave it
            // set. A failure after it puts back what was written.
            const ConfigUndo undo = writeConfiguration();
            try {
                data::replaceFields(*target->table, target->recno, changes);
                if (!lPrk)
                    writeChildData();
            } catch (...) {
                // With checkOthers false no copy of the row was read, so a failure then restores
                // the configuration alone. The exception travels on to the outer handler, which
                // shows the message and refuses.
                if (before)
                    putBack(*target->table, target->recno, *before, changes);
                undoConfiguration(undo);
                throw;
            }
        }
        // The month closing compares nothing and rebuilds the cursor afterwards.
        if (checkOthers)
            refreshCursorRow(*target, changes);
    } catch (const std::exception& e) {
        failed(z, msgMonthNotSaved(e.what()));
        return SaveResult::Refused;
    }
    if (!lPrk) {
        try {
            reload();
        } catch (const std::exception& e) {
            // Stored all the same; the sheet shows what it had.
            failed(z, e.what());
        }
        // Both steps come after the reload, so they work with the month as it was just stored and
        // loaded.
        advanceWarning();
        profile();
    }
    return SaveResult::Saved;
}

// Keeps a child row just while one of the three sums is non-zero: matching rows are updated or
// removed, and a row is appended when none matched. A firm without the table is skipped.
void MonthStore::writeChildData()
{
    frame::ZFormc& z = *m_z;
    const ObstSum& m = *z.oSm;
    if (!data::tableExists(z.firmFolder, "zSpd"))
        return;
    dbf::Table& t = open("zSpd");
    // Absolute values keep opposite amounts from cancelling out: 50 and -50 give 100, and the row
    // stays.
    const double sum = std::fabs(m.SumCl6) + std::fabs(m.SumCl7) + std::fabs(m.SumCOl);
    const data::Changes values = {
        {"BrDeca", Value(m.BrDeca)},     {"Suma6", Value(roundHalfAway(m.SumCl6, 2))},
        {"Suma7", Value(roundHalfAway(m.SumCl7, 2))}, {"OtDec", Value(m.OtDec)},
        {"DoDec", Value(m.DoDec)},       {"OtOld", Value(m.OtOld)},
        {"DoOld", Value(m.DoOld)},       {"SmOld", Value(roundHalfAway(m.SumCOl, 2))},
        {"BelIz", Value(m.BelIz)},
    };
    bool any = false;
    for (const data::Row& r : data::readRows(t)) {
        if (trimmed(r.record.get("zsParent").asText()) != trimmed(z.Par) ||
            trimmed(r.record.get("Egn").asText()) != trimmed(z.Egn))
            continue;
        // Set for a removed row as well, so the append below is left for an employment that had no
        // row at all.
        any = true;
        if (sum == 0)
            t.remove(r.recno);
        else
            data::replaceFields(t, r.recno, values);
    }
    if (!any && sum != 0) {
        data::Record row(data::fieldsOf(t));
        row.set("zsParent", Value(z.Par));
        row.set("Egn", Value(z.Egn));
        for (const auto& [name, value] : values)
            row.set(name, value);
        data::appendRecord(t, row);
    }
}

// Puts the counters back before the month is loaded, then rebuilds the cursor, finds the
// employment, loads with SumD and computes with SumA, in that order. If the employment cannot be
// found, the month is not loaded again, but the page is still told to refresh.
void MonthStore::reload()
{
    frame::ZFormc& z = *m_z;
    frame::ZPbl& ob = params(z);
    ob.GrDog = m_loadedGrDog;
    ob.GrSka = m_loadedGrSka;
    frame::spwperson(z, z.SortLica, ob.NoiDir, &ob.crBulNok);
    if (frame::PozLice(z) == frame::PozResult::Positioned) {
        z.oSm->SumD();
        z.oSm->SumA();
    }
    loaded();
    if (m_host)
        m_host->reloaded();
}

void MonthStore::advanceWarning()
{
    frame::ZFormc& z = *m_z;
    const data::Record* row = personRow(z);
    if (!row)
        return;
    const Date left = date(*row, "zpDataNap");
    // Warns when the leaving date is on or before EndDat and an advance is entered. With EndDat 31
    // March, leaving on 31 March warns and leaving on 1 April does not; an empty date means no
    // warning.
    if (!left.isEmpty() && !(params(z).EndDat < left) && z.oSm->NAvans != 0)
        z.prompter().message(MsgAdvanceAfterLeaving, frame::Icon::Question);
}

// Runs after the month is stored, so a failure here is shown and goes no further: the save still
// reports success.
void MonthStore::profile()
{
    frame::ZFormc& z = *m_z;
    if (!z.Doo || z.Doo->rowCount() <= 0 || !personRow(z))
        return;
    try {
        z.Doo->Izch(std::to_string(params(z).CurGod));
        z.Doo->chkProc();
    } catch (const std::exception& e) {
        failed(z, e.what());
    }
}

} // namespace kb::payroll
