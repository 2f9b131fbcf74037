/*
 * Works in two layers: m_rows holds the positions read from zDlagnos, sorted by code, and the
 * tables themselves are opened anew for each operation. save() tests for a taken code against
 * m_rows, but finds the row to write by scanning the table, because m_rows keeps no record
 * numbers. Both save() and remove() therefore end by clearing the archived mark and calling
 * reload(), so that the next check sees what was written. The classification is a separate list,
 * loaded on first use and kept for the life of the object.
 */
#include "personnel/positions.h"

#include <algorithm>

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/users.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/month_save.h"
#include "personnel/person_form.h"
#include "platform/text.h"

namespace kb::personnel {

using data::Value;
using frame::Answer;
using frame::Icon;

namespace {

// Table text is compared without its trailing blanks, so "12  " matches "12"; leading blanks stay.
// An absent field or one that is not text gives an empty string.
std::string field(const data::Record& r, std::string_view f)
{
    return r.has(f) && r.get(f).isText() ? std::string(text::trimRight(r.get(f).asText())) : std::string();
}

// Each open that writes passes m_io here; some of the read-only opens pass an empty pointer
// instead.
kb::dbf::OpenOptions options(std::shared_ptr<dbf::Io> io, bool readOnly = false)
{
    kb::dbf::OpenOptions o;
    o.io = std::move(io);
    o.readOnly = readOnly;
    return o;
}

} // namespace

PositionsList::PositionsList(frame::ZFormc& z, std::shared_ptr<dbf::Io> io) : m_z(&z), m_io(std::move(io))
{
    reload();
}

void PositionsList::reload()
{
    m_rows.clear();
    kb::dbf::Table t = data::openTable(m_z->firmFolder, "zDlagnos", options(m_io, true));
    for (const auto& r : data::readRows(t)) {
        // A value that is not a number counts as the normal 8 hours.
        const Value& h = r.record.get("zdChas");
        m_rows.push_back({field(r.record, "zdKod"), field(r.record, "zdIme"), h.isNumber() ? h.asNumber() : 8.0});
    }
    // Stable, so rows sharing a code keep their table order and find() in save() meets the first
    // of them.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Position& a, const Position& b) { return a.zdKod < b.zdKod; });
}

const std::vector<Position>& PositionsList::nkp() const
{
    // An absent NKP is remembered too, as an empty list: a table that appears later is not seen by
    // this object.
    if (m_nkp)
        return *m_nkp;
    std::vector<Position> out;
    const std::string table = "..\\EMPTY\\NEWDATA\\NKP";
    if (data::tableExists(m_z->firmFolder, table)) {
        // The code is MKod joined with SKod, so "2411" and "6001" give "24116001", the eight
        // characters nkpName() asks for. The hours are a fixed 8, not read from the table.
        kb::dbf::Table t = data::openTable(m_z->firmFolder, table, options({}, true));
        // A row without SKod is a unit group of four digits, not a position.
        for (const auto& r : data::readRows(t))
            if (const std::string s = field(r.record, "SKod"); !text::trim(s).empty())
                out.push_back({field(r.record, "MKod") + s, field(r.record, "Ime"), 8});
        std::stable_sort(out.begin(), out.end(), [](const Position& a, const Position& b) { return a.zdKod < b.zdKod; });
    }
    // m_nkp is filled once and not reset, so the reference handed out stays valid as long as the
    // object.
    return m_nkp.emplace(std::move(out));
}

std::optional<std::string> PositionsList::nkpName(std::string_view code) const
{
    const std::string c(text::trimRight(code));
    // A code of another length, such as one still being typed, ends here without a message.
    if (c.size() != 8)
        return std::nullopt;
    const std::vector<Position>& list = nkp();
    // The comparison must be the one nkp() sorted by. It looks at the code alone, so the empty
    // name and the hours of the probe have no effect.
    const auto [from, to] = std::equal_range(list.begin(), list.end(), Position{c, {}, 8},
                                             [](const Position& a, const Position& b) { return a.zdKod < b.zdKod; });
    if (to - from > 1)
        m_z->prompter().message(MsgNkpMany, Icon::Exclamation, TitleNkp);
    else if (from == to)
        m_z->prompter().message(MsgNkpNone, Icon::Exclamation, frame::TitleAttention);
    if (to - from != 1)
        return std::nullopt;
    return from->zdIme;
}

std::vector<Position> PositionsList::classification() const
{
    return nkp();
}

bool PositionsList::allowed()
{
    // A true answer of fZabFnk is the refusal.
    if (!frame::fZabFnk(*m_z, "ZZKI"))
        return true;
    m_z->prompter().message(MsgNoRights, Icon::Stop, frame::TitleAttention);
    return false;
}


void PositionsList::recode(const std::string& from, const std::string& to)
{
    struct Write {
        kb::dbf::Table* table;
        data::Row row;
        data::Changes changes;
    };
    // Held by pointer, so that the table addresses stored in the plan stay valid when this vector
    // grows. The tables stay open until the writes and any putting back are over.
    std::vector<std::unique_ptr<kb::dbf::Table>> open;
    std::vector<Write> plan;
    for (auto [table, f] : {std::pair{"zPerson", "zpDlag"}, std::pair{"zDodGod", "Dlag"}}) {
        if (!data::tableExists(m_z->firmFolder, table))
            continue;
        // Both tables are read before the first write, so a failure to open or read the second
        // leaves the first untouched.
        open.push_back(std::make_unique<kb::dbf::Table>(data::openTable(m_z->firmFolder, table, options(m_io))));
        for (auto& r : data::readRows(*open.back()))
            if (field(r.record, f) == from)
                plan.push_back({open.back().get(), std::move(r), {{f, Value(to)}}});
    }
    // Counts the finished writes, and so is also the index of the row being written when an
    // exception comes.
    std::size_t done = 0;
    try {
        for (; done < plan.size(); ++done)
            data::replaceFields(*plan[done].table, plan[done].row.recno, plan[done].changes);
    } catch (...) {
        // Goes backwards from the failed row itself, which may be half written: a failure at index
        // 2 puts back 2, 1 and 0.
        for (std::size_t i = done + 1; i-- > 0;)
            if (i < plan.size())
                payroll::MonthStore::putBack(*plan[i].table, plan[i].row.recno, plan[i].row.record, plan[i].changes);
        // Passed on so that save() stops before it touches zDlagnos.
        throw;
    }
}

// Takes one of four ways by the code: an addition, a correction under the same code, a change to a
// free code, or a merge into a taken one. An empty code is refused without a message.
bool PositionsList::save(const std::optional<std::string>& editFrom, std::string_view codeIn, std::string_view nameIn,
                         double hours)
{
    frame::ZFormc& z = *m_z;
    if (hours < 6 || hours > 8) {
        z.prompter().message(MsgHours, Icon::Stop, frame::TitleAttention);
        return false;
    }
    const std::string code(text::trim(codeIn)), name(text::trim(nameIn));
    if (code.empty() || !allowed())
        return false;
    auto find = [&](const std::string& c) {
        return std::find_if(m_rows.begin(), m_rows.end(), [&](const Position& p) { return p.zdKod == c; });
    };
    kb::dbf::Table t = data::openTable(z.firmFolder, "zDlagnos", options(m_io));
    auto rowOf = [&](const std::string& c) -> std::optional<std::uint32_t> {
        for (const auto& r : data::readRows(t))
            if (field(r.record, "zdKod") == c)
                return r.recno;
        return std::nullopt;
    };
    const data::Changes values = {{"zdKod", Value(code)}, {"zdIme", Value(name)}, {"zdChas", Value(hours)}};
    if (!editFrom) {
        if (find(code) != m_rows.end()) {
            z.prompter().message(MsgCodeExists, Icon::Stop, TitleBadCode);
            return false;
        }
        data::Record r(data::fieldsOf(t));
        for (const auto& [f, v] : values)
            r.set(f, v);
        // With the code unchanged no employment refers to a different one, so neither a question
        // nor recode() is needed.
        data::appendRecord(t, r);
    } else if (*editFrom == code) {
        if (const auto recno = rowOf(code))
            data::replaceFields(t, *recno, values);
    } else if (find(code) == m_rows.end()) {
        // The question shows the stored name; the name just entered stands in when the old code is
        // not in m_rows.
        const std::string q = "Наистина ли желаете да промените кода на длъжността " +
                              (find(*editFrom) != m_rows.end() ? find(*editFrom)->zdIme : name) + "?";
        if (z.prompter().ask(q, Answer::No, Icon::Exclamation, frame::TitleAttention) != Answer::Yes)
            return false;
        // Before the position's own row: if this throws, zDlagnos still has the old code.
        recode(*editFrom, code);
        if (const auto recno = rowOf(*editFrom))
            data::replaceFields(t, *recno, values);
    } else {
        const std::string pair = *editFrom + " -> " + code + " ?";
        // The second question comes only after a Yes to the first, and any other answer to either
        // leaves the tables as they were.
        if (z.prompter().ask("Въведеният код съществува. Наистина ли желаете да обедините кодовете на длъжностите " +
                                 pair,
                             Answer::No, Icon::Exclamation, frame::TitleAttention) != Answer::Yes ||
            z.prompter().ask("Обединяването трябва да се направи, когато сте сигурни че няма да се връщате в задни "
                             "периоди за повторно натрупване на данни за годишно облагане! Сигурни ли сте, че "
                             "желаете да обедините кодовете на длъжностите " +
                                 pair,
                             Answer::No, Icon::Exclamation, frame::TitleStrong) != Answer::Yes)
            return false;
        // Merging 12 into 15 moves the employments to 15, gives row 15 the entered name and hours,
        // and last removes row 12.
        recode(*editFrom, code);
        if (const auto recno = rowOf(code))
            data::replaceFields(t, *recno, values);
        if (const auto recno = rowOf(*editFrom))
            t.remove(*recno);
    }
    clearArchivedMark(*m_z, m_io);
    reload();
    return true;
}

// Looks for a use of the code before testing the right, so a position in use gets that message
// even for a user without rights. The code loses its trailing blanks only, as field() does, or the
// comparisons would miss.
bool PositionsList::remove(std::string_view codeIn)
{
    frame::ZFormc& z = *m_z;
    const std::string code(text::trimRight(codeIn));
    for (auto [table, f] : {std::pair{"zPerson", "zpDlag"}, std::pair{"zDodGod", "Dlag"}}) {
        if (!data::tableExists(z.firmFolder, table))
            continue;
        kb::dbf::Table t = data::openTable(z.firmFolder, table, options({}, true));
        for (const auto& r : data::readRows(t))
            if (field(r.record, f) == code) {
                z.prompter().message(MsgPositionUsed, Icon::None, "");
                return false;
            }
    }
    if (!allowed())
        return false;
    kb::dbf::Table t = data::openTable(z.firmFolder, "zDlagnos", options(m_io));
    // Removes each row with the code, where save() writes just the first one found.
    for (const auto& r : data::readRows(t))
        if (field(r.record, "zdKod") == code)
            t.remove(r.recno);
    clearArchivedMark(*m_z, m_io);
    reload();
    return true;
}

void PositionsList::end()
{
    // Without oOb there is no page to take the list.
    if (!m_z->oOb)
        return;
    kb::dbf::Table t = data::openTable(m_z->firmFolder, "zDlagnos", options({}, true));
    // Read from the table again and sorted by code, not built from m_rows.
    data::Cursor c = data::readCursor(t, "wlDlag");
    c.sortBy([](const data::Record& r) { return field(r, "zdKod"); });
    m_z->oOb->wlDlag = std::move(c);
}

} // namespace kb::personnel
