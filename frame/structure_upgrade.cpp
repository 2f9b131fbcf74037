// The steps that run right after the firm's database is opened: the
// container, the columns, the free tables and the reference rows.

#include "frame/structure_upgrade.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstdlib>
#include <exception>
#include <set>
#include <system_error>

#include "data/create_table.h"
#include "data/table_defs.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/structure_upgrade_internal.h"
#include "frame/zformc.h"
#include "platform/dbf/database.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"


namespace kb::frame {

namespace {

using namespace Internal;
using kb::dbf::FieldDef;
using kb::dbf::FieldType;

// A row of a table made from pairs of field names and values; the fields of
// the table's definition.
data::Record rowOf(std::string_view table, const std::vector<std::pair<std::string, data::Value>>& values)
{
    // defs and vs grow in step, so the value at index i belongs to the field at index i.
    std::vector<FieldDef> defs;
    std::vector<data::Value> vs;
    const data::TableDef& def = data::tableDef(table);
    for (const auto& [name, value] : values) {
        const FieldDef* f = def.field(name);
        // A name the table's definition lacks still gets a field, a character one of width 254, so
        // its value is kept in the row.
        defs.push_back(f ? *f : FieldDef::C(name, 254));
        vs.push_back(value);
    }
    return data::Record(data::makeFields(std::move(defs)), std::move(vs));
}

// Edits only the field list of a plan; the table changes when the plan is applied. Names match
// without regard to case and fields of other types are passed over. With width 22, a field of 10
// grows and one of 30 stays; with onlyNarrower false the 30 is cut to 22 as well.
void widen(std::vector<FieldDef>& fields, std::string_view name, int width, bool onlyNarrower = true)
{
    for (FieldDef& f : fields)
        if (text::equalsNoCase(f.name, name) && f.type == FieldType::Character &&
            (onlyNarrower ? f.width < width : f.width != width))
            f.width = width;
}

// The result points into `fields`, so it is valid only while that vector lives and is not resized;
// null means no such field.
const FieldDef* fieldNamed(const std::vector<FieldDef>& fields, std::string_view name)
{
    for (const FieldDef& f : fields)
        if (text::equalsNoCase(f.name, name))
            return &f;
    return nullptr;
}

// --- 1 ----------------------------------------------------------------------

void checkTable(Upgrade& u)
{
    // Holds the database opened here when zformc has none open. `db` then points into it, so `own`
    // has to live until the loop ends.
    std::optional<dbf::Database> own;
    dbf::Database* db = u.zformc.zdata.get();
    if (!db) {
        const auto dbc = paths::findFile(u.firm, DatabaseFile);
        if (!dbc)
            return;
        own.emplace(dbf::Database::open(*dbc));
        db = &*own;
    }
    for (const data::TableDef& def : data::containerTableDefs()) {
        // Tables already in the container are skipped, so a repeated run adds nothing twice.
        if (db->contains(def.name))
            continue;
        // A table that does not exist is only noted in the report; the loop goes on with the next
        // definition.
        if (!u.exists(def.name)) {
            u.leave(def.fileName, ReasonMissingTable);
            continue;
        }
        try {
            db->addTable(data::tablePath(u.firm, def.fileName));
        } catch (const std::exception& e) {
            // An error concerns this one table: it is recorded and the remaining tables are still
            // tried.
            u.failed(def.name, e);
        }
    }
}

// --- 2 to 5 -----------------------------------------------------------------

void noiDir(Upgrade& u)
{
    if (!u.exists("zCnfg"))
        return;
    u.update("zCnfg", [](const data::Record& r) -> data::Changes {
        // Only a blank folder in a row of a year after 2009 is filled: a blank one of 2010 gets
        // the path, one of 2009 or one with text keeps what it has.
        if (!r.has("c_NoiDir") || numberOf(r, "c_God") <= 2009 || !text::trim(textOf(r, "c_NoiDir")).empty())
            return {};
        return {{"c_NoiDir", data::Value("..\\Empty\\newdata\\")}};
    });
}

// Only works out the new columns. configApply carries the plan out in a later step, after
// positions2010 has read the table.
std::optional<Plan> configColumns(Upgrade& u)
{
    return u.plan("zCnfg", [](std::vector<FieldDef>& f) {
        widen(f, "C_DanSka", 22);
        Upgrade::addMissing(f, defFields("zCnfg"));
    });
}

void configApply(Upgrade& u, const std::optional<Plan>& plan)
{
    if (plan) {
        // A key stands for values that a new column still needs. It goes to apply together with
        // the plan and stays pending until its fill has succeeded.
        std::vector<std::string_view> keys;
        if (plan->adds("C_DodM"))
            keys.push_back(Fill::DodM);
        if (plan->adds("C_PrnTD"))
            keys.push_back(Fill::PrnTD);
        // Without the new columns there is nothing to fill, so a refused change ends the step.
        if (!u.apply("zCnfg", *plan, keys))
            return;
    }
    // Asked apart from the plan, because a key can still be pending from an earlier run that added
    // the column but did not fill it. The one key covers both C_DodM and C_DodG, and done is
    // reached only when the update succeeded.
    if (u.pending(Fill::DodM) &&
        u.update("zCnfg", [](const data::Record&) -> data::Changes {
            return {{"C_DodM", data::Value(0.1)}, {"C_DodG", data::Value(0.1)}};
        }))
        u.done(Fill::DodM);
    if (u.pending(Fill::PrnTD) &&
        u.update("zCnfg", [](const data::Record&) -> data::Changes { return {{"C_PrnTD", data::Value(1)}}; }))
        u.done(Fill::PrnTD);
}

// The December 2010 positions from the firm's ARJ archive of that month.
void positions2010(Upgrade& u, const UpgradeOptions& options)
{
    if (!u.exists("zCnfg"))
        return;
    auto cnfg = u.rows("zCnfg");
    if (!cnfg || cnfg->empty())
        return;
    // Months counted as year * 12 + month: 2011 * 12 + 1 = 24133 is January 2011 and 24139 is July
    // 2011. December 2010 gives 24132 and is outside the range.
    const double period = numberOf(cnfg->front().record, "c_God") * 12 + numberOf(cnfg->front().record, "c_Month");
    if (period < 24133 || period > 24139)
        return;
    // Both the table and the marker must be there to skip the work. The marker is written last, so
    // a run that stopped halfway is done again.
    if (paths::findFile(u.firm, "ARXIVY\\TEMP\\WRU62.DBF") && paths::findFile(u.firm, PositionsMarkerFile))
        return;
    std::vector<std::filesystem::path> archives;
    // symlink_status does not follow links, so a symbolic link with a matching name is not taken
    // as an archive.
    for (const auto& p : paths::glob(u.firm, "ARXIVY\\VL_F???_201012*.ARJ"))
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p)))
            archives.push_back(p);
    if (archives.empty())
        return;

    const std::filesystem::path temp = paths::makeFolders(u.firm, "ARXIVY\\TEMP");
    // Picks the archive written last. Index 0 is taken without comparing, since a default file
    // time need not be earlier than a real one; on equal times the lower index stays.
    std::size_t chosen = 0;
    std::filesystem::file_time_type latest{};
    for (std::size_t i = 0; i < archives.size(); ++i) {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(archives[i], ec);
        if (!ec && (i == 0 || t > latest)) {
            latest = t;
            chosen = i;
        }
    }

    // Runs before the extraction, after a failed one and after the rows are read. Passing an error
    // code to remove keeps a file that cannot be deleted from throwing here.
    auto removeExtracted = [&] {
        std::error_code ec;
        for (const auto& p : paths::glob(temp, "zData.*"))
            std::filesystem::remove(p, ec);
        for (const auto& p : paths::glob(temp, "zPerson.Dbf"))
            std::filesystem::remove(p, ec);
    };
    removeExtracted(); // nothing left from before is taken for the archive's content

    // Only the two names are extracted, in the spellings an archive made on
    // DOS or Windows may hold them; `e` drops the archive's folder names.
    const std::vector<std::string> args = {"e", "-y", "-i", std::filesystem::absolute(archives[chosen]).string(),
                                           "zData.*", "ZDATA.*", "zdata.*",
                                           "zPerson.Dbf", "ZPERSON.DBF", "zperson.dbf"};
    // The archiver works in the temp folder so that the files land there, which is why the
    // archive's path was made absolute.
    const auto run = process::run(options.arjProgram, args, {.workingFolder = temp, .captureOutput = true});
    const auto extracted = paths::findFile(temp, "zPerson.Dbf");
    // An archiver that ran but left no zPerson.Dbf counts as a failure too. This test relies on
    // the cleanup before the run: an old file would look like a fresh result.
    if (run.status != process::Result::Status::Exited || !extracted) {
        removeExtracted();
        return; // no archiver or no content: nothing to show in that report
    }

    std::vector<data::Record> out;
    {
        // The inner block ends the table's life before removeExtracted deletes its file; an open
        // file cannot be deleted on every platform.
        auto t = dbf::Table::open(*extracted, readOnlyOpen());
        for (const data::Row& r : data::readRows(t)) {
            const std::string dlag(text::trim(textOf(r.record, "zpDlag")));
            // Only position codes of width 8 after trimming are kept; a code of 6, or a blank one,
            // leaves its employment out of wrU62.
            if (text::width(dlag) != 8)
                continue;
            out.push_back(rowOf("wrU62", {{"Zveno", data::Value(textOf(r.record, "zpParent"))},
                                          {"Egn", data::Value(textOf(r.record, "zpEgn"))},
                                          {"Dlag", data::Value(dlag)}}));
        }
    }
    {
        // Made even when no row qualified. With the marker beside it, the empty table then tells
        // the next run that the work is done.
        auto t = data::createTable(temp, data::tableDef("wrU62"), replacing());
        for (const data::Record& r : out)
            data::appendRecord(t, r);
    }
    removeExtracted();
    kb::SettingsFile marker;
    // The number of the archive used, counted from 1 in the order of the found files: index 0 is
    // stored as 1.
    marker.set("nArx", static_cast<double>(chosen + 1));
    marker.write(paths::resolve(u.firm, PositionsMarkerFile));
}

// --- 6 to 9 -----------------------------------------------------------------

void declaration6(Upgrade& u)
{
    // Created before the plan, so that a firm without the table has it when its columns are
    // compared with the definition.
    u.createMissing("Zap_Dek6");
    u.createMissing("Zap_Dek627");
    static const char* const obsolete[] = {"GodDod", "MesDod", "KKorDod", "VidPlDod", "Dan38Dod", "DatPlDod"};
    auto plan = u.plan("Zap_Dek6", [](std::vector<FieldDef>& f) {
        Upgrade::addMissing(f, defFields("Zap_Dek6"));
        // Runs after addMissing, so a name in the obsolete list is gone from the final columns
        // whatever was added before.
        std::erase_if(f, [](const FieldDef& d) {
            return std::any_of(std::begin(obsolete), std::end(obsolete),
                               [&](const char* o) { return text::equalsNoCase(d.name, o); });
        });
    });
    if (plan && plan->changed && !u.apply("Zap_Dek6", *plan, {Fill::DatPlGr}))
        return;
    // Copies DatPl into DatPlGr row by row; a row lacking either field is left alone. The key is
    // cleared only after the whole update succeeded, so a failed copy is tried again in a later
    // run.
    if (u.pending(Fill::DatPlGr) && u.update("Zap_Dek6", [](const data::Record& r) -> data::Changes {
            if (!r.has("DatPl") || !r.has("DatPlGr"))
                return {};
            return {{"DatPlGr", r["DatPl"]}};
        }))
        u.done(Fill::DatPlGr);
    u.createMissing("Zap_Dek6D");
}

void insuredKinds(Upgrade& u)
{
    if (!u.exists("zVidOsig"))
        return;
    auto rows = u.rows("zVidOsig");
    if (!rows)
        return;
    std::set<std::string> have;
    // Codes are compared without trailing blanks, because character fields are padded: a stored
    // "08 " must match "08", or the kind would be added a second time.
    for (const data::Row& r : *rows)
        have.insert(std::string(rtrim(textOf(r.record, "zvKod"))));
    static const std::pair<const char*, const char*> kinds[] = {
        {"12", "Самоосигуряващи се"},
        {"08", "За лица с учителски трудов стаж"},
        {"90", "За лица получаващи доходи по §1 т.26, б.\"И\" от допъл. разпор. на ЗДДФЛ"},
    };
    std::vector<data::Record> add;
    // Only absent codes are collected: with "08" and "90" already in the table just "12" is added,
    // and a further run adds nothing.
    for (const auto& [code, name] : kinds)
        if (!have.count(code))
            add.push_back(rowOf("zVidOsig", {{"zvKod", data::Value(code)}, {"zvIme", data::Value(name)}}));
    if (!add.empty())
        u.append("zVidOsig", add);
}

// --- 10 to 14 ---------------------------------------------------------------

void persons(Upgrade& u)
{
    auto fields = u.fieldsOf("zKadri");
    if (!fields)
        return;
    // A column that is already there can hold old codes, so it is recoded before the plan: under
    // zkOkrag 21 a NapKod of 13 becomes 14. The marker limits this to one time, because a repeat
    // would also change a 13 entered since then.
    if (fieldNamed(*fields, "NAPKOD") && !paths::findFile(u.firm, NapKodMarkerFile)) {
        const bool recoded = u.update("zKadri", [](const data::Record& r) -> data::Changes {
            if (rtrim(textOf(r, "zkOkrag")) == "21" && rtrim(textOf(r, "NapKod")) == "13")
                return {{"NapKod", data::Value("14")}};
            return {};
        });
        // No marker after a failed update, so the recode is tried again in a later run.
        if (recoded) {
            kb::SettingsFile marker;
            marker.set("lDone", true);
            marker.write(paths::resolve(u.firm, NapKodMarkerFile));
        }
    }
    auto plan = u.plan("zKadri", [](std::vector<FieldDef>& f) { Upgrade::addMissing(f, defFields("zKadri")); });
    // A code column added now holds no old code: the recode is done with it,
    // and the codes entered from now on keep their meaning.
    if (plan && u.apply("zKadri", *plan) && plan->adds("NAPKOD") && !paths::findFile(u.firm, NapKodMarkerFile)) {
        kb::SettingsFile marker;
        marker.set("lDone", true);
        marker.write(paths::resolve(u.firm, NapKodMarkerFile));
    }
}

void employments(Upgrade& u)
{
    auto plan = u.plan("zPerson", [](std::vector<FieldDef>& f) { Upgrade::addMissing(f, defFields("zPerson")); });
    if (!plan)
        return;
    // One missing column of the three is enough to ask for the fill, which then writes all three
    // from the person's record.
    const bool service = plan->adds("ZPSTAG_G") || plan->adds("ZPSTAG_M") || plan->adds("ZPSTAG_D");
    if (!u.apply("zPerson", *plan, service ? std::vector<std::string_view>{Fill::Stag} : std::vector<std::string_view>{}))
        return;
    // Reached after a successful apply even when no column was added now: the key may be left from
    // an earlier run.
    if (!u.pending(Fill::Stag))
        return;
    // Years, months and days by person, under the identifier without trailing blanks. try_emplace
    // keeps the first record when the same identifier occurs twice.
    std::map<std::string, std::array<double, 3>> stag;
    if (auto kadri = u.rows("zKadri")) {
        for (const data::Row& r : *kadri)
            stag.try_emplace(std::string(rtrim(textOf(r.record, "zkEgn"))),
                             std::array<double, 3>{numberOf(r.record, "zkStag_G"), numberOf(r.record, "zkStag_M"),
                                                   numberOf(r.record, "zkStag_D")});
    } else {
        // Persons that cannot be read must not be mistaken for persons without service. Leaving
        // here keeps the key pending and writes no zeros.
        return;
    }
    if (u.update("zPerson", [&](const data::Record& r) -> data::Changes {
            // An employment whose person is not in the map gets 0, 0, 0; several employments of
            // one person all get the same three numbers.
            std::array<double, 3> s{};
            if (auto it = stag.find(std::string(rtrim(textOf(r, "zpEgn")))); it != stag.end())
                s = it->second;
            return {{"ZPSTAG_G", data::Value(s[0])}, {"ZPSTAG_M", data::Value(s[1])}, {"ZPSTAG_D", data::Value(s[2])}};
        }))
        u.done(Fill::Stag);
}

void positionsList(Upgrade& u)
{
    auto fields = u.fieldsOf("zDlagnos");
    if (!fields)
        return;
    const FieldDef* kod = fieldNamed(*fields, "zdKod");
    // Both facts are taken from the columns as they stand before the plan, and they still decide
    // about the keys after the plan has changed its own list.
    const bool six = kod && kod->width == 6;
    const bool hasChas = fieldNamed(*fields, "zdChas") != nullptr;
    auto plan = u.plan("zDlagnos", [&](std::vector<FieldDef>& f) {
        // zdIme is widened only together with the arrival of zdChas; a table that has zdChas keeps
        // its width.
        if (!hasChas) {
            widen(f, "zdIme", 60);
            Upgrade::addMissing(f, {defField("zDlagnos", "zdChas")});
        }
        // The pending key covers a table whose zdKod was widened in an earlier run; with zdKod
        // already at 8, widen then changes nothing.
        if (six || u.pending(Fill::Dlag8))
            widen(f, "zdKod", 8);
    });
    if (!plan)
        return;
    std::vector<std::string_view> keys;
    if (!hasChas)
        keys.push_back(Fill::Chas);
    if (six)
        keys.push_back(Fill::Dlag8);
    if (!u.apply("zDlagnos", *plan, keys))
        return;
    // Every position starts with 8 in the new column, including those that were in the table
    // before it.
    if (u.pending(Fill::Chas) &&
        u.update("zDlagnos", [](const data::Record&) -> data::Changes { return {{"zdChas", data::Value(8)}}; }))
        u.done(Fill::Chas);
    // The codes in zPerson and zDodGod have to be as wide as zdKod, or an 8-character position
    // code would not fit them. A separate key keeps this due even when only zDlagnos was changed
    // in an earlier run.
    if (u.pending(Fill::Dlag8)) {
        bool all = true;
        for (const auto& [table, field] : {std::pair{"zPerson", "zpDlag"}, std::pair{"zDodGod", "Dlag"}}) {
            // An ordinary variable for the lambda, since some compilers refuse to capture a
            // structured binding.
            const char* const name = field;
            if (auto p = u.plan(table, [&](std::vector<FieldDef>& f) { widen(f, name, 8); }))
                all = u.apply(table, *p) && all;
        }
        if (all)
            u.done(Fill::Dlag8);
    }
}

void monthRecords(Upgrade& u)
{
    auto plan = u.plan("zMesIzm", [](std::vector<FieldDef>& f) {
        // Here the width is made exactly 22: a zmBanka of 30 is cut and one of 15 grows.
        widen(f, "zmBanka", 22, false);
        Upgrade::addMissing(f, defFields("zMesIzm"));
    });
    if (!plan)
        return;
    // A key goes along only when its own column is new: a plan that adds just RNpOtp passes
    // MesRNpOtp alone.
    std::vector<std::string_view> keys;
    if (plan->adds("RNpOtp"))
        keys.push_back(Fill::MesRNpOtp);
    if (plan->adds("INpOtp"))
        keys.push_back(Fill::MesINpOtpNew);
    u.apply("zMesIzm", *plan, keys);
}

void annualRegister(Upgrade& u)
{
    auto plan = u.plan("zDodGod", [](std::vector<FieldDef>& f) { Upgrade::addMissing(f, defFields("zDodGod")); });
    if (!plan)
        return;
    std::vector<std::string_view> keys;
    // Each pair ties a column to the key of its fill. Columns that addMissing adds beyond these
    // four need no key and simply come with the plan.
    for (const auto& [field, key] : {std::pair{"Pr_Tzpb", Fill::GodPrTzpb}, std::pair{"BtVaz", Fill::GodBtVaz},
                                     std::pair{"RNpOtp", Fill::GodRNpOtp}, std::pair{"PrUchF", Fill::GodPrUchF}})
        if (plan->adds(field))
            keys.push_back(key);
    u.apply("zDodGod", *plan, keys);
}

// --- 15 to 20 ---------------------------------------------------------------

void freeTables(Upgrade& u)
{
    u.createMissing("UVED62");
    if (auto plan = u.plan("UVED62", [](std::vector<FieldDef>& f) { Upgrade::addMissing(f, defFields("UVED62")); }))
        u.apply("UVED62", *plan);

    u.createMissing("DOC_NOI");
    // Dat_Izd stands for the group of four columns: where it exists, no plan is made for DOC_NOI.
    if (auto fields = u.fieldsOf("DOC_NOI"); fields && !fieldNamed(*fields, "Dat_Izd")) {
        if (auto plan = u.plan("DOC_NOI", [](std::vector<FieldDef>& f) {
                Upgrade::addMissing(f, {defField("DOC_NOI", "Dat_Izd"), defField("DOC_NOI", "Vhod_Nom"),
                                        defField("DOC_NOI", "Dat_Predst"), defField("DOC_NOI", "Br15")});
            }))
            u.apply("DOC_NOI", *plan);
    }
    if (u.createMissing("DOC_P15"))
        u.createMissing("DOC_P15D");
    if (u.createMissing("Deca_18")) {
        u.createMissing("DRoditel");
        u.createMissing("Dekl_22");
    }
    // Only fMak is asked for, so other differences between this table and its definition stay as
    // they are.
    if (auto plan = u.plan("TrnGrvF", [](std::vector<FieldDef>& f) {
            Upgrade::addMissing(f, {defField("TrnGrvF", "fMak")});
        }))
        u.apply("TrnGrvF", *plan);
}

// Minimum wage and insurable-income limits of 1998 to 2006 by month.
struct Limits {
    // first and last are months of the same year, both included.
    int year, first, last;
    double minZap, minOsg, maxOsg;
};
// The periods follow one another without gap or overlap from January 1998 to December 2006, so a
// month matches exactly one row and their order does not matter. A 0 stands where the row gives no
// insurable-income limit. The fall from 61000 to 67 in July 1999 is the redenomination of the lev.
constexpr Limits LimitTable[] = {
    {1998, 1, 3, 48700, 0, 0},  {1998, 4, 8, 50940, 0, 0},  {1998, 9, 12, 53500, 0, 0},
    {1999, 1, 6, 61000, 0, 0},  {1999, 7, 12, 67, 0, 0},    {2000, 1, 1, 67, 67, 670},
    {2000, 2, 9, 75, 75, 750},  {2000, 10, 12, 79, 79, 790}, {2001, 1, 3, 79, 79, 790},
    {2001, 4, 9, 85, 85, 850},  {2001, 10, 12, 100, 100, 1000}, {2002, 1, 12, 100, 170, 850},
    {2003, 1, 12, 110, 200, 1000}, {2004, 1, 12, 120, 200, 1200}, {2005, 1, 12, 150, 220, 1300},
    {2006, 1, 12, 160, 220, 1400},
};

void calendarLimits(Upgrade& u)
{
    auto plan = u.plan("zKalen", [](std::vector<FieldDef>& f) {
        Upgrade::addMissing(f, {defField("zKalen", "KMinZap"), defField("zKalen", "KMinOsg"),
                                defField("zKalen", "KMaxOsg")});
    });
    // Any one of the three columns being new asks for the fill, which writes all three.
    if (!plan || !u.apply("zKalen", *plan, plan->added.empty() ? std::vector<std::string_view>{}
                                                                 : std::vector<std::string_view>{Fill::Limits}))
        return;
    // A row of October 2000 falls in the period 10 to 12 and gets 79, 79 and 790. Months before
    // 1998 or after 2006 match no period and are left unchanged.
    if (u.pending(Fill::Limits) && u.update("zKalen", [](const data::Record& r) -> data::Changes {
            const int year = static_cast<int>(valOf(textOf(r, "God")));
            const int month = static_cast<int>(valOf(textOf(r, "Mes")));
            for (const Limits& l : LimitTable)
                if (l.year == year && month >= l.first && month <= l.last)
                    return {{"KMinZap", data::Value(l.minZap)},
                            {"KMinOsg", data::Value(l.minOsg)},
                            {"KMaxOsg", data::Value(l.maxOsg)}};
            return {};
        }))
        u.done(Fill::Limits);
}

void declaration1Persons(Upgrade& u)
{
    auto plan = u.plan("Employed", [](std::vector<FieldDef>& f) {
        Upgrade::addMissing(f, {defField("Employed", "Vos"), defField("Employed", "RedKid"),
                                defField("Employed", "Dn165")});
        // The rates written with three decimals.
        for (FieldDef& d : f)
            if ((text::equalsNoCase(d.name, "Drw") || text::equalsNoCase(d.name, "Ol3")) &&
                d.type == FieldType::Numeric && (d.width < 6 || d.decimals < 3)) {
                // A column of width 5 with 2 decimals becomes 6 with 3. The width counts the
                // point, so the largest value is 99.999.
                d.width = 6;
                d.decimals = 3;
            }
    });
    if (plan)
        u.apply("Employed", *plan, plan->adds("Vos") ? std::vector<std::string_view>{Fill::Vos}
                                                      : std::vector<std::string_view>{});
}

// --- 21 ---------------------------------------------------------------------

bool hasRow(const std::vector<data::Row>& rows, const std::function<bool(const data::Record&)>& pred)
{
    return std::any_of(rows.begin(), rows.end(), [&](const data::Row& r) { return pred(r.record); });
}

// The rows of a template table of the template folder meeting `pred`, for
// the firm's table `target`; nothing when the template is missing (noted).
std::optional<std::vector<data::Record>> templateRows(Upgrade& u, std::string_view target, std::string_view name,
                                                      const std::function<bool(const data::Record&)>& pred)
{
    // A missing template gives nullopt, while a template without a matching row gives an empty
    // list. The callers take the first as work not finished.
    if (!data::tableExists(u.templ, name)) {
        u.leave(u.fileName(target), std::string(ReasonNoTemplate) + data::tableDef(name).fileName);
        return std::nullopt;
    }
    std::vector<data::Record> out;
    auto t = data::openTable(u.templ, name, readOnlyOpen());
    for (data::Row& r : data::readRows(t))
        if (pred(r.record))
            out.push_back(std::move(r.record));
    return out;
}

void funds(Upgrade& u)
{
    if (!u.exists("zFondove"))
        return;
    auto fonds = u.rows("zFondove");
    if (!fonds)
        return;
    // Builds a test for one fund. The lambda copies only the pointers, so the arguments must
    // outlive it, as the string literals passed here do.
    auto isFund = [](const char* vid, const char* kod) {
        return [=](const data::Record& r) { return rtrim(textOf(r, "Vid")) == vid && rtrim(textOf(r, "Kod")) == kod; };
    };

    // Card transfers, and the deduction kinds of the keyed list 'DK' in them.
    if (!hasRow(*fonds, isFund("1", "99"))) {
        // Set before the row is added, so the fund cannot be in the table without its follow-up
        // being noted. If the append fails the key is taken back: the next run finds the fund
        // missing and starts over.
        u.setPending(Fill::Fund99);
        if (!u.append("zFondove", {rowOf("zFondove", {{"Vid", data::Value("1")},
                                                      {"Kod", data::Value("99")},
                                                      {"Ime", data::Value("Преводи по Картови Сметки")}})})) {
            u.done(Fill::Fund99);
            return;
        }
    }
    if (u.pending(Fill::Fund99)) {
        // The list comes from the first 'DK' row. `read` turns false only when zTablicy exists but
        // its rows cannot be had; a missing table or an empty list means there is nothing to
        // reassign.
        std::string dk;
        bool read = true;
        if (u.exists("zTablicy")) {
            auto tab = u.rows("zTablicy");
            read = tab.has_value();
            if (tab)
                for (const data::Row& r : *tab)
                    if (rtrim(textOf(r.record, "Kod")) == "DK") {
                        dk = std::string(rtrim(textOf(r.record, "Formula")));
                        break;
                    }
        }
        // An empty list finishes the key without touching zRekwU. Otherwise the key is cleared
        // only after the update, and an unreadable list leaves it pending.
        if (read && (dk.empty() || u.update("zRekwU", [&](const data::Record& r) -> data::Changes {
                         if (inCodeList(dk, textOf(r, "zrVid")))
                             return {{"zrFond", data::Value("99")}};
                         return {};
                     })))
            u.done(Fill::Fund99);
    }

    // Corrections of the previous month: the fund, then its kind '990' and
    // the kind's field descriptors, only in the start that adds the fund.
    if (!hasRow(*fonds, isFund("0", "06"))) {
        // The same order as for fund 99: key, row, and the key taken back when the row was
        // refused.
        u.setPending(Fill::Fund06);
        if (!u.append("zFondove", {rowOf("zFondove", {{"Vid", data::Value("0")},
                                                      {"Kod", data::Value("06")},
                                                      {"Ime", data::Value("Корекция ФРЗ минал месец")}})})) {
            u.done(Fill::Fund06);
            return;
        }
    }
    // A firm that has the fund and no open key stops here, so a kind 990 deleted later is not put
    // back. An open key leads a later run through the remaining parts again.
    if (!u.pending(Fill::Fund06))
        return;
    bool complete = true;
    auto kinds = u.rows("zRekwN");
    if (!kinds)
        return;
    auto is990 = [](const data::Record& r) {
        return rtrim(textOf(r, "zrKod")) == "990" && rtrim(textOf(r, "zrVid")) == "00$";
    };
    if (!hasRow(*kinds, is990)) {
        auto add = templateRows(u, "zRekwN", "iRekwN", is990);
        if (!add)
            complete = false;
        else {
            // The kind has its own key, so that its descriptors are still brought in by a later
            // run that already finds the kind in zRekwN.
            u.setPending(Fill::Kind990);
            if (!u.append("zRekwN", *add)) {
                // Fund06 stays pending on this return, so a later run tries the kind again.
                u.done(Fill::Kind990);
                return;
            }
        }
    }
    if (u.pending(Fill::Kind990)) {
        auto inRange = [](const data::Record& r) {
            const std::string k(rtrim(textOf(r, "ziKod")));
            // These are comparisons of text, so the length matters: "0845" also lies between "084"
            // and "093" and is ruled out only by the size of 3.
            return k >= "084" && k <= "093" && k.size() == 3;
        };
        if (auto descriptors = u.rows("zInCnts")) {
            bool ok = true;
            // One descriptor in the range is enough to count the set as present; the template's
            // rows are added only when there is none, which avoids duplicates.
            if (!hasRow(*descriptors, inRange)) {
                auto add = templateRows(u, "zInCnts", "iInCnts", inRange);
                ok = add && u.append("zInCnts", *add);
            }
            if (ok)
                u.done(Fill::Kind990);
            else
                complete = false;
        } else {
            complete = false;
        }
    }
    // Done whether or not the parts before succeeded. apply stands first in the condition, so an
    // earlier failure does not skip it.
    if (auto plan = u.plan("AllPerson", [](std::vector<FieldDef>& f) {
            Upgrade::addMissing(f, {defField("AllPerson", "ZKLNCH"), defField("AllPerson", "ZKLNCHRD")});
        }))
        complete = u.apply("AllPerson", *plan) && complete;
    // Cleared only when every part went through. A repeat is harmless to rows already added, since
    // each part first looks for them.
    if (complete)
        u.done(Fill::Fund06);
}

// The users' password column takes a hash.
void usersTable(Upgrade& u)
{
    if (auto plan = u.plan("Usrs", [](std::vector<FieldDef>& f) {
            // The width comes from the table's definition, and a column that is already wider is
            // not cut.
            widen(f, "Pass", defField("Usrs", "Pass").width);
        }))
        u.apply("Usrs", *plan);
}

} // namespace

// Runs the steps one after another on a single Upgrade, so that all their notes reach the one
// report from finish. The zCnfg plan is made before positions2010 and applied after it; keep that
// order when adding steps.
UpgradeReport upgradeStructure(ZFormc& zformc, const UpgradeOptions& options)
{
    Upgrade u(zformc);
    step(u, DatabaseFile, [&] { checkTable(u); });
    step(u, "zCnfg", [&] { noiDir(u); });
    // Carries the plan from one step to a later one. If it stays empty, configApply changes no
    // columns and only completes fills still pending.
    std::optional<Plan> config;
    step(u, "zCnfg", [&] { config = configColumns(u); });
    step(u, "wrU62", [&] { positions2010(u, options); });
    step(u, "zCnfg", [&] { configApply(u, config); });
    step(u, "Zap_Dek6", [&] { declaration6(u); });
    step(u, "zVidOsig", [&] { insuredKinds(u); });
    step(u, "zKadri", [&] { persons(u); });
    step(u, "zPerson", [&] { employments(u); });
    step(u, "zDlagnos", [&] { positionsList(u); });
    step(u, "zMesIzm", [&] { monthRecords(u); });
    step(u, "zDodGod", [&] { annualRegister(u); });
    step(u, "UVED62", [&] { freeTables(u); });
    step(u, "zKalen", [&] { calendarLimits(u); });
    step(u, "Employed", [&] { declaration1Persons(u); });
    step(u, "zFondove", [&] { funds(u); });
    step(u, "Usrs", [&] { usersTable(u); });
    return u.finish();
}

UpgradeReport upgradeInsuredKinds(ZFormc& zformc)
{
    Upgrade u(zformc);
    step(u, "zVidOsig", [&] {
        if (!u.exists("zVidOsig"))
            return;
        auto rows = u.rows("zVidOsig");
        // The code is compared as a number here, not as text as in insuredKinds. Unreadable rows
        // also end the step, since adding blindly could duplicate kind 16.
        if (!rows || hasRow(*rows, [](const data::Record& r) { return valOf(textOf(r, "zvKod")) == 16; }))
            return;
        u.append("zVidOsig", {rowOf("zVidOsig", {{"zvKod", data::Value("16")},
                                                 {"zvIme", data::Value("Сумарно отчитане на работното време за "
                                                                       "повече от един месец")}})});
    });
    return u.finish();
}

UpgradeReport upgradeDeclaration1(ZFormc& zformc, int curGod)
{
    Upgrade u(zformc);
    // Nothing is done for years before 2009. An existing employee table also ends the matter,
    // without a look at employed.
    if (curGod < 2009 || u.exists("employee"))
        return u.finish();
    step(u, "Employee", [&] {
        for (const char* name : {"employee", "employed"}) {
            // An employed table the firm already has is kept; copy_file without options would
            // throw on an existing target.
            if (u.exists(name))
                continue;
            const auto from = paths::findFile(u.templ, std::string(name) + ".dbf");
            if (!from) {
                // A missing template is noted and the loop still tries the other table.
                u.leave(u.fileName(name), std::string(ReasonNoTemplate) + data::tableDef(name).fileName);
                continue;
            }
            // The copy takes the file name as it is spelled in the template folder, which matters
            // where file names are case-sensitive.
            std::filesystem::copy_file(*from, u.firm / from->filename());
        }
    });
    return u.finish();
}

} // namespace kb::frame
