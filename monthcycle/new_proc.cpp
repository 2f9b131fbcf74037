#include "monthcycle/new_proc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "data/expr/environment.h"
#include "data/expr/eval_error.h"
#include "data/expr/evaluator.h"
#include "data/expr/procedures.h"
#include "data/table_access.h"
#include "frame/change_prag.h"
#include "platform/dbf/database.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "monthcycle/upgrade_steps.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using kb::Scalar;

namespace {

using namespace upgrade;

// The fields of one table row for the evaluator.
class RowSource final : public expr::FieldSource {
public:
    explicit RowSource(const dbf::Table& table)
    {
        for (std::size_t i = 0; i < table.fields().size(); ++i)
            m_index[text::toUpper(table.fields()[i].name)] = i;
    }
    void setRow(const std::vector<Scalar>* row) { m_row = row; }
    bool get(std::string_view upperName, expr::Value& out) const override
    {
        const auto it = m_index.find(std::string(upperName));
        if (it == m_index.end() || !m_row)
            return false;
        out = expr::Value((*m_row)[it->second]);
        return true;
    }

private:
    std::map<std::string, std::size_t> m_index;
    const std::vector<Scalar>* m_row = nullptr;
};

struct ScriptRow {
    std::string table, condition, field, text;
    double number = 0;
    bool add = false;
};

// A row's value: nvalue when cvalue is empty, else cvalue (an expression when
// it begins with '&').
struct RowValue {
    bool expression = false;
    std::string text;
    double number = 0;
    bool numeric = false;
};

RowValue valueOf(const ScriptRow& r)
{
    RowValue v;
    if (r.text.empty()) {
        v.numeric = true;
        v.number = r.number;
    } else if (r.text.front() == '&') {
        v.expression = true;
        v.text = r.text.substr(1);
    } else {
        v.text = r.text;
    }
    return v;
}

Scalar plainScalar(const RowValue& v)
{
    return v.numeric ? Scalar(v.number) : Scalar(v.text);
}

bool lacksAnyOf2007(const fs::path& firmFolder)
{
    static const char* codes[] = {"181", "183", "185", "187", "189", "190"};
    dbf::Table t = data::openTable(firmFolder, "zRekwN");
    const int kod = t.requireField("zrKod");
    bool any = false;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        const std::string k = trimmed(v[static_cast<std::size_t>(kod)]);
        for (const char* c : codes)
            any = any || k == c;
    });
    return !any;
}

void append2007Kinds(const fs::path& firmFolder, const fs::path& templateFolder)
{
    if (!data::tableExists(firmFolder, "zRekwN") || !data::tableExists(templateFolder, "iRekwN") ||
        !lacksAnyOf2007(firmFolder))
        return;
    dbf::Table src = data::openTable(templateFolder, "iRekwN", readOnlyOpen());
    dbf::Table dst = data::openTable(firmFolder, "zRekwN");
    const int kod = src.requireField("zrKod");
    std::vector<std::vector<Scalar>> rows;
    src.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        const std::string k = trimmed(v[static_cast<std::size_t>(kod)]);
        if (k == "181" || k == "183" || k == "185" || k == "187" || k == "189" || k == "190") {
            std::vector<Scalar> r = dst.blankRecord();
            for (std::size_t i = 0; i < src.fields().size(); ++i) {
                const int j = dst.fieldIndex(src.fields()[i].name);
                if (j >= 0)
                    r[static_cast<std::size_t>(j)] = v[i];
            }
            rows.push_back(std::move(r));
        }
    });
    dst.appendMany(rows);
}

// The upgrade's own table procedures, for a script's expression rows. Each
// notes how many rows it changed, so that such a row counts when the last
// table operation its expression ran changed any.
class ScriptProcedures {
public:
    ScriptProcedures(const fs::path& firmFolder, const fs::path& templateFolder)
    {
        m_procedures.add("Remove_Pero", 3, 3, [this, firmFolder](expr::CallContext&, const expr::Args& a) {
            touched = Remove_Pero(firmFolder, a.text(0), static_cast<int>(a.number(1)), a.text(2));
            return expr::Value(true);
        });
        m_procedures.add("Upd_NKP", 1, 1, [this, firmFolder, templateFolder](expr::CallContext&, const expr::Args& a) {
            const std::string name(text::trim(a.text(0)));
            if (!bareTableName(name))
                throw expr::ProcedureError("Upd_NKP: \"" + name + "\" не е име на таблица от папката на шаблона");
            touched = Upd_NKP(firmFolder, templateFolder, name);
            return expr::Value(double(*touched));
        });
        m_procedures.add("ChangePrag", 2, 2, [this, firmFolder, templateFolder](expr::CallContext&, const expr::Args& a) {
            const bool set = frame::ChangePrag(firmFolder, templateFolder, static_cast<int>(a.number(0)),
                                               static_cast<int>(a.number(1)));
            touched = set ? 1 : 0;
            return expr::Value(set);
        });
    }
    const expr::Procedures& procedures() const { return m_procedures; }

    std::optional<int> touched; // rows changed by the last table operation

private:
    expr::Procedures m_procedures;
};

// Applies one row; the count of rows it changed (or 1 for an added row).
int applyRow(const fs::path& firmFolder, const ScriptRow& r, expr::Evaluator& evaluator, ScriptProcedures& own,
             expr::Object* zformc)
{
    if (!bareTableName(r.table))
        throw std::runtime_error("името на таблицата \"" + r.table + "\" не е име на таблица от папката на фирмата");
    if (!data::tableExists(firmFolder, r.table))
        return 0;
    dbf::Table t = data::openTable(firmFolder, r.table);
    const RowValue value = valueOf(r);
    int field = -1;
    if (!r.field.empty()) {
        field = t.fieldIndex(r.field);
        if (field < 0)
            throw std::runtime_error("таблицата " + r.table + " няма поле " + r.field);
    }
    RowSource source(t);
    expr::Computation computation;
    expr::Environment env;
    if (zformc)
        env.bindObject("zFormc", zformc);
    env.bindCursor(r.table, &source);
    env.setCurrentRow(&source);
    env.setComputation(&computation);

    if (r.add) {
        if (field < 0)
            throw std::runtime_error("липсва полето на новия ред");
        std::vector<Scalar> row = t.blankRecord();
        row[static_cast<std::size_t>(field)] = value.expression ? Scalar(value.text) : plainScalar(value);
        t.append(row);
        return 1;
    }
    if (field < 0) {
        if (!value.expression)
            throw std::runtime_error("липсва полето, което получава стойността");
        own.touched.reset();
        evaluator.evaluate(value.text, env);
        return own.touched.value_or(0) > 0 ? 1 : 0;
    }
    // Gather, then write: a condition or value that fails changes no row.
    std::vector<std::pair<std::uint32_t, Scalar>> changes;
    t.forEachLive([&](std::uint32_t recno, const std::vector<Scalar>& v) {
        source.setRow(&v);
        if (!r.condition.empty()) {
            const expr::Value c = evaluator.evaluate(r.condition, env);
            if (!c.isLogical())
                throw std::runtime_error("условието \"" + r.condition + "\" не дава логическа стойност");
            if (!c.asLogical())
                return;
        }
        changes.emplace_back(recno, value.expression ? evaluator.evaluate(value.text, env).scalar()
                                                     : plainScalar(value));
    });
    source.setRow(nullptr);
    const std::string name = t.fields()[static_cast<std::size_t>(field)].name;
    for (auto& [recno, s] : changes)
        t.replace(recno, {{name, std::move(s)}});
    return static_cast<int>(changes.size());
}

std::vector<ScriptRow> readScript(const fs::path& script)
{
    dbf::Table t = dbf::Table::open(script, readOnlyOpen());
    const int table = t.requireField("ime_dbf"), usl = t.requireField("usl"), cpole = t.requireField("cpole"),
              cvalue = t.requireField("cvalue"), nvalue = t.requireField("nvalue"), add = t.requireField("add_zap");
    std::vector<ScriptRow> rows;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        rows.push_back({trimmed(v[table]), trimmed(v[usl]), trimmed(v[cpole]),
                        std::string(text::trimRight(textOf(v[cvalue]))), numberOf(v[nvalue]), logicalOf(v[add])});
    });
    return rows;
}

std::string fileName(const fs::path& p)
{
    return p.filename().string();
}

std::string codeAt(std::string_view codes, std::size_t i)
{
    return std::string(codes.substr(i * 3, 3));
}

struct NkpTable {
    std::multimap<std::string, std::string> byOld; // old 8-character code → new code

    // The new code when exactly one change row has this old code.
    std::optional<std::string> recode(std::string_view code) const
    {
        const std::string key(text::trimRight(code));
        if (key.empty() || byOld.count(key) != 1)
            return std::nullopt;
        return byOld.find(key)->second;
    }
};

NkpTable readNkp(const fs::path& templateFolder, std::string_view name)
{
    NkpTable out;
    dbf::Table t = data::openTable(templateFolder, name, readOnlyOpen());
    const int om = t.requireField("old_m"), os = t.requireField("old_s"), mk = t.requireField("mkod"),
              sk = t.requireField("skod");
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        const std::string oldCode = text::padRight(textOf(v[om]), 4) + text::padRight(textOf(v[os]), 4);
        const std::string newCode = text::padRight(textOf(v[mk]), 4) + text::padRight(textOf(v[sk]), 4);
        out.byOld.emplace(std::string(text::trimRight(oldCode)), std::string(text::trimRight(newCode)));
    });
    return out;
}

// Recodes field `field` of every row of `table`; `also` adds more changes for a recoded row.
int recodeTable(const fs::path& firmFolder, std::string_view table, std::string_view field, const NkpTable& nkp,
                const std::function<void(const std::string&, std::vector<dbf::Assignment>&)>& also = {})
{
    if (!data::tableExists(firmFolder, table))
        return 0;
    dbf::Table t = data::openTable(firmFolder, table);
    const int f = t.requireField(field);
    std::vector<std::pair<std::uint32_t, std::vector<dbf::Assignment>>> changes;
    t.forEachLive([&](std::uint32_t recno, const std::vector<Scalar>& v) {
        if (const auto code = nkp.recode(textOf(v[f]))) {
            std::vector<dbf::Assignment> a{{std::string(field), *code}};
            if (also)
                also(*code, a);
            changes.emplace_back(recno, std::move(a));
        }
    });
    for (auto& [recno, a] : changes)
        t.replace(recno, a);
    return static_cast<int>(changes.size());
}

// The local day of a file's last change, as yyyymmdd.
int dayOf(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return 0;
    struct tm tm {};
    ::localtime_r(&st.st_mtime, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void syncFile(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool bareTableName(std::string_view name)
{
    if (name.empty() || name.find("..") != std::string_view::npos)
        return false;
    return name.find_first_of("\\/:") == std::string_view::npos;
}

ScriptResult NewProc(const fs::path& firmFolder, const fs::path& script, expr::Object* zformc)
{
    ScriptResult result;
    ScriptProcedures own(firmFolder, script.parent_path());
    expr::Evaluator evaluator(own.procedures());
    const std::vector<ScriptRow> rows = readScript(script);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            if (applyRow(firmFolder, rows[i], evaluator, own, zformc) > 0)
                ++result.effective;
        } catch (const std::exception& e) {
            result.errors.push_back("ред " + std::to_string(i + 1) + " (" + rows[i].table + "): " + e.what());
        }
    }
    if (script.string().find("2007") != std::string::npos) {
        try {
            append2007Kinds(firmFolder, script.parent_path());
        } catch (const std::exception& e) {
            result.errors.push_back(std::string("видовете 181-190: ") + e.what());
        }
    }
    return result;
}

std::string scriptFailureMessage(const fs::path& script, const ScriptResult& result)
{
    std::string m = "Скриптът за обновяване " + fileName(script) + " не е приложен изцяло:";
    for (const std::string& e : result.errors)
        m += "\n" + e;
    m += "\nОстаналите редове са приложени; скриптът ще бъде приложен отново при следващото обновяване.";
    return m;
}

int Upd_NKP(const fs::path& firmFolder, const fs::path& templateFolder, std::string_view changeTable)
{
    if (!data::tableExists(templateFolder, changeTable))
        return 0;
    const NkpTable nkp = readNkp(templateFolder, changeTable);
    const int count = recodeTable(firmFolder, "zDodGod", "Dlag", nkp);
    recodeTable(firmFolder, "zPerson", "zpDlag", nkp, [](const std::string& code, std::vector<dbf::Assignment>& a) {
        a.push_back({"zpKateg", "0" + code.substr(0, 1)});
    });
    recodeTable(firmFolder, "zDlagnos", "zdKod", nkp);

    if (!data::tableExists(firmFolder, "zDlagnos"))
        return count;
    dbf::Table t = data::openTable(firmFolder, "zDlagnos", exclusiveOpen());
    const int kod = t.requireField("zdKod"), ime = t.requireField("zdIme"), chas = t.requireField("zdChas");
    std::map<std::string, std::vector<Scalar>> groups;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        auto [it, fresh] = groups.try_emplace(std::string(text::trimRight(textOf(v[kod]))), v);
        if (!fresh) {
            if (textOf(v[ime]) > textOf(it->second[ime]))
                it->second[ime] = v[ime];
            if (numberOf(v[chas]) > numberOf(it->second[chas]))
                it->second[chas] = v[chas];
        }
    });
    if (!groups.empty() && groups.size() != t.recordCount()) {
        // The merged rows are written as a whole table beside the old one
        // and renamed over it.
        const fs::path path = t.path();
        const std::vector<dbf::FieldDef> fields = t.fields();
        const std::string link = t.databaseLink();
        const std::uint8_t mark = t.codePageMark();
        t.close();
        const fs::path work = path.parent_path() / (path.stem().string() + ".$NK");
        {
            dbf::CreateOptions options;
            options.codePageMark = mark;
            options.databaseLink = link;
            options.overwrite = true;
            dbf::Table w = dbf::Table::create(work, fields, options);
            std::vector<std::vector<Scalar>> rows;
            for (auto& [k, v] : groups)
                rows.push_back(v);
            w.appendMany(rows);
        }
        syncFile(work);
        fs::rename(work, path);
    }
    return count;
}

int LenVhPl(const fs::path& firmFolder, std::string_view vhPol)
{
    dbf::Table t = data::openTable(firmFolder, "zInCnts", readOnlyOpen());
    const int kod = t.requireField("ziKod"), len = t.requireField("ziLen"), vhd = t.requireField("ziVhd"),
              in = t.requireField("ziIn");
    std::map<std::string, int> stored;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        if (logicalOf(v[vhd]) && trimmed(v[in]).empty())
            stored[text::padRight(textOf(v[kod]), 3)] = static_cast<int>(numberOf(v[len]));
    });
    int width = 0;
    for (std::size_t i = 0; i + 3 <= vhPol.size(); i += 3) {
        const auto it = stored.find(std::string(vhPol.substr(i, 3)));
        if (it != stored.end())
            width += it->second;
    }
    return width;
}

std::string Remove_Data(std::string_view data, std::string_view codes, const std::vector<int>& widths,
                        std::string_view kod)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t i = 0; i * 3 < codes.size() && i < widths.size(); ++i) {
        const auto w = static_cast<std::size_t>(std::max(widths[i], 0));
        if (codeAt(codes, i) != kod)
            out += text::substr(data, pos, w);
        pos += w;
    }
    out += text::substr(data, pos); // what lies past the known codes stays
    return out;
}

std::string Remove_Kod(std::string_view codes, std::string_view kod, int& left)
{
    std::string out;
    left = 0;
    for (std::size_t i = 0; i * 3 < codes.size(); ++i) {
        const std::string c = codeAt(codes, i);
        if (c != kod) {
            out += c;
            ++left;
        }
    }
    return out;
}

int Remove_Pero(const fs::path& firmFolder, std::string_view table, int side, std::string_view kod)
{
    if (!text::equalsNoCase(table, "zMesIzm") || !data::tableExists(firmFolder, "zMesIzm"))
        return 0;
    const bool accruals = side == 0;
    // The stored width of every kind of that side.
    std::map<std::string, int> widths;
    {
        dbf::Table kinds = data::openTable(firmFolder, accruals ? "zRekwN" : "zRekwU", readOnlyOpen());
        const int k = kinds.requireField("zrKod"), vh = kinds.requireField("zrVhPol");
        kinds.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
            widths[text::padRight(textOf(v[k]), 3)] = LenVhPl(firmFolder, textOf(v[vh]));
        });
    }
    dbf::Table t = data::openTable(firmFolder, "zMesIzm");
    const int codesF = t.requireField("VhodPera"), bn = t.requireField("Broj_N"), bu = t.requireField("Broj_U");
    const int data1 = t.requireField(accruals ? "PeraDatN" : "PeraDatU");
    const int data2 = t.fieldIndex(accruals ? "PeraDtN1" : "PeraDtU1");
    const std::size_t w1 = static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(data1)].width);
    std::vector<std::pair<std::uint32_t, std::vector<dbf::Assignment>>> changes;
    t.forEachLive([&](std::uint32_t recno, const std::vector<Scalar>& v) {
        const std::string all(text::trimRight(textOf(v[codesF])));
        const auto nN = static_cast<std::size_t>(numberOf(v[bn])), nU = static_cast<std::size_t>(numberOf(v[bu]));
        const std::string before = all.substr(0, std::min(all.size(), nN * 3));
        const std::string part = accruals ? before : all.substr(std::min(all.size(), nN * 3), nU * 3);
        const std::string after = accruals ? all.substr(std::min(all.size(), nN * 3)) : std::string();
        const std::size_t at = part.find(kod);
        if (at == std::string::npos || at % 3 != 0)
            return;
        std::vector<int> w;
        for (std::size_t i = 0; i * 3 < part.size(); ++i)
            w.push_back(widths[text::padRight(codeAt(part, i), 3)]);
        std::string dataStr = textOf(v[data1]);
        dataStr = text::padRight(dataStr, w1);
        if (data2 >= 0)
            dataStr += textOf(v[data2]);
        const std::string rest = Remove_Data(dataStr, part, w, kod);
        int left = 0;
        const std::string newPart = Remove_Kod(part, kod, left);
        std::vector<dbf::Assignment> a;
        a.push_back({t.fields()[data1].name, text::left(rest, w1)});
        if (data2 >= 0)
            a.push_back({t.fields()[data2].name, std::string(text::trimRight(text::substr(rest, w1)))});
        a.push_back({"VhodPera", accruals ? newPart + after : before + newPart});
        a.push_back({accruals ? "Broj_N" : "Broj_U", static_cast<double>(left)});
        changes.emplace_back(recno, std::move(a));
    });
    for (auto& [recno, a] : changes)
        t.replace(recno, a);
    return static_cast<int>(changes.size());
}

void Cop_New_File(const fs::path& source, const fs::path& target, std::string_view names)
{
    std::error_code ec;
    if (!fs::is_directory(target, ec))
        return;
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t comma = names.find(',', start);
        if (comma == std::string_view::npos)
            comma = names.size();
        const std::string name(text::trim(names.substr(start, comma - start)));
        start = comma + 1;
        if (name.empty() || !bareTableName(name))
            continue;
        const auto src = paths::findFile(source, name);
        if (!src || !fs::is_regular_file(*src, ec))
            continue;
        const auto dst = paths::findFile(target, name);
        if (dst && dayOf(*dst) >= dayOf(*src))
            continue;
        const fs::path to = dst ? *dst : target / name;
        const fs::path work = to.parent_path() / (to.filename().string() + ".$CP");
        fs::copy_file(*src, work, fs::copy_options::overwrite_existing);
        fs::last_write_time(work, fs::last_write_time(*src));
        syncFile(work);
        fs::rename(work, to);
    }
}

void replaceTable(dbf::Database& database, std::string_view name, const fs::path& templateFile)
{
    const fs::path folder = database.path().parent_path();
    const fs::path target = data::tablePath(folder, name);
    const fs::path work = folder / (text::toUpper(std::string(name)) + ".$RP");
    std::string link = text::toLower(database.path().filename().string());
    if (fs::exists(target)) {
        dbf::Table old = dbf::Table::open(target, readOnlyOpen());
        if (!old.databaseLink().empty())
            link = old.databaseLink();
    }
    fs::copy_file(templateFile, work, fs::copy_options::overwrite_existing);
    {
        dbf::Table t = dbf::Table::open(work, exclusiveOpen());
        t.setDatabaseLink(link);
    }
    syncFile(work);
    const fs::path final = target.parent_path() / (target.stem().string() + ".DBF");
    fs::rename(work, fs::exists(target) ? target : final);
    database.addTable(fs::exists(target) ? target : final);
}

} // namespace kb::monthcycle
