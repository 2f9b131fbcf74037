/*
 * Opens a table file and reads, appends, changes and marks its records in place, under locks that
 * keep other users of the file apart. Table::open() takes the open lock and parses the header into
 * the layout; the other methods check the table's state, turn record numbers into offsets and work
 * through Impl on the file. The header's record count is held against the file size by
 * rowsThere(), and a mismatch is kept as damage that refuses writes. Appends run under the header
 * lock and changes to a record under that record's lock. When writing rows or field values fails,
 * the old bytes are put back if possible.
 */
#include "platform/dbf/table_impl.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/text.h"

namespace kb::dbf {

using namespace Internal;

namespace {

// Bytes written per call by appendMany.
constexpr std::size_t WriteBlockBytes = 4u << 20;
// How often an open retries when the file was renamed over under it.
constexpr int OpenAttempts = 20;

constexpr std::string_view DamagedRefusal = "Промените в нея не се записват, докато не бъде поправена.";

// Holds the header lock for a scope. The lock counts its depth, so this may be used while an
// AppendLock already holds it.
class HeaderLockGuard {
public:
    explicit HeaderLockGuard(Table::Impl& t) : m_t(t) { m_t.lockHeader(); }
    ~HeaderLockGuard() { m_t.unlockHeader(); }
    HeaderLockGuard(const HeaderLockGuard&) = delete;
    HeaderLockGuard& operator=(const HeaderLockGuard&) = delete;

private:
    Table::Impl& m_t;
};

// Locks one byte that stands for the record: record 1 is FirstRecord itself, record 5 is
// FirstRecord + 4. recno must be at least 1, so callers run requireRecord() first.
class RecordLockGuard {
public:
    RecordLockGuard(Table::Impl& t, std::uint32_t recno) : m_t(t), m_offset(LockOffset::FirstRecord + recno - 1)
    {
        try {
            m_t.file->lock(m_offset, 1, LockType::Exclusive, true);
        } catch (const std::system_error& e) {
            m_t.ioFailed(e, "заключване на запис");
        }
    }
    ~RecordLockGuard()
    {
        try {
            m_t.file->lock(m_offset, 1, LockType::Unlock, false);
        } catch (const std::system_error&) {
            // Closing the file releases it anyway.
        }
    }
    RecordLockGuard(const RecordLockGuard&) = delete;
    RecordLockGuard& operator=(const RecordLockGuard&) = delete;

private:
    Table::Impl& m_t;
    std::uint64_t m_offset;
};

} // namespace

// Turns a failed number into an error that names the field, and does not return. The decoder's
// exception does not say which field it was, so the record is read again and its numeric columns
// are parsed in turn until one fails. If another user has rewritten the record meanwhile, none may
// fail, and the message then leaves the field out.
void Table::Impl::damagedAt(std::uint32_t recno, const DamagedNumber& e)
{
    // The field: the first numeric one of the record that does not read.
    std::string field;
    std::vector<char> rec(layout.recordLength + CodePage::ReadSlack);
    readRecords(recno, 1, rec.data());
    for (const Column& c : layout.columns)
        if (field.empty() && (c.def.type == FieldType::Numeric || c.def.type == FieldType::Float)) {
            try {
                parseNumber(rec.data() + c.offset, static_cast<std::size_t>(c.def.width));
            } catch (const DamagedNumber&) {
                field = c.def.name;
            }
        }
    throw DbfError("Таблицата " + fileName + " е повредена: в запис " + std::to_string(recno) +
                   (field.empty() ? std::string() : ", поле " + field) + ", " + e.what() + ".");
}

// Fetches a memo for the decoders. The memo file is opened at the first nonzero block and kept
// until close(), so a table whose memos are all empty reads without one. If the open fails
// memoFile stays unset, and the next memo tries again. The record number in an error comes from
// decodingRecno, which must be set before a record is decoded.
std::string Table::Impl::memo(std::uint32_t block, const Column& field)
{
    if (block == 0)
        return {};
    try {
        if (!memoFile) {
            const bool dbase = layout.version == Version::DBase3Memo;
            const auto kind = dbase ? MemoKind::DBase : MemoKind::FoxPro;
            const auto memoPath = memoPathFor(path, kind);
            std::unique_ptr<File> f;
            try {
                f = io->open(memoPath, OpenFor::Read);
            } catch (const std::system_error& e) {
                throw DbfError("Мемо файлът " + memoPath.filename().string() + " на таблицата " + fileName +
                               " не може да бъде отворен: " + describeSystemError(e.code()) + ".");
            }
            memoFile = std::make_unique<MemoFile>(std::move(f), kind, memoPath.filename().string());
        }
        return memoFile->read(block, MemoRef{fileName, field.def.name, decodingRecno});
    } catch (const std::system_error& e) {
        ioFailed(e, "четене на мемо поле");
    }
}

void Table::Impl::requireOpen() const
{
    if (!file)
        throw DbfError("Таблицата " + fileName + " е затворена.");
}

// Damage blocks only writing: a damaged table stays readable up to its last whole row.
void Table::Impl::requireWritable() const
{
    requireOpen();
    if (readOnly)
        throw DbfError("Таблицата " + fileName + " е отворена само за четене.");
    if (damage)
        throw DbfError(damage->message + " " + std::string(DamagedRefusal), DbfError::Kind::Damaged);
}

// doneTo completes the sentence of the message, so it has to be a Bulgarian participle that agrees
// with the word for table.
void Table::Impl::requireExclusive(const char* doneTo) const
{
    requireWritable();
    if (access != Access::Exclusive)
        throw DbfError("Таблицата " + fileName + " трябва да е отворена монополно, за да бъде " + doneTo + ".");
}

void Table::Impl::ioFailed(const std::system_error& e, const char* doing) const
{
    throw DbfError("Грешка при " + std::string(doing) + " на таблицата " + fileName + ": " +
                   describeSystemError(e.code()) + ".");
}

void Table::Impl::inUse() const
{
    throw DbfError("Таблицата " + fileName + " се използва от друг потребител.", DbfError::Kind::HeldByAnother);
}

// Reads the count from the file each time, so that records appended by other users are seen, and
// cuts it to the rows really there.
std::uint32_t Table::Impl::countFromHeader()
{
    requireOpen();
    std::uint8_t b[4];
    std::uint64_t size = 0;
    try {
        if (file->read(HeaderOffset::RecordCount, b, 4) != 4)
            throw DbfError("Таблицата " + fileName + " е повредена (късо заглавие).");
        size = file->size();
    } catch (const std::system_error& e) {
        ioFailed(e, "четене");
    }
    const std::uint32_t count = rowsThere(readU32(b), size);
    // knownCount only grows here; requireRecord() relies on it to accept a record number without
    // reading the header.
    knownCount = std::max(knownCount, count);
    return count;
}

// Gives the smaller of the header's count and the whole rows in the file, and notes damage when
// the header claims more. With a header of 296 bytes, records of 50 and a file of 1047 bytes, 751
// / 50 gives 15 whole rows: a count of 20 is damage and returns 15, while a count of 10 returns
// 10. The layout must be parsed before this is called.
std::uint32_t Table::Impl::rowsThere(std::uint32_t headerCount, std::uint64_t fileSize)
{
    const std::uint64_t rows =
        fileSize > layout.headerLength ? (fileSize - layout.headerLength) / layout.recordLength : 0;
    if (headerCount <= rows)
        return headerCount;
    const auto whole = static_cast<std::uint32_t>(rows);
    // The message is built again only when the numbers have changed, as this runs at every count.
    if (!damage || damage->headerCount != headerCount || damage->wholeRows != whole)
        damage = Damage{headerCount, whole,
                        "Таблицата " + fileName + " е повредена: заглавието ѝ брои " + std::to_string(headerCount) +
                            " записа, а във файла има " + std::to_string(whole) + " цели записа."};
    return whole;
}

// A number within knownCount passes without touching the file. Only a higher one reads the header
// again, which finds records that another user has appended since.
void Table::Impl::requireRecord(std::uint32_t recno)
{
    requireOpen();
    if (recno >= 1 && recno <= knownCount)
        return;
    const std::uint32_t n = countFromHeader();
    if (recno < 1 || recno > n)
        throw DbfError("Таблицата " + fileName + " няма запис " + std::to_string(recno) + " (записите са " +
                       std::to_string(n) + ").");
}

// Fills out with count records from first on; out needs room for count * recordLength bytes. A
// short read is an error naming the first incomplete record: with records of 50 bytes from 11 on,
// 120 bytes read give 11 + 2 = 13.
void Table::Impl::readRecords(std::uint32_t first, std::uint32_t count, char* out)
{
    const std::size_t bytes = std::size_t{count} * layout.recordLength;
    std::size_t got = 0;
    try {
        got = file->read(recordOffset(first), out, bytes);
    } catch (const std::system_error& e) {
        ioFailed(e, "четене");
    }
    if (got != bytes)
        throw DbfError("Таблицата " + fileName + " е повредена (запис " + std::to_string(first + got / layout.recordLength) +
                       " е непълен).");
}

void Table::Impl::decodeRecord(const char* rec, std::vector<kb::Scalar>& out)
{
    decodeRecordInto(layout, rec, *codePage, *this, out);
}

std::vector<char> Table::Impl::blankRecordBytes() const
{
    std::vector<char> blank(layout.recordLength);
    encodeRecordInto(layout, std::vector<kb::Scalar>(layout.visible.size()), *codePage, blank.data(),
                     EncodeContext{fileName, 0, 0});
    return blank;
}

// out must already hold a blank record, since the values are encoded over it. appendedRow is the
// row's place in a batch, counted from 1 for messages, or 0 for a single row.
void Table::Impl::encodeRow(const std::vector<kb::Scalar>& values, char* out, std::size_t appendedRow)
{
    const EncodeContext ctx{fileName, 0, appendedRow};
    if (values.size() != layout.visible.size())
        throw DbfError("Редът за таблицата " + fileName + ctx.where() + " има " + std::to_string(values.size()) +
                       " стойности, а полетата са " + std::to_string(layout.visible.size()) + ".");
    encodeRecordOverBlank(layout, values, *codePage, out, ctx);
}

// Only the outermost call locks the file; nested calls just raise the depth, and unlockHeader()
// lets go when the depth is back at 0.
void Table::Impl::lockHeader()
{
    requireOpen();
    if (headerLockDepth++ > 0)
        return;
    try {
        file->lock(LockOffset::Header, 1, LockType::Exclusive, true);
    } catch (const std::system_error& e) {
        // A lock that failed must not count as held, or the next call would go on without one.
        headerLockDepth = 0;
        ioFailed(e, "заключване");
    }
}

// A depth of 0 is normal after close(), which resets it while a guard or an AppendLock may still
// be in scope.
void Table::Impl::unlockHeader()
{
    if (headerLockDepth == 0 || --headerLockDepth > 0 || !file)
        return;
    try {
        file->lock(LockOffset::Header, 1, LockType::Unlock, false);
    } catch (const std::system_error&) {
        // Closing the file releases it anyway.
    }
}

// Writes count encoded records after the last one and returns the number of the first. The buffer
// must have one byte more than the records, because the end mark is put there. The rows are
// written before the count, so a reader going by the count does not meet rows that are still being
// written.
std::uint32_t Table::Impl::appendEncoded(char* rows, std::uint32_t count)
{
    // Held from reading the count to writing it. Without it two users could read the same count
    // and write their rows to the same place.
    HeaderLockGuard guard(*this);
    // The update date and the count in one read: what the writes will
    // cover of the header, to put back should one of them fail.
    std::uint8_t oldHeader[7];
    std::uint64_t oldSize = 0;
    try {
        if (file->read(HeaderOffset::UpdateYear, oldHeader, sizeof oldHeader) != sizeof oldHeader)
            throw DbfError("Таблицата " + fileName + " е повредена (късо заглавие).");
        oldSize = file->size();
    } catch (const std::system_error& e) {
        ioFailed(e, "четене");
    }
    // A count beyond the file's end: the rows after the whole ones would be
    // written over a partial one, so the table waits for a repair.
    const std::uint32_t before =
        rowsThere(readU32(oldHeader + (HeaderOffset::RecordCount - HeaderOffset::UpdateYear)), oldSize);
    // The caller's check came before the header was read, so damage may have been found only now;
    // requireWritable() then throws with its message.
    if (damage)
        requireWritable();
    knownCount = std::max(knownCount, before);
    // Added in 64 bits, since the sum could wrap in 32 and pass as a small count.
    if (std::uint64_t{before} + count > 0xFFFFFFFFu)
        throw DbfError("Таблицата " + fileName + " не може да побере повече записи.");
    // The place right after the last counted row, where an end mark normally stands; the first new
    // row overwrites it.
    const std::uint64_t at = recordOffset(before + 1);
    const std::size_t bytes = std::size_t{count} * layout.recordLength;
    rows[bytes] = EndOfFile;

    // What the rows will cover of the file, likewise.
    std::string oldTail;
    // Often this is just the old end mark, or nothing at all. It is more when rows lie past the
    // count. The second resize keeps only the bytes really read, so that no filler is written
    // back.
    try {
        if (oldSize > at) {
            oldTail.resize(static_cast<std::size_t>(std::min<std::uint64_t>(oldSize - at, bytes + 1)));
            oldTail.resize(file->read(at, oldTail.data(), oldTail.size()));
        }
    } catch (const std::system_error& e) {
        ioFailed(e, "четене");
    }

    try {
        // The rows and the end mark after them, in large blocks.
        std::size_t done = 0;
        // Rows of 10 MiB go out as 4 MiB, 4 MiB and 2 MiB plus the byte of the end mark.
        while (done < bytes + 1) {
            const std::size_t n = std::min(WriteBlockBytes, bytes + 1 - done);
            file->write(at + done, rows + done, n);
            done += n;
        }
        const auto dc = dateAndCount(before + count);
        file->write(HeaderOffset::UpdateYear, dc.data(), dc.size());
    } catch (const std::system_error& e) {
        // The old count goes back first, so that the new rows are out of sight even if the steps
        // after it fail. Then the covered bytes return and the file gets its old length. The error
        // reported is that of the first failed write.
        try {
            file->write(HeaderOffset::UpdateYear, oldHeader, sizeof oldHeader);
            if (!oldTail.empty())
                file->write(at, oldTail.data(), oldTail.size());
            file->truncate(oldSize);
        } catch (const std::system_error&) {
            // The count is what readers go by; rows past it are not seen.
        }
        ioFailed(e, "запис");
    }
    knownCount = std::max(knownCount, before + count);
    return before + 1;
}

// A name in the table's own folder, so that the new file can be renamed over the table without
// crossing file systems. The process id lets removeLeftovers() tell whether the writer has ended,
// and the counter keeps apart the names made within one process.
std::filesystem::path Table::Impl::tempPathBeside() const
{
    static unsigned counter = 0;
    std::filesystem::path p = path;
    p += ".~kb" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    return p;
}

Table::Table(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

// Opens the file, takes the open lock without waiting, and then reads the header. Shared users
// hold a shared lock on one byte and an exclusive user an exclusive one, so a table held the other
// way is reported as in use.
Table Table::open(const std::filesystem::path& path, const OpenOptions& options)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->fileName = path.filename().string();
    impl->io = options.io ? options.io : posixIo();
    impl->access = options.access;
    impl->readOnly = options.readOnly;

    // An exclusive lock needs a file open for writing, even for a reader.
    const OpenFor how = options.readOnly && options.access == Access::Shared ? OpenFor::Read : OpenFor::ReadWrite;
    const LockType lock = options.access == Access::Exclusive ? LockType::Exclusive : LockType::Shared;
    // Another program may put a new file in the table's place between the open and the lock, and
    // the lock would then be on a file no longer at this path. Each round opens the path anew, and
    // the earlier file is closed when it is replaced.
    for (int attempt = 0;; ++attempt) {
        try {
            impl->file = impl->io->open(path, how);
        } catch (const std::system_error& e) {
            throw DbfError("Таблицата " + impl->fileName + " не може да бъде отворена: " +
                           describeSystemError(e.code()) + ".");
        }
        try {
            if (!impl->file->lock(LockOffset::Open, 1, lock, false))
                impl->inUse();
            // Asked only once the lock is held; asked before it, a rename could still slip in
            // between.
            if (impl->file->isAt(path) || attempt + 1 >= OpenAttempts)
                break;
        } catch (const std::system_error& e) {
            impl->ioFailed(e, "отваряне");
        }
        // Packed or restructured by someone in between: open the new file.
    }

    try {
        std::vector<std::uint8_t> head(HeaderOffset::Size);
        if (impl->file->read(0, head.data(), head.size()) != head.size())
            throw DbfError("Файлът " + impl->fileName + " не е DBF таблица или е повреден (късо заглавие).");
        const std::uint16_t length = headerLengthOf(head.data());
        // The fixed part says how long the whole header is, so the field descriptions are read in
        // a second step. The last resize cuts the buffer to what the file really gave, and
        // parseHeader() is told that size.
        if (length > head.size()) {
            head.resize(length);
            head.resize(HeaderOffset::Size + impl->file->read(HeaderOffset::Size, head.data() + HeaderOffset::Size,
                                                             length - HeaderOffset::Size));
        }
        impl->layout = parseHeader(head.data(), head.size(), impl->fileName);
        // Needs the layout just parsed. Too high a count does not stop the open; it only sets
        // damage.
        impl->knownCount = impl->rowsThere(impl->layout.recordCount, impl->file->size());
    } catch (const std::system_error& e) {
        impl->ioFailed(e, "четене");
    }
    // An encoding given by the caller wins over the mark in the header.
    impl->codePage = &CodePage::get(options.encoding ? *options.encoding : encodingForMark(impl->layout.codePageMark));
    return Table(std::move(impl));
}

const std::filesystem::path& Table::path() const { return m_impl->path; }
Access Table::access() const { return m_impl->access; }
bool Table::readOnly() const { return m_impl->readOnly; }
const std::vector<FieldDef>& Table::fields() const { return m_impl->layout.fields; }
std::uint8_t Table::codePageMark() const { return m_impl->layout.codePageMark; }
Encoding Table::encoding() const { return m_impl->codePage->encoding(); }
std::string Table::databaseLink() const { return m_impl->layout.backlink; }
// m_impl is null once the table has been moved from.
bool Table::isOpen() const { return m_impl && m_impl->file; }
const std::optional<Damage>& Table::damage() const { return m_impl->damage; }

// Compares without regard to case and gives the first match, or -1. The index is a position in
// fields(), as read() and forEachLive() take it.
int Table::fieldIndex(std::string_view name) const
{
    const auto& f = m_impl->layout.fields;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (text::equalsNoCase(f[i].name, name))
            return static_cast<int>(i);
    return -1;
}

int Table::requireField(std::string_view name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbfError("Таблицата " + m_impl->fileName + " няма поле " + std::string(name) + ".");
    return i;
}

// Returns false, with nothing written, when the header has no area for the link.
bool Table::setDatabaseLink(std::string_view link)
{
    Impl& t = *m_impl;
    t.requireWritable();
    if (!t.layout.hasBacklinkArea)
        return false;
    if (link.size() > BacklinkSize)
        throw DbfError("Връзката с база данни " + std::string(link) + " е твърде дълга за таблицата " + t.fileName + ".");
    // The whole area is written, padded with zeros, so that a shorter link leaves no tail of a
    // longer one behind it.
    std::string area(BacklinkSize, '\0');
    std::memcpy(area.data(), link.data(), link.size());
    HeaderLockGuard guard(t);
    try {
        t.file->write(t.layout.backlinkOffset, area.data(), area.size());
    } catch (const std::system_error& e) {
        t.ioFailed(e, "запис");
    }
    // Changed only after the write succeeded, so that databaseLink() keeps agreeing with the file.
    t.layout.backlink = std::string(link);
    return true;
}

std::uint32_t Table::recordCount()
{
    return m_impl->countFromHeader();
}

std::vector<kb::Scalar> Table::read(std::uint32_t recno)
{
    Impl& t = *m_impl;
    t.requireRecord(recno);
    // For the error message, should a memo of this record prove damaged.
    t.decodingRecno = recno;
    std::vector<char> rec(t.layout.recordLength + CodePage::ReadSlack);
    t.readRecords(recno, 1, rec.data());
    std::vector<kb::Scalar> out;
    try {
        t.decodeRecord(rec.data(), out);
    } catch (const DamagedNumber& e) {
        t.damagedAt(recno, e);
    }
    return out;
}

// Reads just the bytes of the one field, not the whole record. field counts the visible fields,
// and layout.visible turns it into an index of layout.columns.
kb::Scalar Table::read(std::uint32_t recno, int field)
{
    Impl& t = *m_impl;
    if (field < 0 || static_cast<std::size_t>(field) >= t.layout.visible.size())
        throw DbfError("Таблицата " + t.fileName + " няма поле с номер " + std::to_string(field) + ".");
    t.requireRecord(recno);
    const Column& c = t.layout.columns[static_cast<std::size_t>(t.layout.visible[static_cast<std::size_t>(field)])];
    std::string bytes(static_cast<std::size_t>(c.def.width), ' ');
    try {
        if (t.file->read(t.recordOffset(recno) + c.offset, bytes.data(), bytes.size()) != bytes.size())
            throw DbfError("Таблицата " + t.fileName + " е повредена (запис " + std::to_string(recno) + " е непълен).");
    } catch (const std::system_error& e) {
        t.ioFailed(e, "четене");
    }
    t.decodingRecno = recno;
    try {
        return decodeField(c, bytes.data(), *t.codePage, t);
    } catch (const DamagedNumber& e) {
        t.damagedAt(recno, e);
    }
}

// The flag is the first byte of the record and is read from the file each time, so a deletion by
// another user shows.
bool Table::isDeleted(std::uint32_t recno)
{
    Impl& t = *m_impl;
    t.requireRecord(recno);
    char flag = LiveFlag;
    try {
        t.file->read(t.recordOffset(recno), &flag, 1);
    } catch (const std::system_error& e) {
        t.ioFailed(e, "четене");
    }
    return flag == DeletedFlag;
}

// One vector serves every row, so fn must copy the values it wants to keep.
void Table::forEachLive(const std::function<void(std::uint32_t, const std::vector<kb::Scalar>&)>& fn)
{
    Impl& t = *m_impl;
    std::vector<kb::Scalar> values;
    t.scanLive([&](std::uint32_t recno, const char* rec) {
        t.decodeRecord(rec, values);
        fn(recno, values);
    });
}

void Table::forEachLive(const std::vector<int>& fields,
                        const std::function<void(std::uint32_t, const std::vector<kb::Scalar>&)>& fn)
{
    Impl& t = *m_impl;
    // Checked before the scan, so that a wrong index fails before fn has seen any row.
    for (int f : fields)
        if (f < 0 || static_cast<std::size_t>(f) >= t.layout.visible.size())
            throw DbfError("Таблицата " + t.fileName + " няма поле с номер " + std::to_string(f) + ".");
    std::vector<kb::Scalar> values;
    t.scanLive([&](std::uint32_t recno, const char* rec) {
        decodeFieldsInto(t.layout, fields, rec, *t.codePage, t, values);
        fn(recno, values);
    });
}

// One empty value for each of fields(), in their order: empty text, empty date, false, and 0.0 for
// the remaining types.
std::vector<kb::Scalar> Table::blankRecord() const
{
    std::vector<kb::Scalar> out;
    for (const FieldDef& f : m_impl->layout.fields) {
        switch (f.type) {
        case FieldType::Character:
        case FieldType::Memo: out.emplace_back(std::string()); break;
        case FieldType::Date:
        case FieldType::DateTime: out.emplace_back(kb::Date()); break;
        case FieldType::Logical: out.emplace_back(false); break;
        default: out.emplace_back(0.0); break;
        }
    }
    return out;
}

std::uint32_t Table::append(const std::vector<kb::Scalar>& values)
{
    Impl& t = *m_impl;
    t.requireWritable();
    std::vector<char> rec = t.blankRecordBytes();
    t.encodeRow(values, rec.data(), 0);
    // This gives the extra byte that appendEncoded() asks for.
    rec.push_back(EndOfFile);
    return t.appendEncoded(rec.data(), 1);
}

// Returns the number of the first new record, or 0 for no rows. Every row is encoded before the
// file is touched, so one value that cannot be stored refuses the whole batch.
std::uint32_t Table::appendMany(const std::vector<std::vector<kb::Scalar>>& rows)
{
    Impl& t = *m_impl;
    t.requireWritable();
    if (rows.empty())
        return 0;
    const std::size_t len = t.layout.recordLength;
    const std::vector<char> blank = t.blankRecordBytes();
    // Left uninitialised on purpose of size: each record is filled from blank below, and
    // appendEncoded() sets the last byte.
    const std::unique_ptr<char[]> buf(new char[rows.size() * len + 1]); // and the end mark
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char* const rec = buf.get() + i * len;
        std::memcpy(rec, blank.data(), len);
        // A lone row passes 0, so its messages read as those of append().
        t.encodeRow(rows[i], rec, rows.size() == 1 ? 0 : i + 1);
    }
    return t.appendEncoded(buf.get(), static_cast<std::uint32_t>(rows.size()));
}

// Changes some fields of a record with one write over the span from the first changed field to the
// last. Fields at offset 11 (5 bytes) and 30 (10 bytes) give lo 11 and hi 40: 29 bytes are read
// and written, and the 14 between the fields go back as they were read. A field named twice gets
// its last value.
void Table::replace(std::uint32_t recno, const std::vector<Assignment>& changes)
{
    Impl& t = *m_impl;
    t.requireWritable();
    t.requireRecord(recno);
    if (changes.empty())
        return;
    // Encode every value first, into a record image; note the span it covers.
    std::vector<char> image(t.layout.recordLength);
    std::size_t lo = t.layout.recordLength;
    std::size_t hi = 0;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    const EncodeContext ctx{t.fileName, recno, 0};
    for (const Assignment& a : changes) {
        const int fi = requireField(a.field);
        const Column& c = t.layout.columns[static_cast<std::size_t>(t.layout.visible[static_cast<std::size_t>(fi)])];
        encodeField(c, a.value, *t.codePage, image.data() + c.offset, ctx);
        spans.emplace_back(c.offset, static_cast<std::size_t>(c.def.width));
        lo = std::min<std::size_t>(lo, c.offset);
        hi = std::max<std::size_t>(hi, c.offset + static_cast<std::size_t>(c.def.width));
    }

    // Taken after the encoding, so that a refused value costs no lock, and before the read, so
    // that changes other users made to the bytes between the fields are not undone by the write.
    RecordLockGuard guard(t, recno);
    const std::uint64_t at = t.recordOffset(recno) + lo;
    std::string original(hi - lo, '\0');
    try {
        if (t.file->read(at, original.data(), original.size()) != original.size())
            throw DbfError("Таблицата " + t.fileName + " е повредена (запис " + std::to_string(recno) + " е непълен).");
    } catch (const std::system_error& e) {
        t.ioFailed(e, "четене");
    }
    std::string patched = original;
    for (const auto& [offset, width] : spans)
        std::memcpy(patched.data() + (offset - lo), image.data() + offset, width);
    try {
        t.file->write(at, patched.data(), patched.size());
    } catch (const std::system_error& e) {
        // The write may have stopped halfway, so the old span is put back. A failure here is
        // passed over, and the first error is the one reported.
        try {
            t.file->write(at, original.data(), original.size());
        } catch (const std::system_error&) {
        }
        t.ioFailed(e, "запис");
    }
}

namespace {

// Writes only the record's first byte. The record number is checked before the lock, whose offset
// is computed from it.
void writeFlag(Table::Impl& t, std::uint32_t recno, char flag)
{
    t.requireWritable();
    t.requireRecord(recno);
    RecordLockGuard guard(t, recno);
    try {
        t.file->write(t.recordOffset(recno), &flag, 1);
    } catch (const std::system_error& e) {
        t.ioFailed(e, "запис");
    }
}

} // namespace

// Only marks the record: its bytes and number stay, and recall() brings it back.
void Table::remove(std::uint32_t recno)
{
    writeFlag(*m_impl, recno, DeletedFlag);
}

void Table::recall(std::uint32_t recno)
{
    writeFlag(*m_impl, recno, LiveFlag);
}

// Keeps the header lock over several calls, so that no other user's append comes between them. An
// append inside raises the depth from 1 to 2 and back to 1, and the destructor brings it to 0 and
// unlocks.
Table::AppendLock::AppendLock(Table& table) : m_table(table)
{
    m_table.m_impl->requireWritable();
    m_table.m_impl->lockHeader();
}

Table::AppendLock::~AppendLock()
{
    m_table.m_impl->unlockHeader();
}

// May be called again, or on a table that was moved from. Closing the file releases its locks, so
// the depth returns to 0 with it; an AppendLock that ends later then finds nothing to unlock.
void Table::close()
{
    if (!m_impl)
        return;
    m_impl->memoFile.reset();
    m_impl->file.reset();
    m_impl->headerLockDepth = 0;
}

} // namespace kb::dbf
