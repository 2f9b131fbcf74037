#include "payroll/table_cache.h"

#include <sys/stat.h>

#include <chrono>

#include "data/table_access.h"

namespace kb::payroll::Internal {

namespace {

// The modification time and size of a file or folder; false when it is not there.
bool stamp(const std::filesystem::path& p, TableCache::Stamp& out)
{
    struct ::stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return false;
    out.seconds = st.st_mtim.tv_sec;
    out.nanoseconds = st.st_mtim.tv_nsec;
    out.size = static_cast<std::uintmax_t>(st.st_size);
    return true;
}

} // namespace

const std::vector<data::Record>* TableCache::rows(const std::filesystem::path& folder, std::string_view name)
{
    std::string key = folder.native();
    key += '|';
    key += name;
    Entry& e = m_entries[key];

    // Which file the name is: looked up again when the file is gone, or, while
    // there is none, when the folder changed (a table added changes its time).
    Stamp fileNow;
    if (e.resolved && e.exists && !stamp(e.path, fileNow))
        e.resolved = false;
    if (e.resolved && !e.exists) {
        // A table that is not there (DLG_PRAG in most firms) is looked for
        // again at most once a second; no part of the system writes it.
        const auto now = std::chrono::steady_clock::now();
        if (now - e.checked < std::chrono::seconds(1))
            return nullptr;
        e.checked = now;
        Stamp folderNow;
        if (!stamp(folder, folderNow))
            return nullptr;
        if (!(folderNow == e.folder))
            e.resolved = false;
    }
    if (!e.resolved) {
        if (!stamp(folder, e.folder))
            return nullptr;
        e.resolved = true;
        e.checked = std::chrono::steady_clock::now();
        e.exists = data::tableExists(folder, name);
        e.path = e.exists ? data::tablePath(folder, name) : std::filesystem::path();
        e.loaded = false;
        if (e.exists && !stamp(e.path, fileNow)) {
            e.resolved = false;
            return nullptr;
        }
    }
    if (!e.exists)
        return nullptr;
    if (e.loaded && fileNow == e.file)
        return &e.rows;

    kb::dbf::OpenOptions options;
    options.readOnly = true;
    kb::dbf::Table t = data::openTable(folder, name, options);
    std::vector<data::Record> fresh;
    for (data::Row& r : data::readRows(t))
        fresh.push_back(std::move(r.record));
    e.rows = std::move(fresh);
    e.file = fileNow;
    e.loaded = true;
    return &e.rows;
}

} // namespace kb::payroll::Internal
