#pragma once

// The state behind a Table, shared by its two sources (table.cpp: open,
// read, write; table_rebuild.cpp: create, pack, restructure).

#include <memory>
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

    std::string memo(std::uint32_t block) override;

    void requireOpen() const;
    void requireWritable() const;
    void requireExclusive(const char* doneTo) const;
    [[noreturn]] void ioFailed(const std::system_error& e, const char* doing) const;
    [[noreturn]] void inUse() const;

    std::uint32_t countFromHeader();
    void requireRecord(std::uint32_t recno);
    std::uint64_t recordOffset(std::uint32_t recno) const
    {
        return layout.headerLength + std::uint64_t{recno - 1} * layout.recordLength;
    }
    void readRecords(std::uint32_t first, std::uint32_t count, char* out);
    void decodeRecord(const char* rec, std::vector<kb::Scalar>& out);
    // Encodes a whole row (deletion flag included) into `out`.
    // `appendedRow`: the 1-based row of a bulk append, for messages (0: none).
    void encodeRecord(const std::vector<kb::Scalar>& values, char* out, std::size_t appendedRow);
    std::uint32_t appendEncoded(const char* rows, std::uint32_t count);

    void lockHeader();
    void unlockHeader();

    std::filesystem::path tempPathBeside() const;
};

} // namespace kb::dbf
