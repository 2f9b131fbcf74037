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
    using std::runtime_error::runtime_error;
};

// What the archive says about one entry.
struct EntryInfo {
    std::string name;          // as stored, with any folder part
    std::uint64_t size = 0;    // uncompressed bytes
    bool folder = false;       // the name ends with '/'
    bool link = false;         // a symbolic link (Unix attributes)
    bool special = false;      // a device, pipe or socket (Unix attributes)
};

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

class ZipReader {
public:
    explicit ZipReader(const std::filesystem::path& archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::size_t count() const;
    // Index from 0; throws for an entry whose header cannot be read.
    EntryInfo entry(std::size_t index) const;
    // Writes entry `index` into `target` (created or replaced); checks the CRC.
    void extract(std::size_t index, const std::filesystem::path& target) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kb::zip
