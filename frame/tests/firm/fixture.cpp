/*
 * Builds firm folders on disk for the tests, reads them back, and plays a second user in a process
 * of its own. A table's definition is copied, loses the unwanted columns and is created in the
 * folder's database container or as a free table; rows are then appended through a newly opened
 * table. The helpers open what they need by folder and table name and keep no table open after
 * they return. OtherUser forks a child and talks to it over two pipes, so its constructor returns
 * only once the child holds what was asked for.
 */
#include "frame/tests/firm/fixture.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "platform/dbf/database.h"
#include "platform/dbf/firm_lock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tests/support/table_rows.h"

namespace kb::frame::test {

namespace {

// Edits a copy of the definition. Names match in any letter case, and a name the table lacks is
// passed over silently.
data::TableDef without(std::string_view table, const std::vector<std::string>& names)
{
    data::TableDef def = data::tableDef(table);
    std::erase_if(def.fields, [&](const kb::dbf::FieldDef& f) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text::equalsNoCase(n, f.name); });
    });
    return def;
}

} // namespace

// m_root is made from m_dir, so m_dir must stay declared before it in the class.
Installation::Installation()
    : m_root(m_dir.path() / "Kambrel")
{
    // This makes the root itself as well, being a parent of the template folder; firmList() relies
    // on that.
    std::filesystem::create_directories(templateFolder());
    // The template kinds and descriptors the start-up upgrade takes rows of.
    addRows(templateFolder(), "iRekwN", {{{"zrKod", data::Value("990")}, {"zrVid", data::Value("00$")},
                                          {"zrIme", data::Value("Корекция")}},
                                         {{"zrKod", data::Value("991")}, {"zrVid", data::Value("00$")}}});
    std::vector<Row> descriptors;
    for (const char* code : {"083", "084", "090", "093", "094"})
        descriptors.push_back({{"ziKod", data::Value(code)}});
    addRows(templateFolder(), "iInCnts", descriptors);
}

// The table names in `cut` are looked up as exact map keys, so they must be spelled as in the
// definitions; the column names below them may be in any case.
std::filesystem::path Installation::firm(std::string_view name, int year, int month, const Without& cut)
{
    const auto folder = m_root / std::string(name);
    std::filesystem::create_directories(folder);
    auto db = kb::dbf::Database::create(folder / "ZDATA.DBC");
    for (const data::TableDef& def : data::containerTableDefs()) {
        auto it = cut.find(def.name);
        data::createInDatabase(db, without(def.name, it == cut.end() ? std::vector<std::string>{} : it->second));
    }
    addRows(folder, "zCnfg", {{{"c_Firm", data::Value(std::string(name))},
                               {"c_God", data::Value(year)},
                               {"c_Month", data::Value(month)}}});
    return folder;
}

// Appends to a list that is already there. A test that wants a different list has to delete
// FCONFIG.DBF first.
void Installation::firmList(const std::vector<std::pair<std::string, std::string>>& list)
{
    std::vector<Row> r;
    for (const auto& [name, path] : list)
        r.push_back({{"frmname", data::Value(name)}, {"work_path", data::Value(path)}});
    addRows(m_root, "FCONFIG", r);
}

void makeTable(const std::filesystem::path& folder, std::string_view table, const std::vector<std::string>& names)
{
    const data::TableDef def = without(table, names);
    // A container table in a folder without ZDATA.DBC takes the other branch and becomes a free
    // table.
    if (def.inContainer() && kb::paths::findFile(folder, "ZDATA.DBC")) {
        auto db = kb::dbf::Database::open(*kb::paths::findFile(folder, "ZDATA.DBC"));
        data::createInDatabase(db, def);
    } else {
        data::createTable(folder, def).close();
    }
}

void setWidth(const std::filesystem::path& folder, std::string_view table, std::string_view name, int width)
{
    kb::dbf::OpenOptions o;
    o.access = kb::dbf::Access::Exclusive;
    auto t = data::openTable(folder, table, o);
    auto fields = t.fields();
    for (auto& f : fields)
        if (text::equalsNoCase(f.name, name))
            f.width = width;
    // restructure() gets the whole field list, so the untouched fields are handed over with it.
    t.restructure(fields);
}

void addRows(const std::filesystem::path& folder, std::string_view table, const std::vector<Row>& list)
{
    // An empty list still creates a missing table, which is how a test gets a table with no rows.
    if (!data::tableExists(folder, table))
        makeTable(folder, table);
    auto t = data::openTable(folder, table);
    kb::testing::appendNamedRows(t, list);
}

std::vector<data::Record> rows(const std::filesystem::path& folder, std::string_view table)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = data::openTable(folder, table, o);
    std::vector<data::Record> out;
    for (data::Row& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

std::vector<std::string> fieldNames(const std::filesystem::path& folder, std::string_view table)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = data::openTable(folder, table, o);
    std::vector<std::string> out;
    // Upper case lets a test compare names without knowing how the file spells them.
    for (const auto& f : t.fields())
        out.push_back(text::toUpper(f.name));
    return out;
}

kb::dbf::FieldDef field(const std::filesystem::path& folder, std::string_view table, std::string_view name)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto t = data::openTable(folder, table, o);
    return t.fields().at(static_cast<std::size_t>(t.requireField(name)));
}

std::string text(const data::Record& row, std::string_view f)
{
    const data::Value& v = row[f];
    // Text comes padded to the width of its field. Only the right side is trimmed, so a month
    // stored as " 3" keeps its leading blank.
    return v.isText() ? std::string(kb::text::trimRight(v.asText())) : v.toDisplay();
}

std::vector<std::string> columnOf(const std::filesystem::path& folder, std::string_view table, std::string_view field)
{
    std::vector<std::string> out;
    for (const data::Record& r : rows(folder, table))
        out.push_back(text(r, field));
    return out;
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are skipped, so an empty folder that appears or goes does not show up as a
        // change.
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out[std::filesystem::relative(e.path(), folder).string()] = bytes.str();
    }
    return out;
}

// The first pass finds removed and altered files, the second the added ones. From {a:1, b:2} to
// {b:3, c:4} the result is a, b, c.
std::vector<std::string> changed(const Snapshot& before, const Snapshot& after)
{
    std::vector<std::string> out;
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second != bytes)
            out.push_back(name);
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name))
            out.push_back(name);
    return out;
}

OtherUser::OtherUser(const std::filesystem::path& folder, std::vector<std::string> tables, Hold hold)
{
    // `ready` brings one byte from the child when it holds everything. Nothing is ever written to
    // `held`: closing its write end tells the child to finish.
    int ready[2], held[2];
    if (::pipe(ready) != 0 || ::pipe(held) != 0)
        throw std::runtime_error("pipe");
    // If fork() fails, the parent's path still runs: no writer is left on `ready`, the read gives
    // 0 and the constructor throws.
    m_pid = ::fork();
    if (m_pid == 0) {
        // The parent's open tables are not this user's: their locks go with
        // the shared file descriptions, so the child lets go of them.
        for (int fd = 3; fd < 4096; ++fd)
            if (fd != ready[1] && fd != held[0])
                ::close(fd);
        int code = 0;
        try {
            // Declared inside the try block, so that the tables and the lock are given up before
            // _exit(), which runs no destructors.
            std::vector<kb::dbf::Table> open;
            std::optional<kb::dbf::FirmLock> lock;
            if (hold == Hold::FirmExclusive)
                lock.emplace(folder, kb::dbf::FirmLock::Mode::Exclusive);
            for (const std::string& t : tables)
                open.push_back(data::openTable(folder, t));
            const char c = 'x';
            if (::write(ready[1], &c, 1) != 1)
                code = 2;
            char d;
            // Blocks until the last write end of `held` is closed. The child closed its own copy
            // above; with that one open, it would wait for ever.
            while (::read(held[0], &d, 1) > 0) {
            }
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    ::close(ready[1]);
    ::close(held[0]);
    m_release = held[1];
    char c = 0;
    // The parent's copy of the write end is closed by now, so a child that failed gives end of
    // file here instead of a hang.
    const bool ok = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!ok) {
        // The destructor does not run for a constructor that throws, so the pipe and the child are
        // dealt with here.
        release();
        throw std::runtime_error("the other process could not open the tables");
    }
}

OtherUser::~OtherUser() { release(); }

// The pipe must be closed before the wait, since the child ends only on end of file. After the
// wait the child is gone and its locks with it. Both members go back to -1, so a second call, such
// as the destructor's, does nothing.
void OtherUser::release()
{
    if (m_release >= 0) {
        ::close(m_release);
        m_release = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

} // namespace kb::frame::test
