#include "payroll/month_correction.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>

#include "calendar/calendar_types.h"
#include "calendar/kalen.h"
#include "data/table_access.h"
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
    ObstSum& m = *z.oSm;
    const frame::RekN& kn = accrualKinds(z);
    const frame::ZPbl& ob = params(z);
    const bool removal = nDel.has_value();
    if (removal && (*nDel < 1 || *nDel > static_cast<int>(m.Akn.size())))
        return CorrectionResult::Refused;
    const Line absence = removal ? m.Akn[static_cast<std::size_t>(*nDel - 1)] : Line();
    const Date reference = removal ? absence.date(9) : pending.MOOt;
    if (reference.isEmpty())
        return CorrectionResult::Refused;
    const int god = reference.year(), mes = static_cast<int>(reference.month());

    CursorGuard cursor(z);
    std::unique_ptr<data::Cursor> snapshot;
    try {
        snapshot = snapshotPerson(z, god, mes);
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return CorrectionResult::Refused;
    }
    if (!snapshot) {
        if (!removal) {
            if (z.prompter().ask(AskDropAbsence, frame::Answer::Yes) == frame::Answer::Yes) {
                if (const int i = lastLine(m.Akn, pending.MOKod, pending.MOOt, pending.MODo); i > 0) {
                    m.Akn.erase(m.Akn.begin() + (i - 1));
                    m.Broj_N = static_cast<int>(m.Akn.size());
                }
            } else {
                pending.MOKod.clear();
            }
        }
        return CorrectionResult::NoSnapshot;
    }

    // The current month, with the paid leave's base days in column 12.
    if (!computed(z))
        return CorrectionResult::Refused;
    const int k990 = m.Item_Akn(CorrectionCode);
    double sum = k990 > 0 ? m.Akn[static_cast<std::size_t>(k990 - 1)].amount() : 0;
    Line added;
    if (!removal) {
        const int i = lastLine(m.Akn, pending.MOKod, pending.MOOt, pending.MODo);
        if (i == 0)
            return CorrectionResult::Refused;
        Line& line = m.Akn[static_cast<std::size_t>(i - 1)];
        const int k = kn.SeekKod(line.code());
        if (k > 0 && inLists(z, kn.Vid[static_cast<std::size_t>(k - 1)], {"GP", "MG"}) &&
            !(line.date(10) < ob.BegDat))
            line(12) = Value(m.GOtpRabD);
        added = line;
    }
    const KeptMonth current = keep(m);

    // The corrected month before and after the change.
    cursor.use(std::move(snapshot));
    const data::Record snapshotLoaded = (*z.wzPerson)[0];
    m.SumD(god, mes);
    if (!m.canSave() || !computed(z))
        return CorrectionResult::Refused;
    const Incomes before = Incomes::of(m);
    if (!removal) {
        const Date from = added.date(9);
        auto same = std::find_if(m.Akn.begin(), m.Akn.end(), [&](const Line& l) {
            const int k = kn.SeekKod(l.code());
            return k > 0 && kn.Ots[static_cast<std::size_t>(k - 1)] && l.date(9) == from;
        });
        if (same == m.Akn.end())
            same = m.Akn.insert(m.Akn.end(), Line());
        *same = added;
        (*same)(8) = Value(double(dayMap(z).DniOts(added.date(9), added.date(10))));
        const int k = kn.SeekKod(added.code());
        const std::string vid = k > 0 ? kn.Vid[static_cast<std::size_t>(k - 1)] : std::string();
        if (k > 0 && inLists(z, vid, {"GP", "MG"}))
            (*same)(12) = Value(m.GOtpRabD);
        sortByCode(m.Akn);
        if (sameCode(vid, "031")) {
            int u = m.Item_Aku(" 57");
            if (u == 0) {
                const frame::RekU& ku = deductionKinds(z);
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
    } else {
        const auto same = std::find_if(m.Akn.begin(), m.Akn.end(), [&](const Line& l) {
            return sameCode(l.code(), absence.code()) && l.date(9) == absence.date(9) &&
                   l.date(10) == absence.date(10);
        });
        if (same != m.Akn.end())
            m.Akn.erase(same);
    }
    m.Broj_N = static_cast<int>(m.Akn.size());
    m.Broj_U = static_cast<int>(m.Aku.size());
    if (!computed(z))
        return CorrectionResult::Refused;
    const Incomes after = Incomes::of(m);
    sum += after.NachisSt - before.NachisSt;

    MonthStore store(z, nullptr, io);
    const bool realSalaries = data::tableExists(z.firmFolder, RealSalaryTable);
    std::optional<MonthStore::Target> snapTarget, monthTarget;
    data::Changes snapChanges, monthChanges_;
    try {
        snapTarget = store.find(SnapshotMonth{god, mes});
        if (snapTarget)
            snapChanges = monthChanges(m, SheetPercents::of(m), cardAccount(z), realSalaries,
                                       *snapTarget->fields);
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return CorrectionResult::Refused;
    }

    // The current month again, with the correction booked.
    cursor.restore();
    m.SumD();
    putBack(m, current);
    if (removal) {
        const int i = lastLine(m.Akn, absence.code(), absence.date(9), absence.date(10));
        if (i > 0)
            m.Akn.erase(m.Akn.begin() + (i - 1));
    }
    const int at = m.Item_Akn(CorrectionCode);
    if (at > 0) {
        Line& l = m.Akn[static_cast<std::size_t>(at - 1)];
        if (sum == 0) {
            m.Akn.erase(m.Akn.begin() + (at - 1));
        } else {
            l(5) = Value(sum);
            for (int c = 0; c < 7; ++c)
                l(13 + c) = Value(l.number(13 + c) + after.v[static_cast<std::size_t>(c)] -
                                  before.v[static_cast<std::size_t>(c)]);
        }
    } else {
        const int k = kn.SeekKod(CorrectionCode);
        Line l(std::string(CorrectionCode), k > 0 ? kn.Ime[static_cast<std::size_t>(k - 1)] : std::string());
        l(5) = Value(sum);
        for (int c = 0; c < 7; ++c)
            l(13 + c) = Value(after.v[static_cast<std::size_t>(c)] - before.v[static_cast<std::size_t>(c)]);
        // The period corrected: the closed month.
        const Date first = *Date::fromYmd(god, static_cast<unsigned>(mes), 1);
        l(9) = Value(first);
        const std::chrono::year_month_day_last last{std::chrono::year{god},
                                                    std::chrono::month_day_last{std::chrono::month{unsigned(mes)}}};
        l(10) = Value(*Date::fromYmd(god, static_cast<unsigned>(mes), static_cast<unsigned>(last.day())));
        m.Akn.push_back(std::move(l));
    }
    m.Broj_N = static_cast<int>(m.Akn.size());
    if (!computed(z))
        return CorrectionResult::Refused;

    // Both rows, or neither.
    const data::Record* loadedRow = personRow(z);
    try {
        monthTarget = store.find(std::nullopt);
        if (!snapTarget || !monthTarget || !loadedRow) {
            z.prompter().message(MsgNoMonthRow, frame::Icon::Stop);
            return CorrectionResult::Refused;
        }
        monthChanges_ = monthChanges(m, SheetPercents::of(m), cardAccount(z), realSalaries,
                                     *monthTarget->fields);
        dbf::Table::AppendLock snapLock(*snapTarget->table);
        dbf::Table::AppendLock monthLock(*monthTarget->table);
        const data::Record snapNow = data::readRecord(*snapTarget->table, snapTarget->recno);
        const data::Record monthNow = data::readRecord(*monthTarget->table, monthTarget->recno);
        if (!MonthStore::sameAsLoaded(snapNow, snapshotLoaded, snapChanges) ||
            !MonthStore::sameAsLoaded(monthNow, *loadedRow, monthChanges_)) {
            z.prompter().message(MsgStoredMeanwhile, frame::Icon::Stop);
            return CorrectionResult::Refused;
        }
        // The archived mark first (a stored change must never leave it set),
        // then both rows; a failure puts back each on its own.
        const MonthStore::ConfigUndo undo = store.writeConfiguration();
        try {
            data::replaceFields(*snapTarget->table, snapTarget->recno, snapChanges);
            data::replaceFields(*monthTarget->table, monthTarget->recno, monthChanges_);
        } catch (...) {
            MonthStore::putBack(*snapTarget->table, snapTarget->recno, snapNow, snapChanges);
            MonthStore::putBack(*monthTarget->table, monthTarget->recno, monthNow, monthChanges_);
            store.undoConfiguration(undo);
            throw;
        }
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
        return CorrectionResult::Refused;
    }
    try {
        store.refreshCursorRow(*monthTarget, monthChanges_);
    } catch (const std::exception& e) {
        z.prompter().message(msgMonthNotSaved(e.what()), frame::Icon::Stop, frame::TitleError);
    }
    return CorrectionResult::Booked;
}

} // namespace kb::payroll
