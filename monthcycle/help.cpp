/*
 * Turns a help number into a page address by a table lookup and hands that address to the shell.
 * Help_Run goes through page and page through load, so callers need no order of their own. The
 * first lookup reads all live rows into memory and later ones use that copy alone.
 */
#include "monthcycle/help.h"

#include <cmath>
#include <system_error>

#include "frame/shell.h"
#include "platform/dbf/table.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;


std::vector<dbf::FieldDef> helpTableFields()
{
    return {dbf::FieldDef::N("hlpid", 6), dbf::FieldDef::C("htmlink", 254)};
}

fs::path helpTablePath(const fs::path& programFileFolder, std::string_view programFileStem)
{
    const std::string name = std::string(programFileStem) + HelpTableSuffix;
    const fs::path folder = programFileFolder / HelpFolder;
    // A file that is found comes back as found; without one the composed path is still returned,
    // so the caller has a name to test.
    if (const auto found = paths::findFile(programFileFolder, std::string(HelpFolder) + "\\" + name))
        return *found;
    return folder / name;
}

HelpLinks::HelpLinks(fs::path table, std::string baseUrl) : m_table(std::move(table)), m_baseUrl(std::move(baseUrl))
{
    // page joins base and link by plain concatenation, hence the closing slash. An empty base
    // stays empty, which page reads as not set.
    if (!m_baseUrl.empty() && m_baseUrl.back() != '/')
        m_baseUrl += '/';
}

bool HelpLinks::exists() const
{
    std::error_code ec;
    return fs::is_regular_file(m_table, ec);
}

void HelpLinks::load()
{
    if (m_loaded)
        return;
    // Set before the read, so a failed open is not tried again on later calls.
    m_loaded = true;
    try {
        dbf::Table t = dbf::Table::open(m_table, dbf::OpenOptions{dbf::Access::Shared, true, std::nullopt, nullptr});
        const int id = t.requireField("hlpid"), link = t.requireField("htmlink");
        t.forEachLive({id, link}, [&](std::uint32_t, const std::vector<Scalar>& v) {
            const double* n = std::get_if<double>(&v[0]);
            const std::string* s = std::get_if<std::string>(&v[1]);
            // A row without a usable number is kept under id 0: it may be the first row, which
            // serves as the fallback.
            m_rows.emplace_back(n ? static_cast<int>(std::lround(*n)) : 0,
                                s ? std::string(text::trim(*s)) : std::string());
        });
    } catch (const std::exception&) {
        // Drops the rows read before the failure, so a half-read table gives no answers.
        m_rows.clear();
    }
}

std::optional<std::string> HelpLinks::page(int h)
{
    load();
    if (m_rows.empty())
        return std::nullopt;
    // The first row is only the default for a missing number. A row that is found but has an empty
    // link yields nothing, not the first row's page.
    std::string link = m_rows.front().second;
    for (const auto& [id, address] : m_rows)
        if (id == h) {
            link = address;
            break;
        }
    if (link.empty())
        return std::nullopt;
    const std::string lower = text::toLower(link);
    if (lower.starts_with("https://") || lower.starts_with("http://"))
        return link;
    if (m_baseUrl.empty())
        return std::nullopt;
    return m_baseUrl + (link.front() == '/' ? link.substr(1) : link);
}

std::optional<shell::Result> HelpLinks::Help_Run(int h, frame::Shell& shell)
{
    const std::optional<std::string> address = page(h);
    if (!address)
        return std::nullopt;
    return shell.openUrl(*address);
}

} // namespace kb::monthcycle
