// The contribution rules of 2008: those of 2009 but for the employer's
// rates, which are the general share PrR of the month's statutory percents;
// the insured days taken to a whole number; Total4 always "8" and no periods
// (no step 6.2, no gap scan); kind "12" with a contract date alone gets its
// main row, employee rates and health row; the health rates and rows of
// their own (step 10 and 15); and no teachers' fund.

#include "calendar/kalen.h"
#include "declarations/fill_steps.h"
#include "payroll/obst_sum.h"

namespace kb::declarations {

namespace {

using Internal::Steps;

// 10. The health rates, when there is an income for health.
void health2008(Steps& s)
{
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
    const double zzo = s.pct("ProcZzo");
    const double e55 = s.ePct(" 55");
    const bool own12 = s.kind == "12" && s.selfInsured();
    const double third = s.rules.thirdGroupInIncome && sm.aNoiSt.size() > 2 ? sm.aNoiSt[2] : 0.0;
    if (sm.ZzoOb + third != 0) {
        if (s.kind != "28" && !own12) {
            o.Zsr1 = zzo - e55;
            o.Zso1 = e55;
        } else {
            o.Zsr1 = 0;
            o.Zso1 = own12 && s.hasContract() ? zzo : 0;
        }
    }
    if (!own12) {
        o.Zsr2 = sm.ZzoBB != 0 ? zzo * o.PrR : 0;
        o.Zsr3 = sm.ZzoMz != 0 ? zzo : 0;
    }
}

// Row '100109': the employer's days of aNoiDn(4) without the employee's own
// unpaid leave, which the employee pays.
void daysWithoutIncome(Steps& s)
{
    const payroll::ObstSum& sm = *s.sm;
    ProfileRow* r = s.row("100109", "ЗЗО");
    if (!r)
        return;
    r->erPct = Steps::R2(s.pct("ProcZzo"));
    const double d = sm.aNoiDn.size() > 3 ? sm.aNoiDn[3] : 0.0;
    if (d != 0) {
        r->erAmt = Steps::R2(sm.ZzoMz / d * (d - sm.DniNePL) * r->erPct / 100);
        r->eeAmt = Steps::R2(sm.ZzoMz / d * sm.DniNePL * r->erPct / 100);
    }
}

// 15. The health rows.
void healthRows2008(Steps& s)
{
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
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
    if (!s.isKind({"10", "12", "14"})) {
        employer("100101", o.Zsr1, sm.ZzoOb);
        employer("100104", o.Zsr2, sm.ZzoBB);
        daysWithoutIncome(s);
        employee("100200");
    } else if (s.isKind({"10", "14"})) {
        employee("100406");
        employer("100407", o.Zsr1, sm.ZzoOb);
        if (s.kind == "10") {
            if (s.rules.kind10Row104)
                employer("100104", o.Zsr2, sm.ZzoBB);
            if (s.rules.kind10Row109)
                daysWithoutIncome(s);
        }
    } else if (s.hasContract()) {
        // With the percentage itself.
        if (ProfileRow* r = s.row("100402", "ЗЗО")) {
            const double zzo = s.pct("ProcZzo");
            r->eePct = Steps::R2(zzo);
            r->eeAmt = Steps::R2(sm.ZzoOb * zzo / 100);
        }
    }
}

} // namespace

// 8.1.2: the employer's share PrR of the statutory percents.
void Internal::rates2008(Steps& s)
{
    OsgPrf& o = s.o;
    const payroll::ObstSum& sm = *s.sm;
    const double prR = o.PrR;
    if (s.kind == "11") {
        ratesKind11(s);
        o.Unf = sm.KzoOb != 0 ? sm.ProcUpf * prR : 0;
        o.Drw = sm.KzoOb != 0 ? sm.ProcFrz * prR : 0;
        o.FrzR = sm.ProcFrz * prR + o.PrPpf;
        return;
    }
    s.ratesGeneral();
    o.Srb = sm.KzoBB != 0 ? sm.ProcFrz * prR : 0;
    o.Sol = sm.KzoSr != 0 ? sm.ProcFrz * prR + o.PrPpf : 0;
    o.Drw = sm.KzoOb + sm.Kzo22 != 0 ? (sm.ProcFrz + sm.ProcOzm + sm.ProcPkb) * prR + o.PrPpf : 0;
    o.FrzR = sm.ProcFrz * prR + o.PrPpf;
    o.OzmR = sm.ProcOzm * prR;
    o.PkbR = sm.ProcPkb * prR;
    o.Unf = sm.KzoOb + sm.Kzo22 + sm.KzoSr != 0 ? sm.ProcUpf * prR : 0;
}

const Internal::Rules& Internal::rules2008()
{
    static const Rules rules = [] {
        Rules r = rules2009();
        r.resetNpBezStag = false;
        r.wholeDays = true;
        r.noDaysStep = false;
        r.legalHours = false;
        r.periods = [](Steps&) {};
        r.general = rates2008;
        r.byShare = true;
        r.selfInsuredNeedsContract = true;
        r.health = health2008;
        r.healthRows = healthRows2008;
        r.teachersFund = false;
        return r;
    }();
    return rules;
}

void OsgPrf::Fill2008()
{
    Internal::Steps(*this, Internal::rules2008()).run();
}

} // namespace kb::declarations
