#pragma once

// The calendar as stored expressions reach it: its procedures by name and
// the members of the day map (zFormc.oKal.BrVidD('001')). The item-editor
// procedures that fill the editor's boxes (Chk_PlN, ChkSrGot) and MaxDayM
// are the payroll's, on the calendar's computations.

#include <functional>

#include "calendar/host.h"
#include "calendar/kalen.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"

namespace kb::calendar {

// Runs `fn` with the host of the evaluation and gives its result.
using WithHost = std::function<expr::Value(const std::function<expr::Value(CalendarHost&)>& fn)>;

// Registers isPraznik, VelikDen, FRDnNoKal, DataToMes, FPTekM, BirdDay,
// LZero, fPrMod, fNachBruto, fOblUpr, the register readers fSumPer,
// fSumPerDn, fNatrFond and fNatrTyp, and IzcSrGot; a name already registered
// by another subsystem is left as it is.
void addCalendarProcedures(expr::Procedures& procedures, WithHost withHost);

// The period check of the item editor with what the host holds: the chosen
// kind, the lines and sick days of the person-month, the employment's leaving
// date, calendar and insured kind, and FRDnNoKal for other months.
AbsenceCheck absenceCheck(CalendarHost& host);

// The calendar over one host that outlives it (a test, a tool).
class CalendarBindings {
public:
    explicit CalendarBindings(CalendarHost& host);

    void addProcedures(expr::Procedures& procedures) const;
    // The member table of Kalen: its properties read-only, aKal(i) and
    // aV11(i, j) as indexed reads, and its methods.
    const expr::Members& kalenMembers() const { return m_kalen; }

private:
    CalendarHost& m_host;
    expr::Members m_kalen;
};

} // namespace kb::calendar
