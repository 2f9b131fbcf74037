/*
 * Shows one month of the calendar as a grid of weeks, lets days be switched between working and
 * rest, and stores the result. The day codes live in the shared oKal object, not here; this class
 * keeps the chosen year, month and kind and a grid of day numbers derived from them. Edits change
 * oKal directly, so cancelling means reading the stored calendars again. Saving writes either the
 * calendar row alone or, for an open month, also the archive mark and the worked days of people
 * with a full month. After a save oKal is read again from disk.
 */
#include "calendar/month_calendar.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "calendar/calendar_store.h"
#include "calendar/kalen.h"
#include "calendar/record_util.h"
#include "data/table_access.h"
#include "frame/person_cursor.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"

namespace kb::calendar {

const std::string_view MsgCalendarSaved =
    "При промяна на системния калиндар автоматично ще се променят\n"
    "работните и отработените дни само на лицата, които имат пълен\n"
    "работен месец. За останалите трябва да проверите дали направените\n"
    "промени не засягат периода на въведените отсъствия или отработените\n"
    "дни на новопостъпилите или напусналите лица. Ако има такива, трябва\n"
    "да се коригират ръчно дните на отсъствията, а за постъпилите и напусналите\n"
    "да се мине през бутон <запис> в кадрови данни или месечни изменения.";

namespace {

using Internal::numberOf;
using Internal::textOf;

// Monday = 1 .. Sunday = 7.
int weekdayOf(const Date& d)
{
    return static_cast<int>(std::chrono::weekday(d.days()).iso_encoding());
}

} // namespace

ConKalen::ConKalen(frame::ZFormc& zformc) : m_z(&zformc) {}

// Weeks start on Monday and firstWeekday runs from 1 to 7. In a 31-day month starting on a
// Saturday, day 31 gives (31 + 6 - 2) / 7 = 5 and wraps to row 0, column 0. That cell is free,
// because a month needing a sixth row starts late in the week.
std::pair<int, int> ConKalen::cellOf(int day, int firstWeekday)
{
    int row = (day + firstWeekday - 2) / 7; // from 0
    if (row == 5)
        row = 0; // a sixth row wraps to the first
    const int column = (firstWeekday - 1 + day - 1) % 7;
    return {row, column};
}

// Without reload the map in oKal is kept, edits included, and month and kind are ignored; the year
// is set and the grid redrawn. With reload an empty kind is replaced by the kind of the month that
// was found, so a later save has a definite key.
void ConKalen::fillkal(int year, int month, std::string_view kind, bool reload)
{
    if (!m_z->oKal)
        return;
    Kalen& kal = *m_z->oKal;
    if (reload) {
        kal.FillKal(calendarKey(year, month, kind));
        Kod = kind.empty() ? std::string(text::trim(kal.Kod)) : std::string(kind);
        Mes = month;
    }
    Year = year;
    draw();
}

void ConKalen::draw()
{
    // Cells left at 0 hold no day. The grid is cleared before the early returns, so a month that
    // is not loaded shows empty rather than keeping the previous one.
    m_grid = {};
    if (!m_z->oKal)
        return;
    const Kalen& kal = *m_z->oKal;
    if (kal.BegDate.isEmpty())
        return;
    const int first = weekdayOf(kal.BegDate);
    for (int day = 1; day <= kal.BrDni; ++day) {
        const auto [row, column] = cellOf(day, first);
        m_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = day;
    }
}

bool ConKalen::isRest(int day) const
{
    // Outside the month dayCode gives empty text, so such a day does not count as rest.
    return m_z->oKal && m_z->oKal->dayCode(day) == "000";
}

int ConKalen::workingDays() const
{
    return m_z->oKal ? m_z->oKal->RabDni : 0;
}

int ConKalen::restDays() const
{
    return m_z->oKal ? m_z->oKal->BrDni - m_z->oKal->RabDni : 0;
}

std::string ConKalen::monthName() const
{
    if (m_z->oOb && Mes >= 1 && Mes <= 12)
        return m_z->oOb->Mesec[static_cast<std::size_t>(Mes - 1)];
    return {};
}

// Any code other than "001" becomes a working day, not just "000". RabDni moves with each switch
// because save stores that count without recounting the codes.
void ConKalen::chcolor(int day)
{
    if (!m_z->oKal)
        return;
    Kalen& kal = *m_z->oKal;
    if (day < 1 || day > kal.BrDni || day > static_cast<int>(kal.aKal.size()))
        return;
    std::string& code = kal.aKal[static_cast<std::size_t>(day - 1)];
    if (code == "001") {
        code = "000";
        --kal.RabDni;
    } else {
        code = "001";
        ++kal.RabDni;
    }
}

std::vector<std::pair<std::string, std::string>> ConKalen::kinds() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!data::tableExists(m_z->firmFolder, "zNomKal"))
        return out;
    dbf::OpenOptions ro;
    ro.readOnly = true;
    auto table = data::openTable(m_z->firmFolder, "zNomKal", ro);
    for (const auto& row : data::readRows(table))
        out.emplace_back(std::string(text::trim(textOf(row.record, "znKod"))),
                         std::string(text::trim(textOf(row.record, "znIme"))));
    return out;
}

void ConKalen::chooseKind(std::string_view kind)
{
    Kod = std::string(kind);
    // Reloading replaces the day map, so switches not yet saved are dropped.
    fillkal(Year, Mes, Kod, true);
}

bool ConKalen::closingEnabled() const
{
    // Needs the month's archive mark to be set; saving an edited calendar clears that mark, which
    // turns this off again.
    return !m_editing && !Prik && m_z->oOb && m_z->oOb->Prik;
}

void ConKalen::startEdit()
{
    m_editing = true;
    // Starts from the last snapshot read, not from whatever the shared map held before.
    fillkal(Year, Mes, Kod, true);
}

void ConKalen::cancel()
{
    // Editing ends once the stored month is read again; a read that fails
    // leaves the edits as they were.
    if (m_z->oKal) {
        // Init clears every member of the map as well as renewing the snapshot, so the month has
        // to be loaded again right after it.
        m_z->oKal->Init(m_z->firmFolder);
        fillkal(Year, Mes, Kod, true);
    }
    m_editing = false;
}

// With Prik set, a missing calendar row is created and the dialog is told to close. Otherwise the
// row must already exist, and the related tables change along with it. Errors from the tables pass
// to the caller, with m_editing still set.
ConKalen::SaveOutcome ConKalen::save()
{
    SaveOutcome out;
    if (!m_z->oKal)
        return out;
    Kalen& kal = *m_z->oKal;
    const std::string god = std::to_string(Year);
    const std::string mes = monthText(Mes);
    // Padded to two characters on both sides of the comparison, so a one-character kind is found
    // whether or not the stored text kept its trailing blank.
    const std::string kod = text::padRight(Kod, 2);
    std::string days;
    for (int d = 1; d <= kal.BrDni && d <= static_cast<int>(kal.aKal.size()); ++d) {
        const std::string& code = kal.aKal[static_cast<std::size_t>(d - 1)];
        // One character per day: the codes "001", "000", "00#" become "10#".
        days += (code == "000" || code.empty()) ? '0' : code == "001" ? '1' : code.back();
    }
    // Copied now because Init clears the map's count before the save is finished.
    const int newCount = kal.RabDni;

    // Gather first: every table the save writes is opened and read before
    // the first write, so a table held by another user stops the save with
    // nothing stored.
    auto table = data::openTable(m_z->firmFolder, "zKalen");
    std::optional<data::Row> stored;
    for (auto& row : data::readRows(table))
        if (textOf(row.record, "God") == god && textOf(row.record, "Mes") == mes &&
            text::padRight(textOf(row.record, "Kod"), 2) == kod) {
            stored = std::move(row);
            break;
        }
    // Stays 0 when no row was found, which also rules out moving any worked days below.
    const int oldCount = stored ? static_cast<int>(numberOf(stored->record, "RabDni")) : 0;

    if (Prik) {
        if (stored) {
            data::replaceFields(table, stored->recno, {{"Vid_Den", data::Value(days)}, {"RabDni", data::Value(newCount)}});
        } else {
            data::Record r(data::fieldsOf(table));
            r.set("God", data::Value(god));
            r.set("Mes", data::Value(mes));
            r.set("Kod", data::Value(kod));
            r.set("Vid_Den", data::Value(days));
            r.set("RabDni", data::Value(newCount));
            data::appendRecord(table, r);
        }
        ppKod = Kod;
        ppDni = newCount;
        kal.Init(m_z->firmFolder);
        out.stored = true;
        out.closeDialog = true;
        return out;
    }
    ppKod = Kod;
    ppDni = newCount;
    if (!stored)
        return out; // nothing stored: the container stays in editing

    auto cnfg = data::openTable(m_z->firmFolder, "zCnfg");
    const auto cnfgRows = data::readRows(cnfg);
    // A full month is recognised by worked days equal to the old count. When the count goes from
    // 22 to 21, records with 22 are set to 21 and one with 15 is left alone. An old count of 0 is
    // excluded, as it would match people who did not work at all.
    const bool moveCounts = oldCount > 0 && newCount > 0 && oldCount != newCount &&
                            data::tableExists(m_z->firmFolder, "zMesIzm");
    // Declared outside the block because the undo entries point to this table and it must stay
    // open until the writes are over.
    std::optional<dbf::Table> mesIzm;
    std::vector<std::uint32_t> fullMonths; // zMesIzm rows at the old count
    if (moveCounts) {
        mesIzm.emplace(data::openTable(m_z->firmFolder, "zMesIzm"));
        for (const auto& row : data::readRows(*mesIzm))
            if (numberOf(row.record, "OtrabDni") == oldCount)
                fullMonths.push_back(row.recno);
    }

    // Then write, putting back what was written when a write fails: the
    // calendar, the archive mark and the full months change together.
    struct Undo {
        dbf::Table* table;
        std::uint32_t recno;
        data::Changes before;
    };
    std::vector<Undo> undo;
    const bool wasArchived = m_z->oOb && m_z->oOb->Prik;
    try {
        // Noted before the write, so a write that fails halfway is put back too.
        undo.push_back({&table, stored->recno,
                        {{"Vid_Den", stored->record.get("Vid_Den")}, {"RabDni", stored->record.get("RabDni")}}});
        data::replaceFields(table, stored->recno, {{"Vid_Den", data::Value(days)}, {"RabDni", data::Value(newCount)}});
        // The month counts as not archived any more.
        if (!cnfgRows.empty()) {
            undo.push_back({&cnfg, cnfgRows.front().recno, {{"c_Prik", cnfgRows.front().record.get("c_Prik")}}});
            data::replaceFields(cnfg, cnfgRows.front().recno, {{"c_Prik", data::Value(false)}});
        }
        if (m_z->oOb)
            m_z->oOb->Prik = false;
        for (std::uint32_t recno : fullMonths) {
            undo.push_back({&*mesIzm, recno, {{"OtrabDni", data::Value(oldCount)}}});
            data::replaceFields(*mesIzm, recno, {{"OtrabDni", data::Value(newCount)}});
            ++out.movedRecords;
        }
    } catch (...) {
        // Undone in reverse order. A failure on one entry does not stop the others from being
        // restored.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            try {
                data::replaceFields(*it->table, it->recno, it->before);
            } catch (...) {
                // The first error is the one reported.
            }
        }
        if (m_z->oOb)
            m_z->oOb->Prik = wasArchived;
        throw;
    }
    out.stored = true;
    kal.Init(m_z->firmFolder);
    fillkal(Year, Mes, Kod, true);
    // The person cursor was built from the old worked days, so it is rebuilt when records were
    // moved, and the position is set again afterwards.
    if (out.movedRecords > 0 && m_z->oOb && m_z->wzPerson) {
        frame::spwperson(*m_z, m_z->SortLica, m_z->oOb->NoiDir, &m_z->oOb->crBulNok);
        frame::PozLice(*m_z);
        out.cursorRebuilt = true;
    }
    // Reached only if the rereading above succeeded; an exception there leaves the container in
    // editing.
    m_editing = false;
    m_z->prompter().message(MsgCalendarSaved, frame::Icon::Stop, frame::TitleAttention);
    return out;
}

} // namespace kb::calendar
