/*
 * Moves a firm's activity codes to new ones and writes the outcome into three of its tables. The
 * constructor gathers the distinct old codes of zDodGod and gives m_new and m_names the same
 * length, so one index addresses an old code, its new code and its name. map fills the slots from
 * the front, and choose refuses an index past the first empty slot. apply then joins this mapping
 * with the position changes of nkp2009uk and rewrites the rows; it does not ask complete itself,
 * and an old code whose slot is still empty keeps its value.
 */
#include "monthcycle/nkid_2009.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/table_access.h"
#include "platform/dbf/table.h"
#include "platform/text.h"
#include "monthcycle/upgrade_steps.h"

namespace kb::monthcycle {

namespace fs = std::filesystem;
using kb::Scalar;

namespace {

using namespace upgrade;

// Recodes fields of every row of `table`: `fn` gives the new values of a row.
void recode(const fs::path& folder, std::string_view table,
            const std::function<std::vector<dbf::Assignment>(const dbf::Table&, const std::vector<Scalar>&)>& fn)
{
    if (!data::tableExists(folder, table))
        return;
    dbf::Table t = data::openTable(folder, table);
    std::vector<std::pair<std::uint32_t, std::vector<dbf::Assignment>>> changes;
    // Changes are gathered during the scan and written after it, so no row is rewritten while
    // forEachLive still walks the table. A row for which `fn` gives no assignment is not written.
    t.forEachLive([&](std::uint32_t recno, const std::vector<Scalar>& v) {
        auto a = fn(t, v);
        if (!a.empty())
            changes.emplace_back(recno, std::move(a));
    });
    for (auto& [recno, a] : changes)
        t.replace(recno, a);
}

} // namespace

Nkid2009::Nkid2009(fs::path firmFolder, fs::path templateFolder)
    : m_folder(std::move(firmFolder)), m_tpl(std::move(templateFolder))
{
    {
        dbf::Table c = data::openTable(m_folder, "zCnfg", readOnlyOpen());
        const dbf::Rows rows = c.readLiveRows();
        if (!rows.empty())
            m_firm = trimmed(rows[0].value(static_cast<std::size_t>(c.requireField("c_Firm"))));
    }
    // The set drops repeats and sorts: rows 5211, 0111, 5211 give the list 0111, 5211. That order
    // is the one in which the codes must be mapped.
    std::set<std::string> codes;
    if (data::tableExists(m_folder, "zDodGod")) {
        dbf::Table d = data::openTable(m_folder, "zDodGod", readOnlyOpen());
        const int f = d.requireField("lnkid");
        d.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
            if (const std::string k = trimmed(v[static_cast<std::size_t>(f)]); !k.empty())
                codes.insert(k);
        });
    }
    m_old.assign(codes.begin(), codes.end());
    m_new.assign(m_old.size(), {});
    m_names.assign(m_old.size(), {});
}

std::optional<std::string> Nkid2009::choose(std::size_t index) const
{
    // The first empty slot is the next code to map. With new codes {"47", "", ""} it is slot 1, so
    // indexes 0 and 1 pass and 2 is refused; index 0 passing lets a mapped code be changed.
    const auto first = std::find(m_new.begin(), m_new.end(), std::string());
    if (index > static_cast<std::size_t>(first - m_new.begin()))
        return std::string(NkidOrderMessage);
    return std::nullopt;
}

std::optional<std::string> Nkid2009::map(std::size_t index, const std::string& code)
{
    // The range is tested first because choose lets an index equal to the list's size through once
    // every slot is filled.
    if (index >= m_old.size() || choose(index))
        return std::string(NkidOrderMessage);
    dbf::OpenOptions o = readOnlyOpen();
    // BulNok is read as MIK text, unlike the other tables here, which keep the encoding of
    // readOnlyOpen.
    o.encoding = dbf::Encoding::Mik;
    dbf::Table b = data::openTable(m_tpl, "BulNok", o);
    const int k = b.requireField("Nok1"), n = b.requireField("Nok2");
    int found = 0;
    std::string name;
    const std::string wanted(text::trim(code));
    b.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
        if (!wanted.empty() && trimmed(v[static_cast<std::size_t>(k)]) == wanted) {
            ++found;
            name = trimmed(v[static_cast<std::size_t>(n)]);
        }
    });
    // No row and several rows are refused alike, and so is a blank code, which matches nothing.
    // The slots are written only after this test.
    if (found != 1)
        return std::string(NkidWrongCodeMessage);
    m_new[index] = wanted;
    m_names[index] = name;
    return std::nullopt;
}

bool Nkid2009::complete() const
{
    return std::none_of(m_new.begin(), m_new.end(), [](const std::string& s) { return s.empty(); });
}

void Nkid2009::apply() const
{
    std::map<std::string, std::string> mapping;
    for (std::size_t i = 0; i < m_old.size(); ++i)
        mapping[m_old[i]] = m_new[i];
    std::multimap<std::string, std::string> nkp;
    if (data::tableExists(m_tpl, "nkp2009uk")) {
        dbf::Table t = data::openTable(m_tpl, "nkp2009uk", readOnlyOpen());
        const int om = t.requireField("old_m"), os = t.requireField("old_s"), mk = t.requireField("mkod"),
                  sk = t.requireField("skod");
        t.forEachLive([&](std::uint32_t, const std::vector<Scalar>& v) {
            // Both halves are padded to 4 characters before joining: "12" and "5" become "12  5".
            // Unpadded they would give "125", the same as "1" and "25".
            auto raw = [&](int i) { return text::padRight(textOf(v[static_cast<std::size_t>(i)]), 4); };
            nkp.emplace(std::string(text::trimRight(raw(om) + raw(os))), std::string(text::trimRight(raw(mk) + raw(sk))));
        });
    }
    // nkp is a multimap so that repeated old codes stay countable: a code with two or more
    // successors has no single answer and is left as it is.
    auto position = [&](const std::string& code) -> std::optional<std::string> {
        if (code.empty() || nkp.count(code) != 1)
            return std::nullopt;
        return nkp.find(code)->second;
    };
    // Builds the row function for a table with an activity and a position field; either may change
    // without the other. It holds references to locals of apply, so it must not outlive this call.
    auto both = [&](const char* activity, const char* pos) {
        return [=, &mapping, &position](const dbf::Table& t, const std::vector<Scalar>& v) {
            std::vector<dbf::Assignment> a;
            const auto m = mapping.find(trimmed(v[static_cast<std::size_t>(t.requireField(activity))]));
            if (m != mapping.end() && !m->second.empty())
                a.push_back({activity, m->second});
            if (const auto p = position(trimmed(v[static_cast<std::size_t>(t.requireField(pos))])))
                a.push_back({pos, *p});
            return a;
        };
    };
    recode(m_folder, "zDodGod", both("lnkid", "Dlag"));
    // The old codes came from zDodGod alone, so an activity code found only in zPerson is not in
    // the mapping and stays.
    recode(m_folder, "zPerson", both("zpLNKid", "zpDlag"));
    recode(m_folder, "zDlagnos", [&](const dbf::Table& t, const std::vector<Scalar>& v) {
        std::vector<dbf::Assignment> a;
        if (const auto p = position(trimmed(v[static_cast<std::size_t>(t.requireField("zdKod"))])))
            a.push_back({"zdKod", *p});
        return a;
    });
}

} // namespace kb::monthcycle
