/*
 * Fills one person's contribution profile for a month: indicators and insured days first, then the
 * insured periods and the rates, and finally the percents and amounts of the payment rows. The
 * constructor borrows the context objects and the person's record, and run() takes the numbered
 * steps in order. The steps pass results on through the fields of the shared OsgPrf, so a step
 * relies on what earlier ones left there. Differences between years come from Rules, as flags read
 * inside a step or as functions that run in its place. The rows come last because they multiply
 * the rates already found by the month's incomes.
 */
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

// A keyed formula's number; 0 when the firm's table lacks the key or it is
// not a number.
double keyed(const frame::ZPbl& ob, std::string_view key)
{
    // The lookup and the conversion are both inside the try, so a failing formula gives 0 like a
    // missing key. With "OO" at 0 the employee's share of sickness and unemployment becomes the
    // whole percent, and OzmR and PkbR become 0.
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
    // Rounding comes before the test, so 9.4 gives "9" but 9.5 rounds to 10 and gives "8". A
    // negative figure gives "0".
    const double h = roundHalfAway(hours, 0);
    if (h >= 10)
        return "8";
    return std::to_string(static_cast<int>(std::max(0.0, h)));
}

Date dateOf(const data::Record& r, std::string_view name)
{
    // An absent field and a value that is not a date both end as the empty date, so callers need
    // only test isEmpty().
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

double Steps::R2(double v)
{
    return roundHalfAway(v, 2);
}

double Steps::R3(double v)
{
    return roundHalfAway(v, 3);
}

Steps::Steps(OsgPrf& prf, const Rules& r) : o(prf), rules(r)
{
    // The pointers taken here are borrowed: the context must outlive this object. The reference
    // also requires that prf already has its m_z.
    frame::ZFormc& z = *prf.m_z;
    sm = z.oSm.get();
    ob = z.oOb.get();
    kal = z.oKal.get();
    // person points into the table itself, so wzPerson must not be reallocated while the steps
    // run. A row number beyond the table leaves it null, which makes ok() false.
    if (z.wzPerson && z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size())
        person = &(*z.wzPerson)[*z.wzPersonRow];
    m_ok = sm && ob && kal && person && z.oFnd;
    if (!m_ok)
        return;
    // Read only after the check above, since these lines dereference person and ob.
    kind = frame::trimmedOf(*person, "zpVidOsig");
    oo = keyed(*ob, "OO");
    oz = keyed(*ob, "OZ");
}

bool Steps::isKind(std::initializer_list<std::string_view> kinds) const
{
    // The comparison is exact and kind is trimmed, so the codes given here carry no leading space,
    // unlike the lists given to ePct and eAmt.
    return std::find(kinds.begin(), kinds.end(), std::string_view(kind)) != kinds.end();
}

bool Steps::selfInsured() const
{
    return std::find(rules.selfInsuredKinds.begin(), rules.selfInsuredKinds.end(), kind) !=
           rules.selfInsuredKinds.end();
}

bool Steps::hasContract() const
{
    return !dateOf(*person, "zpDogDat").isEmpty();
}

void Steps::healthOnlyTotals()
{
    // Both forms keep the widths, one character for Total1, Total4 and Total5 and two for Total2.
    const bool blank = rules.blankTotalsWhenHealthOnly;
    o.Total1 = blank ? " " : "0";
    o.Total2 = blank ? "  " : "00";
    o.Total4 = o.Total5 = blank ? " " : "0";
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
    // Zero still lies within the allowance, as callers test for less than 0. With RNpOtp 20,
    // NOtpDopal 10 and INpOtp 28, two days give 0 and a third gives -1, the first day of a gap.
    return sm->RNpOtp + sm->NOtpDopal - sm->INpOtp - u;
}

bool Steps::cutsInsurance() const
{
    // The month's unpaid days are tested as one total first; the day map is walked only when they
    // fit, because one "03H" day cuts the insurance whatever allowance is left.
    if (allowanceLeft(sm->DniNePL + sm->DniNePR) < 0)
        return true;
    for (int i = 1; i <= ob->BrDni; ++i)
        if (kal->dayCode(i) == "03H")
            return true;
    return false;
}

double Steps::amount(double income, double rate, double correction) const
{
    // The two parts are rounded separately, which can differ by a cent from rounding their sum:
    // 10.10 and 10.10 at 4.4% give 0.44 + 0.44 = 0.88, while 20.20 at once would give 0.89.
    return R2(income * rate / 100) + (rules.corrections ? R2(correction * rate / 100) : 0.0);
}

ProfileRow* Steps::row(std::string_view oldCode, std::string_view fund) const
{
    // Under Coding::New only the first three digits change, by fund: "080131" with "ДОО" becomes
    // "550131". Codes with another beginning, such as "560AAA" or "591008", pass as they are, and
    // so does every code under AsWritten.
    std::string code(oldCode);
    if (rules.coding == Coding::ThroughTrnVidPl)
        code = o.TrnVidPl(oldCode, fund);
    else if (rules.coding == Coding::New && (oldCode.starts_with("080") || oldCode.starts_with("100"))) {
        static const std::pair<std::string_view, std::string_view> prefixes[] = {
            {"ДОО", "550"}, {"ЗЗО", "560"}, {"ГВРС", "570"}, {"ДЗПО", "580"}};
        for (auto [f, prefix] : prefixes)
            if (fund == f)
                code = std::string(prefix) + std::string(oldCode.substr(3));
    }
    // SeekP counts from 1 and 0 means not found. The pointer leads into o.Prf, so callers write
    // straight into the profile and must test for null first.
    const int i = o.SeekP(code);
    return i ? &o.Prf[static_cast<std::size_t>(i - 1)] : nullptr;
}

ProfileRow* Steps::row(std::string_view before1960, std::string_view after1959, std::string_view fund) const
{
    // Depends on Sled59, so it gives the right code only after step 4.
    return row(o.Sled59 ? after1959 : before1960, fund);
}

void Steps::run()
{
    if (!m_ok)
        return;
    // The order matters. flags() must precede the period scan, which may set lNpBezStag again;
    // insuredDays() gives the Total1 and Total2 that the next steps test; kind27() may undo period
    // ends; and vos() may replace the FrzR that rates() set.
    flags();
    employeeShare();
    ppf();
    sled59();
    insuredDays();
    dailyHours();
    if (rules.periods)
        rules.periods(*this);
    else
        periods();
    kind27();
    rates();
    vos();
    if (rules.health)
        rules.health(*this);
    else
        healthRates();
    rows();
    if (rules.after)
        rules.after(*this);
}

// 1.
void Steps::flags()
{
    // Later steps set SamoZzo only in some branches, so without this reset a value from an earlier
    // fill would stay.
    o.SamoZzo = false;
    if (rules.resetSamoD6)
        o.SamoD6 = false;
    if (rules.resetNpBezStag)
        o.lNpBezStag = false;
}

// 2. The employee's part of sickness and maternity plus unemployment, inside
// ' 50' from 2014.
void Steps::employeeShare()
{
    // With ProcPkb 1, ProcOzm 3.5 and oo 0.6 this is 4.5 * 0.4 = 1.8. ratesGeneral() subtracts it
    // from the ' 50' percent to leave the employee's pension part alone.
    m_pkbOzmL = rules.employeeShareIn50 ? (sm->ProcPkb + sm->ProcOzm) * (1 - oo) : 0;
}

// 3. The three extra pension points of labour of categories I and II.
void Steps::ppf()
{
    // rows() compares PrPpf with exactly 3 to choose the main row, so the number here and the one
    // there must change together.
    o.PrPpf = pct("ProcZd1") + pct("ProcZd2") != 0 ? 3 : 0;
}

// 4. Born after 1959.
void Steps::sled59()
{
    // With zkLnch set the birth date alone decides and the personal number is not read; a missing
    // date counts as not born after 1959.
    if (frame::logicalOf(*person, "zkLnch")) {
        const Date born = dateOf(*person, "zkLnchRD");
        o.Sled59 = !born.isEmpty() && born.year() > 1959;
        return;
    }
    const std::string egn = frame::textOf(*person, "zpEgn");
    const int yy = std::atoi(std::string(text::substr(egn, 0, 2)).c_str());
    const int mm = std::atoi(std::string(text::substr(egn, 2, 2)).c_str());
    // "5912..." gives false and "6001..." true by the year digits. "0541..." has year 5, so only
    // its month digits 41 make it true, and only in the years that read them.
    o.Sled59 = (rules.sled59ByMonthDigits && mm > 12) || yy > 59;
}

// 5. Insured days: the institute's day groups.
void Steps::insuredDays()
{
    const int groups = rules.insuredGroups ? rules.insuredGroups : ob->BrNoiDn;
    double n = 0;
    for (int g = 0; g < groups && g < static_cast<int>(sm->aNoiDn.size()); ++g)
        n += sm->aNoiDn[static_cast<std::size_t>(g)];
    // Total2 is rounded in any case, but this also moves the comparison for Total1. Day groups
    // adding up to 15.5 in a month of 16 working days give "1" unrounded and "0" when rounded to
    // 16 first.
    if (rules.wholeDays)
        n = roundHalfAway(n, 0);
    o.Total1 = n < kal->RabDni ? "1" : "0";
    o.Total2 = text::padLeft(std::to_string(static_cast<long long>(std::llround(n))), 2, '0');
}

// 6.1 to 6.3. Daily hours.
void Steps::dailyHours()
{
    if (std::find(rules.noHoursKinds.begin(), rules.noHoursKinds.end(), kind) != rules.noHoursKinds.end()) {
        o.Total4 = o.Total5 = "0";
        return;
    }
    // Total2 must be set by now. The case holds when the unpaid days fill all the working days, or
    // when the allowance was already exceeded before this month. Total1 "0" then also makes the
    // period scan return at once.
    const bool noDays = rules.noDaysStep && std::atoi(o.Total2.c_str()) == 0 &&
                        (sm->DniNePR + sm->DniNePL == kal->RabDni ||
                         (rules.noDaysAfterAllowance && sm->RNpOtp + sm->NOtpDopal < sm->INpOtp));
    if (noDays && !(rules.kind27KeepsHours && kind == "27")) {
        o.Total1 = o.Total4 = o.Total5 = "0";
        return;
    }
    o.Total4 = rules.legalHours ? oneDigit(pct("zdChas")) : "8";
    const double rabVrem = pct("zpRabVrem");
    // Contracted time of 8 hours or more is cut to "8" here, since oneDigit alone would let 9
    // through. The averaged time has no such cut, and a zero SrRv falls back to the contracted
    // time.
    if (!sm->LNewRv || !rules.averagedHours)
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
    // StDt 20 with EndDt 10 is a re-hire: row 1 already ends on day 10, so the scan covers day 20
    // onwards on row 2. StDt 5 with EndDt 20 is one employment inside the month, scanned from 5 to
    // 20 on row 1.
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
    // With no hiring or leaving day and the allowance used up, unpaid days 10 to 12 close row 1 on
    // day 9, and a working day 13 opens row 2. With two days of allowance left, days 10 and 11
    // still count as insured and row 1 ends on day 11.
    for (int i = first; i <= last && j < 5; ++i) {
        const std::string code = kal->dayCode(i);
        // Such days neither close nor open a period, so after a gap the next period begins on the
        // first day that has another code.
        if (code == "000" || code.empty())
            continue;
        std::string vid = code;
        // The firm's own day codes are translated to their standard kind before the test. SeekKod
        // also counts from 1; a code it does not find is used as it stands.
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
                    // EndDt keeps its first value, whether a leaving day or the end of the first
                    // period, while StDt is overwritten at each restart. Only StEnd holds the
                    // periods in between.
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
    // Someone leaving on day 20 after a gap from day 18 already has a row closed on day 17; open
    // is false then, and no further end is written.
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
    // This writes to the shared ObstSum and not to a copy, so later readers of the day groups see
    // the working days too.
    sm->aNoiDn[0] = kal->RabDni;
}

// 8. Rates by fund and payer.
void Steps::rates()
{
    // What counts as self-insured depends on the year: where selfInsuredKinds lacks "12", that
    // kind is rated here as an employee.
    if (!isKind({"28", "14"}) && !selfInsured()) {
        // 8.1.1 Left before the month with only labour-code benefits in it.
        if (rules.declaration6Only != Declaration6Only::Never) {
            // A group beyond the end of the vector counts as 0 days.
            auto day = [&](std::size_t g) { return g < sm->aNoiDn.size() ? sm->aNoiDn[g] : 0.0; };
            const Date nap = dateOf(*person, "zpDataNap");
            const calendar::Fondove& fnd = *o.m_z->oFnd;
            o.SamoD6 = (nap.isEmpty() || nap < ob->BegDat) && fnd.RetSUM("001") == 0 && fnd.RetSUM("005") != 0 &&
                       sm->Kzo22 == 0 &&
                       (rules.declaration6Only == Declaration6Only::WithoutDayGroups ||
                        day(1) + day(2) + day(3) + day(4) + day(6) != kal->RabDni);
            if (o.SamoD6)
                o.Total1 = o.Total4 = o.Total5 = "0";
        }
        if (rules.general)
            rules.general(*this);
        else
            ratesGeneral();
    } else if (isKind({"14", "28"})) {
        // 8.2 Civil contracts and health only.
        const double e50 = ePct(kinds50());
        // The employer's pension: the share of the statutory percent up to
        // 2008, later what the employee does not pay.
        const double pension = rules.byShare ? sm->ProcFrz * o.PrR : sm->ProcFrz - e50;
        if (sm->KzoOb != 0) {
            o.Unf = rules.byShare ? sm->ProcUpf * o.PrR : sm->ProcUpf - ePct(" 52");
            o.Ol5 = ePct(" 52");
        }
        o.Ol1 = sm->KzoBB != 0 ? pension : 0;
        o.Drw = sm->KzoOb + sm->Kzo22 != 0 ? pension : 0;
        o.FrzR = pension + (rules.ppfInFrzR ? o.PrPpf : 0);
        // Kzo22 goes before KzoOb when both are present, as it does for Ol3 and Drw in
        // ratesGeneral().
        o.Ol3 = sm->Kzo22 != 0 ? ePct(" 54") : sm->KzoOb != 0 ? e50 : 0;
        if ((kind == "14" || rules.kind28HealthOnlyTest) && eAmt(" 50 52 58") == 0) {
            o.SamoZzo = true;
            // Overwrites the totals found in steps 5 and 6, so this has to come after them.
            healthOnlyTotals();
        }
    } else {
        // 8.3 Self-insured ("12", and "90" from 2010).
        o.Unf = o.Drw = o.Fpk = 0;
        if (rules.selfInsuredHealthOnlyTest)
            o.SamoZzo =
                pct("ProcFrz") + pct("ProcPkb") + pct("ProcOzm") + pct("ProcTzp") + pct("ProcUpf") == 0;
        if (o.SamoZzo) {
            healthOnlyTotals();
        } else if (sm->KzoOb != 0 && (!rules.selfInsuredNeedsContract || hasContract())) {
            o.Ol5 = sm->ProcUpf;
            o.Ol3 = sm->ProcFrz + sm->ProcOzm;
        }
    }
    if (!rules.partRates)
        o.FrzR = o.OzmR = o.PkbR = o.TzpR = 0;
}

// 8.1.2
void Steps::ratesGeneral()
{
    // With ProcFrz 20, ProcOzm 3.5, ProcPkb 1, oo 0.6, ' 50' at 10.6 and no PrPpf, FrzR is 20 -
    // (10.6 - 1.8) = 11.2, OzmR 2.1 and PkbR 0.6. Together they make 13.9, the same as Drw when
    // there is KzoOb and no Kzo22.
    const double e50 = ePct(kinds50());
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
        if (rules.kind27FrzROn54)
            o.FrzR = sm->ProcFrz - ePct(" 54") + o.PrPpf;
    }
}

// 10. Health rates.
void Steps::healthRates()
{
    const double zzo = pct("ProcZzo");
    const double e55 = ePct(" 55");
    // The absolute value keeps a negative correction from cancelling the base in the tests below:
    // ZzoBB 50 with ZBBMM -50 must still give a rate.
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
    // Kind "12" is left out so that the Zsr2 set for it above is not overwritten.
    if (kind != "12") {
        o.Zsr2 = sm->ZzoBB + bbMM != 0 ? zzo - e55 : 0;
        o.Zsr3 = sm->ZzoMz + mzMM != 0 ? zzo : 0;
    }
}

// 11 to 19. Columns 6 to 9 of the rows.
void Steps::rows()
{
    const double kObMM = sm->KObMM;
    // Kind "12" with rules of its own (from 2005).
    const bool own12 = kind == "12" && selfInsured();
    // 11. The main state social insurance row.
    ProfileRow* main = nullptr;
    if (kind == "14")
        main = row("080110", "080140", "ДОО");
    else if (own12) {
        // Without the contract date main stays null and neither branch below writes anything.
        if (!rules.selfInsuredNeedsContract || hasContract())
            main = sm->ProcOzm != 0 ? row("080401", "080441", "ДОО") : row("080402", "080442", "ДОО");
    } else if (o.PrPpf == 3)
        main = row("080102", "080132", "ДОО");
    else if (pct("ProcOzm") + pct("ProcPkb") != 0)
        main = row("080101", "080131", "ДОО");
    else
        main = row("080108", "080138", "ДОО");
    // The amounts are worked out from the percent as rounded for the row, so percent and amount
    // agree. Kind "12" fills the employee's columns only.
    if (main && !own12) {
        main->erPct = rules.mainRowR3 ? R3(o.Drw + o.Fpk) : R2(o.Drw + o.Fpk);
        main->erAmt = amount(sm->KzoOb, main->erPct, kObMM);
        main->eeAmt = R2(eAmt(Kinds5051));
        if (rules.eePctAlways)
            main->eePct = R2(ePct(Kinds5051));
        else if (main->eeAmt != 0)
            main->eePct = R3(ePct(Kinds5051));
    } else if (main) {
        main->eePct = R2(sm->ProcFrz + sm->ProcOzm);
        main->eeAmt = amount(sm->KzoOb, main->eePct, kObMM);
    }
    // 12. Work accident.
    if (rules.workAccidentRow)
        if (ProfileRow* r = row("080149", "ДОО")) {
            r->erPct = R2(o.TzpR);
            r->erAmt = amount(sm->KzoOb, r->erPct, kObMM);
        }
    // 13. The separately insured income Kzo22 (no correction part).
    if (ProfileRow* r = row("080116", "080146", "ДОО")) {
        r->erPct = rules.byShare ? R2(pct("ProcFrz") * o.PrR) : R2(pct("ProcFrz") - ePct(" 54"));
        r->erAmt = R2(sm->Kzo22 * r->erPct / 100);
        r->eePct = R2(ePct(" 54"));
        r->eeAmt = R2(eAmt(" 54"));
    }
    // 14. The social-aid income KzoSr.
    if (ProfileRow* r = row("080129", "080159", "ДОО")) {
        r->erPct = R2(o.Sol);
        r->erAmt = amount(sm->KzoSr, r->erPct, sm->KSrMM);
        r->eePct = R2(ePct(" 53"));
        r->eeAmt = R2(eAmt(" 53"));
    }
    // 15. Health.
    if (rules.healthRows)
        rules.healthRows(*this);
    else
        healthRows();
    // 16. Professional pension fund (on KzoSr as well from 2014).
    const double ppfBase = sm->KzoOb + (rules.ppfOnSocialAid ? sm->KzoSr : 0.0);
    const double ppfMM = kObMM + (rules.ppfOnSocialAid ? sm->KSrMM : 0.0);
    for (auto [code, field] : {std::pair{"080120", "ProcZd1"}, {"080121", "ProcZd2"}})
        if (ProfileRow* r = row(code, "ДЗПО")) {
            r->erPct = R2(pct(field));
            r->erAmt = amount(ppfBase, r->erPct, ppfMM);
        }
    // 17. Universal pension fund.
    if (ProfileRow* r = row("080123", "ДЗПО")) {
        if (!own12) {
            r->erPct = R2(o.Unf);
            // The three incomes are added before rounding, so the row has one rounding for them
            // and one for the corrections.
            r->erAmt = R2((sm->KzoOb + sm->KzoSr + sm->Kzo22) * r->erPct / 100) +
                       (rules.corrections ? R2((kObMM + sm->KSrMM) * r->erPct / 100) : 0.0);
            r->eeAmt = R2(eAmt(" 52"));
            if (rules.eePctAlways || r->eeAmt != 0)
                r->eePct = R2(ePct(" 52"));
        } else {
            r->eePct = R2(o.Ol5);
            r->eeAmt = amount(sm->KzoOb, r->eePct, kObMM);
        }
    }
    // 18. Guaranteed receivables, on the smaller of BtVaz and the income.
    if (ProfileRow* r = row("080910", "ГВРС")) {
        r->erPct = R2(o.PtGvrs);
        // With BtVaz 2000, KzoOb 1500 and Kzo22 800 the base is 2000. The correction is added
        // outside this limit.
        r->erAmt = amount(std::min(sm->BtVaz, sm->KzoOb + sm->Kzo22), r->erPct, kObMM);
    }
    // 19. Teachers' pension fund.
    if (rules.teachersFund && sm->Uchitel)
        if (ProfileRow* r = row("591008", "УчПФ")) {
            r->erPct = R2(ob->PrUchF);
            r->erAmt = amount(sm->KzoOb, r->erPct, kObMM);
        }
}

// 15. The health rows.
void Steps::healthRows()
{
    const double zzo = pct("ProcZzo");
    if (kind != "12" && kind != "14") {
        if (ProfileRow* r = row("100101", "ЗЗО")) {
            r->erPct = R2(o.Zsr1);
            r->erAmt = amount(sm->ZzoOb, r->erPct, sm->ZObMM);
        }
        if (ProfileRow* r = row("100104", "ЗЗО")) {
            r->erPct = R2(o.Zsr2);
            r->erAmt = amount(sm->ZzoBB, r->erPct, sm->ZBBMM);
        }
        if (ProfileRow* r = row("100109", "ЗЗО")) {
            // The employer pays for the days of "030" and "115", the employee
            // for the own unpaid leave "031".
            r->erPct = R2(zzo);
            const double d = sm->DniNePL + sm->DniNePR + sm->DniNePD;
            // The test guards the division. With ZzoMz 100, DniNePL 2 and DniNePR 3, a day is
            // worth 20 and the employer's base is 60. Without any such days only a correction can
            // give an amount.
            if (d != 0) {
                r->erAmt = amount(sm->ZzoMz / d * (sm->DniNePR + sm->DniNePD), r->erPct, sm->ZMzMM);
                r->eeAmt = R2(eAmt(" 57"));
            } else if (rules.corrections && sm->ZMzMM != 0) {
                r->erAmt = R2(sm->ZMzMM * r->erPct / 100);
            }
        }
        if (ProfileRow* r = row("100200", "ЗЗО")) {
            r->eePct = R2(ePct(" 55"));
            r->eeAmt = R2(eAmt(" 55"));
        }
    } else if (kind == "14") {
        if (ProfileRow* r = row("100406", "ЗЗО")) {
            r->eePct = R2(ePct(" 55"));
            r->eeAmt = R2(eAmt(" 55"));
        }
        if (ProfileRow* r = row("100407", "ЗЗО")) {
            r->erPct = R2(o.Zsr1);
            r->erAmt = amount(sm->ZzoOb, r->erPct, sm->ZObMM);
        }
    } else {
        if (ProfileRow* r = row("100402", "ЗЗО")) {
            // With the unrounded percentage.
            r->eePct = R2(zzo);
            r->eeAmt = amount(sm->ZzoOb, zzo, sm->ZObMM);
        }
        // The employer's part on the benefits: '560AAA' from 2010, the
        // benefit row '560104' in 2009.
        if (ProfileRow* r = rules.selfInsuredOnAAA ? row("560AAA", "ЗЗО") : row("100104", "ЗЗО")) {
            r->erPct = R2(o.Zsr2);
            r->erAmt = amount(sm->ZzoBB, r->erPct, sm->ZBBMM);
        }
    }
}

} // namespace kb::declarations::Internal
