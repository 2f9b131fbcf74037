// The contribution rules of 2004: those of 2005 but for the years without a
// guaranteed-receivables fund and without a work-accident row, whose percent
// is part of the main rate Drw; kind "12" is rated as an employee (no rules
// of its own) and kind "27" has no daily hours; the insured days are the
// first five day groups; the health rows of their own; step 21, the pension
// row on the benefits; and benefit rows of amounts alone.

#include "declarations/fill_steps.h"
#include "payroll/obst_sum.h"

namespace kb::declarations {

namespace {

using Internal::Steps;

// 8.1.2: the work-accident percent in Drw; no PrPpf in Sol and FrzR.
void rates2004(Steps& s)
{
    Internal::rates2008(s);
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
    const double prR = o.PrR;
    o.PtGvrs = 0;
    o.FrzR = sm.ProcFrz * prR;
    o.TzpR = sm.ProcTzp;
    if (s.kind == "11") {
        o.Drw = sm.KzoOb != 0 ? sm.ProcFrz * prR + sm.ProcTzp : 0;
        return;
    }
    o.Sol = sm.KzoSr != 0 ? sm.ProcFrz * prR : 0;
    o.Drw = sm.KzoOb + sm.Kzo22 != 0 ? (sm.ProcFrz + sm.ProcOzm + sm.ProcPkb) * prR + sm.ProcTzp + o.PrPpf : 0;
    o.Prff = sm.ProcZd1 + sm.ProcZd2;
}

// 15. The health rows: every kind but "14" as an employee; the days without
// income on the whole of their income. In 2003 the third day group's amount
// belongs to the base of the income, not to that of the benefits.
void healthRows2004(Steps& s)
{
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
    const double third = s.rules.thirdGroupInIncome && sm.aNoiSt.size() > 2 ? sm.aNoiSt[2] : 0.0;
    auto employer = [&](const char* code, double rate, double income) {
        if (ProfileRow* r = s.row(code, "ЗЗО")) {
            r->erPct = Steps::R2(rate);
            r->erAmt = Steps::R2(income * r->erPct / 100);
        }
    };
    auto employee = [&](const char* code) {
        if (ProfileRow* r = s.row(code, "ЗЗО")) {
            r->eePct = Steps::R2(s.ePct(" 55"));
            r->eeAmt = Steps::R2(s.eAmt(" 55"));
        }
    };
    if (s.kind != "14") {
        employer("100101", o.Zsr1, sm.ZzoOb + third);
        employer("100104", o.Zsr2, sm.ZzoBB - third);
        employer("100109", s.pct("ProcZzo"), sm.ZzoMz);
        employee("100200");
    } else {
        employee("100406");
        employer("100407", o.Zsr1, sm.ZzoOb + third);
    }
}

// 21. The pension on the benefits, in place of the work-accident row; then
// the benefit rows.
void after2004(Steps& s)
{
    if (ProfileRow* r = s.row("080104", "080134", "ДОО")) {
        r->erPct = Steps::R2(s.o.Srb);
        r->erAmt = Steps::R2(s.sm->KzoBB * r->erPct / 100);
    }
    Internal::benefitRows(s);
}

} // namespace

const Internal::Rules& Internal::rules2004()
{
    static const Rules rules = [] {
        Rules r = rules2005();
        r.insuredGroups = 5;
        r.noHoursKinds = {"10", "14", "28", "27", ""};
        r.selfInsuredKinds.clear();
        r.general = rates2004;
        r.ppfInFrzR = false;
        r.kind28HealthOnlyTest = false;
        r.workAccidentRow = false;
        r.healthRows = healthRows2004;
        r.after = after2004;
        r.benefitDays = false;
        r.benefitRow109 = false;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2004()
{
    Internal::Steps(*this, Internal::rules2004()).run();
}

} // namespace kb::declarations
