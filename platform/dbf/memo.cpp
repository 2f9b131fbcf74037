/*
 * Finds the memo file that belongs to a table, reads single memos from it by block number, and
 * writes the header of a new empty one. The constructor settles the block size, and read() uses it
 * to turn a block number into a byte offset. Before it touches a block, read() asks holds()
 * whether the file reaches that far, and damaged() turns a refusal into an error naming the field,
 * record and table.
 */
#include "platform/dbf/memo.h"

#include <array>
#include <system_error>

#include "platform/dbf/dbf_error.h"
#include "platform/text.h"

namespace kb::dbf::Internal {

namespace {

std::uint32_t readBe32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Only A to Z count as upper case, so a table name without an extension passes too and gets a
// lower-case memo extension.
bool allLower(const std::string& s)
{
    for (char c : s)
        if (c >= 'A' && c <= 'Z')
            return false;
    return true;
}

// Memos longer than this are taken as a damaged file rather than allocated.
constexpr std::uint32_t MaxMemoLength = 64u << 20;

} // namespace

std::filesystem::path memoPathFor(const std::filesystem::path& table, MemoKind kind)
{
    const std::string ext = table.extension().string();
    std::string memoExt = kind == MemoKind::DBase ? ".DBT" : text::equalsNoCase(ext, ".dbc") ? ".DCT" : ".FPT";
    if (allLower(ext))
        memoExt = text::toLower(memoExt);
    std::filesystem::path memo = table;
    memo.replace_extension(memoExt);
    std::error_code ec;
    if (std::filesystem::exists(memo, ec))
        return memo;
    const std::string wanted = memo.filename().string();
    const std::filesystem::path dir = table.has_parent_path() ? table.parent_path() : std::filesystem::path(".");
    // Reached only when the exact name is missing. A folder that cannot be listed sets ec and ends
    // the loop, so the wanted name is returned and opening it reports the failure.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (text::equalsNoCase(it->path().filename().string(), wanted))
            return it->path();
    return memo;
}

MemoFile::MemoFile(std::unique_ptr<File> file, MemoKind kind, std::string fileName)
    : m_file(std::move(file)), m_kind(kind), m_fileName(std::move(fileName))
{
    if (m_kind == MemoKind::DBase) {
        m_blockSize = MemoHeader::DBaseBlockSize;
        return;
    }
    std::array<std::uint8_t, 8> h{};
    if (m_file->read(0, h.data(), h.size()) != h.size())
        throw DbfError("Мемо файлът " + m_fileName + " е повреден (късо заглавие).");
    // Big-endian: the bytes 0x00 0x40 give 64. Zero is refused below because it would put every
    // block at offset 0.
    m_blockSize = static_cast<std::uint32_t>((h[MemoHeader::BlockSize] << 8) | h[MemoHeader::BlockSize + 1]);
    if (m_blockSize == 0)
        throw DbfError("Мемо файлът " + m_fileName + " е повреден (нулев размер на блока).");
}

void MemoFile::damaged(const MemoRef& ref, std::uint32_t block, const std::string& why) const
{
    throw DbfError("Мемо полето " + ref.field + " в запис " + std::to_string(ref.recno) + " на таблицата " + ref.table +
                   " е повредено: блок " + std::to_string(block) + " на мемо файла " + m_fileName + " " + why + ".");
}

bool MemoFile::holds(std::uint64_t end)
{
    // m_size starts at 0, so the first block asks the file for its size; later blocks within that
    // size cost no further call.
    if (end <= m_size)
        return true;
    m_size = m_file->size();
    return end <= m_size;
}

std::string MemoFile::read(std::uint32_t block, const MemoRef& ref)
{
    if (block == 0)
        return {};
    // Widened before multiplying, since a large block number times the block size can pass 32
    // bits. Block 8 of 64 bytes starts at 512, just after the header.
    const std::uint64_t at = std::uint64_t{block} * m_blockSize;
    if (m_kind == MemoKind::FoxPro) {
        std::array<std::uint8_t, MemoHeader::BlockHeaderSize> bh{};
        if (!holds(at + bh.size()) || m_file->read(at, bh.data(), bh.size()) != bh.size())
            damaged(ref, block, "липсва");
        const std::uint32_t length = readBe32(bh.data() + 4);
        if (length > MaxMemoLength || !holds(at + bh.size() + length))
            damaged(ref, block, "посочва " + std::to_string(length) + " байта, а файлът свършва преди тях");
        std::string data(length, '\0');
        if (m_file->read(at + bh.size(), data.data(), length) != length)
            damaged(ref, block, "посочва " + std::to_string(length) + " байта, а файлът свършва преди тях");
        return data;
    }
    // dBase III: the text runs to the first end mark.
    if (!holds(at + 1))
        damaged(ref, block, "липсва");
    std::string data;
    std::string chunk(MemoHeader::DBaseBlockSize, '\0');
    // A text of 600 bytes takes two rounds: 512 bytes whole, then the mark at position 88. The
    // mark counts only below got, because a short read leaves bytes of the previous round behind
    // it in chunk.
    for (std::uint64_t pos = at;; pos += chunk.size()) {
        const std::size_t got = m_file->read(pos, chunk.data(), chunk.size());
        const std::size_t end = chunk.find('\x1A');
        if (end != std::string::npos && end < got) {
            data.append(chunk, 0, end);
            break;
        }
        data.append(chunk, 0, got);
        if (got < chunk.size() || data.size() > MaxMemoLength)
            break;
    }
    return data;
}

void writeEmptyMemo(File& file)
{
    std::array<std::uint8_t, MemoHeader::Size> h{};
    // The first free block follows the header: 512 / 64 = 8.
    const std::uint32_t next = MemoHeader::Size / MemoHeader::DefaultBlockSize;
    h[MemoHeader::NextFreeBlock + 0] = static_cast<std::uint8_t>(next >> 24);
    h[MemoHeader::NextFreeBlock + 1] = static_cast<std::uint8_t>(next >> 16);
    h[MemoHeader::NextFreeBlock + 2] = static_cast<std::uint8_t>(next >> 8);
    h[MemoHeader::NextFreeBlock + 3] = static_cast<std::uint8_t>(next);
    h[MemoHeader::BlockSize] = static_cast<std::uint8_t>(MemoHeader::DefaultBlockSize >> 8);
    h[MemoHeader::BlockSize + 1] = static_cast<std::uint8_t>(MemoHeader::DefaultBlockSize & 0xFF);
    file.write(0, h.data(), h.size());
}

} // namespace kb::dbf::Internal
