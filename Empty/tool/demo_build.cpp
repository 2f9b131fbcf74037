/*
 * Makes a demo installation out of a built template firm and CSV sources: tables are filled
 * directly, then the program's own start-up and payroll code runs on them. buildDemo reads all
 * sources first, works in a folder beside the target and renames it only after each month with
 * items was saved and read back the same. The tables must be filled before the session opens,
 * because the session's objects load from them and share one ZFormc from then on. openAsStartUp
 * holds the start-up order for callers outside too, and setDemoPassword changes an installation
 * already made.
 */
#include "Empty/tool/demo_build.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "Empty/tool/csv_reader.h"
#include "Empty/tool/template_build.h"
#include "calendar/calendar_store.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/zformc_calendar.h"
#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/osg_prf.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/shell.h"
#include "app/structure_upgrade_fills.h"
#include "frame/structure_upgrade.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/bindings.h"
#include "payroll/line.h"
#include "payroll/month_save.h"
#include "payroll/obst_sum.h"
#include "payroll/services.h"
#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::tmpl {

namespace fs = std::filesystem;

namespace {

// Added to the target's name, so the work folder is its sibling.
constexpr std::string_view WorkSuffix = ".mkdemo-work";

// The demo's made-up past (see buildDemo): the employee's contributions of a
// person born after 1959 in the third category of labour in 2026 (8.38 state
// social insurance, 2.2 universal pension fund, 3.2 health) and the flat tax.
constexpr double PastEmployeeContributions = 0.1378;
// Taken from the gross pay less the contributions, not from the gross itself.
constexpr double PastFlatTax = 0.10;
// Sets three things at once: how many months are made up, how many elements each packed history
// text holds, and how long ago a person must have been hired to get a past.
constexpr int PastMonths = 6;

// Fields the item editor fills for the user (see demo_build.h).
constexpr std::string_view AbsenceDaysField = "005";
constexpr std::string_view LeaveAverageField = "011";

// The extension is compared in upper case. Memo and index files are included because a table that
// has them does not open properly without them.
bool isTableFile(const fs::path& p)
{
    const std::string ext = text::toUpper(p.extension().string());
    return ext == ".DBF" || ext == ".DBC" || ext == ".DCT" || ext == ".FPT" || ext == ".CDX" || ext == ".XLSX";
}

// The table files of a folder, not its sub-folders or CMake's own files.
void copyTables(const fs::path& from, const fs::path& to)
{
    // copy_file throws when the target file exists, so a folder may be filled from two sources
    // only if they share no file name.
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file() && isTableFile(e.path()))
            fs::copy_file(e.path(), to / e.path().filename());
}

std::string trimmed(std::string_view s)
{
    return std::string(text::trim(s));
}

// A key as the person-month finds an employment: personal number C(10) and unit key C(6).
std::string employmentKey(std::string_view egn, std::string_view unit)
{
    // Padding gives a fixed length of 16 for keys that fit, so keys compare as plain text and
    // loadMonth can cut the two parts apart again at position 10.
    return text::padRight(trimmed(egn), 10) + text::padRight(trimmed(unit), 6);
}

// The core speaks through this while the tool runs the start-up: whatever it
// would have shown the user is kept, and the demo is refused with it.
class ToolPrompter final : public frame::Prompter {
public:
    // Never emptied, so a message from one step also fails each later check of the same session.
    std::vector<std::string> shown;

protected:
    void showMessage(std::string_view text, std::string_view title, frame::Icon) override
    {
        shown.push_back(std::string(title) + ": " + std::string(text));
    }
    frame::Answer askYesNo(std::string_view text, std::string_view title, frame::Icon,
                           frame::Answer defaultAnswer) override
    {
        // A question counts as shown as well: the default answer lets the core go on, but the next
        // check refuses the demo.
        shown.push_back(std::string(title) + ": " + std::string(text));
        return defaultAnswer;
    }
    std::unique_ptr<frame::Progress> openProgress(std::string_view) override
    {
        // Callers get a real object that draws nothing, so they need no special case for the tool.
        return std::make_unique<SilentProgress>();
    }

private:
    class SilentProgress final : public frame::Progress {
    protected:
        void showCaption(std::string_view) override {}
        void showValue(int) override {}
    };
};

// Nothing is opened on the desktop while the demo is made.
class NoShell final : public frame::Shell {
public:
    shell::Result openPath(const fs::path&) override { return {false, "демо инсталацията не отваря файлове"}; }
    shell::Result openUrl(std::string_view) override { return {false, "демо инсталацията не отваря адреси"}; }
};

// One source table: its CSV and the definition of the table it fills.
struct Source {
    CsvText csv;
    data::TableDef def;
    // Row i comes from csv.records[i]; the error messages rely on that to find the line.
    std::vector<std::vector<Scalar>> rows; // every field of the definition, blanks where not given

    // The fields the CSV gives (its columns other than the notes).
    std::vector<std::string> given() const
    {
        // Note columns are left out whatever their case, because they have no field in the table.
        std::vector<std::string> out;
        for (const std::string& h : csv.header)
            if (!text::equalsNoCase(h, "note") && !text::equalsNoCase(h, "_note"))
                out.push_back(h);
        return out;
    }
    data::Record record(std::size_t row, const data::FieldsPtr& fields) const
    {
        // Values are set by field name, so the given field list may come from an opened table or
        // from the definition.
        data::Record r(fields);
        for (std::size_t f = 0; f < def.fields.size(); ++f)
            r.set(def.fields[f].name, data::Value(rows[row][f]));
        return r;
    }
};

Source readSource(const fs::path& sources, std::string_view table)
{
    const std::string file = "demo/" + std::string(table) + ".csv";
    const fs::path path = sources / (std::string(table) + ".csv");
    // A missing file is a DemoError here, while faults inside it come as SourceError with a line.
    if (!fs::exists(path))
        throw DemoError("липсва източникът " + path.string());
    Source s{readCsv(path, file), data::tableDef(table), {}};
    // Done while reading, so a value that does not fit its field is found before any file is made.
    s.rows = rowsFor(s.csv, s.def, encodingFor(s.def));
    return s;
}

void appendRows(const fs::path& firm, const Source& s)
{
    auto t = data::openTable(firm, s.def.name);
    const data::FieldsPtr fields = data::fieldsOf(t);
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        data::appendRecord(t, s.record(i, fields));
}

// --- The demo's made-up past -------------------------------------------------

std::string dayElement(double days)
{
    // The result is used without a test, so the number of days must fit in two characters, as the
    // working days of a month do.
    return *formatFixed(days, 2, 0);
}

std::string amountElement(double amount)
{
    // Elements have a fixed width because they are strung together without separators. A sum too
    // wide for it gives no text and is refused, since a longer element would shift all those after
    // it.
    const auto s = formatFixed(roundHalfAway(amount, 2), 11, 2);
    if (!s)
        throw DemoError("сумата " + std::to_string(amount) + " не се побира в 11 знака");
    return *s;
}

struct PastMonth {
    double days = 0, income = 0, net = 0, minWage = 0;
};

// The six closed months before the current one, newest first, for an
// employment that worked them whole, and November as its leave base.
data::Changes pastOf(const data::Record& employment, const std::vector<calendar::CalendarRow>& calendars,
                     int year, int month, double prKlas)
{
    // A field that holds no number, such as a null, counts as 0.
    const double base = employment.get("zpOsnZap").isNumber() ? employment.get("zpOsnZap").asNumber() : 0;
    const double specYears = employment.get("zpSpec_G").isNumber() ? employment.get("zpSpec_G").asNumber() : 0;
    const std::string kalKod = trimmed(employment.get("zpKod_Kal").asText());
    // The supplement is a percentage for each year: a base of 1000 with 10 years at 0.6 gives
    // 1060.00.
    const double gross = roundHalfAway(base * (1 + specYears * prKlas / 100), 2);

    std::vector<PastMonth> past;
    for (int back = 1; back <= PastMonths; ++back) {
        // Counting months from year 0 makes the step over New Year plain arithmetic: for January
        // 2026 and back 1 the period is 24311, which gives 2025 and month 12.
        const int period = year * 12 + month - 1 - back; // 0-based month arithmetic
        const int y = period / 12, m = period % 12 + 1;
        // Year, month and calendar code are compared as trimmed text, because a month may be
        // stored as " 1" while std::to_string gives "1".
        const auto row = std::find_if(calendars.begin(), calendars.end(), [&](const calendar::CalendarRow& c) {
            return trimmed(c.God) == std::to_string(y) && trimmed(c.Mes) == std::to_string(m) &&
                   trimmed(c.Kod) == kalKod;
        });
        if (row == calendars.end())
            throw DemoError("няма календар " + kalKod + " за " + std::to_string(m) + "." + std::to_string(y));
        PastMonth p;
        p.days = row->RabDni;
        // A ceiling of 0 or less means there is none, and the gross counts in full.
        p.income = std::min(gross, row->KMaxOsg > 0 ? row->KMaxOsg : gross);
        const double contributions = roundHalfAway(p.income * PastEmployeeContributions, 2);
        // Contributions come from the capped income but the tax from the full gross. With a gross
        // of 1000 and no ceiling that is 137.80 and 86.22, leaving 775.98.
        const double tax = roundHalfAway((gross - contributions) * PastFlatTax, 2);
        // The net may not exceed the insured income: with a gross of 5000 and a ceiling of 2000
        // the net would be 4251.96, so 2000 is kept.
        p.net = std::min(p.income, gross - contributions - tax);
        p.minWage = row->KMinZap;
        past.push_back(p);
    }
    // Each text becomes six elements in the order of past, newest first: 12 characters for days
    // and 66 for amounts. Sickness and other absences get zeros of the same width, so all the
    // texts stay aligned.
    std::string otrD, doh, zap, minZ, zeroDays, zeroAmounts;
    for (const PastMonth& p : past) {
        otrD += dayElement(p.days);
        doh += amountElement(p.income);
        zap += amountElement(p.net);
        minZ += amountElement(p.minWage);
        zeroDays += dayElement(0);
        zeroAmounts += amountElement(0);
    }
    // The newest month, the one just before the current; past is never empty because PastMonths is
    // above 0.
    const PastMonth& last = past.front();
    // The changes to lay over a month record. The leave base names the month before the current
    // one, so for January it is December of the year before, with its days both as due and as
    // worked.
    return {
        {"OsigOtrD", data::Value(otrD)},      {"OsigDoh", data::Value(doh)},
        {"OsigZap", data::Value(zap)},        {"OsigMinZ", data::Value(minZ)},
        {"OsigBolD", data::Value(zeroDays)},  {"OsigBlDr", data::Value(zeroDays)},
        {"OsigDrD", data::Value(zeroDays)},   {"OsigBol", data::Value(zeroAmounts)},
        {"BolDoo", data::Value(0)},
        {"GOtpMes", data::Value(month == 1 ? 12 : month - 1)},
        {"GOtpGod", data::Value(month == 1 ? year - 1 : year)},
        {"GOtpRabD", data::Value(last.days)}, {"GOtpOtrD", data::Value(last.days)},
        {"GOtpBrut", data::Value(gross)},     {"GOtpRabVr", employment.get("zpRabVrem")},
    };
}

// --- The month's items --------------------------------------------------------

struct Item {
    std::size_t line = 0;
    std::string egn, unit;
    payroll::Side side = payroll::Side::Accruals;
    std::string code;
    std::map<std::string, std::string> fields; // by field code
};

std::vector<Item> readItems(const fs::path& sources)
{
    const fs::path path = sources / "items.csv";
    if (!fs::exists(path))
        throw DemoError("липсва източникът " + path.string());
    const CsvText csv = readCsv(path, "demo/items.csv");
    // Finds a column by name without regard to case, so the order of columns in items.csv is free;
    // a missing one is reported on the header's line.
    auto column = [&](std::string_view name) {
        for (std::size_t i = 0; i < csv.header.size(); ++i)
            if (text::equalsNoCase(csv.header[i], name))
                return i;
        throw SourceError(csv.file, csv.headerLine, "липсва колона „" + std::string(name) + "“");
    };
    const std::size_t cEgn = column("zmEgn"), cUnit = column("zmParent"), cVid = column("Vid"),
                      cKod = column("Kod"), cFields = column("Fields");
    std::vector<Item> items;
    for (const CsvRecord& r : csv.records) {
        Item it;
        it.line = r.line;
        it.egn = r.cells[cEgn];
        it.unit = r.cells[cUnit];
        it.code = r.cells[cKod];
        if (r.cells[cVid] == "N")
            it.side = payroll::Side::Accruals;
        else if (r.cells[cVid] == "U")
            it.side = payroll::Side::Deductions;
        else
            throw SourceError(csv.file, r.line, "Vid „" + r.cells[cVid] + "“ не е N или U");
        // Splits a cell such as "005=3;011=12.5" into code and value. An empty cell gives no
        // fields and a closing semicolon is allowed, but an empty pair between two semicolons is
        // refused. Only the first '=' divides, so a value may contain more of them.
        std::string_view rest = r.cells[cFields];
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view pair = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            const auto eq = pair.find('=');
            if (eq == std::string_view::npos || eq == 0)
                throw SourceError(csv.file, r.line, "„" + std::string(pair) + "“ не е код=стойност");
            // emplace returns false for a code already there, so a repeated field is refused and
            // neither value wins silently.
            if (!it.fields.emplace(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1))).second)
                throw SourceError(csv.file, r.line, "полето " + std::string(pair.substr(0, eq)) + " е дадено два пъти");
        }
        items.push_back(std::move(it));
    }
    return items;
}

data::Value fieldValue(const std::string& text, char type, const std::string& where)
{
    switch (type) {
    case 'N': {
        // strtod stops at the first character it cannot use, so the end pointer must have reached
        // the end of the text: "12a" is refused, and so is an empty cell.
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            throw DemoError(where + ": „" + text + "“ не е число");
        return data::Value(v);
    }
    case 'D': {
        // The dashes are dropped, so 2026-01-15 is read as 20260115. A day that does not exist or
        // an empty date falls through to the error below.
        if (text.size() == 10 && text[4] == '-' && text[7] == '-')
            if (auto d = Date::fromDtos(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2)); d && !d->isEmpty())
                return data::Value(*d);
        throw DemoError(where + ": „" + text + "“ не е дата (гггг-мм-дд)");
    }
    default:
        return data::Value(text);
    }
}

// The lines of one employment's items, in the order the item editor keeps
// them (ascending own code).
void putLines(frame::ZFormc& z, const std::vector<const Item*>& items, const std::string& file)
{
    payroll::ObstSum& sm = *z.oSm;
    const frame::InCls& cl = *z.Cl;
    // Only the items of the source may be in the month, so whatever loadMonth brought in is
    // dropped first.
    sm.Akn.clear();
    sm.Aku.clear();
    for (const Item* it : items) {
        const std::string where = file + ":" + std::to_string(it->line);
        const bool accrual = it->side == payroll::Side::Accruals;
        // SeekKod counts from 1 and gives 0 or less for an unknown code, while the lists of the
        // kind are indexed from 0; hence k - 1 below.
        const int k = accrual ? z.oN->SeekKod(it->code) : z.oU->SeekKod(it->code);
        if (k <= 0)
            throw DemoError(where + ": няма вид " + std::string(accrual ? "начисление" : "удръжка") + " „" +
                            it->code + "“");
        const auto kind = static_cast<std::size_t>(k - 1);
        payroll::Line line(accrual ? z.oN->Kod[kind] : z.oU->Kod[kind], accrual ? z.oN->Ime[kind] : z.oU->Ime[kind]);
        const std::string& vhd = accrual ? z.oN->Vhd[kind] : z.oU->Vhd[kind];
        // A working copy from which each used field is struck out. What remains after the walk is
        // a field the kind does not have.
        std::map<std::string, std::string> left = it->fields;
        for (std::size_t at = 0; at + 3 <= trimmed(vhd).size(); at += 3) {
            const std::string code = vhd.substr(at, 3);
            const auto d = cl.indexOf(code);
            if (!d)
                throw DemoError(where + ": полето " + code + " няма описание");
            const auto given = left.find(code);
            // A field the source does not give stays null, which is how fillEditorFields knows it
            // may fill it.
            if (given == left.end())
                continue;
            // A value for a computed field would be accepted and then overruled, so the source is
            // refused instead.
            if (!cl.stored(*d))
                throw DemoError(where + ": полето " + code + " се изчислява и не се въвежда");
            // aKIt turns the descriptor's index into the column of the line. The first letter of
            // Vid chooses how the text is read, and an empty Vid counts as text.
            line(cl.aKIt[*d]) = fieldValue(given->second, cl.Vid[*d].empty() ? 'C' : cl.Vid[*d][0], where);
            left.erase(given);
        }
        if (!left.empty())
            throw DemoError(where + ": видът „" + it->code + "“ няма поле " + left.begin()->first);
        (accrual ? sm.Akn : sm.Aku).push_back(std::move(line));
    }
    auto byCode = [](const payroll::Line& a, const payroll::Line& b) { return a.code() < b.code(); };
    // Stable, so items with the same code keep the order they have in the CSV.
    std::stable_sort(sm.Akn.begin(), sm.Akn.end(), byCode);
    std::stable_sort(sm.Aku.begin(), sm.Aku.end(), byCode);
    // The counts are held apart from the lists and must be set again whenever the lists change.
    sm.Broj_N = static_cast<int>(sm.Akn.size());
    sm.Broj_U = static_cast<int>(sm.Aku.size());
}

// The fields the item editor fills: the working days of an absence in the
// person's calendar, and the daily average of paid leave from the leave base.
void fillEditorFields(frame::ZFormc& z)
{
    // Runs after putLines, since it looks for gaps in the lines made there. The lookup of the code
    // is not tested because putLines lets only known kinds in. Deductions are not touched.
    payroll::ObstSum& sm = *z.oSm;
    const frame::InCls& cl = *z.Cl;
    for (payroll::Line& line : sm.Akn) {
        const int k = z.oN->SeekKod(line.code());
        const auto kind = static_cast<std::size_t>(k - 1);
        const std::string& vhd = z.oN->Vhd[kind];
        for (std::size_t at = 0; at + 3 <= vhd.size(); at += 3) {
            const std::string code = vhd.substr(at, 3);
            const auto d = cl.indexOf(code);
            // A value given in the source wins; only nulls are filled.
            if (!d || !line(cl.aKIt[*d]).isNull())
                continue;
            // Counts from the dates in columns 9 and 10 of the same line, so those must be set
            // already. The same field in a kind that is no absence is left alone.
            if (code == AbsenceDaysField && z.oN->Ots[kind]) {
                line(cl.aKIt[*d]) = data::Value(z.oKal->DniOts(line.date(9), line.date(10)));
            } else if (code == LeaveAverageField) {
                // ChkSrGot leaves its result in sm.WorkX, a shared work field, so it is read at
                // once and rounded to the decimals the descriptor asks for.
                payroll::ChkSrGot(z);
                line(cl.aKIt[*d]) = data::Value(roundHalfAway(sm.WorkX.asNumber(), cl.Dec[*d]));
            }
        }
    }
}

// --- The firm opened as the start-up opens it --------------------------------

struct Session {
    ToolPrompter prompter;
    NoShell shell;
    // Built from references to the two members above, so they must be declared before it and are
    // destroyed after it.
    frame::ZFormc z{prompter, shell};

    // Nothing may be left for the next start and nothing may have been shown.
    void check(const frame::UpgradeReport& report, std::string_view step)
    {
        // Gathers the report's open points and all messages so far into one error. An empty report
        // is passed where only the messages matter.
        std::string why;
        for (const std::string& l : report.left)
            why += "\n" + l;
        for (const std::string& m : prompter.shown)
            why += "\n" + m;
        if (!why.empty())
            fail(step, why);
    }
    [[noreturn]] void fail(std::string_view step, const std::string& why = {})
    {
        throw DemoError("демо фирмата не се отваря чисто (" + std::string(step) + "):" + why);
    }
};

void openAsStartUp(Session& s, const fs::path& program, const fs::path& firm)
{
    // The session's check runs as the step callback, so a fault stops the start-up at the step
    // where it arose.
    kb::tmpl::openAsStartUp(s.z, program, firm,
                            [&s](const frame::UpgradeReport& r, std::string_view step) { s.check(r, step); });
}

// Puts the cursor and the tree's selection on the employment and loads its month.
void loadMonth(Session& s, const std::string& key, const std::string& where)
{
    frame::ZFormc& z = s.z;
    const auto row = z.oSm->findEmployment(key);
    if (!row)
        throw DemoError(where + ": назначението " + trimmed(key) + " не е в списъка на лицата");
    // The row, number and unit must be set before SumD, which loads the month of the employment
    // they point to.
    z.wzPersonRow = *row;
    z.Egn = trimmed(key.substr(0, 10));
    z.Par = trimmed(key.substr(10));
    z.oSm->SumD();
    // SumD does not throw on a month it cannot use; canSave tells, and failure gives the reason.
    if (!z.oSm->canSave())
        throw DemoError(where + ": " + z.oSm->failure());
}

void compute(Session& s, const std::string& where)
{
    s.z.oSm->SumA();
    // Messages come first, because they say more about a fault than the refusal to save.
    s.check({}, where);
    if (!s.z.oSm->canSave())
        throw DemoError(where + ": " + s.z.oSm->failure());
}

void writeUser(const fs::path& firm, std::string_view password)
{
    auto t = data::openTable(firm, frame::UsersTable);
    // An existing row for the demo user only gets a new password and keeps its name, so a second
    // call adds no second user. In both cases the form given by storedPasswordOf is stored, not
    // the typed text.
    for (const data::Row& row : data::readRows(t))
        if (trimmed(row.record.get("UsrNb").asText()) == DemoUserNumber) {
            data::replaceFields(t, row.recno, {{"Pass", data::Value(frame::storedPasswordOf(password))}});
            return;
        }
    data::Record r(data::fieldsOf(t));
    r.set("UsrNb", data::Value(DemoUserNumber));
    r.set("Ime", data::Value(DemoUserName));
    r.set("Pass", data::Value(frame::storedPasswordOf(password)));
    data::appendRecord(t, r);
}

// Removes the work folder unless the build got to the end.
struct WorkFolder {
    fs::path path;
    bool keep = false;
    ~WorkFolder()
    {
        // The error code overload does not throw on a failed removal; an exception from a
        // destructor while another is under way would end the program.
        std::error_code ec;
        if (!keep)
            fs::remove_all(path, ec);
    }
};

} // namespace

// --- The installation -------------------------------------------------------------

namespace {

// All input of the build in memory. persons() takes the last table, so the order in which
// readSources fills tables is part of the contract.
struct DemoSources {
    Source cnfg;
    std::vector<Source> tables; // appended as they stand, zPerson last
    Source month;
    std::vector<Item> items;

    const Source& persons() const { return tables.back(); }
};

// Every source read and checked before a file is made.
DemoSources readSources(const fs::path& sources)
{
    DemoSources d{readSource(sources, "zCnfg"), {}, {}, readItems(sources)};
    if (d.cnfg.rows.size() != 1)
        throw DemoError("demo/zCnfg.csv трябва да има точно един ред");
    // Also the order in which the tables are written; zPerson has to stay last for persons().
    for (const char* name : {"zTree", "zDlagnos", "zKadri", "zPerson"})
        d.tables.push_back(readSource(sources, name));
    d.month = readSource(sources, "zMesIzm");
    for (const Source& s : d.tables) {
        if (s.def.name != "zKadri")
            continue;
        const auto egn = data::Fields(s.def.fields).indexOf("zkEgn");
        // A null and a number that fails egnValid are refused alike, with the line of that row.
        for (std::size_t i = 0; i < s.rows.size(); ++i)
            if (const auto* v = std::get_if<std::string>(&s.rows[i][egn]); !v || !egnValid(*v))
                throw SourceError(s.csv.file, s.csv.records[i].line, "невалидно ЕГН");
    }
    return d;
}

// The template's configuration row with the demo firm's own data; returns the firm's name.
std::string writeConfiguration(const fs::path& firm, const Source& cnfg)
{
    auto t = data::openTable(firm, "zCnfg");
    const auto rows = data::readRows(t);
    if (rows.size() != 1)
        throw DemoError("шаблонната фирма трябва да има точно един ред в zCnfg");
    // The record has blanks for fields the CSV lacks. Only the given fields are copied into the
    // changes, so the template's values survive in all the others.
    const data::Record own = cnfg.record(0, data::fieldsOf(t));
    data::Changes changes;
    for (const std::string& f : cnfg.given())
        changes.emplace_back(f, own.get(f));
    data::replaceFields(t, rows.front().recno, changes);
    return trimmed(own.get("c_Firm").asText());
}

// The month records: the fields the source gives and the made-up past.
void writeMonthRecords(const fs::path& firm, const DemoSources& d)
{
    kb::dbf::OpenOptions ro;
    ro.readOnly = true;
    auto cfgTable = data::openTable(firm, "zCnfg", ro);
    // Read back from the table and not from the CSV, so a value the source leaves to the template
    // counts too. The configuration must therefore be written before this runs.
    const data::Record cfg = data::readRows(cfgTable).front().record;
    const int year = static_cast<int>(cfg.get("c_God").asNumber());
    const int month = static_cast<int>(cfg.get("c_Month").asNumber());
    const double prKlas = cfg.get("c_PrKlas").asNumber();
    // The first day of the oldest of the past months: hired by then, worked them all.
    const int oldest = year * 12 + month - 1 - PastMonths;
    const Date pastFrom = *Date::fromYmd(oldest / 12, static_cast<unsigned>(oldest % 12 + 1), 1);
    const auto calendars = calendar::readCalendars(firm);

    auto t = data::openTable(firm, "zMesIzm");
    const data::FieldsPtr fields = data::fieldsOf(t);
    const auto personFields = std::make_shared<const data::Fields>(d.persons().def.fields);
    for (std::size_t i = 0; i < d.month.rows.size(); ++i) {
        data::Record r = d.month.record(i, fields);
        const std::string key = employmentKey(r.get("zmEgn").asText(), r.get("zmParent").asText());
        std::optional<data::Record> employment;
        // The scan goes on to the end, so if two persons rows had the same key the last would be
        // used.
        for (std::size_t p = 0; p < d.persons().rows.size(); ++p) {
            data::Record e = d.persons().record(p, personFields);
            if (employmentKey(e.get("zpEgn").asText(), e.get("zpParent").asText()) == key)
                employment = std::move(e);
        }
        if (!employment)
            throw SourceError(d.month.csv.file, d.month.csv.records[i].line, "няма такова назначение в zPerson.csv");
        const Date hired = employment->get("zpDataPost").asDate();
        const bool civil = trimmed(employment->get("zpVidOsig").asText()) == "14";
        // Only employments other than kind 14, with a hire date no later than that first day, get
        // a past; hired on the day itself is early enough. The rest keep what the CSV gives. Where
        // both have a field, the made-up value replaces the CSV's.
        if (!civil && !hired.isEmpty() && hired <= pastFrom)
            for (auto& [name, value] : pastOf(*employment, calendars, year, month, prKlas))
                r.set(name, value);
        data::appendRecord(t, r);
    }
}

void writeFirmList(const fs::path& program, const std::string& firmName)
{
    auto t = data::createTable(program, data::tableDef(frame::FirmListTable));
    data::Record r(data::fieldsOf(t));
    r.set("frmname", data::Value(firmName));
    // A path relative to the program folder, so it still holds after the work folder is renamed to
    // the target.
    r.set("work_path", data::Value(std::string(DemoFirmFolder) + "\\"));
    data::appendRecord(t, r);
}

// Every employment's month with its items, stored by the pay sheet's
// programmatic save; then every month is loaded again from storage and must
// read back item for item as it was packed. Returns the number of items
// stored.
int storeMonths(Session& s, const std::vector<Item>& items)
{
    frame::ZFormc& z = s.z;
    payroll::ObstSum& sm = *z.oSm;
    // The map sorts by key, so this list keeps the employments in the order the CSV first names
    // them.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Item*>> byEmployment;
    for (const Item& it : items) {
        const std::string key = employmentKey(it.egn, it.unit);
        if (!byEmployment.count(key))
            order.push_back(key);
        byEmployment[key].push_back(&it);
    }
    auto whereOf = [&](const std::string& key) {
        return "demo/items.csv:" + std::to_string(byEmployment[key].front()->line);
    };

    int count = 0;
    std::map<std::string, payroll::StoredItems> packedOf;
    {
        payroll::MonthStore store(z);
        for (const std::string& key : order) {
            // The order matters: loading brings in the month record with its leave base, putLines
            // replaces the items, the editor's fields are filled from both, and only then can the
            // month be computed, packed and saved.
            loadMonth(s, key, whereOf(key));
            putLines(z, byEmployment[key], "demo/items.csv");
            fillEditorFields(z);
            compute(s, whereOf(key));
            // Packed before the save, so a month that cannot be packed is never stored, and the
            // result is kept for the comparison below.
            const payroll::Packed packed = sm.packItems();
            if (!packed.error.empty())
                throw DemoError(whereOf(key) + ": " + packed.error);
            if (store.save(true) != payroll::SaveResult::Saved)
                s.check({}, whereOf(key));
            s.check({}, whereOf(key));
            packedOf[key] = packed.stored;
            count += packed.stored.Broj_N + packed.stored.Broj_U;
        }
    }

    // The same call as in the start-up, made again after the saves and before the rows are looked
    // up anew.
    frame::spwperson(z, z.SortLica, z.oOb->NoiDir, &z.oOb->crBulNok);
    for (const std::string& key : order) {
        loadMonth(s, key, whereOf(key));
        // Computed just as before the save, so both packings are taken at the same stage and may
        // be compared.
        compute(s, whereOf(key));
        if (!(sm.packItems().stored == packedOf[key]))
            throw DemoError(whereOf(key) + ": записаните пера не се четат обратно такива, каквито са записани");
    }
    return count;
}

} // namespace

DemoSummary buildDemo(const fs::path& templateFolder, const fs::path& sources, const fs::path& programFolder,
                      std::string_view password)
{
    // The cheap checks come first; up to the work folder nothing on disk is changed.
    if (const std::string why = passwordProblem(password); !why.empty())
        throw DemoError(why);
    const fs::path templ = fs::absolute(templateFolder);
    if (!fs::exists(templ / "ZDATA.DBC") || !fs::is_directory(templ / "NewData"))
        throw DemoError("в " + templ.string() + " няма построена шаблонна фирма (ZDATA.DBC и NewData)");
    const fs::path target = fs::absolute(programFolder).lexically_normal();
    // A missing folder and an empty one are both accepted. Anything else is refused, so existing
    // files are never overwritten.
    if (fs::exists(target) && !(fs::is_directory(target) && fs::is_empty(target)))
        throw DemoError("папката " + target.string() + " не е празна: демо инсталацията се прави в нова папка");
    const DemoSources demo = readSources(sources);

    // Beside the target, so the rename at the end stays within one parent folder. From here on an
    // exception removes the half-made work.
    WorkFolder work{target.parent_path() / (target.filename().string() + std::string(WorkSuffix))};
    // Clears what an interrupted run may have left, since the copies below fail on existing files.
    fs::remove_all(work.path);
    const fs::path firm = work.path / DemoFirmFolder;
    copyTables(templ, work.path / "Empty");
    // copyTables does not go into sub-folders, so each one that is needed is copied by its own
    // call.
    copyTables(templ / "NewData", work.path / "Empty" / "NewData");
    if (fs::is_directory(templ / "NewData" / "WordDoc")) {
        fs::create_directories(work.path / "Empty" / "NewData" / "WordDoc");
        for (const auto& e : fs::directory_iterator(templ / "NewData" / "WordDoc"))
            if (e.is_regular_file() && e.path().extension() == ".docx")
                fs::copy_file(e.path(), work.path / "Empty" / "NewData" / "WordDoc" / e.path().filename());
    }
    // The layouts the program finds under its folder's report\ (the payee
    // list after a bank file, the payment orders, the payslips). A layout's
    // name has no extension; the build tree keeps its own files beside them.
    if (const fs::path layouts = templ.parent_path() / "report"; fs::is_directory(layouts)) {
        fs::create_directories(work.path / "report");
        for (const auto& e : fs::directory_iterator(layouts))
            if (e.is_regular_file() && !e.path().has_extension())
                fs::copy_file(e.path(), work.path / "report" / e.path().filename());
    }
    // A second copy of the same template tables: the one under Empty stays as the template, this
    // one becomes the demo firm and is filled below.
    copyTables(templ, firm);
    // The default booking summators, as the update of the kinds gives a firm.
    if (fs::is_directory(templ / "NewData" / "ZapGorva")) {
        copyTables(templ / "NewData" / "ZapGorva", work.path / "Empty" / "NewData" / "ZapGorva");
        copyTables(templ / "NewData" / "ZapGorva", firm);
    }

    DemoSummary summary;
    // Before the month records, which take the year, month and percentage from the configuration.
    summary.firmName = writeConfiguration(firm, demo.cnfg);
    for (const Source& s : demo.tables)
        appendRows(firm, s);
    writeMonthRecords(firm, demo);
    writeFirmList(work.path, summary.firmName);
    writeUser(firm, password);
    {
        // The block ends the session before the folder is renamed, so none of its objects still
        // refers to the old path.
        Session s;
        openAsStartUp(s, work.path, firm);
        // The demo firm is the single row writeFirmList made, hence number 1.
        if (!s.z.oPath->rememberFirm(1))
            throw DemoError("CURFIRM.MEM не може да се запише");
        summary.employments = static_cast<int>(s.z.wzPerson->size());
        summary.items = storeMonths(s, demo.items);
        frame::closeFirm(s.z);
    }

    if (fs::exists(target))
        fs::remove(target); // the empty folder it was allowed to be
    fs::rename(work.path, target);
    // Set only after the rename worked; if that throws, the work folder is still cleaned up.
    work.keep = true;
    summary.programFolder = target;
    summary.user = {std::string(DemoUserNumber), std::string(DemoUserName)};
    return summary;
}

DemoUser setDemoPassword(const fs::path& programFolder, std::string_view password)
{
    if (const std::string why = passwordProblem(password); !why.empty())
        throw DemoError(why);
    const fs::path firm = paths::resolve(fs::absolute(programFolder), DemoFirmFolder);
    // Tells a folder without a demo firm from a fault in writing the user.
    if (!data::tableExists(firm, frame::UsersTable))
        throw DemoError("в " + programFolder.string() + " няма демо фирма " + std::string(DemoFirmFolder));
    writeUser(firm, password);
    // Reads the table again and returns the name found there, which may differ from DemoUserName
    // if the row existed before.
    for (const frame::UserRow& u : frame::readUsers(firm))
        if (trimmed(u.UsrNb) == DemoUserNumber)
            return {trimmed(u.UsrNb), trimmed(u.Ime)};
    throw DemoError("потребителят " + std::string(DemoUserNumber) + " не е записан");
}

void openAsStartUp(frame::ZFormc& z, const fs::path& program, const fs::path& firm,
                   const std::function<void(const frame::UpgradeReport&, std::string_view step)>& step)
{
    // The callback goes first with an empty report, so it can throw with the messages it
    // collected; if it returns, the plain error follows.
    auto failed = [&](std::string_view what) {
        step({}, what);
        throw DemoError("демо фирмата не се отваря чисто (" + std::string(what) + "):");
    };
    auto registry = std::make_shared<frame::MultiFirm>();
    if (!registry->Init(program, program, z.prompter()))
        failed("списъкът с фирми");
    z.oPath = registry;
    // An empty firm path means the firm that the registry has as current.
    z.firmFolder = firm.empty() ? registry->firmPath(registry->DirData) : firm;
    if (frame::openFirm(z) != frame::FirmOpen::Opened)
        failed("базата данни");
    // Comes before the objects below are built, since they read tables whose structure may still
    // have to be brought up to date.
    step(frame::upgradeStructure(z), "структурата");
    // From here each object is stored in z before its Init runs, so code called from Init can
    // reach it there. ZPbl leads because later steps use its CurGod, NoiDir and crBulNok.
    z.oOb = std::make_shared<frame::ZPbl>(z);
    z.oOb->Init();
    z.oFnd = std::make_shared<calendar::Fondove>();
    z.oFnd->Init(z.firmFolder);
    z.oN = std::make_shared<frame::RekN>(z);
    z.oN->Init();
    z.oU = std::make_shared<frame::RekU>(z);
    z.oU->Init();
    z.Cl = std::make_shared<frame::InCls>(z);
    z.Cl->Init();
    z.oKal = std::make_shared<calendar::Kalen>();
    z.oKal->Init(z.firmFolder);
    step(frame::upgradeInsuredKinds(z), "видовете осигурени");
    step(frame::upgradeDeclaration1(z, z.oOb->CurGod), "декларация 1");
    // The persons list is filled before ObstSum is made, and loadMonth later asks ObstSum for rows
    // of it.
    frame::spwperson(z, z.SortLica, z.oOb->NoiDir, &z.oOb->crBulNok);
    z.oSm = std::make_shared<payroll::ObstSum>(z);
    z.oSm->Init();
    z.Doo = std::make_shared<declarations::OsgPrf>(z);
    z.Doo->Init();
    // The calendar and payroll registrations wait until all the objects of z exist.
    calendar::registerCalendar(z);
    payroll::registerPayroll(z);
    // Last, so the fills run with the whole of z set up and the registrations done.
    step(frame::upgradeFills(z, frame::upgradeServices(z)), "попълванията");
}

} // namespace kb::tmpl
