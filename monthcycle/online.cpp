/*
 * Does the online work of a program start: fetches a probe file, refreshes the updater and shows
 * news. start calls Yes_URL first and goes on only when it has set m_gUrl. checkdupdp depends on
 * the probe that Yes_URL left in the program folder, since the dupd date in it decides whether the
 * archive is fetched. Files come through m_download, and an exception it throws is caught in the
 * step that called it, so a failed download does not stop the start.
 */
#include "monthcycle/online.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

#include "frame/prompter.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/signature.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;

namespace {


fs::path folderOf(const fs::path& p)
{
    fs::path n = fs::absolute(p).lexically_normal();
    // A path written with a trailing slash has an empty last name, and its parent is the same
    // folder without the slash. commonFolder takes the parent of this result, so with the slash
    // kept it would name the program folder itself.
    if (n.filename().empty())
        n = n.parent_path();
    return n;
}

// The local calendar day of a file's last change.
std::optional<Date> modifiedDay(const fs::path& file)
{
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return std::nullopt;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 stand for March 2024.
    return Date::fromYmd(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                         static_cast<unsigned>(local.tm_mday));
}

struct NewsRow {
    Date date;
    std::string text;
    bool shown = false; // for every program or for this one
};

// The news rows in table order; throws when the file is not a whole table.
std::vector<NewsRow> readNews(const fs::path& file, std::string_view product)
{
    dbf::Table t = dbf::Table::open(file, dbf::OpenOptions{dbf::Access::Shared, true, std::nullopt, nullptr});
    // Damage is asked for here and again after the scan, because the rows are read only in
    // between.
    if (t.damage())
        throw std::runtime_error(t.damage()->message);
    const int date = t.requireField("date_msg"), txt = t.requireField("txt"), all = t.requireField("all");
    // With no product the index is -1, which `flag` takes as false, so only the `all` column
    // counts.
    const int own = product.empty() ? -1 : t.fieldIndex(product);
    std::vector<NewsRow> rows;
    t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        NewsRow r;
        if (const Date* d = std::get_if<Date>(&v[static_cast<std::size_t>(date)]))
            r.date = *d;
        if (const std::string* s = std::get_if<std::string>(&v[static_cast<std::size_t>(txt)]))
            r.text = std::string(text::trim(*s));
        auto flag = [&](int i) {
            const bool* b = i < 0 ? nullptr : std::get_if<bool>(&v[static_cast<std::size_t>(i)]);
            return b && *b;
        };
        r.shown = flag(all) || flag(own);
        // Rows that are not to be shown are kept too, since greatestDate compares the dates of all
        // of them.
        rows.push_back(std::move(r));
    });
    if (t.damage())
        throw std::runtime_error(t.damage()->message);
    return rows;
}

Date greatestDate(const std::vector<NewsRow>& rows)
{
    // Starts from the empty date, which is also the result for a table without rows.
    Date greatest;
    for (const NewsRow& r : rows)
        if (r.date > greatest)
            greatest = r.date;
    return greatest;
}

// The updater's name comes from a settings file and is joined to the common folder, so it must be
// a single plain name that sanitizing leaves unchanged.
bool bareName(const std::string& name)
{
    return !name.empty() && paths::sanitizeComponent(name) == name && name != "." && name != "..";
}

void removeQuietly(const fs::path& p)
{
    // Errors are dropped because this also runs in a destructor, possibly while an exception is
    // passing through.
    std::error_code ec;
    fs::remove_all(p, ec);
}

} // namespace

OnlineSettings OnlineSettings::read(const fs::path& programFolder)
{
    const SettingsFile f = SettingsFile::read(programFolder / OnlineSettingsFile);
    OnlineSettings s;
    s.siteUrl = std::string(text::trim(f.text("SiteUrl")));
    // address joins by plain concatenation, so the slash must be there. An empty address stays
    // empty, as that is the mark of being offline.
    if (!s.siteUrl.empty() && s.siteUrl.back() != '/')
        s.siteUrl += '/';
    s.newsFlag = std::string(text::trim(f.text("NewsFlag", DefaultNewsFlag)));
    s.updater = std::string(text::trim(f.text("Updater", DefaultUpdater)));
    s.publicKey = std::string(text::trim(f.text("PublicKey", MakerPublicKey)));
    return s;
}

OnlineServices::OnlineServices(fs::path programFolder, fs::path helpTable, OnlineSettings settings,
                               frame::Prompter& prompter, Download download)
    : m_program(folderOf(programFolder))
    , m_helpTable(std::move(helpTable))
    , m_settings(std::move(settings))
    , m_prompter(prompter)
    , m_download(std::move(download))
{
}

std::string OnlineServices::address(std::string_view below) const
{
    return m_settings.siteUrl + std::string(below);
}

bool OnlineServices::Yes_URL()
{
    // Cleared first, so that an early return leaves the program offline even if an earlier probe
    // had succeeded.
    m_gUrl = false;
    if (m_settings.siteUrl.empty())
        return false;
    // 1. The old probe goes, whatever its permissions.
    std::error_code ec;
    const fs::path probe = paths::findFile(m_program, ProbeFile).value_or(m_program / ProbeFile);
    if (fs::exists(probe, ec)) {
        // A probe left behind would give checkdupdp an outdated dupd if the new download failed.
        fs::permissions(probe, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(probe, ec);
    }
    // 2, 3.
    bool fetched = false;
    try {
        fetched = m_download(address(ProbeAddress), m_program / ProbeFile);
    } catch (const std::exception&) {
        fetched = false;
    }
    // The two results differ: the return value tells of the download alone, while m_gUrl also
    // needs the help link table.
    m_gUrl = fetched && fs::is_regular_file(m_helpTable, ec);
    return fetched;
}

void OnlineServices::checkdupdp(std::optional<bool> showMessage, std::string_view publicKeyHex)
{
    try {
        // 1. A probe with dupd and an updater older than it.
        const auto probe = paths::findFile(m_program, ProbeFile);
        if (!probe)
            return;
        const Date dupd = SettingsFile::read(*probe).date("dupd");
        if (dupd.isEmpty() || !bareName(m_settings.updater))
            return;
        const fs::path common = commonFolder();
        const auto updater = paths::findFile(common, m_settings.updater);
        std::error_code ec;
        if (!updater || !fs::is_regular_file(*updater, ec))
            return;
        const std::optional<Date> written = modifiedDay(*updater);
        // Whole days are compared: an updater changed on the 10th is refreshed for a dupd of the
        // 11th, but not for one of the 10th.
        if (!written || !(*written < dupd))
            return;
        // 2.
        if (showMessage.value_or(false))
            m_prompter.message(UpdaterNotice, frame::Icon::Information, UpdaterNoticeTitle);
        // 3. The archive and its signature.
        const fs::path archive = common / UpdaterArchive;
        const fs::path signature = common / (std::string(UpdaterArchive) + SignatureSuffix);
        // The folder lies inside the common folder, so the later renames stay within one file
        // system. The process number keeps two running programs apart.
        const fs::path unpacked = common / (".update-" + std::to_string(::getpid()));
        // Declared before the downloads, so that each return below, and an exception too, removes
        // the archive, the signature and the folder.
        struct Cleanup {
            std::vector<fs::path> paths;
            ~Cleanup()
            {
                for (const fs::path& p : paths)
                    removeQuietly(p);
            }
        } cleanup{{archive, signature, unpacked}};
        if (!m_download(address(UpdaterAddress), archive) ||
            !m_download(address(std::string(UpdaterAddress) + SignatureSuffix), signature))
            return;
        // 4.
        if (!signature::verifyDetached(archive, signature, publicKeyHex))
            return;
        // 5. Unpacked beside, then renamed over the updater: a failure before
        // the rename leaves the updater as it was.
        removeQuietly(unpacked);
        // create_directory gives false for a folder that already exists, so unpacking goes only
        // into a new one, and only after the signature has been verified.
        if (!fs::create_directory(unpacked, ec) || !unpackPlainFiles(archive, unpacked))
            return;
        const std::string updaterName = updater->filename().string();
        std::optional<fs::path> fresh;
        std::vector<fs::path> others;
        for (const auto& entry : fs::directory_iterator(unpacked)) {
            if (text::equalsNoCase(entry.path().filename().string(), updaterName))
                fresh = entry.path();
            else
                others.push_back(entry.path());
        }
        // An archive without the updater ends here, before a file of the common folder is
        // replaced.
        if (!fresh)
            return;
        // A rename brings along the new file's own permissions, so those of the present updater
        // are copied to it first.
        fs::permissions(*fresh, fs::status(*updater, ec).permissions(), fs::perm_options::replace, ec);
        // The accompanying files go first, each over the spelling already in the folder; the
        // updater is renamed last.
        for (const fs::path& other : others) {
            const fs::path into = paths::findFile(common, other.filename().string()).value_or(common / other.filename());
            fs::rename(other, into, ec);
        }
        fs::rename(*fresh, *updater, ec);
    } catch (const std::exception&) {
        // any error ends the refresh silently
    }
}

void OnlineServices::checkmsg(std::string_view product)
{
    try {
        const fs::path common = commonFolder();
        const fs::path downloaded = common / DownloadedNewsFile;
        // 1.
        if (!m_download(address(NewsAddress), downloaded))
            return;
        std::vector<NewsRow> rows;
        try {
            rows = readNews(downloaded, product);
        } catch (const std::exception&) {
            removeQuietly(downloaded);
            return;
        }
        // 2. Shown on the first start, or when the download is newer.
        const std::optional<fs::path> kept = paths::findFile(common, NewsFile);
        bool show = true;
        if (kept) {
            try {
                // The kept table is read without a product because only its dates matter here.
                show = greatestDate(rows) > greatestDate(readNews(*kept, {}));
            } catch (const std::exception&) {
                show = true; // a kept table that cannot be read counts as none
            }
        }
        // 3. The download becomes the kept table.
        std::error_code ec;
        fs::rename(downloaded, kept.value_or(common / NewsFile), ec);
        // Messages wait for the rename: news that could not be kept would count as newer again at
        // the next start and be shown once more.
        if (ec) {
            removeQuietly(downloaded);
            return;
        }
        // 4. Every row for all programs or for this one, in table order.
        if (!show)
            return;
        for (const NewsRow& r : rows)
            if (r.shown)
                m_prompter.message(r.text, frame::Icon::Information, std::string(NewsTitle) + r.date.toText());
    } catch (const std::exception&) {
        // any error ends the news silently
    }
}

bool OnlineServices::start()
{
    Yes_URL();
    // Asks m_gUrl, not the result of Yes_URL, which can be true without the help table. The empty
    // option below means that no notice is shown.
    if (m_gUrl) {
        checkdupdp(std::nullopt, m_settings.publicKey);
        checkmsg(m_settings.newsFlag);
    }
    return m_gUrl;
}

} // namespace kb::monthcycle
