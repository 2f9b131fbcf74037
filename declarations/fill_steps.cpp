#include "declarations/fill_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::declarations::Internal {

namespace {

double R2(double v)
{
    return roundHalfAway(v, 2);
}

double R3(double v)
{
    return roundHalfAway(v, 3);
}

// A keyed formula's number; 0 when the firm's table lacks the key or it is
// not a number.
double keyed(const frame::ZPbl& ob, std::string_view key)
{
    try {
        const expr::Value v = ob.TablM(key);
        return v.isNumber() ? v.asNumber() : 0.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

// A whole number of hours as the one digit of Declaration 1: 10 hours or more
// cannot be written there and are written "8", the cap of the working time.
std::string oneDigit(double hours)
{
    const double h = roundHalfAway(hours, 0);
    if (h >= 10)
        return "8";
    return std::to_string(static_cast<int>(std::max(0.0, h)));
}

Date dateOf(const data::Record& r, std::string_view name)
{
    if (!r.has(name))
        return Date();
    const data::Value& v = r[name];
    return v.isDate() ? v.asDate() : Date();
}

bool unpaidKind(std::string_view k)
{
    return k == "030" || k == "031" || k == "03H";
}

} // namespace

Steps::Steps(OsgPrf& prf, const Rules& r) : o(prf), rules(r)
{
    frame::ZFormc& z = *prf.m_z;
    sm = z.oSm.get();
    ob = z.oOb.get();
    kal = z.oKal.get();
    if (z.wzPerson && z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size())
        person = &(*z.wzPerson)[*z.wzPersonRow];
    m_ok = sm && ob && kal && person && z.oFnd;
    if (!m_ok)
        return;
    kind = frame::trimmedOf(*person, "zpVidOsig");
    oo = keyed(*ob, "OO");
    oz = keyed(*ob, "OZ");
}

bool Steps::isKind(std::initializer_list<std::string_view> kinds) const
{
    return std::find(kinds.begin(), kinds.end(), std::string_view(kind)) != kinds.end();
}

double Steps::ePct(std::string_view kinds) const
{
    return o.NatrKods(false, kinds, 5);
}

double Steps::eAmt(std::string_view kinds) const
{
    return o.NatrKods(false, kinds, 20);
}

double Steps::pct(std::string_view field) const
{
    return frame::numericOf(*person, field);
}

double Steps::allowanceLeft(double u) const
{
    return sm->RNpOtp + sm->NOtpDopal - sm->INpOtp - u;
}

bool Steps::cutsInsurance() const
{
    if (allowanceLeft(sm->DniNePL + sm->DniNePR) < 0)
        return true;
    for (int i = 1; i <= ob->BrDni; ++i)
        if (kal->dayCode(i) == "03H")
            return true;
    return false;
}

double Steps::amount(double income, double rate, double correction) const
{
    return R2(income * rate / 100) + (rules.corrections ? R2(correction * rate / 100) : 0.0);
}

ProfileRow* Steps::row(std::string_view code) const
{
    const int i = o.SeekP(code);
    return i ? &o.Prf[static_cast<std::size_t>(i - 1)] : nullptr;
}

ProfileRow* Steps::row(std::string_view before1960, std::string_view after1959) const
{
    return row(o.Sled59 ? after1959 : before1960);
}

void Steps::run(void (*periodSteps)(Steps&), void (*general)(Steps&))
{
    if (!m_ok)
        return;
    flags();
    employeeShare();
    ppf();
    sled59();
    insuredDays();
    dailyHours();
    if (periodSteps)
        periodSteps(*this);
    else
        periods();
    kind27();
    rates(general);
    vos();
    healthRates();
    rows();
}

// 1.
void Steps::flags()
{
    o.SamoZzo = o.SamoD6 = o.lNpBezStag = false;
}

// 2. The employee's part of sickness and maternity plus unemployment.
void Steps::employeeShare()
{
    m_pkbOzmL = (sm->ProcPkb + sm->ProcOzm) * (1 - oo);
}

// 3. The three extra pension points of labour of categories I and II.
void Steps::ppf()
{
    o.PrPpf = pct("ProcZd1") + pct("ProcZd2") != 0 ? 3 : 0;
}

// 4. Born after 1959.
void Steps::sled59()
{
    if (frame::logicalOf(*person, "zkLnch")) {
        const Date born = dateOf(*person, "zkLnchRD");
        o.Sled59 = !born.isEmpty() && born.year() > 1959;
        return;
    }
    const std::string egn = frame::textOf(*person, "zpEgn");
    const int yy = std::atoi(std::string(text::substr(egn, 0, 2)).c_str());
    const int mm = std::atoi(std::string(text::substr(egn, 2, 2)).c_str());
    o.Sled59 = (rules.sled59ByMonthDigits && mm > 12) || yy > 59;
}

// 5. Insured days: the institute's day groups.
void Steps::insuredDays()
{
    double n = 0;
    for (int g = 0; g < ob->BrNoiDn && g < static_cast<int>(sm->aNoiDn.size()); ++g)
        n += sm->aNoiDn[static_cast<std::size_t>(g)];
    o.Total1 = n < kal->RabDni ? "1" : "0";
    o.Total2 = text::padLeft(std::to_string(static_cast<long long>(std::llround(n))), 2, '0');
}

// 6.1 to 6.3. Daily hours.
void Steps::dailyHours()
{
    if (isKind({"10", "12", "14", "28", "90", ""})) {
        o.Total4 = o.Total5 = "0";
        return;
    }
    const bool noDays = std::atoi(o.Total2.c_str()) == 0 &&
                        (sm->DniNePR + sm->DniNePL == kal->RabDni || sm->RNpOtp + sm->NOtpDopal < sm->INpOtp);
    if (noDays && !(rules.kind27KeepsHours && kind == "27")) {
        o.Total1 = o.Total4 = o.Total5 = "0";
        return;
    }
    o.Total4 = oneDigit(pct("zdChas"));
    const double rabVrem = pct("zpRabVrem");
    if (!sm->LNewRv)
        o.Total5 = rabVrem >= 8 ? "8" : oneDigit(rabVrem);
    else
        o.Total5 = oneDigit(sm->SrRv != 0 ? sm->SrRv : rabVrem);
}

// 6.4 and 6.5. The insured periods: a period ends on the day before the
// first gap day of a gap (unpaid leave beyond the allowance, an unauthorised
// absence) and the next one begins on the first day after the gap; five at
// most. A leaver's scan runs to the leaving day and the last open period ends
// there; a re-hire's (Izch made row 1 the part up to the leaving day) runs
// from the hiring day on row 2.
void Steps::periods()
{
    if (o.Total1 == "0")
        return;
    std::size_t j = 0;
    int first = 1;
    int last = ob->BrDni;
    const bool rehire = o.StDt > 0 && o.EndDt > 0 && o.EndDt < o.StDt;
    const int leaving = rehire ? 0 : o.EndDt;
    if (o.StDt > 0) {
        first = o.StDt;
        j = rehire ? 1 : 0;
    }
    if (leaving > 0)
        last = leaving;
    if (!cutsInsurance())
        return;

    // The leaver's row 1 stays open while the scan runs.
    if (leaving > 0)
        o.StEnd[0][1] = 0;
    bool open = true;
    double u = 0;
    bool gapSinceRestart = false;
    for (int i = first; i <= last && j < 5; ++i) {
        const std::string code = kal->dayCode(i);
        if (code == "000" || code.empty())
            continue;
        std::string vid = code;
        if (const frame::RekN* n = o.m_z->oN.get())
            if (const int k = n->SeekKod(code))
                vid = n->Vid[static_cast<std::size_t>(k - 1)];
        if (unpaidKind(vid)) {
            u += 1;
            const bool gap = allowanceLeft(u) < 0 || vid == "03H";
            if (gap && !gapSinceRestart) {
                gapSinceRestart = true;
                o.lNpBezStag = true;
                // A gap on the first day scanned closes no period.
                if (i > first) {
                    if (o.EndDt == 0)
                        o.EndDt = i - 1;
                    o.StEnd[j][1] = i - 1;
                    ++j;
                }
                open = false;
            }
        } else if (gapSinceRestart) {
            // The first day after a gap opens the next period.
            o.StDt = i;
            o.StEnd[j][0] = i;
            o.lNpBezStag = true;
            gapSinceRestart = false;
            open = true;
        }
    }
    if (leaving > 0 && open && j < 5)
        o.StEnd[j][1] = leaving;
}

// 7. Kind "27" without insured days is declared with the working days.
void Steps::kind27()
{
    if (kind != "27" || std::atoi(o.Total2.c_str()) >= 1)
        return;
    o.Total2 = text::padLeft(std::to_string(kal->RabDni), 2, ' ');
    o.Total1 = "0";
    o.EndDt = 0;
    if (rules.kind27ClearsEnds)
        for (auto& r : o.StEnd)
            r[1] = 0;
    if (sm->aNoiDn.empty())
        sm->aNoiDn.resize(1);
    sm->aNoiDn[0] = kal->RabDni;
}

// 8. Rates by fund and payer.
void Steps::rates(void (*general)(Steps&))
{
    if (!isKind({"28", "14", "12", "90"})) {
        // 8.1.1 Left before the month with only labour-code benefits in it.
        auto day = [&](std::size_t g) { return g < sm->aNoiDn.size() ? sm->aNoiDn[g] : 0.0; };
        const Date nap = dateOf(*person, "zpDataNap");
        const calendar::Fondove& fnd = *o.m_z->oFnd;
        o.SamoD6 = (nap.isEmpty() || nap < ob->BegDat) && fnd.RetSUM("001") == 0 && fnd.RetSUM("005") != 0 &&
                   day(1) + day(2) + day(3) + day(4) + day(6) != kal->RabDni && sm->Kzo22 == 0;
        if (o.SamoD6)
            o.Total1 = o.Total4 = o.Total5 = "0";
        if (general)
            general(*this);
        else
            ratesGeneral();
        return;
    }
    if (isKind({"14", "28"})) {
        // 8.2 Civil contracts and health only.
        const double e50 = ePct(Kinds50);
        if (sm->KzoOb != 0) {
            o.Unf = sm->ProcUpf - ePct(" 52");
            o.Ol5 = ePct(" 52");
        }
        o.Ol1 = sm->KzoBB != 0 ? sm->ProcFrz - e50 : 0;
        o.Drw = sm->KzoOb + sm->Kzo22 != 0 ? sm->ProcFrz - e50 : 0;
        o.FrzR = sm->ProcFrz - e50 + o.PrPpf;
        o.Ol3 = sm->Kzo22 != 0 ? ePct(" 54") : sm->KzoOb != 0 ? e50 : 0;
        if (eAmt(" 50 52 58") == 0) {
            o.SamoZzo = true;
            o.Total1 = "0";
            o.Total2 = "00";
            o.Total4 = o.Total5 = "0";
        }
        return;
    }
    // 8.3 Self-insured ("12") and "90".
    o.Unf = o.Drw = o.Fpk = 0;
    o.SamoZzo = pct("ProcFrz") + pct("ProcPkb") + pct("ProcOzm") + pct("ProcTzp") + pct("ProcUpf") == 0;
    if (o.SamoZzo) {
        o.Total1 = "0";
        o.Total2 = "00";
        o.Total4 = o.Total5 = "0";
    } else if (sm->KzoOb != 0) {
        o.Ol5 = sm->ProcUpf;
        o.Ol3 = sm->ProcFrz + sm->ProcOzm;
    }
}

// 8.1.2
void Steps::ratesGeneral()
{
    const double e50 = ePct(Kinds50);
    const double e53 = ePct(" 53");
    const double e54 = ePct(" 54");
    o.Srb = sm->KzoBB != 0 ? sm->ProcFrz - (e50 - m_pkbOzmL) : 0;
    o.Sol = sm->KzoSr != 0 ? sm->ProcFrz - e53 + o.PrPpf : 0;
    o.Ol2 = sm->KzoSr != 0 ? e53 : 0;
    if (sm->KzoOb + sm->Kzo22 == 0)
        o.Drw = 0;
    else if (sm->Kzo22 != 0)
        o.Drw = sm->ProcFrz - e54;
    else
        o.Drw = sm->ProcFrz + sm->ProcOzm + sm->ProcPkb - e50 + o.PrPpf;
    o.PtGvrs = sm->KzoOb + sm->Kzo22 != 0 ? sm->ProcGvrs : 0;
    o.FrzR = sm->ProcFrz - (e50 - m_pkbOzmL) + o.PrPpf;
    o.OzmR = sm->ProcOzm * oo;
    o.PkbR = sm->ProcPkb * oo;
    o.TzpR = sm->KzoOb != 0 ? sm->ProcTzp : 0;
    o.Ol3 = sm->Kzo22 != 0 ? e54 : sm->KzoOb != 0 ? ePct(Kinds5051) : 0;
    if (sm->KzoOb + sm->Kzo22 + sm->KzoSr != 0) {
        o.Unf = sm->ProcUpf - ePct(" 52");
        o.Ol5 = ePct(" 52");
    } else {
        o.Unf = o.Ol5 = 0;
    }
    o.Prff = sm->KzoOb != 0 ? sm->ProcZd1 + sm->ProcZd2 : 0;
}

// 9.
void Steps::vos()
{
    o.Vos = std::atoi(kind.c_str());
    if (kind == "27") {
        o.Vos = 0;
        o.FrzR = sm->ProcFrz - ePct(" 54") + o.PrPpf;
    }
}

// 10. Health rates.
void Steps::healthRates()
{
    const double zzo = pct("ProcZzo");
    const double e55 = ePct(" 55");
    const double bbMM = rules.corrections ? std::abs(sm->ZBBMM) : 0.0;
    const double mzMM = rules.corrections ? std::abs(sm->ZMzMM) : 0.0;
    if (sm->ZzoOb + sm->ZzoBB != 0) {
        if (!isKind({"28", "12"})) {
            if (sm->ZzoOb != 0) {
                o.Zsr1 = zzo - e55;
                o.Zso1 = e55;
            }
        } else {
            o.Zsr1 = 0;
            if (kind == "12") {
                o.Zsr1 = zzo;
                if (sm->ZzoBB + bbMM != 0)
                    o.Zsr2 = zzo * oz;
            }
        }
    }
    if (kind != "12") {
        o.Zsr2 = sm->ZzoBB + bbMM != 0 ? zzo - e55 : 0;
        o.Zsr3 = sm->ZzoMz + mzMM != 0 ? zzo : 0;
    }
}

// 11 to 19. Columns 6 to 9 of the rows.
void Steps::rows()
{
    const double kObMM = sm->KObMM;
    // 11. The main state social insurance row.
    ProfileRow* main = nullptr;
    if (kind == "14")
        main = row("550110", "550140");
    else if (kind == "12")
        main = sm->ProcOzm != 0 ? row("550401", "550441") : row("550402", "550442");
    else if (o.PrPpf == 3)
        main = row("550102", "550132");
    else if (pct("ProcOzm") + pct("ProcPkb") != 0)
        main = row("550101", "550131");
    else
        main = row("550108", "550138");
    if (main && kind != "12") {
        main->erPct = R3(o.Drw + o.Fpk);
        main->erAmt = amount(sm->KzoOb, main->erPct, kObMM);
        main->eeAmt = R2(eAmt(Kinds5051));
        if (main->eeAmt != 0)
            main->eePct = R3(ePct(Kinds5051));
    } else if (main) {
        main->eePct = R2(sm->ProcFrz + sm->ProcOzm);
        main->eeAmt = amount(sm->KzoOb, main->eePct, kObMM);
    }
    // 12. Work accident.
    if (ProfileRow* r = row("550149")) {
        r->erPct = R2(o.TzpR);
        r->erAmt = amount(sm->KzoOb, r->erPct, kObMM);
    }
    // 13. The separately insured income Kzo22 (no correction part).
    if (ProfileRow* r = row("550116", "550146")) {
        r->erPct = R2(pct("ProcFrz") - ePct(" 54"));
        r->erAmt = R2(sm->Kzo22 * r->erPct / 100);
        r->eePct = R2(ePct(" 54"));
        r->eeAmt = R2(eAmt(" 54"));
    }
    // 14. The social-aid income KzoSr.
    if (ProfileRow* r = row("550129", "550159")) {
        r->erPct = R2(o.Sol);
        r->erAmt = amount(sm->KzoSr, r->erPct, sm->KSrMM);
        r->eePct = R2(ePct(" 53"));
        r->eeAmt = R2(eAmt(" 53"));
    }
    // 15. Health.
    const double zzo = pct("ProcZzo");
    if (kind != "12" && kind != "14") {
        if (ProfileRow* r = row("560101")) {
            r->erPct = R2(o.Zsr1);
            r->erAmt = amount(sm->ZzoOb, r->erPct, sm->ZObMM);
        }
        if (ProfileRow* r = row("560104")) {
            r->erPct = R2(o.Zsr2);
            r->erAmt = amount(sm->ZzoBB, r->erPct, sm->ZBBMM);
        }
        if (ProfileRow* r = row("560109")) {
            // The employer pays for the days of "030" and "115", the employee
            // for the own unpaid leave "031".
            r->erPct = R2(zzo);
            const double d = sm->DniNePL + sm->DniNePR + sm->DniNePD;
            if (d != 0) {
                r->erAmt = amount(sm->ZzoMz / d * (sm->DniNePR + sm->DniNePD), r->erPct, sm->ZMzMM);
                r->eeAmt = R2(eAmt(" 57"));
            } else if (rules.corrections && sm->ZMzMM != 0) {
                r->erAmt = R2(sm->ZMzMM * r->erPct / 100);
            }
        }
        if (ProfileRow* r = row("560200")) {
            r->eePct = R2(ePct(" 55"));
            r->eeAmt = R2(eAmt(" 55"));
        }
    } else if (kind == "14") {
        if (ProfileRow* r = row("560406")) {
            r->eePct = R2(ePct(" 55"));
            r->eeAmt = R2(eAmt(" 55"));
        }
        if (ProfileRow* r = row("560407")) {
            r->erPct = R2(o.Zsr1);
            r->erAmt = amount(sm->ZzoOb, r->erPct, sm->ZObMM);
        }
    } else {
        if (ProfileRow* r = row("560402")) {
            // With the unrounded percentage.
            r->eePct = R2(zzo);
            r->eeAmt = amount(sm->ZzoOb, zzo, sm->ZObMM);
        }
        if (ProfileRow* r = row("560AAA")) {
            r->erPct = R2(o.Zsr2);
            r->erAmt = amount(sm->ZzoBB, r->erPct, sm->ZBBMM);
        }
    }
    // 16. Professional pension fund.
    for (auto [code, field] : {std::pair{"580120", "ProcZd1"}, {"580121", "ProcZd2"}})
        if (ProfileRow* r = row(code)) {
            r->erPct = R2(pct(field));
            r->erAmt = amount(sm->KzoOb + sm->KzoSr, r->erPct, kObMM + sm->KSrMM);
        }
    // 17. Universal pension fund.
    if (ProfileRow* r = row("580123")) {
        if (kind != "12") {
            r->erPct = R2(o.Unf);
            r->erAmt = R2((sm->KzoOb + sm->KzoSr + sm->Kzo22) * r->erPct / 100) +
                       (rules.corrections ? R2((kObMM + sm->KSrMM) * r->erPct / 100) : 0.0);
            r->eeAmt = R2(eAmt(" 52"));
            if (r->eeAmt != 0)
                r->eePct = R2(ePct(" 52"));
        } else {
            r->eePct = R2(o.Ol5);
            r->eeAmt = amount(sm->KzoOb, r->eePct, kObMM);
        }
    }
    // 18. Guaranteed receivables, on the smaller of BtVaz and the income.
    if (ProfileRow* r = row("570910")) {
        r->erPct = R2(o.PtGvrs);
        r->erAmt = amount(std::min(sm->BtVaz, sm->KzoOb + sm->Kzo22), r->erPct, kObMM);
    }
    // 19. Teachers' pension fund.
    if (sm->Uchitel)
        if (ProfileRow* r = row("591008")) {
            r->erPct = R2(ob->PrUchF);
            r->erAmt = amount(sm->KzoOb, r->erPct, kObMM);
        }
}

} // namespace kb::declarations::Internal
