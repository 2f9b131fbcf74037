/*
 * Moves a file into a freedesktop.org trash folder, writing its record under info before the file
 * itself arrives under files. The name is first made free in both folders, since the two entries
 * are tied together by it. A rename is tried first and a copy with removal second; when the move
 * fails the record is taken away again.
 */
#include "platform/trash.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace kb::trash {

namespace {

// Percent-encoding of a path for the Path key of a trash info file.
std::string encodePath(const std::string& s)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : s) {
        // isalnum is undefined for negative values, and a plain char can be negative for bytes
        // above 0x7F.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            // Two hex digits for each byte: a blank (0x20) becomes %20. A line break is encoded
            // too, so a path cannot spill onto a second line of the record.
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::filesystem::path homeTrash()
{
    // A variable that is set but empty counts as unset.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".local/share/Trash";
}

bool moveToTrash(const std::filesystem::path& file, const std::filesystem::path& trash)
{
    std::error_code ec;
    // The record must tell where the file came from whatever the working directory is later, so
    // the path is made absolute.
    const std::filesystem::path source = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::exists(source, ec))
        return false;
    std::filesystem::create_directories(trash / "files", ec);
    std::filesystem::create_directories(trash / "info", ec);
    const std::string stem = source.stem().string(), ext = source.extension().string();
    std::string name = source.filename().string();
    // Both folders are searched because a rename on POSIX replaces an existing file. A second
    // a.txt becomes a.2.txt, a third a.3.txt.
    for (int i = 2; std::filesystem::exists(trash / "info" / (name + ".trashinfo"), ec) ||
                    std::filesystem::exists(trash / "files" / name, ec);
         ++i)
        name = stem + "." + std::to_string(i) + ext;
    const std::filesystem::path info = trash / "info" / (name + ".trashinfo");
    {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
        std::ofstream out(info, std::ios::binary);
        out << "[Trash Info]\nPath=" << encodePath(source.string()) << "\nDeletionDate=" << when << "\n";
        if (!out)
            return false;
    }
    std::filesystem::rename(source, trash / "files" / name, ec);
    if (ec) {
        // Another file system: copied there, then removed here once the copy stands.
        std::filesystem::copy_file(source, trash / "files" / name, ec);
        if (!ec)
            std::filesystem::remove(source, ec);
    }
    if (ec) {
        // The call overwrites `ec`, so the failure is reported by the fixed false below.
        std::filesystem::remove(info, ec);
        return false;
    }
    return true;
}

} // namespace kb::trash
