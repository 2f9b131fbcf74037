/*
 * Builds, reads and edits the leave register kept as a table in the firm folder. CreatOtp makes it
 * once from the annual, person and month tables: it mends the annual accrual strings, collects
 * rows in memory, writes them to a temporary table and renames that into place. Later edits go
 * through rowFrom and changesOf, which map a NachOtpRow to and from table fields, and address rows
 * by the record numbers that readRegister returns. No state is held between calls; the functions
 * open the table themselves, so the file on disk is the only thing they share.
 */
#include "calendar/nach_otp.h"

#include "calendar/annual_items.h"

#include <algorithm>
#include <map>

#include "calendar/record_util.h"
#include "calendar/zapfnc.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

using data::Record;
using data::Value;
using Internal::dateOf;
using Internal::logicalOf;
using Internal::numberOf;
using Internal::textOf;

// Loads a whole table into memory; a table that does not exist gives an empty list, so CreatOtp
// treats it like one without rows.
std::vector<Record> rowsOf(const std::filesystem::path& folder, std::string_view table)
{
    std::vector<Record> out;
    if (!data::tableExists(folder, table))
        return out;
    auto t = data::openTable(folder, table, Internal::readOnly());
    for (auto& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

// Counterpart of changesOf. A field read here but left out there would keep its old stored value
// when a changed row is written back.
NachOtpRow rowFrom(const Record& r)
{
    NachOtpRow n;
    n.Egn = textOf(r, "Egn");
    n.God = textOf(r, "God");
    n.vGod = textOf(r, "vGod");
    n.vMes = textOf(r, "vMes");
    n.DniOtp = static_cast<int>(numberOf(r, "DniOtp"));
    n.DniRazh = static_cast<int>(numberOf(r, "DniRazh"));
    n.Suma = numberOf(r, "Suma");
    auto& p = n.pct;
    p.PnsL = numberOf(r, "PnsL");
    p.PnsR = numberOf(r, "PnsR");
    p.OzmL = numberOf(r, "OzmL");
    p.OzmR = numberOf(r, "OzmR");
    p.Tzp = numberOf(r, "Tzp");
    p.PkbL = numberOf(r, "PkbL");
    p.PkbR = numberOf(r, "PkbR");
    p.ZzoL = numberOf(r, "ZzoL");
    p.ZzoR = numberOf(r, "ZzoR");
    p.ZD1 = numberOf(r, "ZD1");
    p.ZD2 = numberOf(r, "ZD2");
    p.UpfL = numberOf(r, "UpfL");
    p.UpfR = numberOf(r, "UpfR");
    n.zParent = textOf(r, "zParent");
    return n;
}

// Pairs the row's members with field names, then keeps those the table really has. This lets one
// function serve both a register with zParent and the freshly built one without it.
data::Changes changesOf(const NachOtpRow& n, const data::Fields& fields)
{
    const auto& p = n.pct;
    data::Changes all = {
        {"Egn", Value(n.Egn)},       {"God", Value(n.God)},         {"vGod", Value(n.vGod)},
        {"vMes", Value(n.vMes)},     {"DniOtp", Value(n.DniOtp)},   {"DniRazh", Value(n.DniRazh)},
        {"Suma", Value(n.Suma)},     {"PnsL", Value(p.PnsL)},       {"PnsR", Value(p.PnsR)},
        {"OzmL", Value(p.OzmL)},     {"OzmR", Value(p.OzmR)},       {"Tzp", Value(p.Tzp)},
        {"PkbL", Value(p.PkbL)},     {"PkbR", Value(p.PkbR)},       {"ZzoL", Value(p.ZzoL)},
        {"ZzoR", Value(p.ZzoR)},     {"ZD1", Value(p.ZD1)},         {"ZD2", Value(p.ZD2)},
        {"UpfL", Value(p.UpfL)},     {"UpfR", Value(p.UpfR)},       {"zParent", Value(n.zParent)},
    };
    data::Changes present;
    for (auto& c : all)
        if (fields.contains(c.first))
            present.push_back(std::move(c));
    return present;
}

void appendTo(kb::dbf::Table& table, const data::FieldsPtr& fields, const NachOtpRow& row)
{
    Record rec(fields);
    for (auto& [name, value] : changesOf(row, *fields))
        rec.set(name, std::move(value));
    data::appendRecord(table, rec);
}

std::string yearText(int y)
{
    return std::to_string(y);
}

// The statutory percentages with which the register is built for leave year Y.
RegisterPercents buildPercents(int y, bool born)
{
    const double e = y <= 2001 ? 0.2 : 0.25;
    const bool reformed = y >= 2002 && born;
    const double pension = y == 2000 ? 32 : (reformed ? 27 : 29);
    const double upf = reformed ? 2 : 0;
    RegisterPercents p;
    p.PnsL = pension * e;
    p.PnsR = pension * (1 - e);
    p.OzmL = 3 * e;
    p.OzmR = 3 * (1 - e);
    p.PkbL = 4 * e;
    p.PkbR = 4 * (1 - e);
    p.ZzoL = 6 * e;
    p.ZzoR = 6 * (1 - e);
    p.UpfL = upf * e;
    p.UpfR = upf * (1 - e);
    p.Tzp = 0.7;
    return p;
}

// The accrual string of an annual record: GodDatN followed by its continuation.
std::string accrualText(const Record& r)
{
    std::string s = textOf(r, "GodDatN");
    if (r.has("GodDtN1")) {
        s = text::padRight(s, 254);
        s += textOf(r, "GodDtN1");
    }
    return s;
}

// Older releases wrote the first amount left-aligned; it is put right-aligned
// in its 11 characters. Rows whose repaired text no longer fits are left alone.
void repairAnnualStrings(const std::filesystem::path& folder, const AccrualKinds& kinds)
{
    if (!data::tableExists(folder, "zDodGod"))
        return;
    auto t = data::openTable(folder, "zDodGod");
    const bool split = t.fieldIndex("GodDtN1") >= 0;
    for (const auto& row : data::readRows(t)) {
        const std::string whole = accrualText(row.record);
        // A leading blank means the amount is already right-aligned, so running the repair a
        // second time changes nothing.
        if (whole.empty() || whole[0] == ' ' || text::trim(whole).empty())
            continue;
        // The first three characters of GodPer are the code of the first accrual; if its kind has
        // Ots set, the string is left as it is.
        const std::string firstCode = textOf(row.record, "GodPer").substr(0, 3);
        const AccrualKind* kind = kinds.find(firstCode);
        if (kind && kind->Ots)
            continue;
        const std::size_t blank = whole.find(' ');
        const std::string first = whole.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : whole.substr(blank);
        if (first.size() >= 11)
            continue;
        // Padding the first amount shifts everything after it by the same number of characters:
        // "123.45" gets five blanks in front and the rest moves five places right. Trailing blanks
        // are dropped before the length is checked.
        const std::string repaired = std::string(text::trimRight(text::padLeft(first, 11) + rest));
        data::Changes changes;
        if (text::width(repaired) <= 254) {
            changes.push_back({"GodDatN", Value(repaired)});
            // The continuation is emptied when the text fits in the first field; otherwise
            // accrualText would append the old tail again.
            if (split)
                changes.push_back({"GodDtN1", Value(std::string())});
        } else if (split && text::width(repaired) <= 508) {
            changes.push_back({"GodDatN", Value(text::left(repaired, 254))});
            changes.push_back({"GodDtN1", Value(text::substr(repaired, 254))});
        } else {
            continue;
        }
        data::replaceFields(t, row.recno, changes);
    }
}

} // namespace

// A year of use made only of blanks counts as empty, so the padding of a fixed-width field does
// not matter.
bool NachOtpRow::isBalance() const
{
    return text::trim(vGod).empty();
}

bool registerExists(const std::filesystem::path& firmFolder)
{
    return data::tableExists(firmFolder, RegisterTable);
}

// Leading blanks still count, so a right-aligned " 5" and a plain "5" are different keys.
bool sameKey(std::string_view a, std::string_view b)
{
    return text::trimRight(a) == text::trimRight(b);
}

// The record number stays with its row because replaceRegisterRow and removeRegisterRows take it
// to find the row again.
std::vector<RegisterEntry> readRegister(const std::filesystem::path& firmFolder)
{
    std::vector<RegisterEntry> out;
    if (!registerExists(firmFolder))
        return out;
    auto t = data::openTable(firmFolder, RegisterTable, Internal::readOnly());
    for (const auto& r : data::readRows(t))
        out.push_back({r.recno, rowFrom(r.record)});
    return out;
}

void appendRegisterRow(const std::filesystem::path& firmFolder, const NachOtpRow& row)
{
    auto t = data::openTable(firmFolder, RegisterTable);
    appendTo(t, data::fieldsOf(t), row);
}

void replaceRegisterRow(const std::filesystem::path& firmFolder, std::uint32_t recno, const NachOtpRow& row)
{
    auto t = data::openTable(firmFolder, RegisterTable);
    data::replaceFields(t, recno, changesOf(row, *data::fieldsOf(t)));
}

void removeRegisterRows(const std::filesystem::path& firmFolder, const std::vector<std::uint32_t>& recnos)
{
    // With nothing to remove the table is not opened, so it need not exist.
    if (recnos.empty())
        return;
    auto t = data::openTable(firmFolder, RegisterTable);
    for (auto r : recnos)
        t.remove(r);
}

// The minimum acts as a floor under the earned rate. With minimum 800, 20 working days and 8 hours
// the floor is 5 an hour; a gross of 300 over 10 days gives 3.75, so the result is 5 * 8 = 40.
// With h = 0 the result is 0.
double IzcSrGot(double minZapl, double gOtpRabD, double gOtpOtrD, double gOtpBrut, double h)
{
    const double hourlyMin = gOtpRabD == 0 ? 0 : roundHalfAway(minZapl / gOtpRabD / 8, 6);
    const double hourlyGross = gOtpOtrD == 0 || h == 0 ? 0 : roundHalfAway(gOtpBrut / gOtpOtrD / h, 6);
    return std::max(hourlyMin, hourlyGross) * h;
}

// Balance and usage rows are summed alike, since usage rows carry only used days. A balance of 20
// due and 12 used with a later usage row of 5 leaves 3.
int remainingLeaveDays(const std::filesystem::path& firmFolder, std::string_view egn, std::string_view god)
{
    int due = 0;
    for (const auto& e : readRegister(firmFolder))
        if (sameKey(e.row.Egn, egn) && sameKey(e.row.God, god))
            due += e.row.DniOtp - e.row.DniRazh;
    return std::max(due, 0);
}

bool CreatOtp(const std::filesystem::path& folder, const RegisterBuild& build)
{
    if (registerExists(folder))
        return false;
    static const KindList noKinds;
    const AccrualKinds& kinds = build.kinds ? *build.kinds : noKinds;

    // Must run before zDodGod is read below, because the accrual strings decoded later come from
    // that reading.
    repairAnnualStrings(folder, kinds);

    std::vector<NachOtpRow> built;

    // The annual rows by personal number, and the allowances by employment.
    std::map<std::string, std::vector<Record>> annual;
    for (auto& r : rowsOf(folder, "zDodGod"))
        annual[std::string(text::trimRight(textOf(r, "Egn")))].push_back(std::move(r));
    std::map<std::pair<std::string, std::string>, double> allowance;
    for (const auto& r : rowsOf(folder, "zMesIzm"))
        allowance.emplace(std::pair{std::string(text::trimRight(textOf(r, "zmEgn"))),
                                    std::string(text::trimRight(textOf(r, "zmParent")))},
                          numberOf(r, "RPlOtp"));

    for (const auto& person : rowsOf(folder, "zKadri")) {
        const std::string egn(text::trimRight(textOf(person, "zkEgn")));
        const auto found = annual.find(egn);
        if (egn.empty() || found == annual.end())
            continue;
        const bool born = bornAfter1959(egn, logicalOf(person, "zkLnch"), dateOf(person, "zkLnchRD"));
        for (int y = 2000; y <= build.currentYear; ++y) {
            std::vector<const Record*> months;
            for (const auto& r : found->second)
                if (textNumber(textOf(r, "ZaGod")) == y)
                    months.push_back(&r);
            // Ordered by month number, as the earliest month decides the kind and unit and the
            // latest suitable month sets the daily base. Rows of the same month keep their table
            // order.
            std::stable_sort(months.begin(), months.end(), [](const Record* a, const Record* b) {
                return textNumber(textOf(*a, "ZaMes")) < textNumber(textOf(*b, "ZaMes"));
            });
            if (months.empty())
                continue;
            const std::string kind(text::trim(textOf(*months.front(), "VidOsig")));
            if (kind != "01" && kind != "02" && kind != "03" && kind != "04")
                continue;
            const auto a = allowance.find({egn, std::string(text::trimRight(textOf(*months.front(), "Zveno")))});
            // Without a matching month record nothing is due, but usage rows for leave of past
            // years can still be built.
            const int due = a == allowance.end() ? 0 : static_cast<int>(a->second);
            const RegisterPercents pct = buildPercents(y, born);

            int used = 0;
            double base = 0;
            for (const Record* m : months) {
                int leave = 0;
                for (const AnnualItem& item : decodeAnnualItems(annualRecordOf(*m), kinds).accruals) {
                    const AccrualKind* k = item.absence ? kinds.find(item.code) : nullptr;
                    if (!k)
                        continue;
                    const int days = static_cast<int>(item.days);
                    // The kind's standard code decides, whatever the firm's own code.
                    if (k->Vid == "020") {
                        used += days;
                        leave += days;
                    }
                    // Leave of past years is booked to the year just before the one it was used
                    // in: used in 2003, it gets God 2002 and vGod 2003. Year 2000 is skipped
                    // because the register starts there.
                    if (y > 2000 && inCodeList(build.listMG, k->Vid)) {
                        NachOtpRow u;
                        u.Egn = egn;
                        u.God = yearText(y - 1);
                        u.vGod = yearText(y);
                        u.vMes = textOf(*m, "ZaMes");
                        u.DniRazh = days;
                        u.Suma = item.amount;
                        u.pct = pct;
                        built.push_back(std::move(u));
                        leave += days;
                    }
                }
                const double worked = numberOf(*m, "OtDnMs");
                // The last month before December with more than 9 days worked sets the daily base;
                // the limit also keeps the divisor from being 0. Income 600 over 18 days worked
                // and 2 of leave gives 30. If no month qualifies, the base stays 0 and so does the
                // amount of the balance row.
                if (textNumber(textOf(*m, "ZaMes")) < 12 && worked > 9)
                    base = numberOf(*m, "OblDoh") / (worked + leave);
            }
            // The current year gets no balance row. For an earlier year with 20 due, 12 used and a
            // base of 30, the row stores 20, 12 and the amount 8 * 30 = 240.
            if (due - used > 0 && y != build.currentYear) {
                NachOtpRow b;
                b.Egn = egn;
                b.God = yearText(y);
                b.DniOtp = due;
                b.DniRazh = used;
                b.Suma = base * (due - used);
                b.pct = pct;
                built.push_back(std::move(b));
            }
        }
    }

    // Written under a name of its own and renamed into place, so that a
    // failed build leaves no register and the next start builds it again.
    data::TableDef def = data::tableDef(RegisterTable);
    // Taken before def.fileName is changed below, or the final rename would point at the temporary
    // file itself.
    const auto target = data::tablePath(folder, def.fileName);
    std::erase_if(def.fields, [](const kb::dbf::FieldDef& f) { return text::equalsNoCase(f.name, "zParent"); });
    def.fileName = "NACHOTP.NEW.DBF";
    const auto temp = data::tablePath(folder, def.fileName);
    try {
        data::CreateTableOptions options;
        // Lets the build replace a temporary table left behind by an interrupted run.
        options.overwrite = true;
        auto table = data::createTable(folder, def, options);
        const auto fields = data::fieldsOf(table);
        for (const auto& row : built)
            appendTo(table, fields, row);
        // Closed before the rename, because Windows can refuse to rename a file that is still
        // open.
        table.close();
        std::filesystem::rename(temp, target);
    } catch (...) {
        // The error_code form of remove does not throw, so a failed cleanup cannot hide the error
        // that is passed on.
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw;
    }
    return true;
}

namespace {

// Shared by the two functions below, which differ only in how they pick rows. A register that has
// no zParent field yet is left alone and counts as 0 rows changed.
template <class Match>
int renameUnits(const std::filesystem::path& folder, std::string_view newParent, Match match)
{
    if (!registerExists(folder))
        return 0;
    auto t = data::openTable(folder, RegisterTable);
    if (t.fieldIndex("zParent") < 0)
        return 0;
    int changed = 0;
    for (const auto& r : data::readRows(t))
        if (match(r.record)) {
            data::replaceFields(t, r.recno, {{"zParent", Value(std::string(newParent))}});
            ++changed;
        }
    return changed;
}

} // namespace

int moveRegisterRows(const std::filesystem::path& folder, std::string_view egn, std::string_view oldParent,
                     std::string_view newParent)
{
    return renameUnits(folder, newParent, [&](const Record& r) {
        return sameKey(textOf(r, "Egn"), egn) && sameKey(textOf(r, "zParent"), oldParent);
    });
}

// Unlike moveRegisterRows it ignores the personal number, so the rows of all persons in the unit
// follow the new key.
int rekeyRegisterUnit(const std::filesystem::path& folder, std::string_view oldKey, std::string_view newKey)
{
    return renameUnits(folder, newKey, [&](const Record& r) { return sameKey(textOf(r, "zParent"), oldKey); });
}

RegisterPercents closingPercents(int year, const MonthPercents& m, const EmployeeDeductions& emp, double prR)
{
    RegisterPercents p;
    p.Tzp = m.ProcTzp;
    p.ZD1 = m.ProcZd1;
    p.ZD2 = m.ProcZd2;
    if (year >= 2009) {
        p.PnsL = emp.pension;
        p.PnsR = m.ProcFrz - emp.pension;
        p.ZzoL = emp.health;
        p.ZzoR = m.ProcZzo - emp.health;
        p.UpfL = emp.upf;
        p.UpfR = m.ProcUpf - emp.upf;
        const double both = m.ProcOzm + m.ProcPkb;
        // The deduction comes as one figure for two funds, so it is divided in proportion to their
        // totals. With ProcOzm 3.5, ProcPkb 1 and a deduction of 1.8 the share is 0.4, giving 1.4
        // and 2.1 for the first, 0.4 and 0.6 for the second. When both totals are 0 the share is
        // 0, which avoids dividing by zero.
        const double share = both == 0 ? 0 : emp.ozmAndPkb / both;
        p.OzmL = m.ProcOzm * share;
        p.OzmR = m.ProcOzm - p.OzmL;
        p.PkbL = m.ProcPkb * share;
        p.PkbR = m.ProcPkb - p.PkbL;
    } else {
        // Here prR is a fraction, not percent points: a total of 16 with prR 0.6 gives the
        // employer 9.6 and the employee 6.4.
        auto split = [&](double total, double& l, double& r) {
            r = total * prR;
            l = total * (1 - prR);
        };
        split(m.ProcFrz, p.PnsL, p.PnsR);
        split(m.ProcOzm, p.OzmL, p.OzmR);
        split(m.ProcPkb, p.PkbL, p.PkbR);
        split(m.ProcZzo, p.ZzoL, p.ZzoR);
        split(m.ProcUpf, p.UpfL, p.UpfR);
    }
    return p;
}

} // namespace kb::calendar
