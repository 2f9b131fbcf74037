// The steps at the end of the start-up, once the shared objects and wzPerson
// exist: the fills of columns added earlier in the start, the leave register,
// the civil-contract table and the one-off rewrite of the leave items.

#include "app/structure_upgrade_fills.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "annual/honorar.h"
#include "calendar/annual_items.h"
#include "calendar/calendar_store.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/structure_upgrade_internal.h"
#include "frame/yearly_tables.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

using namespace Internal;
using kb::dbf::FieldDef;

// Trailing blanks are dropped from `kind` but not from the list, so "01 " matches "01" and the
// listed codes must be written without blanks.
bool kindIn(std::string_view kind, std::initializer_list<std::string_view> kinds)
{
    const std::string_view k = rtrim(kind);
    return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

// --- 24 to 27 ---------------------------------------------------------------

void accidentPercent(Upgrade& u, const UpgradeServices& s)
{
    if (!u.pending(Fill::GodPrTzpb))
        return;
    // Up to 2004 the short circuit skips the update and the fill is still closed. From 2005 a
    // failed update returns before done(), so the fill stays pending. Empty changes leave a row as
    // it is.
    if (s.CurGod > 2004 && !u.update("zDodGod", [&](const data::Record& r) -> data::Changes {
            if (valOf(textOf(r, "zaGod")) != s.CurGod ||
                !kindIn(textOf(r, "VidOsig"), {"01", "02", "03", "04", "10", "11"}))
                return {};
            return {{"Pr_Tzpb", data::Value(s.PrTzPb)}};
        }))
        return;
    u.done(Fill::GodPrTzpb);
}

void teachersPercent(Upgrade& u, const UpgradeServices& s)
{
    if (!u.pending(Fill::GodPrUchF))
        return;
    // Rows of every year are taken here, unlike the accident percentage, which goes only to rows
    // of the current year.
    if (u.update("zDodGod", [&](const data::Record& r) -> data::Changes {
            if (rtrim(textOf(r, "VidOsig")) != "08")
                return {};
            return {{"PrUchF", data::Value(s.PrUchF)}};
        }))
        u.done(Fill::GodPrUchF);
}

void declaration1Kinds(Upgrade& u, const UpgradeServices& s)
{
    if (!u.pending(Fill::Vos))
        return;
    // Without an Employed table there is nothing to fill and the step is closed at once. Otherwise
    // each row takes its own Wid as Vos, and one and the same number from Id_Rab as RedKid.
    if (!u.exists("Employed") || u.update("Employed", [&](const data::Record& r) -> data::Changes {
            return {{"Vos", data::Value(numberOf(r, "Wid"))}, {"RedKid", data::Value(valOf(s.Id_Rab))}};
        }))
        u.done(Fill::Vos);
}

// The insurable income for the guaranteed-receivables fund of 2005 to 2008,
// from the institute program's Declaration 1 persons of each year.
void guaranteedFundBase(Upgrade& u, const UpgradeServices& s)
{
    if (!u.pending(Fill::GodBtVaz))
        return;
    // Outside these years the fill is closed without reading a table, so it is not tried again in
    // a later year.
    if (s.CurGod < 2005 || s.CurGod > 2008) {
        u.done(Fill::GodBtVaz);
        return;
    }
    auto annual = u.rows("zDodGod");
    if (!annual)
        return;
    using Key = std::tuple<std::string, int, int, int>; // Egn, insured kind, year, month
    // One key can stand for several annual rows, for example the same person and month in two
    // units; each of them later receives the same amount.
    std::map<Key, std::vector<std::uint32_t>> rowsByKey;
    std::set<int> years;
    for (const data::Row& r : *annual) {
        const int year = static_cast<int>(valOf(textOf(r.record, "zaGod")));
        // Only years that occur in the annual rows have their institute file looked up.
        if (year >= 2005 && year <= 2008)
            years.insert(year);
        rowsByKey[{std::string(rtrim(textOf(r.record, "Egn"))), static_cast<int>(valOf(textOf(r.record, "VidOsig"))),
                   year, static_cast<int>(valOf(textOf(r.record, "zaMes")))}]
            .push_back(r.recno);
    }
    bool ok = true;
    for (const int year : years) {
        auto progress = u.zformc.prompter().progress(std::string(ProgressInsuredIncome) + std::to_string(year) +
                                                     std::string(ProgressInsuredIncomeEnd));
        progress->setValue(0);
        // A year without the institute's file is passed over and does not keep the fill pending.
        const auto file = paths::findFile(u.firm, "Ro" + std::to_string(year) + "\\employed.dbf");
        if (!file)
            continue;
        std::map<Key, double> largest;
        {
            auto t = dbf::Table::open(*file, readOnlyOpen());
            for (const data::Row& r : data::readRows(t)) {
                const Key k{std::string(rtrim(textOf(r.record, "Egn"))), static_cast<int>(numberOf(r.record, "wId")),
                            static_cast<int>(numberOf(r.record, "God")), static_cast<int>(numberOf(r.record, "Mes"))};
                const double v = numberOf(r.record, "BtVaz");
                // When a person, kind and month occur more than once, the largest amount counts:
                // 400 and then 520 gives 520, and so does the reverse order.
                auto [it, added] = largest.try_emplace(k, v);
                if (!added)
                    it->second = std::max(it->second, v);
            }
        }
        try {
            auto t = data::openTable(u.firm, "zDodGod");
            std::size_t n = 0;
            for (const auto& [key, value] : largest) {
                // Institute rows without an annual row of the same key are passed over; no annual
                // row is created for them.
                if (auto it = rowsByKey.find(key); it != rowsByKey.end())
                    for (std::uint32_t recno : it->second)
                        data::replaceFields(t, recno, {{"BtVaz", data::Value(value)}});
                progress->setValue(100.0 * static_cast<double>(++n) / static_cast<double>(largest.size()));
            }
        } catch (const std::exception& e) {
            u.failed("zDodGod", e);
            // The remaining years are still worked through, but the fill stays pending. The repeat
            // is harmless to rows already written, since BtVaz is set and not added to.
            ok = false;
        }
    }
    if (ok)
        u.done(Fill::GodBtVaz);
}

// --- 28 ---------------------------------------------------------------------

void leaveRegister(Upgrade& u, const UpgradeServices& s)
{
    // The table has to exist before its structure is planned below; CreatOtp is an optional
    // service and may be unset.
    if (!u.exists("NachOtp") && s.CreatOtp)
        s.CreatOtp();
    auto plan = u.plan("NachOtp", [](std::vector<FieldDef>& f) {
        Upgrade::addMissing(f, {defField("NachOtp", "zParent")});
    });
    // The unit fill is passed along only when the plan really added zParent, so a register that
    // already had the column does not have its units filled anew on that account.
    if (!plan || !u.apply("NachOtp", *plan, plan->added.empty() ? std::vector<std::string_view>{}
                                                                  : std::vector<std::string_view>{Fill::OtpUnit}))
        return;
    if (!u.pending(Fill::OtpUnit))
        return;

    // Per person, the units and insured kinds of the employments, else of
    // the annual rows, in table order.
    using Units = std::vector<std::pair<std::string, std::string>>;
    std::unordered_map<std::string, Units> employed, annual;
    auto person = u.rows("zPerson");
    auto register_ = u.rows("zDodGod");
    if (!person || !register_)
        return;
    // Insertion order matters: unitOf takes the first entry as its start and lets later ones
    // replace it.
    for (const data::Row& r : *person)
        employed[std::string(rtrim(textOf(r.record, "zpEgn")))].emplace_back(textOf(r.record, "zpParent"),
                                                                             textOf(r.record, "zpVidOsig"));
    for (const data::Row& r : *register_)
        annual[std::string(rtrim(textOf(r.record, "Egn")))].emplace_back(textOf(r.record, "Zveno"),
                                                                         textOf(r.record, "VidOsig"));
    // Finds the unit for a person's leave rows. The annual rows are consulted only when the person
    // has no employment. A single entry is taken whatever its kind. With several, the last one
    // whose kind is not 14 or 27 wins: units A (14), B (01), C (02) give C, while A (14), B (27)
    // give A, the first.
    auto unitOf = [&](const std::string& egn) -> std::optional<std::string> {
        const Units* units = nullptr;
        if (auto it = employed.find(egn); it != employed.end())
            units = &it->second;
        else if (auto it2 = annual.find(egn); it2 != annual.end())
            units = &it2->second;
        if (!units || units->empty())
            return std::nullopt;
        std::string unit = units->front().first;
        if (units->size() > 1)
            for (const auto& [key, kind] : *units)
                if (!kindIn(kind, {"14", "27"}))
                    unit = key;
        return unit;
    };
    // A row whose person has no employment and no annual row keeps an
    // empty unit: no unit of somebody else is taken for it.
    if (u.update("NachOtp", [&](const data::Record& r) -> data::Changes {
            if (auto unit = unitOf(std::string(rtrim(textOf(r, "Egn")))))
                return {{"zParent", data::Value(*unit)}};
            return {};
        }))
        u.done(Fill::OtpUnit);
}

// --- 29 ---------------------------------------------------------------------

class LeaveItems {
public:
    // Indexes the services by trimmed code and works out the current month's limits. The maps hold
    // pointers into s.accrualKinds and s.fields, so the services must outlive this object and
    // those lists must not change meanwhile. With a repeated code the first entry stays.
    LeaveItems(Upgrade& u, const UpgradeServices& s)
        : m_u(u)
        , m_s(s)
        , m_calendars(calendar::readCalendars(u.firm))
    {
        const std::string gp = s.TablS ? s.TablS("GP") : std::string();
        const std::string mg = s.TablS ? s.TablS("MG") : std::string();
        for (const UpgradeServices::Kind& k : s.accrualKinds) {
            const std::string code(rtrim(k.Kod));
            m_kinds.emplace(code, &k);
            // A kind counts as leave when its Vid is in either code list; the set keeps the kind's
            // own code, which is what the employments carry.
            if (inCodeList(gp, k.Vid) || inCodeList(mg, k.Vid))
                m_leave.insert(code);
        }
        for (const UpgradeServices::Field& f : s.fields)
            m_fields.emplace(std::string(rtrim(f.Kod)), &f);
        // CurMes must be 1 to 12, as the dates are dereferenced without a test.
        m_begin = *Date::fromYmd(s.CurGod, static_cast<unsigned>(s.CurMes), 1);
        // The month's last day is the day before the next month's first: for February 2024, 1
        // March less one day is 29 February. December has to step into the next year.
        const auto next = s.CurMes == 12 ? *Date::fromYmd(s.CurGod + 1, 1, 1)
                                         : *Date::fromYmd(s.CurGod, static_cast<unsigned>(s.CurMes + 1), 1);
        m_end = next.addDays(-1);
    }

    // Rewrites every employment's leave items; true when the run is complete.
    // An employment whose items cannot be walked yet (no calendar row of the
    // month, a kind missing) is not noted: the next start tries it again.
    bool run()
    {
        // The persons may not have been built yet in this start; without them the run reports
        // itself incomplete and notes nothing.
        if (!m_u.zformc.wzPerson && m_s.rebuildPersons)
            m_s.rebuildPersons();
        if (!m_u.zformc.wzPerson)
            return false;
        // The note lists the employments finished by earlier runs. Their strings already hold the
        // inserted fields and would be misread if walked again.
        std::set<std::string> doneKeys = split(m_u.note(Fill::LeaveItemsDone));
        bool complete = true;
        for (const data::Record& row : *m_u.zformc.wzPerson) {
            const std::string key = std::string(rtrim(textOf(row, "zpEgn"))) + "/" +
                                    std::string(rtrim(textOf(row, "zpParent")));
            // Employments without a leave item are skipped without being noted; they do not make
            // the run incomplete.
            if (doneKeys.count(key) || !holdsLeave(row))
                continue;
            const auto accruals = rewrite(row);
            if (!accruals) {
                complete = false;
                continue;
            }
            const std::string egn(rtrim(textOf(row, "zpEgn")));
            const std::string unit(rtrim(textOf(row, "zpParent")));
            // Both person and unit are compared, since one person can have several employments,
            // each with its own items.
            const bool written = m_u.update("zMesIzm", [&](const data::Record& m) -> data::Changes {
                if (rtrim(textOf(m, "zmEgn")) != egn || rtrim(textOf(m, "zmParent")) != unit)
                    return {};
                // The string is spread over two fields of 254 characters: one of 300 is stored as
                // 254 and 46. A short one empties the second field, which clears what stood there.
                return {{"PeraDatN", data::Value(text::substr(*accruals, 0, 254))},
                        {"PeraDtN1", data::Value(text::substr(*accruals, 254))}};
            });
            // A failed write ends the whole run, and this employment stays out of the note, so the
            // next start takes it up again.
            if (!written)
                return false;
            // Noted at once, so an interrupted run never rewrites an item twice.
            doneKeys.insert(key);
            m_u.setNote(Fill::LeaveItemsDone, join(doneKeys));
        }
        return complete;
    }

private:
    // Empty pieces are dropped and the last separator may be missing: "a;b;;" and "a;b" both give
    // a and b.
    static std::set<std::string> split(const std::string& s)
    {
        std::set<std::string> out;
        std::size_t at = 0;
        while (at < s.size()) {
            const std::size_t end = std::min(s.find(';', at), s.size());
            if (end > at)
                out.insert(s.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    static std::string join(const std::set<std::string>& keys)
    {
        std::string out;
        for (const std::string& k : keys)
            out += k + ";";
        return out;
    }

    // The codes stand side by side in threes, and Broj_N says how many count: 2 with "001014"
    // gives "001" and "014". The order is that of the items in the data string, which rewrite()
    // relies on.
    std::vector<std::string> accrualCodes(const data::Record& row) const
    {
        const int count = static_cast<int>(numberOf(row, "Broj_N"));
        const std::string codes = textOf(row, "VhodPera");
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(text::substr(codes, static_cast<std::size_t>(i) * 3, 3));
        return out;
    }

    bool holdsLeave(const data::Record& row) const
    {
        for (const std::string& c : accrualCodes(row))
            if (m_leave.count(std::string(rtrim(c))))
                return true;
        return false;
    }

    // Takes the first calendar row of that year, month and calendar kind. No row gives nothing
    // instead of 0, so callers can choose their own fallback.
    std::optional<int> workingDays(int year, int month, std::string_view kind) const
    {
        const std::string god = std::to_string(year);
        const std::string mes = calendar::monthText(month);
        for (const calendar::CalendarRow& c : m_calendars)
            if (rtrim(c.God) == god && c.Mes == mes && rtrim(c.Kod) == rtrim(kind))
                return c.RabDni;
        return std::nullopt;
    }

    // A base of no days gives 0 instead of a division by zero.
    static double ratio(double value, double times, double by)
    {
        return by == 0 ? 0 : value * times / by;
    }

    // The accrual half of the item data string with the fields '058' and
    // '059' of every leave item put in and its average '011' brought to the
    // base month; nothing when the string cannot be walked (left unchanged).
    std::optional<std::string> rewrite(const data::Record& row) const
    {
        const std::string kal = textOf(row, "zpKod_Kal");
        const auto current = workingDays(m_s.CurGod, m_s.CurMes, kal);
        if (!current)
            return std::nullopt; // no calendar of the month to base the days on
        // monthDays and baseDays live outside the loop over the items, so a value set by one leave
        // item is still in force for the next; only `start` begins anew with each item.
        double monthDays = *current;
        const double gOtpRabD = numberOf(row, "GOtpRabD");
        double baseDays = gOtpRabD;
        // The two stored fields are walked as one string, because an item may lie across the
        // border between them.
        const std::string in = textOf(row, "PeraDatN") + textOf(row, "PeraDtN1");
        std::size_t at = 0;
        std::string out;
        for (const std::string& rawCode : accrualCodes(row)) {
            const std::string code(rtrim(rawCode));
            const auto kind = m_kinds.find(code);
            // Without the kind its field widths are unknown and the position of every later item
            // would be lost, so the whole employment is given up.
            if (kind == m_kinds.end())
                return std::nullopt;
            const bool leave = m_leave.count(code) > 0;
            const std::string vhd(rtrim(kind->second->Vhd));
            std::optional<Date> start;
            // Vhd lists the item's field codes in threes, in the order of their data; an
            // incomplete code at the end is ignored.
            for (std::size_t f = 0; f + 3 <= vhd.size(); f += 3) {
                const std::string fcode = vhd.substr(f, 3);
                const auto field = m_fields.find(fcode);
                // A field that is unknown or not stored takes no room in the string, so `at` does
                // not move.
                if (field == m_fields.end() || !field->second->stored)
                    continue;
                const auto width = static_cast<std::size_t>(std::max(0, field->second->Cln));
                // These two fields are new to the string: they are written without reading from
                // `in` or moving `at`. They take baseDays as it stands here, so a start date
                // counts for them only if its field comes earlier in Vhd.
                if (leave && (fcode == "058" || fcode == "059")) {
                    out += text::padLeft(std::to_string(static_cast<long long>(baseDays)), width);
                    continue;
                }
                // Padding restores blanks missing at the end of the input, so each output field
                // keeps its full width.
                const std::string piece = text::padRight(text::substr(in, at, width), width);
                at += width;
                if (leave && fcode == "006") {
                    const auto date = Date::fromDtos(piece);
                    if (date && !date->isEmpty()) {
                        if (*date <= m_end) {
                            // The base is the month before the leave began: a start on 10 January
                            // 2024 looks up December 2023, one in May looks up April. If that
                            // month has no calendar row, monthDays is used instead. A start after
                            // the current month leaves baseDays alone.
                            const int y = date->month() == 1 ? date->year() - 1 : date->year();
                            const int m = date->month() == 1 ? 12 : static_cast<int>(date->month()) - 1;
                            baseDays = workingDays(y, m, kal).value_or(static_cast<int>(monthDays));
                        }
                        start = *date;
                    }
                    out += piece;
                } else if (leave && fcode == "011") {
                    double value = roundHalfAway(valOf(piece), 6);
                    const std::string vid(rtrim(kind->second->Vid));
                    // For these two kinds the start date is overruled by the second day of the
                    // current month, so they always take the first branch below.
                    if (vid == "014" || vid == "024")
                        start = m_begin.addDays(1);
                    // Leave begun in the current month is scaled by the month's days over
                    // GOtpRabD: 50 with 22 and 20 days becomes 55.
                    if (start && *start >= m_begin && *start <= m_end) {
                        value = roundHalfAway(ratio(value, monthDays, gOtpRabD), 6);
                    } else if (start && *start < m_begin && value != 0) {
                        // Earlier leave is scaled by the days of its own starting month over
                        // baseDays: 42 with 20 and 21 days becomes 40. A start after the current
                        // month, or no start at all, leaves the average as it was.
                        monthDays = workingDays(start->year(), static_cast<int>(start->month()), kal)
                                        .value_or(static_cast<int>(baseDays));
                        value = roundHalfAway(ratio(value, monthDays, baseDays), 6);
                    }
                    const auto written = formatFixed(value, static_cast<int>(width), 6);
                    // An average that cannot be written in its field gives up the employment, so
                    // its stored items stay unchanged.
                    if (!written)
                        return std::nullopt;
                    out += *written;
                } else {
                    out += piece;
                }
            }
        }
        // The inserted fields lengthen the string; more than 508 characters would not fit the two
        // fields and the end would be lost.
        if (text::width(out) > 2 * 254)
            return std::nullopt;
        return out;
    }

    Upgrade& m_u;
    const UpgradeServices& m_s;
    std::vector<calendar::CalendarRow> m_calendars;
    std::unordered_map<std::string, const UpgradeServices::Kind*> m_kinds;
    std::unordered_map<std::string, const UpgradeServices::Field*> m_fields;
    std::set<std::string> m_leave;
    Date m_begin, m_end;
};

void leaveItems(Upgrade& u, const UpgradeServices& s)
{
    // Both switches must be on; otherwise neither the stamp nor the note is touched.
    if (!s.NewOtp || !s.Upd_Otp)
        return;
    LeaveItems items(u, s);
    if (!items.run())
        return;
    // Year and month make six characters, the month brought to two places. The stamp is written
    // only after a complete run, so an employment left over keeps the step open for the next
    // start.
    const std::string stamp = std::to_string(s.CurGod) + text::padLeft(std::to_string(s.CurMes), 2);
    if (!u.update("zCnfg", [&](const data::Record&) -> data::Changes { return {{"c_N_Otp", data::Value(stamp)}}; }))
        return;
    u.done(Fill::LeaveItemsDone);
    // The persons in memory still hold the items from before the rewrite.
    if (s.rebuildPersons)
        s.rebuildPersons();
}

// --- 30, 31 -----------------------------------------------------------------

void unpaidLeave(Upgrade& u, const UpgradeServices& s)
{
    // The monthly column leads this step: when it awaits no fill, the two other marks are closed
    // with it and no row is changed.
    if (!u.pending(Fill::MesRNpOtp)) {
        u.done(Fill::GodRNpOtp); // the annual column alone takes no fill
        u.done(Fill::MesINpOtpNew);
        return;
    }
    if (!u.update("zMesIzm", [](const data::Record&) -> data::Changes { return {{"RNpOtp", data::Value(30)}}; }))
        return;
    const std::initializer_list<std::string_view> Kinds = {"01", "02", "03", "04", "08", "10", "11", "28"};
    if (u.pending(Fill::GodRNpOtp)) {
        if (!u.update("zDodGod", [&](const data::Record& r) -> data::Changes {
                if (!kindIn(textOf(r, "VidOsig"), Kinds))
                    return {};
                return {{"RNpOtp", data::Value(30)}};
            }))
            return;
        // Closed on its own, so a failure further down does not make the next start fill the
        // annual rows again.
        u.done(Fill::GodRNpOtp);
    }

    // The accrual kinds by own code, compared without trailing blanks.
    class UpgradeKinds final : public calendar::AccrualKinds {
    public:
        // Takes copies of the kinds under their trimmed codes, while the code inside each copy
        // keeps its blanks.
        explicit UpgradeKinds(const std::vector<UpgradeServices::Kind>& kinds)
        {
            for (const UpgradeServices::Kind& k : kinds)
                m_kinds.emplace(std::string(rtrim(k.Kod)), calendar::AccrualKind{k.Kod, k.Vid, k.Vhd, "", k.Ots});
        }
        // An unknown code gives null; a found pointer is valid as long as this object lives.
        const calendar::AccrualKind* find(std::string_view code) const override
        {
            auto it = m_kinds.find(std::string(rtrim(code)));
            return it == m_kinds.end() ? nullptr : &it->second;
        }

    private:
        std::unordered_map<std::string, calendar::AccrualKind> m_kinds;
    } kinds(s.accrualKinds);
    auto annual = u.rows("zDodGod");
    if (!annual)
        return;
    std::map<std::pair<std::string, std::string>, double> days; // (Egn, unit) → days of unpaid leave
    for (const data::Row& r : *annual) {
        // Only earlier months of the current year count: with CurMes 4 these are months 1 to 3,
        // and in January none, so `days` stays empty.
        if (valOf(textOf(r.record, "zaGod")) != s.CurGod || valOf(textOf(r.record, "zaMes")) >= s.CurMes ||
            !kindIn(textOf(r.record, "VidOsig"), Kinds))
            continue;
        // The days of the item codes 030 and 031 are added up for one annual row; the rows of a
        // person and unit then run together, so 5 and 3 days give 8.
        const double d = calendar::fSumPerDn(
            calendar::decodeAnnualItems(calendar::annualRecordOf(r.record), kinds), "030,031,");
        if (d != 0)
            days[{std::string(rtrim(textOf(r.record, "Egn"))), std::string(rtrim(textOf(r.record, "Zveno")))}] += d;
    }
    // A counter added in this start is 0 before: it takes the days, so a
    // repeated fill gives the same result.
    const bool fresh = u.pending(Fill::MesINpOtpNew);
    // With no days found the monthly table is not touched. Otherwise 8 days found beside a counter
    // of 2 give 8 for a fresh counter and 10 for one that existed before.
    if (!days.empty() && !u.update("zMesIzm", [&](const data::Record& m) -> data::Changes {
            auto it = days.find({std::string(rtrim(textOf(m, "zmEgn"))), std::string(rtrim(textOf(m, "zmParent")))});
            if (it == days.end())
                return {};
            return {{"INpOtp", data::Value((fresh ? 0 : numberOf(m, "INpOtp")) + it->second)}};
        }, true))
        return;
    // The two marks are closed only after the counters are written. After a failure both stay
    // pending, and the next start writes the 30 again and still knows whether the counter is
    // fresh.
    u.done(Fill::MesRNpOtp);
    u.done(Fill::MesINpOtpNew);
    if (s.rebuildPersons)
        s.rebuildPersons();
}

} // namespace

// Runs the steps in a fixed order on one Upgrade object, which gathers their outcome for the
// report. Each step checks for itself whether it still has work, so a start with nothing pending
// passes through. The name given to step() is the table the work concerns.
UpgradeReport upgradeFills(ZFormc& zformc, const UpgradeServices& services)
{
    Upgrade u(zformc);
    step(u, "zDodGod", [&] { accidentPercent(u, services); });
    step(u, "zDodGod", [&] { teachersPercent(u, services); });
    step(u, "Employed", [&] { declaration1Kinds(u, services); });
    step(u, "zDodGod", [&] { guaranteedFundBase(u, services); });
    step(u, "NachOtp", [&] { leaveRegister(u, services); });
    step(u, "zMesIzm", [&] { leaveItems(u, services); });
    step(u, "Honorar", [&] {
        // Created only when missing, so existing contracts are not overwritten.
        if (!u.exists(annual::HonorarTable))
            annual::CreateHon(u.firm);
    });
    step(u, "zMesIzm", [&] { unpaidLeave(u, services); });
    // A firm made before the firms carried their rates table gets it, so a
    // hire takes the insured kind's rates and default items.
    step(u, "DOO", [&] {
        // The year for the rates comes from the shared object; without it this step does nothing.
        if (zformc.oOb)
            provideDoo(templateFolderOf(zformc), u.firm, zformc.oOb->CurGod);
    });
    return u.finish();
}

} // namespace kb::frame
