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

bool zero(double v) { return std::fabs(v) < Tolerance; }
bool equal(double a, double b) { return zero(a - b); }
// 0 after being taken to two decimals.
bool zero2(double v) { return roundHalfAway(v, 2) == 0; }

bool oneOf(const std::string& kind, std::initializer_list<std::string_view> kinds)
{
    for (std::string_view k : kinds)
        if (kind == k)
            return true;
    return false;
}

double num(const std::string& text) { return expr::valText(text); }

// Every ASCII character from 33 to 127 but the hyphen and the full stop.
bool forbidden(unsigned char c, std::string_view alsoForbidden)
{
    if (c >= 33 && c <= 127 && c != '-' && c != '.')
        return true;
    return alsoForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Something other than blanks remains once the forbidden characters are gone.
bool passesCharacters(std::string_view value, std::string_view alsoForbidden = {})
{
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
    if (name.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(name.front());
    return c != ' ' && !forbidden(c, ".-");
}

Date dateField(const data::Record& r, std::string_view name)
{
    if (!r.has(name))
        return Date();
    const data::Value& v = r[name];
    return v.isDate() ? v.asDate() : Date();
}

std::string percentText(double v)
{
    return formatFixed(v, 5, 2).value_or(std::to_string(v));
}

constexpr std::string_view BoxIntro1 = "За лицето ";
constexpr std::string_view BoxIntro2 = " с код за вид осигурен ";
constexpr std::string_view BoxIntro3 = " са открити следните грешки:";
constexpr std::string_view BoxClosing = "Данните на лицето няма да бъдат предадени в програмата на НОИ!";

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

std::string withoutFinalComma(std::string s)
{
    if (!s.empty() && s.back() == ',')
        s.pop_back();
    return s;
}

} // namespace

data::Cursor& OsgPrf::errorCursor(const std::string& name)
{
    auto it = errorCursors.find(name);
    if (it == errorCursors.end()) {
        using kb::dbf::FieldDef;
        it = errorCursors
                 .emplace(name, data::Cursor(name, data::makeFields({FieldDef::C("Zveno", 40), FieldDef::C("Egn", 10),
                                                                     FieldDef::C("Ime", 50),
                                                                     FieldDef{"FInfo", kb::dbf::FieldType::Memo, 4, 0}})))
                 .first;
    }
    return it->second;
}

bool OsgPrf::chkProc(std::optional<std::string> reportCursor)
{
    errors.clear();
    if (!m_z->wzPerson || !m_z->wzPersonRow || *m_z->wzPersonRow >= m_z->wzPerson->size() || !m_z->oSm ||
        !m_z->oOb)
        return true;
    const data::Record& row = (*m_z->wzPerson)[*m_z->wzPersonRow];
    const payroll::ObstSum& sm = *m_z->oSm;
    const frame::ZPbl& ob = *m_z->oOb;
    const int year = ob.CurGod;
    const int rabDni = m_z->oKal ? m_z->oKal->RabDni : 0;
    const std::string kind = trimmedOf(row, "zpVidOsig");
    const Date post = dateField(row, "zpDataPost");
    const Date nap = dateField(row, "zpDataNap");
    const bool hiredByEnd = post <= ob.EndDat;
    const bool foreigner = logicalOf(row, "zkLnch");
    auto dn = [&](std::size_t i) { return i - 1 < sm.aNoiDn.size() ? sm.aNoiDn[i - 1] : 0.0; };
    auto st = [&](std::size_t i) { return i - 1 < sm.aNoiSt.size() ? sm.aNoiSt[i - 1] : 0.0; };
    const double unpaid = sm.DniNePL + sm.DniNePR + sm.DniNePD;

    bool ok = true;
    auto fail = [&](std::string_view message = {}) {
        ok = false;
        if (!message.empty())
            errors.emplace_back(message);
    };
    bool leavingWithoutDays = false;

    if (logicalOf(row, "zpTrNoi")) {
        // 1. The percent of every payment code.
        if (!sm.SprAvans) {
            const std::string ppf1 = TrnVidPl("080129", "ДОО"), ppf2 = TrnVidPl("080159", "ДОО");
            for (const ProfileRow& p : Prf) {
                if (!(p.Procent > Tolerance))
                    continue;
                double found = 0;
                if (!zero(p.erAmt))
                    found += p.erPct - ((p.Paragraf == ppf1 || p.Paragraf == ppf2) ? PrPpf : 0);
                if (!zero(p.eeAmt))
                    found += p.eePct;
                if (!zero(found) && !equal(found, p.Procent))
                    fail("- грешен процент за параграф " + (ob.ObObPar ? p.VidPlast : p.Paragraf) + " " + p.Ime +
                         " към фонд " + p.Fond + ". Трябва да бъде " + percentText(p.Procent) + ", а не " +
                         percentText(found) + ",");
            }
        }
        // 2.
        if (kind != "12" && !zero(sm.ProcUpf) && zero(NatrKods(false, " 52", 5)))
            fail("- няма въведена удръжка за универсален пенсионен фонд,");
        // 3.
        if (!oneOf(kind, {"10", "14", "28", "90"}) && !(year >= 2005 && oneOf(kind, {"27", "12"})) &&
            num(Total5) < 1 && num(Total1) + num(Total2) > 0)
            fail("- грешно въведено работно време,");
        // 4.
        if (year >= 2009 && trimmedOf(row, "zpLNkid").size() < 4)
            fail("- от 2009 г. кода на икономическата дейност не може да е с по-малко от четири цифри,");
        if (sm.V11_Po_Dni) {
            // 5.
            if (year < 2015 && kind == "11" && num(Total2) > 5)
                fail("- въведени са повече от 5 работни дни за вид осигурен 11,");
        } else if (kind != "28" && !equal(num(Total2), rabDni) && Total1 == "1" && StDt + EndDt == 0 &&
                   dn(4) >= unpaid - Tolerance && zero(sm.DniSamoOtl) && !SamoD6) {
            // 6.
            fail(hiredByEnd ? "- нередовни дни признати за осигурителен стаж," : "");
        }
        const bool general = oneOf(kind, {"01", "02", "03", "04", "08", "16"});
        // 7 to 9.
        if (general && !zero(sm.ProcFrz) && zero(sm.ProcTzp))
            fail("- няма въведен процент за трудова злополука и професионална белест,");
        if (general && year >= 2012 && zero(sm.ProcOzm))
            fail("- няма въведен процент за Общо заболяване и майчинство,");
        if (general && year >= 2012 && zero(sm.ProcPkb))
            fail("- няма въведен процент за Професионална квалификация и безработица,");
        if (!oneOf(kind, {"28", "14", "90", "11"})) {
            // 10.
            if (sm.ProcFrz + sm.ProcOzm + sm.ProcTzp + sm.ProcPkb + sm.ProcZzo < 0.1 - Tolerance)
                fail("- няма въведени проценти за осигуряване,");
            // 11.
            if (!zero(dn(1)) && zero2(sm.KzoOb + sm.ZzoOb + sm.Kzo22) && !sm.SprAvans) {
                const bool excused =
                    year >= 2009 && (sm.LVo23 || (oneOf(kind, {"01", "02", "03", "04", "08", "10"}) && sm.NachisSt > 0));
                if (!excused)
                    fail("- има отработени дни, но няма доход за осигуряване,");
            }
            // 12.
            if (num(Total2) < 1 && !SamoZzo && dn(4) >= unpaid - Tolerance && !SamoD6) {
                const bool leftInMonth = !nap.isEmpty() && nap >= ob.BegDat && nap <= ob.EndDat;
                if (!leftInMonth) {
                    fail(hiredByEnd ? "- няма дни зачетени за осигурителен стаж," : "");
                } else {
                    Total1 = Total4 = Total5 = "0";
                    leavingWithoutDays = true;
                }
            }
            // 13.
            if (year >= 2005 && !zero(sm.ProcTzp) && !equal(sm.ProcTzp, ob.PrTzPb))
                fail("- различни проценти за ТЗПБ на лицето и предприятието,");
            // 14.
            if (year >= 2005 && !zero(sm.ProcGvrs) &&
                (!equal(sm.ProcGvrs, calendar::guaranteedReceivablesRate(year)) || kind == "27"))
                fail("- грешeн процент за гарантирани вземания,");
        }
        // 15.
        if (kind == "11" && year < 2015 &&
            (!zero2(sm.KzoSr + sm.KzoBB + sm.ProcOzm + sm.ProcZd1 + sm.ProcZd2) || zero(sm.ProcTzp) ||
             zero(sm.ProcFrz)))
            fail("- грешeни проценти или суми за вид осигурен 11,");
        // 16 to 19.
        if (oneOf(kind, {"28", "14", "90"})) {
            const double income = sm.KzoOb + sm.KzoSr + sm.KzoBB + sm.ZzoOb + sm.ZzoBB + sm.ZzoMz;
            // A civil contract below the minimum wage is left uninsured by the
            // computation; only the message of checks 32 and 33 reports it.
            const bool belowMinimumWage = kind == "14" && sm.Broj_N > 0 &&
                                          calendar::civilContractMinimumWageThreshold(year, ob.CurMes) &&
                                          sm.GrDogObl < ob.MinZapl - Tolerance && sm.ZaplZap < 0.01 - Tolerance;
            if (!belowMinimumWage && !zero(income)) {
                if (!zero2(sm.KzoSr + sm.ProcTzp + sm.ProcOzm + sm.ProcPkb + sm.ProcZd1 + sm.ProcZd2) ||
                    !zero2(Ol3 + Drw - sm.ProcFrz) || !zero2(Ol5 + Unf - sm.ProcUpf) ||
                    (year >= 2005 && !zero(sm.ProcGvrs)))
                    fail("- грешни проценти или суми по извънтрудови правоотношения,");
            } else if (!belowMinimumWage) {
                if (kind == "90" && zero(sm.Ob))
                    fail("- няма облагаем доход,");
                if (!SamoZzo)
                    fail("- няма доход за пенсионно осигуряване,");
            }
        }
        if (kind == "28" && sm.KzoOb + sm.KzoBB + sm.KzoSr > Tolerance)
            fail("- има доход за социално осигуряване, а е вида осигурен е само за здравно осигуряване,");
        // 20.
        if (kind.empty())
            fail("- няма въведен код за вид осигурен,");
        // 21. January 2014 to November 2015.
        if (year > 2013 && year * 12 + ob.CurMes < 24192 && sm.IzDod + sm.RzDod < -Tolerance) {
            fail("- възстановения ДОД е по-голям от месечния");
            fail("  използвайте удръжката с месечно прихващане до 0 ДОД,");
        }
        // 22.
        if (year >= 2005 &&
            sm.NachisSt - sm.IzDod - sm.OsgDoo - sm.OsgZzo - sm.OsgZoC - sm.OsgDob - sm.OsgDobZ - sm.OsgPkb -
                    sm.OsgDzpo < -Tolerance &&
            zero(sm.DniNePL))
            fail("- начислената сума не достига за осигуровки и ДОД,");
        // 23.
        if (kind == "10" && !zero(sm.ProcGvrs))
            fail("- за договори за управление и контрол не трябва да се въвежда процент за ГВРС,");
        // 24.
        if (!zero2(sm.ProcZd1 + sm.ProcZd2) && !oneOf(kind, {"02", "03"}))
            fail("- несъответстние между вид осигурен и кагегория труд,");
        // 25, 26. The names.
        if (!passesCharacters(textOf(row, "zkFamil"), ".")) {
            fail("- некоректно въведено име,");
        } else if (ok) {
            const int count = int(startsAsName(textOf(row, "zkName"))) + int(startsAsName(textOf(row, "zkTate")));
            if (count == 0 || (count == 1 && year < 2014 && !foreigner))
                fail("- некоректно въведено име,");
        }
        // 27 to 29.
        if (num(trimmedOf(row, "zkPKod")) < 1000)
            fail("- грешен или не въведен пощенски код,");
        if (!passesCharacters(textOf(row, "zkAdres")))
            fail("- некоректно въведен адрес,");
        if (!passesCharacters(textOf(row, "zkNasM")))
            fail("- некоректно въведено населено място,");
        // 30.
        if (!SamoZzo && kind != "27") {
            double days = dn(1) + dn(2) + dn(3) + dn(4) + dn(5);
            if (year >= 2005)
                days += dn(6);
            if (year >= 2007)
                days += dn(7);
            if (!equal(num(Total2), days))
                fail("- несъответствие межде дните признати за осигурителен стаж и въведените отсъствия,");
        }
        // 31.
        if (year == 2006 && !zero(dn(2)) && st(2) < 0.01 - Tolerance)
            fail("- въведени дни във временна неработоспосбност без сума за обезщетението,");
        // 32, 33. No income for health insurance.
        if (zero2(sm.ZzoOb + sm.ZzoBB + sm.ZzoMz) && !oneOf(kind, {"27", "90"}) && !sm.SprAvans && !sm.LVo23 &&
            !(foreigner && sm.Broj_N > 0) && !leavingWithoutDays) {
            const bool accrued = sm.NachisSt > 0;
            const bool excused =
                hiredByEnd && year > 2008 &&
                (SamoD6 ||
                 (oneOf(kind, {"01", "02", "03", "04", "08"}) && accrued &&
                  (year > 2009 || numericOf(row, "zpRabVrem") > 5)) ||
                 (oneOf(kind, {"10", "14", "11", "16"}) && accrued));
            if (!excused)
                fail(hiredByEnd ? "- няма доход за здравно осигуряване," : "");
            if (hiredByEnd && kind == "14" && calendar::civilContractMinimumWageThreshold(year, ob.CurMes) &&
                sm.Broj_N > 0 &&
                sm.KzoOb + sm.KzoSr + sm.KzoBB < 0.01 - Tolerance && sm.GrDogObl < ob.MinZapl - Tolerance &&
                sm.ZaplZap < 0.01 - Tolerance)
                fail("-  дохода от граждански договор е по-нисък от МРЗ и няма да участва в Декларация 1,");
        }
        // 34, 35.
        if (!oneOf(kind, {"14", "28"})) {
            if (trimmedOf(row, "zpLNkid").size() < 2)
                fail("- няма въведен код за икономическа дейност,");
            const std::string kateg = trimmedOf(row, "zpKateg");
            const double k = num(kateg);
            if (kateg.empty() || k < 1 || k > 9 || k != std::floor(k))
                fail("- невалидна категория персонал,");
        }
        // 36.
        if (year >= 2009 && kind == "12" && zero(sm.ProcOzm) && !zero(dn(2) + dn(3)))
            fail("- лицето не е осигурено за общо заболйване и майчинство,");
    } else {
        // 37.
        fail();
        if (sm.Broj_N > 0) {
            fail("- нe e предвидено за предаване в програмата на НОИ,");
            fail("- няма да участва в сборовете по видове плащания за осигуряване,");
        }
    }
    // 38, 39.
    if (kind == "12" && ok && !hiredByEnd)
        fail();
    if (kind == "12" && ok && year >= 2016 && zero(sm.KzoOb + sm.KzoSr + sm.KzoBB + sm.ZzoOb + sm.ZzoBB + sm.ZzoMz))
        fail("- нама осигурителен доход,");

    if (ok || errors.empty())
        return ok;
    const std::string name = trimmedOf(row, "zkName") + " " + trimmedOf(row, "zkTate") + " " + trimmedOf(row, "zkFamil");
    if (reportCursor) {
        data::Record& r = errorCursor(*reportCursor).append();
        r.set("Zveno", data::Value(unitName(*m_z, trimmedOf(row, "zpParent"))));
        r.set("Egn", data::Value(trimmedOf(row, "zpEgn")));
        r.set("Ime", data::Value(name));
        std::string info;
        for (std::size_t i = 0; i < errors.size(); ++i)
            info += (i ? "\r\n" : "") + (i + 1 == errors.size() ? withoutFinalComma(errors[i]) : errors[i]);
        r.set("FInfo", data::Value(info));
    } else {
        std::string text = std::string(BoxIntro1) + name + " " + trimmedOf(row, "zkEgn") + std::string(BoxIntro2) +
                           kind + std::string(BoxIntro3);
        for (std::size_t i = 0; i < errors.size(); ++i) {
            std::string line = errors[i];
            if (i + 1 == errors.size())
                line = withoutFinalComma(line) + ".";
            text += "\n" + line;
        }
        text += "\n" + std::string(BoxClosing);
        m_z->prompter().message(text, frame::Icon::Stop, frame::TitleAttention);
    }
    return false;
}

} // namespace kb::declarations
