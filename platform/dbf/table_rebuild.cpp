// Writing whole table files: create, pack and restructure. Each writes a new
// file beside the table, locked exclusively from its first byte, and renames
// it over the table only once it is complete; on any failure the new file is
// removed and the table is as it was.

#include <algorithm>
#include <cstring>

#include "platform/dbf/table_impl.h"
#include "platform/text.h"

namespace kb::dbf {

using namespace Internal;

namespace {

// Rewriter buffers up to this many bytes, 4 MiB, before each write, and repair() copies a damaged
// file in pieces of the same size.
constexpr std::size_t FlushBytes = 4u << 20;

// Builds one new table file, in a fixed order of calls: construct, add() for each record, finish()
// with the header, install(). An object destroyed before install() has succeeded deletes its file,
// so a caller may throw at any step without cleaning up. It keeps only a reference to the Io,
// which must outlive it.
class Rewriter {
public:
    Rewriter(Io& io, std::filesystem::path tmp, std::size_t headerLength)
        : m_io(io), m_tmp(std::move(tmp)), m_pos(headerLength)
    {
        m_out = m_io.open(m_tmp, OpenFor::CreateTruncate);
        try {
            // The lock is taken on the new file itself, so after the rename the table is already
            // held exclusively, with no gap in which another user could open it.
            if (!m_out->lock(LockOffset::Open, 1, LockType::Exclusive, false))
                throw std::system_error(EAGAIN, std::generic_category());
            // Until finish() the header says "no rows", should anything read it.
            const std::vector<std::uint8_t> zeros(headerLength, 0);
            m_out->write(0, zeros.data(), zeros.size());
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the file is
            // removed here.
            discard();
            throw;
        }
    }

    ~Rewriter()
    {
        if (!m_done)
            discard();
    }
    Rewriter(const Rewriter&) = delete;
    Rewriter& operator=(const Rewriter&) = delete;

    void add(const char* rec, std::size_t len)
    {
        // The bytes are copied, so the caller may reuse its record buffer at once. With records of
        // 100 bytes the flush comes at row 41,944, when the buffer reaches 4,194,400 bytes and so
        // passes the limit of 4,194,304.
        m_buf.insert(m_buf.end(), rec, rec + len);
        ++m_count;
        if (m_buf.size() >= FlushBytes)
            flush();
    }

    std::uint32_t count() const { return m_count; }

    void finish(const std::vector<std::uint8_t>& header)
    {
        // The end mark follows the last record and is not counted. The real header goes out after
        // all the rows, over the zeros written by the constructor, and sync() comes before the
        // rename in install().
        m_buf.push_back(EndOfFile);
        flush();
        m_out->write(0, header.data(), header.size());
        m_out->sync();
    }

    // Renames the new file over `target` and hands it over, still locked.
    std::unique_ptr<File> install(const std::filesystem::path& target)
    {
        m_io.rename(m_tmp, target, true);
        // Set only once the rename has succeeded; if it throws, the destructor still deletes the
        // new file.
        m_done = true;
        return std::move(m_out);
    }

private:
    void discard()
    {
        // The file is closed before it is removed, since some systems refuse to delete an open
        // one. A failed removal is swallowed because this runs in a destructor and while another
        // exception is on its way.
        m_out.reset();
        try {
            m_io.remove(m_tmp);
        } catch (const std::system_error&) {
        }
    }

    void flush()
    {
        m_out->write(m_pos, m_buf.data(), m_buf.size());
        m_pos += m_buf.size();
        m_buf.clear();
    }

    Io& m_io;
    std::filesystem::path m_tmp;
    std::unique_ptr<File> m_out;
    // Where the next flush writes. It starts just past the header, where record 1 lies, and moves
    // on by the bytes written.
    std::uint64_t m_pos;
    std::vector<char> m_buf;
    std::uint32_t m_count = 0;
    bool m_done = false;
};

// Writes a new file for `t` with `fill` and installs it with the header
// `header(count)`. DbfError from `fill` passes through; the table stays.
template <typename Fill, typename Header>
void rebuild(Table::Impl& t, const Layout& newLayout, const char* doing, Fill&& fill, Header&& header)
{
    // `fill` runs while t.file and t.layout are still the old ones, so it can scan the old table
    // as it adds rows to the new. The state of `t` changes only after install() has succeeded; an
    // exception before that leaves the open table usable and lets the Rewriter delete its file.
    try {
        Rewriter w(*t.io, t.tempPathBeside(), newLayout.headerLength);
        fill(w);
        w.finish(header(w.count()));
        auto installed = w.install(t.path);
        // This closes the old file and its locks; the new file already holds its own. Pointers
        // into the columns of the old t.layout must not be used once the next line has run.
        t.file = std::move(installed);
        t.layout = newLayout;
        t.layout.recordCount = w.count();
        t.knownCount = w.count();
    } catch (const std::system_error& e) {
        throw DbfError("Грешка при " + std::string(doing) + " на таблицата " + t.fileName + ": " +
                       describeSystemError(e.code()) + ". Таблицата не е променена.");
    }
}

bool isBlank(const char* p, std::size_t n)
{
    // NUL counts as blank as well as the space, and an empty range is blank.
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

bool isWrittenType(FieldType t)
{
    // Memo is left out: create() admits it by a test of its own, while restructure() uses this
    // list as it stands and so refuses to add a memo field, though it keeps one already there.
    switch (t) {
    case FieldType::Character:
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Date:
    case FieldType::Logical:
    case FieldType::Integer: return true;
    default: return false;
    }
}

bool isNumberType(FieldType t)
{
    // Both types store a number as text, so a value passes from one to the other by being parsed
    // and formatted again.
    return t == FieldType::Numeric || t == FieldType::Float;
}

// The header of a table rewritten row for row (pack, repair): as it was, with
// the new count and today's date; the store keeps no index, so it claims none.
std::vector<std::uint8_t> keptHeader(std::vector<std::uint8_t> header, std::uint32_t count)
{
    // The date and the count lie side by side in the header, so one copy sets both. `header` is a
    // copy, and the caller's original bytes stay as they were read.
    const auto dc = dateAndCount(count);
    std::memcpy(header.data() + HeaderOffset::UpdateYear, dc.data(), dc.size());
    header[HeaderOffset::TableFlags] &= static_cast<std::uint8_t>(~TableFlag::HasIndex);
    return header;
}

// How one field of the new structure gets its bytes.
struct Move {
    // Blank leaves what the blank record holds, Copy takes the bytes unchanged, Text copies and
    // pads or cuts, Number parses and formats again. `from` is null for Blank alone; it points
    // into the table's old layout and `to` into the new one, so both layouts must stay in place
    // while the moves are used.
    enum class Kind { Blank, Copy, Text, Number } kind = Kind::Blank;
    const Column* from = nullptr;
    const Column* to = nullptr;
};

} // namespace

Table Table::create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                    const CreateOptions& options)
{
    auto impl = std::make_unique<Impl>();
    Impl& t = *impl;
    t.path = path;
    t.fileName = path.filename().string();
    t.io = options.io ? options.io : posixIo();
    t.access = options.access;

    for (const FieldDef& f : fields)
        if (!isWrittenType(f.type) && f.type != FieldType::Memo)
            throw DbfError("Таблицата " + t.fileName + " не може да бъде създадена: полета от тип " +
                           std::string(1, static_cast<char>(f.type)) + " не се създават.");
    if (options.databaseLink.size() > BacklinkSize)
        throw DbfError("Таблицата " + t.fileName + " не може да бъде създадена: връзката с база данни е твърде дълга.");
    t.layout = makeLayout(fields, Version::Vfp, options.codePageMark, t.fileName);
    t.layout.backlink = options.databaseLink;
    if (options.databaseContainer)
        t.layout.tableFlags = TableFlag::IsDatabase;
    t.codePage = &CodePage::get(encodingForMark(options.codePageMark));

    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (exists && !options.overwrite)
        throw DbfError("Таблицата " + t.fileName + " вече съществува.");

    try {
        // Declared outside the `if` so that the exclusive lock on the table being replaced is held
        // until the new file has been installed.
        std::unique_ptr<File> old;
        if (exists) {
            old = t.io->open(path, OpenFor::ReadWrite);
            if (!old->lock(LockOffset::Open, 1, LockType::Exclusive, false))
                t.inUse();
        }
        // With no add() between, the file is a header counting 0 rows and the end mark.
        Rewriter w(*t.io, t.tempPathBeside(), t.layout.headerLength);
        w.finish(buildHeader(t.layout, 0));
        if (t.layout.hasMemoFields()) {
            auto memo = t.io->open(memoPathFor(path, MemoKind::FoxPro), OpenFor::CreateTruncate);
            writeEmptyMemo(*memo);
        }
        try {
            t.file = w.install(path);
        } catch (const std::system_error& e) {
            if (e.code() == std::errc::file_exists)
                throw DbfError("Таблицата " + t.fileName + " вече съществува.");
            throw;
        }
        // install() hands the file over with its exclusive lock, which would keep other users out,
        // so a shared create asks for a shared lock on the same byte.
        if (options.access == Access::Shared)
            t.file->lock(LockOffset::Open, 1, LockType::Shared, false);
    } catch (const std::system_error& e) {
        throw DbfError("Таблицата " + t.fileName + " не може да бъде създадена: " + describeSystemError(e.code()) + ".");
    }
    return Table(std::move(impl));
}

void Table::pack()
{
    Impl& t = *m_impl;
    t.requireExclusive("пакетирана");
    const std::size_t len = t.layout.recordLength;

    // A first pass only looks for deleted rows; when there are none the file is not rewritten.
    // Otherwise the live rows move up and get new numbers: of rows 1 to 5 with 2 and 4 deleted,
    // rows 1, 3 and 5 become 1, 2 and 3. Record numbers held by a caller are then out of date.
    bool anyDeleted = false;
    t.scanAll([&](std::uint32_t, const char* rec) { anyDeleted = anyDeleted || rec[0] == DeletedFlag; });
    if (!anyDeleted)
        return;

    // The header is kept as raw bytes rather than built from the layout, so parts of it the layout
    // does not model survive the rewrite.
    std::vector<std::uint8_t> original(t.layout.headerLength);
    try {
        if (t.file->read(0, original.data(), original.size()) != original.size())
            throw DbfError("Таблицата " + t.fileName + " е повредена (късо заглавие).");
    } catch (const std::system_error& e) {
        t.ioFailed(e, "четене");
    }
    const Layout layout = t.layout;
    rebuild(
        t, layout, "пакетиране",
        [&](Rewriter& w) {
            t.scanAll([&](std::uint32_t, const char* rec) {
                if (rec[0] != DeletedFlag)
                    w.add(rec, len);
            });
        },
        [&](std::uint32_t count) { return keptHeader(original, count); });
}

std::filesystem::path Table::repair()
{
    Impl& t = *m_impl;
    t.requireOpen();
    if (t.readOnly)
        throw DbfError("Таблицата " + t.fileName + " е отворена само за четене.");
    if (t.access != Access::Exclusive)
        throw DbfError("Таблицата " + t.fileName + " трябва да е отворена монополно, за да бъде поправена.");
    // Called for its effect on t.damage, not for the count: the damage is judged on the file as it
    // is now, even if no earlier read had noticed it.
    t.countFromHeader();
    if (!t.damage)
        return {};

    std::filesystem::path copy = t.path;
    copy += ".bad";
    // The copy is opened with truncation, so a free name is needed to keep earlier copies: with
    // .bad and .bad2 there, the next is .bad3.
    for (int n = 2; std::filesystem::exists(copy); ++n) {
        copy = t.path;
        copy += ".bad" + std::to_string(n);
    }
    std::vector<std::uint8_t> original(t.layout.headerLength);
    try {
        auto out = t.io->open(copy, OpenFor::CreateTruncate);
        std::vector<char> buf(FlushBytes);
        // Copies to the end of the file, not to the last whole row, so the cut-off remainder is
        // kept too. A 10 MiB file read in full pieces goes as 4, 4 and 2 MiB, and the read of 0
        // bytes ends the loop.
        for (std::uint64_t at = 0;;) {
            const std::size_t got = t.file->read(at, buf.data(), buf.size());
            if (got == 0)
                break;
            out->write(at, buf.data(), got);
            at += got;
        }
        // The copy is synced before the table is replaced, as it will be the only place where the
        // damaged bytes remain.
        out->sync();
        if (t.file->read(0, original.data(), original.size()) != original.size())
            throw DbfError("Таблицата " + t.fileName + " е повредена (късо заглавие).");
    } catch (const std::system_error& e) {
        throw DbfError("Копието " + copy.filename().string() + " на повредената таблица " + t.fileName +
                       " не може да бъде записано: " + describeSystemError(e.code()) + ". Таблицата не е променена.");
    }

    const std::size_t len = t.layout.recordLength;
    const Layout layout = t.layout;
    // The scan stops at the last whole row and deleted rows are kept with their flags, so record
    // numbers do not change. If the header counts 100 rows and the file holds 97, 97 are written
    // and the new header counts 97.
    rebuild(
        t, layout, "поправка",
        [&](Rewriter& w) { t.scanAll([&](std::uint32_t, const char* rec) { w.add(rec, len); }); },
        [&](std::uint32_t count) { return keptHeader(original, count); });
    // Reached only when the rebuild succeeded; after a failure the damage stays noted.
    t.damage.reset();
    return copy;
}

void Table::restructure(const std::vector<FieldDef>& newFields)
{
    Impl& t = *m_impl;
    t.requireExclusive("преструктурирана");
    const Layout& old = t.layout;
    Layout nl = makeLayout(newFields, old.version, old.codePageMark, t.fileName);
    nl.backlink = old.backlink;
    nl.tableFlags = old.tableFlags;

    std::vector<Move> moves;
    bool same = nl.columns.size() == old.columns.size();
    for (std::size_t i = 0; i < nl.columns.size(); ++i) {
        Column& to = nl.columns[i];
        const Column* from = nullptr;
        // Only visible columns are matched, so a hidden column of the old table is not carried
        // over.
        for (int vi : old.visible)
            if (text::equalsNoCase(old.columns[static_cast<std::size_t>(vi)].def.name, to.def.name))
                from = &old.columns[static_cast<std::size_t>(vi)];
        Move m;
        m.to = &to;
        m.from = from;
        if (!from) {
            if (!isWrittenType(to.def.type))
                throw DbfError("Към таблицата " + t.fileName + " не може да се добави поле " + to.def.name + " от тип " +
                               std::string(1, static_cast<char>(to.def.type)) + ".");
            m.kind = Move::Kind::Blank;
        } else {
            const FieldType a = from->def.type;
            const FieldType b = to.def.type;
            if (a != b && !(isNumberType(a) && isNumberType(b)))
                throw DbfError("Полето " + to.def.name + " на таблицата " + t.fileName + " не може да смени типа си от " +
                               describeField(from->def) + " на " + describeField(to.def) + ".");
            // Flags and the rest of the old descriptor stay with the field.
            std::copy(from->raw.begin() + DescriptorOffset::Flags, from->raw.end(),
                      to.raw.begin() + DescriptorOffset::Flags);
            // An unchanged field is a Copy, C(10) to C(20) is Text, and both N(8,2) to N(10,2) and
            // N(8,2) to F(8,2) are Number.
            const bool sameShape = from->def.width == to.def.width && from->def.decimals == to.def.decimals;
            if (a == b && sameShape)
                m.kind = Move::Kind::Copy;
            else if (b == FieldType::Character)
                m.kind = Move::Kind::Text;
            else
                m.kind = Move::Kind::Number;
        }
        // Each field must also stand at its old position, so a mere change of order still rewrites
        // the file.
        same = same && from == &old.columns[i] && m.kind == Move::Kind::Copy && to.def.type == from->def.type;
        moves.push_back(m);
    }
    if (same)
        return;

    // The new record as it starts: every field blank.
    std::vector<char> blank(nl.recordLength, '\0');
    blank[0] = LiveFlag;
    const EncodeContext ctx{t.fileName, 0, 0};
    for (const Column& c : nl.columns)
        encodeField(c, kb::Scalar{}, *t.codePage, blank.data() + c.offset, ctx);

    // The exception leaves through rebuild(), whose Rewriter deletes the new file, so a value that
    // fails to fit even in the last record leaves the table untouched.
    auto doesNotFit = [&](const Move& m, std::uint32_t recno, const std::string& value) {
        throw DbfError("Стойността " + value + " на полето " + m.to->def.name + " в запис " + std::to_string(recno) +
                       " не се побира в " + describeField(m.to->def) + "; структурата на таблицата " + t.fileName +
                       " не е променена.");
    };

    std::vector<char> rec(nl.recordLength);
    rebuild(
        t, nl, "преструктуриране",
        [&](Rewriter& w) {
            t.scanAll([&](std::uint32_t recno, const char* src) {
                // Starting each row from the blank record clears what the previous row left in the
                // shared buffer and fills added fields and the padding of widened ones. The
                // deletion flag is then carried over, so deleted rows stay deleted and record
                // numbers hold.
                std::memcpy(rec.data(), blank.data(), rec.size());
                rec[0] = src[0];
                for (const Move& m : moves) {
                    if (m.kind == Move::Kind::Blank)
                        continue;
                    const char* from = src + m.from->offset;
                    char* to = rec.data() + m.to->offset;
                    const auto fw = static_cast<std::size_t>(m.from->def.width);
                    const auto tw = static_cast<std::size_t>(m.to->def.width);
                    switch (m.kind) {
                    // The widths are equal here. A kept memo field moves this way as its stored
                    // reference, which stays good because the memo file is not rewritten.
                    case Move::Kind::Copy: std::memcpy(to, from, tw); break;
                    case Move::Kind::Text:
                        // Single-byte text: bytes are characters; trailing blanks are padding.
                        if (fw > tw && !isBlank(from + tw, fw - tw))
                            doesNotFit(m, recno, "„" + t.codePage->decode(std::string_view(from, fw)) + "“");
                        // "Sofia" in a C(10) fits a C(5), as the five bytes cut off are blank; in
                        // a C(4) the final "a" would be lost, so the check above throws. When
                        // widening to C(20), 10 bytes are copied and the rest is already blank.
                        std::memcpy(to, from, std::min(fw, tw));
                        break;
                    case Move::Kind::Number:
                        // An empty number stays empty instead of turning into 0.
                        if (isBlank(from, fw))
                            break;
                        // 12345 cannot go into an N(4,0), so the rewrite stops with an error
                        // quoting the stored text. A DamagedNumber thrown here is turned by
                        // scanAll() into an error naming the record.
                        if (!formatNumber(parseNumber(from, fw), m.to->def.width, m.to->def.decimals, to))
                            doesNotFit(m, recno, std::string(text::trim(std::string_view(from, fw))));
                        break;
                    case Move::Kind::Blank: break;
                    }
                }
                w.add(rec.data(), rec.size());
            });
        },
        [&](std::uint32_t count) { return buildHeader(nl, count); });
}

} // namespace kb::dbf
