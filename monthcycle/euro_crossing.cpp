/*
 * Converts a firm's carried leva amounts to euro and tells from a folder's tables which currency
 * they are in. The tests rest on the first zCnfg row: its mark settles the matter at once, and
 * without it the period and the December 2025 salaries decide. convertFirmToEuro gathers the new
 * values in memory and then writes them, with no rollback of its own, so its caller must hold a
 * CloseBackup around it. convertLateCrossing supplies that guard and the exclusive lock when a
 * firm is opened, while mixedCurrency applies the same currency test to a restore, comparing the
 * archive's folder with the firm's.
 */
#include "monthcycle/euro_crossing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/close_recovery.h"
#include "payroll/item_string.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using data::Value;
using frame::EuroRounding;

namespace {

// A missing field and one that does not hold text both read as empty, so tables of a differing
// structure do not throw here.
std::string txt(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isText() ? std::string(r.get(field).asText()) : std::string();
}

// A missing or non-numeric field reads as 0, which callers cannot tell from a stored 0.
double num(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isNumber() ? r.get(field).asNumber() : 0.0;
}

// One number converted, counted when it changes.
double convert(double leva, EuroRounding rounding, int decimals, int& count)
{
    const double euro = frame::levaToEuro(leva, rounding, decimals);
    if (euro != leva)
        ++count;
    return euro;
}

// A row's new values held back until all rows are checked. The recno is used on the same open
// table it was read from.
struct PendingRow {
    std::uint32_t recno = 0;
    data::Changes changes;
};

} // namespace

// True for December 2025 to January 2026, false for January to February 2026, where the starting
// month is in euro already.
bool crossesIntoEuro(int fromYear, int fromMonth, int toYear, int toMonth)
{
    return !frame::currencyOf(fromYear, fromMonth).isEuro() && frame::currencyOf(toYear, toMonth).isEuro();
}

namespace {

// The firm's settings row; none without the table or a row.
std::optional<data::Record> settingsOf(const fs::path& folder)
{
    if (!data::tableExists(folder, "zCnfg"))
        return std::nullopt;
    auto t = data::openTable(folder, "zCnfg");
    auto rows = data::readRows(t);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front().record);
}

// The mark counts when its trimmed text equals the currency code of January 2026, the same code
// convertFirmToEuro writes.
bool marked(const data::Record& cnfg)
{
    return text::trim(txt(cnfg, EuroMarkField)) == frame::currencyOf(2026, 1).code;
}

bool euroPeriod(const data::Record& cnfg)
{
    return frame::currencyOf(static_cast<int>(num(cnfg, "c_God")), static_cast<int>(num(cnfg, "c_Month"))).isEuro();
}

// Key of one employment in the salary comparison. The bar keeps two different pairs from joining
// into the same text: "12" and "3" give "12|3", "1" and "23" give "1|23".
std::string employment(const data::Record& r)
{
    return std::string(text::trim(txt(r, "zpEgn"))) + "|" + std::string(text::trim(txt(r, "zpParent")));
}

// The rule of the header on the folder's tables, the settings row read.
bool crossedUnconverted(const fs::path& folder, const data::Record& cnfg)
{
    // Cheap tests come first, so a marked firm or one in a leva period is answered without reading
    // the snapshot or the persons.
    if (marked(cnfg) || !euroPeriod(cnfg) || !data::tableExists(folder, payroll::SnapshotTable) ||
        !data::tableExists(folder, "zPerson"))
        return false;
    std::unordered_map<std::string, double> december;
    {
        auto snapshot = data::openTable(folder, payroll::SnapshotTable);
        // Zero salaries are left out because 0 is the same in both currencies and would count as
        // unchanged. If an employment has several December rows, the last one read wins.
        for (const auto& r : data::readRows(snapshot))
            if (num(r.record, "God") == 2025 && num(r.record, "Mes") == 12 && num(r.record, "zpOsnZap") > 0)
                december[employment(r.record)] = num(r.record, "zpOsnZap");
    }
    if (december.empty())
        return false;
    int unchanged = 0, converted = 0;
    auto person = data::openTable(folder, "zPerson");
    for (const auto& r : data::readRows(person)) {
        const auto it = december.find(employment(r.record));
        // Someone with no December salary, such as a person hired in 2026, says nothing about the
        // currency and is skipped.
        if (it == december.end())
            continue;
        const double now = num(r.record, "zpOsnZap");
        // With a December salary of 1955.83, a present 1955.83 counts as unchanged and 1000.00 as
        // converted; the wider tolerance of the second test also accepts 1000.01, a cent off by
        // hand rounding. Any other figure, such as a raise to 2100.00, counts for neither side.
        if (std::fabs(now - it->second) < 0.005)
            ++unchanged;
        else if (std::fabs(now - frame::levaToEuro(it->second, EuroRounding::Pay)) < 0.015)
            ++converted;
    }
    // A single converted salary vetoes the conversion of the whole firm, because converting again
    // would divide that amount by the rate twice.
    return unchanged > 0 && converted == 0;
}

// The order matters: ZCNFG.DBF must stay first, since mixedCurrency looks at the front of its list
// to learn whether the archive brings the settings.
const std::vector<std::string_view>& carriedTables()
{
    static const std::vector<std::string_view> tables = {"ZCNFG.DBF", "ZPERSON.DBF", "ZMESIZM.DBF"};
    return tables;
}

} // namespace

bool euroConverted(const fs::path& firmFolder)
{
    const auto cnfg = settingsOf(firmFolder);
    return cnfg && marked(*cnfg);
}

bool crossedUnconverted(const fs::path& folder)
{
    const auto cnfg = settingsOf(folder);
    return cnfg && crossedUnconverted(folder, *cnfg);
}

const frame::Currency& carriedCurrency(const fs::path& folder)
{
    const frame::Currency& leva = frame::currencyOf(2025, 12);
    const frame::Currency& euro = frame::currencyOf(2026, 1);
    const auto cnfg = settingsOf(folder);
    if (!cnfg)
        return leva;
    if (marked(*cnfg))
        return euro;
    // No mark is present here. A leva period gives leva; a euro period gives euro, as for a firm
    // made in 2026, unless the salaries show that the crossing was missed.
    return euroPeriod(*cnfg) && !crossedUnconverted(folder, *cnfg) ? euro : leva;
}

// The match is on the whole trimmed code, so "047" is money and "47" is not.
bool moneyField(std::string_view code)
{
    // 011 the leave's daily average, 023 the advance paid, 027 the advance of
    // the next month, 046 the gross of a civil contract, 047 an amount, 050 a
    // new salary, 053 an instalment (a contribution or a loan's).
    static constexpr std::array<std::string_view, 7> Money = {"011", "023", "027", "046", "047", "050", "053"};
    const std::string_view c = text::trim(code);
    for (std::string_view m : Money)
        if (c == m)
            return true;
    return false;
}

EuroConversion convertFirmToEuro(frame::ZFormc& z, std::shared_ptr<dbf::Io> io)
{
    EuroConversion out;
    const fs::path folder = z.firmFolder;
    // A second call returns zero counts and writes nothing.
    if (euroConverted(folder))
        return out;
    if (!z.oSm)
        throw std::runtime_error("Няма обект oSm.");
    dbf::OpenOptions options;
    options.io = io;
    const payroll::LayoutLookup layouts = z.oSm->layouts();

    // Gather and check every row before the first write.
    std::vector<PendingRow> persons, months;
    auto person = data::openTable(folder, "zPerson", options);
    for (const auto& r : data::readRows(person)) {
        const double salary = num(r.record, "zpOsnZap");
        PendingRow p{r.recno, {{"zpOsnZap", Value(convert(salary, EuroRounding::Pay, 2, out.amounts))}}};
        persons.push_back(std::move(p));
        ++out.employments;
    }
    auto month = data::openTable(folder, "zMesIzm", options);
    for (const auto& r : data::readRows(month)) {
        const data::Record& row = r.record;
        payroll::StoredItems stored;
        stored.Broj_N = static_cast<int>(num(row, "Broj_N"));
        stored.Broj_U = static_cast<int>(num(row, "Broj_U"));
        stored.VhodPera = txt(row, "VhodPera");
        stored.PeraDatN = txt(row, "PeraDatN");
        stored.PeraDtN1 = txt(row, "PeraDtN1");
        stored.PeraDatU = txt(row, "PeraDatU");
        stored.PeraDtU1 = txt(row, "PeraDtU1");
        const std::string who = std::string(text::trim(txt(row, "zmEgn")));
        payroll::Unpacked items = payroll::unpackItems(stored, layouts);
        if (!items.error.empty())
            throw std::runtime_error("Сумите на " + who + " не могат да бъдат превалутирани в евро: " + items.error);
        auto side = [&](std::vector<payroll::Line>& lines, payroll::Side s, EuroRounding rounding) {
            for (payroll::Line& l : lines) {
                const payroll::KindLayout* kind = layouts(s, l.code());
                // A line whose kind has no layout is left as it is, since nothing tells which of
                // its columns hold money.
                if (!kind)
                    continue;
                // The column must also hold a number at present; an empty one stays empty instead
                // of becoming 0. Rounding follows the decimals of the field's own descriptor.
                for (const payroll::StoredField& f : kind->fields)
                    if (f.type == 'N' && moneyField(f.code) && l(f.column).isNumber())
                        l(f.column) = Value(convert(l(f.column).asNumber(), rounding, f.decimals, out.amounts));
            }
        };
        side(items.Akn, payroll::Side::Accruals, EuroRounding::Pay);
        side(items.Aku, payroll::Side::Deductions, EuroRounding::General);
        // Packing back is also the check that the converted items can be stored. It runs while no
        // table has been changed, so an error here leaves the firm untouched.
        const payroll::Packed packed = payroll::packItems(items.Akn, items.Aku, layouts);
        if (!packed.error.empty())
            throw std::runtime_error("Сумите на " + who + " не могат да бъдат превалутирани в евро: " + packed.error);
        PendingRow m{r.recno,
                     {{"PeraDatN", Value(packed.stored.PeraDatN)},
                      {"PeraDtN1", Value(packed.stored.PeraDtN1)},
                      {"PeraDatU", Value(packed.stored.PeraDatU)},
                      {"PeraDtU1", Value(packed.stored.PeraDtU1)}}};
        // These two columns are converted where the table has them; otherwise no change is queued
        // for a field that does not exist.
        for (const char* f : {"Brut11", "Kom_Den"})
            if (row.has(f))
                m.changes.push_back({f, Value(convert(num(row, f), EuroRounding::Pay, 2, out.amounts))});
        months.push_back(std::move(m));
    }

    // The firm's own money setting (the child allowance of the data page);
    // the minimum wage and the limits are the year's, set by its upgrade.
    // The mark goes in the same row, written last.
    auto config = data::openTable(folder, "zCnfg", options);
    const auto configRows = data::readRows(config);
    // Without a place for the mark the conversion could not be recognised later and would be
    // repeated, so this is refused before the first write.
    if (configRows.empty() || !configRows.front().record.has(EuroMarkField))
        throw std::runtime_error("Сумите не могат да бъдат превалутирани в евро: в настройките на фирмата (zCnfg) "
                                 "липсва полето " + std::string(EuroMarkField) +
                                 ". Стартирайте отново програмата, за да бъде обновена структурата на данните.");
    const PendingRow firm{
        configRows.front().recno,
        {{"c_GlDete", Value(convert(num(configRows.front().record, "c_GlDete"), EuroRounding::General, 2, out.amounts))},
         {std::string(EuroMarkField), Value(std::string(frame::currencyOf(2026, 1).code))}}};

    // From here on a failure leaves some rows in euro and others in leva, with no mark yet.
    // Running the conversion again would then convert the finished rows twice; the backup has to
    // be put back first.
    for (const PendingRow& p : persons)
        data::replaceFields(person, p.recno, p.changes);
    for (const PendingRow& m : months)
        data::replaceFields(month, m.recno, m.changes);
    data::replaceFields(config, firm.recno, firm.changes);

    return out;
}

LateCrossing convertLateCrossing(frame::ZFormc& z, std::shared_ptr<dbf::Io> io)
{
    const fs::path folder = z.firmFolder;
    if (!crossedUnconverted(folder))
        return LateCrossing::None;
    frame::Prompter& prompter = z.prompter();
    // A context without a lock object goes on without this step. The refused case returns before
    // the scope object below exists, so the lock is not switched to shared there.
    if (z.firmLock && !z.firmLock->tryExclusive()) {
        prompter.message(MsgEuroLateInUse, frame::Icon::Exclamation);
        return LateCrossing::InUse;
    }
    // Gives the firm back to shared use on each way out after this point, exceptions included. It
    // stays exclusive through the recovery below, as recoverClose requires, and while the closing
    // message is shown.
    struct Shared {
        frame::ZFormc& z;
        ~Shared()
        {
            if (z.firmLock)
                z.firmLock->toShared();
        }
    } shared{z};
    // Stays empty when the copying itself fails. The firm is then unchanged and the handler skips
    // the recovery.
    std::optional<CloseBackup> guard;
    try {
        // The list of files the run may create is empty, because the conversion just changes rows
        // of existing tables.
        guard = CloseBackup::take(folder, GuardedRun::Euro, EuroBackupFolder, {}, io);
        convertFirmToEuro(z, io);
        guard->finish();
    } catch (const std::exception& e) {
        std::string why = e.what();
        if (guard)
            try {
                // The tables opened by convertFirmToEuro are already destroyed by the unwinding,
                // so its files are no longer held open when they are put back.
                recoverClose(folder, io);
            } catch (const std::exception& back) {
                why += " " + std::string(MsgEuroNotRecovered) + back.what();
            }
        prompter.message(std::string(MsgEuroLateFailed) + why, frame::Icon::Stop);
        return LateCrossing::Failed;
    }
    // The settings the objects read at their start (the child allowance).
    if (z.oOb)
        z.oOb->Init();
    prompter.message(MsgEuroConvertedLate, frame::Icon::Information);
    return LateCrossing::Converted;
}

std::string mixedCurrency(const fs::path& firmFolder, const fs::path& archiveFolder,
                          const std::vector<std::string>& restored)
{
    std::vector<std::string> brought, kept;
    for (std::string_view t : carriedTables()) {
        // The comparison is exact, so the restored names must be in capitals. A table that is
        // neither restored nor present in the firm goes in neither list.
        if (std::find(restored.begin(), restored.end(), t) != restored.end())
            brought.emplace_back(t);
        else if (paths::findFile(firmFolder, t))
            kept.emplace_back(t);
    }
    // When all the carried tables come from one side, no mixing is possible and the currencies
    // need not be read.
    if (brought.empty() || kept.empty())
        return {};
    const frame::Currency& firm = carriedCurrency(firmFolder);
    const bool known = brought.front() == carriedTables().front();
    const frame::Currency* archive = known ? &carriedCurrency(archiveFolder) : nullptr;
    // With the archive's settings the two currencies must match. Without them, a leva firm passes
    // and a euro firm is refused: for example, ZPERSON.DBF brought alone into a firm that keeps a
    // marked ZCNFG.DBF.
    if (archive ? *archive == firm : !firm.isEuro())
        return {};
    auto list = [](const std::vector<std::string>& names) {
        std::string s;
        for (const std::string& n : names)
            s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    auto in = [](const frame::Currency& c) { return c.isEuro() ? std::string("в евро") : std::string("в лева"); };
    return "архивът би оставил в текущия месец суми в две валути: от архива " + list(brought) + " (" +
           (archive ? in(*archive) : std::string("валутата им не може да бъде установена без ZCNFG.DBF")) +
           "), а във фирмата остават " + list(kept) + " (" + in(firm) + ")";
}

} // namespace kb::monthcycle
