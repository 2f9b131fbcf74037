/*
 * Builds a throwaway installation on disk and gives the tests short helpers to fill, change and
 * read its tables. Each helper opens its table by folder and name and lets it go on return, so the
 * code under test can run between two calls. Install prepares the template folder and an empty
 * firm list; firm() and script() then add to them, and args() describes the result to an upgrade
 * run.
 */
#pragma once

// An installation for the upgrade's tests: the firm list, Empty\ with
// Empty\NewData\ from the build, and firms made from the template firm.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "monthcycle/akt_pera.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace kb::monthcycle::test {

namespace fs = std::filesystem;
using data::Changes;
using data::Value;

inline const fs::path TemplateFirm = fs::path(KB_BINARY_DIR) / "Empty";

inline void copyFiles(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    // Subfolders are not followed, so NewData needs a call of its own.
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file() && e.path().extension() != ".a")
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
}

inline std::string text(const Scalar& s)
{
    // Character fields come padded with blanks, hence the trim on the right only: leading blanks
    // belong to codes such as ' 58'. A value of another type gives an empty text.
    return std::holds_alternative<std::string>(s) ? std::string(kb::text::trimRight(std::get<std::string>(s))) : "";
}

inline double number(const Scalar& s)
{
    // A value that is not a number reads as 0, so an expected 0 does not prove the type.
    return std::holds_alternative<double>(s) ? std::get<double>(s) : 0;
}

// The live rows of a table as maps of field → value.
inline std::vector<std::map<std::string, Scalar>> rows(const fs::path& folder, std::string_view table)
{
    dbf::Table t = data::openTable(folder, table);
    std::vector<std::map<std::string, Scalar>> out;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        std::map<std::string, Scalar> m;
        for (std::size_t i = 0; i < v.size(); ++i)
            m[kb::text::toUpper(t.fields()[i].name)] = v[i];
        out.push_back(std::move(m));
    });
    return out;
}

inline void add(const fs::path& folder, std::string_view table, const std::vector<Changes>& r)
{
    dbf::Table t = data::openTable(folder, table);
    kb::testing::appendNamedRows(t, r);
}

inline void setAll(const fs::path& folder, std::string_view table, const Changes& c)
{
    dbf::Table t = data::openTable(folder, table);
    for (const auto& r : data::readRows(t))
        data::replaceFields(t, r.recno, c);
}

inline void emptyTable(const fs::path& folder, std::string_view table)
{
    dbf::OpenOptions o;
    // Packing rewrites the whole table, so it is opened for exclusive use. Removing only marks the
    // rows; pack drops them.
    o.access = dbf::Access::Exclusive;
    dbf::Table t = data::openTable(folder, table, o);
    for (const auto& r : data::readRows(t))
        t.remove(r.recno);
    t.pack();
}

// An installation: the firm list, Empty\ with Empty\NewData\ from the build,
// and firms made from the template firm.
struct Install {
    Install()
    {
        copyFiles(TemplateFirm, root.path() / "Empty");
        copyFiles(TemplateFirm / "NewData", tpl());
        data::createTable(root.path(), data::tableDef("FCONFIG"));
    }
    fs::path tpl() const { return root.path() / "Empty" / "NewData"; }
    // Makes a firm folder from the template, sets its name, year and month, and lists it.
    // listedPath lets the list name a path other than the real folder.
    fs::path firm(const std::string& name, const std::string& folder, int year, int month,
                  const std::string& listedPath = {})
    {
        const fs::path f = root.path() / folder;
        copyFiles(TemplateFirm, f);
        setAll(f, "zCnfg", {{"c_Firm", Value(name)}, {"c_God", Value(year)}, {"c_Month", Value(month)}});
        add(root.path(), "FCONFIG",
            {{{"frmname", Value(name)}, {"work_path", Value(listedPath.empty() ? folder + "\\" : listedPath)}}});
        return f;
    }
    // A script table in the template folder.
    fs::path script(const std::string& name, const std::vector<Changes>& r) const
    {
        // Nine characters mean a monthly script: UPD202601 gives year 2026 and month 1. Other
        // names are read as yearly, so UPD2090 gives 2090.
        data::createTable(tpl(), name.size() == 9 ? data::monthlyScriptDef(std::stoi(name.substr(3, 4)),
                                                                            std::stoi(name.substr(7, 2)))
                                                  : data::yearlyTableDef("UPD", std::stoi(name.substr(3, 4))));
        add(tpl(), name, r);
        return data::tablePath(tpl(), name);
    }
    AktPeraArgs args(std::optional<std::string> only = {})
    {
        AktPeraArgs a;
        // The arguments point at this object's prompter, so the Install must outlive them.
        a.installFolder = root.path();
        a.prompter = &prompter;
        a.cNova = std::move(only);
        return a;
    }

    kb::testing::TempDir root;
    kb::test::RecordingPrompter prompter;
};

// One row of a script: the table, the condition choosing its rows, the field, and the new value as
// text or number. A text starting with & is an expression; addRow appends a row instead of
// changing existing ones.
inline Changes scriptRow(std::string table, std::string usl, std::string pole, std::string cvalue, double nvalue = 0,
                  bool addRow = false)
{
    return {{"ime_dbf", Value(table)}, {"usl", Value(usl)},       {"cpole", Value(pole)},
            {"cvalue", Value(cvalue)}, {"nvalue", Value(nvalue)}, {"add_zap", Value(addRow)}};
}

inline std::string formulaOf(const fs::path& firm, const std::string& kod)
{
    for (const auto& r : rows(firm, "zTablicy"))
        if (text(r.at("KOD")) == kod)
            return text(r.at("FORMULA"));
    // Differs from the empty text, so a test can tell a missing row from a row without a formula.
    return "<none>";
}

} // namespace kb::monthcycle::test
