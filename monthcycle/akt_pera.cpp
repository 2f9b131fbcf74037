/*
 * Upgrades the firms of the firm list one after another, so that a failing firm costs only its own
 * upgrade. For a firm folder that can be locked, a FirmRun first merges the template tables of
 * Empty\NewData into the firm's tables, then applies the update scripts for the firm's year and
 * month. Marker files in the firm folder record steps that must not be repeated. One AktPeraRun
 * passes through the whole loop and carries the highest year seen and the user's single NKP answer
 * from firm to firm. Table edits go through Loaded: copy the rows, change them in memory, write
 * back the differences.
 */
#include "monthcycle/akt_pera.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include "data/table_access.h"
#include "frame/change_prag.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/yearly_tables.h"
#include "monthcycle/new_proc.h"
#include "monthcycle/used_table.h"
#include "platform/dbf/database.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "monthcycle/upgrade_steps.h"

namespace kb::monthcycle {

// Cleared on entry to fAktPera(), before the firm list is read, so it stays false even when the
// upgrade then fails.
bool lFirst = true;

namespace fs = std::filesystem;
using kb::Scalar;
using Row = std::vector<Scalar>;

namespace {

using namespace upgrade;

// An open table with its rows read once, changed in memory and written back
// field by field where they changed.
struct Loaded {
    dbf::Table table;
    std::vector<dbf::Record> rows;

    // The record number is kept beside the values because a position in `rows` need not equal the
    // record's number in the table; replace() and remove() need the latter.
    Loaded(const fs::path& folder, std::string_view name, dbf::OpenOptions options = {})
        : table(data::openTable(folder, name, options))
    {
        table.forEachLive([&](std::uint32_t recno, const std::vector<kb::Scalar>& values) {
            rows.push_back({recno, values});
        });
    }
    // The index serves both a row's values and table.fields(), which run in the same order;
    // writeChanges() relies on that to name a changed field.
    std::size_t f(std::string_view name) const { return static_cast<std::size_t>(table.requireField(name)); }

    // Writes the fields of `rows` that differ from what `before` held.
    void writeChanges(const std::vector<dbf::Record>& before)
    {
        // Pairs the two lists by position, so `before` must be a copy of `rows` taken before
        // editing, and neither may be sorted, grown or shortened in between. Rows appended to the
        // table separately are not seen here.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::vector<dbf::Assignment> a;
            for (std::size_t j = 0; j < rows[i].values.size(); ++j)
                if (!(rows[i].values[j] == before[i].values[j]))
                    a.push_back({table.fields()[j].name, rows[i].values[j]});
            if (!a.empty())
                table.replace(rows[i].recno, a);
        }
    }
};

// The key compares as text once the blanks are gone: "2008" and " 1" give "2008/1", but a month
// stored as "01" gives a different key from "1".
std::string periodKey(std::string_view god, std::string_view mes)
{
    return std::string(text::trim(god)) + "/" + std::string(text::trim(mes));
}

// An empty month becomes 0, which lies in no Period range, so fillMinima() leaves such a row
// alone.
int mesNumber(const Scalar& s)
{
    const std::string t = trimmed(s);
    return t.empty() ? 0 : std::atoi(t.c_str());
}

bool hasMarker(const fs::path& folder, std::string_view name)
{
    return paths::findFile(folder, name).has_value();
}

// Saves a SettingsFile with nothing set in it; hasMarker() tests only that the file exists.
void writeMarker(const fs::path& folder, std::string_view name)
{
    SettingsFile marker;
    marker.write(folder / std::string(name));
}

// An empty result is an ordinary answer here: callers use it to skip a step the template folder
// does not provide. Steps that cannot go on without the table use requireTemplate(), which throws.
std::optional<fs::path> templateTable(const fs::path& tpl, std::string_view name)
{
    return paths::findFile(tpl, std::string(name) + ".DBF");
}

fs::path requireTemplate(const fs::path& tpl, std::string_view name)
{
    if (auto p = templateTable(tpl, name))
        return *p;
    throw std::runtime_error("Липсва шаблонната таблица " + std::string(name) + ".DBF в " + tpl.string());
}

// A free table of the firm replaced by the template's copy, written beside and renamed.
void replaceFreeTable(const fs::path& firm, const fs::path& src, std::string_view name)
{
    const fs::path target = data::tablePath(firm, name);
    // The work file lies in the firm folder so that the rename stays on one volume. If the copy
    // breaks off, the target is still the old table, and a leftover work file is overwritten on
    // the next attempt.
    const fs::path work = firm / (text::toUpper(std::string(name)) + ".$RP");
    fs::copy_file(src, work, fs::copy_options::overwrite_existing);
    fs::rename(work, target);
}

void copyFilesFrom(const fs::path& source, const fs::path& target, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (auto src = paths::findFile(source, n)) {
            // A file already in the target is replaced under the path it was found by, so no
            // second file with another spelling appears beside it. Names absent from the source
            // are skipped.
            const auto dst = paths::findFile(target, n);
            const fs::path to = dst ? *dst : target / n;
            const fs::path work = to.parent_path() / (to.filename().string() + ".$CP");
            fs::copy_file(*src, work, fs::copy_options::overwrite_existing);
            fs::rename(work, to);
        }
}

// Both month bounds are inclusive. In the table for the years before 2000 the zeros in osg and max
// are fillers that are never written.
struct Period {
    int fromMonth, toMonth;
    double zap, osg, max;
};

// B7 and B8: the minima of the calendar months before 2009.
void fillMinima(const fs::path& firm)
{
    // Needs the three K... columns, which is why run() calls addCalendarColumns() first.
    Loaded k(firm, "zKalen");
    const std::vector<dbf::Record> before = k.rows;
    const std::size_t god = k.f("God"), mes = k.f("Mes"), zap = k.f("KMinZap"), osg = k.f("KMinOsg"),
                      max = k.f("KMaxOsg");
    static const std::map<int, std::vector<Period>> old = {
        {1998, {{1, 3, 48700, 0, 0}, {4, 8, 50940, 0, 0}, {9, 12, 53500, 0, 0}}},
        {1999, {{1, 6, 61000, 0, 0}, {7, 12, 67, 0, 0}}},
    };
    static const std::map<int, std::vector<Period>> fresh = {
        {2000, {{1, 1, 67, 67, 670}, {2, 9, 75, 75, 750}, {10, 12, 79, 79, 790}}},
        {2001, {{1, 3, 79, 79, 790}, {4, 9, 85, 85, 850}, {10, 12, 100, 100, 1000}}},
        {2002, {{1, 12, 100, 170, 850}}}, {2003, {{1, 12, 110, 200, 1000}}}, {2004, {{1, 12, 120, 200, 1200}}},
        {2005, {{1, 12, 150, 220, 1300}}}, {2006, {{1, 12, 160, 220, 1400}}}, {2007, {{1, 12, 180, 220, 1400}}},
        {2008, {{1, 12, 220, 240, 2000}}},
    };
    // The returned pointer leads into the static tables and so outlives the call. For 2001 and
    // month 5 the range 4 to 9 matches, giving 85, 85 and 850. A year without an entry, such as
    // 2009, gives null and the row keeps its values.
    auto find = [](const std::map<int, std::vector<Period>>& t, int y, int m) -> const Period* {
        const auto it = t.find(y);
        if (it == t.end())
            return nullptr;
        for (const Period& p : it->second)
            if (m >= p.fromMonth && m <= p.toMonth)
                return &p;
        return nullptr;
    };
    // Each flag tells whether at least one row of its era has a gap. The second loop tests every
    // row again, so rows without a gap stay as the firm has them.
    bool oldEmpty = false, newEmpty = false;
    for (const auto& r : k.rows) {
        const int y = std::atoi(trimmed(r.values[god]).c_str());
        const bool anyEmpty = numberOf(r.values[zap]) == 0 || numberOf(r.values[osg]) == 0 ||
                              numberOf(r.values[max]) == 0;
        oldEmpty = oldEmpty || (y < 2000 && numberOf(r.values[zap]) == 0);
        newEmpty = newEmpty || (y > 1999 && anyEmpty);
    }
    for (auto& r : k.rows) {
        const int y = std::atoi(trimmed(r.values[god]).c_str());
        const int m = mesNumber(r.values[mes]);
        if (oldEmpty && y < 2000 && numberOf(r.values[zap]) == 0)
            if (const Period* p = find(old, y, m))
                r.values[zap] = p->zap;
        // One zero among the three fields is enough to set all three: a 2008 row holding 220, 0
        // and 2000 becomes 220, 240 and 2000. Before 2000 only KMinZap is filled.
        if (newEmpty && y > 1999 &&
            (numberOf(r.values[zap]) == 0 || numberOf(r.values[osg]) == 0 || numberOf(r.values[max]) == 0))
            if (const Period* p = find(fresh, y, m)) {
                r.values[zap] = p->zap;
                r.values[osg] = p->osg;
                r.values[max] = p->max;
            }
    }
    k.writeChanges(before);
}

// B9 and B10: the calendar months from the template.
void calendarFromTemplate(const fs::path& firm, const fs::path& tpl, int year, int month)
{
    Loaded t(tpl, "iKalen", readOnlyOpen());
    Loaded k(firm, "zKalen");
    const std::vector<dbf::Record> before = k.rows;
    // Two indexes of the firm's rows: `have` knows periods only and decides what to add, while
    // `byCode` includes Kod and finds the exact row to correct for 2000.
    std::set<std::string> have;
    std::map<std::string, std::size_t> byCode;
    for (std::size_t i = 0; i < k.rows.size(); ++i) {
        const auto& v = k.rows[i].values;
        have.insert(periodKey(textOf(v[k.f("God")]), textOf(v[k.f("Mes")])));
        byCode[periodKey(textOf(v[k.f("God")]), textOf(v[k.f("Mes")])) + "/" + trimmed(v[k.f("Kod")])] = i;
    }
    std::vector<Row> added;
    for (const auto& r : t.rows) {
        const auto& v = r.values;
        const int y = std::atoi(trimmed(v[t.f("God")]).c_str());
        const int m = mesNumber(v[t.f("Mes")]);
        // Year and month become one running number, so December 2008 (24108) is directly followed
        // by January 2009 (24109). Periods after the firm's current month are left out, and a
        // period with even one row in the firm is not topped up from the template.
        if (y * 12 + m > year * 12 + month || have.count(periodKey(textOf(v[t.f("God")]), textOf(v[t.f("Mes")]))))
            continue;
        // Starting from a blank record leaves any column outside the list below empty.
        Row n = k.table.blankRecord();
        for (const char* name : {"God", "Mes", "Kod", "Vid_Den", "RabDni", "KMinZap", "KMinOsg", "KMaxOsg"})
            n[k.f(name)] = v[t.f(name)];
        added.push_back(std::move(n));
    }
    // The day kinds of 2000 are taken from the template once. The marker is written only after the
    // changes and the new rows are stored, so an exception on the way makes the next run repeat
    // the step.
    const bool kal2000 = !hasMarker(firm, "Kal2000.MEM");
    if (kal2000)
        for (const auto& r : t.rows) {
            const auto& v = r.values;
            if (trimmed(v[t.f("God")]) != "2000")
                continue;
            const auto it = byCode.find(periodKey(textOf(v[t.f("God")]), textOf(v[t.f("Mes")])) + "/" +
                                        trimmed(v[t.f("Kod")]));
            if (it != byCode.end())
                k.rows[it->second].values[k.f("Vid_Den")] = v[t.f("Vid_Den")];
        }
    k.writeChanges(before);
    k.table.appendMany(added);
    if (kal2000)
        writeMarker(firm, "Kal2000.MEM");
}

// Codes are compared at a fixed width of three: a stored "-" becomes "-  " and matches the
// literals used in mergeKinds().
std::string code3(const Scalar& s)
{
    return text::padRight(textOf(s), 3);
}

// B11 to B13: the kinds of both sides from the templates.
void mergeKinds(const fs::path& firm, const fs::path& tpl, bool accruals, int year)
{
    Loaded t(tpl, accruals ? "iRekwN" : "iRekwU", readOnlyOpen());
    Loaded k(firm, accruals ? "zRekwN" : "zRekwU");
    const std::vector<dbf::Record> before = k.rows;
    const std::size_t kod = k.f("zrKod"), vid = k.f("zrVid"), sys = k.f("zrSysKod"), ime = k.f("zrIme"),
                      atrib = k.f("zrAtrib");
    if (accruals)
        for (auto& r : k.rows) {
            auto& v = r.values;
            const std::string head = text::toUpper(code3(v[vid]) + textOf(v[ime]));
            // Moves certain system rows to kind 005 before the merge, so that the template row
            // with code 005 finds them below. The name test ignores case; the formula test does
            // not.
            if (logicalOf(v[sys]) &&
                (head.rfind(text::toUpper("006Класове Професионален опит"), 0) == 0 ||
                 textOf(v[atrib]).rfind("ROUND(Ch_Val('zformc.osm.Workx',wzPerson.zpSpec_G*zFormc.oOb.PrKlas)+"
                                        "zFormc.oSm.Workx*zFormc.oSm.Stavka*zFormc.oSm.OtrabDni/100+zFormc.oSm."
                                        "wrgsum,2)",
                                        0) == 0))
                v[vid] = std::string("005");
        }
    std::vector<const dbf::Record*> order;
    for (const auto& r : t.rows)
        order.push_back(&r);
    // Order matters because several template rows can match one firm row, and the last one wins. A
    // row set to "-  " also drops out of later matches by its former kind. The sort moves pointers
    // only, so t.rows must not change while they are in use.
    std::stable_sort(order.begin(), order.end(), [&](const dbf::Record* a, const dbf::Record* b) {
        return textOf(a->values[t.f("zrKod")]) < textOf(b->values[t.f("zrKod")]);
    });
    // zrKod, zrVid and zrIme are not in either list, so a matched firm row keeps its own code,
    // kind and name.
    const std::vector<const char*> copied =
        accruals ? std::vector<const char*>{"zrOz", "zrFond", "zrObl", "zrVhPol", "zrZaStag", "zrOtsas", "zrBol",
                                            "zrAtrib", "zrExFish", "zrTip", "zrZaFish", "zrSysKod", "zrTekst"}
                 : std::vector<const char*>{"zrDo0", "zrFond", "zrObl", "zrVhPol", "zrAtrib", "zrExFish", "zrZaFish",
                                            "zrSysKod", "zrTekst"};
    for (const dbf::Record* tr : order) {
        const auto& tv = tr->values;
        const std::string tKod = code3(tv[t.f("zrKod")]), tVid = code3(tv[t.f("zrVid")]);
        // A template row of kind "-  " withdraws a kind: the firm's system rows whose zrVid equals
        // the template's zrKod are set to "-  ", and nothing else is copied from it.
        if (tVid == "-  ") {
            for (auto& r : k.rows)
                if (logicalOf(r.values[sys]) && code3(r.values[vid]) == tKod)
                    r.values[vid] = std::string("-  ");
            continue;
        }
        if (accruals && year < 2007 && logicalOf(tv[t.f("zrBol")]))
            continue;
        const bool fund99 = !accruals && trimmed(tv[t.f("zrFond")]) == "99";
        for (auto& r : k.rows) {
            auto& v = r.values;
            // Normally the template's zrKod is compared with the firm's zrVid, and only system
            // rows qualify. Two cases differ: kind "00$" is matched by code on both sides, and a
            // deduction of fund 99 by kind on both sides, and neither looks at the firm's
            // zrSysKod.
            bool match;
            if (tVid == "00$")
                match = code3(v[vid]) == "00$" && code3(v[kod]) == tKod;
            else if (fund99)
                match = code3(v[vid]) == tVid;
            else
                match = logicalOf(v[sys]) && code3(v[vid]) == tKod;
            if (match)
                for (const char* name : copied)
                    v[k.f(name)] = tv[t.f(name)];
        }
    }
    k.writeChanges(before);
}

// B15: one root row of the tree.
void cleanTree(const fs::path& firm)
{
    if (!data::tableExists(firm, "zTree"))
        return;
    // Exclusive because the table is packed at the end.
    Loaded t(firm, "zTree", exclusiveOpen());
    std::vector<std::uint32_t> roots;
    for (const auto& r : t.rows)
        if (trimmed(r.values[t.f("ztKey")]).empty() && trimmed(r.values[t.f("ztParent")]).empty() &&
            (textOf(r.values[t.f("ztSort")]) == "zzzzzz" || trimmed(r.values[t.f("ztSort")]).empty()))
            roots.push_back(r.recno);
    if (roots.size() < 2)
        return;
    // The root read last is kept. With roots at records 4, 9 and 12, records 4 and 9 are removed.
    // The size test above also guarantees that the list is not empty here.
    roots.pop_back();
    for (std::uint32_t recno : roots)
        t.table.remove(recno);
    t.table.pack();
}

// B16: the keyed formulas from the template, keeping the firm's own rows.
void replaceTablicy(dbf::Database& db, const fs::path& firm, const fs::path& tpl, int year)
{
    std::vector<Row> own;
    {
        // The firm's rows must be read before replaceTable() swaps the table, since afterwards
        // they exist only in `own`. The inner block ends this open before the swap.
        Loaded t(firm, "zTablicy", readOnlyOpen());
        for (const auto& r : t.rows)
            if (!logicalOf(r.values[t.f("SysKod")]))
                own.push_back(r.values);
    }
    replaceTable(db, "zTablicy", requireTemplate(tpl, "iTablicy"));
    Loaded t(firm, "zTablicy", exclusiveOpen());
    bool removed = false;
    for (const auto& r : t.rows) {
        const std::string kod = trimmed(r.values[t.f("Kod")]);
        const bool old = year < 2007 && (kod == "N6" || kod == "N7" || kod == "BR");
        // The template's non-system rows give way only when the firm has rows of its own;
        // otherwise they stay and count as the firm's own at the next upgrade. Before 2007 the
        // rows N6, N7 and BR are dropped in either case.
        if (old || (!own.empty() && !logicalOf(r.values[t.f("SysKod")]))) {
            t.table.remove(r.recno);
            removed = true;
        }
    }
    if (removed)
        t.table.pack();
    // The saved rows are plain value lists in the old table's column order, so the template must
    // have the same columns in the same order.
    t.table.appendMany(own);
}

void packTables(const fs::path& firm)
{
    for (const char* name : {"zKateg", "zKalen", "zDlagnos", "zPerson", "zMesIzm", "zSpd", "zDodGod"})
        if (data::tableExists(firm, name))
            data::openTable(firm, name, exclusiveOpen()).pack();
}

struct FirmYear {
    int year = 0, month = 0;
    std::string nkid;
};

// Only the first row of zCnfg counts. An empty table throws, which ends the upgrade of this firm.
FirmYear readYear(const fs::path& firm)
{
    Loaded c(firm, "zCnfg", readOnlyOpen());
    if (c.rows.empty())
        throw std::runtime_error("Липсва редът на zCnfg");
    const auto& v = c.rows.front().values;
    return {static_cast<int>(numberOf(v[c.f("c_God")])), static_cast<int>(numberOf(v[c.f("c_Month")])),
            trimmed(v[c.f("c_Nkid")])};
}

// Gives the month part of script and marker names: 3 becomes "03", as in UPD200903, and 10 stays
// "10".
std::string two(int m)
{
    return (m < 10 ? "0" : "") + std::to_string(m);
}

// Serves one firm for one run. It keeps references to the arguments and to the shared AktPeraRun,
// so both must outlive it.
class FirmRun {
public:
    FirmRun(const AktPeraArgs& args, const fs::path& firm, AktPeraRun& run)
        : m_args(args), m_firm(firm), m_run(run), m_tpl(paths::resolve(args.installFolder, "Empty\\NewData"))
    {
    }

    // Turns false with the first failed script and stays so. The remaining steps still run; other
    // failures leave run() as exceptions.
    bool ok() const { return m_ok; }

    // Applies a script; failures are shown once and keep its marker from being written.
    int apply(const std::string& name, bool* clean = nullptr)
    {
        // A missing script counts as no effect and no failure: the result is 0 and `clean` is not
        // touched, so callers set it to true beforehand.
        const auto script = templateTable(m_tpl, name);
        if (!script)
            return 0;
        const ScriptResult r = NewProc(m_firm, *script, m_args.zformc);
        if (!r.ok()) {
            m_ok = false;
            if (m_args.prompter)
                m_args.prompter->message(scriptFailureMessage(*script, r), frame::Icon::Exclamation);
        }
        if (clean)
            *clean = r.ok();
        return r.effective;
    }

    void run()
    {
        // Opened exclusively before anything else and kept open to the end of the run; the
        // replaceTable() calls below work through it.
        dbf::Database db = dbf::Database::open(m_firm / "ZDATA.DBC", exclusiveOpen());
        const FirmYear first = readYear(m_firm);
        addCalendarColumns();
        fillMinima(m_firm);
        calendarFromTemplate(m_firm, m_tpl, first.year, first.month);
        mergeKinds(m_firm, m_tpl, true, first.year);
        mergeKinds(m_firm, m_tpl, false, first.year);
        replaceTable(db, "zFondove", requireTemplate(m_tpl, "iFondove"));
        cleanTree(m_firm);
        if (m_args.updKey)
            m_args.updKey(m_firm);
        replaceTablicy(db, m_firm, m_tpl, first.year);
        replaceTable(db, "zInCnts", requireTemplate(m_tpl, "iInCnts"));
        // For a firm in 2009 the names are DOO2009 and NP2009. Without a template the firm's
        // existing table stays.
        for (const char* prefix : {"DOO", "NP"}) {
            const std::string name = prefix + std::to_string(first.year);
            if (const auto src = templateTable(m_tpl, name))
                replaceFreeTable(m_firm, *src, name);
        }
        frame::provideDoo(m_tpl, m_firm, first.year); // a year the template has no table of
        replaceTable(db, "zDoo", requireTemplate(m_tpl, "iDoo"));
        packTables(m_firm);

        // Read again because the update callback and the table steps above have run since; the
        // scripts below follow the year and month as they stand now.
        const FirmYear fy = readYear(m_firm);
        const int y = fy.year;
        const std::string yyyy = std::to_string(y), mm = two(fy.month);
        m_run.maxYear = std::max(m_run.maxYear, y);
        const fs::path empty = paths::resolve(m_args.installFolder, "Empty");
        if (y < 2007)
            if (const auto wtd = paths::findFile(m_firm, "WTD" + yyyy))
                Cop_New_File(empty / ("WTD" + yyyy), *wtd, "nkp_main.dat,nkp_sub.dat,nkid.dat,");

        // The marker is written only after a clean script, so a failed one is tried again at the
        // next upgrade. The extra steps for 2009, 2014 and January do not depend on the script's
        // success and are then repeated with it.
        const std::string yearly = "UPD" + yyyy, yearMarker = "AUPD" + yyyy + ".MEM";
        if (!hasMarker(m_firm, yearMarker) && templateTable(m_tpl, yearly)) {
            bool clean = true;
            apply(yearly, &clean);
            if (y == 2009 && m_args.frmnkid)
                m_args.frmnkid(m_firm);
            if (y == 2014)
                Remove_Pero(m_firm, "zMesIzm", 1, " 58");
            if (clean)
                writeMarker(m_firm, yearMarker);
            if (fy.month == 1)
                january(fy);
        }
        yearSteps(fy);
        // Unlike the yearly marker, this one also needs at least one effective change: a script
        // that found nothing to do is tried again next time. March 2009 uses UPD200903 and
        // AUPD200903.MEM.
        const std::string monthly = "UPD" + yyyy + mm, monthMarker = "AUPD" + yyyy + mm + ".MEM";
        if (!hasMarker(m_firm, monthMarker) && templateTable(m_tpl, monthly)) {
            bool clean = true;
            if (apply(monthly, &clean) > 0 && clean)
                writeMarker(m_firm, monthMarker);
        }
    }

private:
    void addCalendarColumns()
    {
        // Restructuring happens only when a column is missing, so a repeated upgrade leaves the
        // table's layout alone. New columns are 11 wide with 2 decimals.
        dbf::Table k = data::openTable(m_firm, "zKalen", exclusiveOpen());
        std::vector<dbf::FieldDef> fields = k.fields();
        bool added = false;
        for (const char* name : {"KMinZap", "KMinOsg", "KMaxOsg"})
            if (k.fieldIndex(name) < 0) {
                fields.push_back(dbf::FieldDef::N(name, 11, 2));
                added = true;
            }
        if (added)
            k.restructure(fields);
    }

    void january(const FirmYear& fy)
    {
        const std::string nkp = "NKP" + std::to_string(fy.year) + "UK";
        if (templateTable(m_tpl, nkp)) {
            // The question is put once, at the first firm that needs it, and the answer is kept in
            // the shared run for the firms after it. Without a prompter the stored answer is no.
            if (!m_run.nkpAnswer)
                m_run.nkpAnswer = m_args.prompter && m_args.prompter->ask(NkpQuestion, frame::Answer::Yes, frame::Icon::Question,
                                                                         frame::TitleStrong) == frame::Answer::Yes;
            if (*m_run.nkpAnswer)
                Upd_NKP(m_firm, m_tpl, nkp);
        }
        if (templateTable(m_tpl, "PRAG" + std::to_string(fy.year)))
            frame::ChangePrag(m_firm, m_tpl, std::atoi(fy.nkid.c_str()), fy.year);
    }

    void yearSteps(const FirmYear& fy)
    {
        const fs::path empty = paths::resolve(m_args.installFolder, "Empty");
        const std::string yyyy = std::to_string(fy.year), yearly = "UPD" + yyyy;
        // These steps run at every upgrade: the yearly marker tested in run() does not hold back
        // the scripts applied here.
        switch (fy.year) {
        case 2007:
            if (const auto ro = paths::findFile(m_firm, "RO2007"); ro && paths::findFile(*ro, "EMPLOYEE.DBF"))
                if (const auto src = paths::findFile(empty, "RO2007"))
                    copyFilesFrom(*src, *ro, {"EMPLMINA.DBF", "HLP2007.DBF", "ROVIDO70.DBF", "ROVIDO75.DBF"});
            // From October on the script is applied whatever the exact month, so a firm first
            // upgraded in December still gets it.
            if (fy.month > 9)
                apply("UPD200710");
            break;
        case 2008:
            if (const auto ro = paths::findFile(m_firm, "RO2008"); ro && paths::findFile(*ro, "EMPLOYEE.DBF")) {
                if (const auto src = paths::findFile(empty, "RO2008"))
                    copyFilesFrom(*src, *ro, {"HLP2008.DBF", "ROVIDO80.DBF"});
                // Index files built over the former tables would not fit the copied ones. All of
                // the folder's .NTX files go, not just those of the two tables.
                for (const fs::path& p : paths::glob(*ro, "*.NTX"))
                    fs::remove(p);
            }
            break;
        // No test for the template is needed, since apply() does nothing without it. In 2011 and
        // 2015 the test is there because it also governs the steps that follow the script.
        case 2009: case 2010: case 2012: case 2013: case 2014: case 2016:
            apply(yearly);
            break;
        case 2011:
            if (templateTable(m_tpl, yearly)) {
                apply(yearly);
                if (fy.month == 1)
                    apply("UPD201101");
            }
            break;
        case 2015:
            if (templateTable(m_tpl, yearly)) {
                apply(yearly);
                if (data::tableExists(m_firm, "zVidOsig")) {
                    Loaded v(m_firm, "zVidOsig", exclusiveOpen());
                    for (const auto& r : v.rows)
                        if (trimmed(r.values[v.f("zvKod")]) == "11")
                            v.table.remove(r.recno);
                    v.table.pack();
                }
                // run() looks for this same marker name afterwards, so a clean, effective run here
                // keeps it from applying UPD201507 a second time. Otherwise run() makes another
                // attempt.
                if (fy.month == 7 && !hasMarker(m_firm, "AUPD201507.MEM")) {
                    bool clean = true;
                    if (apply("UPD201507", &clean) > 0 && clean)
                        writeMarker(m_firm, "AUPD201507.MEM");
                }
            }
            break;
        default: break;
        }
    }

    const AktPeraArgs& m_args;
    fs::path m_firm;
    AktPeraRun& m_run;
    fs::path m_tpl;
    bool m_ok = true;
};

struct FirmRow {
    std::string name;
    std::string workPath;
};

// A2 and A3: the firm list, made relative where it names the old
// installation's absolute folders.
std::vector<FirmRow> firmRows(const fs::path& install)
{
    const fs::path list = data::tablePath(install, "FCONFIG");
    std::vector<FirmRow> rows;
    bool absolute = false;
    {
        // The first pass only reads; the list is opened exclusively and rewritten only if a path
        // names the old folders. The block ends this open before the file is copied and reopened.
        Loaded t(install, "FCONFIG", readOnlyOpen());
        for (const auto& r : t.rows) {
            rows.push_back({trimmed(r.values[t.f("frmname")]), trimmed(r.values[t.f("work_path")])});
            absolute = absolute || text::toUpper(rows.back().workPath).find("KIVRO\\KAMBREL") != std::string::npos;
        }
    }
    if (!absolute)
        return rows;
    // Keeps the list as it was before the paths are cut; an earlier FConfig.Old is overwritten.
    fs::copy_file(list, install / "FConfig.Old", fs::copy_options::overwrite_existing);
    Loaded t(install, "FCONFIG", exclusiveOpen());
    const std::vector<dbf::Record> before = t.rows;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const std::string path = trimmed(t.rows[i].values[t.f("work_path")]);
        // The search ignores case, but the cut is made in the original text: "C:\Old\Firma1"
        // becomes "Firma1". A path already starting with it is cut at 0 and stays the same; a path
        // without it is left alone.
        const std::size_t at = text::toUpper(path).find("FIRMA");
        if (at != std::string::npos) {
            t.rows[i].values[t.f("work_path")] = path.substr(at);
            // Both lists come from the same table in the same order, so index i is the same firm,
            // and the caller gets the new path without another read.
            rows[i].workPath = path.substr(at);
        }
    }
    t.writeChanges(before);
    return rows;
}

fs::path firmFolder(const fs::path& install, const std::string& workPath)
{
    try {
        return paths::resolve(install, workPath);
    } catch (const paths::PathError&) {
        return {}; // a drive or network path: not reachable from here
    }
}

} // namespace

std::string firmInUseMessage(const std::string& firmName)
{
    return "Има друг потребител, който работи работи в този момент с фирма " + firmName +
           ", или имате проблеми с локалната мрежа. Пропускам актуализацията за тази фирма. Отстранете проблема и "
           "опитайте пак!";
}

std::string upgradeFailedMessage(const std::string& firmName, const std::string& error)
{
    return "Актуализацията на фирма " + firmName + " не завърши: " + error +
           "\nОтстранете проблема и опитайте пак!";
}

// Takes no lock itself and lets exceptions through; fAktPera() does the locking and the reporting.
// False means that a script failed, which the user has already been told if there is a prompter.
bool upgradeFirm(const AktPeraArgs& args, const fs::path& firm, AktPeraRun& run)
{
    FirmRun r(args, firm, run);
    r.run();
    return r.ok();
}

// True only if every selected firm was upgraded without failure. A firm that is skipped or fails
// sets the result to false and the loop goes on.
bool fAktPera(const AktPeraArgs& args)
{
    lFirst = false;
    const fs::path& install = args.installFolder;
    std::vector<FirmRow> rows = firmRows(install);
    // Narrows the run to the firm with exactly this name; if none has it, the list is empty and
    // the call ends with the message below.
    if (args.cNova)
        std::erase_if(rows, [&](const FirmRow& r) { return r.name != *args.cNova; });
    if (rows.empty()) {
        if (args.prompter)
            args.prompter->message(NoFirmMessage, frame::Icon::Question);
        return false;
    }
    if (args.progress)
        args.progress->setMax(static_cast<int>(rows.size()));
    AktPeraRun run;
    bool result = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (args.progress)
            args.progress->setValue(static_cast<int>(i + 1));
        const fs::path folder = firmFolder(install, rows[i].workPath);
        std::error_code ec;
        // A firm whose lock the caller already holds must not be locked again. The folders are
        // compared as file system objects, so two spellings of one path count as equal; an error
        // in the comparison counts as not held.
        const bool held = args.heldLock && !folder.empty() && fs::equivalent(args.heldLock->folder(), folder, ec);
        // Lives for one pass of the loop, so the firm is released before the next one is tried.
        std::optional<dbf::FirmLock> lock;
        if (!folder.empty() && !held && fs::is_directory(folder, ec))
            lock = dbf::FirmLock::tryAcquire(folder, dbf::FirmLock::Mode::Exclusive);
        // The order of the tests matters: Used_Table() is reached only with a usable folder that
        // is locked here or by the caller. A folder that does not exist gets no lock and is
        // reported like a firm in use.
        if (folder.empty() || (!held && !lock) || Used_Table(folder, "zKadri")) {
            if (args.prompter)
                args.prompter->message(firmInUseMessage(rows[i].name), frame::Icon::Stop);
            result = false;
            continue;
        }
        // Not called for a firm the caller holds. A refusal skips the firm without a message from
        // here.
        if (!held && args.beforeFirm && !args.beforeFirm(folder)) {
            result = false;
            continue;
        }
        try {
            if (!upgradeFirm(args, folder, run))
                result = false;
        } catch (const dbf::DbfError& e) {
            // The exclusive open failed although the test passed: a firm in use.
            if (args.prompter)
                args.prompter->message(frame::heldByAnother(e) ? firmInUseMessage(rows[i].name)
                                                                : upgradeFailedMessage(rows[i].name, e.what()),
                                       frame::Icon::Stop);
            result = false;
        } catch (const std::exception& e) {
            if (args.prompter)
                args.prompter->message(upgradeFailedMessage(rows[i].name, e.what()), frame::Icon::Stop);
            result = false;
        }
    }
    // The year is recorded midway through a firm's run, so a firm that failed later still counts.
    // For 2009 this copies U2009.exe from Empty\RO2009, if that folder exists; the outcome does
    // not affect the result.
    const std::string ro = "RO" + std::to_string(run.maxYear);
    if (const auto src = paths::findFile(install, "Empty\\" + ro))
        Cop_New_File(*src, install, "U" + std::to_string(run.maxYear) + ".exe,");
    // The report preview component's settings table ships with no release of
    // this system, so there is nothing to copy above the installation folder.
    return result;
}

} // namespace kb::monthcycle
