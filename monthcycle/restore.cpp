#include "monthcycle/restore.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/dbf/firm_lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/zip.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view RefusedTail = "ВЪЗСТАНОВЯВАНЕТО Е ПРЕКРАТЕНО! Данните на фирмата не са променени.";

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
// content when the run ends.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& firm)
    {
        std::string tmpl = (firm / ".kbrestore-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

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
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// Moves the extracted files over the firm's, each under the spelling the
// firm folder already has for it. False at the first failed move.
bool moveIntoPlace(const fs::path& firm, const std::map<std::string, fs::path>& extracted)
{
    for (const auto& [name, file] : extracted) {
        const auto existing = paths::findFile(firm, file.filename().string());
        const fs::path dest = existing ? *existing : firm / file.filename();
        std::error_code ec;
        fs::rename(file, dest, ec);
        if (ec)
            return false;
    }
    return true;
}

} // namespace

bool archiverFound(const ArchiveEnv& env)
{
    return programFound(env.arjProgram);
}

RestorePace restorePace(std::uintmax_t archiveBytes)
{
    const double step = std::max(static_cast<double>(archiveBytes) / 500.0, 1.0);
    return {step, 1000.0 * step};
}

std::string defaultBackupName(const LocalTime& t)
{
    return "BackUp_" + std::to_string(t.day) + "_" + std::to_string(t.month) + "_" + std::to_string(t.year) + "_" +
           std::to_string(t.hour) + "_" + std::to_string(t.minute) + "_" + std::to_string(t.second) + ".ZIP";
}

EntryVerdict judgeEntry(std::string_view name, bool link, bool special, std::string_view masks)
{
    if (name.empty() || link || special)
        return EntryVerdict::Refuse;
    if (name.find_first_of("/\\:") != std::string_view::npos || name == "." || name == "..")
        return EntryVerdict::Refuse;
    if (paths::sanitizeComponent(name) != name)
        return EntryVerdict::Refuse;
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
    if (matching.size() != 1 || !fs::is_regular_file(matching.front(), ec))
        return false;
    const fs::path archive = matching.front();
    const std::string backupText = detail::ensureBackslash(pathBackup.empty() ? BackupFolder : pathBackup);
    const fs::path backupFolder = detail::resolveFolder(firm, backupText);
    if (backupFolder.empty() || !fs::is_directory(backupFolder, ec))
        return false;
    const std::string backupName =
        nameBackup.empty() ? defaultBackupName(env.clock()) : withZipExtension(nameBackup);
    const std::string ext = text::toUpper(archive.extension().string());
    if (ext != ".ZIP" && ext != ".ARJ")
        return false;
    const bool arj = ext == ".ARJ";
    if (arj && !programFound(env.arjProgram))
        return false;

    const std::string archiveText = folderText + std::string(nameArx);
    if (!Check_Restore_Attrib(env, archiveText, true))
        return false;

    TextLog note;
    note.line(0, "Възстановен архивен файл - " + archiveText);
    note.empty();
    note.line(0, "Дата на възстановяване: " + logTimestamp(env.clock()));
    note.empty();
    note.line(0, "BackUp файл: " + backupText + backupName);
    note.empty();
    note.line(0, "включващ: " + std::string(whoBackup));
    note.empty();
    const fs::path noteFile = firm / RestoreNote;
    std::string backupMasks(whoBackup);
    if (note.write(noteFile))
        backupMasks += " " + std::string(RestoreNote);
    const bool backedUp = Make_Arxiv(env, backupText, backupMasks, backupName, true, {}, noPath);
    fs::remove(noteFile, ec);
    if (!backedUp)
        return false;

    ScratchFolder scratch(firm);
    if (scratch.path().empty())
        return false;
    TextLog result;
    std::map<std::string, fs::path> extracted; // by the name in capitals: a later entry of a name wins
    bool refused = false;
    auto judge = [&](const std::string& name, bool link, bool special) {
        switch (judgeEntry(name, link, special, whoBackup)) {
        case EntryVerdict::Take: return true;
        case EntryVerdict::Skip:
            result.line(1, "ПРОПУСНАТ запис: " + name + " - не е от възстановяваните файлове");
            return false;
        case EntryVerdict::Refuse:
            result.line(1, "ОТКАЗАН запис: " + name + " - съдържа път, връзка или устройство");
            refused = true;
            return false;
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
        try {
            zip::ZipReader reader(archive);
            for (std::size_t i = 0; i < reader.count() && ok; ++i) {
                const zip::EntryInfo info = reader.entry(i);
                if (info.folder && info.name.find('/') == info.name.size() - 1 && !info.link && !info.special) {
                    result.line(1, "ПРОПУСНАТ запис: " + info.name + " - папка");
                    continue;
                }
                if (!judge(info.name, info.link, info.special))
                    continue;
                const fs::path out = scratch.path() / ("e" + std::to_string(i));
                fs::create_directory(out, ec);
                reader.extract(i, out / info.name);
                extracted[text::toUpper(info.name)] = out / info.name;
            }
        } catch (const zip::ZipError& e) {
            result.line(1, e.what());
            ok = false;
        }
    } else {
        process::Options options;
        options.workingFolder = scratch.path() / "arj";
        options.captureOutput = true;
        fs::create_directory(options.workingFolder, ec);
        const process::Result run = process::run(env.arjProgram, {"x", archive.string(), "-y"}, options);
        std::string output = run.output;
        std::size_t start = 0;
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
            result.line(1, run.status == process::Result::Status::NotStarted
                               ? run.error
                               : "ПРОБЛЕМ! Архиваторът завърши с код " + std::to_string(run.exitCode));
            ok = false;
        }
        for (const fs::directory_entry& e : fs::directory_iterator(options.workingFolder, ec)) {
            if (!ok)
                break;
            const fs::file_status st = e.symlink_status(ec);
            const std::string name = e.path().filename().string();
            const bool link = fs::is_symlink(st);
            const bool special = !link && !fs::is_regular_file(st);
            if (judge(name, link, special))
                extracted[text::toUpper(name)] = e.path();
        }
    }
    if (refused) {
        result.line(0, std::string(RefusedTail));
        ok = false;
    }
    if (ok)
        ok = moveIntoPlace(firm, extracted);
    if (!result.lines().empty())
        result.write(noteFile);
    if (env.progress)
        env.progress->finish(ok);
    return ok;
}

} // namespace kb::monthcycle
