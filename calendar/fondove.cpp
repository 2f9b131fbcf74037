/*
 * Holds the funds as parallel vectors in which one position is one fund, so a position found
 * through its key serves the names and all three sums. Amounts enter by key in NatrSUM, which
 * looks the position up with indexOf, and NatrObS then carries the person sums into the group and
 * run sums. NatrObS leaves the person sums standing, so NulSUM has to run before the next person
 * is filled. The last part binds the same object to stored expressions.
 */
#include "calendar/fondove.h"

#include <algorithm>
#include <stdexcept>

#include "data/expr/eval_error.h"
#include "data/table_access.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/text.h"

namespace kb::calendar {

namespace {

std::string textOf(const data::Record& row, std::string_view field)
{
    const auto& v = row[field];
    return v.isText() ? v.asText() : std::string();
}

// Turns the 1-based index of a stored expression into a 0-based one: 1 becomes 0, while 0, 1.5 and
// count + 1 are refused. The range tests stand before the cast so that a huge number is never
// converted to an integer.
std::size_t arrayIndex(const expr::Args& a, std::size_t count)
{
    const double i = a.number(0);
    if (i < 1 || i > static_cast<double>(count) || i != static_cast<double>(static_cast<long long>(i)))
        throw expr::ProcedureError("индекс " + a[0].toDisplay() + " извън масива (1 до " + std::to_string(count) + ")",
                                   expr::ErrorKind::BadArgument);
    return static_cast<std::size_t>(i) - 1;
}

} // namespace

void Fondove::Init(const std::filesystem::path& firmFolder)
{
    kb::dbf::OpenOptions o;
    o.readOnly = true;
    auto table = data::openTable(firmFolder, "zFondove", o);
    std::vector<data::Record> rows;
    for (auto& r : data::readRows(table))
        rows.push_back(std::move(r.record));
    load(rows);
}

void Fondove::load(const std::vector<data::Record>& rows)
{
    std::vector<const data::Record*> sorted;
    sorted.reserve(rows.size());
    for (const auto& r : rows)
        sorted.push_back(&r);
    // The sort must be stable: when two funds share a key, indexOf returns the one at the lower
    // position, which is then the one stored first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record* a, const data::Record* b) {
        return textOf(*a, "Vid") < textOf(*b, "Vid");
    });

    // Everything is built in a separate object and moved in at the end, so an exception on the way
    // leaves the old funds and sums as they were. The move also brings an empty key index, which
    // the next lookup rebuilds.
    Fondove fresh;
    for (const data::Record* r : sorted) {
        fresh.fndK.push_back(text::padRight(textOf(*r, "Vid"), 1) + text::padRight(textOf(*r, "Kod"), 2));
        fresh.fndI.push_back(textOf(*r, "Ime"));
    }
    fresh.Br = static_cast<int>(fresh.fndK.size());
    fresh.fndS.assign(fresh.fndK.size(), 0.0);
    fresh.ObS.assign(fresh.fndK.size(), 0.0);
    fresh.ObSN.assign(fresh.fndK.size(), 0.0);
    *this = std::move(fresh);
}

namespace {

constexpr std::size_t MaxPackedKey = 7;

// Puts the length in the top byte and character i in bits 8*i and up, so "012" becomes
// 0x0300000000323130. Seven characters are the limit because an eighth would run into the length.
// The resulting order is not alphabetical, which does no harm since the index is searched for
// equality alone.
std::uint64_t packKey(std::string_view key)
{
    std::uint64_t packed = static_cast<std::uint64_t>(key.size()) << 56;
    for (std::size_t i = 0; i < key.size(); ++i)
        packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
    return packed;
}

} // namespace

void Fondove::indexKeys() const
{
    m_keyIndex.clear();
    for (std::size_t i = 0; i < fndK.size(); ++i) {
        const std::string_view k = text::trimRight(fndK[i]);
        if (k.size() <= MaxPackedKey)
            m_keyIndex.emplace_back(packKey(k), i);
    }
    // Stable, so that the first fund of a key comes first.
    std::stable_sort(m_keyIndex.begin(), m_keyIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_keyData = fndK.data();
    m_keyCount = fndK.size();
}

// Looks for the packed key by binary search and falls back to a scan of the list. Though const, it
// may rebuild the mutable index, so threads sharing one object need a lock.
std::optional<std::size_t> Fondove::indexOf(std::string_view key) const
{
    const std::string_view k = text::trimRight(key);
    if (k.size() <= MaxPackedKey) {
        // The check sees a new buffer or another count, but not a text changed inside the same
        // buffer; the comparison with the live key further down covers a hit of that sort.
        if (m_keyData != fndK.data() || m_keyCount != fndK.size())
            indexKeys();
        const std::uint64_t packed = packKey(k);
        const auto it = std::lower_bound(m_keyIndex.begin(), m_keyIndex.end(), packed,
                                         [](const auto& e, std::uint64_t p) { return e.first < p; });
        if (it != m_keyIndex.end() && it->first == packed && it->second < fndK.size() &&
            text::trimRight(fndK[it->second]) == k)
            return it->second;
        // Funds are replaced whole (load), never edited in place: a key the
        // index of this very list lacks is no fund's.
        if (it == m_keyIndex.end() || it->first != packed)
            return std::nullopt;
    }
    // A long key, none in the index, or a list changed in place: look at
    // every fund.
    for (std::size_t i = 0; i < fndK.size(); ++i)
        if (text::trimRight(fndK[i]) == k) {
            // Forces a rebuild at the next short key, since a match found here may mean that the
            // index no longer fits the list.
            m_keyData = nullptr;
            return i;
        }
    return std::nullopt;
}

void Fondove::NulSUM()
{
    std::fill(fndS.begin(), fndS.end(), 0.0);
}

void Fondove::NulObS()
{
    std::fill(ObS.begin(), ObS.end(), 0.0);
}

// A new run also starts a new group, so both levels are cleared; the person sums are not touched.
void Fondove::NulObN()
{
    std::fill(ObSN.begin(), ObSN.end(), 0.0);
    NulObS();
}

void Fondove::NatrSUM(std::string_view key, double amount)
{
    const auto i = indexOf(key);
    if (!i)
        throw std::invalid_argument("Няма фонд с ключ \"" + std::string(key) + "\" в таблицата на фондовете!");
    fndS[*i] += amount;
}

// With person sums of 40 and then 25 for a fund, both levels reach 65; after NulObS a further 10
// gives 10 in the group and 75 in the run. A second call without refilling the person sums counts
// them twice.
void Fondove::NatrObS()
{
    for (std::size_t i = 0; i < fndS.size(); ++i) {
        ObS[i] += fndS[i];
        ObSN[i] += fndS[i];
    }
}

double Fondove::RetSUM(std::string_view key) const
{
    const auto i = indexOf(key);
    return i ? fndS[*i] : 0.0;
}

void registerFunds()
{
    frame::addZFormcObject("oFnd", [](frame::ZFormc& z) -> expr::Object* {
        return z.oFnd ? frame::expressions(z).bind(*z.oFnd, fondoveMembers()) : nullptr;
    });
}

const expr::Members& fondoveMembers()
{
    using F = Fondove;
    static const expr::Members table = [] {
        expr::ClassMembers<F> m;
        m.field("Br", &F::Br);
        // The accessors capture the member pointer by value because they outlive this builder.
        // They reach the vector through the object at each call, so they also see vectors that
        // load has replaced.
        auto textArray = [&m](std::string name, std::vector<std::string> F::*arr) {
            m.method(std::move(name), 1, 1, [arr](F& f, const expr::Args& a) {
                return expr::Value((f.*arr)[arrayIndex(a, (f.*arr).size())]);
            });
        };
        auto numberArray = [&m](std::string name, std::vector<double> F::*arr) {
            m.method(std::move(name), 1, 1, [arr](F& f, const expr::Args& a) {
                return expr::Value((f.*arr)[arrayIndex(a, (f.*arr).size())]);
            });
        };
        textArray("fndK", &F::fndK);
        textArray("fndI", &F::fndI);
        numberArray("fndS", &F::fndS);
        numberArray("ObS", &F::ObS);
        numberArray("ObSN", &F::ObSN);
        // Methods without a result of their own hand 0 back to the expression.
        m.method("NulSUM", 0, 0, [](F& f, const expr::Args&) { f.NulSUM(); return expr::Value(0.0); });
        m.method("NulObS", 0, 0, [](F& f, const expr::Args&) { f.NulObS(); return expr::Value(0.0); });
        m.method("NulObN", 0, 0, [](F& f, const expr::Args&) { f.NulObN(); return expr::Value(0.0); });
        m.method("NatrObS", 0, 0, [](F& f, const expr::Args&) { f.NatrObS(); return expr::Value(0.0); });
        m.method("NatrSUM", 2, 2, [](F& f, const expr::Args& a) {
            f.NatrSUM(a.text(0), a.number(1));
            return expr::Value(0.0);
        });
        m.method("RetSUM", 1, 1, [](F& f, const expr::Args& a) { return expr::Value(f.RetSUM(a.text(0))); });
        return m.build();
    }();
    return table;
}

} // namespace kb::calendar
