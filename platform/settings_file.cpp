#include "platform/settings_file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace kb {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string formatNumber(double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string formatText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string formatDate(const Date& d)
{
    if (d.isEmpty())
        return "{}";
    char buf[32];
    std::snprintf(buf, sizeof buf, "{^%04d-%02u-%02u}", d.year(), d.month(), d.day());
    return buf;
}

std::string formatValue(const Scalar& v)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return ".NULL."; }
        std::string operator()(bool b) const { return b ? ".T." : ".F."; }
        std::string operator()(double d) const { return formatNumber(d); }
        std::string operator()(const std::string& s) const { return formatText(s); }
        std::string operator()(const Date& d) const { return formatDate(d); }
    };
    return std::visit(Visitor{}, v);
}

std::optional<std::string> parseText(std::string_view v)
{
    if (v.size() < 2 || v.front() != '"' || v.back() != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        char c = v[i];
        if (c == '"')
            return std::nullopt; // an unescaped quote inside
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 2 >= v.size())
            return std::nullopt; // the backslash escapes the closing quote
        switch (v[++i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<Date> parseDate(std::string_view v)
{
    if (v == "{}")
        return Date{};
    int y = 0;
    unsigned m = 0, d = 0;
    if (v.size() != 13 || v.substr(0, 2) != "{^" || v[6] != '-' || v[9] != '-' || v[12] != '}')
        return std::nullopt;
    auto num = [&](std::size_t pos, std::size_t len, auto& out) {
        auto res = std::from_chars(v.data() + pos, v.data() + pos + len, out);
        return res.ec == std::errc{} && res.ptr == v.data() + pos + len;
    };
    if (!num(2, 4, y) || !num(7, 2, m) || !num(10, 2, d))
        return std::nullopt;
    return Date::fromYmd(y, m, d);
}

std::optional<Scalar> parseValue(std::string_view v)
{
    if (v.empty())
        return std::nullopt;
    if (v.front() == '"') {
        if (auto s = parseText(v))
            return Scalar{std::move(*s)};
        return std::nullopt;
    }
    if (v.front() == '{') {
        if (auto d = parseDate(v))
            return Scalar{*d};
        return std::nullopt;
    }
    if (v.front() == '.') {
        if (text::equalsNoCase(v, ".T."))
            return Scalar{true};
        if (text::equalsNoCase(v, ".F."))
            return Scalar{false};
        if (text::equalsNoCase(v, ".NULL."))
            return Scalar{std::monostate{}};
    }
    double d = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), d);
    if (res.ec == std::errc{} && res.ptr == v.data() + v.size())
        return Scalar{d};
    return std::nullopt;
}

bool validKey(std::string_view key)
{
    return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos && text::trim(key) == key;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new, empty file beside `file` that no other writer uses. Opened with mode
// 0666 so the process's umask decides, as for any other file it creates.
int openTemporary(const fs::path& file, std::string& tempName)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = (file.parent_path() / ("." + file.filename().string() + ".tmp" + std::to_string(::getpid()) + "-"
                                          + std::to_string(counter++)))
                       .string();
        int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the file is renamed or removed: the firm-open
            // clean-up leaves a locked temporary file alone, whatever the
            // machine of its writer.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            ::fcntl(fd, F_OFD_SETLK, &fl);
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolder(const fs::path& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SettingsFile SettingsFile::read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream all;
    all << in.rdbuf();
    return parse(all.str());
}

SettingsFile SettingsFile::parse(std::string_view text)
{
    if (text.starts_with(Utf8Bom))
        text.remove_prefix(Utf8Bom.size());
    SettingsFile out;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = text::trim(line.substr(0, eq));
        auto value = parseValue(text::trim(line.substr(eq + 1)));
        if (key.empty() || !value)
            continue;
        out.set(key, std::move(*value));
    }
    return out;
}

std::string SettingsFile::format() const
{
    std::string out;
    for (const auto& [key, value] : m_entries) {
        out += key;
        out += '=';
        out += formatValue(value);
        out += '\n';
    }
    return out;
}

void SettingsFile::write(const fs::path& file) const
{
    const std::string failed = "Не мога да запиша файла \"" + file.string() + "\"!";
    std::string tempName;
    int fd = openTemporary(file, tempName);
    if (fd < 0)
        throw SettingsError(failed);

    // Keep the mode of the file being replaced: other users of a shared firm
    // folder must still be able to read and rewrite it.
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = writeAll(fd, format()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempName.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(tempName.c_str());
        throw SettingsError(failed);
    }
    syncFolder(file.parent_path());
}

std::size_t SettingsFile::indexOf(std::string_view key) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (text::equalsNoCase(m_entries[i].first, key))
            return i;
    }
    return npos;
}

const SettingsFile::Entry* SettingsFile::find(std::string_view key) const
{
    std::size_t i = indexOf(key);
    return i == npos ? nullptr : &m_entries[i];
}

bool SettingsFile::contains(std::string_view key) const
{
    return find(key) != nullptr;
}

std::optional<Scalar> SettingsFile::get(std::string_view key) const
{
    if (const Entry* e = find(key))
        return e->second;
    return std::nullopt;
}

std::string SettingsFile::text(std::string_view key, std::string_view fallback) const
{
    const Entry* e = find(key);
    if (e && std::holds_alternative<std::string>(e->second))
        return std::get<std::string>(e->second);
    return std::string(fallback);
}

double SettingsFile::number(std::string_view key, double fallback) const
{
    const Entry* e = find(key);
    return e && std::holds_alternative<double>(e->second) ? std::get<double>(e->second) : fallback;
}

bool SettingsFile::logical(std::string_view key, bool fallback) const
{
    const Entry* e = find(key);
    return e && std::holds_alternative<bool>(e->second) ? std::get<bool>(e->second) : fallback;
}

Date SettingsFile::date(std::string_view key, Date fallback) const
{
    const Entry* e = find(key);
    return e && std::holds_alternative<Date>(e->second) ? std::get<Date>(e->second) : fallback;
}

void SettingsFile::set(std::string_view key, Scalar value)
{
    if (!validKey(key))
        throw std::invalid_argument("settings key: " + std::string(key));
    std::size_t i = indexOf(key);
    if (i == npos)
        m_entries.emplace_back(std::string(key), std::move(value));
    else
        m_entries[i].second = std::move(value);
}

bool SettingsFile::remove(std::string_view key)
{
    std::size_t i = indexOf(key);
    if (i == npos)
        return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

} // namespace kb
