/*
 * Closes a firm's payroll month and opens the next one. closeMonth runs one Closing: it refuses or
 * asks first, takes a backup, writes the new calendars, then takes the person rows one by one
 * through snapshot, roll-forward in the shared oSm, save and follow-up writes. The firm-wide steps
 * come after that, ending with the period in zCnfg, the clean-up and the upgrade. Throughout, the
 * closed month's dates are read from oOb and the new month from m_g and m_m. The backup is
 * finished only when the last step has returned.
 */
#include "monthcycle/month_close.h"

#include "monthcycle/calendar_limits.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <unordered_map>
#include <stdexcept>

#include "calendar/kalen.h"
#include "calendar/law_holidays.h"
#include "calendar/nach_otp.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/agency_layouts.h"
#include "frame/contribution_profile.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zformc_binding.h"
#include "frame/multi_firm.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/archive.h"
#include "monthcycle/carry_over.h"
#include "monthcycle/close_recovery.h"
#include "monthcycle/euro_crossing.h"
#include "monthcycle/used_table.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "personnel/person_form.h"
#include "personnel/uved62_agreement.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using data::Value;
using frame::Answer;
using frame::Icon;

namespace {

// The closing's own boxes (another user, advance mode, the confirmation, the
// end) have the title without the exclamation mark.
constexpr std::string_view TitleClosing = "ВНИМАНИЕ";

// Right-aligned and padded with blanks: str(3, 2) gives " 3". The calendar and period keys are
// built from this form, so month 3 of 2024 is "2024" followed by " 3". A number wider than `width`
// is not cut.
std::string str(int v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*d", width, v);
    return buf;
}

// The zero-padded form for file names: month 3 gives "03", where str would give " 3".
std::string two(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Takes numbers and numeric text alike, as the tables hold years and months in either type.
// Fractions are cut, not rounded (2.9 gives 2), and null, blank or non-numeric text gives 0.
int num(const Value& v)
{
    if (v.type() == data::ValueType::Number)
        return static_cast<int>(v.asNumber());
    if (v.type() == data::ValueType::Text)
        return std::atoi(std::string(text::trim(v.asText())).c_str());
    return 0;
}

// Trimmed, so padded table fields compare equal to plain codes; any value that is not text becomes
// the empty string.
std::string txt(const Value& v)
{
    return v.type() == data::ValueType::Text ? std::string(text::trim(v.asText())) : std::string();
}

// A file of the folder whose name begins with `prefix` and ends with one of
// the extensions (all without regard to case).
bool anyFile(const fs::path& folder, std::string_view prefix, std::initializer_list<std::string_view> extensions)
{
    std::error_code ec;
    // A folder that is missing or cannot be examined counts as one without a match.
    if (!fs::is_directory(folder, ec))
        return false;
    const std::string up = text::toUpper(prefix);
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file())
            continue;
        const std::string name = text::toUpper(e.path().filename().string());
        if (name.rfind(up, 0) != 0)
            continue;
        // An empty extension list means that the prefix alone decides; the NAP folder test in
        // warnings relies on this.
        if (extensions.size() == 0)
            return true;
        for (std::string_view ext : extensions)
            if (text::toUpper(e.path().extension().string()) == text::toUpper(ext))
                return true;
    }
    return false;
}

// Date of a row's field; the empty date for anything else.
Date dateOf(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isDate() ? r.get(field).asDate() : Date();
}

// A missing column, a null or a text gives 0. Unlike num, it does not read digits out of text.
double numberOf(const data::Record& r, std::string_view field)
{
    return r.has(field) && r.get(field).isNumber() ? r.get(field).asNumber() : 0.0;
}

// A ratio whose divisor is 0 counts as 0: nothing infinite or NaN is stored.
double ratio(double a, double b)
{
    return b == 0 ? 0.0 : a / b;
}

// The newest month in front of a six-month history of `width` characters a month.
std::string pushHistory(const std::string& value, const std::string& history, std::size_t width)
{
    // The oldest month falls off the end: with width 11 a full history has 66 characters, the new
    // month makes it 77 and the cut brings it back to 66. `value` must be exactly `width`
    // characters long, or the older months shift out of their columns.
    std::string h = value + history;
    if (h.size() > width * 6)
        h.resize(width * 6);
    return h;
}

// One month's cell of the amount histories: 1234.5 becomes "1234.50" with four blanks in front.
// The value has to stay below 100000000 to fit the 11 characters.
std::string amount11(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11.2f", roundHalfAway(v, 2));
    return buf;
}

// One month's cell of the day histories, rounded to whole days: 7.5 becomes " 8". It holds values
// from -9 to 99.
std::string days2(double v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d", static_cast<int>(roundHalfAway(v, 0)));
    return buf;
}

// Re-hired in the same or the next month after leaving (Nap_Post_2).
bool Nap_Post_2(const Date& hire, const Date& leaving)
{
    // The hiring must be strictly later than the leaving, so equal dates are no re-hire.
    if (hire.isEmpty() || leaving.isEmpty() || !(hire > leaving))
        return false;
    // Months on one continuous count, so the turn of the year needs no case of its own: left in
    // 12.2023 is 24288, hired in 01.2024 is 24289, one month apart.
    const int h = hire.year() * 12 + static_cast<int>(hire.month());
    const int l = leaving.year() * 12 + static_cast<int>(leaving.month());
    return h == l || h == l + 1;
}

// The live rows' values of the named fields only, the others not read.
template <class Fn>
void eachLiveRow(dbf::Table& t, std::initializer_list<std::string_view> names, Fn fn)
{
    // The names are turned into positions once per table. The callback gets the values in the
    // order of `names`, whatever the table's own order is.
    const data::FieldsPtr fields = data::fieldsOf(t);
    std::vector<int> at;
    for (std::string_view name : names)
        at.push_back(static_cast<int>(fields->indexOf(name)));
    t.forEachLive(at, fn);
}

// Restores the toolbar on every path out.
struct ToolbarGuard {
    CloseHost& host;
    explicit ToolbarGuard(CloseHost& h) : host(h) { host.setToolbar(false); }
    ~ToolbarGuard() { host.setToolbar(true); }
};

// The closed month's snapshot rows: each employment's row of the person
// cursor as it stood before its roll-forward (the pay fields aside), with the
// closed month; written many at a time.
class SnapshotRows {
public:
    // Works out once which person field feeds which snapshot field, so that add copies by position
    // only. A field the table does not know ends the closing here, before any row is added.
    SnapshotRows(dbf::Table& table, const data::Fields& person, int god, int mes)
        : m_table(table), m_fields(data::fieldsOf(table)), m_blank(table.blankRecord()), m_god(god), m_mes(mes)
    {
        for (std::size_t f = 0; f < m_fields->size(); ++f) {
            const std::string& name = (*m_fields)[f].name;
            const int at = table.fieldIndex(name);
            if (at < 0)
                throw data::FieldError("Няма поле " + name + " в " + table.path().filename().string());
            m_at.push_back(static_cast<std::size_t>(at));
            const std::string up = text::toUpper(name);
            // God and Mes are left out because add sets them from the closing itself; the other
            // two stay as in the blank record.
            if (up == "GOD" || up == "MES" || up == "REALZAPL" || up == "ZMBANKA")
                continue;
            // A snapshot field the person cursor lacks is not an error; it keeps the blank
            // record's value.
            if (const auto p = person.find(name))
                m_taken.emplace_back(f, *p);
        }
        m_godAt = m_fields->indexOf("God");
        m_mesAt = m_fields->indexOf("Mes");
    }

    // Copies the person's values at once, so the row may be rolled forward afterwards. The rows
    // wait in memory until a batch is full.
    void add(const data::Record& person)
    {
        data::Record r(m_fields);
        for (const auto& [f, p] : m_taken)
            r.set(f, person.at(p));
        r.set(m_godAt, Value(double(m_god)));
        r.set(m_mesAt, Value(double(m_mes)));
        // Starts from the table's blank record and overwrites only what is not null, so a null
        // leaves the field's blank value in place.
        std::vector<Scalar>& values = m_rows.emplace_back(m_blank);
        for (std::size_t i = 0; i < r.size(); ++i)
            if (!r.at(i).isNull())
                values[m_at[i]] = r.at(i).scalar();
        // Only full batches are written here. With 1200 persons two batches of 500 go out from
        // add, and the last 200 need the caller's own write() after the loop.
        if (m_rows.size() == Batch)
            write();
    }

    void write()
    {
        m_table.appendMany(m_rows);
        m_rows.clear();
    }

private:
    static constexpr std::size_t Batch = 500;
    // A reference, so the table has to be declared before this object and outlive it.
    dbf::Table& m_table;
    data::FieldsPtr m_fields;
    std::vector<Scalar> m_blank;
    int m_god, m_mes;
    std::vector<std::size_t> m_at;                           // the table's field of each of the row's
    std::vector<std::pair<std::size_t, std::size_t>> m_taken; // the snapshot's field, the person's
    std::size_t m_godAt = 0, m_mesAt = 0;
    std::vector<std::vector<Scalar>> m_rows;
};

// One closing of one month: built, run once and dropped. What concerns a single employment lives
// in Roll; what its roll-forward leaves for the writes after the save lives in members, because
// store.save lies between the two. The open tables, their row maps and the kind lists are kept for
// the whole loop over the persons.
class Closing {
public:
    // `options` is held by reference and has to outlive run(). The chosen I/O also goes into the
    // table options, so table writes and plain file copies pass through the same store.
    Closing(frame::ZFormc& z, CloseHost& host, const CloseOptions& options)
        : m_z(z), m_host(host), m_options(options), m_io(options.io ? options.io : dbf::posixIo())
    {
        m_folder = z.firmFolder;
        m_tableOptions.io = m_io;
    }

    CloseResult run();

private:
    bool checks();
    std::string warnings();
    void minima();
    void calendars();
    void snapshotAndRoll();
    // The employment's month rolled into oSm; false when the employment is
    // removed instead.
    bool rollForward(std::size_t row);
    // What the steps of one employment's roll-forward share.
    struct Roll {
        // Refers to the person's row and to the window's oSm rather than copying them: changes
        // made through `sm` are what store.save later writes, and the person cursor must not be
        // reloaded while a Roll is in use.
        Roll(const data::Record& p, payroll::ObstSum& s) : person(p), sm(s) {}
        const data::Record& person;
        payroll::ObstSum& sm;
        std::string egn, parent, vidOsig;
        Date hire, nap;
        Date first, last; // the new month's
        bool newYear = false;
        // The closed month's, once its totals are made.
        double W = 0, rabVrem = 0, i27 = 0;
        std::string gp, mg;    // the paid and the minimum leave kinds
        bool register_ = false; // the leave register exists
        bool registered = false; // the employment's rows go into it
        // The closing statements' and the formulas' host, set by the carry-over.
        frame::ExpressionHost* expressions = nullptr;
        // Filled by carryItems and dereferenced by newYearLeaveRights, so these two must keep
        // their order.
        std::optional<expr::Environment> env;
        // dn and st read the lists of oSm as they are at the moment of the call; an index past the
        // end counts as 0.
        double dn(std::size_t i) const { return i < sm.aNoiDn.size() ? sm.aNoiDn[i] : 0.0; }
        double st(std::size_t i) const { return i < sm.aNoiSt.size() ? sm.aNoiSt[i] : 0.0; }
    };
    Roll startRoll(std::size_t row);
    void emptyNewMonth(Roll& r);
    void closedMonthTotals(Roll& r);
    calendar::RegisterPercents registerPercents(const Roll& r);
    calendar::NachOtpRow registerRow(const Roll& r, std::string god, double due, double used, double amount);
    void useLeave(Roll& r);
    void pushSickLeaveBase(Roll& r);
    void recomputeOverNewCalendar(Roll& r);
    template <class Rek>
    std::vector<CarryKind> carryKinds(const Roll& r, const Rek& rek, bool accrual);
    void carryItems(Roll& r);
    void mapNewMonthDays(Roll& r);
    void countService(Roll& r);
    void newYearLeaveRights(Roll& r);
    void addYearTaxableIncome(Roll& r);
    void leavingInClosedMonth(Roll& r);
    void afterSave(std::size_t row);
    void removeEmployment(const std::string& egn, const std::string& parent);
    Service kadriService(const std::string& egn);
    void newPeriod();
    dbf::Table open(std::string_view name) { return data::openTable(m_folder, name, m_tableOptions); }

    frame::ZFormc& m_z;
    CloseHost& m_host;
    const CloseOptions& m_options;
    std::shared_ptr<dbf::Io> m_io;
    dbf::OpenOptions m_tableOptions;
    fs::path m_folder;
    // The closed month, taken from oOb at the start of run.
    int m_curGod = 0, m_curMes = 0;
    // The month being opened, set in run once the refusals are past.
    int m_g = 0, m_m = 0;
    // Read before any calendar is rewritten and stored by newPeriod as c_MM.
    double m_workingDaysAtStart = 0;
    // What the employment's roll-forward leaves for the writes after its save.
    bool m_insured = true;
    bool m_leftEmpty = false; // a leaver's empty new month: no children count
    // Set for a re-hired leaver; afterSave then blanks the leaving date in zPerson.
    bool m_clearLeaving = false;
    // The employment's empty month is saved first and its rows are deleted by afterSave.
    bool m_remove = false;
    std::optional<Service> m_stag, m_spec; // the service counted this month
    std::set<std::string> m_served;        // personal numbers counted (before 2009)
    calendar::KindList m_dayMapKinds;
    bool m_leaveRegister = false; // NachOtp is there
    // The carry-over's kinds of oN and oU, made at the first employment's
    // carry-over; the closing changes no kind.
    std::optional<std::pair<std::vector<CarryKind>, std::vector<CarryKind>>> m_carryKinds;
    bool m_upgraded = false;
    // zMesIzm and zPerson open for the roll-forward, their rows by employment
    // (personal number + unit key), read once.
    struct Keyed {
        std::optional<dbf::Table> table;
        std::unordered_map<std::string, std::uint32_t> rows;
    };
    Keyed m_month, m_person;
    // zKadri's rows by personal number, read once.
    struct Persons {
        std::optional<dbf::Table> table;
        std::unordered_map<std::string, std::vector<std::uint32_t>> rows;
    } m_kadri;
    void keyed(Keyed& k, std::string_view table, std::string_view egn, std::string_view parent);
    void childData();
    void cleanUp();
    void pack(std::string_view table);
    void upgrade();
};

// Each Refused or Declined return lies before the backup and the first write step. Past that point
// the closing either runs to its end or leaves by an exception, in which case backup.finish() is
// not reached.
CloseResult Closing::run()
{
    ToolbarGuard toolbar(m_host);
    frame::Prompter& prompter = m_z.prompter();
    frame::ZPbl& ob = *m_z.oOb;
    m_curGod = ob.CurGod;
    m_curMes = ob.CurMes;

    // Another user: the firm lock taken alone and the key table's exclusive test.
    const bool alone = !m_z.firmLock || m_z.firmLock->tryExclusive();
    // The table test runs only when the lock was obtained. Without a firm lock object `alone` is
    // true and the test on zFondove decides by itself.
    if (!alone || Used_Table(m_folder, "zFondove")) {
        // The guard that gives the lock back is made further down, so this early exit has to do it
        // by hand.
        if (alone && m_z.firmLock)
            m_z.firmLock->toShared();
        prompter.message(MsgCloseOtherUser, Icon::Stop, TitleClosing);
        m_host.reopenFirm();
        return CloseResult::Refused;
    }
    // From here on each way out, exceptions included, turns the exclusive lock back into a shared
    // one. Locals are destroyed in reverse order, so the backup object goes before the lock is
    // shared again and the toolbar comes back last.
    struct Shared {
        frame::ZFormc& z;
        ~Shared()
        {
            if (z.firmLock)
                z.firmLock->toShared();
        }
    } shared{m_z};

    if (m_z.oSm && m_z.oSm->SprAvans) {
        prompter.message(MsgCloseAdvanceMode, Icon::Stop, TitleClosing);
        return CloseResult::Refused;
    }
    // The day after the closed month's last day gives the new period with the year already turned:
    // 31.12.2024 leads to 2025 and 1.
    const Date next = ob.EndDat.addDays(1);
    m_g = next.year();
    m_m = static_cast<int>(next.month());

    // The year and the two-digit month here are those of the month being opened: for January 2025
    // the mask ends in "_202501-". A missing ARXIVY folder or no matching file skips the question.
    const std::string mask = "VL_F" + firmNumber(m_folder) + "_" + str(m_g, 4) + two(m_m) + "-";
    if (const auto arxivy = paths::findFile(m_folder, "ARXIVY"))
        if (anyFile(*arxivy, mask, {".ZIP", ".ARJ"}) &&
            prompter.ask(MsgCloseArchiveExists, Answer::No, Icon::Exclamation, TitleCloseArchiveExists) != Answer::Yes)
            return CloseResult::Declined;

    // Warnings never block the closing; they stand in front of the question in the same box. Any
    // answer other than Yes declines.
    if (prompter.ask(warnings() + std::string(MsgCloseConfirm), Answer::No, Icon::Question, TitleClosing) !=
        Answer::Yes)
        return CloseResult::Declined;

    // c_MM: the closed month's working days of the system calendar '01' (0 without it).
    m_workingDaysAtStart = 0;
    // The key is year, blank-padded month and calendar code: "2024 301" for March 2024. It has to
    // be read now, because the roll-forward fills the same oKal with other months.
    if (m_z.oKal && m_z.oKal->FillKal(str(m_curGod, 4) + str(m_curMes, 2) + "01"))
        m_workingDaysAtStart = m_z.oKal->RabDni;
    // What the closing may create; a recovery removes any other new file as well.
    CloseBackup backup =
        CloseBackup::take(m_folder, m_curGod, m_curMes, {std::string(payroll::SnapshotTable) + ".DBF",
                                                         "NP" + str(m_g, 4) + ".DBF", "Kal2000.MEM"},
                          m_io);
    // The steps from here build on each other: calendars writes the zKalen rows over which the
    // roll-forward recomputes each month, and the euro conversion works on amounts that are
    // already carried.
    minima();
    calendars();
    snapshotAndRoll();
    childData();
    // Into the euro: the carried amounts of the new month, once.
    if (crossesIntoEuro(m_curGod, m_curMes, m_g, m_m))
        convertFirmToEuro(m_z, m_io);
    // The stored period moves on only after the rows of all employments and the child data stand
    // at the new month.
    newPeriod();
    cleanUp();
    upgrade();
    // Comes after the upgrade, so an exception in any of the steps above skips it.
    backup.finish();
    pruneCloseBackups(m_folder, m_curGod, m_curMes);

    // Mesec counts from 0, so month 1 is at index 0. Width 5 puts the blank between month and
    // year. The note on a missing upgrade is added only in January.
    prompter.message(std::string(MsgCloseDone) + ob.Mesec[static_cast<std::size_t>(m_m - 1)] + str(m_g, 5) + " г." +
                         (m_m == 1 && !m_upgraded ? std::string(MsgCloseNoUpgrade) : std::string()),
                     Icon::Information, TitleClosing);
    m_host.reopenFirm();
    return CloseResult::Closed;
}

// Collects one line for each thing not found, each ended by CR LF, so that the question can follow
// directly. The result is empty when nothing is missing.
std::string Closing::warnings()
{
    std::string out;
    const std::string crlf = "\r\n";
    frame::ZPbl& ob = *m_z.oOb;
    bool annual = false;
    if (data::tableExists(m_folder, "zDodGod")) {
        auto t = open("zDodGod");
        // Blank-padded month, then year: March 2024 is " 32024". Text fields are compared as
        // stored, without trimming, so they must carry the same padding; numeric ones are brought
        // to it by str.
        const std::string key = str(m_curMes, 2) + str(m_curGod, 4);
        for (const auto& row : data::readRows(t)) {
            const std::string mes = row.record.get("ZaMes").type() == data::ValueType::Text
                                        ? row.record.get("ZaMes").asText()
                                        : str(num(row.record.get("ZaMes")), 2);
            const std::string god = row.record.get("ZaGod").type() == data::ValueType::Text
                                        ? row.record.get("ZaGod").asText()
                                        : str(num(row.record.get("ZaGod")), 4);
            if (mes + god == key)
                annual = true;
        }
    }
    if (!annual)
        out += std::string(WarnNoAnnual) + crlf;
    if (m_curGod < 2009 && !text::trim(ob.NoiDir).empty()) {
        // A folder without the Employee table counts as not sent, the same as a table without a
        // row of the closed month.
        bool sent = false;
        const fs::path noi = paths::resolve(m_folder, ob.NoiDir);
        if (data::tableExists(noi, "Employee")) {
            auto t = data::openTable(noi, "Employee");
            for (const auto& row : data::readRows(t))
                if (num(row.record.get("God")) == m_curGod && num(row.record.get("Mes")) == m_curMes)
                    sent = true;
        }
        if (!sent)
            out += std::string(WarnNoNoi) + crlf;
    }
    if (m_curGod >= 2009) {
        // Here the month is zero-padded, so the name part for March 2024 reads "_202403_".
        const std::string prefix = "EMPL" + frame::d1FileSeries(m_curGod) + "_" + ob.Bulstat + "_" +
                                   str(m_curGod, 4) + two(m_curMes) + "_";
        const auto nap = paths::findFile(m_folder, "NAP");
        if (!nap || !anyFile(*nap, prefix, {}))
            out += std::string(WarnNoDecl1) + crlf;
    }
    return out;
}

// Works on the closed month's period. zKalen is let go again on return, before calendars opens it
// for the new month.
void Closing::minima()
{
    auto t = open("zKalen");
    writeCalendarLimits(t, *m_z.oOb, m_curGod, m_curMes);
}

// Makes sure the new year has a holiday table, proposes a digit per day from it, lets the host
// change the digits for each calendar kind and stores the result, then reloads oKal.
void Closing::calendars()
{
    const std::string np = "NP" + str(m_g, 4) + ".DBF";
    // A table already in the firm's folder is left alone, so days entered in it by the user
    // survive. In the months after January this is the usual case.
    if (!paths::findFile(m_folder, np)) {
        const fs::path tpl = frame::templateFolderOf(m_z);
        if (const auto source = paths::findFile(tpl, np)) {
            // Through the store's I/O, so a crash in between is seen by the recovery.
            m_io->copy(*source, m_folder / np);
        } else {
            // A year the program ships no table of: its holidays by the law;
            // the days a government decision moves are the user's to enter.
            calendar::writeLawHolidayTable(m_folder, m_g, m_io);
            m_z.prompter().message(calendar::lawTableMadeMessage(m_g), Icon::Information, frame::TitleAttention);
        }
    }
    // Looked up again, since the table may have been copied or made just now. If there is still
    // none, the empty path makes proposeDays go by weekends alone.
    const auto holidays = paths::findFile(m_folder, np);
    const std::string digits0 = proposeDays(m_g, m_m, holidays ? *holidays : fs::path());

    // Read into a list first, so zNomKal is no longer open while the host is asked about each
    // calendar.
    std::vector<std::pair<std::string, std::string>> kinds;
    {
        auto t = open("zNomKal");
        for (const auto& row : data::readRows(t))
            kinds.emplace_back(txt(row.record.get("znKod")), txt(row.record.get("znIme")));
    }
    auto cal = open("zKalen");
    for (const auto& [kod, name] : kinds) {
        CalendarProposal p{m_g, m_m, kod, name, digits0};
        std::string digits = m_host.nextCalendar(p);
        // The string must have one digit for each day of the month: 30 digits for a 31-day month
        // are discarded and the proposal is used.
        if (digits.size() != digits0.size())
            digits = digits0;
        // Only '1' counts as a working day; any other character the host returns is a day off in
        // this sum.
        int rab = 0;
        for (char c : digits)
            rab += c == '1';
        const data::Changes changes = {{"God", Value(str(m_g, 4))},
                                       {"Mes", Value(str(m_m, 2))},
                                       {"Kod", Value(kod)},
                                       {"Vid_Den", Value(digits)},
                                       {"RabDni", Value(double(rab))}};
        // The table is read again for each kind. Year and month are compared as numbers, so " 3"
        // and "3" match; of several matching rows the last one is taken.
        std::optional<std::uint32_t> recno;
        for (const auto& row : data::readRows(cal))
            if (num(row.record.get("God")) == m_g && num(row.record.get("Mes")) == m_m &&
                txt(row.record.get("Kod")) == kod)
                recno = row.recno;
        // Updating a row that is there keeps a repeated closing from adding a second calendar for
        // the same month and kind.
        if (recno) {
            data::replaceFields(cal, *recno, changes);
        } else {
            data::Record r(data::fieldsOf(cal));
            for (const auto& [f, v] : changes)
                r.set(f, v);
            data::appendRecord(cal, r);
        }
    }
    // The rows just written are needed by the roll-forward, which fills the new month through this
    // same object.
    if (m_z.oKal)
        m_z.oKal->Init(m_folder);
}

// For each person row: add it to the snapshot, roll the month forward in oSm, save it, then write
// what the save does not cover. Tables and kind lists that all employments share are prepared once
// before the loop.
void Closing::snapshotAndRoll()
{
    // Without a person cursor there is nothing to roll, and no snapshot table is made either.
    if (!m_z.wzPerson)
        return;
    if (!data::tableExists(m_folder, payroll::SnapshotTable)) {
        data::CreateTableOptions c;
        c.io = m_io;
        data::createTable(m_folder, data::tableDef(payroll::SnapshotTable), c).close();
    } else {
        // A closing of the month again: its rows of the earlier closing go.
        auto t = open(payroll::SnapshotTable);
        // Record numbers are collected first and removed afterwards, so no row is deleted while
        // the table is being walked.
        std::vector<std::uint32_t> again;
        eachLiveRow(t, {"God", "Mes"}, [&](std::uint32_t recno, const std::vector<Scalar>& v) {
            if (num(Value(v[0])) == m_curGod && num(Value(v[1])) == m_curMes)
                again.push_back(recno);
        });
        for (std::uint32_t recno : again)
            t.remove(recno);
    }
    auto snap = open(payroll::SnapshotTable);
    SnapshotRows snapshot(snap, m_z.wzPerson->fields(), m_curGod, m_curMes);
    payroll::MonthStore store(m_z, nullptr, m_io);
    // The accrual kinds as the day map reads them; the closing changes none.
    const frame::RekN& n = *m_z.oN;
    // The lists of oN run in parallel: entry k of each belongs to the kind Kod[k], so they must be
    // at least as long as Kod.
    for (std::size_t k = 0; k < n.Kod.size(); ++k)
        m_dayMapKinds.add({n.Kod[k], n.Vid[k], n.Vhd[k], n.Fnd[k], n.Ots[k], n.Bol[k], n.Obl[k]});
    keyed(m_month, "zMesIzm", "zmEgn", "zmParent");
    keyed(m_person, "zPerson", "zpEgn", "zpParent");
    m_kadri.table.emplace(open("zKadri"));
    // A personal number can have several rows here; all are kept, because afterSave writes the
    // service to each of them.
    eachLiveRow(*m_kadri.table, {"zkEgn"}, [&](std::uint32_t recno, const std::vector<Scalar>& v) {
        m_kadri.rows[txt(Value(v[0]))].push_back(recno);
    });
    // The roll-forward makes neither table, so they are looked for once.
    m_leaveRegister = data::tableExists(m_folder, "NachOtp");
    const bool agreements = data::tableExists(m_folder, "UVED62");
    for (std::size_t i = 0; i < m_z.wzPerson->size(); ++i) {
        const data::Record& person = (*m_z.wzPerson)[i];
        // Comes before rollForward, which may delete the employment: a removed one still gets its
        // row for the closed month.
        snapshot.add(person);
        if (!rollForward(i))
            continue;
        // Any result but Saved ends the whole closing by an exception; an employment is never
        // skipped silently.
        if (store.save(true, std::nullopt, false) != payroll::SaveResult::Saved)
            throw std::runtime_error("Месецът на " + txt(person.get("zpEgn")) + " не е записан.");
        // Runs after the save, so that its own values are the ones left in the employment's rows.
        afterSave(i);
        // An additional agreement that takes effect in the new month.
        if (!m_remove && agreements)
            personnel::applyAgreement(m_z, person, m_g, m_m, [&] {
                if (store.save(true, std::nullopt, false) != payroll::SaveResult::Saved)
                    throw std::runtime_error("Месецът на " + txt(person.get("zpEgn")) + " не е записан.");
            });
    }
    // The rows of the last, unfilled batch are still in memory at this point.
    snapshot.write();
}

// The standard code of an accrual line's kind; empty for a code without one.
std::string accrualVid(const frame::ZFormc& z, const payroll::Line& l)
{
    // SeekKod counts from 1 and gives less than 1 for an unknown code, hence the test and the
    // minus one.
    const int k = z.oN->SeekKod(l.code());
    return k < 1 ? std::string() : z.oN->Vid[static_cast<std::size_t>(k - 1)];
}

// Entries are three characters wide and each is followed by a comma, the last one too. Padding and
// comma keep a short code from matching inside a longer one: "02" is looked for as "02 ," and is
// not found in "024,".
bool inList(const std::string& list, const std::string& vid)
{
    return list.find(text::padRight(vid, 3) + ",") != std::string::npos;
}

// Fixes the order of the steps for one employment. All results stay in oSm and in the members read
// by afterSave; the saving is the caller's.
bool Closing::rollForward(std::size_t row)
{
    Roll r = startRoll(row);
    // Left before the closed month: from 2007, or once 75 days have passed,
    // the employment goes; before that it keeps an empty, uninsured month.
    if (!r.nap.isEmpty() && r.nap < m_z.oOb->BegDat) {
        // With a leaving on 10.01.2006 the 75 days end on 26.03.2006. The closing of February
        // (28.02) is earlier than that and keeps an empty month; the closing of March (31.03)
        // removes the employment.
        if (m_curGod >= 2007 || !(m_z.oOb->EndDat < r.nap.addDays(75))) {
            removeEmployment(r.egn, r.parent);
            return false;
        }
        r.sm.SumD();
        emptyNewMonth(r);
        return true;
    }
    // useLeave and pushSickLeaveBase need the closed month's figures, so they stand between this
    // call and recomputeOverNewCalendar, which puts the new month into oKal and oSm.
    closedMonthTotals(r);
    useLeave(r);
    // The sum for the year starts again at 0; addYearTaxableIncome then adds nothing, since the
    // closed month belongs to the old year.
    if (r.newYear)
        r.sm.NeobMin = 0;
    pushSickLeaveBase(r);
    recomputeOverNewCalendar(r);
    carryItems(r);
    mapNewMonthDays(r);
    countService(r);
    newYearLeaveRights(r);
    addYearTaxableIncome(r);
    leavingInClosedMonth(r);
    // The stored totals (the net pay) over the carried items; the days
    // worked stay those of the day map.
    const double worked = r.sm.OtrabDni;
    r.sm.SumA();
    r.sm.OtrabDni = worked;
    return true;
}

// Reads the person's fields used by all the steps, points the window at this row and clears the
// three flags of the employment before it. It has to come first, for the totals and the save work
// on the window's current person.
Closing::Roll Closing::startRoll(std::size_t row)
{
    const data::Record& person = (*m_z.wzPerson)[row];
    Roll r(person, *m_z.oSm);
    r.egn = txt(person.get("zpEgn"));
    r.parent = txt(person.get("zpParent"));
    r.hire = dateOf(person, "zpDataPost");
    r.nap = dateOf(person, "zpDataNap");
    r.vidOsig = txt(person.get("zpVidOsig"));
    r.first = m_z.oOb->EndDat.addDays(1);
    // LDOfM gives the month's last day, 29 for February 2024, so the date exists and can be
    // dereferenced.
    r.last = *Date::fromYmd(m_g, static_cast<unsigned>(m_m), static_cast<unsigned>(calendar::Kalen::LDOfM(m_m, m_g)));
    r.newYear = m_g != m_curGod;
    // Insured unless zpTrNoi is there and holds a logical false; a missing column or a null counts
    // as insured.
    m_insured = !person.has("zpTrNoi") || !person.get("zpTrNoi").isLogical() || person.get("zpTrNoi").asLogical();
    m_clearLeaving = false;
    m_leftEmpty = false;
    m_remove = false;

    m_z.Egn = r.egn;
    m_z.Par = r.parent;
    m_z.wzPersonRow = row;
    return r;
}

// A leaver's new month: no items, no days, no children, not insured; some
// kinds of employment go after their save.
void Closing::emptyNewMonth(Roll& r)
{
    r.sm.Akn.clear();
    r.sm.Aku.clear();
    r.sm.Broj_N = r.sm.Broj_U = 0;
    r.sm.OtrabDni = 0;
    r.sm.BrDeca = 0;
    m_insured = false;
    m_leftEmpty = true;
    m_remove = r.vidOsig == "10" || r.vidOsig == "14" || r.vidOsig == "12" || r.vidOsig == "90";
}

// Makes the totals of the closed month and copies out those that later steps overwrite: the
// working days in oKal and the contribution sums in oSm are gone once the new calendar is in.
void Closing::closedMonthTotals(Roll& r)
{
    r.sm.SumD();
    r.sm.SumA();
    if (m_z.Doo)
        m_z.Doo->Izch(str(m_curGod, 4));
    r.W = m_z.oKal->RabDni;
    r.rabVrem = numberOf(r.person, "zpRabVrem");
    // Held for leavingInClosedMonth, which runs after the month has been recomputed and could no
    // longer read it from oSm.
    r.i27 = r.sm.KzoOb + r.sm.KzoBB + r.sm.KzoSr;
    r.gp = m_z.oOb->TablS("GP");
    r.mg = m_z.oOb->TablS("MG");
    r.register_ = m_leaveRegister;
    r.registered = r.vidOsig == "01" || r.vidOsig == "02" || r.vidOsig == "03" || r.vidOsig == "04" ||
                   r.vidOsig == "08" || r.vidOsig == "10" || r.vidOsig == "11";
}

// The percents of the rows added to the leave register.
calendar::RegisterPercents Closing::registerPercents(const Roll& r)
{
    const payroll::ObstSum& sm = r.sm;
    calendar::MonthPercents mp{sm.ProcFrz, sm.ProcOzm, sm.ProcPkb, sm.ProcZzo,
                               sm.ProcUpf, sm.ProcTzp, sm.ProcZd1, sm.ProcZd2};
    // Without the contribution object the deductions stay as constructed and prR stays 0.
    calendar::EmployeeDeductions e;
    double prR = 0;
    if (m_z.Doo) {
        e.pension = m_z.Doo->NatrKods(false, " 50", 5);
        e.upf = m_z.Doo->NatrKods(false, " 52", 5);
        e.health = m_z.Doo->NatrKods(false, " 55", 5);
        e.ozmAndPkb = m_z.Doo->NatrKods(false, " 58", 5);
        prR = m_z.Doo->prR();
    }
    return calendar::closingPercents(m_curGod, mp, e, prR);
}

calendar::NachOtpRow Closing::registerRow(const Roll& r, std::string god, double due, double used, double amount)
{
    calendar::NachOtpRow row;
    row.Egn = r.egn;
    row.zParent = r.parent;
    row.God = std::move(god);
    row.DniOtp = static_cast<int>(roundHalfAway(due, 0));
    row.DniRazh = static_cast<int>(roundHalfAway(used, 0));
    row.Suma = amount;
    return row;
}

// Leave use of the month, from the stored rights; in December the year's
// leave left; the leave base month.
void Closing::useLeave(Roll& r)
{
    payroll::ObstSum& sm = r.sm;
    const frame::ZPbl& ob = *m_z.oOb;
    // Fixed before the loop, so each line takes its share of the same starting balance: 4 of 10
    // stored days with 500.00 behind them take off 200.00. With no stored days the ratio is 0 and
    // the amount stays as it is.
    const double storedMinOtp = sm.MinOtp, storedBrut11 = sm.Brut11;
    for (const payroll::Line& l : sm.Akn) {
        const std::string vid = std::string(text::trim(accrualVid(m_z, l)));
        // As used in this class, field 8 of an accrual line is its days, 9 and 10 its first and
        // last date, 11 the leave year and 20 the amount.
        const double days = l.number(8);
        if (vid == "030" || vid == "031")
            sm.INpOtp += days;
        // With no right to paid leave stored, no use is counted against it.
        if (inList(r.gp, vid) && sm.RPlOtp != 0)
            sm.IPlOtp += days;
        // Two ways exclude each other: without the register the past years' balance is kept in
        // MinOtp and Brut11; with it each line becomes a register row and MinOtp is not touched
        // here.
        if (!r.register_ && inList(r.mg, vid)) {
            sm.MinOtp -= days;
            sm.Brut11 -= roundHalfAway(ratio(days * storedBrut11, storedMinOtp), 2);
        }
        if (r.register_ && inList(r.mg, vid) && r.registered) {
            // A use row: no days due, the line's days as used, and the year in God is the one the
            // leave belongs to, while vGod and vMes say when it was taken.
            calendar::NachOtpRow row = registerRow(r, str(static_cast<int>(l.number(11)), 4), 0, days, l.number(20));
            row.vGod = str(m_curGod, 4);
            row.vMes = str(m_curMes, 2);
            if (vid != "024")
                row.pct = registerPercents(r);
            calendar::appendRegisterRow(m_folder, row);
        }
    }
    // December: the year's leave left goes to the past years' leave, or,
    // with the register, into its balance row of the year.
    if (m_curMes == 12 && r.W > 0) {
        // A right of 20 days with 15 used leaves 5. More days used than due gives a negative rest,
        // which is added to MinOtp as well, while a register row is written only for a positive
        // one.
        const double left = sm.RPlOtp - sm.IPlOtp;
        if (!r.register_) {
            // An hourly rate, the higher of the base month's and the minimum wage's. With 2000
            // over 20 days at 8 hours, 20 working days in the base month and 20 now, the first is
            // 12.5; a minimum wage of 800 gives 800 / 20 / 8 = 5. Five days left then add 12.5 × 8
            // × 5 = 500.00 to Brut11.
            const double daily =
                std::max(ratio(ratio(ratio(sm.GOtpBrut, sm.GOtpOtrD), r.rabVrem) * sm.GOtpRabD, r.W),
                         ratio(ob.MinZapl, r.W) / 8);
            sm.Brut11 += roundHalfAway(daily * r.rabVrem * left, 2);
            sm.MinOtp += left;
            sm.IPlOtp = 0;
        } else if (r.hire.isEmpty() || r.hire <= ob.EndGod) {
            if (left > 0 && r.registered) {
                const double avg = calendar::IzcSrGot(ob.MinZapl, sm.GOtpRabD, sm.GOtpOtrD, sm.GOtpBrut, r.rabVrem);
                calendar::NachOtpRow row = registerRow(r, str(m_curGod, 4), sm.RPlOtp, sm.IPlOtp, avg * left);
                row.pct = registerPercents(r);
                calendar::appendRegisterRow(m_folder, row);
            }
            sm.MinOtp += left;
            sm.IPlOtp = 0;
        }
    }
    // The leave base month.
    const bool byDays = sm.V11_Po_Dni;
    // The closed month becomes the new leave base only with more than 9 days worked, or with any
    // day worked when V11_Po_Dni is set; otherwise the stored base stays. Since this comes after
    // the December part, the leave left is valued with the earlier base month.
    if ((sm.OtrabDni > 9 || (byDays && sm.OtrabDni > 0)) && r.vidOsig != "14" && r.vidOsig != "27" &&
        r.vidOsig != "12") {
        sm.GOtpMes = m_curMes;
        sm.GOtpGod = m_curGod;
        sm.GOtpRabD = r.W;
        sm.GOtpOtrD = sm.OtrabDni;
        sm.GOtpBrut = sm.OsnZap;
        sm.GOtpRabVr = r.rabVrem;
    }
}

// The six-month sick-leave base gets the closed month in front.
void Closing::pushSickLeaveBase(Roll& r)
{
    // All eight histories are pushed in the same pass, so the same position in each of them stands
    // for the same month.
    payroll::ObstSum& sm = r.sm;
    const frame::ZPbl& ob = *m_z.oOb;
    const double noiDays = r.dn(0) + r.dn(1) + r.dn(2) + r.dn(3) + r.dn(4);
    sm.OsigDoh = pushHistory(amount11(sm.KzoOb), sm.OsigDoh, 11);
    // The lowest of the three amounts is stored, so the month's entry never exceeds ZoMax.
    sm.OsigZap = pushHistory(amount11(std::min({sm.KzoOb, sm.OblSum - sm.LOsg - sm.IzDod, ob.ZoMax})), sm.OsigZap, 11);
    sm.OsigBol = pushHistory(amount11(r.st(1)), sm.OsigBol, 11);
    sm.OsigBolD = pushHistory(days2(r.dn(1)), sm.OsigBolD, 2);
    sm.OsigOtrD = pushHistory(days2(r.dn(0)), sm.OsigOtrD, 2);
    // With a leaving date the entry is the rest of the month: 22 working days and 15 in the five
    // day counts give 7. Without one it is the sum of the last three counts.
    sm.OsigDrD = pushHistory(days2(r.nap.isEmpty() ? r.dn(2) + r.dn(3) + r.dn(4) : r.W - noiDays), sm.OsigDrD, 2);
    sm.OsigBlDr = pushHistory(days2(sm.BolOtrab), sm.OsigBlDr, 2);
    sm.OsigMinZ = pushHistory(amount11(ob.MinZapl), sm.OsigMinZ, 11);
    // Carried on within the year and started again at 0 in January.
    sm.BolDoo = r.newYear ? 0 : sm.BolOtrab;
}

// The new month's calendar and the month recomputed over it.
void Closing::recomputeOverNewCalendar(Roll& r)
{
    const std::string kind = txt(r.person.get("zpKod_Kal"));
    // The person's own calendar kind is used here, not '01'. From this call on oKal holds the new
    // month, and the day counts of the later steps refer to it.
    m_z.oKal->FillKal(str(m_g, 4) + str(m_m, 2) + kind);
    r.sm.RabDni = m_z.oKal->RabDni;
    r.sm.SumA();
    // A starting value, the full month. carryItems hands it on by pointer and mapNewMonthDays
    // replaces it by the days really left for work.
    r.sm.OtrabDni = m_z.oKal->RabDni;
}

// What the carry-over needs of each kind of a list (oN, oU), in its order.
template <class Rek>
std::vector<CarryKind> Closing::carryKinds(const Roll& r, const Rek& rek, bool accrual)
{
    // The result has one entry for each kind of `rek` at the same index, so a number from SeekKod
    // less one finds it.
    std::vector<CarryKind> out;
    for (std::size_t k = 0; k < rek.Kod.size(); ++k) {
        CarryKind c;
        c.vid = rek.Vid[k];
        c.prk = rek.Prk[k];
        // The absence flag is compiled in only for a list type that has Ots; for others it keeps
        // its initial value.
        if constexpr (requires { rek.Ots; })
            c.absence = accrual && k < rek.Ots.size() && rek.Ots[k];
        c.leave = inList(r.gp, std::string(text::trim(c.vid))) || inList(r.mg, std::string(text::trim(c.vid)));
        const std::string& vhd = rek.Vhd[k];
        // Vhd is a run of three-character codes: "ABCDEF" gives "ABC" and "DEF". A shorter
        // remainder at the end is ignored, and a code Cl does not know adds no field.
        for (std::size_t p = 0; p + 3 <= vhd.size(); p += 3) {
            const std::string code = vhd.substr(p, 3);
            if (const auto d = m_z.Cl->indexOf(code))
                c.fields.push_back({code, m_z.Cl->aKIt[*d], m_z.Cl->Lnm[*d]});
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The items carried by their fields' rules, each kept line through its
// kind's closing statement with oSm on that line.
void Closing::carryItems(Roll& r)
{
    payroll::ObstSum& sm = r.sm;
    const frame::ZPbl& ob = *m_z.oOb;
    // Of the Roll only the leave lists gp and mg go into the kinds. Both come from the firm's
    // table in oOb, so those made for the first employment fit all the others.
    if (!m_carryKinds)
        m_carryKinds.emplace(carryKinds(r, *m_z.oN, true), carryKinds(r, *m_z.oU, false));
    const std::vector<CarryKind>& accrualKinds = m_carryKinds->first;
    const std::vector<CarryKind>& deductionKinds = m_carryKinds->second;
    CarryMonth month;
    month.first = r.first;
    month.last = r.last;
    // Counts over the calendar filled by recomputeOverNewCalendar, hence over the new month.
    month.workingDays = [&](Date a, Date b) { return double(m_z.oKal->DniOts(a, b)); };
    month.izDod = sm.IzDod;
    month.izcSrGot = calendar::IzcSrGot(ob.MinZapl, sm.GOtpRabD, sm.GOtpOtrD, sm.GOtpBrut, r.rabVrem);
    month.gotpRabD = sm.GOtpRabD;
    // A pointer into oSm: what the carry-over changes through it is changed in the month itself.
    month.otrabDni = &sm.OtrabDni;
    // The callbacks below capture this by reference. Turning it to false between the two carry
    // calls switches them from the accrual kinds to the deduction kinds.
    bool accruals = true;
    month.kindOf = [&](std::string_view code) -> const CarryKind* {
        const int k = accruals ? m_z.oN->SeekKod(code) : m_z.oU->SeekKod(code);
        if (k < 1)
            return nullptr;
        return accruals ? &accrualKinds[static_cast<std::size_t>(k - 1)]
                        : &deductionKinds[static_cast<std::size_t>(k - 1)];
    };
    // The environment is built on the variables of oSm and kept in the Roll, because
    // newYearLeaveRights evaluates a formula in it later.
    r.expressions = &frame::expressions(m_z);
    r.env.emplace(r.expressions->environment(&sm.variables()));
    // Called with an index from 0, while nPointN and nPointU count from 1, hence the plus one. The
    // pointer is set before the statement runs, so that the statement sees its own line. Unknown
    // kinds and kinds without a statement are passed over.
    month.closingStatement = [&](std::vector<payroll::Line>& lines, std::size_t i) {
        const std::string code = lines[i].code();
        const int k = accruals ? m_z.oN->SeekKod(code) : m_z.oU->SeekKod(code);
        if (k < 1)
            return;
        const std::string& pre = accruals ? m_z.oN->PrE[static_cast<std::size_t>(k - 1)]
                                          : m_z.oU->PrE[static_cast<std::size_t>(k - 1)];
        if (text::trim(pre).empty())
            return;
        (accruals ? sm.nPointN : sm.nPointU) = static_cast<int>(i) + 1;
        // A failing statement ends the closing with the kind's code and the statement's text in
        // the message, instead of leaving the line half carried.
        try {
            r.expressions->evaluator().execute(pre, *r.env);
        } catch (const std::exception& e) {
            throw std::runtime_error("Изразът при приключване на вид " + std::string(text::trim(code)) + " \"" +
                                     std::string(text::trim(pre)) + "\" не може да бъде изпълнен: " + e.what());
        }
    };
    carryAccruals(sm.Akn, month);
    accruals = false;
    carryDeductions(sm.Aku, month);
    // The counters have to follow the lists, which the carry-over may have shortened.
    sm.Broj_N = static_cast<int>(sm.Akn.size());
    sm.Broj_U = static_cast<int>(sm.Aku.size());
}

// The new month's day map: days outside the employment '000', the carried
// absences over their days; the days still worked are those left '001'.
void Closing::mapNewMonthDays(Roll& r)
{
    // Uses the carried lines, so it has to run after carryItems; the absences the carry-over
    // dropped no longer take days away.
    std::vector<calendar::AccrualLine> absences;
    absences.reserve(r.sm.Akn.size());
    for (const payroll::Line& l : r.sm.Akn)
        absences.push_back({l.code(), l.number(8), l.date(9), l.date(10)});
    m_z.oKal->FillLKal(r.hire, r.nap, absences, m_dayMapKinds);
    r.sm.OtrabDni = m_z.oKal->BrVidD("001");
}

// The service the closed month adds (m_stag, m_spec), when it was insured.
void Closing::countService(Roll& r)
{
    // Cleared first, so an employment that adds no service does not inherit the values of the one
    // before it.
    m_stag.reset();
    m_spec.reset();
    const frame::ZPbl& ob = *m_z.oOb;
    const double noiAfter = roundHalfAway(r.dn(0) + r.dn(1) + r.dn(2) + r.dn(3) + r.dn(4), 0);
    // No service without the contribution object, without rounded days, or when both total4 and
    // total5 read "0".
    if (!m_z.Doo || !(noiAfter > 0) ||
        (text::trim(m_z.Doo->total4()) == "0" && text::trim(m_z.Doo->total5()) == "0"))
        return;
    auto held = [&](const char* g, const char* m, const char* d) {
        return Service{static_cast<int>(numberOf(r.person, g)), static_cast<int>(numberOf(r.person, m)),
                       static_cast<int>(numberOf(r.person, d))};
    };
    const Service spec = held("zpSpec_G", "zpSpec_M", "zpSpec_D");
    if (m_curGod < 2009) {
        // Before 2009 the service belongs to the person: the insert succeeds only for the first
        // employment of a personal number, and a second one adds nothing.
        if (m_served.insert(r.egn).second) {
            std::optional<int> k;
            // Left empty for a full month. Hired on 11.03 with the month ending on 31.03 gives 31
            // - 11 + 1 = 21 days; a hiring after the month's end gives 0 or less and is not
            // counted.
            if (!r.hire.isEmpty() && ob.BegDat < r.hire)
                k = static_cast<int>((ob.EndDat.days() - r.hire.days()).count() + 1);
            const int monthDays = calendar::Kalen::LDOfM(m_curMes, m_curGod);
            // The starting point before 2009 is the person's row in zKadri; from 2009 it is the
            // employment's own zpStag fields.
            const Service total = kadriService(r.egn);
            if (!k || *k > 0) {
                m_stag = serviceBefore2009(total, k, monthDays);
                m_spec = serviceBefore2009(spec, k, monthDays);
            }
        }
    } else {
        const double t2 = num(Value(m_z.Doo->total2())), t4 = num(Value(m_z.Doo->total4())),
                     t5 = num(Value(m_z.Doo->total5()));
        const int k = insuredServiceDays(t2, t4, t5);
        m_stag = serviceFrom2009(held("zpStag_G", "zpStag_M", "zpStag_D"), k, t2, r.W);
        m_spec = serviceFrom2009(spec, k, t2, r.W);
    }
}

// Leave rights of the new year, with the extra leave days of the service
// (the firm's 'GO' formula) when service was counted.
void Closing::newYearLeaveRights(Roll& r)
{
    payroll::ObstSum& sm = r.sm;
    const frame::ZPbl& ob = *m_z.oOb;
    double extra = 0;
    bool goEvaluated = false;
    // The formula is evaluated only when the closed month added service. num cuts the result to
    // whole days, so 2.7 gives 2.
    if (m_stag) {
        for (std::size_t k = 0; k < ob.aTablK.size() && k < ob.aTablF.size(); ++k)
            if (text::toUpper(text::trim(ob.aTablK[k])) == "GO") {
                extra = num(r.expressions->evaluator().evaluate(ob.aTablF[k], *r.env));
                goEvaluated = true;
                break;
            }
    }
    const bool contractKind = r.vidOsig == "14" || r.vidOsig == "12" || r.vidOsig == "27" || r.vidOsig == "28";
    // These kinds of employment get no yearly rights; RPlOtp is left as it stands.
    if (contractKind) {
        sm.RNpOtp = sm.INpOtp = sm.NOtpDopal = 0;
    } else if (r.newYear) {
        // BegGod and EndGod are those of the closed year, so this means hired during the year now
        // ending.
        const bool hiredInYear = !r.hire.isEmpty() && ob.BegGod <= r.hire && r.hire <= ob.EndGod;
        const bool hiredEarlier = !r.hire.isEmpty() && r.hire < ob.BegGod;
        const double due = ob.DefOtp + extra;
        // Raises the right but never lowers it: with 20 days by default and 2 extra, a stored 20
        // becomes 22 and a stored 25 stays. Those hired in earlier years are raised only if the
        // formula was evaluated.
        if (sm.RPlOtp < due && ((hiredInYear && r.nap.isEmpty()) || (hiredEarlier && goEvaluated)))
            sm.RPlOtp = due;
        sm.RNpOtp = 30;
        sm.INpOtp = 0;
        sm.NOtpDopal = 0;
    }
}

// The year's taxable income, then the other employers' month cleared.
void Closing::addYearTaxableIncome(Roll& r)
{
    payroll::ObstSum& sm = r.sm;
    // In a closing into a new year nothing is added: rollForward has set the sum to 0 and the
    // closed month counts for the old year.
    if (!r.newYear) {
        // For these two kinds the contract sum less GrDogRdi is added instead of OblSum: 1000 less
        // 250 adds 750, plus the other employers' part.
        if ((r.vidOsig == "10" || r.vidOsig == "14") && m_curGod >= 2006)
            sm.NeobMin += sm.GrDogSum - sm.GrDogRdi + sm.DrOblDoh;
        else
            sm.NeobMin += sm.OblSum + sm.DrOblDoh;
    }
    // Has to come after the addition above, which still reads DrOblDoh.
    sm.DrOblDoh = sm.DrDOD = sm.ZaplZap = sm.DrLDOO = sm.DrLZO = sm.DrLPKB = sm.DrDobO = sm.DrDobZ = 0;
}

// Leaving in the closed month: an empty new month, not insured; a re-hire
// in the same or the next month keeps going.
void Closing::leavingInClosedMonth(Roll& r)
{
    // A leaving date in the new month or later changes nothing yet; that employment is carried
    // like any other.
    if (r.nap.isEmpty() || !(r.nap < r.first))
        return;
    // Left on 15.03 and hired again on 01.04: the carried month stays and only the old leaving
    // date is taken away after the save.
    if (Nap_Post_2(r.hire, r.nap)) {
        m_clearLeaving = true;
        return;
    }
    const frame::ZPbl& ob = *m_z.oOb;
    emptyNewMonth(r);
    // Set after addYearTaxableIncome, which clears this field. Leaving on the closed month's last
    // day gives 0; a day earlier gives the sum held in i27.
    r.sm.ZaplZap = (ob.BegDat <= r.nap && r.nap < ob.EndDat) ? r.i27 : 0;
}

// Writes the fields that are set straight in the tables rather than through the save. It reads oSm
// and the flags of the roll-forward just done, so it must run before the next employment is
// started.
void Closing::afterSave(std::size_t row)
{
    const data::Record& person = (*m_z.wzPerson)[row];
    const std::string egn = txt(person.get("zpEgn"));
    const std::string parent = txt(person.get("zpParent"));
    // A removed employment needs none of the writes below; its rows are deleted instead.
    if (m_remove) {
        removeEmployment(egn, parent);
        return;
    }
    const payroll::ObstSum& sm = *m_z.oSm;
    const std::string key = egn + "|" + parent;
    if (auto it = m_month.rows.find(key); it != m_month.rows.end()) {
        // The advance payment fields named here start empty in the new month.
        data::Changes c = {{"RealKom", Value(0.0)}, {"Dni_Kom_F", Value(0.0)}, {"KomSum", Value(0.0)}};
        if (m_leftEmpty)
            c.push_back({"BrDeca", Value(std::string("  "))});
        data::replaceFields(*m_month.table, it->second, c);
    }
    if (auto it = m_person.rows.find(key); it != m_person.rows.end()) {
        data::Changes c = {{"zpTrNoi", Value(m_insured)}};
        // A new salary or working time goes to the person only if its flag is set, so otherwise
        // the stored value stays.
        if (sm.LNewZap)
            c.push_back({"zpOsnZap", Value(sm.NewZap)});
        if (sm.LNewRv)
            c.push_back({"zpRabVrem", Value(sm.NewRv)});
        if (m_clearLeaving)
            c.push_back({"zpDataNap", Value(Date())});
        // Both services are written together or not at all.
        if (m_stag && m_spec) {
            c.push_back({"zpStag_G", Value(double(m_stag->years))});
            c.push_back({"zpStag_M", Value(double(m_stag->months))});
            c.push_back({"zpStag_D", Value(double(m_stag->days))});
            c.push_back({"zpSpec_G", Value(double(m_spec->years))});
            c.push_back({"zpSpec_M", Value(double(m_spec->months))});
            c.push_back({"zpSpec_D", Value(double(m_spec->days))});
        }
        data::replaceFields(*m_person.table, it->second, c);
    }
    // The person's total service goes to each row of the personal number in zKadri.
    if (m_stag)
        if (auto it = m_kadri.rows.find(egn); it != m_kadri.rows.end())
            for (std::uint32_t recno : it->second)
                data::replaceFields(*m_kadri.table, recno,
                                    {{"zkStag_G", Value(double(m_stag->years))},
                                     {"zkStag_M", Value(double(m_stag->months))},
                                     {"zkStag_D", Value(double(m_stag->days))}});
}

// The first row of the personal number counts; a person without a row starts from an empty
// Service.
Service Closing::kadriService(const std::string& egn)
{
    const auto it = m_kadri.rows.find(egn);
    if (it == m_kadri.rows.end() || it->second.empty())
        return {};
    const data::Record r = data::readRecord(*m_kadri.table, it->second.front());
    return {static_cast<int>(numberOf(r, "zkStag_G")), static_cast<int>(numberOf(r, "zkStag_M")),
            static_cast<int>(numberOf(r, "zkStag_D"))};
}

// The table stays open with its row numbers until upgrade lets it go, so nothing may pack it in
// between. If a key occurs twice, emplace keeps the first row. The bar keeps "12" with "3" apart
// from "1" with "23".
void Closing::keyed(Keyed& k, std::string_view table, std::string_view egn, std::string_view parent)
{
    k.table.emplace(open(table));
    k.rows.clear();
    eachLiveRow(*k.table, {egn, parent}, [&](std::uint32_t recno, const std::vector<Scalar>& v) {
        k.rows.emplace(txt(Value(v[0])) + "|" + txt(Value(v[1])), recno);
    });
}

// Deletes every live row of the employment in the four tables. A table that is not there, or lacks
// one of the two key fields, is passed over. The person's row in zKadri stays, as it is kept by
// person and not by employment.
void Closing::removeEmployment(const std::string& egn, const std::string& parent)
{
    const std::array<std::array<const char*, 3>, 4> tables = {{{"zMesIzm", "zmEgn", "zmParent"},
                                                                {"zPerson", "zpEgn", "zpParent"},
                                                                {"zSpd", "Egn", "zsParent"},
                                                                {"UVED62", "Egn", "uParent"}}};
    for (const auto& [name, egnField, parentField] : tables) {
        if (!data::tableExists(m_folder, name))
            continue;
        auto t = open(name);
        for (const auto& r : data::readRows(t))
            if (r.record.has(egnField) && r.record.has(parentField) && txt(r.record.get(egnField)) == egn &&
                txt(r.record.get(parentField)) == parent)
                t.remove(r.recno);
    }
}

// Moves the stored period on. Only the first row of zCnfg is used, and a firm without one stops
// the closing.
void Closing::newPeriod()
{
    auto t = open("zCnfg");
    const auto rows = data::readRows(t);
    if (rows.empty())
        throw std::runtime_error("Няма запис в zCnfg.");
    // c_MM is the exception among these: it holds the working days of the closed month, the others
    // describe the new one.
    data::Changes c = {{"c_Month", Value(double(m_m))},
                       {"c_God", Value(double(m_g))},
                       {"c_BrDni", Value(double(calendar::Kalen::LDOfM(m_m, m_g)))},
                       {"c_MM", Value(m_workingDaysAtStart)},
                       {"c_Prik", Value(true)}};
    // The two sums start again with the year; the two folder settings are emptied only when
    // opening the early years named here.
    if (m_m == 1) {
        if (m_g <= 2010)
            c.push_back({"c_NoiDir", Value(std::string())});
        if (m_g <= 2009)
            c.push_back({"c_TdDir", Value(std::string())});
        c.push_back({"c_GrDog", Value(0.0)});
        c.push_back({"c_GrSka", Value(0.0)});
    }
    data::replaceFields(t, rows.front().recno, c);
    if (const auto izpl = paths::findFile(m_folder, "IZPL_ZAP.MEM"))
        m_io->remove(*izpl);
}

void Closing::childData()
{
    if (!data::tableExists(m_folder, "zSpd"))
        return;
    // The first day of the new month: a relief that ended on 31.03 is removed when April is
    // opened, one ending on 01.04 stays.
    const Date first = m_z.oOb->EndDat.addDays(1);
    auto t = open("zSpd");
    for (const auto& r : data::readRows(t)) {
        const Date doDec = dateOf(r.record, "DoDec");
        // A row without an end of its relief period is kept (its sums cleared).
        if (!doDec.isEmpty() && doDec < first)
            t.remove(r.recno);
        else
            data::replaceFields(t, r.recno,
                                {{"Suma6", Value(0.0)}, {"SmOld", Value(0.0)}, {"OtOld", Value(Date())},
                                 {"DoOld", Value(Date())}, {"BelIz", Value(std::string())}});
    }
}

void Closing::pack(std::string_view table)
{
    if (!data::tableExists(m_folder, table) || Used_Table(m_folder, table))
        return; // held by another user: not packed, the closing goes on
    // A copy of the options, so that the exclusive access applies to this one opening and not to
    // the tables opened later.
    dbf::OpenOptions x = m_tableOptions;
    x.access = dbf::Access::Exclusive;
    auto t = data::openTable(m_folder, table, x);
    t.pack();
}

void Closing::cleanUp()
{
    if (const auto gorva = paths::findFile(m_folder, "DirGorva.MEM")) {
        // The file is written anew with just these two settings: the folder is kept and the
        // counter goes back to 0.
        SettingsFile mem = SettingsFile::read(*gorva);
        SettingsFile out;
        out.set("cGorvaDir", Scalar(mem.text("cGorvaDir")));
        out.set("cGorvaDBr", Scalar(0.0));
        out.write(*gorva);
    }
    for (const char* table : {"Honorar", "Zap_Dek6", "Uved62", "Employee", "Employed"})
        pack(table);
    if (data::tableExists(m_folder, "DOC_NOI")) {
        frame::ZPbl& ob = *m_z.oOb;
        // The block below closes DOC_NOI before pack asks for it exclusively; with the table still
        // open here the packing could not get it alone.
        std::vector<std::uint32_t> unmarked;
        {
            auto t = open("DOC_NOI");
            for (const auto& r : data::readRows(t))
                if (dateOf(r.record, "DataMark").isEmpty())
                    unmarked.push_back(r.recno);
            bool mark = !unmarked.empty();
            // From 2016 the rows are marked without a question; before that only a Yes marks them.
            if (mark && m_curGod < 2016)
                mark = m_z.prompter().ask(MsgCloseMarkBenefits, Answer::No, Icon::None, "ВНИМАНИЕ!") == Answer::Yes;
            // The mark is the closed month's last day, and only rows without a date receive it.
            if (mark)
                for (std::uint32_t recno : unmarked)
                    data::replaceFields(t, recno, {{"DataMark", Value(ob.EndDat)}});
        }
        for (const char* table : {"DOC_NOI", "DOC_P15", "DOC_P15D"})
            pack(table);
    }
    // Runs only with an updater passed in and a path set in oOb.
    if (m_options.insured && m_z.oOb && !m_z.oOb->NoiPath.empty())
        m_options.insured->UpdateInsured();
}

// Runs in January, or in any month for which the templates hold an "Upd" table with year and month
// in its name, such as Upd202503.DBF. Otherwise it returns before anything is released.
void Closing::upgrade()
{
    const fs::path tpl = frame::templateFolderOf(m_z);
    const std::string mm = str(m_g, 4) + two(m_m);
    const bool monthly = paths::findFile(tpl, "Upd" + mm + ".DBF").has_value();
    if (m_m != 1 && !monthly)
        return;
    if (m_m == 1 && paths::findFile(tpl, "Upd" + str(m_g, 4) + ".DBF"))
        if (const auto marker = paths::findFile(m_folder, "AUPD" + str(m_g, 4) + ".MEM"))
            m_io->remove(*marker);
    // Removed before the upgrade is called; in January the marker of the whole year goes as well
    // if the templates have that year's table.
    if (const auto marker = paths::findFile(m_folder, "AUPD" + mm + ".MEM"))
        m_io->remove(*marker);
    // The closing's own tables and the window's are let go before the
    // upgrade works on the firm.
    m_month = Keyed();
    m_person = Keyed();
    m_kadri = Persons();
    m_host.releaseFirm();
    // Without an upgrade function, or when it reports false, m_upgraded stays false, and in
    // January the final message of run says so.
    if (!m_options.upgrade || !m_options.upgrade(m_z, m_z.oOb->FirmNm))
        return;
    m_upgraded = true;
    const frame::ZPbl& ob = *m_z.oOb;
    if (m_m != 1)
        m_z.prompter().message("Извършени бяха необходимите промени за месец " +
                                   ob.Mesec[static_cast<std::size_t>(m_m - 1)] + ".",
                               Icon::Exclamation, "ВНИМАНИЕ!");
    else
        m_z.prompter().message("Направена бе актуализация на фирмата за работа в " + str(m_g, 4) +
                                   "г. Ако има допълнителни указания описани при Актуализацията на програмния "
                                   "продукт през интернет не забравяйте да ги направите.",
                               Icon::Exclamation, "ВНИМАНИЕ!");
}

} // namespace

// Gives one character for each day of the month, '1' for a working day and '0' for a day off. The
// weekday decides first, then a row of the holiday table overrides it either way.
std::string proposeDays(int year, int month, const fs::path& holidays)
{
    const int days = calendar::Kalen::LDOfM(month, year);
    std::string out;
    std::vector<std::pair<int, bool>> rows; // day, Vid
    std::error_code ec;
    // No path or no file is not an error: the proposal then goes by the weekdays alone.
    if (!holidays.empty() && fs::exists(holidays, ec)) {
        auto t = dbf::Table::open(holidays);
        // Both months are compared as trimmed text, so " 3" and "3" match, while "03" would not. A
        // Vid that is not logical counts as a working day.
        for (const auto& row : data::readRows(t))
            if (text::trim(row.record.get("Mes").asText()) == text::trim(str(month, 2)))
                rows.emplace_back(std::atoi(std::string(text::trim(row.record.get("Den").asText())).c_str()),
                                  row.record.get("Vid").type() == data::ValueType::Logical &&
                                      row.record.get("Vid").asLogical());
    }
    for (int d = 1; d <= days; ++d) {
        const Date date = *Date::fromYmd(year, static_cast<unsigned>(month), static_cast<unsigned>(d));
        const std::chrono::weekday wd{date.days()};
        char digit = (wd == std::chrono::Saturday || wd == std::chrono::Sunday) ? '0' : '1';
        // A row with Vid true makes a Wednesday '0'; one with false makes a Saturday '1'. The
        // first row of a day counts, and a row whose day is outside the month has no effect.
        for (const auto& [day, rest] : rows)
            if (day == d) {
                digit = rest ? '0' : '1';
                break;
            }
        out += digit;
    }
    return out;
}

// Each call gets a fresh Closing, so no state is left over from an earlier attempt. Exceptions of
// the steps reach the caller after the lock and the toolbar have been restored.
CloseResult closeMonth(frame::ZFormc& z, CloseHost& host, const CloseOptions& options)
{
    return Closing(z, host, options).run();
}

} // namespace kb::monthcycle
