#pragma once

// Memo files beside a table: the FoxPro form (.FPT, and .DCT beside a
// database container) with its block size in the header, and the dBase III
// form (.DBT) of 512-byte blocks ended by 0x1A. The store reads memos and
// writes only empty memo files. Internal to the table store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/dbf/io.h"

namespace kb::dbf::Internal {

namespace MemoHeader {
inline constexpr std::size_t NextFreeBlock = 0; // uint32, big-endian
inline constexpr std::size_t BlockSize = 6;     // uint16, big-endian
inline constexpr std::size_t Size = 512;
inline constexpr std::uint16_t DefaultBlockSize = 64;
inline constexpr std::size_t BlockHeaderSize = 8; // type and length, big-endian
inline constexpr std::size_t DBaseBlockSize = 512;
} // namespace MemoHeader

enum class MemoKind { FoxPro, DBase };

// The memo file of a table: same stem, extension FPT (DCT for a .DBC, DBT for
// a dBase III table), in the case of the table's own extension; another case
// of it is found when that one is missing.
std::filesystem::path memoPathFor(const std::filesystem::path& table, MemoKind kind);

// Which memo is read, for the message when its block is damaged.
struct MemoRef {
    const std::string& table;
    const std::string& field;
    std::uint32_t recno = 0;
};

class MemoFile {
public:
    MemoFile(std::unique_ptr<File> file, MemoKind kind, std::string fileName);

    // The raw bytes of the memo at `block`; block 0 is the empty memo. A
    // block that starts or ends beyond the file is refused before anything
    // is allocated for it.
    std::string read(std::uint32_t block, const MemoRef& ref);

private:
    [[noreturn]] void damaged(const MemoRef& ref, std::uint32_t block, const std::string& why) const;
    // The file's size, read again when a block seems to lie beyond it (other
    // programs may add memos while the table is open).
    bool holds(std::uint64_t end);

    std::unique_ptr<File> m_file;
    MemoKind m_kind;
    std::string m_fileName;
    std::uint32_t m_blockSize = 0;
    std::uint64_t m_size = 0;
};

// Writes an empty FoxPro memo file (header only).
void writeEmptyMemo(File& file);

} // namespace kb::dbf::Internal
