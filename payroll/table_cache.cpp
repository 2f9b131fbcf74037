#include "payroll/table_cache.h"

#include <system_error>

#include "data/table_access.h"

namespace kb::payroll::Internal {

const std::vector<data::Record>* TableCache::rows(const std::filesystem::path& folder, std::string_view name)
{
    if (!data::tableExists(folder, name))
        return nullptr;
    const std::filesystem::path path = data::tablePath(folder, name);
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(path, ec);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return nullptr;
    auto it = m_entries.find(path);
    if (it != m_entries.end() && it->second.mtime == mtime && it->second.size == size)
        return &it->second.rows;

    Entry e;
    e.mtime = mtime;
    e.size = size;
    kb::dbf::OpenOptions options;
    options.readOnly = true;
    kb::dbf::Table t = data::openTable(folder, name, options);
    for (data::Row& r : data::readRows(t))
        e.rows.push_back(std::move(r.record));
    auto& slot = m_entries[path];
    slot = std::move(e);
    return &slot.rows;
}

} // namespace kb::payroll::Internal
