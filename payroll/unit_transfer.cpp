/*
 * Carries computed months along a chain of units and keeps the chain's state in DAN_EMI.
 * transferUnit computes and checks the whole source unit in memory, then writes the target rows of
 * zMesIzm, then the flags, and last brings the person cursor up to date. resetTransfers zeroes the
 * same fields and rebuilds the unit rows. Both collect their month changes in Writes, which
 * remembers the old values, so a failure in the later table can take back the earlier one.
 * transferUnits and transferOpening turn the flags into the choices the dialog offers.
 */
#include "payroll/unit_transfer.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payroll {

namespace {

using data::Value;

std::string trimmed(const data::Record& r, std::string_view field)
{
    // A missing column or a value that is not text reads as empty, which lets tables with fewer
    // columns pass through the same code.
    if (!r.has(field) || !r.get(field).isText())
        return {};
    return std::string(text::trim(r.get(field).asText()));
}

double amountOf(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isNumber() ? r.get(field).asNumber() : 0.0;
}

bool flagOf(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isLogical() && r.get(field).asLogical();
}

std::string employmentKey(std::string_view egn, std::string_view unit)
{
    // One person can have employments in several units, so the unit is part of the key. Both parts
    // are trimmed so that padded and unpadded values meet in the map.
    return std::string(text::trim(egn)) + '|' + std::string(text::trim(unit));
}

bool mayChange(frame::ZFormc& z)
{
    // fZabFnk answers true when the function is forbidden, so the test is inverted here.
    if (!frame::fZabFnk(z, frame::FnSaveMonth))
        return true;
    z.prompter().message(frame::MsgNoRights, frame::Icon::Stop, frame::TitleNoRights);
    return false;
}

// The leaf units of zTree: rows whose key is no row's parent key, in table order.
std::vector<data::Record> leafUnits(const frame::ZFormc& z)
{
    auto t = data::openTable(z.firmFolder, "zTree");
    std::vector<data::Row> rows = data::readRows(t);
    std::set<std::string> parents;
    // All parent keys are gathered before any row is judged, since a child may stand after its
    // parent in the table. With rows A and B, where B has parent A, just B is a leaf.
    for (const data::Row& r : rows)
        parents.insert(trimmed(r.record, "ztParent"));
    std::vector<data::Record> out;
    for (data::Row& r : rows) {
        const std::string key = trimmed(r.record, "ztKey");
        if (!key.empty() && !parents.contains(key))
            out.push_back(std::move(r.record));
    }
    return out;
}

// DAN_EMI opened, with the columns of its definition that a table placed
// from outside may lack added first.
kb::dbf::Table openUnits(const frame::ZFormc& z)
{
    const data::TableDef& def = data::tableDef(UnitTransferTable);
    {
        // This handle has to be closed before the table can be opened exclusively for
        // restructuring. The enclosing block also ends the exclusive handle before the table is
        // opened again for the caller.
        kb::dbf::Table t = data::openTable(z.firmFolder, UnitTransferTable);
        std::vector<kb::dbf::FieldDef> fields = t.fields();
        bool missing = false;
        for (const kb::dbf::FieldDef& f : def.fields)
            if (t.fieldIndex(f.name) < 0) {
                // Missing columns go after the existing ones, which keep their order and
                // definitions.
                fields.push_back(f);
                missing = true;
            }
        if (!missing)
            return t;
        t.close();
        kb::dbf::OpenOptions o;
        o.access = kb::dbf::Access::Exclusive;
        kb::dbf::Table x = data::openTable(z.firmFolder, UnitTransferTable, o);
        x.restructure(fields);
    }
    return data::openTable(z.firmFolder, UnitTransferTable);
}

// The table's rows replaced by one row per leaf unit, every flag false.
void writeUnits(const frame::ZFormc& z, kb::dbf::Table& t)
{
    // The leaves are read before any row is removed, so an error in reading zTree leaves the
    // present rows in place.
    const std::vector<data::Record> leaves = leafUnits(z);
    const data::FieldsPtr fields = data::fieldsOf(t);
    for (const data::Row& r : data::readRows(t))
        t.remove(r.recno);
    for (const data::Record& unit : leaves) {
        data::Record row(fields);
        for (std::size_t i = 0; i < unit.values().size(); ++i) {
            const std::string& name = unit.fields()[i].name;
            // Columns are matched by name: those of zTree that DAN_EMI lacks are dropped, and null
            // values are left blank.
            if (!row.has(name) || unit.at(i).isNull())
                continue;
            try {
                row.set(name, unit.at(i));
            } catch (const data::TypeError&) {
                // a column of another type in a table placed from outside stays blank
            }
        }
        for (const char* flag : {"Trn", "Lst", "Pn"})
            row.set(flag, Value(false));
        data::appendRecord(t, row);
    }
}

// The writes to one table and how to take them back.
struct Writes {
    struct One {
        std::uint32_t recno;
        data::Changes values, before;
    };
    std::vector<One> rows;

    void add(std::uint32_t recno, data::Changes values, const data::Record& stored)
    {
        // The old values are taken from the record as read, for the changed fields alone. Undoing
        // therefore leaves the other columns of the row untouched.
        data::Changes before;
        for (const auto& [name, v] : values)
            before.emplace_back(name, stored.get(name));
        rows.push_back({recno, std::move(values), std::move(before)});
    }
    // Writes every row; a failure puts back the rows written before it and
    // rethrows.
    std::size_t apply(kb::dbf::Table& t) const
    {
        // done counts the rows fully written. If the second of three rows throws, done is 1 and
        // just the first row is put back.
        std::size_t done = 0;
        try {
            for (; done < rows.size(); ++done)
                data::replaceFields(t, rows[done].recno, rows[done].values);
        } catch (...) {
            undo(t, done);
            throw;
        }
        return done;
    }
    void undo(kb::dbf::Table& t, std::size_t count) const
    {
        // Each row has its own try, so one that cannot be put back does not keep the rest from
        // being restored.
        for (std::size_t i = 0; i < count && i < rows.size(); ++i) {
            try {
                data::replaceFields(t, rows[i].recno, rows[i].before);
            } catch (const std::exception&) {
                // the first failure is the one reported
            }
        }
    }
};

data::Changes changesOf(const OtherEmployers& a)
{
    data::Changes c;
    for (const OtherEmployersField& f : OtherEmployersFields)
        c.emplace_back(std::string(f.name), Value(a.*f.member));
    return c;
}

// The rows of the person cursor take the values as now stored.
void refreshCursor(frame::ZFormc& z, const std::map<std::string, data::Changes>& byEmployment)
{
    // Without a loaded cursor there is nothing to refresh; the tables already hold the values.
    if (!z.wzPerson)
        return;
    for (data::Record& r : *z.wzPerson) {
        const auto it = byEmployment.find(employmentKey(trimmed(r, "zpEgn"), trimmed(r, "zpParent")));
        if (it == byEmployment.end())
            continue;
        for (const auto& [name, v] : it->second)
            if (r.has(name))
                r.set(name, v);
    }
}

std::string personName(const data::Record& r)
{
    std::string name;
    for (const char* f : {"zkName", "zkTate", "zkFamil"}) {
        const std::string part = trimmed(r, f);
        if (!part.empty())
            name += (name.empty() ? "" : " ") + part;
    }
    // Blank name parts leave no double spaces, and a person without any name is shown by zpEgn
    // alone.
    return name.empty() ? trimmed(r, "zpEgn") : name + " (" + trimmed(r, "zpEgn") + ")";
}

// Puts the person cursor and the person-month back on the employment they
// held once the transfer has computed others into them.
class RestoreMonth {
public:
    explicit RestoreMonth(frame::ZFormc& z) : m_z(z), m_row(z.wzPersonRow) {}
    ~RestoreMonth()
    {
        // moved is set just before the first Izch_DA call. A transfer that ends earlier, or finds
        // no matching target, costs no recomputation.
        if (!moved)
            return;
        m_z.wzPersonRow = m_row;
        if (!m_row || !m_z.oSm)
            return;
        // An exception leaving a destructor would end the program, so a failed recomputation is
        // held here.
        try {
            m_z.oSm->SumD();
            m_z.oSm->SumA();
        } catch (const std::exception&) {
            // the caller reloads the sheet; a failure shows there
        }
    }
    RestoreMonth(const RestoreMonth&) = delete;
    RestoreMonth& operator=(const RestoreMonth&) = delete;
    bool moved = false;

private:
    frame::ZFormc& m_z;
    std::optional<std::size_t> m_row;
};

std::string plainAmount(double v)
{
    // The width of 30 leaves room for an amount that was too wide for its own field, so the
    // message can still show it.
    return std::string(text::trim(formatFixed(v, 30, 2).value_or("")));
}

} // namespace

bool unitTransferOn(const frame::ZFormc& z)
{
    return !z.firmFolder.empty() && data::tableExists(z.firmFolder, UnitTransferTable);
}

std::string FDanEmi(const frame::ZFormc& z)
{
    // Par is empty for a unit with sub-units: its own key is in SelUnit.
    if (text::trim(z.Egn).empty() && !text::trim(z.SelUnit).empty())
        return std::string(text::trim(z.SelUnit));
    return std::string(text::trim(z.Par));
}

std::vector<TransferUnit> transferUnits(frame::ZFormc& z)
{
    kb::dbf::Table t = openUnits(z);
    std::vector<data::Row> rows = data::readRows(t);
    // An empty table is filled once and read again, so the caller gets the rows as stored. Rows
    // that exist keep their flags.
    if (rows.empty()) {
        writeUnits(z, t);
        rows = data::readRows(t);
    }
    std::vector<TransferUnit> out;
    for (const data::Row& r : rows)
        out.push_back({trimmed(r.record, "ztKey"), trimmed(r.record, "ztText"), flagOf(r.record, "Trn"),
                       flagOf(r.record, "Lst")});
    // Rows with equal keys keep their table order, which also settles which Lst row
    // transferOpening meets first.
    std::stable_sort(out.begin(), out.end(),
                     [](const TransferUnit& a, const TransferUnit& b) { return a.key < b.key; });
    return out;
}

TransferOpening transferOpening(const std::vector<TransferUnit>& units)
{
    TransferOpening o;
    std::vector<TransferUnit> open; // not yet a target since the last reset
    bool begun = false;
    const TransferUnit* last = nullptr;
    for (const TransferUnit& u : units) {
        if (!u.Trn)
            open.push_back(u);
        begun = begun || u.Trn;
        // The pointer refers into the caller's vector and is used just within this call. The first
        // row with Lst wins if several carry it.
        if (u.Lst && !last)
            last = &u;
    }
    o.targets = open;
    o.resetOn = begun;
    // With units A, B and C after a transfer from A to B, B has both flags. The sources are then
    // B, A, C with B fixed, and the targets are A and C. Before any transfer all three stand in
    // both lists and the reset is off.
    if (begun && last) {
        o.sourceFixed = true;
        o.sources.push_back(*last);
    }
    for (const TransferUnit& u : open)
        o.sources.push_back(u);
    return o;
}

OtherEmployers transferAmounts(const OtherEmployers& a, const ObstSum& m, double zoMax)
{
    // A nonzero GrDogObl makes the base GrDogObl less GrDogRdi; otherwise OblSum is the base. It
    // is used below just for the 10% limits.
    const double b = roundHalfAway(m.GrDogObl != 0 ? m.GrDogObl - m.GrDogRdi : m.OblSum, 2);
    OtherEmployers r;
    r.DrOblDoh = a.DrOblDoh + m.OblSum;
    r.DrDOD = a.DrDOD + m.IzDod;
    // The larger of the two sums counts, up to zoMax. With sums of 3400 and 3200 and a zoMax of
    // 3000, 3000 is added.
    r.ZaplZap = a.ZaplZap + std::min(zoMax, std::max(m.KzoOb + m.KzoBB + m.KzoSr, m.ZzoOb + m.ZzoBB + m.ZzoMz));
    r.DrLDOO = a.DrLDOO + m.OsgDoo + m.OsgPkb;
    r.DrLZO = a.DrLZO + m.OsgZzo;
    r.DrLPKB = a.DrLPKB + m.OsgDzpo;
    // The deduction counts up to a tenth of the base. For b = 1234.56 the limit is 123.456, so an
    // OsgDob of 150 adds 123.46 and one of 100 adds 100.
    r.DrDobO = a.DrDobO + roundHalfAway(std::min(m.OsgDob, b * 0.1), 2);
    r.DrDobZ = a.DrDobZ + roundHalfAway(std::min(m.OsgDobZ, b * 0.1), 2);
    return r;
}

bool transferUnit(frame::ZFormc& z, std::string_view source, std::string_view target)
{
    if (!mayChange(z))
        return false;
    const std::string from(text::trim(source)), to(text::trim(target));
    std::vector<std::size_t> employments; // rows of wzPerson in the source
    if (z.wzPerson)
        for (std::size_t i = 0; i < z.wzPerson->size(); ++i)
            if (trimmed((*z.wzPerson)[i], "zpParent") == from)
                employments.push_back(i);
    // Answering yes still moves the chain: no month is written, but the target receives its flags
    // below.
    if (employments.empty() &&
        z.prompter().ask(AskTransferEmptyUnit, frame::Answer::No, frame::Icon::Question) == frame::Answer::No)
        return false;

    kb::dbf::Table months = data::openTable(z.firmFolder, "zMesIzm");
    std::map<std::string, data::Row> targetRows;
    for (data::Row& r : data::readRows(months))
        if (trimmed(r.record, "zmParent") == to)
            targetRows.emplace(trimmed(r.record, "zmEgn"), std::move(r));

    // Every month computed and every sum checked before the first write.
    Writes writes;
    std::map<std::string, data::Changes> written;
    RestoreMonth restore(z);
    const double zoMax = z.oOb ? z.oOb->ZoMax : 0;
    for (const std::size_t i : employments) {
        // A copy, so that the values read here do not depend on what the computation does to the
        // cursor.
        const data::Record person = (*z.wzPerson)[i];
        const std::string egn = trimmed(person, "zpEgn");
        const auto target = targetRows.find(egn);
        // A person with no month in the target unit is passed over without a message.
        if (target == targetRows.end())
            continue;
        // These are the values an earlier step stored in the source, and they make the chain
        // accumulate. If A computes 100 and B computes 50, the step A to B stores 100 in B, and B
        // to C stores 100 + 50 = 150 in C. The target's former values are replaced, not added to.
        OtherEmployers stored;
        for (const OtherEmployersField& f : OtherEmployersFields)
            stored.*f.member = amountOf(person, f.name);
        restore.moved = true;
        // The key has fixed columns: egn padded to 10 characters, then the unit padded to 6.
        Izch_DA(z, text::padRight(egn, 10) + text::padRight(from, 6));
        // Leaving here writes nothing for anyone, even if earlier persons computed well, and
        // restore still brings back the former employment.
        if (!z.oSm->canSave()) {
            z.prompter().message("Месецът на " + personName(person) + " в звено " + from +
                                     " не може да бъде изчислен: " + z.oSm->failure() +
                                     "\nТрансферът не е извършен.",
                                 frame::Icon::Stop);
            return false;
        }
        const OtherEmployers sums = transferAmounts(stored, *z.oSm, zoMax);
        for (const OtherEmployersField& f : OtherEmployersFields) {
            const int at = months.fieldIndex(f.name);
            if (at < 0)
                throw std::runtime_error("zMesIzm няма поле " + std::string(f.name));
            const kb::dbf::FieldDef& def = months.fields()[static_cast<std::size_t>(at)];
            // formatFixed gives no value when the number does not fit. With width 8 and 2
            // decimals, 99999.99 fits, while 100000.00 needs nine characters and stops the
            // transfer.
            if (!formatFixed(sums.*f.member, def.width, def.decimals)) {
                z.prompter().message("Сумата " + plainAmount(sums.*f.member) + " за " + std::string(f.name) + " на " +
                                         personName(person) + " в звено " + to +
                                         " не се побира в полето. Трансферът не е извършен.",
                                     frame::Icon::Stop);
                return false;
            }
        }
        // The target record was read before any write, so it supplies the values to go back to.
        writes.add(target->second.recno, changesOf(sums), target->second.record);
        written[employmentKey(egn, to)] = changesOf(sums);
    }

    // The target months first, then the chain's flags.
    const std::size_t count = writes.apply(months);
    try {
        kb::dbf::Table units = openUnits(z);
        Writes flags;
        for (const data::Row& r : data::readRows(units)) {
            const bool isTarget = trimmed(r.record, "ztKey") == to;
            // Trn is set and never cleared here, while Lst moves to the target and leaves the row
            // that had it. After A to B and B to C, B has Trn and C has both. Rows already right
            // are not written.
            data::Changes c;
            if (isTarget && !flagOf(r.record, "Trn"))
                c.emplace_back("Trn", Value(true));
            if (flagOf(r.record, "Lst") != isTarget)
                c.emplace_back("Lst", Value(isTarget));
            if (!c.empty())
                flags.add(r.recno, std::move(c), r.record);
        }
        flags.apply(units);
    } catch (...) {
        // flags.apply has put back its own rows by now; the months are taken back here, so that
        // amounts and chain do not disagree.
        writes.undo(months, count);
        throw;
    }
    // This comes before restore's destructor, so the recomputation of the former employment runs
    // with the refreshed cursor rows in place.
    refreshCursor(z, written);
    clearArchived(z);
    return true;
}

bool resetTransfers(frame::ZFormc& z)
{
    // The question comes before the test of rights, the reverse of transferUnit. No is the default
    // answer.
    if (z.prompter().ask(AskResetTransfers, frame::Answer::No, frame::Icon::Exclamation) == frame::Answer::No)
        return false;
    if (!mayChange(z))
        return false;
    kb::dbf::Table months = data::openTable(z.firmFolder, "zMesIzm");
    Writes writes;
    const data::Changes zeros = changesOf(OtherEmployers{});
    for (const data::Row& r : data::readRows(months)) {
        bool any = false;
        // Months whose fields are all 0 or unreadable as numbers are skipped, which spares
        // needless writes.
        for (const OtherEmployersField& f : OtherEmployersFields)
            any = any || amountOf(r.record, f.name) != 0;
        if (any)
            writes.add(r.recno, zeros, r.record);
    }
    const std::size_t count = writes.apply(months);
    try {
        kb::dbf::Table units = openUnits(z);
        writeUnits(z, units);
    } catch (...) {
        writes.undo(months, count);
        throw;
    }
    // The reset covers every month of the firm, so each cursor row is zeroed without looking up
    // its employment.
    if (z.wzPerson)
        for (data::Record& r : *z.wzPerson)
            for (const auto& [name, v] : zeros)
                if (r.has(name))
                    r.set(name, v);
    clearArchived(z);
    return true;
}

} // namespace kb::payroll
