#include "payroll/month_correction.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>

#include "calendar/calendar_types.h"
#include "calendar/kalen.h"
#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/kinds.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/messages.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/table.h"
#include "platform/text.h"

namespace kb::payroll {

using data::Value;
using namespace Internal;

namespace {

int period(const Date& d)
{
    return d.year() * 12 + static_cast<int>(d.month()) - 1;
}

kb::dbf::OpenOptions readOnly()
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    return o;
}

// The snapshot rows of the employment in a month.
std::vector<data::Record> snapshotRows(const frame::ZFormc& z, int god, int mes, std::string_view egn,
                                       std::string_view unit)
{
    std::vector<data::Record> out;
    auto t = data::openTable(z.firmFolder, SnapshotTable, readOnly());
    for (data::Row& r : data::readRows(t))
        if (static_cast<int>(r.record.get("God").asNumber()) == god &&
            static_cast<int>(r.record.get("Mes").asNumber()) == mes &&
            trimmed(r.record.get("zpEgn").asText()) == trimmed(egn) &&
            trimmed(r.record.get("zpParent").asText()) == trimmed(unit))
            out.push_back(std::move(r.record));
    return out;
}

// The first row of a table meeting the test.
std::optional<data::Record> firstRow(const frame::ZFormc& z, std::string_view table,
                                     const std::function<bool(const data::Record&)>& test)
{
    auto t = data::openTable(z.firmFolder, table, readOnly());
    for (data::Row& r : data::readRows(t))
        if (test(r.record))
            return std::move(r.record);
    return std::nullopt;
}

// The snapshot person row: the AllPerson row of the month joined with the
// employment's zPerson row, the person's zKadri row and the employment's
// zMesIzm row for the fields the snapshot lacks.
std::unique_ptr<data::Cursor> snapshotPerson(const frame::ZFormc& z, int god, int mes)
{
    const auto rows = snapshotRows(z, god, mes, z.Egn, z.Par);
    if (rows.empty())
        return nullptr;
    const data::Record& snap = rows.front();
    const std::string egn = trimmed(z.Egn), unit = trimmed(z.Par);
    auto same = [](const data::Record& r, const char* field, const std::string& v) {
        return trimmed(r.get(field).asText()) == v;
    };
    const auto person = firstRow(z, "zPerson", [&](const data::Record& r) {
        return same(r, "zpEgn", egn) && same(r, "zpParent", unit);
    });
    const auto kadri = firstRow(z, "zKadri", [&](const data::Record& r) { return same(r, "zkEgn", egn); });
    const auto month = firstRow(z, "zMesIzm", [&](const data::Record& r) {
        return same(r, "zmEgn", egn) && same(r, "zmParent", unit);
    });
    if (!person || !kadri || !month)
        return nullptr;

    std::vector<kb::dbf::FieldDef> defs = snap.fields().defs();
    std::vector<std::pair<const data::Record*, std::string>> joined;
    auto add = [&](const data::Record& from, std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (!snap.has(n) && from.has(n)) {
                defs.push_back(from.fields()[from.fields().indexOf(n)]);
                joined.emplace_back(&from, n);
            }
    };
    add(*person, {"zpDogNom", "zpDogDat"});
    add(*kadri, {"zkEgn", "zkPol", "zkObrazov", "zkSpec", "zkSpec2", "zkNStep"});
    add(*month, {"BrDeca"});
    const data::FieldsPtr fields = data::makeFields(defs);
    std::vector<Value> values = snap.values();
    for (const auto& [from, name] : joined)
        values.push_back(from->get(name));
    auto cursor = std::make_unique<data::Cursor>(std::string(frame::PersonCursorName), fields);
    cursor->append(data::Record(fields, std::move(values)));
    return cursor;
}

// What the save stores of a person-month besides the lines, kept while the
// corrected month is worked on in the same object.
struct KeptMonth {
    std::vector<Line> Akn, Aku;
    std::array<double, 40> numbers{};
    std::array<std::string, 12> texts;
};

constexpr double ObstSum::* KeptNumbers[] = {
    &ObstSum::ProcFrz,  &ObstSum::ProcOzm,  &ObstSum::ProcTzp,   &ObstSum::ProcZd1,   &ObstSum::ProcZd2,
    &ObstSum::ProcUpf,  &ObstSum::ProcPkb,  &ObstSum::ProcZzo,   &ObstSum::ProcGvrs,  &ObstSum::BolDoo,
    &ObstSum::DrOblDoh, &ObstSum::DrDOD,    &ObstSum::ZaplZap,   &ObstSum::DrLDOO,    &ObstSum::DrLZO,
    &ObstSum::DrLPKB,   &ObstSum::DrDobO,   &ObstSum::DrDobZ,    &ObstSum::GOtpMes,   &ObstSum::GOtpGod,
    &ObstSum::GOtpRabD, &ObstSum::GOtpOtrD, &ObstSum::GOtpBrut,  &ObstSum::GOtpRabVr, &ObstSum::RPlOtp,
    &ObstSum::GOtpDopal, &ObstSum::IPlOtp,  &ObstSum::RNpOtp,    &ObstSum::NOtpDopal, &ObstSum::INpOtp,
    &ObstSum::MinOtp,   &ObstSum::Brut11,   &ObstSum::NeobMin,   &ObstSum::BrDeca,    &ObstSum::SumCl6,
    &ObstSum::SumCl7,   &ObstSum::SumCOl,
};
constexpr std::string ObstSum::* KeptTexts[] = {
    &ObstSum::ZzoEgn,   &ObstSum::ZzoLnch,  &ObstSum::OsigDoh, &ObstSum::OsigZap,  &ObstSum::OsigOtrD,
    &ObstSum::OsigBolD, &ObstSum::OsigBlDr, &ObstSum::OsigBol, &ObstSum::OsigDrD,  &ObstSum::OsigMinZ,
    &ObstSum::GrDogN,   &ObstSum::GrSkaN,
};

KeptMonth keep(const ObstSum& m)
{
    KeptMonth k;
    k.Akn = m.Akn;
    k.Aku = m.Aku;
    for (std::size_t i = 0; i < std::size(KeptNumbers); ++i)
        k.numbers[i] = m.*KeptNumbers[i];
    for (std::size_t i = 0; i < std::size(KeptTexts); ++i)
        k.texts[i] = m.*KeptTexts[i];
    return k;
}

void putBack(ObstSum& m, const KeptMonth& k)
{
    m.Akn = k.Akn;
    m.Aku = k.Aku;
    m.Broj_N = static_cast<int>(m.Akn.size());
    m.Broj_U = static_cast<int>(m.Aku.size());
    for (std::size_t i = 0; i < std::size(KeptNumbers); ++i)
        m.*KeptNumbers[i] = k.numbers[i];
    for (std::size_t i = 0; i < std::size(KeptTexts); ++i)
        m.*KeptTexts[i] = k.texts[i];
}

// The values whose change the '990' line carries, in the order of its
// columns 13 to 19, and the total accrued.
struct Incomes {
    std::array<double, 7> v{};
    double NachisSt = 0;
    static Incomes of(const ObstSum& m)
    {
        return {{m.ObDoh, m.KzoOb, m.KzoBB, m.KzoSr, m.ZzoOb, m.ZzoBB, m.ZzoMz}, m.NachisSt};
    }
};

void sortByCode(std::vector<Line>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.code() < b.code(); });
}

// The last accrual line of the code with these dates; 0 when none (1-based).
int lastLine(const std::vector<Line>& lines, std::string_view code, const Date& from, const Date& to)
{
    int found = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (sameCode(lines[i].code(), code) && lines[i].date(9) == from && lines[i].date(10) == to)
            found = static_cast<int>(i) + 1;
    return found;
}

bool inLists(frame::ZFormc& z, std::string_view vid, std::initializer_list<const char*> keys)
{
    std::string lists;
    for (const char* k : keys)
        lists += params(z).TablS(k);
    return calendar::inCodeList(lists, vid);
}

// The month in oSm computed; false (with the message) when it cannot be stored.
bool computed(frame::ZFormc& z)
{
    z.oSm->SumA();
    if (!z.oSm->canSave())
        return false; // SumA has shown why
    if (const Packed p = z.oSm->packItems(); !p.error.empty()) {
        z.prompter().message(p.error, frame::Icon::Stop);
        return false;
    }
    return true;
}

// Puts back the person cursor given and positions it on the employment.
struct CursorGuard {
    frame::ZFormc& z;
    std::unique_ptr<data::Cursor> kept;
    std::optional<std::size_t> row;
    bool swapped = false;

    explicit CursorGuard(frame::ZFormc& zf) : z(zf), row(zf.wzPersonRow) {}
    void use(std::unique_ptr<data::Cursor> other)
    {
        if (!swapped) {
            kept = std::move(z.wzPerson);
            swapped = true;
        }
        z.wzPerson = std::move(other);
        z.wzPersonRow = 0;
    }
    void restore()
    {
        if (swapped) {
            z.wzPerson = std::move(kept);
            swapped = false;
        }
        z.wzPersonRow = row;
        frame::PozLice(z);
    }
    ~CursorGuard() { restore(); }
};

// What the steps of one correction share: the absence added or removed,
// the month it corrects, the current month kept while the snapshot month
// is worked on in the same object, and the incomes before and after.
struct Correction {
    Correction(frame::ZFormc& zf, PendingAbsence& p, std::optional<int> nDel)
        : z(zf), pending(p), m(*zf.oSm), kn(accrualKinds(zf)), ob(params(zf)), removal(nDel.has_value()),
          line(nDel)
    {}

    frame::ZFormc& z;
    PendingAbsence& pending;
    ObstSum& m;
    const frame::RekN& kn;
    const frame::ZPbl& ob;
    const bool removal;
    const std::optional<int> line; // the sheet's line removed (from 1)
    Line absence;                  // that line
    int god = 0, mes = 0;          // the corrected month
    Line added;                    // the absence added, as the current month has it
    KeptMonth current;
    std::optional<data::Record> snapshotLoaded;
    Incomes before, after;
    double sum = 0; // the '990' amount

    // A change of the corrected month as the current month books it: a leva
    // month's in euro when the current month is of the euro (the corrected
    // month itself stays in its own currency).
    double booked(double change) const
    {
        return frame::amountForPeriod(change, god * 12 + mes, ob.CurGod * 12 + ob.CurMes);
    }
    double incomeChange(int i) const
    {
        return booked(after.v[static_cast<std::size_t>(i)] - before.v[static_cast<std::size_t>(i)]);
    }
};

// The month the absence starts in; false when there is none to correct.
bool findCorrectedMonth(Correction& c)
{
    if (c.removal && (*c.line < 1 || *c.line > static_cast<int>(c.m.Akn.size())))
        return false;
    c.absence = c.removal ? c.m.Akn[static_cast<std::size_t>(*c.line - 1)] : Line();
    const Date reference = c.removal ? c.absence.date(9) : c.pending.MOOt;
    if (reference.isEmpty())
        return false;
    c.god = reference.year();
    c.mes = static_cast<int>(reference.month());
    return true;
}

// The snapshot person of the month; false after the message of a failed read.
bool loadSnapshot(const Correction& c, std::unique_ptr<data::Cursor>& snapshot)
{
    try {
        snapshot = snapshotPerson(c.z, c.god, c.mes);
    } catch (const std::exception& e) {
        c.z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return false;
    }
    return true;
}

// Without a snapshot row the pending absence is dropped from the sheet, or
// kept as a plain absence, as the user answers.
void dropOrKeepAbsence(Correction& c)
{
    if (c.removal)
        return;
    if (c.z.prompter().ask(AskDropAbsence, frame::Answer::Yes) == frame::Answer::Yes) {
        if (const int i = lastLine(c.m.Akn, c.pending.MOKod, c.pending.MOOt, c.pending.MODo); i > 0) {
            c.m.Akn.erase(c.m.Akn.begin() + (i - 1));
            c.m.Broj_N = static_cast<int>(c.m.Akn.size());
        }
    } else {
        c.pending.MOKod.clear();
    }
}

// The current month, with the paid leave's base days in column 12, and its
// '990' amount so far.
bool computeCurrentMonth(Correction& c)
{
    ObstSum& m = c.m;
    if (!computed(c.z))
        return false;
    const int k990 = m.Item_Akn(CorrectionCode);
    c.sum = k990 > 0 ? m.Akn[static_cast<std::size_t>(k990 - 1)].amount() : 0;
    if (!c.removal) {
        const int i = lastLine(m.Akn, c.pending.MOKod, c.pending.MOOt, c.pending.MODo);
        if (i == 0)
            return false;
        Line& line = m.Akn[static_cast<std::size_t>(i - 1)];
        const int k = c.kn.SeekKod(line.code());
        if (k > 0 && inLists(c.z, c.kn.Vid[static_cast<std::size_t>(k - 1)], {"GP", "MG"}) &&
            !(line.date(10) < c.ob.BegDat))
            line(12) = Value(m.GOtpRabD);
        c.added = line;
    }
    c.current = keep(m);
    return true;
}

// The health contribution line ' 57' of the snapshot month set for an
// absence of kind 031 (added when missing).
void setHealthLine(Correction& c)
{
    ObstSum& m = c.m;
    int u = m.Item_Aku(" 57");
    if (u == 0) {
        const frame::RekU& ku = deductionKinds(c.z);
        const int kk = ku.SeekKod(" 57");
        m.Aku.emplace_back(" 57", kk > 0 ? ku.Ime[static_cast<std::size_t>(kk - 1)] : std::string());
        u = static_cast<int>(m.Aku.size());
    }
    Line& l57 = m.Aku[static_cast<std::size_t>(u - 1)];
    l57(5) = Value(m.ProcZzo);
    l57(6) = Value(0.0);
    l57(20) = Value(0.0);
    sortByCode(m.Aku);
}

// The absence into the snapshot month, over its absence of the same start,
// with the days it has there.
void addAbsenceToSnapshot(Correction& c)
{
    ObstSum& m = c.m;
    const Line& added = c.added;
    const Date from = added.date(9);
    auto same = std::find_if(m.Akn.begin(), m.Akn.end(), [&](const Line& l) {
        const int k = c.kn.SeekKod(l.code());
        return k > 0 && c.kn.Ots[static_cast<std::size_t>(k - 1)] && l.date(9) == from;
    });
    if (same == m.Akn.end())
        same = m.Akn.insert(m.Akn.end(), Line());
    *same = added;
    (*same)(8) = Value(double(dayMap(c.z).DniOts(added.date(9), added.date(10))));
    const int k = c.kn.SeekKod(added.code());
    const std::string vid = k > 0 ? c.kn.Vid[static_cast<std::size_t>(k - 1)] : std::string();
    if (k > 0 && inLists(c.z, vid, {"GP", "MG"}))
        (*same)(12) = Value(m.GOtpRabD);
    sortByCode(m.Akn);
    if (sameCode(vid, "031"))
        setHealthLine(c);
}

void removeAbsenceFromSnapshot(Correction& c)
{
    const Line& absence = c.absence;
    const auto same = std::find_if(c.m.Akn.begin(), c.m.Akn.end(), [&](const Line& l) {
        return sameCode(l.code(), absence.code()) && l.date(9) == absence.date(9) && l.date(10) == absence.date(10);
    });
    if (same != c.m.Akn.end())
        c.m.Akn.erase(same);
}

// The snapshot month (the person cursor already on it) computed before and
// after the change; the difference in the total accrued adds to the '990' amount.
bool changeSnapshotMonth(Correction& c)
{
    ObstSum& m = c.m;
    c.snapshotLoaded = (*c.z.wzPerson)[0];
    m.SumD(c.god, c.mes);
    if (!m.canSave() || !computed(c.z))
        return false;
    c.before = Incomes::of(m);
    if (!c.removal)
        addAbsenceToSnapshot(c);
    else
        removeAbsenceFromSnapshot(c);
    m.Broj_N = static_cast<int>(m.Akn.size());
    m.Broj_U = static_cast<int>(m.Aku.size());
    if (!computed(c.z))
        return false;
    c.after = Incomes::of(m);
    c.sum += c.booked(c.after.NachisSt - c.before.NachisSt);
    return true;
}

// Where the two rows go and what changes in them.
struct StoredRows {
    bool realSalaries = false;
    std::optional<MonthStore::Target> snapTarget, monthTarget;
    data::Changes snapChanges, monthChanges;
};

bool snapshotChanges(const Correction& c, MonthStore& store, StoredRows& rows)
{
    try {
        rows.snapTarget = store.find(SnapshotMonth{c.god, c.mes});
        if (rows.snapTarget)
            rows.snapChanges = monthChanges(c.m, SheetPercents::of(c.m), cardAccount(c.z), rows.realSalaries,
                                            *rows.snapTarget->fields);
    } catch (const std::exception& e) {
        c.z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return false;
    }
    return true;
}

// A new '990' line: the amount, the changes of the incomes, and the closed
// month as its period.
Line newCorrectionLine(const Correction& c)
{
    const int k = c.kn.SeekKod(CorrectionCode);
    Line l(std::string(CorrectionCode), k > 0 ? c.kn.Ime[static_cast<std::size_t>(k - 1)] : std::string());
    l(5) = Value(c.sum);
    for (int i = 0; i < 7; ++i)
        l(13 + i) = Value(c.incomeChange(i));
    const Date first = *Date::fromYmd(c.god, static_cast<unsigned>(c.mes), 1);
    l(9) = Value(first);
    const std::chrono::year_month_day_last last{std::chrono::year{c.god},
                                                std::chrono::month_day_last{std::chrono::month{unsigned(c.mes)}}};
    l(10) = Value(*Date::fromYmd(c.god, static_cast<unsigned>(c.mes), static_cast<unsigned>(last.day())));
    return l;
}

// The current month again (the person cursor back on it), the removed
// absence taken out and the correction booked on its '990' line; a line
// whose amount comes to 0 goes.
bool bookCorrection(Correction& c)
{
    ObstSum& m = c.m;
    m.SumD();
    putBack(m, c.current);
    if (c.removal) {
        const int i = lastLine(m.Akn, c.absence.code(), c.absence.date(9), c.absence.date(10));
        if (i > 0)
            m.Akn.erase(m.Akn.begin() + (i - 1));
    }
    const int at = m.Item_Akn(CorrectionCode);
    if (at > 0) {
        Line& l = m.Akn[static_cast<std::size_t>(at - 1)];
        if (c.sum == 0) {
            m.Akn.erase(m.Akn.begin() + (at - 1));
        } else {
            l(5) = Value(c.sum);
            for (int i = 0; i < 7; ++i)
                l(13 + i) = Value(l.number(13 + i) + c.incomeChange(i));
        }
    } else {
        m.Akn.push_back(newCorrectionLine(c));
    }
    m.Broj_N = static_cast<int>(m.Akn.size());
    return computed(c.z);
}

// Both rows, or neither: under both tables' locks, each compared with the
// values it was loaded from.
bool storeBothRows(const Correction& c, MonthStore& store, StoredRows& rows)
{
    frame::ZFormc& z = c.z;
    const data::Record* loadedRow = personRow(z);
    try {
        rows.monthTarget = store.find(std::nullopt);
        if (!rows.snapTarget || !rows.monthTarget || !loadedRow) {
            z.prompter().message(MsgNoMonthRow, frame::Icon::Stop);
            return false;
        }
        const MonthStore::Target& snap = *rows.snapTarget;
        const MonthStore::Target& month = *rows.monthTarget;
        rows.monthChanges = monthChanges(c.m, SheetPercents::of(c.m), cardAccount(z), rows.realSalaries, *month.fields);
        dbf::Table::AppendLock snapLock(*snap.table);
        dbf::Table::AppendLock monthLock(*month.table);
        const data::Record snapNow = data::readRecord(*snap.table, snap.recno);
        const data::Record monthNow = data::readRecord(*month.table, month.recno);
        if (!MonthStore::sameAsLoaded(snapNow, *c.snapshotLoaded, rows.snapChanges) ||
            !MonthStore::sameAsLoaded(monthNow, *loadedRow, rows.monthChanges)) {
            z.prompter().message(MsgStoredMeanwhile, frame::Icon::Stop);
            return false;
        }
        // The archived mark first (a stored change must never leave it set),
        // then both rows; a failure puts back each on its own.
        const MonthStore::ConfigUndo undo = store.writeConfiguration();
        try {
            data::replaceFields(*snap.table, snap.recno, rows.snapChanges);
            data::replaceFields(*month.table, month.recno, rows.monthChanges);
        } catch (...) {
            MonthStore::putBack(*snap.table, snap.recno, snapNow, rows.snapChanges);
            MonthStore::putBack(*month.table, month.recno, monthNow, rows.monthChanges);
            store.undoConfiguration(undo);
            throw;
        }
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return false;
    }
    return true;
}

} // namespace

bool CheckOtsMM(frame::ZFormc& z, Date dOtOts, Date dBegDt, std::string_view cEgn, std::string_view cParent)
{
    if (dOtOts.isEmpty() || dBegDt.isEmpty() || accrualKinds(z).SeekKod(CorrectionCode) <= 0 ||
        !data::tableExists(z.firmFolder, SnapshotTable))
        return false;
    if (!(dOtOts < dBegDt) || period(dOtOts) != period(dBegDt) - 1)
        return false;
    return snapshotRows(z, dOtOts.year(), static_cast<int>(dOtOts.month()), cEgn, cParent).size() == 1;
}

CorrectionResult AddKorMO(frame::ZFormc& z, PendingAbsence& pending, std::optional<int> nDel,
                          std::shared_ptr<dbf::Io> io)
{
    if (frame::fZabFnk(z, frame::FnSaveMonth)) {
        z.prompter().message(frame::MsgNoRights, frame::Icon::Stop, frame::TitleNoRights);
        return CorrectionResult::Refused;
    }
    Correction c(z, pending, nDel);
    if (!findCorrectedMonth(c))
        return CorrectionResult::Refused;

    CursorGuard cursor(z);
    std::unique_ptr<data::Cursor> snapshot;
    if (!loadSnapshot(c, snapshot))
        return CorrectionResult::Refused;
    if (!snapshot) {
        dropOrKeepAbsence(c);
        return CorrectionResult::NoSnapshot;
    }
    if (!computeCurrentMonth(c))
        return CorrectionResult::Refused;
    cursor.use(std::move(snapshot));
    if (!changeSnapshotMonth(c))
        return CorrectionResult::Refused;

    MonthStore store(z, nullptr, io);
    StoredRows rows;
    rows.realSalaries = data::tableExists(z.firmFolder, RealSalaryTable);
    if (!snapshotChanges(c, store, rows))
        return CorrectionResult::Refused;
    cursor.restore();
    if (!bookCorrection(c) || !storeBothRows(c, store, rows))
        return CorrectionResult::Refused;
    try {
        store.refreshCursorRow(*rows.monthTarget, rows.monthChanges);
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
    }
    return CorrectionResult::Booked;
}

} // namespace kb::payroll
