#pragma once

// The state behind a Table, shared by its two sources (table.cpp: open,
// read, write; table_rebuild.cpp: create, pack, restructure).

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <system_error>

#include "platform/dbf/code_page.h"
#include "platform/dbf/field_codec.h"
#include "platform/dbf/layout.h"
#include "platform/dbf/memo.h"
#include "platform/dbf/table.h"

namespace kb::dbf {

struct Table::Impl final : Internal::MemoSource {
    std::filesystem::path path;
    std::string fileName; // for messages
    std::shared_ptr<Io> io;
    std::unique_ptr<File> file;
    Access access = Access::Shared;
    bool readOnly = false;
    Internal::Layout layout;
    const CodePage* codePage = nullptr;
    std::unique_ptr<Internal::MemoFile> memoFile;
    int headerLockDepth = 0;
    // Records only grow while a table is open (pack and restructure need it
    // alone), so a number once seen stays valid.
    std::uint32_t knownCount = 0;
    std::optional<Damage> damage;

    // The record being decoded, for the messages of memo reads.
    std::uint32_t decodingRecno = 0;

    std::string memo(std::uint32_t block, const Internal::Column& field) override;
    // A damaged number met in record `recno`: the DbfError that names the
    // table, the record and the field.
    [[noreturn]] void damagedAt(std::uint32_t recno, const Internal::DamagedNumber& e);

    void requireOpen() const;
    void requireWritable() const;
    void requireExclusive(const char* doneTo) const;
    [[noreturn]] void ioFailed(const std::system_error& e, const char* doing) const;
    [[noreturn]] void inUse() const;

    std::uint32_t countFromHeader();
    // The rows a reader goes by: `headerCount` cut to the whole rows of a
    // file of `fileSize` bytes; a cut count is noted as damage.
    std::uint32_t rowsThere(std::uint32_t headerCount, std::uint64_t fileSize);
    void requireRecord(std::uint32_t recno);
    std::uint64_t recordOffset(std::uint32_t recno) const
    {
        return layout.headerLength + std::uint64_t{recno - 1} * layout.recordLength;
    }
    void readRecords(std::uint32_t first, std::uint32_t count, char* out);
    // Every record up to the count read now, in reads of about 1 MiB:
    // `fn(first, count, bytes)` for records first .. first + count - 1, one
    // after another at `bytes`, followed by CodePage::ReadSlack zeros.
    template <typename Fn>
    void scanChunks(Fn&& fn);
    // The same a record at a time: `fn(recno, bytes)`.
    template <typename Fn>
    void scanAll(Fn&& fn);
    // The same, skipping the rows marked deleted.
    template <typename Fn>
    void scanLive(Fn&& fn)
    {
        scanAll([&](std::uint32_t recno, const char* rec) {
            if (rec[0] != Internal::DeletedFlag)
                fn(recno, rec);
        });
    }
    void decodeRecord(const char* rec, std::vector<kb::Scalar>& out);
    // A record of null values (every field in its blank form), which
    // encodeRow writes over.
    std::vector<char> blankRecordBytes() const;
    // Encodes a whole row (deletion flag included) over a copy of
    // blankRecordBytes() at `out`. `appendedRow`: the 1-based row of a bulk
    // append, for messages (0: none).
    void encodeRow(const std::vector<kb::Scalar>& values, char* out, std::size_t appendedRow);
    // Appends `count` encoded rows under the header lock; `rows` has room
    // for one byte more, where the end mark is put to go out with them.
    std::uint32_t appendEncoded(char* rows, std::uint32_t count);

    void lockHeader();
    void unlockHeader();

    std::filesystem::path tempPathBeside() const;
};

template <typename Fn>
void Table::Impl::scanChunks(Fn&& fn)
{
    constexpr std::size_t ScanBytes = 1u << 20;
    const std::uint32_t count = countFromHeader();
    const std::size_t len = layout.recordLength;
    const auto perChunk = static_cast<std::uint32_t>(std::max<std::size_t>(1, ScanBytes / len));
    // Zeros after the records: the decoders read a word at a time.
    std::vector<char> buf(std::size_t{std::min(perChunk, std::max(count, 1u))} * len + CodePage::ReadSlack);
    for (std::uint32_t first = 1; first <= count; first += perChunk) {
        const std::uint32_t n = std::min(perChunk, count - first + 1);
        readRecords(first, n, buf.data());
        fn(first, n, static_cast<const char*>(buf.data()));
    }
}

template <typename Fn>
void Table::Impl::scanAll(Fn&& fn)
{
    const std::size_t len = layout.recordLength;
    scanChunks([&](std::uint32_t first, std::uint32_t n, const char* bytes) {
        for (std::uint32_t i = 0; i < n; ++i) {
            decodingRecno = first + i;
            try {
                fn(first + i, bytes + std::size_t{i} * len);
            } catch (const Internal::DamagedNumber& e) {
                damagedAt(first + i, e);
            }
        }
    });
}

} // namespace kb::dbf
