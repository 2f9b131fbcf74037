/*
 * Restores a firm's files from a ZIP or ARJ archive. Make_Restore brings the entries out into a
 * scratch folder inside the firm folder, where judgeEntry decides by name and damageOf by content
 * whether they may go in. One refusal ends the whole restore, while a skipped entry is only left
 * out. After the checks backUpFirm packs the present files and moveIntoPlace renames the new ones
 * over them, under a guard that can put the old state back. What happened is collected in one log
 * and written to the firm's restore note at the end.
 */
#include "monthcycle/restore.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

#include "monthcycle/close_recovery.h"
#include "monthcycle/euro_crossing.h"
#include "platform/dbf/firm_lock.h"
#include "platform/dbf/io.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/text.h"
#include "platform/zip.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

// The longest name a Linux file system keeps, in bytes.
constexpr std::size_t MaxNameBytes = 255;

// Closes the log of a refused restore. It holds because a refusal clears `ok` before the backup
// and the moves are reached.
constexpr std::string_view RefusedTail = "ВЪЗСТАНОВЯВАНЕТО Е ПРЕКРАТЕНО! Данните на фирмата не са променени.";

// Splits the masks at spaces and drops the folder part of each: "DATA\*.DBF  *.MEM" gives "*.DBF"
// and "*.MEM". The empty piece between two spaces is dropped, and so is a mask that ends with a
// separator.
std::vector<std::string> bareMasks(std::string_view masks)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < masks.size()) {
        std::size_t j = masks.find(' ', i);
        if (j == std::string_view::npos)
            j = masks.size();
        std::string mask(masks.substr(i, j - i));
        const std::size_t cut = mask.find_last_of("\\/");
        if (cut != std::string::npos)
            mask = mask.substr(cut + 1);
        if (!mask.empty())
            out.push_back(mask);
        i = j + 1;
    }
    return out;
}

// A folder inside the firm folder for the extraction, removed with its
// content when the run ends. Its name carries the process, so that the
// leftovers of a killed run are known at the next opening.
class ScratchFolder {
public:
    // Being inside the firm folder, the extracted files can later be moved by rename within one
    // file system. If mkdtemp fails the path stays empty, which the caller must test.
    explicit ScratchFolder(const fs::path& firm)
    {
        std::string tmpl = (firm / (".kbrestore-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // Not copyable: the destructor of a copy would delete the folder while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A name with a slash is tested as it stands; otherwise the folders of PATH are searched in order.
// An empty PATH entry is passed over, not taken as the current folder.
bool programFound(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing off and
        // the last folder would be tried forever.
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// The extensions must be given in capitals and with their dot, since only the file's own extension
// is converted.
bool hasExtension(const fs::path& file, std::initializer_list<std::string_view> extensions)
{
    const std::string ext = text::toUpper(file.extension().string());
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// Why an extracted file is not a part of a firm the program can open, or
// nothing when it is. `extracted` holds every file taken, by the name in
// capitals: a memo file is checked with its table and needs it.
std::string damageOf(const fs::path& file, const std::map<std::string, fs::path>& extracted)
{
    const std::string name = file.filename().string();
    const std::string up = text::toUpper(name);
    // Opened read-only, as this is a check of the extracted copy. The reader's own message is what
    // the log later shows as the reason.
    if (hasExtension(file, {".DBF", ".DBC"})) {
        try {
            dbf::OpenOptions o;
            o.readOnly = true;
            dbf::Table t = dbf::Table::open(file, o);
            if (t.damage())
                return t.damage()->message;
            const bool memo = std::any_of(t.fields().begin(), t.fields().end(),
                                          [](const dbf::FieldDef& f) { return f.type == dbf::FieldType::Memo; });
            if (memo) {
                // A table with a memo field needs its partner from the same archive: ZPERSON.DBF
                // needs ZPERSON.FPT or ZPERSON.DBT, and a .DBC needs a .DCT or .DBT. Otherwise it
                // would be joined with whatever memo file the firm already has.
                const std::string stem = text::toUpper(file.stem().string());
                if (!extracted.contains(stem + (hasExtension(file, {".DBC"}) ? ".DCT" : ".FPT")) &&
                    !extracted.contains(stem + ".DBT"))
                    return "липсва мемо файлът на таблицата";
            }
            // Every field of every row, memo texts among them: a damaged
            // number or memo block is found here rather than in the firm.
            std::uint32_t live = 0;
            t.forEachLive([&](std::uint32_t, const std::vector<kb::Scalar>&) { ++live; });
            // Deleted rows do not count, so a settings table whose rows are all deleted is refused
            // like an empty one.
            if (up == "ZCNFG.DBF" && live == 0)
                return "таблицата на настройките няма нито един запис";
        } catch (const dbf::DbfError& e) {
            return e.what();
        }
        return {};
    }
    // The reverse of the test above: a memo file on its own would be moved over the memo of a
    // table whose rows point into the old one.
    if (hasExtension(file, {".FPT", ".DCT", ".DBT"})) {
        const std::string stem = text::toUpper(file.stem().string());
        if (!extracted.contains(stem + (hasExtension(file, {".DCT"}) ? ".DBC" : ".DBF")))
            return "мемо файл без таблицата си";
        return {};
    }
    if (hasExtension(file, {".MEM"})) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            // Blank lines pass; any other line must give at least one setting when parsed by
            // itself. The message quotes no more than the first 40 bytes of the bad line.
            const std::string_view line = text::trim(std::string_view(bytes).substr(start, end - start));
            if (!line.empty() && SettingsFile::parse(line).empty())
                return "файлът с настройки е повреден (ред " + std::string(line.substr(0, 40)) + ")";
            start = end + 1;
        }
        return {};
    }
    // Files with other extensions are taken without a look at their content.
    return {};
}

// The firm's tables as they are, packed into the backup archive with the
// restore's note.
bool backUpFirm(const ArchiveEnv& env, const std::string& archiveText, const std::string& backupText,
                const std::string& backupName, std::string_view whoBackup, bool noPath)
{
    TextLog note;
    note.line(0, "Възстановен архивен файл - " + archiveText);
    note.empty();
    note.line(0, "Дата на възстановяване: " + logTimestamp(env.clock()));
    note.empty();
    note.line(0, "BackUp файл: " + backupText + backupName);
    note.empty();
    note.line(0, "включващ: " + std::string(whoBackup));
    note.empty();
    // The note is written into the firm folder so that the archiver can pack it with the tables.
    const fs::path noteFile = env.firm / RestoreNote;
    std::string backupMasks(whoBackup);
    // If the note cannot be written, the backup is still made, only without it.
    if (note.write(noteFile))
        backupMasks += " " + std::string(RestoreNote);
    const bool backedUp = Make_Arxiv(env, backupText, backupMasks, backupName, true, {}, noPath);
    std::error_code ec;
    // Removed whether or not the backup succeeded: Make_Restore later writes its own log under the
    // same name.
    fs::remove(noteFile, ec);
    return backedUp;
}

// Moves the extracted files over the firm's, each under the spelling the
// firm folder already has for it. The moves run under the guard of an
// interrupted closing: the firm's files are copied and a marker written
// first, so that a run killed between two moves is put back at the next
// opening, and one whose move fails is put back at once.
bool moveIntoPlace(const ArchiveEnv& env, const std::map<std::string, fs::path>& extracted, TextLog& result)
{
    const fs::path& firm = env.firm;
    const std::shared_ptr<dbf::Io> io = env.io ? env.io : dbf::posixIo();
    std::vector<std::pair<fs::path, fs::path>> moves;
    std::vector<std::string> created;
    for (const auto& [name, file] : extracted) {
        const auto existing = paths::findFile(firm, file.filename().string());
        // A file that the firm lacks has no earlier content to copy, so its name is given to the
        // guard separately.
        if (!existing)
            created.push_back(file.filename().string());
        moves.emplace_back(file, existing ? *existing : firm / file.filename());
    }
    std::optional<CloseBackup> guard;
    try {
        // Clears the copy of an earlier restore before a new one is taken. If taking it fails,
        // nothing has been moved yet, so removing the partial copy is enough.
        removeRestoreCopy(firm);
        guard = CloseBackup::take(firm, GuardedRun::Restore, RestoreBackupFolder, created, io);
    } catch (const std::exception& e) {
        removeRestoreCopy(firm);
        result.line(1, std::string("ПРОБЛЕМ! Копието на фирмата преди възстановяването не е направено: ") + e.what());
        return false;
    }
    try {
        for (const auto& [from, to] : moves)
            io->rename(from, to, true);
        // Comes after the last rename: while the guard is unfinished, a stop counts as an
        // interrupted run.
        guard->finish();
    } catch (const std::exception& e) {
        result.line(1, std::string("ПРОБЛЕМ! Файловете не са преместени: ") + e.what());
        try {
            // Puts the firm back at once. If this fails too, its message is added to the log, and
            // the result is false either way.
            recoverClose(firm, io);
        } catch (const std::exception& back) {
            result.line(1, std::string(MsgRestoreNotRecovered) + back.what());
        }
        return false;
    }
    // Reached only when all the moves are done. A failed move returns earlier and does not remove
    // the copy here, leaving it to recoverClose.
    removeRestoreCopy(firm);
    return true;
}

} // namespace

bool archiverFound(const ArchiveEnv& env)
{
    return programFound(env.arjProgram);
}

RestorePace restorePace(std::uintmax_t archiveBytes)
{
    // One five-hundredth of the archive, but at least 1: 250000 bytes give a step of 500 and an
    // interval of 500000, while 100 bytes give 0.2, raised to 1, and 1000. The floor keeps the
    // step from becoming 0 when the caller casts it to long.
    const double step = std::max(static_cast<double>(archiveBytes) / 500.0, 1.0);
    return {step, 1000.0 * step};
}

std::string defaultBackupName(const LocalTime& t)
{
    // The numbers are not padded: 5 March 2024, 09:07:03 gives BackUp_5_3_2024_9_7_3.ZIP, so these
    // names do not sort by time.
    return "BackUp_" + std::to_string(t.day) + "_" + std::to_string(t.month) + "_" + std::to_string(t.year) + "_" +
           std::to_string(t.hour) + "_" + std::to_string(t.minute) + "_" + std::to_string(t.second) + ".ZIP";
}

EntryVerdict judgeEntry(std::string_view name, bool link, bool special, std::string_view masks)
{
    // The refusals come before the masks, so an entry with a path or a link stops the restore even
    // if no mask asks for it.
    if (name.empty() || link || special)
        return EntryVerdict::Refuse;
    if (name.find_first_of("/\\:") != std::string_view::npos || name == "." || name == "..")
        return EntryVerdict::Refuse;
    if (paths::sanitizeComponent(name) != name)
        return EntryVerdict::Refuse;
    // The firm's lock file is left out even when a mask such as *.* covers it; a move would put
    // another file in its place.
    if (text::toUpper(name) == dbf::FirmLock::FileName)
        return EntryVerdict::Skip;
    for (const std::string& mask : bareMasks(masks))
        if (paths::matches(name, mask))
            return EntryVerdict::Take;
    return EntryVerdict::Skip;
}

bool Make_Restore(const ArchiveEnv& env, std::string_view pathArx, std::string_view nameArx,
                  std::string_view pathBackup, std::string_view whoBackup, std::string_view nameBackup, bool noPath)
{
    const fs::path firm = env.firm;
    std::error_code ec;

    // The checks that return at once, with nothing written.
    if (pathArx.empty() || nameArx.empty() || whoBackup.empty())
        return false;
    const std::string folderText = detail::ensureBackslash(pathArx);
    const fs::path folder = detail::resolveFolder(firm, folderText);
    if (folder.empty() || !fs::is_directory(folder, ec))
        return false;
    if (paths::sanitizeComponent(nameArx) != nameArx)
        return false;
    const std::vector<fs::path> matching = paths::glob(folder, nameArx);
    // Exactly one file must match the name; with several there is no telling which archive was
    // meant.
    if (matching.size() != 1 || !fs::is_regular_file(matching.front(), ec))
        return false;
    const fs::path archive = matching.front();
    const std::string backupText = detail::ensureBackslash(pathBackup.empty() ? BackupFolder : pathBackup);
    const fs::path backupFolder = detail::resolveFolder(firm, backupText);
    if (backupFolder.empty() || !fs::is_directory(backupFolder, ec))
        return false;
    const std::string backupName =
        nameBackup.empty() ? defaultBackupName(env.clock()) : withZipExtension(nameBackup);
    // Taken from the file found on disk, not from the name that was passed in.
    const std::string ext = text::toUpper(archive.extension().string());
    if (ext != ".ZIP" && ext != ".ARJ")
        return false;
    const bool arj = ext == ".ARJ";
    if (arj && !programFound(env.arjProgram))
        return false;

    const std::string archiveText = folderText + std::string(nameArx);
    if (!Check_Restore_Attrib(env, archiveText, true))
        return false;

    // Every entry comes out into the scratch folder and is checked there
    // before the firm is touched: the firm's backup, the copy and the moves
    // come only after all passed.
    ScratchFolder scratch(firm);
    // Without a scratch folder there is nowhere to check the entries, so the restore ends before
    // the progress is started.
    if (scratch.path().empty())
        return false;
    const fs::path noteFile = firm / RestoreNote;
    TextLog result;
    std::map<std::string, fs::path> extracted; // by the name in capitals
    bool refused = false;
    // Only records the refusal and sets the flag. The callers decide whether to go on, so one run
    // can report several bad files.
    auto refuse = [&](const std::string& name, const std::string& why) {
        result.line(1, "ОТКАЗАН запис: " + name + " - " + why);
        refused = true;
    };
    // True means that the entry is to be taken; the caller then adds it to `extracted`. A skip
    // returns false without setting `refused`.
    auto judge = [&](const std::string& name, bool link, bool special) {
        // A name the file system cannot hold is said as such (bytes: the
        // limit of a Linux name).
        if (name.size() > MaxNameBytes) {
            refuse(text::left(name, 60) + "...", "името е по-дълго от " + std::to_string(MaxNameBytes) +
                                                     " байта, колкото най-много допуска файловата система");
            return false;
        }
        switch (judgeEntry(name, link, special, whoBackup)) {
        case EntryVerdict::Take:
            // The keys are in capitals, so zPerson.dbf and ZPERSON.DBF count as one name. Both
            // would be moved onto the same file of the firm, and the later would win.
            if (extracted.contains(text::toUpper(name))) {
                refuse(name, "името се среща в архива повече от веднъж");
                return false;
            }
            return true;
        case EntryVerdict::Skip:
            result.line(1, "ПРОПУСНАТ запис: " + name + " - не е от възстановяваните файлове");
            return false;
        case EntryVerdict::Refuse: refuse(name, "съдържа път, връзка или устройство"); return false;
        }
        return false;
    };

    bool ok = true;
    if (!arj) {
        if (env.progress) {
            env.progress->start();
            const RestorePace p = restorePace(fs::file_size(archive, ec));
            env.progress->pace(static_cast<long>(p.step), static_cast<long>(p.intervalMs));
        }
        const fs::path out = scratch.path() / "zip";
        fs::create_directory(out, ec);
        try {
            zip::ZipReader reader(archive, env.limits);
            // The sizes the entries declare, all of them before the first
            // byte comes out; the reader holds the bytes really inflated to
            // the same limits.
            std::uint64_t declared = 0;
            for (std::size_t i = 0; i < reader.count() && !refused; ++i) {
                const zip::EntryInfo info = reader.entry(i);
                // `declared` holds the sizes of the entries before this one: for entries of 10 and
                // 20 bytes the calls get 0 and then 10. The entry's own size is added afterwards.
                if (const std::string why = zip::overLimit(info, env.limits, declared); !why.empty()) {
                    result.line(1, "ОТКАЗАН архив: " + why);
                    refused = true;
                }
                declared += info.size;
            }
            const fs::space_info room = fs::space(firm, ec);
            // Compares the exact byte counts, while the message shows whole megabytes rounded
            // down: 1572864 bytes read as 1 MB. When the free space cannot be found out, this test
            // is passed over.
            if (!refused && !ec && declared > room.available) {
                result.line(1, "ОТКАЗАН архив: разгърнат заема " + std::to_string(declared >> 20) +
                                   " MB, а свободното място е " + std::to_string(room.available >> 20) + " MB");
                refused = true;
            }
            for (std::size_t i = 0; i < reader.count() && !refused; ++i) {
                const zip::EntryInfo info = reader.entry(i);
                // A single top folder is skipped: in "DATA/" the first slash is at 4, which is the
                // length 5 less 1. In "A/B/" it is at 1 and not 3, so that entry goes on to
                // `judge` and is refused for its path.
                if (info.folder && info.name.find('/') == info.name.size() - 1 && !info.link && !info.special) {
                    result.line(1, "ПРОПУСНАТ запис: " + info.name + " - папка");
                    continue;
                }
                if (!judge(info.name, info.link, info.special))
                    continue;
                // The name can be joined to the folder as it is, because `judge` has already
                // turned away names with separators.
                reader.extract(i, out / info.name);
                extracted[text::toUpper(info.name)] = out / info.name;
            }
        } catch (const zip::ZipError& e) {
            // A failure to read the archive clears `ok` but is not a refusal, so the closing line
            // of a refused restore is not added.
            result.line(1, e.what());
            ok = false;
        }
    } else {
        process::Options options;
        options.workingFolder = scratch.path() / "arj";
        options.captureOutput = true;
        fs::create_directory(options.workingFolder, ec);
        // The option -y answers the archiver's questions with yes, so that it does not wait for
        // input nobody can give.
        const process::Result run = process::run(env.arjProgram, {"x", archive.string(), "-y"}, options);
        std::string output = run.output;
        std::size_t start = 0;
        // Copies the archiver's output to the log line by line, without the carriage returns and
        // converted from code page 1251.
        while (start < output.size()) {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            std::string line = output.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            result.line(0, text::cp1251ToUtf8(line));
            start = end + 1;
        }
        if (!run.succeeded()) {
            // A program that never started has no exit code, so the error of the launch is logged
            // instead.
            result.line(1, run.status == process::Result::Status::NotStarted
                               ? run.error
                               : "ПРОБЛЕМ! Архиваторът завърши с код " + std::to_string(run.exitCode));
            ok = false;
        }
        std::uint64_t total = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(options.workingFolder, ec)) {
            if (!ok)
                break;
            // symlink_status does not follow links, so a link is seen as one and not as its
            // target. A folder is neither a link nor a regular file, so it counts as special and
            // is refused.
            const fs::file_status st = e.symlink_status(ec);
            const std::string name = e.path().filename().string();
            const bool link = fs::is_symlink(st);
            const bool special = !link && !fs::is_regular_file(st);
            if (judge(name, link, special))
                extracted[text::toUpper(name)] = e.path();
            // Skipped files are counted too, since the limit is for all that the archive unpacks
            // to.
            if (!link && !special)
                total += fs::file_size(e.path(), ec);
        }
        if (total > env.limits.totalBytes) {
            result.line(1, "ОТКАЗАН архив: разгърнат надхвърля " + std::to_string(env.limits.totalBytes >> 20) +
                               " MB, допустимото за всички записи заедно");
            refused = true;
        }
    }
    // Runs after the whole extraction because a memo file may come later in the archive than its
    // table. The loop does not stop at a refusal, so the log names each damaged file.
    if (ok && !refused)
        for (const auto& [name, file] : extracted)
            if (const std::string why = damageOf(file, extracted); !why.empty())
                refuse(file.filename().string(), "не е годен за фирмата: " + why);
    // The month's carried amounts in one currency: a leva archive over a firm
    // in euro is taken whole or not at all.
    if (ok && !refused && !extracted.empty()) {
        // The extracted files share one folder, so the parent of the first serves for all; the
        // test for an empty map above makes begin() valid. An exception counts as a refusal,
        // because the currency is then unknown.
        std::vector<std::string> names;
        for (const auto& [name, file] : extracted)
            names.push_back(name);
        try {
            if (const std::string why = mixedCurrency(firm, extracted.begin()->second.parent_path(), names);
                !why.empty()) {
                result.line(1, "ОТКАЗАН архив: " + why);
                refused = true;
            }
        } catch (const std::exception& e) {
            result.line(1, std::string("ОТКАЗАН архив: валутата на сумите не може да бъде установена: ") + e.what());
            refused = true;
        }
    }
    if (refused) {
        result.line(0, std::string(RefusedTail));
        ok = false;
    }
    // The order matters: when the backup fails, && keeps the moves from starting and the firm's
    // files stay as they were.
    if (ok)
        ok = backUpFirm(env, archiveText, backupText, backupName, whoBackup, noPath) &&
             moveIntoPlace(env, extracted, result);
    // Written after backUpFirm has removed its own note of the same name. With nothing to report
    // no note is written.
    if (!result.lines().empty())
        result.write(noteFile);
    if (env.progress)
        env.progress->finish(ok);
    return ok;
}

} // namespace kb::monthcycle
