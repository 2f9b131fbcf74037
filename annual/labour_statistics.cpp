/*
 * Adds one person's month to the labour figures, and decides whether the statistics form applies
 * and which template serves it. addPerson() takes the dates and insured kind from the person's
 * row, sorts the accrual lines into sums by kind and fund, and books these under the form's
 * indicator codes. Employment kinds take the long branch and return; the other kinds go on to the
 * counts and sums at the end. Figures accumulate in m_f and are not reset here, so a new month
 * needs a new object, and z must hold the person's computed results at each call.
 */
#include "annual/labour_statistics.h"

#include <algorithm>
#include <cmath>

#include "calendar/calendar_types.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/multi_firm.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::annual {

namespace {

using frame::logicalOf;
using frame::numericOf;
using frame::trimmedOf;

bool oneOf(std::string_view v, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}

Date dateOf(const data::Record& row, std::string_view field)
{
    // A missing field and a value that is not a date both give the empty date, which addPerson()
    // reads as an open end.
    if (!row.has(field))
        return Date();
    const data::Value& v = row[field];
    return v.isDate() ? v.asDate() : Date();
}

} // namespace

bool labourFormWanted(const frame::ZFormc& z)
{
    const frame::ZPbl& ob = *z.oOb;
    std::string id;
    for (char c : ob.Bulstat)
        if (c != ' ')
            id += c;
    // All four conditions must hold: the folder, the switch Is_Ex, a NoiDir, and a number that is
    // not 10 characters long once its spaces are gone.
    return paths::findFile(z.firmFolder, "ZAPEXCEL") && ob.Is_Ex && !text::trim(ob.NoiDir).empty() && id.size() != 10;
}

std::string labourTemplateStem(int year)
{
    // 2007 gives OTCHET_TRZ and 2016 gives OTCHET_2016. LabourForm::finish() relies on the prefix
    // being 7 characters long.
    return "OTCHET_" + (year < 2008 ? std::string("TRZ") : std::to_string(year));
}

std::optional<std::filesystem::path> labourStatisticsTemplate(const frame::ZFormc& z)
{
    // An unwanted form and a missing template give the same empty result; a caller that must tell
    // them apart asks labourFormWanted() again.
    if (!labourFormWanted(z))
        return std::nullopt;
    return paths::findFile(frame::templateFolderOf(z), labourTemplateStem(z.oOb->CurGod) + ".xlsx");
}

void LabourStatistics::addPerson(frame::ZFormc& z)
{
    const frame::ZPbl& ob = *z.oOb;
    const payroll::ObstSum& sm = *z.oSm;
    const frame::RekN& oN = *z.oN;
    const data::Record& p = (*z.wzPerson)[*z.wzPersonRow];
    const bool from2008 = ob.CurGod >= 2008;
    const std::string kind = trimmedOf(p, "zpVidOsig");
    const bool employment = oneOf(kind, {"01", "02", "03", "04", "08", "11", "16"});
    const bool woman = !logicalOf(p, "zkPol");
    const double hours = numericOf(p, "zpRabVrem");
    const bool partTime = hours < 8;
    const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
    // Both ends of the month count, so someone hired on its last day is hired within it.
    auto within = [&](const Date& d) { return !d.isEmpty() && d >= ob.BegDat && d <= ob.EndDat; };
    const bool hiredWithin = within(post), leavesWithin = within(nap);
    // An empty hiring date means employed since before the month; an empty leaving date means
    // still employed after it.
    const bool fromBefore = post.isEmpty() || post < ob.BegDat;
    const bool toAfter = nap.isEmpty() || nap > ob.EndDat;

    // The accrual walk: sums by standard kind and fund.
    const std::string n3 = ob.TablS("N3");
    double base = 0, leavePay = 0, leaveDays = 0, overtime = 0, sickPay = 0, fund01 = 0, fund03 = 0, fund05 = 0;
    bool maternity = false;
    for (int i = 0; i < sm.Broj_N; ++i) {
        const payroll::Line& l = sm.Akn[static_cast<std::size_t>(i)];
        // Positions count from 1, hence the k - 1 below; a line whose code gives less than 1
        // enters no sum.
        const int k = oN.SeekKod(l.code());
        if (k < 1)
            continue;
        const std::string& vid = oN.Vid[static_cast<std::size_t>(k - 1)];
        const std::string fund(text::left(oN.Fnd[static_cast<std::size_t>(k - 1)], 2));
        const double a = l.amount();
        // Set by the kind of line alone, so even a line with amount 0 marks the person.
        if (calendar::inCodeList(n3, vid) || oneOf(vid, {"103", "183", "115"}))
            maternity = true;
        if (vid == "001")
            base += a;
        if (oneOf(vid, {"020", "025"})) {
            leavePay += a;
            leaveDays += l.number(8);
        }
        if (oneOf(vid, {"040", "041", "042", "043", "044", "045"}))
            overtime += a;
        if (oneOf(vid, {"100", "104", "106", "108"}))
            sickPay += a;
        // Funds cut across the kinds above: a 001 line of fund 01 is in both base and fund01,
        // which is why base is subtracted from the remainder later.
        fund01 += fund == "01" ? a : 0;
        fund03 += fund == "03" ? a : 0;
        fund05 += fund == "05" ? a : 0;
    }
    // Groups are numbered from 1; one beyond the array counts as 0.
    auto group = [&](int g) {
        return g >= 1 && static_cast<std::size_t>(g) <= sm.aNoiDn.size() ? sm.aNoiDn[static_cast<std::size_t>(g - 1)]
                                                                          : 0.0;
    };
    double profileEmployer = 0;
    for (const frame::ProfileEntry& e : z.Doo->entries())
        if (text::trim(e.Vid) == "0")
            profileEmployer += e.erAmt;

    std::map<std::string, double>& v = m_f.p1;
    auto add = [&](const char* code, double value) {
        if (code)
            v[code] += value;
    };
    add("4100", sickPay); // every accumulated person, whatever the insured kind
    if (employment || kind == "27") {
        add("4100", fund05);
        add("4200", profileEmployer);
    }
    if (employment) {
        // Someone leaving during the month still counts at its start; someone who left before it
        // does not.
        if (fromBefore && (nap.isEmpty() || nap >= ob.BegDat))
            add("1000", 1);
        add("1100", hiredWithin ? 1 : 0);
        add("1200", leavesWithin ? 1 : 0);
        if (!from2008 && woman) {
            double w = 0;
            if (hiredWithin)
                w += leavesWithin ? 0 : 1;
            else if (fromBefore && toAfter)
                w += 1;
            else if (fromBefore && leavesWithin)
                w -= 1;
            add("1301", w);
        }
        add("1310", partTime ? 1 : 0);
        add("1320", woman && maternity ? 1 : 0);
        // The comparison is exact, so basic pay even slightly above the minimum wage is not
        // counted.
        if (!partTime && oneOf(kind, {"01", "02", "03", "08", "16"}) && numericOf(p, "zpOsnZap") == ob.MinZapl)
            add("1330", 1);
        // Headcount share: daily hours times the days employed, over the month's days at 8 hours.
        double share = 0;
        // An employment that does not touch the month keeps the share 0.
        if ((post.isEmpty() || post <= ob.EndDat) && (nap.isEmpty() || nap >= ob.BegDat)) {
            const Date from = post.isEmpty() || post < ob.BegDat ? ob.BegDat : post;
            const Date to = nap.isEmpty() || nap > ob.EndDat ? ob.EndDat : nap;
            // Calendar days with both ends counted. In a 30-day month, 4 hours a day from the 16th
            // on give 4 * 15 / (30 * 8) = 0.25; the fraction is kept here and only the month's
            // total is rounded, in fillLabourForm().
            const double days = static_cast<double>((to.days() - from.days()).count() + 1);
            const double monthDays = static_cast<double>((ob.EndDat.days() - ob.BegDat.days()).count() + 1);
            share = hours * days / (monthDays * 8);
        }
        add("2000", share);
        add("2100", maternity ? 0 : share);
        add("2101", !maternity && woman ? share : 0);
        add("3000", sm.OtrabDni);
        add("3010", partTime ? sm.OtrabDni : 0);
        // Hours are rebuilt from days: 20 days at 8 hours plus 5 in IzvChas make 165.
        add("3100", sm.OtrabDni * hours + sm.IzvChas);
        add("3110", partTime ? sm.OtrabDni * hours + sm.IzvChas : 0);
        if (!from2008)
            add("3120", partTime ? sm.IzvChas : 0);
        // From 2008 three figures share one code and leave is repeated on its own: leave 5, groups
        // 2, 5, 6 and 7 together 3, and group 4 at 2 give 10 in 3200 and 5 in 3210. Earlier years
        // keep them under three codes.
        add(from2008 ? "3200" : "3210", leaveDays);
        add(from2008 ? "3200" : "3220", group(2) + group(5) + group(6) + group(7));
        add(from2008 ? "3200" : "3230", group(4));
        if (from2008)
            add("3210", leaveDays);
        add("4010", base);
        add(from2008 ? "4030" : "4020", leavePay);
        // What is left of fund 01: 1000 less base 600, leave 100 and sick pay 50 gives 250.
        // Overtime is not subtracted, so overtime of fund 01 is in this figure as well as in its
        // own.
        add(from2008 ? "4040" : "4030", fund01 - base - leavePay - sickPay);
        add(from2008 ? "4050" : "4040", overtime);
        add("4001", woman ? fund01 - sickPay : 0);
        add("4300", fund03);
        const int category = static_cast<int>(calendar::textNumber(trimmedOf(p, "zpKateg")));
        // Leaving on the month's last day counts as leaving within it, so that person is not
        // employed at the end.
        const bool atEnd = (hiredWithin && !leavesWithin) || (fromBefore && toAfter);
        // The range test also keeps the index inside the nine categories.
        if (sm.NachisSt != 0 && atEnd && category >= 1 && category <= 9)
            m_f.categories[static_cast<std::size_t>(category - 1)] += 1;
        return;
    }
    // Kind 27 can be counted here too, although its amounts were already added above.
    if (kind != "10" && kind != "14" && sm.ProcGvrs == 0)
        m_f.otherKinds += 1;
    // Count and sum share the test for a positive accrual, so they cover the same persons.
    if (kind == "14" && sm.NachisSt > 0) {
        m_f.civilCount += 1;
        m_f.civilSum += sm.NachisSt;
    }
    if (kind == "10" && sm.NachisSt > 0) {
        m_f.managementCount += 1;
        m_f.managementSum += sm.NachisSt;
    }
    // Added whatever the accrual, unlike the counts and sums above.
    if (kind == "10" || kind == "14")
        m_f.civilEmployer += profileEmployer;
}

} // namespace kb::annual
