/*
 * Adds and corrects a firm's accrual and deduction kinds, refreshes the firm's tables from the
 * template folder and builds the print list of kinds. A form session starts with startNew or
 * startCorrection, takes a choice and the typed values, is judged by checkSave and ends in save or
 * cancel; Mode is 0 for a new kind, 1 for a correction and -1 when idle. The flag deductions picks
 * the table pair throughout: zRekwU with iRekwU, or zRekwN with iRekwN. The chosen indexes point
 * into lists read at the session's start, while code checks read the table again. algorithmUpdate
 * is a separate path that ends by resetting the form.
 */
#include "frame/payment_items.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/dbf/database.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

// The value is padded to three characters, so the comparison does not depend on whether trailing
// blanks were kept.
bool retired(const data::Record& r)
{
    return text::padRight(textOf(r, "zrVid"), 3) == RetiredKind;
}

// The fields a new kind takes from its template row.
constexpr std::string_view AccrualFromTemplate[] = {"zrVid",    "zrOz",     "zrFond",  "zrObl",   "zrVhPol",
                                                    "zrZaStag", "zrOtsas",  "zrBol",   "zrAtrib", "zrZaPrk",
                                                    "zrExFish", "zrZaFish", "zrSysKod", "zrTekst", "zrTip"};
constexpr std::string_view DeductionFromTemplate[] = {"zrVid",    "zrDo0",    "zrFond",   "zrObl",  "zrVhPol", "zrAtrib",
                                                      "zrZaPrk",  "zrExFish", "zrZaFish", "zrSysKod", "zrTekst"};
// The fields an algorithm update refreshes in the firm's system kinds.
constexpr std::string_view AccrualUpdated[] = {"zrOz",    "zrFond",  "zrObl", "zrVhPol",  "zrZaStag", "zrOtsas", "zrBol",
                                               "zrAtrib", "zrExFish", "zrTip", "zrZaFish", "zrSysKod", "zrTekst"};
// Both update lists leave out zrVid and zrZaPrk, which the new-kind lists do copy. zrVid is the
// link refreshKinds matches on, so an ordinary refresh must leave it alone.
constexpr std::string_view DeductionUpdated[] = {"zrDo0",    "zrFond",   "zrObl",    "zrVhPol", "zrAtrib",
                                                 "zrExFish", "zrZaFish", "zrSysKod", "zrTekst"};

// The first three characters are a zrVid and the rest is the start of a zrIme, because
// refreshKinds compares this text with the two fields joined.
constexpr std::string_view SeniorityName = "006Класове Професионален опит";
constexpr std::string_view SeniorityFormula =
    "ROUND(Ch_Val('zformc.osm.Workx',wzPerson.zpSpec_G*zFormc.oOb.PrKlas)+zFormc.oSm.Workx*zFormc.oSm.Stavka*"
    "zFormc.oSm.OtrabDni/100+zFormc.oSm.wrgsum,2)";

// A table that does not exist gives an empty list, so callers need no check of their own.
std::vector<data::Record> rowsOf(const std::filesystem::path& folder, std::string_view table)
{
    std::vector<data::Record> out;
    if (!data::tableExists(folder, table))
        return out;
    dbf::OpenOptions ro;
    ro.readOnly = true;
    auto t = data::openTable(folder, table, ro);
    for (auto& row : data::readRows(t))
        out.push_back(std::move(row.record));
    return out;
}

// Codes are compared as text, so "10" comes before "9". Rows with equal codes keep their order in
// the table.
void sortByCode(std::vector<data::Record>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const data::Record& a, const data::Record& b) { return textOf(a, "zrKod") < textOf(b, "zrKod"); });
}

// Copies a template table over the firm's table of another name and lists it
// in the firm database again.
void replaceFromTemplate(ZFormc& z, const std::filesystem::path& templ, std::string_view from, std::string_view to)
{
    // Without a template file the firm's table stays as it is. With one the whole file is
    // replaced, so rows that only the firm's table had are gone afterwards.
    const auto source = paths::findFile(templ, std::string(from) + ".dbf");
    if (!source)
        return;
    const auto target = data::tablePath(z.firmFolder, to);
    std::filesystem::copy_file(*source, target, std::filesystem::copy_options::overwrite_existing);
    if (z.zdata)
        z.zdata->addTable(target);
}

// Copies a template table into the firm folder under its own name.
void copyIntoFirm(const ZFormc& z, const std::filesystem::path& templ, std::string_view name)
{
    // Unlike replaceFromTemplate this does not list the table in the firm database. A missing
    // template file is passed over silently.
    if (const auto source = paths::findFile(templ, std::string(name) + ".dbf")) {
        const auto target = data::tablePath(z.firmFolder, name);
        std::filesystem::copy_file(*source, target, std::filesystem::copy_options::overwrite_existing);
    }
}

// Every table of the firm database that exists in the folder is listed in it.
void checkTables(ZFormc& z)
{
    if (!z.zdata)
        return;
    // A table is known to the database by def.name but lies in the folder as def.fileName, so each
    // test uses its own name.
    for (const data::TableDef& def : data::containerTableDefs())
        if (!z.zdata->contains(def.name) && data::tableExists(z.firmFolder, def.fileName))
            z.zdata->addTable(data::tablePath(z.firmFolder, def.fileName));
}

// Refreshes the firm's system kinds from the template rows. A firm row belongs to a template row
// when its zrVid equals the template's zrKod: template "12" refreshes each system row whose zrVid
// is "12", whatever code the firm gave it. Rows without zrSysKod are the firm's own and are not
// touched. The rows in memory are changed along with the table, because later template rows are
// matched against them.
void refreshKinds(ZFormc& z, bool deductions, const std::vector<data::Record>& templ)
{
    const char* tableName = deductions ? "zRekwU" : "zRekwN";
    if (!data::tableExists(z.firmFolder, tableName))
        return;
    auto table = data::openTable(z.firmFolder, tableName);
    auto rows = data::readRows(table);
    // For years before 2007 accrual templates with zrBol set are skipped and the firm's matching
    // kinds keep their fields. Without loaded parameters the year counts as a later one.
    const bool early = z.oOb && z.oOb->CurGod < 2007;
    if (!deductions) {
        for (auto& row : rows) {
            if (!logicalOf(row.record, "zrSysKod"))
                continue;
            // The seniority kind is recognised by its old zrVid and name together or by its exact
            // formula, and moved to zrVid "005". This has to come before the matching below, so
            // that the row is then refreshed from template "005".
            const std::string head = text::toUpper(textOf(row.record, "zrVid") + textOf(row.record, "zrIme"));
            // Only the beginning has to agree, in upper case, so a longer name still matches.
            const bool byName = head.compare(0, text::toUpper(SeniorityName).size(), text::toUpper(SeniorityName)) == 0;
            const bool byFormula = text::trimRight(textOf(row.record, "zrAtrib")) == SeniorityFormula;
            if (byName || byFormula) {
                data::replaceFields(table, row.recno, {{"zrVid", data::Value("005")}});
                row.record.set("zrVid", data::Value("005"));
            }
        }
    }
    for (const data::Record& t : templ) {
        if (!deductions && early && logicalOf(t, "zrBol"))
            continue;
        const std::string standard = textOf(t, "zrKod");
        for (auto& row : rows) {
            if (!logicalOf(row.record, "zrSysKod") || text::padRight(textOf(row.record, "zrVid"), 3) != text::padRight(standard, 3))
                continue;
            data::Changes changes;
            // A retired template passes only its mark on; the firm's row keeps its other fields.
            // As zrVid has now changed, the row no longer matches its former template code.
            if (retired(t)) {
                changes.emplace_back("zrVid", data::Value(std::string(RetiredKind)));
            } else {
                const auto fields = deductions ? std::vector<std::string_view>(std::begin(DeductionUpdated), std::end(DeductionUpdated))
                                               : std::vector<std::string_view>(std::begin(AccrualUpdated), std::end(AccrualUpdated));
                // A field missing from either table is left out, so template and firm tables of
                // different structure can be combined.
                for (std::string_view f : fields)
                    if (t.has(f) && row.record.has(f))
                        changes.emplace_back(std::string(f), t.get(f));
            }
            data::replaceFields(table, row.recno, changes);
            for (const auto& [f, v] : changes)
                row.record.set(f, v);
        }
    }
}

bool isIncomeTaxScale(const data::Record& r)
{
    const std::string kod = trimmedOf(r, "Kod");
    return kod == "10" || kod == "11";
}

// The firm's keyed formulas and tax scales, held alone for the whole update
// so that a refusal comes before anything is written.
std::optional<dbf::Table> takeTablicy(const ZFormc& z, const std::filesystem::path& templ)
{
    // An empty result means there is nothing to hold: either the template brings no replacement,
    // or the firm has no such table yet and the copy will create it.
    if (!paths::findFile(templ, "iTablicy.dbf") || !data::tableExists(z.firmFolder, "zTablicy"))
        return std::nullopt;
    dbf::OpenOptions ex;
    ex.access = dbf::Access::Exclusive;
    // The open fails with an exception when another user has the table, and this ends the update.
    return data::openTable(z.firmFolder, "zTablicy", ex);
}

// The template's table takes the place of the firm's; the firm's own
// income-tax scales survive when it holds both (two rows or more). The new
// table is made beside the firm's and renamed over it only when complete,
// while `held` keeps other users out.
void replaceTablicy(ZFormc& z, const std::filesystem::path& templ, std::optional<dbf::Table>& held)
{
    const auto source = paths::findFile(templ, "iTablicy.dbf");
    if (!source)
        return;
    // The firm's scales are copied into memory through the handle already held, before its file is
    // replaced.
    std::vector<data::Record> scales;
    if (held)
        for (auto& row : data::readRows(*held))
            if (isIncomeTaxScale(row.record))
                scales.push_back(std::move(row.record));
    const auto target = data::tablePath(z.firmFolder, "zTablicy");
    // The suffix goes after the whole file name, which keeps the working copy in the same folder
    // as its target.
    auto beside = target;
    beside += ".new";
    std::filesystem::copy_file(*source, beside, std::filesystem::copy_options::overwrite_existing);
    try {
        // With fewer than two scale rows in the firm's table the template's own scales stay.
        if (scales.size() >= 2) {
            dbf::OpenOptions ex;
            ex.access = dbf::Access::Exclusive;
            // This handle lives only inside the block, so the new file is closed before it is
            // renamed.
            auto table = dbf::Table::open(beside, ex);
            for (const auto& row : data::readRows(table))
                if (isIncomeTaxScale(row.record))
                    table.remove(row.recno);
            // Removing only marks the rows; packing drops them from the file before the firm's
            // scales are added at its end.
            table.pack();
            for (const auto& s : scales) {
                data::Record r(data::fieldsOf(table));
                // Only these four fields are carried over; other columns of the new table stay
                // blank in these rows.
                for (const char* f : {"Kod", "Ime", "Formula", "SysKod"})
                    if (s.has(f))
                        r.set(f, s.get(f));
                data::appendRecord(table, r);
            }
        }
        std::filesystem::rename(beside, target);
    } catch (...) {
        // The unfinished copy is deleted and the firm's table is left as it was. A failure to
        // delete is ignored so that the first error is the one reported.
        std::error_code ignored;
        std::filesystem::remove(beside, ignored);
        throw;
    }
    // The handle belongs to the file just replaced, so it is given up before the new table is
    // listed.
    held.reset();
    if (z.zdata)
        z.zdata->addTable(target);
}

// Packing needs each table alone. Tables are taken one at a time, so one that is in use does not
// stop the others.
void packTables(const ZFormc& z)
{
    for (const char* name : {"zKateg", "zKalen", "zDlagnos", "zPerson", "zMesIzm", "zSpd", "zDodGod", "zNachOtp"}) {
        if (!data::tableExists(z.firmFolder, name))
            continue;
        try {
            dbf::OpenOptions ex;
            ex.access = dbf::Access::Exclusive;
            auto table = data::openTable(z.firmFolder, name, ex);
            table.pack();
        } catch (const dbf::DbfError&) {
            // Another user holds it: it is packed at a later update.
        }
    }
}

} // namespace

// Only a pointer is kept, so zformc must outlive the form.
FrmUpgr::FrmUpgr(ZFormc& zformc) : m_z(&zformc) {}

std::string FrmUpgr::caption() const
{
    if (Mode == 0)
        return deductions ? "Въвеждане на нови удръжки" : "Въвеждане на нови начисления";
    if (Mode == 1)
        return deductions ? "Коригиране на въведени удръжки" : "Коригиране на въведени начисления";
    return std::string(UpgrCaption);
}

// False also while no firm parameters are loaded. algorithmUpdate does not consult this itself.
bool FrmUpgr::updateEnabled() const
{
    return m_z->oOb && m_z->oOb->CurGod < 2010;
}

// Reads from disk at each call, so it sees kinds saved since the form was opened.
std::vector<data::Record> FrmUpgr::readKinds(bool templ) const
{
    if (templ)
        return rowsOf(templateFolderOf(*m_z), deductions ? "iRekwU" : "iRekwN");
    return rowsOf(m_z->firmFolder, deductions ? "zRekwU" : "zRekwN");
}

// Looks through all kinds of the firm, retired ones included, so a retired kind's code cannot be
// given out again.
bool FrmUpgr::codeTaken(std::string_view c) const
{
    const std::string want(text::trim(c));
    for (const auto& r : readKinds(false))
        if (trimmedOf(r, "zrKod") == want)
            return true;
    return false;
}

void FrmUpgr::startNew()
{
    m_templates.clear();
    for (auto& r : readKinds(true))
        if (!retired(r))
            m_templates.push_back(std::move(r));
    sortByCode(m_templates);
    Mode = 0;
    // The number of entries checkSave must find filled: template, code, name and closing.
    Chk = 4;
    templateIndex = kindIndex = -1;
    code.clear();
    name.clear();
    closing = 0;
}

// An index outside the list leaves the earlier choice standing. The name is not taken from the
// template; the user has to give one.
void FrmUpgr::chooseTemplate(int index)
{
    if (index < 0 || index >= static_cast<int>(m_templates.size()))
        return;
    templateIndex = index;
    const data::Record& t = m_templates[static_cast<std::size_t>(index)];
    const std::string proposed = trimmedOf(t, "zrKod");
    // The template's code is proposed only when free. If the firm already uses "005", the field
    // stays empty and checkSave holds back until another code is typed.
    code = codeTaken(proposed) ? std::string() : proposed;
    const std::string prik = trimmedOf(t, "zrPrik");
    closing = prik == "1" ? 1 : prik == "2" ? 2 : 0;
}

void FrmUpgr::startCorrection()
{
    // Retired kinds stay in this list, and chooseKind refuses them when picked. The order is that
    // of the table, without sorting.
    m_kinds = readKinds(false);
    Mode = 1;
    // One less than for a new kind, as there is no template to choose.
    Chk = 3;
    templateIndex = kindIndex = -1;
    code.clear();
    name.clear();
    closing = 0;
}

bool FrmUpgr::chooseKind(int index, Prompter& prompter)
{
    if (index < 0 || index >= static_cast<int>(m_kinds.size()))
        return false;
    const data::Record& k = m_kinds[static_cast<std::size_t>(index)];
    // A refused choice also clears what an earlier one filled in, so the form cannot save the
    // previous kind by mistake.
    if (retired(k)) {
        prompter.message(MsgRetiredKind, Icon::Stop, TitleAttention);
        kindIndex = -1;
        code.clear();
        name.clear();
        closing = 0;
        return false;
    }
    kindIndex = index;
    code = trimmedOf(k, "zrKod");
    name = trimmedOf(k, "zrIme");
    const std::string prik = trimmedOf(k, "zrPrik");
    closing = prik == "1" ? 1 : prik == "2" ? 2 : 0;
    return true;
}

std::string FrmUpgr::helpText() const
{
    if (Mode == 0 && templateIndex >= 0)
        return trimmedOf(m_templates[static_cast<std::size_t>(templateIndex)], "zrTekst");
    if (Mode == 1 && kindIndex >= 0)
        return trimmedOf(m_kinds[static_cast<std::size_t>(kindIndex)], "zrTekst");
    return {};
}

// Tells whether the form is complete enough to save, by counting the filled entries and comparing
// with Chk. For a new kind a code already in use refuses at once. codeChanged limits the messages
// to the moment the code was edited, so that checks after other edits stay quiet.
bool FrmUpgr::checkSave(Prompter& prompter, bool codeChanged)
{
    const std::string c(text::trim(code));
    if (Mode == 0 && !c.empty()) {
        if (codeTaken(c)) {
            if (codeChanged)
                prompter.message(MsgDuplicateCode, Icon::Stop, TitleDuplicateCode);
            return false;
        }
        // Warns without refusing when a deduction whose standard code starts below 9 is given a
        // code starting with 9: template "305" with code "905" warns, with "805" it does not.
        if (codeChanged && deductions && templateIndex >= 0 && c[0] > '8') {
            const std::string standard = trimmedOf(m_templates[static_cast<std::size_t>(templateIndex)], "zrKod");
            if (!standard.empty() && standard[0] < '9')
                prompter.message(MsgPriorityWarning, Icon::Stop, TitleStrong);
        }
    }
    int filled = 0;
    if (Mode == 0 && templateIndex >= 0)
        ++filled;
    if (!c.empty())
        ++filled;
    if (!text::trim(name).empty())
        ++filled;
    if (closing == 1 || closing == 2)
        ++filled;
    // The Mode test matters when idle: Chk is then 0, and an empty form would otherwise count as
    // complete.
    return Mode >= 0 && filled == Chk;
}

// Checks the entries again without relying on checkSave, then writes the kind and reloads the list
// in use. A false result leaves the form's values in place, so the user can correct them.
bool FrmUpgr::save(Prompter& prompter)
{
    const std::string c(text::trim(code));
    const std::string n(text::trim(name));
    if (Mode < 0 || c.empty() || n.empty() || (closing != 1 && closing != 2) || text::width(c) > 3 ||
        text::width(n) > 30)
        return false;
    const std::string prik = closing == 1 ? "1" : "2";
    const char* tableName = deductions ? "zRekwU" : "zRekwN";
    auto table = data::openTable(m_z->firmFolder, tableName);
    if (Mode == 0) {
        if (templateIndex < 0)
            return false;
        // Asked again right before writing, because another user may have taken the code since
        // checkSave.
        if (codeTaken(c)) {
            prompter.message(MsgDuplicateCode, Icon::Stop, TitleDuplicateCode);
            return false;
        }
        const data::Record& t = m_templates[static_cast<std::size_t>(templateIndex)];
        data::Record r(data::fieldsOf(table));
        const auto fields = deductions
                                ? std::vector<std::string_view>(std::begin(DeductionFromTemplate), std::end(DeductionFromTemplate))
                                : std::vector<std::string_view>(std::begin(AccrualFromTemplate), std::end(AccrualFromTemplate));
        // The code, name and closing mark are not among the copied fields; they come from the form
        // below.
        for (std::string_view f : fields)
            if (t.has(f) && r.has(f))
                r.set(f, t.get(f));
        r.set("zrKod", data::Value(c));
        r.set("zrIme", data::Value(n));
        r.set("zrPrik", data::Value(prik));
        data::appendRecord(table, r);
    } else {
        bool found = false;
        // In a correction the code is the key and not a new value: the first row bearing it gets
        // the name and closing mark. If no row has it any more, nothing is written.
        for (const auto& row : data::readRows(table))
            if (trimmedOf(row.record, "zrKod") == c) {
                data::replaceFields(table, row.recno, {{"zrIme", data::Value(n)}, {"zrPrik", data::Value(prik)}});
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    // The loaded kinds were read before this change, so the matching list is built again from the
    // table.
    if (deductions && m_z->oU)
        m_z->oU->Init();
    if (!deductions && m_z->oN)
        m_z->oN->Init();
    cancel();
    return true;
}

// Returns the form to idle. The indexes are reset together with the lists they point into.
void FrmUpgr::cancel()
{
    Mode = -1;
    Chk = 0;
    templateIndex = kindIndex = -1;
    code.clear();
    name.clear();
    closing = 0;
    m_templates.clear();
    m_kinds.clear();
}

// Replaces the firm's system definitions by the template's, after a confirmation whose default is
// No. The steps write one after another with no rollback, so an exception midway leaves the
// earlier ones done.
bool FrmUpgr::algorithmUpdate(Prompter& prompter)
{
    if (prompter.ask(MsgAskUpdate, Answer::No, Icon::Question, TitleStrong) != Answer::Yes)
        return false;
    ZFormc& z = *m_z;
    const std::filesystem::path templ = templateFolderOf(z);
    const int year = z.oOb ? z.oOb->CurGod : 0;
    // Taken before the first write and held through the refresh of the kinds; replaceTablicy gives
    // it up. If a step in between throws, leaving the function releases it.
    auto tablicy = takeTablicy(z, templ);
    checkTables(z);
    refreshKinds(z, false, [&] {
        auto rows = rowsOf(templ, "iRekwN");
        sortByCode(rows);
        return rows;
    }());
    refreshKinds(z, true, [&] {
        auto rows = rowsOf(templ, "iRekwU");
        sortByCode(rows);
        return rows;
    }());
    replaceFromTemplate(z, templ, "iFondove", "zFondove");
    replaceTablicy(z, templ, tablicy);
    replaceFromTemplate(z, templ, "iInCnts", "zInCnts");
    // The year is part of the file name: 2009 asks for DOO2009, and below for NP2009. A year the
    // template folder has no file for is skipped.
    copyIntoFirm(z, templ, "DOO" + std::to_string(year));
    replaceFromTemplate(z, templ, "iDoo", "zDoo");
    packTables(z);
    // Copied only when the firm has no NtrnGorva yet, so an existing one is never overwritten.
    // TrnGrvF comes only together with it.
    if (!data::tableExists(z.firmFolder, "NtrnGorva") && paths::findFile(templ, "ZapGorva\\NtrnGorva.dbf")) {
        copyIntoFirm(z, templ / "ZapGorva", "NtrnGorva");
        if (const auto grv = paths::findFile(templ / "ZapGorva", "TrnGrvF.dbf"))
            copyIntoFirm(z, templ / "ZapGorva", "TrnGrvF");
    }
    copyIntoFirm(z, templ, "NP" + std::to_string(year));
    lAktu = true;
    prompter.message(MsgUpdateDone, Icon::Information, TitleAttention);
    cancel();
    return true;
}

// Joins each kind that is not retired with its fund and adds the fund's name and the closing mark
// in words. With firm set both kinds and funds come from the firm, otherwise both from the
// template folder.
data::Cursor FrmUpgr::printCursor(bool firm) const
{
    std::vector<data::Record> kinds = firm ? readKinds(false) : readKinds(true);
    const auto funds = firm ? rowsOf(m_z->firmFolder, "zFondove") : rowsOf(templateFolderOf(*m_z), "iFondove");
    const std::string side = deductions ? "1" : "0";
    sortByCode(kinds);
    std::vector<dbf::FieldDef> defs;
    // The columns follow the first kind. With no kinds the cursor has just the two added columns
    // and no rows.
    if (!kinds.empty())
        for (std::size_t i = 0; i < kinds.front().fields().size(); ++i)
            defs.push_back(kinds.front().fields()[i]);
    defs.push_back(dbf::FieldDef::C("zrFndNm", 40));
    defs.push_back(dbf::FieldDef::C("zrPrkNm", 10));
    data::Cursor out("wrNstPer", data::makeFields(defs));
    for (const auto& k : kinds) {
        if (retired(k))
            continue;
        // The key is one character for the side and two for the fund: an accrual of fund "3" looks
        // for "03" followed by a blank. Both sides of the comparison are padded alike.
        const std::string key = side + text::padRight(text::trim(textOf(k, "zrFond")), 2);
        const data::Record* fund = nullptr;
        for (const auto& f : funds)
            if (text::padRight(textOf(f, "Vid"), 1) + text::padRight(text::trim(textOf(f, "Kod")), 2) == key) {
                fund = &f;
                break;
            }
        // A kind whose fund is not found is left out of the print.
        if (!fund)
            continue;
        // Values go in by position, so the two added ones must follow in the order their columns
        // were defined.
        std::vector<data::Value> values(k.values());
        values.emplace_back(trimmedOf(*fund, "Ime"));
        // Any mark other than "1", a blank one included, prints as the one-off text. Both texts
        // are ten characters, the width of the column.
        values.emplace_back(std::string(trimmedOf(k, "zrPrik") == "1" ? "Постоянно " : "Еднократно"));
        out.append(data::Record(out.fieldsPtr(), std::move(values)));
    }
    return out;
}

} // namespace kb::frame
