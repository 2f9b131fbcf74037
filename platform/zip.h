#pragma once

// ZIP archives on libzip: one writer that adds files under a given entry
// name, one reader that lists entries and extracts one entry into a file.
// Failures throw ZipError with a Bulgarian message naming the archive.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb::zip {

class ZipError : public std::runtime_error {
public:
    ZipError(const std::string& message, std::string reason) : std::runtime_error(message), m_reason(std::move(reason))
    {
    }
    // The message without the archive's name, for a caller that names the file its own way.
    const std::string& reason() const { return m_reason; }

private:
    std::string m_reason;
};

// What the archive says about one entry.
struct EntryInfo {
    std::string name;          // as stored, with any folder part
    std::uint64_t size = 0;    // uncompressed bytes, as declared
    std::uint64_t packed = 0;  // compressed bytes, as declared
    bool folder = false;       // the name ends with '/'
    bool link = false;         // a symbolic link (Unix attributes)
    bool special = false;      // a device, pipe or socket (Unix attributes)
};

// How far a reader lets an archive expand, so that a hostile one (a small
// file that inflates to gigabytes, or declares less than it holds) is
// refused rather than filling the disk or the memory. Both the sizes the
// archive declares and the bytes really inflated are held to them.
struct Limits {
    std::uint64_t entryBytes;  // one entry, uncompressed
    std::uint64_t totalBytes;  // every entry read through one reader
    // Uncompressed over compressed bytes of one entry. Deflate cannot pass
    // about 1032:1, and a table of blank rows comes near it, so the bound
    // sits just above: it refuses the other methods' bombs and sizes that lie.
    std::uint64_t maxRatio;
};
// A firm's archive: its tables, memos and settings files.
inline constexpr Limits FirmArchiveLimits{std::uint64_t{1} << 30, std::uint64_t{2} << 30, 1100};
// A document or workbook template: XML parts and a few pictures, held in memory.
inline constexpr Limits TemplateLimits{std::uint64_t{64} << 20, std::uint64_t{256} << 20, 1100};

// Empty when `info` keeps within `limits` with `usedBefore` bytes already
// read; otherwise the Bulgarian reason, naming the entry.
std::string overLimit(const EntryInfo& info, const Limits& limits, std::uint64_t usedBefore);

// Writes a new archive. libzip writes into a temporary file beside `archive`
// and renames it at close(), so a failed run leaves no half archive and an
// older file of the name stays until the new one is whole.
class ZipWriter {
public:
    explicit ZipWriter(const std::filesystem::path& archive, int level = 6);
    ~ZipWriter(); // discards an archive that was not closed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds `file` under `entryName` (no folder part unless the caller gives one).
    void add(const std::filesystem::path& file, const std::string& entryName);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Every read is held to its limits: an entry whose declared or inflated
// size passes them throws ZipError, and no more than the limit is written.
class ZipReader {
public:
    // `strict`: the archive's directory is checked against its entries'
    // headers too (a template's maker may leave them slightly apart).
    explicit ZipReader(const std::filesystem::path& archive, const Limits& limits = FirmArchiveLimits,
                       bool strict = true);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::size_t count() const;
    // Index from 0; throws for an entry whose header cannot be read.
    EntryInfo entry(std::size_t index) const;
    // Writes entry `index` into `target` (created or replaced); checks the
    // CRC. A refused entry leaves no `target`.
    void extract(std::size_t index, const std::filesystem::path& target) const;
    // Entry `index` in memory, read in pieces (never sized by what the
    // archive declares).
    std::string read(std::size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kb::zip
