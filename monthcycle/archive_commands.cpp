/*
 * Runs the archive and restore commands of the main program: each one takes the firm alone, hands
 * a SaveJob to the host's save form and acts on the result. The restore first sets aside copies of
 * certain tables, because their present content must outlive the older archive; after the
 * extraction mergeKeptTables adds data from the archived persons to the kept ones and renames the
 * copies over the restored tables. Copies left by a failed merge stay in the firm folder, and the
 * next restore uses them instead of making new ones. Both commands must pair host.prepareFirm with
 * host.reopenFirm, and both finish a success by setting the archived mark.
 */
#include "monthcycle/archive_commands.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "monthcycle/used_table.h"
#include "personnel/unit_keys.h"
#include "platform/dbf/database.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MemoCopyExtension = ".VRF"; // the memo file of a kept copy
constexpr std::string_view MergeFailedHead =
    "Възстановяването не завърши: ";
constexpr std::string_view MergeFailedTail =
    " Данните отпреди възстановяването са в архива в папка BackUp\\. Запазените копия на годишния регистър, "
    "хонорарите, декларациите 6 и персонала (Vrem*.VRM) остават в папката на фирмата и се вземат при следващото "
    "възстановяване.";

// The persons' fields that a person found only in the archive brings.
constexpr std::string_view NewPersonFields[] = {
    "zkEgn",  "zkLnch",  "zkLnchRD",  "zkPol",   "zkName",   "zkTate",   "zkFamil", "zkPKod",  "zkNasm", "zkOkrag",
    "zkObstina", "zkAdres", "zkLKart", "zkLKData", "zkLKRpu", "zkObrazov", "zkSpec", "zkStag_G", "zkStag_M", "zkStag_D"};
constexpr std::string_view NewPersonFields2[] = {"zKSpec2", "zkNstep", "zkDipNom", "zkSertif", "ObKod", "NmKod", "RnKod"};
constexpr std::string_view ServiceFields[] = {"zkStag_G", "zkStag_M", "zkStag_D"};

dbf::OpenOptions exclusive()
{
    dbf::OpenOptions o;
    o.access = dbf::Access::Exclusive;
    return o;
}

class Toolbar {
public:
    // The destructor switches the toolbar on again on every way out of a command, early returns
    // included.
    explicit Toolbar(ArchiveHost& host) : m_host(host) { m_host.setToolbar(false); }
    ~Toolbar() { m_host.setToolbar(true); }
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

private:
    ArchiveHost& m_host;
};

// The firm alone for the job: the session's shared lock taken exclusive, and
// the persons' table free of every other user. Back to shared at the end.
class FirmAlone {
public:
    explicit FirmAlone(frame::ZFormc& z) : m_z(z)
    {
        if (z.firmLock) {
            m_held = z.firmLock->tryExclusive();
        } else {
            // Without a session lock the object takes one of its own and holds it for its
            // lifetime.
            m_own = dbf::FirmLock::tryAcquire(z.firmFolder, dbf::FirmLock::Mode::Exclusive);
            m_held = m_own.has_value();
        }
        // The lock alone is not enough: if zKadri is in use the firm counts as not held, although
        // the lock itself may already have become exclusive.
        if (m_held && Used_Table(z.firmFolder, "zKadri"))
            m_held = false;
    }
    ~FirmAlone()
    {
        // Looks at the lock's mode rather than `m_held`, since the lock can be exclusive while
        // held() is false; it must go back to shared in that case too.
        if (m_z.firmLock && m_z.firmLock->mode() == dbf::FirmLock::Mode::Exclusive)
            m_z.firmLock->toShared();
    }
    FirmAlone(const FirmAlone&) = delete;
    FirmAlone& operator=(const FirmAlone&) = delete;
    bool held() const { return m_held; }

private:
    frame::ZFormc& m_z;
    std::optional<dbf::FirmLock> m_own;
    bool m_held = false;
};

// Sets c_Prik in the first live row of zCnfg and the same mark in memory, so that restoreCommand,
// which tests z.oOb->Prik, sees it without reading the table again. An empty table gets no row.
void setArchived(frame::ZFormc& z)
{
    dbf::Table t = dbf::Table::open(data::tablePath(z.firmFolder, "zCnfg"));
    const int field = t.requireField("c_Prik");
    std::optional<std::uint32_t> recno;
    t.forEachLive(std::vector<int>{}, [&](std::uint32_t r, const std::vector<Scalar>&) {
        if (!recno)
            recno = r;
    });
    if (recno)
        t.replace(*recno, {{t.fields()[static_cast<std::size_t>(field)].name, Scalar(true)}});
    if (z.oOb)
        z.oOb->Prik = true;
}

fs::path copyPath(const fs::path& firm, std::string_view copy)
{
    return firm / std::string(copy);
}

fs::path memoOf(const fs::path& table, std::string_view ext)
{
    // Only the extension changes: VremKdr.VRM has its memo in VremKdr.VRF, and zKadri.DBF has it
    // in zKadri.FPT.
    fs::path p = table;
    p.replace_extension(std::string(ext));
    return p;
}

// Byte copies keep every field, memo texts included; deleted rows stay
// deleted. A copy already there was left by a restore whose merge failed:
// it holds the data from before that restore and stays as it is. The
// copies written now are added to `written`.
bool writeKeptCopies(const fs::path& firm, std::vector<std::string>& written)
{
    for (const KeptTable& k : keptTables(firm)) {
        const fs::path table = data::tablePath(firm, k.table);
        // A table the firm does not have is skipped. A copy found here is not entered in
        // `written`, so the clean-up of this run leaves it alone.
        if (!fs::exists(table) || fs::exists(copyPath(firm, k.copy)))
            continue;
        // Entered before the copying starts, so if the table or its memo fails the caller also
        // removes what was already written.
        written.emplace_back(k.copy);
        if (!detail::copyWhole(table, copyPath(firm, k.copy)))
            return false;
        const auto memo = paths::findFile(firm, memoOf(table, ".FPT").filename().string());
        if (memo && !detail::copyWhole(*memo, memoOf(copyPath(firm, k.copy), MemoCopyExtension)))
            return false;
    }
    return true;
}

// Removes the kept copies named (all of them when `only` is empty).
void deleteKeptCopies(const fs::path& firm, const std::vector<std::string>* only = nullptr)
{
    std::error_code ec;
    for (const KeptTable& k : keptTables(firm)) {
        // A null `only` removes every copy, while a pointer to an empty list removes none; the
        // latter is the case when all copies came from an earlier run.
        if (only && std::find(only->begin(), only->end(), k.copy) == only->end())
            continue;
        fs::remove(copyPath(firm, k.copy), ec);
        fs::remove(memoOf(copyPath(firm, k.copy), MemoCopyExtension), ec);
    }
}

std::string textOf(const Scalar& v)
{
    const std::string* s = std::get_if<std::string>(&v);
    // Padding blanks are cut, so keys from fields of different widths still match. A value that is
    // not text gives an empty key.
    return s ? std::string(text::trimRight(*s)) : std::string();
}

// Works on the kept copy, not on the restored table: the copy is what later becomes zKadri.
// Persons are matched by zkEgn. Those in both tables keep their present row and take only the
// length of service from the archive; those found only in the archive are appended; those found
// only in the copy stay as they are.
void mergePersons(const fs::path& firm, const fs::path& kept)
{
    dbf::Table restored = dbf::Table::open(data::tablePath(firm, "zKadri"), exclusive());
    dbf::Table copy = dbf::Table::open(kept, exclusive());
    const int rEgn = restored.requireField("zkEgn");
    const int cEgn = copy.requireField("zkEgn");
    std::map<std::string, std::vector<Scalar>> archived;
    // If several live rows share a zkEgn the last one read stands for them, here and in `present`.
    restored.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) { archived[textOf(v[rEgn])] = v; });
    std::map<std::string, std::uint32_t> present;
    copy.forEachLive([&](std::uint32_t r, const std::vector<Scalar>& v) { present[textOf(v[cEgn])] = r; });

    auto service = [](const Scalar& v) {
        const double* d = std::get_if<double>(&v);
        // Anything above 99, or not a number, becomes 0: 12 stays 12 and 140 gives 0.
        return Scalar(d && *d <= 99 ? *d : 0.0);
    };
    // The archive's length of service for the persons of both.
    for (const auto& [egn, recno] : present) {
        const auto it = archived.find(egn);
        if (it == archived.end())
            continue;
        std::vector<dbf::Assignment> changes;
        for (std::string_view f : ServiceFields) {
            const int ri = restored.fieldIndex(f);
            // A field is carried over only when both tables have it, so an archive with another
            // table layout can still be merged.
            if (ri >= 0 && copy.fieldIndex(f) >= 0)
                changes.push_back({std::string(f), service(it->second[static_cast<std::size_t>(ri)])});
        }
        if (!changes.empty())
            copy.replace(recno, changes);
    }
    // The persons only in the archive, with their personal data.
    std::vector<std::string_view> fields(std::begin(NewPersonFields), std::end(NewPersonFields));
    // zKSpec2 stands for the whole second group; each of its fields is still looked up in both
    // tables below.
    if (restored.fieldIndex("zKSpec2") >= 0)
        fields.insert(fields.end(), std::begin(NewPersonFields2), std::end(NewPersonFields2));
    std::vector<std::vector<Scalar>> added;
    for (const auto& [egn, values] : archived) {
        if (present.count(egn))
            continue;
        // Starts from a blank record of the copy's own layout, so fields outside the list stay
        // blank instead of bringing old values from the archive.
        std::vector<Scalar> row = copy.blankRecord();
        for (std::string_view f : fields) {
            const int ri = restored.fieldIndex(f);
            const int ci = copy.fieldIndex(f);
            if (ri < 0 || ci < 0)
                continue;
            Scalar v = values[static_cast<std::size_t>(ri)];
            if (f == "zkStag_G" || f == "zkStag_M" || f == "zkStag_D")
                v = service(v);
            row[static_cast<std::size_t>(ci)] = v;
        }
        added.push_back(std::move(row));
    }
    copy.appendMany(added);
}

ArchiveEnv commandEnv(frame::ZFormc& z, const Clock& clock)
{
    ArchiveEnv env;
    env.firm = z.firmFolder;
    env.prompter = &z.prompter();
    env.clock = clock;
    return env;
}

} // namespace

// `action` tells the two jobs apart: false here for saving, true in restoreJob. Both use the same
// table masks, so a restore looks for the kinds of files that an archive holds.
SaveJob archiveJob(std::string name, std::string folder)
{
    SaveJob job;
    job.action = false;
    job.who_arx = std::string(TableMasks);
    job.name_arx = std::move(name);
    job.path_arx = std::move(folder);
    job.noimegen = true;
    job.usrchoice = true;
    job.afteract = true;
    job.cdlabel = "ZapArxiv";
    job.email = 2;
    return job;
}

SaveJob restoreJob()
{
    SaveJob job;
    job.action = true;
    job.who_arx = std::string(TableMasks);
    job.name_arx = "BackUp";
    job.path_backup = std::string(BackupFolder);
    job.usrchoice = true;
    job.email = 2;
    job.nopath = true;
    return job;
}

std::vector<KeptTable> keptTables(const fs::path& firm)
{
    std::vector<KeptTable> out = {{"zDodGod", "VremGod.VRM"},  {"Honorar", "VremHro.VRM"},
                                  {"zKadri", "VremKdr.VRM"},   {"Zap_Dek6", "VremD6.VRM"},
                                  {"Zap_Dek6D", "VremD6D.VRM"}, {"Zap_Dek627", "VremD627.VRM"}};
    // One file decides for both tables, so TrnGrvF may be listed without being there; the callers
    // test for each file before they use it. The answer depends on the folder at the moment of the
    // call and can change with a restore.
    if (paths::findFile(firm, "NtrnGorva.DBF")) {
        out.push_back({"NtrnGorva", "VremNtrnGorva.VRM"});
        out.push_back({"TrnGrvF", "VremTrnGrvF.VRM"});
    }
    return out;
}

// The order matters. The container is completed first, the persons are merged while the restored
// zKadri still exists, then the copies replace the tables, and the unit keys are renumbered last,
// on the tables that remain. Throws on failure; copies not yet renamed are then still in the
// folder.
void mergeKeptTables(const fs::path& firm)
{
    const fs::path dbc = data::tablePath(firm, "ZDATA.DBC");
    {
        // The restored database with every table it must list.
        dbf::Database db = dbf::Database::open(dbc, exclusive());
        // A table the archive did not bring is created; one that is there but not listed in the
        // container is only added to it.
        for (const data::TableDef& def : data::containerTableDefs()) {
            if (!data::tableExists(firm, def.name))
                data::createInDatabase(db, def);
            else if (!db.contains(def.name))
                db.addTable(data::tablePath(firm, def.name));
        }
    }
    // Asked after the tables are completed, since the list depends on whether NtrnGorva.DBF is in
    // the folder now.
    const auto kept = keptTables(firm);
    for (const KeptTable& k : kept)
        if (k.table == "zKadri" && fs::exists(copyPath(firm, k.copy)) && data::tableExists(firm, "zKadri"))
            mergePersons(firm, copyPath(firm, k.copy));
    // Each kept copy takes its table's name; a rename replaces the restored
    // file at once, so a table is always whole.
    for (const KeptTable& k : kept) {
        // No copy means the table did not exist before the restore, so the archive's version
        // stays.
        const fs::path copy = copyPath(firm, k.copy);
        if (!fs::exists(copy))
            continue;
        const fs::path table = data::tablePath(firm, k.table);
        fs::rename(copy, table);
        const fs::path memo = memoOf(copy, MemoCopyExtension);
        if (fs::exists(memo))
            fs::rename(memo, memoOf(table, ".FPT"));
    }
    {
        // After the renames zKadri and zDodGod are the files from before the restore, so they are
        // entered in the restored container again.
        dbf::Database db = dbf::Database::open(dbc);
        for (std::string_view t : {"zKadri", "zDodGod"})
            if (data::tableExists(firm, t))
                db.addTable(data::tablePath(firm, t));
    }
    // An archive of an older release numbers the units in decimal: re-key
    // them and every table that refers to them. A failed write is put back
    // and thrown, so the restore reports it with the backup's place.
    personnel::upd_Key(firm);
}

MonthOpResult archiveCommand(frame::ZFormc& z, ArchiveHost& host, const Clock& clock)
{
    Toolbar toolbar(host);
    const fs::path firm = z.firmFolder;
    const fs::path settingsPath = firm / ArchiveSettingsFile;
    SettingsFile settings = SettingsFile::read(settingsPath);
    // On the first use the default folders are written out, so the file exists from then on.
    if (!fs::exists(settingsPath)) {
        settings.set("cPath_Ar", std::string(FirstArchiveFolder));
        settings.set("cPath_Vz", std::string(FirstRestoreFolder));
        settings.write(settingsPath);
    }
    const std::string pathAr = settings.text("cPath_Ar", FirstArchiveFolder);
    host.prepareFirm();
    // Without a configuration object the archive name falls back to January 2000, written as
    // "200001".
    const int god = z.oOb ? z.oOb->CurGod : 2000;
    const int mes = z.oOb ? z.oOb->CurMes : 1;
    const std::string name = archiveName(firm, god, mes, clock());

    // Declared outside the block so that the result outlives FirmAlone: the lock is given back
    // before the firm is reopened and zCnfg is written.
    SaveResult done;
    {
        FirmAlone alone(z);
        if (!alone.held()) {
            z.prompter().message(MsgFirmBusy, frame::Icon::Stop, frame::TitleAttention);
            host.reopenFirm();
            return {false, false};
        }
        done = host.runSaveForm(archiveJob(name, pathAr), commandEnv(z, clock));
    }
    host.reopenFirm();
    // 1 is success and 2 a failure that is reported; with any other result the command ends
    // without a message and without the archived mark.
    if (done.result == 1) {
        setArchived(z);
        host.enableMonthClosing();
        z.prompter().message(MsgArchiveDone, frame::Icon::Information, frame::TitleArchiveDone);
        // Asked only when the form returned a folder other than the one it was given; the default
        // answer is No, which keeps the stored folder.
        if (!done.folder.empty() && done.folder != pathAr &&
            z.prompter().ask(AskRememberFolder, frame::Answer::No, frame::Icon::Question, frame::TitleArchiveDone) ==
                frame::Answer::Yes) {
            settings.set("cPath_Ar", done.folder);
            settings.write(settingsPath);
        }
        return {true, true};
    }
    if (done.result == 2)
        z.prompter().message(MsgArchiveFailed, frame::Icon::Exclamation, TitleArchiveError);
    return {false, true};
}

MonthOpResult restoreCommand(frame::ZFormc& z, ArchiveHost& host, const Clock& clock)
{
    // A restore overwrites the firm's tables, so it is refused until the data carries the archived
    // mark; a missing configuration object counts as not archived.
    if (!z.oOb || !z.oOb->Prik) {
        z.prompter().message(MsgArchiveFirst, frame::Icon::Stop, frame::TitleAttention);
        return {};
    }
    if (z.prompter().ask(AskRestore, frame::Answer::No, frame::Icon::Stop, frame::TitleStrong) != frame::Answer::Yes)
        return {};
    Toolbar toolbar(host);
    const fs::path firm = z.firmFolder;
    // Until a merge succeeds, only the copies of this run are removed.
    std::vector<std::string> written;
    // The copies must be complete before the form extracts anything, as the extraction replaces
    // the tables they are taken from.
    if (!writeKeptCopies(firm, written)) {
        deleteKeptCopies(firm, &written);
        z.prompter().message(MsgRestoreFailed, frame::Icon::Stop, frame::TitleAttention);
        return {};
    }
    host.prepareFirm();

    bool restored = false;
    {
        FirmAlone alone(z);
        if (!alone.held()) {
            // Nothing has been restored yet, so this run's copies are useless; left behind, they
            // would be taken by the next restore as data kept from a failed merge.
            deleteKeptCopies(firm, &written);
            z.prompter().message(MsgFirmBusy, frame::Icon::Stop, frame::TitleAttention);
            host.reopenFirm();
            return {false, false};
        }
        const SaveResult done = host.runSaveForm(restoreJob(), commandEnv(z, clock));
        std::error_code ec;
        // These share their stems with the kept copies but end in .DBF, so the .VRM files are not
        // touched. They go whether or not the restore succeeded.
        for (std::string_view f : {"VremGod.DBF", "VremHro.DBF", "VremKdr.DBF", "VremD6.DBF", "VremD6D.DBF",
                                   "VremD627.DBF", "VremNtrnGorva.DBF", "VremTrnGrvF.DBF"})
            if (const auto p = paths::findFile(firm, f))
                fs::remove(*p, ec);
        if (done.result == 1) {
            try {
                mergeKeptTables(firm);
                restored = true;
                // Reached only after the merge went through. Most copies have been renamed by
                // then; this clears whatever is left, including copies from an earlier run.
                deleteKeptCopies(firm);
            } catch (const std::exception& e) {
                // The copies hold the register, the payments and the
                // declarations as they were before: they stay.
                z.prompter().message(std::string(MergeFailedHead) + e.what() + std::string(MergeFailedTail),
                                     frame::Icon::Stop, frame::TitleAttention);
            }
        } else {
            z.prompter().message(MsgRestoreFailed, frame::Icon::Stop, frame::TitleAttention);
            // The form did not restore, so the tables' present content was not merged with
            // anything and only the copies made now are dropped.
            deleteKeptCopies(firm, &written);
        }
        for (const fs::path& dll : paths::glob(firm, "*.DLL"))
            fs::remove(dll, ec);
    }
    host.reopenFirm();
    if (restored) {
        // archiveCommand sets the mark after packing, so the zCnfg brought back by the archive
        // need not carry it; it is set again here, once the firm is open.
        setArchived(z);
        host.enableMonthClosing();
    }
    return {restored, true};
}

} // namespace kb::monthcycle
