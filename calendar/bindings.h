#pragma once

// The calendar as stored expressions reach it: its procedures by name and
// the members of the day map (zFormc.oKal.BrVidD('001')). Built once per
// program over its CalendarHost, which must outlive the bindings and the
// procedures they registered.

#include "calendar/host.h"
#include "calendar/kalen.h"
#include "data/expr/object.h"
#include "data/expr/procedures.h"

namespace kb::calendar {

class CalendarBindings {
public:
    explicit CalendarBindings(CalendarHost& host);

    // Registers isPraznik, VelikDen, FRDnNoKal, DataToMes, FPTekM, BirdDay,
    // LZero, fPrMod, fNachBruto, fOblUpr, MaxDayM, IzcSrGot, ChkSrGot and Chk_PlN.
    void addProcedures(expr::Procedures& procedures) const;

    // The member table of Kalen: its properties read-only, aKal(i) and
    // aV11(i, j) as indexed reads, and its methods.
    const expr::Members& kalenMembers() const { return m_kalen; }

    // The period check of the item editor with what the host holds: the
    // chosen kind, the lines and sick days of the person-month, the
    // employment's leaving date, calendar and insured kind.
    AbsenceCheck absenceCheck() const;

private:
    CalendarHost& m_host;
    expr::Members m_kalen;
};

} // namespace kb::calendar
