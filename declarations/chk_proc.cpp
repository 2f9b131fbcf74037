// The checks of one person's month before it goes into the declarations
// (OsgPrf::chkProc): each failed check adds its message; the failures are
// shown in one box or added as one row of the caller's error cursor.

#include <cmath>
#include <initializer_list>

#include "calendar/kalen.h"
#include "calendar/statutory_rules.h"
#include "data/expr/format.h"
#include "data/table_access.h"
#include "declarations/osg_prf.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/number.h"

namespace kb::declarations {

namespace {

using frame::logicalOf;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

// Percentages and amounts carry at most three decimals.
constexpr double Tolerance = 0.0001;

// Floating-point sums seldom land on exactly 0, so anything under 0.0001 either way counts as
// nothing: 0.1 + 0.2 - 0.3 is zero here, while 0.001, the smallest step of three decimals, is not.
bool zero(double v) { return std::fabs(v) < Tolerance; }
bool equal(double a, double b) { return zero(a - b); }
// 0 after being taken to two decimals.
bool zero2(double v) { return roundHalfAway(v, 2) == 0; }

// Compares whole texts exactly, so "1" does not match "01", and an empty kind matches none of the
// lists used below.
bool oneOf(const std::string& kind, std::initializer_list<std::string_view> kinds)
{
    for (std::string_view k : kinds)
        if (kind == k)
            return true;
    return false;
}

// The profile's totals, the postal code and the staff category are kept as texts and are turned
// into numbers here before they are compared.
double num(const std::string& text) { return expr::valText(text); }

// Every ASCII character from 33 to 127 but the hyphen and the full stop.
bool forbidden(unsigned char c, std::string_view alsoForbidden)
{
    // Bytes above 127 get past this test, and those are the bytes Cyrillic letters are made of;
    // Latin letters and digits are turned down.
    if (c >= 33 && c <= 127 && c != '-' && c != '.')
        return true;
    return alsoForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Something other than blanks remains once the forbidden characters are gone.
bool passesCharacters(std::string_view value, std::string_view alsoForbidden = {})
{
    // One good byte is enough: "ул. 5" passes at its first letter, while "Main St 5" fails at
    // every character. A lone hyphen or full stop passes too, unless the caller forbids it.
    for (char ch : value) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c != ' ' && !forbidden(c, alsoForbidden))
            return true;
    }
    return false;
}

// The first character of a name counts when it is a letter of the names:
// neither blank nor in the set with the full stop and the hyphen.
bool startsAsName(std::string_view name)
{
    // front() must not be called on an empty string, so an empty name is answered first.
    if (name.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(name.front());
    return c != ' ' && !forbidden(c, ".-");
}

// A missing column or a value that is not a date gives the empty Date; noInsuredDays tests for it
// before comparing.
Date dateField(const data::Record& r, std::string_view name)
{
    if (!r.has(name))
        return Date();
    const data::Value& v = r[name];
    return v.isDate() ? v.asDate() : Date();
}

// When formatFixed gives no result, the six decimals of std::to_string stand in, so the message
// still shows a number.
std::string percentText(double v)
{
    return formatFixed(v, 5, 2).value_or(std::to_string(v));
}

constexpr std::string_view BoxIntro1 = "За лицето ";
constexpr std::string_view BoxIntro2 = " с код за вид осигурен ";
constexpr std::string_view BoxIntro3 = " са открити следните грешки:";
constexpr std::string_view BoxClosing = "Данните на лицето няма да бъдат предадени в програмата на НОИ!";

// Opens zTree anew on each call and takes the first row with the key. A missing table, an unknown
// key and a read error all end in an empty name, so the error row is still written.
std::string unitName(const frame::ZFormc& z, const std::string& unitKey)
{
    try {
        if (!data::tableExists(z.firmFolder, "zTree"))
            return {};
        kb::dbf::Table t = data::openTable(z.firmFolder, "zTree");
        for (const data::Row& r : data::readRows(t))
            if (trimmedOf(r.record, "ztKey") == unitKey)
                return trimmedOf(r.record, "ztText");
    } catch (const std::exception&) {
        // no unit names: the row goes without one
    }
    return {};
}

// The messages carry a trailing comma so that they can be strung together; the last one loses it
// here. At most one comma goes, and an empty text stays as it is.
std::string withoutFinalComma(std::string s)
{
    if (!s.empty() && s.back() == ',')
        s.pop_back();
    return s;
}

} // namespace

// Makes the cursor the first time its name is asked for and hands back the same one afterwards, so
// the rows of many persons gather in it.
data::Cursor& OsgPrf::errorCursor(const std::string& name)
{
    auto it = errorCursors.find(name);
    if (it == errorCursors.end()) {
        using kb::dbf::FieldDef;
        // FInfo is a memo because the joined messages can outgrow a fixed-width text column.
        it = errorCursors
                 .emplace(name, data::Cursor(name, data::makeFields({FieldDef::C("Zveno", 40), FieldDef::C("Egn", 10),
                                                                     FieldDef::C("Ime", 50),
                                                                     FieldDef{"FInfo", kb::dbf::FieldType::Memo, 4, 0}})))
                 .first;
    }
    return it->second;
}

namespace {

// One run of the checks over the employment at the person cursor's row: the
// values every check reads, the verdict and the messages in their order.
struct ChkRun {
    // These four are references to the caller's objects, so the run must end before they do. p is
    // also written to: its errors by fail, its totals by noInsuredDays.
    OsgPrf& p;
    const data::Record& row;
    const payroll::ObstSum& sm;
    const frame::ZPbl& ob;
    int year = 0;
    int rabDni = 0;
    std::string kind;
    Date nap;
    // For a person hired after the month several checks still turn the verdict to false but leave
    // out their message.
    bool hiredByEnd = false;
    bool foreigner = false;
    // Compared with dn(4) below: when it is the larger, the missing insured days are taken as
    // accounted for and the check is passed over.
    double unpaid = 0;
    // Starts true and is turned false by fail; nothing sets it back, so a later check can ask
    // whether all the earlier ones passed.
    bool ok = true;
    // Set by noInsuredDays and read by healthIncome, so contributionPercents has to run before
    // healthIncome.
    bool leavingWithoutDays = false;

    ChkRun(OsgPrf& profile, const data::Record& r, const payroll::ObstSum& s, const frame::ZPbl& o, int workingDays)
        : p(profile), row(r), sm(s), ob(o), year(o.CurGod), rabDni(workingDays), kind(trimmedOf(r, "zpVidOsig")),
          nap(dateField(r, "zpDataNap")), hiredByEnd(dateField(r, "zpDataPost") <= o.EndDat),
          foreigner(logicalOf(r, "zkLnch")), unpaid(s.DniNePL + s.DniNePR + s.DniNePD)
    {
    }

    // Counts from one: dn(1) is aNoiDn[0]. An index past the end gives 0, and so does dn(0), whose
    // i - 1 wraps round to the largest size_t.
    double dn(std::size_t i) const { return i - 1 < sm.aNoiDn.size() ? sm.aNoiDn[i - 1] : 0.0; }
    double st(std::size_t i) const { return i - 1 < sm.aNoiSt.size() ? sm.aNoiSt[i - 1] : 0.0; }
    // Without a message the verdict turns but no line is added; if no other check adds one,
    // chkProc returns false and shows nothing.
    void fail(std::string_view message = {})
    {
        ok = false;
        if (!message.empty())
            p.errors.emplace_back(message);
    }

    // 1. The percent of every payment code.
    void paymentCodePercents()
    {
        if (sm.SprAvans)
            return;
        const std::string ppf1 = p.TrnVidPl("080129", "ДОО"), ppf2 = p.TrnVidPl("080159", "ДОО");
        for (const ProfileRow& r : p.Prf) {
            if (!(r.Procent > Tolerance))
                continue;
            // The percentage applied is put together from two sides, each counted where its amount
            // is not zero. With erPct 6 and eePct 5, both having amounts, found is 11; against a
            // Procent of 10 the check fails and the message names both numbers. For the two
            // paragraphs looked up above, PrPpf is first taken off erPct.
            double found = 0;
            if (!zero(r.erAmt))
                found += r.erPct - ((r.Paragraf == ppf1 || r.Paragraf == ppf2) ? p.PrPpf : 0);
            if (!zero(r.eeAmt))
                found += r.eePct;
            // With both amounts zero found stays 0, and a code nothing was computed for is not
            // reported.
            if (!zero(found) && !equal(found, r.Procent))
                fail("- грешен процент за параграф " + (ob.ObObPar ? r.VidPlast : r.Paragraf) + " " + r.Ime +
                     " към фонд " + r.Fond + ". Трябва да бъде " + percentText(r.Procent) + ", а не " +
                     percentText(found) + ",");
        }
    }

    // 2 to 6: the pension fund, the working time, the activity code, the days.
    void workingTimeAndDays()
    {
        if (kind != "12" && !zero(sm.ProcUpf) && zero(p.NatrKods(false, " 52", 5)))
            fail("- няма въведена удръжка за универсален пенсионен фонд,");
        // Days were entered but no working time: Total2 "20" with Total5 "0" fails for kind 01.
        // Kinds 27 and 12 are let off from 2005 on.
        if (!oneOf(kind, {"10", "14", "28", "90"}) && !(year >= 2005 && oneOf(kind, {"27", "12"})) &&
            num(p.Total5) < 1 && num(p.Total1) + num(p.Total2) > 0)
            fail("- грешно въведено работно време,");
        if (year >= 2009 && trimmedOf(row, "zpLNkid").size() < 4)
            fail("- от 2009 г. кода на икономическата дейност не може да е с по-малко от четири цифри,");
        // With V11_Po_Dni set, the comparison with the month's working days is left out, and the
        // one limit that remains is the five days of kind 11 before 2015.
        if (sm.V11_Po_Dni) {
            if (year < 2015 && kind == "11" && num(p.Total2) > 5)
                fail("- въведени са повече от 5 работни дни за вид осигурен 11,");
        } else if (kind != "28" && !equal(num(p.Total2), rabDni) && p.Total1 == "1" && p.StDt + p.EndDt == 0 &&
                   dn(4) >= unpaid - Tolerance && zero(sm.DniSamoOtl) && !p.SamoD6) {
            // With 21 working days a Total2 of "20" ends here, provided none of the conditions
            // above accounts for the difference. A person hired after the month fails without a
            // message.
            fail(hiredByEnd ? "- нередовни дни признати за осигурителен стаж," : "");
        }
    }

    // 7 to 15: the contribution percents of the person and the firm.
    void contributionPercents()
    {
        // For these kinds ProcTzp is demanded once ProcFrz is set, while from 2012 ProcOzm and
        // ProcPkb are demanded whatever ProcFrz holds.
        const bool general = oneOf(kind, {"01", "02", "03", "04", "08", "16"});
        if (general && !zero(sm.ProcFrz) && zero(sm.ProcTzp))
            fail("- няма въведен процент за трудова злополука и професионална белест,");
        if (general && year >= 2012 && zero(sm.ProcOzm))
            fail("- няма въведен процент за Общо заболяване и майчинство,");
        if (general && year >= 2012 && zero(sm.ProcPkb))
            fail("- няма въведен процент за Професионална квалификация и безработица,");
        if (!oneOf(kind, {"28", "14", "90", "11"})) {
            // The tolerance is taken off the limit so that a sum of 0.1 stored a shade lower still
            // passes.
            if (sm.ProcFrz + sm.ProcOzm + sm.ProcTzp + sm.ProcPkb + sm.ProcZzo < 0.1 - Tolerance)
                fail("- няма въведени проценти за осигуряване,");
            workedWithoutIncome();
            noInsuredDays();
            if (year >= 2005 && !zero(sm.ProcTzp) && !equal(sm.ProcTzp, ob.PrTzPb))
                fail("- различни проценти за ТЗПБ на лицето и предприятието,");
            // The percentage may be absent, but if present it must equal the statutory rate of the
            // year; for kind 27 its mere presence is the error.
            if (year >= 2005 && !zero(sm.ProcGvrs) &&
                (!equal(sm.ProcGvrs, calendar::guaranteedReceivablesRate(year)) || kind == "27"))
                fail("- грешeн процент за гарантирани вземания,");
        }
        // The first sum must vanish at two decimals, while ProcTzp and ProcFrz must both be there;
        // one message covers either failure.
        if (kind == "11" && year < 2015 &&
            (!zero2(sm.KzoSr + sm.KzoBB + sm.ProcOzm + sm.ProcZd1 + sm.ProcZd2) || zero(sm.ProcTzp) ||
             zero(sm.ProcFrz)))
            fail("- грешeни проценти или суми за вид осигурен 11,");
    }

    // 11.
    void workedWithoutIncome()
    {
        if (zero(dn(1)) || !zero2(sm.KzoOb + sm.ZzoOb + sm.Kzo22) || sm.SprAvans)
            return;
        // From 2009 the missing income is accepted when LVo23 is set, or for the listed kinds as
        // soon as something was accrued. Before 2009 there is no excuse.
        const bool excused =
            year >= 2009 && (sm.LVo23 || (oneOf(kind, {"01", "02", "03", "04", "08", "10"}) && sm.NachisSt > 0));
        if (!excused)
            fail("- има отработени дни, но няма доход за осигуряване,");
    }

    // 12. A leaver of the month without insured days is no fault: the
    // profile's totals are put to "0".
    void noInsuredDays()
    {
        // With unpaid 20 and dn(4) 0 the unpaid days explain the lack and the check stops here;
        // with both 0 it goes on.
        if (!(num(p.Total2) < 1 && !p.SamoZzo && dn(4) >= unpaid - Tolerance && !p.SamoD6))
            return;
        // Both ends count: leaving on the first or on the last day of the month is leaving in it.
        const bool leftInMonth = !nap.isEmpty() && nap >= ob.BegDat && nap <= ob.EndDat;
        if (!leftInMonth) {
            fail(hiredByEnd ? "- няма дни зачетени за осигурителен стаж," : "");
        } else {
            // workingTimeAndDays reads Total1 and Total5 and so must have run by now, or it would
            // judge these zeros. Total2 is below 1 already and is left alone. The zeros outlive
            // the run, since the totals belong to the profile.
            p.Total1 = p.Total4 = p.Total5 = "0";
            leavingWithoutDays = true;
        }
    }

    // A civil contract below the minimum wage, which the computation leaves uninsured.
    bool civilContractBelowMinimumWage() const
    {
        // A contract exactly at the minimum is not below it: with 500 on both sides, 500 <
        // 499.9999 is false.
        return kind == "14" && sm.Broj_N > 0 && calendar::civilContractMinimumWageThreshold(year, ob.CurMes) &&
               sm.GrDogObl < ob.MinZapl - Tolerance && sm.ZaplZap < 0.01 - Tolerance;
    }

    // 16 to 19: contracts outside employment and the health-only kind.
    void nonEmployment()
    {
        if (oneOf(kind, {"28", "14", "90"})) {
            // Whether any income was insured decides the questions asked next: with some, the
            // percentages must fit together; with none, the lack itself is reported.
            const double income = sm.KzoOb + sm.KzoSr + sm.KzoBB + sm.ZzoOb + sm.ZzoBB + sm.ZzoMz;
            // Only the message of checks 32 and 33 reports a contract below
            // the minimum wage.
            const bool belowMinimumWage = civilContractBelowMinimumWage();
            if (!belowMinimumWage && !zero(income)) {
                // The two shares must add up to the whole at two decimals: Ol3 10 and Drw 5 need a
                // ProcFrz of 15, and Ol5 with Unf must likewise give ProcUpf. The percentages in
                // the first sum have no place in these contracts, nor has ProcGvrs from 2005.
                if (!zero2(sm.KzoSr + sm.ProcTzp + sm.ProcOzm + sm.ProcPkb + sm.ProcZd1 + sm.ProcZd2) ||
                    !zero2(p.Ol3 + p.Drw - sm.ProcFrz) || !zero2(p.Ol5 + p.Unf - sm.ProcUpf) ||
                    (year >= 2005 && !zero(sm.ProcGvrs)))
                    fail("- грешни проценти или суми по извънтрудови правоотношения,");
            } else if (!belowMinimumWage) {
                if (kind == "90" && zero(sm.Ob))
                    fail("- няма облагаем доход,");
                if (!p.SamoZzo)
                    fail("- няма доход за пенсионно осигуряване,");
            }
        }
        // Kind 28 is in the list above as well, so one person can collect messages from both
        // tests.
        if (kind == "28" && sm.KzoOb + sm.KzoBB + sm.KzoSr > Tolerance)
            fail("- има доход за социално осигуряване, а е вида осигурен е само за здравно осигуряване,");
    }

    // 20 to 24: the kind, the refunded tax, what the accruals cover.
    void kindAndTax()
    {
        if (kind.empty())
            fail("- няма въведен код за вид осигурен,");
        // January 2014 to November 2015.
        if (year > 2013 && year * 12 + ob.CurMes < 24192 && sm.IzDod + sm.RzDod < -Tolerance) {
            // November 2015 gives 2015 * 12 + 11 = 24191 and still comes here, December gives
            // 24192 and does not. The two calls make one message on two lines, hence no comma
            // after the first.
            fail("- възстановения ДОД е по-голям от месечния");
            fail("  използвайте удръжката с месечно прихващане до 0 ДОД,");
        }
        // Accrued 100 against tax and contributions of 100.50 leaves -0.50 and fails; a remainder
        // of exactly 0 passes. Any DniNePL days lift the check.
        if (year >= 2005 &&
            sm.NachisSt - sm.IzDod - sm.OsgDoo - sm.OsgZzo - sm.OsgZoC - sm.OsgDob - sm.OsgDobZ - sm.OsgPkb -
                    sm.OsgDzpo < -Tolerance &&
            zero(sm.DniNePL))
            fail("- начислената сума не достига за осигуровки и ДОД,");
        if (kind == "10" && !zero(sm.ProcGvrs))
            fail("- за договори за управление и контрол не трябва да се въвежда процент за ГВРС,");
        if (!zero2(sm.ProcZd1 + sm.ProcZd2) && !oneOf(kind, {"02", "03"}))
            fail("- несъответстние между вид осигурен и кагегория труд,");
    }

    // 25 to 29: the names and the address.
    void namesAndAddress()
    {
        if (!passesCharacters(textOf(row, "zkFamil"), ".")) {
            fail("- некоректно въведено име,");
        } else if (ok) {
            // Reached while ok still holds, so a failure in an earlier group keeps this check
            // quiet. A first name "Иван" with an empty zkTate gives a count of 1: an error in 2013
            // unless the person is a foreigner, accepted from 2014.
            const int count = int(startsAsName(textOf(row, "zkName"))) + int(startsAsName(textOf(row, "zkTate")));
            if (count == 0 || (count == 1 && year < 2014 && !foreigner))
                fail("- некоректно въведено име,");
        }
        if (num(trimmedOf(row, "zkPKod")) < 1000)
            fail("- грешен или не въведен пощенски код,");
        if (!passesCharacters(textOf(row, "zkAdres")))
            fail("- некоректно въведен адрес,");
        if (!passesCharacters(textOf(row, "zkNasM")))
            fail("- некоректно въведено населено място,");
    }

    // 30, 31: the insured days against the absences, the benefit's sum.
    void daysAgainstAbsences()
    {
        if (!p.SamoZzo && kind != "27") {
            // Total2 "22" agrees with dn(1) = 20 and dn(2) = 2. A day in dn(7) joins the sum from
            // 2007, so in 2006 it would not help to reach Total2.
            double days = dn(1) + dn(2) + dn(3) + dn(4) + dn(5);
            if (year >= 2005)
                days += dn(6);
            if (year >= 2007)
                days += dn(7);
            if (!equal(num(p.Total2), days))
                fail("- несъответствие межде дните признати за осигурителен стаж и въведените отсъствия,");
        }
        if (year == 2006 && !zero(dn(2)) && st(2) < 0.01 - Tolerance)
            fail("- въведени дни във временна неработоспосбност без сума за обезщетението,");
    }

    // 32, 33: no income for health insurance.
    void healthIncome()
    {
        // Each of these ends both checks, the contract message at the bottom included.
        if (!zero2(sm.ZzoOb + sm.ZzoBB + sm.ZzoMz) || oneOf(kind, {"27", "90"}) || sm.SprAvans || sm.LVo23 ||
            (foreigner && sm.Broj_N > 0) || leavingWithoutDays)
            return;
        const bool accrued = sm.NachisSt > 0;
        // No excuse holds before 2009 or for a person hired after the month. In 2009 the first
        // group of kinds also needs zpRabVrem above 5; from 2010 an accrual is enough.
        const bool excused = hiredByEnd && year > 2008 &&
                             (p.SamoD6 ||
                              (oneOf(kind, {"01", "02", "03", "04", "08"}) && accrued &&
                               (year > 2009 || numericOf(row, "zpRabVrem") > 5)) ||
                              (oneOf(kind, {"10", "14", "11", "16"}) && accrued));
        if (!excused)
            fail(hiredByEnd ? "- няма доход за здравно осигуряване," : "");
        // Asked even when the excuse above held: a kind 14 contract with an accrual is excused
        // from 2009, yet still gets this line if it is below the minimum wage.
        if (hiredByEnd && sm.KzoOb + sm.KzoSr + sm.KzoBB < 0.01 - Tolerance && civilContractBelowMinimumWage())
            fail("-  дохода от граждански договор е по-нисък от МРЗ и няма да участва в Декларация 1,");
    }

    // 34 to 36: the activity, the staff category, the self-insured's sickness.
    void activityAndCategory()
    {
        if (!oneOf(kind, {"14", "28"})) {
            // From 2009 workingTimeAndDays asks for four characters, so an empty code then brings
            // both messages.
            if (trimmedOf(row, "zpLNkid").size() < 2)
                fail("- няма въведен код за икономическа дейност,");
            const std::string kateg = trimmedOf(row, "zpKateg");
            const double k = num(kateg);
            // Accepts the whole numbers 1 to 9; "2.5" differs from its floor and fails, as "0"
            // does by range.
            if (kateg.empty() || k < 1 || k > 9 || k != std::floor(k))
                fail("- невалидна категория персонал,");
        }
        if (year >= 2009 && kind == "12" && zero(sm.ProcOzm) && !zero(dn(2) + dn(3)))
            fail("- лицето не е осигурено за общо заболйване и майчинство,");
    }

    // 37.
    void notReported()
    {
        // The verdict is false in every case here; the two lines are added when Broj_N is above 0.
        fail();
        if (sm.Broj_N > 0) {
            fail("- нe e предвидено за предаване в програмата на НОИ,");
            fail("- няма да участва в сборовете по видове плащания за осигуряване,");
        }
    }

    // 38, 39: a self-insured person hired after the month, or without income.
    void selfInsured()
    {
        // Reads ok as the outcome of all the groups, so it must run last. It fails without a
        // message and thereby also switches off the next test; after notReported neither test
        // applies.
        if (kind == "12" && ok && !hiredByEnd)
            fail();
        if (kind == "12" && ok && year >= 2016 &&
            zero(sm.KzoOb + sm.KzoSr + sm.KzoBB + sm.ZzoOb + sm.ZzoBB + sm.ZzoMz))
            fail("- нама осигурителен доход,");
    }

    std::string name() const
    {
        return trimmedOf(row, "zkName") + " " + trimmedOf(row, "zkTate") + " " + trimmedOf(row, "zkFamil");
    }
};

// The messages of a failed check: a row of the report cursor, or the stop box.
void reportErrors(OsgPrf& p, frame::ZFormc& z, const data::Record& row, const std::string& kind,
                  const std::string& name, const std::optional<std::string>& reportCursor)
{
    // In report mode no box appears. The row takes the personal number from zpEgn, the box below
    // from zkEgn.
    if (reportCursor) {
        data::Record& r = p.errorCursor(*reportCursor).append();
        r.set("Zveno", data::Value(unitName(z, trimmedOf(row, "zpParent"))));
        r.set("Egn", data::Value(trimmedOf(row, "zpEgn")));
        r.set("Ime", data::Value(name));
        std::string info;
        // Two messages "a," and "b," are stored as "a,\r\nb".
        for (std::size_t i = 0; i < p.errors.size(); ++i)
            info += (i ? "\r\n" : "") + (i + 1 == p.errors.size() ? withoutFinalComma(p.errors[i]) : p.errors[i]);
        r.set("FInfo", data::Value(info));
        return;
    }
    std::string text =
        std::string(BoxIntro1) + name + " " + trimmedOf(row, "zkEgn") + std::string(BoxIntro2) + kind + std::string(BoxIntro3);
    for (std::size_t i = 0; i < p.errors.size(); ++i) {
        std::string line = p.errors[i];
        // In the box the same two messages end as "a," and "b.".
        if (i + 1 == p.errors.size())
            line = withoutFinalComma(line) + ".";
        text += "\n" + line;
    }
    text += "\n" + std::string(BoxClosing);
    // A warning: what it lists keeps the month from the institute's program,
    // not from being saved.
    z.prompter().message(text, frame::Icon::Exclamation, frame::TitleAttention);
}

} // namespace

// Builds a ChkRun over the current person's row and runs the groups in a fixed order, which is
// also the order of the messages; some groups rely on what earlier ones left in ok, the totals and
// leavingWithoutDays. Returns true when nothing failed. The messages stay in errors until the next
// call clears them.
bool OsgPrf::chkProc(std::optional<std::string> reportCursor)
{
    errors.clear();
    // Without a person, a valid row, the sums or the settings there is nothing to judge, and that
    // counts as passed, with errors already emptied.
    if (!m_z->wzPerson || !m_z->wzPersonRow || *m_z->wzPersonRow >= m_z->wzPerson->size() || !m_z->oSm ||
        !m_z->oOb)
        return true;
    // Without oKal the month's working days are taken as 0.
    ChkRun run(*this, (*m_z->wzPerson)[*m_z->wzPersonRow], *m_z->oSm, *m_z->oOb, m_z->oKal ? m_z->oKal->RabDni : 0);
    if (logicalOf(run.row, "zpTrNoi")) {
        run.paymentCodePercents();
        run.workingTimeAndDays();
        run.contributionPercents();
        run.nonEmployment();
        run.kindAndTax();
        run.namesAndAddress();
        run.daysAgainstAbsences();
        run.healthIncome();
        run.activityAndCategory();
    } else {
        run.notReported();
    }
    run.selfInsured();
    // A failure without a message returns false here, before any box or report row is made.
    if (run.ok || errors.empty())
        return run.ok;
    reportErrors(*this, *m_z, run.row, run.kind, run.name(), reportCursor);
    return false;
}

} // namespace kb::declarations
