/*
 * Builds the list of firms found from a start folder, switches the program between them and opens
 * or closes the data of the chosen one. Init fills m_entries and copies names and folders to Firms
 * and Paths; these lists stay in step and are addressed by positions from 1 to Br, so Init must
 * come first. ChFirm closes the open firm, hands the new folder to the host and returns to the
 * previous firm on failure. openFirm stores the lock and the database in the ZFormc, and closeFirm
 * gives them up again.
 */
#include "frame/multi_firm.h"

#include "frame/record_text.h"
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "platform/dbf/database.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/leftovers.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::frame {

namespace {

// The firm list's order: the stored names as Windows-1251 bytes.
std::string sortKey(std::string_view name)
{
    return text::utf8ToCp1251(text::trimRight(name));
}

std::filesystem::path folderOf(const std::filesystem::path& startDir, std::string_view workPath)
{
    // One firm that cannot be reached must not spoil the whole list. Its entry stays with an empty
    // folder, which openFirm answers with NoData.
    try {
        return paths::resolve(startDir, workPath);
    } catch (const paths::PathError&) {
        return {}; // a drive or network path: not reachable from here
    }
}

} // namespace

bool MultiFirm::Init(const std::filesystem::path& startDir, const std::filesystem::path& installRoot,
                     Prompter& prompter)
{
    // Made absolute so that a later change of the working directory does not move the paths
    // resolved from it.
    StartDir = std::filesystem::absolute(startDir);
    m_listFolder = StartDir;
    OsnZapDir = std::filesystem::absolute(installRoot);
    DirData = 1;
    LastFirm = 0;
    m_entries.clear();
    // A killed write of the remembered firm leaves its temporary file here.
    dbf::removeLeftovers(StartDir, {}, false);

    if (data::tableExists(StartDir, FirmListTable)) {
        const SettingsFile cur = SettingsFile::read(paths::resolve(StartDir, CurrentFirmFile));
        const double remembered = cur.number(CurrentFirmKey, 1);
        // The range is checked before the cast, because converting a NaN or an oversized double to
        // int is undefined. A fraction is cut, so 2.7 gives 2. The upper limit by the number of
        // firms is applied once the list is known.
        if (std::isfinite(remembered) && remembered >= 1 && remembered < 1e6)
            DirData = static_cast<int>(remembered);

        std::vector<data::Row> rows;
        try {
            auto table = data::openTable(StartDir, FirmListTable, readOnlyOpen());
            rows = data::readRows(table);
        } catch (const dbf::DbfError& e) {
            prompter.message(e.what(), Icon::Stop, TitleEnd);
            return false;
        }
        // Positions are counted in this sorted order, and the remembered number refers to it as
        // well. Firms with equal names keep their table order.
        std::stable_sort(rows.begin(), rows.end(), [](const data::Row& a, const data::Row& b) {
            return sortKey(textOf(a.record, "frmname")) < sortKey(textOf(b.record, "frmname"));
        });
        for (const data::Row& row : rows) {
            Entry e;
            // The untrimmed texts are kept beside the trimmed ones because deleteFirm compares
            // them with the table's fields exactly as read.
            e.storedName = textOf(row.record, "frmname");
            e.storedPath = textOf(row.record, "work_path");
            e.name = std::string(text::trim(e.storedName));
            e.workPath = std::string(text::trim(e.storedPath));
            e.recno = row.recno;
            e.folder = folderOf(StartDir, e.workPath);
            m_entries.push_back(std::move(e));
        }
        // An empty list still yields one nameless entry, so Br is at least 1 and the clamp below
        // has a valid range.
        if (m_entries.empty()) {
            Entry e;
            e.workPath = "Firma0\\";
            e.folder = folderOf(StartDir, e.workPath);
            m_entries.push_back(std::move(e));
        }
    } else {
        // Without a firm list the start folder itself is the single firm, provided that it holds
        // the database file.
        if (!paths::findFile(StartDir, DatabaseFile)) {
            prompter.message(MsgNoPayrollData, Icon::Stop, TitleEnd);
            return false;
        }
        Entry e;
        e.workPath = StartDir.string();
        e.folder = StartDir;
        m_entries.push_back(std::move(e));
    }

    Firms.clear();
    Paths.clear();
    for (const Entry& e : m_entries) {
        Firms.push_back(e.name);
        Paths.push_back(e.folder);
    }
    Br = static_cast<int>(m_entries.size());
    // A remembered 7 with three firms left becomes 3.
    DirData = std::clamp(DirData, 1, Br);
    return true;
}

// An empty path means either a position out of range or a firm whose folder could not be resolved.
std::filesystem::path MultiFirm::firmPath(int pos) const
{
    if (pos < 1 || pos > Br)
        return {};
    return Paths[static_cast<std::size_t>(pos - 1)];
}

const std::string& MultiFirm::firmName(int pos) const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::string none;
    if (pos < 1 || pos > Br)
        return none;
    return Firms[static_cast<std::size_t>(pos - 1)];
}

bool MultiFirm::isNetworkPath(int pos) const
{
    if (pos < 1 || pos > Br)
        return false;
    // The stored text is examined rather than the folder, since a network path has been resolved
    // to an empty folder.
    return paths::kindOf(m_entries[static_cast<std::size_t>(pos - 1)].workPath) == paths::PathKind::Network;
}

std::filesystem::path MultiFirm::templateFirm() const
{
    return paths::resolve(OsnZapDir, "Empty");
}

std::filesystem::path MultiFirm::templateFolder() const
{
    return paths::resolve(OsnZapDir, "Empty\\NewData");
}

// Failure shows in the result alone; ChFirm ignores it and goes on with the switch.
bool MultiFirm::rememberFirm(int pos) const
{
    SettingsFile cur;
    cur.set(CurrentFirmKey, static_cast<double>(pos));
    try {
        cur.write(paths::resolve(m_listFolder, CurrentFirmFile));
        return true;
    } catch (const SettingsError&) {
        return false; // a start folder the user cannot write: the first firm opens next time
    }
}

SwitchResult MultiFirm::ChFirm(ZFormc& zformc, int pos, FirmHost& host)
{
    if (pos < 1 || pos > Br)
        throw std::invalid_argument("ChFirm: no firm at position " + std::to_string(pos));
    // Both positions are saved because the way back has to restore both.
    const int previous = DirData;
    const int previousLast = LastFirm;

    // The order matters: the host is told while the old firm is still open, then its database and
    // lock are released, and after that firmFolder moves to the new place for startUp. The same
    // steps serve the way back, which also writes the previous position to the settings again.
    auto open = [&](int at) {
        host.beforeSwitch(isNetworkPath(at));
        rememberFirm(at);
        zformc.Egn.clear();
        zformc.Par.clear();
        closeFirm(zformc);
        zformc.firmFolder = firmPath(at);
        return host.startUp(zformc);
    };

    // Taken before DirData is overwritten. Going from firm 2 to firm 5 gives LastFirm 2 and
    // DirData 5; if 5 does not open, DirData is 2 again and LastFirm has its earlier value.
    LastFirm = DirData;
    DirData = pos;
    if (open(pos) == FirmOpen::Opened) {
        host.enableTree();
        return SwitchResult::Switched;
    }
    // The chosen firm has shown why it cannot be opened; the one that was
    // open is taken back as it was.
    DirData = previous;
    LastFirm = previousLast;
    if (open(previous) == FirmOpen::Opened) {
        host.enableTree();
        return SwitchResult::WentBack;
    }
    // Neither firm could be opened, so no firm is left to work with.
    return SwitchResult::EndProgram;
}

bool MultiFirm::deleteFirm(int pos, Prompter& prompter)
{
    if (pos < 1 || pos > Br)
        return false;
    // The last firm and the open firm are refused. Br therefore stays at least 1, and DirData
    // keeps pointing at an existing entry.
    if (Br <= 1) {
        prompter.message(MsgDeleteLastFirm, Icon::Stop, TitleDeleteFirm);
        return false;
    }
    if (pos == DirData) {
        prompter.message(MsgDeleteOpenFirm, Icon::Stop, TitleDeleteFirm);
        return false;
    }
    const Entry entry = m_entries[static_cast<std::size_t>(pos - 1)];
    const std::string first = std::string(AskDeleteFirm1) + entry.name + std::string(AskDeleteFirm1End);
    // Two separate confirmations are needed, both with No as the default answer.
    if (prompter.ask(first, Answer::No, Icon::Stop, TitleDeleteFirm) != Answer::Yes)
        return false;
    if (prompter.ask(AskDeleteFirm2, Answer::No, Icon::Stop, TitleDeleteFirm) != Answer::Yes)
        return false;

    try {
        auto table = data::openTable(m_listFolder, FirmListTable);
        // The row read at start, unless another user has packed the list since:
        // then the first live row with the same name and folder.
        auto same = [&](const data::Record& r) {
            return textOf(r, "frmname") == entry.storedName && textOf(r, "work_path") == entry.storedPath;
        };
        // 0 stands for not found. The range test comes first in the condition below, so the
        // deleted mark and the row are read just for a record number the table has.
        std::uint32_t recno = 0;
        if (entry.recno != 0 && entry.recno <= table.recordCount() && !table.isDeleted(entry.recno) &&
            same(data::readRecord(table, entry.recno)))
            recno = entry.recno;
        else
            for (const data::Row& row : data::readRows(table))
                if (same(row.record)) {
                    recno = row.recno;
                    break;
                }
        if (recno == 0) {
            prompter.message(MsgFirmListChanged, Icon::Stop, TitleDeleteFirm);
            return false;
        }
        // This takes the row out of the firm list; the firm's folder and its tables are not
        // touched here.
        table.remove(recno);
    } catch (const dbf::DbfError& e) {
        prompter.message(e.what(), Icon::Stop, TitleDeleteFirm);
        return false;
    }

    const auto at = static_cast<std::size_t>(pos - 1);
    // The lists in memory follow once the table row is gone, so a failed removal leaves them
    // matching the table.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    Firms.erase(Firms.begin() + static_cast<std::ptrdiff_t>(at));
    Paths.erase(Paths.begin() + static_cast<std::ptrdiff_t>(at));
    --Br;
    // Positions behind the deleted one move up: with firm 4 open, deleting firm 2 makes the open
    // firm number 3. LastFirm shifts the same way, or becomes 0 if it was the deleted firm.
    if (DirData > pos)
        --DirData;
    if (LastFirm == pos)
        LastFirm = 0;
    else if (LastFirm > pos)
        --LastFirm;
    std::error_code ec;
    // The file holds a position from before the deletion, which could now mean another firm. An
    // error while removing it is ignored, as the deletion itself is complete.
    std::filesystem::remove(paths::resolve(m_listFolder, CurrentFirmFile), ec);
    return true;
}

namespace {

// The tables of the firm folder whose file holds fewer rows than their
// header counts: each is read as it is and written only after a repair,
// which the user is asked to confirm here. A table that cannot be opened
// now is left for its own use to report.
void offerRepairs(const std::filesystem::path& folder, Prompter& prompter)
{
    // The paths are gathered before any repair starts, because a repair adds a file to the folder
    // being walked. The error code makes an unreadable folder end the walk without an exception.
    std::vector<std::filesystem::path> tables;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (text::equalsNoCase(it->path().extension().string(), ".dbf"))
            tables.push_back(it->path());
    std::sort(tables.begin(), tables.end());
    for (const auto& path : tables) {
        std::optional<dbf::Damage> damage;
        try {
            dbf::OpenOptions ro;
            ro.readOnly = true;
            // The table is a temporary, closed at the end of this statement, so this handle does
            // not stand in the way of the exclusive opening below.
            damage = dbf::Table::open(path, ro).damage();
        } catch (const dbf::DbfError&) {
            continue;
        }
        if (!damage)
            continue;
        const std::string name = path.filename().string();
        const std::string question = damage->message + " " + std::string(MsgDamagedTableRead) + "\n" +
                                     std::string(AskRepairTable);
        if (prompter.ask(question, Answer::No, Icon::Exclamation) != Answer::Yes)
            continue;
        try {
            dbf::OpenOptions ex;
            ex.access = dbf::Access::Exclusive;
            const auto copy = dbf::Table::open(path, ex).repair();
            prompter.message("Таблицата " + name + " е поправена. Повреденият файл е запазен като " +
                                 copy.filename().string() + ".",
                             Icon::Information);
        } catch (const dbf::DbfError& e) {
            // A failed repair is reported and the loop goes on with the next table.
            prompter.message(std::string(e.what()) + " Таблицата не е поправена.", Icon::Stop, TitleError);
        }
    }
}

} // namespace

namespace {
FirmOpenCheck& firmOpenCheck()
{
    // Empty until setFirmOpenCheck is called; openFirm skips the check in that case.
    static FirmOpenCheck check;
    return check;
}
} // namespace

void setFirmOpenCheck(FirmOpenCheck check)
{
    firmOpenCheck() = std::move(check);
}

// Separates a firm that someone else holds from one that is broken, since openFirm answers the two
// with different messages and results.
bool heldByAnother(const dbf::DbfError& e)
{
    return e.kind() == dbf::DbfError::Kind::HeldByAnother;
}

namespace {

std::function<bool(const std::filesystem::path&)>& lockCheck()
{
    static std::function<bool(const std::filesystem::path&)> check = dbf::locksExclude;
    return check;
}

// Once a run for each firm folder: the user is told, not stopped.
void warnIfLocksDoNotExclude(const std::filesystem::path& folder, Prompter& prompter)
{
    static std::mutex guard;
    static std::set<std::string> warned;
    if (lockCheck()(folder))
        return;
    std::error_code ec;
    // The canonical form gives one key for different spellings of the same folder, so the warning
    // is not repeated.
    const std::string key = std::filesystem::weakly_canonical(folder, ec).string();
    {
        // The mutex is held for the insertion alone and released before the message, which may
        // wait for the user.
        const std::lock_guard<std::mutex> lock(guard);
        if (!warned.insert(key).second)
            return;
    }
    prompter.message(MsgLocksDoNotExclude, Icon::Exclamation);
}

} // namespace

// The check is called without a test for emptiness, unlike the one of setFirmOpenCheck, so the
// function given here must be callable.
void setLockCheck(std::function<bool(const std::filesystem::path&)> check)
{
    lockCheck() = std::move(check);
}

FirmOpen openFirm(ZFormc& zformc)
{
    // The previous lock and database go first, even when the same folder is opened again.
    closeFirm(zformc);
    Prompter& prompter = zformc.prompter();
    const std::filesystem::path& folder = zformc.firmFolder;
    const auto dbc = folder.empty() ? std::nullopt : paths::findFile(folder, DatabaseFile);
    if (!dbc || !std::filesystem::is_regular_file(*dbc)) {
        prompter.message(MsgNoPayrollData, Icon::Stop, TitleEnd);
        return FirmOpen::NoData;
    }
    // A refusal returns without a message from here; the check has the prompter and can explain
    // itself.
    if (firmOpenCheck() && !firmOpenCheck()(folder, prompter))
        return FirmOpen::InUse;
    try {
        auto lock = dbf::FirmLock::tryAcquire(folder, dbf::FirmLock::Mode::Shared);
        if (!lock) {
            prompter.message(MsgFirmInUse, Icon::Stop);
            return FirmOpen::InUse;
        }
        // Lock and database are stored once both have succeeded. If opening the database throws,
        // the local lock is released on the way out.
        auto database = dbf::Database::open(*dbc);
        zformc.firmLock = std::make_shared<dbf::FirmLock>(std::move(*lock));
        zformc.zdata = std::make_shared<dbf::Database>(std::move(database));
        // The firm's period is the settings table's one row: a table with
        // none would start the firm in January 2000.
        if (const auto cnfg = paths::findFile(folder, "ZCNFG.DBF")) {
            dbf::OpenOptions ro;
            ro.readOnly = true;
            if (dbf::Table::open(*cnfg, ro).readLiveRows().size() == 0)
                throw dbf::DbfError("Таблицата " + cnfg->filename().string() + " е повредена: няма нито един запис.",
                                    dbf::DbfError::Kind::Damaged);
        }
    } catch (const dbf::DbfError& e) {
        // The check of the settings table can fail after the lock and database were stored, so
        // they are taken back before the error is shown.
        closeFirm(zformc);
        if (heldByAnother(e)) {
            prompter.message(MsgFirmInUse, Icon::Stop);
            return FirmOpen::InUse;
        }
        prompter.message(e.what(), Icon::Stop);
        return FirmOpen::Broken;
    }
    warnIfLocksDoNotExclude(folder, prompter);
    // What a killed pack, restructure or settings write left (a whole copy
    // of a table among them) goes; a live writer's file stays.
    dbf::removeLeftovers(folder);
    // Runs with the firm already open and its lock held. A repair that is declined or fails does
    // not change the result.
    offerRepairs(folder, prompter);
    return FirmOpen::Opened;
}

void closeFirm(ZFormc& zformc)
{
    // The database goes before the lock that covers it. Both are shared pointers, so another
    // holder of a copy keeps its object alive. Calling this with nothing open does nothing.
    zformc.zdata.reset();
    zformc.firmLock.reset();
}

std::filesystem::path templateFirmOf(const ZFormc& zformc)
{
    if (zformc.oPath && !zformc.oPath->OsnZapDir.empty())
        return zformc.oPath->templateFirm();
    // Without a known install root the template is looked for beside the firm folder: for a firm
    // in data/Firma1 that is data/Empty.
    return paths::resolve(zformc.firmFolder, "..\\Empty");
}

std::filesystem::path templateFolderOf(const ZFormc& zformc)
{
    if (zformc.oPath && !zformc.oPath->OsnZapDir.empty())
        return zformc.oPath->templateFolder();
    return paths::resolve(zformc.firmFolder, "..\\Empty\\NewData");
}

} // namespace kb::frame
