/*
 * Packs the files a list of masks selects from a firm folder into a ZIP, tests it and copies it to
 * its destinations; it also checks an archive against read-only files and copies a program folder.
 * Make_Arxiv builds the archive in the firm folder itself, reopens it as a test, and only then
 * copies it out, so a broken ZIP never reaches a target. Each later step runs only while `placed`
 * is still true, and the working copy is removed at the end unless the target is the firm folder.
 * Problems are reported by a false result and a line in a TextLog, which is collected in memory
 * and written in one go.
 */
#include "monthcycle/archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "frame/prompter.h"
#include "platform/dbf/firm_lock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/zip.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {

// The run-time environment's per-user resource table, never archived.
constexpr std::string_view ResourceTable = "FOXUSER";

// Pads to two digits for the archive name: 3 gives "03", 12 stays "12".
std::string two(int n)
{
    std::string s = std::to_string(n);
    return s.size() < 2 ? "0" + s : s;
}

std::string upper(std::string_view s)
{
    return text::toUpper(s);
}

// `tail` must already be in capitals, as only `s` is raised before the comparison.
bool endsWithUpper(std::string_view s, std::string_view tail)
{
    const std::string u = upper(s);
    return u.size() >= tail.size() && u.compare(u.size() - tail.size(), tail.size(), tail) == 0;
}

// The firm folder as the logs name it: its path, ending with a separator.
std::string firmText(const fs::path& firm)
{
    std::string s = firm.string();
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::vector<std::string> splitMasks(std::string_view masks)
{
    // Empty parts are dropped, so doubled, leading or trailing blanks do no harm: "*.DBF  *.FPT"
    // gives two masks. The loop leaves through the break once no further blank is found.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= masks.size()) {
        const std::size_t j = masks.find(' ', i);
        const std::string_view part = masks.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        if (!part.empty())
            out.emplace_back(part);
        if (j == std::string_view::npos)
            break;
        i = j + 1;
    }
    return out;
}

bool sameFolder(const fs::path& a, const fs::path& b)
{
    // Compares what the two paths lead to on disk, not their text, so two spellings of one folder
    // count as the same. An error, such as a folder that does not exist, gives false.
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

void interrupted(TextLog& log)
{
    log.empty();
    log.line(0, "--\tАРХИВИРАНЕТО Е ПРЕКЪСНАТО! --");
    log.empty();
}

void closing(TextLog& log, const ArchiveEnv& env)
{
    log.empty();
    log.line(0, "Архивирането приключи на дата: " + logTimestamp(env.clock()));
    log.empty();
}

} // namespace

LocalTime systemClock()
{
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string logTimestamp(const LocalTime& t)
{
    return std::to_string(t.day) + "-" + std::to_string(t.month) + "-" + std::to_string(t.year) + " час: " +
           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

std::string firmNumber(const fs::path& firmFolder)
{
    // A path that ends with a separator has an empty last part; the parent is then the firm folder
    // itself, so "Firma12/" is read as "Firma12".
    fs::path p = firmFolder;
    if (!p.has_filename())
        p = p.parent_path();
    const std::string name = upper(p.filename().string());
    std::string digits;
    const std::size_t at = name.find("FIRMA");
    if (at != std::string::npos) {
        // Reads from just after the five letters of "FIRMA" up to the first character that is not
        // a digit: "FIRMA12_OLD" gives "12".
        for (std::size_t i = at + 5; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
            digits += name[i];
    }
    // Without digits after "FIRMA" the name is walked back from its end: "DATA7" gives "7", and
    // "DATA" leaves the text empty.
    if (digits.empty()) {
        std::size_t i = name.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])))
            --i;
        digits = name.substr(i);
    }
    // Leading zeros carry no value; more than three digits keep their value.
    const std::size_t first = digits.find_first_not_of('0');
    // Stripping first and padding after makes "0012" and "12" both "012", while "1234" stays as it
    // is. A number of zeros only becomes empty here and is padded to "000".
    digits = first == std::string::npos ? std::string() : digits.substr(first);
    while (digits.size() < 3)
        digits.insert(digits.begin(), '0');
    return digits;
}

// The current year and month of the firm come first, then the day of the archiving, so archives of
// one month made on different days get different names. A second one on the same day gets the same
// name and replaces the first.
std::string archiveName(const fs::path& firmFolder, int curGod, int curMes, const LocalTime& today)
{
    return "VL_F" + firmNumber(firmFolder) + "_" + std::to_string(curGod) + two(curMes) + "-" + two(today.day) +
           "_" + two(today.month) + "_" + std::to_string(today.year);
}

std::string withZipExtension(std::string_view name)
{
    std::string s(name);
    if (!endsWithUpper(s, ".ZIP"))
        s += ".ZIP";
    return s;
}

void TextLog::line(int tabs, std::string_view text)
{
    // `tabs` must not be negative, because it is cast to an unsigned length.
    m_lines.push_back(std::string(static_cast<std::size_t>(tabs), '\t') + std::string(text));
}

bool TextLog::write(const fs::path& file) const
{
    // The lines are held in UTF-8 and turned into Windows-1251 only here, so callers pass ordinary
    // program text.
    std::string bytes;
    for (const std::string& l : m_lines) {
        bytes += text::utf8ToCp1251(l);
        bytes += "\r\n";
    }
    std::error_code ec;
    // The old log goes first, whatever its mode.
    if (fs::exists(file, ec)) {
        // The write permission is added before the removal; errors of both are ignored, since the
        // rename below decides whether the new log gets its place.
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(file, ec);
    }
    const fs::path tmp = file.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, so the file that takes the log's
        // name is complete.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they reach the disk, so the flush is tested before the
        // file counts as written.
        if (!out.flush()) {
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

namespace detail {

// Turns the PathError of a text that cannot be resolved into an empty path; callers must test for
// empty before using the result.
fs::path resolveFolder(const fs::path& firm, std::string_view text)
{
    try {
        return paths::resolve(firm, text);
    } catch (const paths::PathError&) {
        return {};
    }
}

bool copyWhole(const fs::path& from, const fs::path& to)
{
    // The temporary file lies in the folder of `to`, so the rename stays on one file system and
    // replaces the old file in one step. A copy that breaks off midway leaves the former `to`
    // untouched.
    const fs::path tmp = to.string() + ".kbtmp";
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

bool isReadOnly(const fs::path& file)
{
    std::error_code ec;
    const fs::perms p = fs::status(file, ec).permissions();
    // Looks at the owner's write bit alone. A file whose status cannot be read is not reported as
    // read-only.
    return !ec && (p & fs::perms::owner_write) == fs::perms::none;
}

std::string ensureBackslash(std::string_view folder)
{
    std::string s(folder);
    if (!s.empty() && s.back() != '\\' && s.back() != '/')
        s += '\\';
    return s;
}

} // namespace detail

std::vector<ListedFile> listFiles(const fs::path& firm, std::string_view masks)
{
    std::vector<ListedFile> out;
    for (const std::string& mask : splitMasks(masks)) {
        const std::size_t cut = mask.find_last_of("\\/");
        // The cut keeps the separator, so the folder can be joined directly to a file name:
        // "SUB\*.DBF" gives "SUB\", and "*.DBF" gives an empty folder.
        const std::string entryFolder = cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
        std::vector<fs::path> found;
        try {
            found = paths::glob(firm, mask, paths::Bound::Inside);
        } catch (const paths::PathError&) {
            // A mask that cannot be resolved is passed over and the others still count; if none
            // takes a file, Make_Arxiv fails on the empty list.
            continue;
        }
        for (const fs::path& p : found) {
            const std::string name = p.filename().string();
            std::error_code ec;
            // symlink_status looks at the link itself rather than its target, which is what keeps
            // links out.
            if (name.empty() || name.front() == '.' || !fs::is_regular_file(fs::symlink_status(p, ec)))
                continue;
            // The resource table is compared by its stem, so its memo file is left out together
            // with the table.
            if (text::toUpper(name) == dbf::FirmLock::FileName || upper(p.stem().string()) == ResourceTable)
                continue;
            // Masks may overlap: "*.DB? *.DBF" finds each DBF twice. The first mask that takes a
            // file wins, and its folder part is the one kept.
            bool dup = false;
            for (const ListedFile& f : out)
                dup = dup || f.path == p;
            if (!dup)
                out.push_back({p, entryFolder});
        }
    }
    return out;
}

bool Make_Arxiv(const ArchiveEnv& env, std::string_view pathArx, std::string_view whoArx, std::string_view nameArx,
                bool noArxivy, std::string_view cdLabel, bool noPath)
{
    (void)cdLabel; // no CD drives here: a target is always a folder
    const fs::path firm = env.firm;
    TextLog log;
    const fs::path logFile = firm / LastSaveLog;
    // Every return after progress->start() goes through here, so the bar is closed and the log
    // written on failure as well. The refusal of bad parameters comes before the start and writes
    // the log by itself.
    auto finish = [&](bool ok) {
        log.write(logFile);
        if (env.progress)
            env.progress->finish(ok);
        return ok;
    };

    // All three parameters are checked and logged before the run is refused, so one log shows
    // everything that was missing.
    log.line(0, "Подадени параметри:");
    bool ok = true;
    fs::path target;
    if (pathArx.empty()) {
        log.line(1, "Място на архива: Не е зададено");
        ok = false;
    } else {
        target = detail::resolveFolder(firm, pathArx);
        std::error_code ec;
        if (target.empty() || !fs::is_directory(target, ec)) {
            log.line(1, "Място на архива: " + std::string(pathArx) + " не съществува");
            ok = false;
        } else {
            log.line(1, "Място на архива: " + std::string(pathArx));
        }
    }
    log.line(1, whoArx.empty() ? std::string("Какво архивира: Не е посочено") : "Какво архивира: " + std::string(whoArx));
    log.line(1, nameArx.empty() ? std::string("Име на архива: Не е посочено") : "Име на архива: " + std::string(nameArx));
    log.empty();
    if (whoArx.empty() || nameArx.empty())
        ok = false;
    const std::string name = withZipExtension(nameArx);
    // The archive is named, never placed, by this text: a folder part would
    // put it elsewhere.
    if (ok && paths::sanitizeComponent(name) != name)
        ok = false;
    if (!ok) {
        interrupted(log);
        log.write(logFile);
        return false;
    }
    if (env.progress)
        env.progress->start();

    const std::vector<ListedFile> files = listFiles(firm, whoArx);
    const fs::path archive = firm / name;
    std::error_code ec;
    // An archive of the same name left in the firm folder is made writable first; if it is still
    // read-only after that, the run stops before anything is packed.
    if (fs::exists(archive, ec)) {
        fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add, ec);
        if (detail::isReadOnly(archive)) {
            log.line(1, "ПРОБЛЕМ! Файл: " + firmText(firm) + name + " е Read-Only");
            closing(log, env);
            return finish(false);
        }
    }
    if (files.empty()) {
        log.line(1, "ПРОБЛЕМ! Няма файлове за архивиране по " + std::string(whoArx));
        closing(log, env);
        return finish(false);
    }

    // Written beside the firm's tables, tested, then placed.
    bool written = true;
    try {
        zip::ZipWriter writer(archive);
        bool stopped = false;
        for (const ListedFile& f : files) {
            const std::string file = f.path.filename().string();
            const std::string head =
                "архивира: " + f.entryFolder + file + " с включен път/" + (noPath ? "Не" : "Да") + " - ";
            // After the first file that fails, the rest are not packed but still get a line each,
            // so the log accounts for the whole list.
            if (stopped) {
                log.line(2, head + "преустановена обработка");
                continue;
            }
            // Equal steps that add up to 100: with 4 files each one adds 25. The step is taken
            // before the file is packed.
            if (env.progress)
                env.progress->advance(100.0 / static_cast<double>(files.size()));
            try {
                // ZIP entry names use forward slashes, while the masks may carry backslashes.
                std::string entry = noPath ? file : f.entryFolder + file;
                for (char& c : entry)
                    if (c == '\\')
                        c = '/';
                writer.add(f.path, entry);
                log.line(2, head + "успешно");
            } catch (const zip::ZipError&) {
                log.line(2, head + "ZipFile() e върнал грешка");
                stopped = true;
                written = false;
            }
        }
        if (written)
            writer.close();
    } catch (const zip::ZipError&) {
        // An error in adding a file is already logged inside the loop and has cleared `written`;
        // only a failure to open or close the archive gets this line.
        if (written)
            log.line(1, "ПРОБЛЕМ при стартиране на: ZipOpen(" + name + "," + firmText(firm) + ",.T.)");
        written = false;
    }

    // When the target is the firm folder the archive already stands where it belongs, so it is
    // neither copied below nor removed at the end.
    const bool targetIsFirm = sameFolder(target, firm);
    bool placed = written;
    if (placed) {
        try {
            zip::ZipReader test(archive);
        } catch (const zip::ZipError&) {
            log.line(1, "При опит за отваряне на архива с UnZipOpen(" + name + ") е върната грешка");
            fs::remove(archive, ec);
            placed = false;
        }
    }
    if (placed && !fs::exists(archive, ec)) {
        log.line(1, "ПРОБЛЕМ! Не е създаден архивен файл - " + name);
        placed = false;
    }
    if (placed) {
        const std::uintmax_t size = fs::file_size(archive, ec);
        const fs::space_info room = fs::space(target, ec);
        // The room is compared with the finished archive's real size. If the free space cannot be
        // read the test is passed over, and the copy itself shows whether it fits.
        if (!ec && room.available < size) {
            if (env.prompter)
                env.prompter->message("Налични: " + std::to_string(room.available) + " \\ необходими: " +
                                          std::to_string(size),
                                      frame::Icon::Stop, TitleNoRoom);
            log.line(1, "ПРОБЛЕМ! Не достига място за архивен файл - " + name);
            placed = false;
        } else if (!targetIsFirm) {
            const std::string targetText = detail::ensureBackslash(pathArx);
            if (!detail::copyWhole(archive, target / name) || !fs::exists(target / name, ec)) {
                log.line(1, "ПРОБЛЕМ при прехвърляне на " + name + " в " + targetText + name);
                placed = false;
            }
        }
    }
    // Only the first six characters of the text count, in any case, so "Arxivy\" or a folder below
    // it needs no further copy in ARXIVY\.
    const bool targetIsArxivy = upper(text::left(pathArx, 6)) == "ARXIVY";
    if (placed && !noArxivy && !targetIsArxivy) {
        const fs::path arxivy = detail::resolveFolder(firm, ArchiveFolder);
        if (arxivy.empty() || !fs::is_directory(arxivy, ec)) {
            log.line(1, "ПРОБЛЕМ! Липсва задължетилната папка - " + firmText(firm) + std::string(ArchiveFolder));
            placed = false;
        } else if (!sameFolder(arxivy, target) &&
                   (!detail::copyWhole(archive, arxivy / name) || !fs::exists(arxivy / name, ec))) {
            log.line(1, "ПРОБЛЕМ! Не се получи прехвърлянето в: " + firmText(firm) + std::string(ArchiveFolder) + name);
            placed = false;
        }
    }
    if (placed) {
        // This copy is optional: without the folder, or when the copy fails, the result stays
        // true. Cutting four characters relies on withZipExtension having made the name end in
        // ".ZIP"; "A.ZIP" becomes "A.KVBCP".
        const fs::path second = detail::resolveFolder(firm, SecondCopyFolder);
        if (!second.empty() && fs::is_directory(second, ec))
            detail::copyWhole(archive, second / (name.substr(0, name.size() - 4) + ".KVBCP"));
    }
    // Done on success and failure alike, so no working archive is left among the tables when the
    // target is another folder.
    if (!targetIsFirm)
        fs::remove(archive, ec);
    closing(log, env);
    return finish(placed);
}

bool Check_Restore_Attrib(const ArchiveEnv& env, std::string_view file, bool makeLog)
{
    TextLog log;
    auto done = [&](bool ok) {
        if (makeLog)
            log.write(env.firm / TestReadOnlyLog);
        return ok;
    };
    log.line(0, "За възстановяване е подаден Файл: " + std::string(file));
    log.line(2, "на дата: " + logTimestamp(env.clock()));
    log.empty();
    const fs::path path = detail::resolveFolder(env.firm, file);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        log.line(1, "ПРОБЛЕМ! Не е открит Файл: " + std::string(file));
        return done(false);
    }
    // Entries can be listed only for a ZIP; a file of another kind passes with a note in the log
    // that it was not checked.
    if (upper(path.extension().string()) != ".ZIP") {
        log.line(0, "Без проверка! Файлът " + std::string(file) + " не е \"ZIP\"");
        log.empty();
        return done(true);
    }
    bool ok = true;
    try {
        zip::ZipReader reader(path);
        log.line(1, "Архивният файл съдържа " + std::to_string(reader.count()) + " компресирани файла");
        for (std::size_t i = 0; i < reader.count(); ++i) {
            zip::EntryInfo info;
            try {
                info = reader.entry(i);
            } catch (const zip::ZipError&) {
                log.line(1, "ПРОБЛЕМ! Грешка при четене на ред " + std::to_string(i + 1) + ", от архивния файл.");
                log.line(0, "ОБРАБОТКАТА Е ПРЕКРАТЕНА!");
                // An entry that cannot be read ends the loop, whereas a read-only file only clears
                // `ok` and the listing goes on, so the log names every such file.
                ok = false;
                break;
            }
            std::string line = std::to_string(i + 1) + ". " + info.name;
            // Only a bare name can meet a file of the firm folder; the
            // restore refuses the others.
            if (!info.folder && info.name.size() <= 255 && paths::sanitizeComponent(info.name) == info.name) {
                const auto existing = paths::findFile(env.firm, info.name, paths::Bound::Inside);
                if (existing && detail::isReadOnly(*existing)) {
                    line += " е Read-Only";
                    ok = false;
                }
            }
            log.line(1, line);
        }
    } catch (const zip::ZipError&) {
        log.line(1, "ПРОБЛЕМ! Файлът: " + std::string(file) + " не се отворя");
        return done(false);
    }
    if (ok) {
        log.empty();
        log.line(0, "КРАЙ на проверката");
    }
    log.empty();
    return done(ok);
}

bool CopDir(const fs::path& cs, const fs::path& ct, const fs::path& cn, const fs::path& co)
{
    std::error_code ec;
    // Only `cn` is created here; `ct` and `co` must exist by the time files are copied into them,
    // or the copies fail and the result is false.
    fs::create_directories(cn, ec);
    if (ec)
        return false;
    bool ok = true;
    for (const fs::directory_entry& e : fs::directory_iterator(cs, ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.front() == '.' || !e.is_regular_file(ec) || e.is_symlink(ec))
            continue;
        if (upper(name).find(".EXE") == std::string::npos) {
            // The copy stands before `&& ok`, so it is carried out even after an earlier file has
            // failed.
            ok = detail::copyWhole(e.path(), ct / name) && ok;
            continue;
        }
        const auto existing = paths::findFile(co, name);
        if (existing) {
            const bool sameSize = fs::file_size(*existing, ec) == fs::file_size(e.path(), ec);
            const auto day = [](const fs::path& p) {
                struct stat st {};
                if (::stat(p.c_str(), &st) != 0)
                    return -1;
                std::tm tm{};
                localtime_r(&st.st_mtime, &tm);
                // The day as one number, so 7 April 2015 gives 20150407; the time of day plays no
                // part in the comparison.
                return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
            };
            if (sameSize && day(*existing) == day(e.path()))
                continue;
        }
        // An executable that is already there is replaced under the path it was found by;
        // otherwise it gets the source's name in `co`.
        ok = detail::copyWhole(e.path(), existing ? *existing : co / name) && ok;
    }
    // If `cs` cannot be opened the loop has nothing to run over, and `ec` still holds the error
    // that makes the result false.
    return ok && !ec;
}

} // namespace kb::monthcycle
