/*
 * Carries out a month's transfer of declarations: checks and questions first, then a walk over the
 * persons that writes their records and adds up Declaration 6, then the store and the result text.
 * runDeclarations builds one Run and calls its steps in a fixed order; a step that returns false
 * ends the run. The steps share Run's members, above all the open tables in d1 and the result in
 * res. The walk starts after TableCopies has copied the tables, so that an exception can put them
 * back. writeRunD6File works afterwards, from the stored rows and the run's result.
 */
#include "declarations/declaration_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "data/table_access.h"
#include <unistd.h>

#include "declarations/d1_records.h"
#include "declarations/d6_file.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "declarations/osg_prf.h"
#include "frame/producer_id.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/month_ops.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"

namespace kb::declarations {

namespace {

namespace fs = std::filesystem;
using frame::Answer;
using frame::Icon;
using frame::logicalOf;
using frame::numericOf;
using frame::trimmedOf;

// The store keeps these in the firm folder even when the records go to the institute program's
// folder, so TableCopies takes them from there.
constexpr const char* D6Tables[] = {"Zap_Dek6", "Zap_Dek6D", "Zap_Dek627"};

std::string fixed2(double v)
{
    char buf[64];
    // Adding 0.0 turns a negative zero into a plain one: -0.001 rounds to -0 and would otherwise
    // print as "-0.00".
    std::snprintf(buf, sizeof buf, "%.2f", roundHalfAway(v, 2) + 0.0);
    return buf;
}

// Copies of the run's tables (with their memo files), taken before the first
// write and put back when the walk fails.
class TableCopies {
public:
    // The records' tables of `records` (the firm folder, or the institute
    // program's folder with its System), the Declaration 6 tables of `firm`.
    TableCopies(const fs::path& firm, const fs::path& records) : m_firm(firm)
    {
        // The process id keeps the copies of two programs working in the same firm folder apart. A
        // folder left over under the same id is emptied first, so that restore cannot pick up old
        // files.
        m_dir = firm / ("~d6run" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        std::vector<fs::path> tables = {data::tablePath(records, "Employee"), data::tablePath(records, "Employed")};
        // System is written by setExitState, which the walk calls for the institute program's
        // folder, so it needs a copy just when that folder differs from the firm's.
        if (records != firm)
            tables.push_back(data::tablePath(records, "System"));
        for (const char* t : D6Tables)
            tables.push_back(data::tablePath(firm, t));
        int n = 0;
        for (const fs::path& p : tables) {
            // Each table gets a numbered folder of its own, so its files keep their names and
            // restore can copy them back by name. A table that did not exist is entered too:
            // restore then has to delete what the run created.
            Entry e{p, fs::exists(p), m_dir / std::to_string(n++)};
            fs::create_directories(e.copy);
            if (e.existed)
                for (const fs::path& f : siblings(p))
                    fs::copy_file(f, e.copy / f.filename(), fs::copy_options::overwrite_existing);
            m_entries.push_back(e);
        }
    }
    ~TableCopies()
    {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do. The copies go after a good run and a failed one alike.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Puts the tables back file by file. The caller has to close them first, as walk does by
    // resetting d1, because the files are deleted and replaced underneath.
    void restore()
    {
        for (const Entry& e : m_entries) {
            // Deleting comes before copying, so that a file the run added beside a table, such as
            // a new memo file, does not stay next to the older table.
            for (const fs::path& f : siblings(e.path))
                fs::remove(f);
            if (!e.existed)
                continue;
            for (const auto& c : fs::directory_iterator(e.copy))
                fs::copy_file(c.path(), e.path.parent_path() / c.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
    }

private:
    struct Entry {
        fs::path path;
        bool existed = false;
        fs::path copy; // the folder of its copies
    };
    // Finds a table's files by comparing the name without extension and without regard to case:
    // for Employee.dbf it returns EMPLOYEE.FPT as well, but not Employed.dbf. The list is complete
    // before the caller deletes anything, so no folder is changed while it is being iterated.
    static std::vector<fs::path> siblings(const fs::path& table)
    {
        std::vector<fs::path> out;
        // directory_iterator would throw for a missing folder; an empty list lets the table count
        // as having no files.
        if (!fs::exists(table.parent_path()))
            return out;
        const std::string stem = text::toUpper(table.stem().string());
        for (const auto& c : fs::directory_iterator(table.parent_path()))
            if (c.is_regular_file() && text::toUpper(c.path().stem().string()) == stem)
                out.push_back(c.path());
        return out;
    }
    fs::path m_firm, m_dir;
    std::vector<Entry> m_entries;
};

std::string personName(const data::Record& row)
{
    return trimmedOf(row, "zkName") + " " + trimmedOf(row, "zkTate") + " " + trimmedOf(row, "zkFamil");
}

// The number in a streamed row's column, or 0 when the table lacks the
// column or the row holds no number there (as numericOf reads a Record).
double numberAt(const kb::dbf::RowView& row, int column)
{
    if (column < 0)
        return 0;
    const data::Value v = data::valueAt(row, static_cast<std::size_t>(column));
    return v.isNumber() ? v.asNumber() : 0;
}

bool monthHasRecords(kb::dbf::Table& employee, int god, int mes)
{
    // The columns are looked up once, before the scan. A missing column reads as 0 in numberAt, so
    // such a table has no records for a real year.
    const int godAt = employee.fieldIndex("God"), mesAt = employee.fieldIndex("Mes");
    bool found = false;
    employee.forEachLiveRow([&](const kb::dbf::RowView& r) {
        found = found || (numberAt(r, godAt) == god && numberAt(r, mesAt) == mes);
    });
    return found;
}

// The month's record of a chosen employment: its Employee and Employed
// rows with the Id of the first Employed row of its personal number and kind.
void deleteRecordOf(D1Records& d1, const std::string& egn, int kind, int god, int mes)
{
    std::optional<double> id;
    for (const data::Row& r : data::readRows(d1.employed()))
        if (trimmedOf(r.record, "Egn") == egn && numericOf(r.record, "God") == god &&
            numericOf(r.record, "Mes") == mes && numericOf(r.record, "Wid") == kind) {
            id = numericOf(r.record, "Id");
            break;
        }
    // Without an Employed row of this number, kind and month there is no Id to go by, and nothing
    // is deleted.
    if (!id)
        return;
    // The kind is not compared again: the Id found above selects the rows in both tables, so the
    // person's employments under another Id keep their records.
    for (kb::dbf::Table* t : {&d1.employee(), &d1.employed()})
        for (const data::Row& r : data::readRows(*t))
            if (trimmedOf(r.record, "Egn") == egn && numericOf(r.record, "God") == god &&
                numericOf(r.record, "Mes") == mes && numericOf(r.record, "Id") == *id)
                t->remove(r.recno);
}

void deleteMonth(D1Records& d1, int god, int mes)
{
    for (kb::dbf::Table* t : {&d1.employee(), &d1.employed()})
        for (const data::Row& r : data::readRows(*t))
            if (numericOf(r.record, "God") == god && numericOf(r.record, "Mes") == mes)
                t->remove(r.recno);
}


// Options for the institute program's tables, whose text is in MIK, the Cyrillic code page of DOS.
// The firm's own tables are opened in this code without them.
kb::dbf::OpenOptions dosOptions(bool exclusive = false)
{
    kb::dbf::OpenOptions o;
    o.encoding = kb::dbf::Encoding::Mik;
    if (exclusive)
        o.access = kb::dbf::Access::Exclusive;
    return o;
}

// The program's System row: its state tells the program that new data came.
void setExitState(const fs::path& folder)
{
    // System and its ExitState column are both optional; without either there is nothing to signal
    // and the run goes on.
    if (!data::tableExists(folder, "System"))
        return;
    kb::dbf::Table t = data::openTable(folder, "System", dosOptions());
    if (t.fieldIndex("ExitState") < 0)
        return;
    for (const data::Row& r : data::readRows(t))
        data::replaceFields(t, r.recno, {{"ExitState", data::Value(1.0)}});
}

// A missing Employen table gives an empty list, which writeResult takes to mean that no letter is
// due.
std::vector<data::Record> programLetterRows(const fs::path& folder)
{
    std::vector<data::Record> out;
    if (!data::tableExists(folder, "Employen"))
        return out;
    kb::dbf::Table t = data::openTable(folder, "Employen", dosOptions());
    for (data::Row& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

// One of the program's tables, held alone when it can be (a pack needs it),
// else shared.
struct ProgramTable {
    // Has to stay declared before table: open() sets it to false while table is being initialised.
    // In the reverse order its own initialiser would run afterwards and put it back to true.
    bool exclusive = true;
    kb::dbf::Table table;
    ProgramTable(const fs::path& folder, std::string_view name) : table(open(folder, name, exclusive)) {}
    static kb::dbf::Table open(const fs::path& folder, std::string_view name, bool& exclusive)
    {
        // A DbfError of the exclusive opening leads to a shared one; if that fails as well, the
        // exception goes on to the caller.
        try {
            return data::openTable(folder, name, dosOptions(true));
        } catch (const kb::dbf::DbfError&) {
            exclusive = false;
            return data::openTable(folder, name, dosOptions());
        }
    }
    void pack()
    {
        // Packing rewrites the whole table, so under shared access it is left out and the removed
        // rows are just marked as deleted.
        if (exclusive)
            table.pack();
    }
};

// Before the run, the institute program's tables: heads without their
// bodies are repaired (the user repeats the command), and a month that the
// program already took into its file is deleted for a new transfer. False
// ends the run.
bool checkProgramTables(frame::ZFormc& z, const fs::path& folder)
{
    frame::Prompter& prompter = z.prompter();
    const int god = z.oOb->CurGod, mes = z.oOb->CurMes;
    ProgramTable employee(folder, "Employee"), employed(folder, "Employed");
    using Key = std::tuple<std::string, int, int>;
    // Heads and bodies are paired by personal number, FlagCh and Id. The repair further down uses
    // bodyMonths instead, which leaves FlagCh out and adds the year and month.
    const auto keyOf = [](const data::Record& r) {
        return Key{trimmedOf(r, "Egn"), static_cast<int>(numericOf(r, "FlagCh")), static_cast<int>(numericOf(r, "Id"))};
    };
    std::vector<data::Row> heads = data::readRows(employee.table);
    std::vector<data::Row> bodies = data::readRows(employed.table);
    std::map<Key, std::size_t> perKey;
    std::set<std::tuple<std::string, int, int, int>> bodyMonths;
    for (const data::Row& b : bodies) {
        ++perKey[keyOf(b.record)];
        bodyMonths.emplace(trimmedOf(b.record, "Egn"), static_cast<int>(numericOf(b.record, "Id")),
                           static_cast<int>(numericOf(b.record, "God")), static_cast<int>(numericOf(b.record, "Mes")));
    }
    // Counts the pairs a join of both tables would give. One body for each head makes the three
    // numbers equal; heads A and B with bodies A, A and B give 2 + 1 = 3 pairs against 2 heads,
    // and the user is asked.
    std::size_t joined = 0;
    for (const data::Row& h : heads)
        if (auto it = perKey.find(keyOf(h.record)); it != perKey.end())
            joined += it->second;
    if (joined != employee.table.recordCount() || joined != employed.table.recordCount()) {
        if (prompter.ask("Възможно е да е възникнала грешка в данните на програмата на НОИ. Ще продължите ли?",
                         Answer::Yes) == Answer::No)
            return false;
        int deleted = 0;
        // Just heads are removed here, those without a body of the same number, Id, year and
        // month. If there are none, the run goes on in spite of the differing counts.
        for (const data::Row& h : heads)
            if (!bodyMonths.count({trimmedOf(h.record, "Egn"), static_cast<int>(numericOf(h.record, "Id")),
                                   static_cast<int>(numericOf(h.record, "God")),
                                   static_cast<int>(numericOf(h.record, "Mes"))})) {
                employee.table.remove(h.recno);
                ++deleted;
            }
        if (deleted > 0) {
            employee.pack();
            prompter.message("Надявам се, че успях да отстраня проблема. Налага се да повторите операцията.",
                             Icon::Information);
            // Ends the run even though the repair worked: heads and bodies were read before the
            // pack, so the repeated command starts from the tables as they are now.
            return false;
        }
    }
    // A month counts as taken into the program's file when any of its rows
    // is marked.
    const auto ofMonth = [&](const data::Record& r) {
        return numericOf(r, "God") == god && numericOf(r, "Mes") == mes;
    };
    const bool marked = std::any_of(heads.begin(), heads.end(), [&](const data::Row& h) {
        return ofMonth(h.record) && numericOf(h.record, "Transfer") == 1;
    });
    if (!marked)
        return true;
    // The second question is reached only after a yes to the first, and a no to either leaves the
    // month's rows as they are.
    if (prompter.ask("Вече има изготвен текстови файл за НОИ за текущия месец. Ако въпреки всичко желаете ново "
                     "предаване, ще се наложи да бъде изтрито последното предаване. Ще продължите ли с изтриване на "
                     "данните за текущия месец в програмота на НОИ?",
                     Answer::No, Icon::Exclamation, frame::TitleStrong) == Answer::No ||
        prompter.ask("Сигурен ли сте, че желаете да анулирате последния текстови файл с Декларация 1?", Answer::No,
                     Icon::Exclamation, frame::TitleStrong) == Answer::No)
        return false;
    // The record numbers read at the top still hold, since the branch that packs before this point
    // has returned. Each table is packed after its last removal, because packing renumbers its
    // rows.
    for (const data::Row& h : heads)
        if (ofMonth(h.record))
            employee.table.remove(h.recno);
    employee.pack();
    for (const data::Row& b : bodies)
        if (ofMonth(b.record))
            employed.table.remove(b.recno);
    employed.pack();
    employee.table.close();
    employed.table.close();
    setExitState(folder);
    return true;
}

} // namespace

// Builds the text in two parts. The persons and incomes are left out for a run of Declaration 6
// only; the contributions follow from 2005, with the main and civil-contract amounts added
// together. The file's name appears from 2009. The order of totals is the one in which
// addPersonSums fills it.
std::string declarationResultText(const DeclarationResult& r, const std::string& d6FileName, int year)
{
    const std::string crlf = "\r\n";
    std::string s;
    if (!r.d6.lSamoDek6) {
        s += crlf + crlf;
        s += "- общо персонал - " + std::to_string(r.staff) + "," + crlf;
        s += "- предвидени за предаване - " + std::to_string(r.planned) + "," + crlf;
        s += "- предадени успешно - " + std::to_string(r.transferred) + "," + crlf;
        s += "- непредадени с проблеми - " + std::to_string(r.planned - r.transferred) + "," + crlf + crlf;
        s += "- oсигурителен доход ДОО - " + fixed2(r.totals[0]) + "," + crlf;
        s += "- доход социално подпомагане ДОО - " + fixed2(r.totals[1]) + "," + crlf;
        s += "- доход временна неработоспособност ДОО - " + fixed2(r.totals[2]) + "," + crlf + crlf;
        s += "- осигурителен доход ЗО - " + fixed2(r.totals[3]) + "," + crlf;
        s += "- доход за временна неработоспособност ЗО - " + fixed2(r.totals[4]) + "," + crlf;
        s += "- доход върху неплатен отпуск ЗО - " + fixed2(r.totals[5]) + ".";
    }
    if (year < 2005)
        return s;
    const D6Sums& m = r.d6.main;
    const D6Sums& g = r.d6.civil;
    s += crlf + crlf + crlf;
    if (year < 2009)
        s += "ДЕКЛАРАЦИЯ образец 6 : ";
    else
        s += "Ако разпечатате ДЕКЛАРАЦИЯ образец 6 ще бъде изготвен файл " + d6FileName +
             " папка NAP на съответната фирма със следните данни:";
    s += crlf + crlf;
    s += "- ДОО - " + fixed2(m.Doo + g.Doo) + "," + crlf;
    s += "- Универсален фонд - " + fixed2(m.Unff + g.Unff) + "," + crlf;
    s += "- Професионален фонд - " + fixed2(m.Ppf + g.Ppf) + "," + crlf;
    s += "- Здравно осигуряване - " + fixed2(m.Zzo + g.Zzo) + "," + crlf;
    s += "- ГВРС - " + fixed2(m.Gvz + g.Gvz) + "," + crlf;
    s += "- Учителски фонд - " + fixed2(m.UchF + g.UchF);
    // An empty payment date becomes year 0 and so keeps the tax line. A payment in December 2013
    // still shows it, one in January 2014 does not.
    const int payYear = r.d6.dDatPl.isEmpty() ? 0 : r.d6.dDatPl.year();
    if (payYear <= 2013)
        s += "," + crlf + "- Данък Общ Доход  - " + fixed2(m.Dan38 + g.Dan38);
    return s + ".";
}

namespace {

// The key options.chosen is searched with. The number is cut or padded to exactly 10 characters,
// so that it cannot run into zpParent: without padding, "123" with "45" and "1234" with "5" would
// give the same key.
std::string personKey(const data::Record& r)
{
    return text::padRight(text::left(trimmedOf(r, "zpEgn"), 10), 10) + trimmedOf(r, "zpParent");
}

// The run of a month: the firm's values, the folder of the records and its
// tables, the options asked and the result.
struct Run {
    Run(frame::ZFormc& z, const OptionsQuestion& askOptions, const Date& today)
        : z(z), askOptions(askOptions), today(today)
    {
    }

    frame::ZFormc& z;
    // Held by reference, like today, so a Run must not outlive the call of runDeclarations whose
    // parameters these are.
    const OptionsQuestion& askOptions;
    const Date& today;
    DeclarationResult res;
    frame::Prompter& prompter = z.prompter();
    // The members below are initialised in the order of their declaration and build on each other:
    // god and mes need ob, folder needs firm, and d6 needs res.
    frame::ZPbl& ob = *z.oOb;
    // The cast is unchecked: z.Doo has to hold an OsgPrf before a run starts.
    OsgPrf& doo = static_cast<OsgPrf&>(*z.Doo);
    const int god = ob.CurGod, mes = ob.CurMes;
    const fs::path firm = z.firmFolder;

    const bool old = god < 2009; // the records go into the institute's own program
    fs::path folder = firm;
    // Optional because the tables are closed and opened again during a run: shared for the checks,
    // alone for the walk, and once more around the store.
    std::optional<D1Records> d1;
    DeclarationOptions options;
    bool individual = false;
    bool monthDone = false; // the month's records are made again
    // An alias into this object's own res. A copied Run would still refer to the first one's sums,
    // so a Run is not to be copied.
    D6Run& d6 = res.d6;
    D1Run d1run;
    // The person the walk started last, for the error message. It is still empty when a deletion
    // before the first person fails, and names the last person when the store fails.
    std::string failedPerson;

    bool openProgramFolder();
    bool openRecords();
    // The institute program's own values against the firm's.
    void checkProgram(std::vector<std::string>& errorLines);
    void checkPending(std::vector<std::string>& errorLines);
    // The errors found, shown; false when there are any.
    bool checkBeforeTransfer();
    bool confirmMonth();
    bool askRunOptions();
    void setUpDeclarations();
    bool holdRecordsAlone();
    // One person's month: its checks, its record and its sums; false ends the walk.
    bool transferPerson(const data::Record& person, std::size_t i);
    void addPersonSums(const std::string& kind);
    // The merged records and Declaration 6 stored, the letter of the older program read.
    void storeDeclarations();
    // The walk over the persons; false when it failed and the tables were put back.
    bool walk(TableCopies& copies);
    // The result's text: the records' file and the transfer's figures.
    void writeResult();
};

bool Run::openProgramFolder()
{
    if (old) {
        // A folder name that cannot be resolved is treated like a folder without the tables: both
        // end in the same message. A blank NoiDir is tested by itself, so the outcome does not
        // depend on what it resolves to.
        try {
            folder = paths::resolveInside(firm, text::trim(ob.NoiDir));
        } catch (const std::exception&) {
            folder.clear();
        }
        if (folder.empty() || text::trim(ob.NoiDir).empty() || !data::tableExists(folder, "Employee") ||
            !data::tableExists(folder, "Employed")) {
            prompter.message(std::string(MsgNoProgramTables), Icon::Stop);
            return false;
        }
    }
    // Comes before openRecords, because it tries to open the same tables exclusively in order to
    // pack them.
    if (old && !checkProgramTables(z, folder))
        return false;
    return true;
}

bool Run::openRecords()
{
    try {
        // The third argument leaves the tables shared while the user answers the questions;
        // holdRecordsAlone passes true later.
        d1.emplace(z, folder, false, old);
    } catch (const kb::dbf::DbfError& e) {
        prompter.message(e.what(), Icon::Stop);
        return false;
    }
    return true;
}

// The institute program's own values against the firm's.
void Run::checkProgram(std::vector<std::string>& errorLines)
{
    const auto add = [&](std::string_view line) { errorLines.emplace_back(line); };
    if (god < 2002 || paths::findFile(folder, "ADDITION.DBF") || d1->employee().fieldIndex("Nasm") < 0 ||
        doo.Br == 0)
        add("- с тази програма не можете да предавате данни преди 2003 год,");
    std::string programBulstat;
    double programTzpb = 0;
    if (data::tableExists(folder, "Employer")) {
        kb::dbf::Table employer = data::openTable(folder, "Employer", dosOptions());
        // The first row of Employer is taken as the firm's. Without a Pr_Trz column the rate stays
        // 0, which from 2005 is reported below.
        for (const data::Row& r : data::readRows(employer)) {
            programBulstat = trimmedOf(r.record, "Bulstat");
            programTzpb = r.record.has("Pr_Trz") ? numericOf(r.record, "Pr_Trz") : 0;
            break;
        }
    }
    // The cases exclude each other, so at most one line about the code appears, and two empty
    // codes do not pass as equal.
    if (programBulstat.empty())
        add("- не е попълнен булстата в програмата на НОИ,");
    else if (text::trim(ob.Bulstat).empty())
        add(MsgNoBulstat);
    else if (std::string(text::trim(ob.Bulstat)) != programBulstat)
        add("- различни кодове на булстата в двете програми,");
    // A rate of 0 is an error even when both programs agree on it.
    if (god >= 2005 && (ob.PrTzPb != programTzpb || ob.PrTzPb == 0))
        add("- Различни проценти за трудова злополука и професионална болест в двете програми,");
}

void Run::checkPending(std::vector<std::string>& errorLines)
{
    // Records of earlier months still pending.
    int lastGod = 0, lastMes = 0;
    bool any = false;
    // Finds the latest month among the rows whose Transfer is 0; a table without that column
    // counts as pending throughout. Year and month are compared as one number, so December 2010
    // (201012) comes before January 2011 (201101).
    kb::dbf::Table& employee = d1->employee();
    const int transferAt = employee.fieldIndex("Transfer"), godAt = employee.fieldIndex("God"),
              mesAt = employee.fieldIndex("Mes");
    employee.forEachLiveRow([&](const kb::dbf::RowView& r) {
        if (numberAt(r, transferAt) != 0)
            return;
        const int g = static_cast<int>(numberAt(r, godAt)), m = static_cast<int>(numberAt(r, mesAt));
        if (!any || g * 100 + m >= lastGod * 100 + lastMes)
            lastGod = g, lastMes = m;
        any = true;
    });
    // The question appears when that latest month is not the work month. A yes sets Transfer in
    // all the rows read, not just in the pending ones.
    if (any && (lastGod != god || lastMes != mes) &&
        prompter.ask("Има записи от предходни периоди, които не са маркирани като предадени в НАП. Желателно е да "
                     "бъдат маркирани, защото ще участват в новата порция от данни! Да отстраня ли проблема?",
                     Answer::Yes) == Answer::Yes)
        for (const data::Row& r : data::readRows(d1->employee()))
            data::replaceFields(d1->employee(), r.recno, {{"Transfer", data::Value(1.0)}});
    if (text::trim(ob.Bulstat).empty())
        errorLines.emplace_back(MsgNoBulstat);
}

// The errors found, shown; false when there are any.
bool Run::checkBeforeTransfer()
{
    std::vector<std::string> errorLines;
    if (old)
        checkProgram(errorLines);
    else
        checkPending(errorLines);
    if (!errorLines.empty()) {
        std::string lines;
        for (const std::string& l : errorLines)
            lines += "\r\n" + l;
        // The lines are written as parts of a list that end in a comma; the last comma of the
        // joined text becomes the full stop.
        if (const auto comma = lines.rfind(','); comma != std::string::npos)
            lines[comma] = '.';
        prompter.message("При опита ви за прехвъряне са открити следните грешки:" + lines +
                             "\r\nПрехвърлянето на данните няма да бъде извършено! Отстранете грешките и опитайте пак!",
                         Icon::Stop);
        return false;
    }
    return true;
}

bool Run::confirmMonth()
{
    // A month outside 1 to 12 gives an empty name instead of an index outside Mesec.
    const std::string monthName = mes >= 1 && mes <= 12 ? ob.Mesec[mes - 1] : std::string();
    if (prompter.ask(std::string("ВНИМАНИЕ, ще предавате данните в програмата на ") + (old ? "НОИ" : "НАП") +
                         " за месец " + monthName + " " + std::to_string(god) +
                         " година. Тази точка трябва да се пуска след като са отразени всички изменения за месеца и "
                         "са разпечатени необходимите ви документи. Да продължа ли?",
                     Answer::No, Icon::Information) == Answer::No)
        return false;
    return true;
}

bool Run::askRunOptions()
{
    std::optional<DeclarationOptions> asked;
    if (god >= 2005) {
        // Two cases look alike here: without a callback the default options apply, while a
        // callback that returns nothing means the user cancelled, and the run ends.
        asked = askOptions ? askOptions() : DeclarationOptions{};
        if (!asked)
            return false;
    } else {
        // No dialog: paid today, regular records.
        asked.emplace();
        asked->payDate = today;
        asked->payKind = D6Kind::Paid;
    }
    options = *asked;
    if (old) {
        // The Declaration 1 choices of the dialog are the later era's.
        options.kor = 0;
        options.individual = false;
        options.chosen.clear();
    }
    // Choosing persons concerns the Declaration 1 records, so it has no effect on a run of
    // Declaration 6 only. A choice without persons ends the run.
    individual = options.individual && !options.onlyD6;
    if (individual && options.chosen.empty())
        return false;
    // Concerns whole-month runs that write records into the firm folder. For the institute's
    // program checkProgramTables has already dealt with a transferred month, and a run for chosen
    // persons deletes just their records. The table is scanned only if the options do not already
    // say that the month was declared.
    monthDone = !old && !options.onlyD6 && !individual &&
                (options.monthDeclared || monthHasRecords(d1->employee(), god, mes));
    if (monthDone && prompter.ask("Има изготвен текстови файл за този месец! Желаете ли да бъде изтрит и създаден отново?",
                                  Answer::No, Icon::Question, frame::TitleStrong) == Answer::No)
        return false;
    return true;
}

void Run::setUpDeclarations()
{
    d6.dDatPl = options.payDate;
    // From 2005 an advance calculation overrides the payment kind chosen in the dialog. The store
    // writes this kind, and writeRunD6File later selects its rows by it.
    d6.nVidPl = god >= 2005 && z.oSm->SprAvans ? D6Kind::Advance : options.payKind;
    d6.lSamoDek6 = options.onlyD6;
    d6.nDodKor = options.artDodKor;
    // Correction code 8 makes an erase run: transferPerson then skips the checks and addPersonSums
    // sets the incomes to 0.
    d6.erase = options.kor == 8;
    d1run = D1Run{god, mes, options.kor, options.onlyD6, {}};
}

bool Run::holdRecordsAlone()
{
    // The walk holds Employee and Employed alone: another user's run or
    // editor gets the store's message instead of half a month.
    d1.reset();
    try {
        d1.emplace(z, folder, true, old);
    } catch (const kb::dbf::DbfError& e) {
        // Tells this end apart from a declined question: ran is already true, but the walk has not
        // begun and there is nothing to restore.
        res.failed = true;
        prompter.message(e.what(), Icon::Stop);
        return false;
    }
    return true;
}

// One person's month: its checks, its record and its sums; false ends the walk.
bool Run::transferPerson(const data::Record& person, std::size_t i)
{
    // Set before any calculation, so that an exception in one names this person.
    failedPerson = trimmedOf(person, "zpEgn") + " " + personName(person);
    const std::string kind = trimmedOf(person, "zpVidOsig");
    // The calculations and the record writer below are not handed a person; the current row has to
    // be set before the first of them.
    z.wzPersonRow = i;
    bool insured = logicalOf(person, "zpTrNoi");
    // From 2014 the amount decides for kind "14" in place of the zpTrNoi flag: with a ZoMax of
    // 1000, a ZaplZap of 999 is included and 1000 is not. SumD has to run first, since ZaplZap is
    // read from its object.
    if (god >= 2014 && kind == "14") {
        z.oSm->SumD();
        insured = z.oSm->ZaplZap < ob.ZoMax;
    }
    if (!insured)
        return true;
    // Counted before the checks, so a person who fails them appears in the result as planned but
    // not transferred.
    ++res.planned;
    z.oSm->SumD();
    z.oSm->SumA();
    doo.Izch(std::to_string(god));
    const payroll::ObstSum& sm = *z.oSm;
    // In an erase run the checks are not even called, so incomplete data cannot stop a record from
    // being erased.
    const bool passed = d6.erase || doo.chkProc(std::string("InfoErr"));
    if (!passed) {
        // A failed person gets no record and no contributions, but the income tax still goes into
        // Declaration 6. Returning true lets the walk go on with the next person.
        addFailedTax(d6, sm, kind, god);
        return true;
    }
    D1Written w;
    if (!options.onlyD6) {
        w = d1->write(d1run);
        if (w.outcome == D1Outcome::Transferred) {
            const std::string who = trimmedOf(person, "zpEgn") + " " + personName(person);
            // A no ends the walk, yet what was gathered so far is still stored. A yes passes over
            // this person alone, whose amounts enter neither the totals nor Declaration 6.
            if (prompter.ask("Данните на " + who +
                                 " за този месец вече са маркирани като предадени в НОИ. Даните на лицето "
                                 "няма да участват във файла за предаване в НОИ. Ще продължите ли?",
                             Answer::Yes) == Answer::No)
                return false;
            return true;
        }
        if (w.outcome == D1Outcome::PassedOver) {
            prompter.message("Лицето " + trimmedOf(person, "zpEgn") + " " + personName(person) +
                                 " участва в две звена с един и същи код за вид осигурен. Това не бива да се "
                                 "допуска. Пропускам вторият запис!",
                             Icon::Stop, frame::TitleStrong);
            return true;
        }
    }
    ++res.transferred;
    // Counted separately from res.transferred because the store sees just the D6Run and decides by
    // this number whether there is anything to write. Records of earlier months are not included
    // in it.
    ++d6.transferred;
    // Records of earlier months raise both counters alike, so they do not show up as failures in
    // the difference between the two.
    res.planned += w.earlier;
    res.transferred += w.earlier;
    // Keyed by personal number and insured kind, and entered after the write; d1->write receives
    // the set inside d1run for each following person.
    d1run.transferred.insert(d1Key(trimmedOf(person, "zpEgn"), std::atoi(kind.c_str())));
    addPersonSums(kind);
    return true;
}

void Run::addPersonSums(const std::string& kind)
{
    payroll::ObstSum& msm = *z.oSm;
    // The zeros go into the shared ObstSum itself, so the totals here and the Declaration 6
    // functions called below work with them too.
    if (d6.erase)
        msm.KzoOb = msm.KzoSr = msm.KzoBB = msm.ZzoOb = msm.ZzoBB = msm.ZzoMz = 0;
    res.totals[0] += msm.KzoOb + msm.Kzo22;
    res.totals[1] += msm.KzoSr;
    res.totals[2] += msm.KzoBB;
    res.totals[3] += msm.ZzoOb;
    res.totals[4] += msm.ZzoBB;
    res.totals[5] += msm.ZzoMz;
    // NatrObS fills the profile's run sums and addFundSums clears them after adding. For kind "12"
    // they are not filled, and the clearing keeps the previous person's amounts from being added a
    // second time.
    if (kind != "12")
        doo.NatrObS();
    addFundSums(d6, doo, kind);
    addTax(d6, msm, kind, god);
    addEarlierShares(d6, doo, msm, ob, kind);
    if (msm.Item_Akn("990") > 0)
        addPreviousMonthCorrection(d6, doo, msm, ob, kind);
}

// The merged records and Declaration 6 stored, the letter of the older program read.
void Run::storeDeclarations()
{
    // The store can be due with nobody transferred: for Declaration 6 only, or from 2008 when
    // there is income tax in the main sums.
    if (res.transferred > 0 || d6.lSamoDek6 || (god > 2007 && d6.main.Dan38 > 0)) {
        // Merging needs d1 still open, so it comes before the reset. Its count replaces the one
        // from the walk.
        if (data::tableExists(firm, "DAN_EMI") && res.transferred > 0)
            res.transferred = d1->merge(god, mes);
        d1.reset(); // the store opens the tables by itself
        res.stored = storeD6(firm, d6, ob);
        // Opened again because writeResult reads the records through d1 for the firm's own file.
        d1.emplace(z, folder, true, old);
        if (old)
            res.letter = programLetterRows(folder);
    }
}

// The walk over the persons; false when it failed and the tables were put back.
bool Run::walk(TableCopies& copies)
{
    data::Cursor& persons = *z.wzPerson;
    res.individual = individual;
    res.staff = individual ? static_cast<int>(options.chosen.size()) : static_cast<int>(persons.size());
    try {
        // The deletions stand inside the try block, so a later failure brings the deleted records
        // back as well.
        if (monthDone) {
            deleteMonth(*d1, god, mes);
            d1->forget();
        }
        if (individual) {
            // All chosen records are deleted before the first one is written. In a single loop, a
            // second row with the same number and kind would delete the record just made for the
            // first. The kind goes from text to number, "01" to 1, to match Wid.
            for (const data::Record& p : persons)
                if (options.chosen.count(personKey(p)))
                    deleteRecordOf(*d1, trimmedOf(p, "zpEgn"), std::atoi(trimmedOf(p, "zpVidOsig").c_str()), god, mes);
            d1->forget();
        }
        for (std::size_t i = 0; i < persons.size(); ++i) {
            if (individual && !options.chosen.count(personKey(persons[i])))
                continue;
            // The break leaves the loop only: storeDeclarations still runs for the persons already
            // transferred.
            if (!transferPerson(persons[i], i))
                break;
        }
        storeDeclarations();
        // Comes last, so the program is told of new data once the records are complete; still
        // inside the try block, as System is among the copied tables.
        if (old)
            setExitState(folder);
    } catch (const std::exception& e) {
        // The tables have to be closed before restore deletes and replaces their files.
        d1.reset();
        copies.restore();
        res.failed = true;
        prompter.message("Грешка при обработката на " + failedPerson + ": " + e.what() +
                             "\r\nДанните за месеца не са променени.",
                         Icon::Stop, frame::TitleError);
        return false;
    }
    return true;
}

// The result's text: the records' file and the transfer's figures.
void Run::writeResult()
{
    // For the institute's program the records are already in its tables, so there is no file to
    // write, and a letter is due only if its table gave rows.
    if (old) {
        res.text = "Предадени са следните данни в програмата на НОИ:";
        res.letterDue = !res.letter.empty() && !d6.lSamoDek6;
    } else {
        res.d1 = writeD1File(z, *d1, today, frame::softwareProducerId(z));
        res.text = res.d1.resultText;
        res.letterDue = !d6.lSamoDek6;
    }
    // Drops the opening about records, so the text of a run of Declaration 6 only begins with the
    // contributions.
    if (d6.lSamoDek6)
        res.text.clear();
    res.text += declarationResultText(res, d6FileName(ob.Bulstat, god, mes, today), god);
    // Before 2005 the text is shown here and showResult is left alone; for later years the caller
    // gets both and shows the text.
    if (god < 2005) {
        prompter.message(res.text, Icon::Stop);
        return;
    }
    res.showResult = res.transferred > 0 || d6.lSamoDek6;
}

// Puts the person's row of the persons back when the run ends.
struct RowBack {
    // Restores through its destructor, so the row is put back on each return after the walk has
    // moved it, and on an exception too.
    frame::ZFormc& z;
    std::optional<std::size_t> row;
    ~RowBack() { z.wzPersonRow = row; }
};

} // namespace

DeclarationResult runDeclarations(frame::ZFormc& z, const OptionsQuestion& askOptions, const Date& today)
{
    Run run{z, askOptions, today};
    // The order matters: the folder must be known before the tables are opened, the checks read
    // the open tables, and askRunOptions looks for the month's records in them. The first false
    // ends the run with ran not yet set.
    if (!run.openProgramFolder() || !run.openRecords() || !run.checkBeforeTransfer() || !run.confirmMonth() ||
        !run.askRunOptions())
        return run.res;
    run.res.ran = true;
    run.setUpDeclarations();
    if (!run.holdRecordsAlone())
        return run.res;
    // Taken while the run holds Employee and Employed alone, so another user cannot change them
    // between the copy and the walk.
    TableCopies copies(run.firm, run.folder);
    const RowBack rowBack{z, z.wzPersonRow};
    data::Cursor& errors = run.doo.errorCursor("InfoErr");
    // The cursor belongs to the profile and outlives a run; emptied here, it holds just this run's
    // errors when they are copied into the result.
    errors.clear();
    if (!run.walk(copies))
        return run.res;
    run.res.errors = errors;
    run.writeResult();
    return run.res;
}

} // namespace kb::declarations

namespace kb::declarations {

namespace {

// Reads a whole table and closes it again on return, so the caller keeps no table open. A missing
// table counts as an empty one.
std::vector<data::Record> tableRows(const fs::path& firm, std::string_view name)
{
    std::vector<data::Record> out;
    if (!data::tableExists(firm, name))
        return out;
    kb::dbf::Table t = data::openTable(firm, name);
    for (data::Row& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

// A column that holds no date gives the empty date, so the callers test a single case.
Date dateOf(const data::Record& r, std::string_view f)
{
    const data::Value& v = r[f];
    return v.isDate() ? v.asDate() : Date();
}

} // namespace

// Builds the file from the rows the store left, not from the run's sums. It returns an empty
// D6File when the month has no dated row, the run has no payment date or no block carries an
// amount; print is then not called and nothing is written.
D6File writeRunD6File(frame::ZFormc& z, const DeclarationResult& r, const Date& today, std::string_view producerId,
                      const D6Print& print)
{
    const frame::ZPbl& ob = *z.oOb;
    const fs::path firm = z.firmFolder;
    const int god = ob.CurGod, mes = ob.CurMes;
    const Date pay = r.d6.dDatPl;
    D6File none;
    std::vector<data::Record> dekl6;
    // A row takes part with the run's payment kind or with a civil-contract part, and needs at
    // least one of its two payment dates: rows merely accrued have none and stay out.
    for (data::Record& row : tableRows(firm, "Zap_Dek6"))
        if (numericOf(row, "God") == god && numericOf(row, "Mes") == mes &&
            (numericOf(row, "VidPl") == r.d6.nVidPl || numericOf(row, "VidPlGr") == D6Kind::Civil) &&
            !(dateOf(row, "DatPl").isEmpty() && dateOf(row, "DatPlGr").isEmpty()))
            dekl6.push_back(std::move(row));
    if (dekl6.empty() || pay.isEmpty())
        return none;

    // The places are fixed: 0 the main amounts, 1 civil contracts, 2 an earlier month, 3 the tax
    // of other months. The first two come from the first matching row alone; further rows reach
    // just the printout.
    std::array<std::optional<D6Block>, 4> blocks;
    const data::Record& first = dekl6.front();
    const D6Block main = d6BlockOf(first, "");
    // Rounding to cents before the comparison keeps a leftover such as 0.004 from making a block.
    if (main.kind != 0 && roundHalfAway(main.total(), 2) != 0)
        blocks[0] = main;
    if (numericOf(first, "VidPlGr") != 0) {
        D6Block civil = d6BlockOf(first, "Gr");
        // The civil part takes its month and year from the main block of the same row.
        civil.month = main.month;
        civil.year = main.year;
        blocks[1] = civil;
    }
    if (pay.year() > 2013) {
        for (const data::Record& e : tableRows(firm, "Zap_Dek627")) {
            if (numericOf(e, "zaGod") != god || numericOf(e, "zaMes") != mes)
                continue;
            D6Block b = d6BlockOf(e, "");
            // One negative amount is enough, even if the block's total is positive. The block is
            // then replaced by the earlier month's stored row with the share added: a stored Doo
            // of 100 and a share of -20 give 80, with kkor 1 and the share's date.
            if (b.Doo < 0 || b.Unff < 0 || b.UchF < 0 || b.Zzo < 0 || b.Gvz < 0 || b.Dan38 < 0) {
                z.prompter().message("Има корекция на предходен месец, която води до отрицателни стойности в "
                                     "Декларация 6. Налага се да пусна преизчислена Декларация 6 за предходния месец "
                                     "с код КОРЕКЦИЯ! Моля проверете данните преди да ги подадете в НАП!",
                                     Icon::Exclamation);
                std::optional<D6Block> joined;
                // Looks for the earlier month's row of kind Month that is not itself a correction
                // (KKor 0).
                for (const data::Record& m : tableRows(firm, "Zap_Dek6"))
                    if (numericOf(m, "God") == b.year && numericOf(m, "Mes") == b.month &&
                        numericOf(m, "VidPl") == D6Kind::Month && numericOf(m, "KKor") == 0) {
                        D6Block s = d6BlockOf(m, "");
                        s.date = b.date;
                        s.kkor = 1;
                        s.Doo += b.Doo;
                        s.Unff += b.Unff;
                        s.UchF += b.UchF;
                        s.Zzo += b.Zzo;
                        s.Gvz += b.Gvz;
                        s.Dan38 += b.Dan38;
                        joined = s;
                        break;
                    }
                // Without a stored row to correct, place 2 stays empty and no negative amounts
                // reach the file.
                if (!joined)
                    break;
                b = *joined;
            }
            if (roundHalfAway(b.total(), 2) != 0)
                blocks[2] = b;
            break; // the record has one earlier-month block
        }
        // The tax of other months paid in the payment month (or on the last
        // day of the month before, when the payment falls after this month).
        const auto inPayMonth = [&](const Date& d) {
            return !d.isEmpty() && d.year() == pay.year() && d.month() == pay.month();
        };
        std::optional<D6Block> tax;
        for (const data::Record& t : tableRows(firm, "Zap_Dek6D")) {
            const Date d = dateOf(t, "DatPlDod");
            if (numericOf(t, "VidPlDod") != D6Kind::Tax || numericOf(t, "KKorDod") != 0)
                continue;
            // For a work month of January paid on 10 February, tax dated 31 January counts too:
            // the payment lies after EndDat, and the day after the 31st falls in February.
            if (!(inPayMonth(d) || (pay > ob.EndDat && inPayMonth(d.addDays(1)))))
                continue;
            if (!tax)
                tax = D6Block{};
            tax->year = std::max(tax->year, static_cast<int>(numericOf(t, "GodDod")));
            tax->month = std::max(tax->month, static_cast<int>(numericOf(t, "MesDod")));
            tax->kkor = std::max(tax->kkor, static_cast<int>(numericOf(t, "KKorDod")));
            tax->kind = D6Kind::Tax;
            if (d > tax->date)
                tax->date = d;
            tax->Dan38 += numericOf(t, "Dan38Dod");
        }
        // For a payment on the 28th, the tax is still due if today is past the work month's end
        // and before the 26th of its month: on the 10th it is included, on the 27th it is not.
        const bool due = pay.day() < 26 || (today > ob.EndDat && today.day() < 26);
        if (tax && due && roundHalfAway(tax->Dan38, 2) != 0)
            blocks[3] = tax;
    }
    // The printout: every row's blocks, the earlier month, the tax of other
    // months, without blocks that add up to 0.
    std::vector<D6PrintLine> printout;
    const auto line = [&](int ord, const D6Block& b) {
        if (roundHalfAway(b.total(), 2) != 0)
            printout.push_back({ord, b});
    };
    for (const data::Record& row : dekl6) {
        line(1, d6BlockOf(row, ""));
        if (numericOf(row, "VidPlGr") != 0) {
            D6Block civil = d6BlockOf(row, "Gr");
            civil.month = static_cast<int>(numericOf(row, "Mes"));
            civil.year = static_cast<int>(numericOf(row, "God"));
            line(2, civil);
        }
    }
    // These blocks were already put together above; places 2 and 3 become the sort keys 3 and 4,
    // after the main amounts (1) and civil contracts (2).
    for (int i : {2, 3})
        if (blocks[i])
            line(i + 1, *blocks[i]);
    // The sort has to be stable, so that rows with the same key keep the table's order: main,
    // civil, main, civil becomes both mains, then both civils.
    std::stable_sort(printout.begin(), printout.end(),
                     [](const D6PrintLine& a, const D6PrintLine& b) { return a.ord < b.ord; });
    // The printout covers all matching rows and the blocks just the first, so there can be lines
    // to print without a block for the file; that also ends without one.
    if (printout.empty() || (!blocks[0] && !blocks[1] && !blocks[2] && !blocks[3]))
        return none;
    // Printing is optional and comes before the file is written. It uses printout, which is moved
    // into the result only at the end.
    if (print)
        print(D6Printout{pay.year() > 2013, printout, dekl6});
    const D6Head head{ob.Bulstat, ob.FirmNm, ob.eMail, ob.Telefon};
    D6File out = writeD6File(z.prompter(), firm, d6FileName(ob.Bulstat, god, mes, today), d6Line(head, blocks, producerId));
    out.printout = std::move(printout);
    return out;
}

} // namespace kb::declarations
