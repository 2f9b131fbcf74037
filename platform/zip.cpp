/*
 * Writes and reads ZIP archives through libzip. A ZipWriter gathers entries and produces the
 * archive only in close(); destroyed before that, it drops them. A ZipReader describes entries
 * from the archive's directory, and both of its ways of unpacking go through one streaming
 * routine. That routine holds the declared and the real sizes to the same limits and keeps a
 * running total for the reader's whole life. Failures leave as ZipError.
 */
#include "platform/zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace kb::zip {

namespace {

// The library's string belongs to the error object, so it is copied out before the caller calls
// zip_error_fini.
std::string errorText(zip_error_t* error)
{
    const char* s = zip_error_strerror(error);
    return s ? s : "";
}

// The exception gets the reason twice: within the full message naming the archive, and bare.
[[noreturn]] void fail(const std::filesystem::path& archive, const std::string& what)
{
    throw ZipError("Архивът " + archive.filename().string() + ": " + what, what);
}

zip_t* openArchive(const std::filesystem::path& archive, int flags, const char* refusal)
{
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), flags, &code);
    if (!za) {
        // zip_open reports only a number on failure; an error object is built from it to obtain
        // the text.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        fail(archive, std::string(refusal) + " (" + text + ")");
    }
    return za;
}

// Rounds up to whole units of 1048576 bytes: 1 byte gives "1 MB", 1048577 give "2 MB".
std::string mib(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

// Returns the reason for refusal, or an empty string when the entry fits. `usedBefore` must not
// include the entry itself.
std::string overLimit(const EntryInfo& info, const Limits& limits, std::uint64_t usedBefore)
{
    const std::string head = "записът " + info.name + " ";
    if (info.size > limits.entryBytes)
        return head + "се разгъва до повече от " + mib(limits.entryBytes) + ", допустимото за един запис";
    // Written as a subtraction because the sum of both sizes could overflow; the first test keeps
    // the subtraction from going below zero. With a total of 100 and a size of 30, 70 used before
    // still pass and 71 do not.
    if (info.size > limits.totalBytes || usedBefore > limits.totalBytes - info.size)
        return head + "надхвърля " + mib(limits.totalBytes) + ", допустимото за всички записи заедно";
    // An entry of a few bytes has no telling ratio; a stored one has 1.
    if (info.size > 4096 && info.size / std::max<std::uint64_t>(info.packed, 1) > limits.maxRatio)
        return head + "се разгъва над " + std::to_string(limits.maxRatio) +
               " пъти и е вероятно злонамерен";
    return {};
}

struct ZipWriter::Impl {
    std::filesystem::path path;
    zip_t* za = nullptr;
    int level = 6;
};

ZipWriter::ZipWriter(const std::filesystem::path& archive, int level) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = archive;
    m_impl->level = level;
    // ZIP_TRUNCATE treats an existing archive as empty, but the file on disk is replaced only when
    // close() succeeds.
    m_impl->za = openArchive(archive, ZIP_CREATE | ZIP_TRUNCATE, "не може да бъде създаден");
}

ZipWriter::~ZipWriter()
{
    // Still open means that close() was not reached: the entries are dropped and nothing is
    // written.
    if (m_impl->za)
        zip_discard(m_impl->za);
}

void ZipWriter::add(const std::filesystem::path& file, const std::string& entryName)
{
    if (!m_impl->za)
        fail(m_impl->path, "е затворен");
    zip_error_t error;
    zip_error_init(&error);
    // Takes the file from its start to its end. The contents are read when the archive is closed,
    // so the file must stay in place and unchanged until close().
    zip_source_t* src = zip_source_file_create(file.c_str(), 0, -1, &error);
    if (!src) {
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        fail(m_impl->path, "файлът " + file.filename().string() + " не може да бъде прочетен (" + text + ")");
    }
    zip_error_fini(&error);
    // On success the archive takes over the source; on failure it stays ours and must be freed.
    // ZIP_FL_OVERWRITE makes a second entry of the same name replace the first.
    const zip_int64_t index = zip_file_add(m_impl->za, entryName.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        fail(m_impl->path, "файлът " + entryName + " не е добавен (" + zip_strerror(m_impl->za) + ")");
    }
    zip_set_file_compression(m_impl->za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             static_cast<zip_uint32_t>(m_impl->level));
}

// A second call does nothing, and add() refuses after the first, whether that succeeded or failed.
void ZipWriter::close()
{
    if (!m_impl->za)
        return;
    if (zip_close(m_impl->za) != 0) {
        // A failed zip_close leaves the archive open, so it has to be discarded here; the text is
        // copied first because it belongs to the archive.
        const std::string text = zip_strerror(m_impl->za);
        zip_discard(m_impl->za);
        m_impl->za = nullptr;
        fail(m_impl->path, "не е записан (" + text + ")");
    }
    m_impl->za = nullptr;
}

struct ZipReader::Impl {
    std::filesystem::path path;
    zip_t* za = nullptr;
    Limits limits{};
    // Reading one entry twice counts it twice. The const methods can change it because they reach
    // it through m_impl.
    std::uint64_t used = 0; // bytes inflated so far, across entries

    // Streams entry `index` to `sink` in pieces, held to the limits.
    void stream(std::size_t index, const EntryInfo& info, const std::function<void(const char*, std::size_t)>& sink);
};

// The sink may already have received pieces when this throws, so its caller must discard what it
// gathered.
void ZipReader::Impl::stream(std::size_t index, const EntryInfo& info,
                             const std::function<void(const char*, std::size_t)>& sink)
{
    if (const std::string why = overLimit(info, limits, used); !why.empty())
        fail(path, why);
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf)
        fail(path, "запис " + std::to_string(index + 1) + " не се отваря (" + zip_strerror(za) + ")");
    // The bytes really inflated, whatever was declared: the same bounds.
    EntryInfo seen = info;
    // Keeps the name and packed size for overLimit and counts the real size from zero.
    seen.size = 0;
    char buffer[1 << 16];
    bool ok = true;
    std::string why;
    try {
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            seen.size += static_cast<std::uint64_t>(n);
            // Checked before the piece is passed on, so the sink never receives bytes beyond a
            // limit.
            why = overLimit(seen, limits, used);
            if (!why.empty())
                break;
            sink(buffer, static_cast<std::size_t>(n));
        }
    } catch (...) {
        // The sink may throw as well; the entry is closed before the exception goes on.
        zip_fclose(zf);
        throw;
    }
    // zip_fclose reports a CRC mismatch found at the end of the data.
    const int closeCode = zip_fclose(zf);
    if (!why.empty())
        fail(path, why);
    if (!ok || closeCode != 0)
        fail(path, "запис " + std::to_string(index + 1) + " е повреден");
    // Added only at the end: overLimit adds seen.size to `used` itself, and counting pieces
    // earlier would count them twice.
    used += seen.size;
}

ZipReader::ZipReader(const std::filesystem::path& archive, const Limits& limits, bool strict)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->path = archive;
    m_impl->limits = limits;
    // ZIP_CHECKCONS makes the library run further consistency checks and refuse an archive that
    // fails them.
    m_impl->za = openArchive(archive, ZIP_RDONLY | (strict ? ZIP_CHECKCONS : 0), "не се отваря");
}

ZipReader::~ZipReader()
{
    if (m_impl->za)
        zip_discard(m_impl->za);
}

std::size_t ZipReader::count() const
{
    const zip_int64_t n = zip_get_num_entries(m_impl->za, 0);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

EntryInfo ZipReader::entry(std::size_t index) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_impl->za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        fail(m_impl->path, "запис " + std::to_string(index + 1) + " не се чете");
    EntryInfo info;
    info.name = st.name;
    // A size the archive does not give becomes 0 and passes the first check in stream(), which
    // then relies on counting the real bytes.
    info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    info.folder = !info.name.empty() && info.name.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_impl->za, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // Unix systems keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0120777, a
        // symbolic link.
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        const mode_t type = mode & S_IFMT;
        info.link = type == S_IFLNK;
        // Devices, pipes and sockets. Type 0 means that no type was recorded and is not special.
        info.special = type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK;
        if (type == S_IFDIR)
            info.folder = true;
    }
    return info;
}

void ZipReader::extract(std::size_t index, const std::filesystem::path& target) const
{
    // Comes before the target is opened, so an entry that cannot be described leaves an existing
    // file untouched.
    const EntryInfo info = entry(index);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        fail(m_impl->path, "файлът " + target.filename().string() + " не може да бъде записан");
    try {
        m_impl->stream(index, info, [&](const char* p, std::size_t n) { out.write(p, static_cast<std::streamsize>(n)); });
        // Closed inside the try because buffered bytes may fail only now, as on a full disk. A
        // failed write in the sink also leaves the stream in error and is caught by the test
        // below.
        out.close();
        if (!out)
            fail(m_impl->path, "файлът " + target.filename().string() + " не може да бъде записан");
    } catch (...) {
        // An incomplete target is removed, and with it goes any older file of that name, already
        // truncated. The error code keeps a failed removal from replacing the first exception.
        out.close();
        std::error_code ec;
        std::filesystem::remove(target, ec);
        throw;
    }
}

// The whole entry is held in memory, bounded by the limits; an exception leaves the caller with no
// partial data.
std::string ZipReader::read(std::size_t index) const
{
    const EntryInfo info = entry(index);
    std::string data;
    m_impl->stream(index, info, [&](const char* p, std::size_t n) { data.append(p, n); });
    return data;
}

} // namespace kb::zip
