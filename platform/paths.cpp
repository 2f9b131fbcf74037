#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace kb::paths {

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string inQuotes(std::string_view s)
{
    std::string out = "\"";
    out += s;
    out += '"';
    return out;
}

[[noreturn]] void throwOutside(std::string_view winPath, const fs::path& base)
{
    throw PathError("Пътят " + inQuotes(winPath) + " излиза извън папката " + inQuotes(base.string()) + "!");
}

// The path without a trailing empty element ("/a/b/" -> "/a/b").
fs::path withoutTrailingSeparator(fs::path p)
{
    if (!p.has_filename() && p.has_relative_path())
        p = p.parent_path();
    return p;
}

bool isWithin(const fs::path& inner, const fs::path& outer)
{
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// The entry of `dir` named `name` without regard to case; the exact spelling
// wins, else the first match in byte order, so the choice never depends on the
// order the directory happens to list its entries in.
std::optional<std::string> matchEntry(const fs::path& dir, const std::string& name)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir / name, ec)))
        return name;
    std::optional<std::string> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (text::equalsNoCase(entry, name) && (!best || entry < *best))
            best = std::move(entry);
    }
    return best;
}

char32_t upperCodePoint(char32_t cp)
{
    std::string one;
    text::appendUtf8(one, cp);
    const std::string up = text::toUpper(one);
    std::size_t pos = 0;
    return text::decodeAt(up, pos);
}

std::u32string upperCodePoints(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();)
        out.push_back(upperCodePoint(text::decodeAt(utf8, pos)));
    return out;
}

bool isReservedDeviceName(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    stem = text::trimRight(stem);
    const std::string up = text::toUpper(stem);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), up) != plain.end())
        return true;
    return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '1' && up[3] <= '9';
}

} // namespace

PathKind kindOf(std::string_view winPath)
{
    if (winPath.size() >= 2 && isSeparator(winPath[0]) && isSeparator(winPath[1]))
        return PathKind::Network;
    if (winPath.size() >= 2 && winPath[1] == ':'
        && ((winPath[0] >= 'A' && winPath[0] <= 'Z') || (winPath[0] >= 'a' && winPath[0] <= 'z')))
        return PathKind::Drive;
    if (!winPath.empty() && isSeparator(winPath[0]))
        return PathKind::Rooted;
    return PathKind::Relative;
}

std::vector<std::string> components(std::string_view winPath)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= winPath.size(); ++i) {
        if (i == winPath.size() || isSeparator(winPath[i])) {
            if (i > start)
                out.emplace_back(winPath.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

fs::path resolve(const fs::path& base, std::string_view winPath, Bound bound)
{
    if (winPath.find('\0') != std::string_view::npos)
        throw PathError("Пътят " + inQuotes(winPath) + " съдържа недопустим знак!");

    const fs::path absBase = withoutTrailingSeparator(fs::absolute(base).lexically_normal());
    const PathKind kind = kindOf(winPath);
    if (bound == Bound::Inside && kind != PathKind::Relative)
        throwOutside(winPath, absBase);
    if (kind == PathKind::Drive)
        throw PathError("Пътят " + inQuotes(winPath) + " започва с буква на устройство, а такива устройства тук няма!");
    if (kind == PathKind::Network)
        throw PathError("Мрежовият път " + inQuotes(winPath)
                        + " не се поддържа. Свържете мрежовата папка като локална папка и посочете нея!");

    fs::path cur = kind == PathKind::Rooted ? fs::path("/") : absBase;
    bool onDisk = true; // `cur` exists, so the next component is looked up
    int depth = 0;      // components below the base, for Bound::Inside
    std::error_code ec;
    for (const std::string& comp : components(winPath)) {
        if (comp == ".")
            continue;
        // The longest name a Linux file system keeps, in bytes.
        if (comp.size() > 255)
            throw PathError("Името " + inQuotes(text::left(comp, 40) + "...") + " в пътя е по-дълго от 255 байта, "
                            "колкото най-много допуска файловата система!");
        if (comp == "..") {
            if (bound == Bound::Inside && depth == 0)
                throwOutside(winPath, absBase);
            --depth;
            cur = cur.parent_path();
            onDisk = fs::is_directory(cur, ec);
            continue;
        }
        ++depth;
        std::optional<std::string> entry;
        if (onDisk)
            entry = matchEntry(cur, comp);
        onDisk = entry.has_value();
        cur /= entry ? *entry : comp;
    }

    // A symbolic link inside the base may still point out of it.
    if (bound == Bound::Inside) {
        const fs::path realBase = withoutTrailingSeparator(fs::weakly_canonical(absBase, ec));
        const fs::path real = withoutTrailingSeparator(fs::weakly_canonical(cur, ec));
        if (ec || !isWithin(real, realBase))
            throwOutside(winPath, absBase);
    }
    return cur;
}

std::optional<fs::path> findFile(const fs::path& folder, std::string_view winPath, Bound bound)
{
    fs::path p = resolve(folder, winPath, bound);
    std::error_code ec;
    if (!fs::exists(p, ec))
        return std::nullopt;
    return p;
}

bool matches(std::string_view name, std::string_view pattern)
{
    const std::u32string n = upperCodePoints(name);
    const std::u32string p = upperCodePoints(pattern);
    // Greedy match with one backtrack point: the last '*' seen.
    std::size_t ni = 0, pi = 0;
    std::size_t starP = std::u32string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == U'*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::u32string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*')
        ++pi;
    return pi == p.size();
}

std::vector<fs::path> glob(const fs::path& base, std::string_view winPattern, Bound bound)
{
    std::string_view rest = winPattern;
    while (!rest.empty() && isSeparator(rest.back()))
        rest.remove_suffix(1);
    const std::size_t cut = rest.find_last_of("\\/");
    const std::string_view pattern = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    const std::string_view folderPart = cut == std::string_view::npos ? std::string_view{} : rest.substr(0, cut + 1);
    if (pattern.empty())
        return {};
    const fs::path folder = resolve(base, folderPart, bound);

    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (matches(it->path().filename().string(), pattern))
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

fs::path makeFolders(const fs::path& base, std::string_view winPath, Bound bound)
{
    fs::path p = resolve(base, winPath, bound);
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec || !fs::is_directory(p, ec))
        throw PathError("Не мога да създам папка " + inQuotes(p.string()) + "!");
    return p;
}

std::string sanitizeComponent(std::string_view name)
{
    static constexpr std::u32string_view forbidden = U"<>:\"/\\|?*";
    std::string kept;
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t cp = text::decodeAt(name, pos);
        if (cp < 0x20 || cp == 0x7F || forbidden.find(cp) != std::u32string_view::npos)
            continue;
        if (cp == U'.' && !kept.empty() && kept.back() == '.')
            continue;
        text::appendUtf8(kept, cp);
    }
    std::size_t first = kept.find_first_not_of(". ");
    if (first == std::string::npos)
        return {};
    std::size_t last = kept.find_last_not_of(". ");
    std::string out = kept.substr(first, last - first + 1);
    if (isReservedDeviceName(out))
        out.insert(out.begin(), '_');
    return out;
}

} // namespace kb::paths
