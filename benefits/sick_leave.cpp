// The month pieces of a sick leave and the absence lines that a new one
// adds to the person's month (members of FrmBol).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "benefits/frm_bol.h"
#include "calendar/calendar_store.h"
#include "calendar/calendar_types.h"
#include "calendar/kalen.h"
#include "data/table_access.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/line.h"
#include "payroll/month_correction.h"
#include "payroll/obst_sum.h"
#include "payroll/pay_sheet_rules.h"
#include "platform/text.h"

namespace kb::benefits {

namespace {

// 7 gives "07". Two is the least width, not a limit: 123 stays "123".
std::string twoDigits(int n)
{
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// An own or standard kind 81 lower, with three digits ("100" for "181").
std::string lower81(std::string_view code)
{
    // "90" gives "009". An empty or non-numeric code counts as 0 and gives "-81".
    char b[8];
    std::snprintf(b, sizeof b, "%03d", std::atoi(std::string(text::trim(code)).c_str()) - 81);
    return b;
}

bool sameCode(std::string_view a, std::string_view b)
{
    return text::trim(a) == text::trim(b);
}

} // namespace

// Counts by the person's own calendar kind, or by "01" when the person, the field or its text is
// missing. The parameter object must be set; the calendar object may be null.
int FrmBol::workingDays(Date from, Date to) const
{
    const frame::ZFormc& z = *m_z;
    calendar::FirmPeriod period = calendar::FirmPeriod::of(z.oOb->CurGod, z.oOb->CurMes);
    period.MinZapl = z.oOb->MinZapl;
    const data::Record* p = person();
    std::string kind = "01";
    if (p && p->has("zpKod_Kal") && p->get("zpKod_Kal").isText() && !text::trim(p->get("zpKod_Kal").asText()).empty())
        kind = std::string(text::trim(p->get("zpKod_Kal").asText()));
    return calendar::FRDnNoKal(z.firmFolder, period, z.oKal ? z.oKal->VidDen : std::string(), from, to, kind);
}

// Gives the first day to count in the piece dOt to dDo; a result after dDo means that no day
// counts. For 1 to 31 March 2016, a break on 10 March gives 11 March, one on 5 February gives 1
// March, and one on 31 March or none at all gives 1 April. Up to 2015 the piece counts whole.
Date FrmBol::FOt_2016(int nGod, Date dOt, Date dDo, Date dBreak)
{
    if (nGod <= 2015)
        return dOt;
    if (dBreak.isEmpty())
        return dDo.addDays(1);
    const Date next = dBreak.addDays(1);
    if (next >= dOt && next <= dDo)
        return next;
    if (dBreak >= dDo)
        return dDo.addDays(1);
    return dOt;
}

// Cuts the leave at month ends and packs each piece into R4 as month, year, first day, last day,
// working days and hours. A leave from 10 January to 5 March 2016 gives three pieces; the first,
// with 15 working days and 8 hours, reads "0120161031158". Empty or reversed dates leave no
// pieces.
void FrmBol::Make_4()
{
    Br4 = 0;
    R4.fill(std::string());
    const Date from = box.Text4, to = box.Text5;
    if (from.isEmpty() || to.isEmpty() || from > to)
        return;
    // The full number of months touched, even when it passes the eight pieces stored below.
    Br4 = (to.year() * 12 + static_cast<int>(to.month())) - (from.year() * 12 + static_cast<int>(from.month())) + 1;
    const data::Record* p = person();
    const double hours = p && p->has("zpRabVrem") && p->get("zpRabVrem").isNumber() ? p->get("zpRabVrem").asNumber() : 0;
    // Rounded and cut to the last digit, so that the hours take one character: 7.5 gives 8.
    const int h = static_cast<int>(std::lround(hours)) % 10;
    Date f = from;
    for (int j = 0; j < std::min(Br4, 8); ++j) {
        const bool lastMonth = f.year() == to.year() && f.month() == to.month();
        const Date t = lastMonth ? to
                                 : *Date::fromYmd(f.year(), f.month(),
                                                  static_cast<unsigned>(calendar::Kalen::LDOfM(
                                                      static_cast<int>(f.month()), f.year())));
        Date counted = f;
        // Combo5 takes precedence over Combo6. Just the day count moves to the later start; the
        // packed piece keeps its real first day.
        if (box.Combo5 == 1)
            counted = FOt_2016(m_z->oOb->CurGod, f, t, box.Text14);
        else if (box.Combo6 == 1)
            counted = FOt_2016(m_z->oOb->CurGod, f, t, box.Text15);
        // A start past the end means nothing to count, and workingDays() is not asked about a
        // reversed range.
        const int days = counted > t ? 0 : workingDays(counted, t);
        R4[static_cast<std::size_t>(j)] = twoDigits(static_cast<int>(f.month())) + std::to_string(f.year()) +
                                          twoDigits(static_cast<int>(f.day())) + twoDigits(static_cast<int>(t.day())) +
                                          twoDigits(days) + std::to_string(h);
        f = t.addDays(1);
    }
}

void FrmBol::AddOts(std::string_view cKod, std::string_view cIme, Date dOt, Date dDo, int nDni)
{
    payroll::ObstSum& sm = *m_z->oSm;
    // Broj_N is the valid number of lines, so the list is brought to that length first; otherwise
    // the new line could land after surplus entries.
    sm.Akn.resize(static_cast<std::size_t>(std::max(0, sm.Broj_N)));
    payroll::Line l{std::string(cKod), std::string(cIme)};
    // The kind's other fields start blank by their type (an amount 0), as
    // the item editor gives them, so that its formula finds a number.
    if (m_z->oN && m_z->Cl)
        if (const int k = m_z->oN->SeekKod(cKod); k > 0) {
            const std::string& vhd = m_z->oN->Vhd[static_cast<std::size_t>(k - 1)];
            const frame::InCls& cl = *m_z->Cl;
            // Vhd is a run of three-character field codes. Each is sought in Kod, and its column
            // gets 0 for type "N", an empty date for "D" and an empty text for other types.
            for (std::size_t at = 0; at + 3 <= vhd.size(); at += 3)
                for (std::size_t i = 0; i < cl.Kod.size(); ++i)
                    if (cl.Kod[i] == vhd.substr(at, 3) && i < cl.aKIt.size() && cl.aKIt[i] >= payroll::FirstFieldColumn &&
                        cl.aKIt[i] <= payroll::LastFieldColumn) {
                        const std::string& t = cl.Vid[i];
                        l(cl.aKIt[i]) = t == "N" ? data::Value(0) : t == "D" ? data::Value(Date()) : data::Value("");
                    }
        }
    // Set after the blanks above, which may have touched the same columns.
    l(7) = data::Value(0);
    l(8) = data::Value(nDni);
    l(9) = data::Value(dOt);
    l(10) = data::Value(dDo);
    sm.Akn.push_back(std::move(l));
    // Sorting can move the new line away from the end, so an index into the list taken before this
    // call may point to another line.
    payroll::sortLines(sm.Akn);
    sm.Broj_N = static_cast<int>(sm.Akn.size());
    Kor = true;
}

void FrmBol::generateAbsences(Date s, Date e)
{
    frame::ZFormc& z = *m_z;
    if (!z.oSm || !z.oN || !z.oKal || s.isEmpty() || e.isEmpty())
        return;
    frame::RekN& kinds = *z.oN;
    const int chosen = kinds.SeekKod(box.Combo3);
    if (chosen == 0)
        return;
    // Months are numbered through the years, so December 2015 (24192) and January 2016 (24193) are
    // neighbours. A start before the previous month generates nothing.
    const int startPeriod = s.year() * 12 + static_cast<int>(s.month());
    const int current = z.oOb->CurGod * 12 + z.oOb->CurMes;
    if (startPeriod < current - 1)
        return;
    // True when the current month is January and the leave starts in December.
    if (startPeriod == current - 1 && s.year() != z.oOb->CurGod) {
        z.prompter().message(MsgClosedYear, frame::Icon::Information);
        return;
    }
    // A firm folder without the year's table takes the template's, as the
    // date picker does; only when neither has it nothing is generated.
    if (!calendar::copyHolidayTable(z.firmFolder, frame::templateFolderOf(z), s.year())) {
        z.prompter().message(MsgNoHolidays, frame::Icon::Information);
        return;
    }

    const std::string chosenVid(text::trim(kinds.Vid[static_cast<std::size_t>(chosen - 1)]));
    const int due = calendar::Kalen::BolZSRab(s);
    bool continuation = false;
    int given = 0;
    const payroll::ObstSum& sm = *z.oSm;
    // Looks for two things among the month's absences: an overlap, which stops before anything is
    // added, and a line ending the day before the start, which this leave may continue.
    for (int i = 0; i < sm.Broj_N && static_cast<std::size_t>(i) < sm.Akn.size(); ++i) {
        const payroll::Line& l = sm.Akn[static_cast<std::size_t>(i)];
        const int k = kinds.SeekKod(l.code());
        if (k == 0 || !kinds.Ots[static_cast<std::size_t>(k - 1)])
            continue;
        const Date from = l.date(9), to = l.date(10);
        if (!from.isEmpty() && !to.isEmpty() && from <= e && to >= s) {
            z.prompter().message(MsgOverlap, frame::Icon::Information, "ВНИМАНИЕ");
            return;
        }
        if (to.isEmpty() || to != s.addDays(-1))
            continue;
        const std::string vid(text::trim(kinds.Vid[static_cast<std::size_t>(k - 1)]));
        // The same kind right before means a continuation. The kind 81 lower may have used part of
        // the days due: with 3 due and 2 on that line, given starts at 2 and one working day
        // remains; with 3 there, none does.
        if (vid == chosenVid) {
            continuation = true;
        } else if (vid == lower81(chosenVid)) {
            if (l.number(8) < due)
                given = static_cast<int>(l.number(8));
            else
                continuation = true;
        }
    }
    if (vidOsig() == "12")
        continuation = true;

    // The line is added to the month first; the correction is booked just when CheckOtsMM()
    // accepts it, and the reload follows a booked correction.
    auto add = [&](std::string code, std::string name, Date from, Date to) {
        AddOts(code, name, from, to, z.oKal->DniOts(from, to));
        if (!payroll::CheckOtsMM(z, from, z.oOb->BegDat, egn(), text::trim(z.Par)))
            return;
        payroll::PendingAbsence pending{code, from, to};
        const auto result = payroll::AddKorMO(z, pending, std::nullopt, m_io);
        if (result == payroll::CorrectionResult::Booked && m_reload)
            m_reload();
        pending.clear();
    };

    const std::string paid = lower81(box.Combo3);
    const int paidAt = kinds.SeekKod(paid);
    // The position is tested first, since 0 for an unknown kind would index before the list.
    const bool usable = paidAt > 0 && sameCode(kinds.Fnd[static_cast<std::size_t>(paidAt - 1)], "01");
    if (!continuation && usable) {
        const std::string paidName(text::trimRight(kinds.Ime[static_cast<std::size_t>(paidAt - 1)]));
        bool reached = false;
        // Walks calendar days but counts working ones. With 3 due, none given and a Monday to
        // Friday calendar, a leave from Friday reaches the third on Tuesday: the lower kind covers
        // Friday to Tuesday and the rest starts on Wednesday.
        for (Date d = s; d <= e; d = d.addDays(1)) {
            if (workingDays(d, d) > 0)
                ++given;
            if (given >= due) {
                add(std::string(text::trim(kinds.Kod[static_cast<std::size_t>(paidAt - 1)])), paidName, s, d);
                s = d.addDays(1);
                reached = true;
                break;
            }
        }
        if (!reached) {
            add(std::string(text::trim(kinds.Kod[static_cast<std::size_t>(paidAt - 1)])), paidName, s, e);
            // The lower kind covered the whole leave; moving the start past the end skips the
            // block below.
            s = e.addDays(1);
        }
    }
    // What remains goes under the chosen kind: the whole leave for a continuation or when the
    // lower kind is not usable. The name stays empty if the code is not in m_kinds.
    if (s <= e) {
        std::string name;
        for (const AbsenceKind& k : m_kinds)
            if (k.code == box.Combo3)
                name = k.name;
        add(box.Combo3, name, s, e);
    }
}

} // namespace kb::benefits
