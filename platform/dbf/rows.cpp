// The bulk reads into cells (rows.h): a read kept whole, and a stream.

#include "platform/dbf/rows.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

#include "platform/dbf/table_impl.h"

namespace kb::dbf {

using namespace Internal;

namespace Internal {

namespace {
constexpr std::size_t HugePage = std::size_t{2} << 20;
}

Block::Block(std::size_t bytes) : m_size(bytes)
{
    if (bytes == 0)
        return;
    if (bytes >= HugePage) {
        const std::size_t mapped = (bytes + HugePage - 1) / HugePage * HugePage;
        void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            ::madvise(p, mapped, MADV_HUGEPAGE); // a hint: without it the block works the same
            m_data = static_cast<char*>(p);
            m_size = mapped;
            m_mapped = true;
            return;
        }
    }
    m_data = static_cast<char*>(::operator new(bytes));
}

Block::~Block()
{
    if (m_mapped)
        ::munmap(m_data, m_size);
    else if (m_data)
        ::operator delete(m_data);
}

} // namespace Internal

kb::Scalar RowView::value(std::size_t field) const
{
    switch (m_kinds[field]) {
    case CellKind::Text: return std::string(text(field));
    case CellKind::Number: return number(field);
    case CellKind::Date: return date(field);
    case CellKind::Logical: return logical(field);
    case CellKind::Null: break;
    }
    return {};
}

namespace {

std::vector<CellKind> kindsOf(const Layout& layout)
{
    std::vector<CellKind> kinds;
    kinds.reserve(layout.fields.size());
    for (const FieldDef& f : layout.fields)
        kinds.push_back(cellKindOf(f.type));
    return kinds;
}

// The rows a batched decode takes at a time.
constexpr std::size_t Batch = 64;

// The text of a whole read, each row's text whole in one block. The first
// block has room for every row's longest text (memo fields aside), of which
// only the pages written are ever taken; the others are made as needed.
class BlockRoom final : public TextRoom {
public:
    static constexpr std::size_t BlockBytes = 1u << 20;

    BlockRoom(std::vector<Block>& blocks, std::size_t firstBlock) : m_blocks(blocks), m_next(firstBlock) {}

    // The row just decoded used `used` bytes from base.
    void advance(std::size_t used)
    {
        base += used;
        capacity -= used;
    }

protected:
    void grow(std::size_t used, std::size_t more) override
    {
        Block block(std::max({m_next, BlockBytes, used + more}));
        m_next = BlockBytes;
        if (used > 0)
            std::memcpy(block.data(), base, used);
        base = block.data();
        capacity = block.size();
        m_blocks.push_back(std::move(block));
    }

private:
    std::vector<Block>& m_blocks;
    std::size_t m_next;
};

// The room the fixed text fields of a record take at most.
std::size_t textRoomOf(const Layout& layout)
{
    std::size_t room = 0;
    for (const FieldPlan& f : layout.plan)
        if (f.kind == FieldKind::Text)
            room += CodePage::decodedRoom(f.width);
    return room;
}

// One row's text, the buffer kept from row to row.
class RowRoom final : public TextRoom {
protected:
    void grow(std::size_t used, std::size_t more) override
    {
        std::vector<char> bigger(std::max(used + more, 2 * m_buf.size()));
        if (used > 0)
            std::memcpy(bigger.data(), m_buf.data(), used);
        m_buf.swap(bigger);
        base = m_buf.data();
        capacity = m_buf.size();
    }

private:
    std::vector<char> m_buf;
};

// The live records of a table of the common kinds only, decoded some at a
// time, a field across them: `where(count)` gives the cells (a row of one
// per field for each) and the text room of the next `count` rows, and
// `done(recnos, count, textUsed)` takes them once decoded.
template <typename Where, typename Done>
void scanBatches(Table::Impl& t, const CellDecoder& decoder, Where&& where, Done&& done)
{
    const char* recs[Batch];
    std::uint32_t recnos[Batch];
    const std::size_t len = t.layout.recordLength;
    t.scanChunks([&](std::uint32_t first, std::uint32_t n, const char* bytes) {
        for (std::uint32_t i = 0; i < n;) {
            std::size_t live = 0;
            for (; i < n && live < Batch; ++i) {
                const char* rec = bytes + std::size_t{i} * len;
                if (rec[0] != DeletedFlag) {
                    recs[live] = rec;
                    recnos[live++] = first + i;
                }
            }
            const auto [cells, text] = where(live);
            std::size_t used = 0;
            try {
                used = decoder.decodeBatch(recs, live, cells, text);
            } catch (const DamagedNumber&) {
                // The batch's damaged record, found one at a time.
                RowRoom room;
                kb::Scalar scratch;
                for (std::size_t r = 0; r < live; ++r) {
                    try {
                        decoder.decode(recs[r], t, cells, room, scratch);
                    } catch (const DamagedNumber& e) {
                        t.damagedAt(recnos[r], e);
                    }
                }
                throw;
            }
            done(recnos, live, used);
        }
    });
}

} // namespace

Rows Table::readLiveRows()
{
    Impl& t = *m_impl;
    t.requireOpen();
    Rows out;
    out.m_fields = t.layout.fields;
    out.m_kinds = kindsOf(t.layout);
    const std::size_t width = out.m_kinds.size();
    const std::uint32_t count = t.countFromHeader();
    const CellDecoder decoder(t.layout, *t.codePage);
    // A batch may run past `count` (rows another user appended during the
    // read): room for one more batch, whose extra rows are left out.
    const std::size_t room = decoder.batchable() ? std::size_t{count} + Batch : count;
    out.m_cells = Block(room * width * sizeof(Cell));
    out.m_meta = Block(room * sizeof(Rows::RowMeta));
    auto* const cells = reinterpret_cast<Cell*>(out.m_cells.data());
    auto* const meta = reinterpret_cast<Rows::RowMeta*>(out.m_meta.data());
    BlockRoom text(out.m_textBlocks, std::size_t{count} * textRoomOf(t.layout) + CodePage::ColumnSlack);
    std::size_t k = 0;
    if (decoder.batchable()) {
        scanBatches(
            t, decoder,
            [&](std::size_t n) {
                text.ensure(0, n * decoder.batchTextRoom() + CodePage::ColumnSlack);
                return std::pair{cells + k * width, text.base};
            },
            [&](const std::uint32_t* recnos, std::size_t n, std::size_t used) {
                for (std::size_t r = 0; r < n && k < count; ++r)
                    new (meta + k++) Rows::RowMeta{text.base, recnos[r]};
                text.advance(used);
            });
    } else {
        kb::Scalar scratch;
        t.scanLive([&](std::uint32_t recno, const char* rec) {
            if (k == count)
                return; // rows another user appended during the read
            const std::size_t used = decoder.decode(rec, t, cells + k * width, text, scratch);
            new (meta + k) Rows::RowMeta{text.base, recno};
            text.advance(used);
            ++k;
        });
    }
    out.m_size = k;
    return out;
}

void Table::forEachLiveRow(const std::function<void(const RowView&)>& fn)
{
    Impl& t = *m_impl;
    t.requireOpen();
    const std::vector<CellKind> kinds = kindsOf(t.layout);
    const CellDecoder decoder(t.layout, *t.codePage);
    if (!decoder.batchable()) {
        std::vector<Cell> cells(kinds.size());
        RowRoom room;
        kb::Scalar scratch;
        t.scanLive([&](std::uint32_t recno, const char* rec) {
            decoder.decode(rec, t, cells.data(), room, scratch);
            fn(RowView(recno, cells.data(), kinds.data(), kinds.size(), room.base));
        });
        return;
    }
    // Rows of the common kinds only: decoded some at a time, a field across
    // them, then handed out.
    const std::size_t width = kinds.size();
    std::vector<Cell> cells(Batch * width);
    std::vector<char> text(Batch * decoder.batchTextRoom() + CodePage::ColumnSlack);
    scanBatches(
        t, decoder, [&](std::size_t) { return std::pair{cells.data(), text.data()}; },
        [&](const std::uint32_t* recnos, std::size_t n, std::size_t) {
            for (std::size_t r = 0; r < n; ++r)
                fn(RowView(recnos[r], cells.data() + r * width, kinds.data(), width, text.data()));
        });
}

} // namespace kb::dbf
