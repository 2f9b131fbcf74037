/*
 * Picks the employments for two sick-leave reports and hands them over through ReportRun. Each
 * runner sets the subject, asks its row builder for a cursor, and sets layout and cursor only when
 * there are rows, so an empty result leaves both as they were. The certificate reads wzPerson
 * alone. The list also computes each candidate's month into the shared oSm and looks for a
 * sick-leave accrual there, so oSm afterwards holds the last candidate computed.
 */
#include "reports/certificates.h"

#include <algorithm>

#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/kinds.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::textOf;
using frame::trimmedOf;

data::Cursor udostovRows(const frame::ZFormc& z, std::string_view egn, std::string_view unit, std::string_view filter)
{
    data::Cursor out("wzFish", data::makeFields({FieldDef::C("zkName", 20), FieldDef::C("zkTate", 20),
                                                  FieldDef::C("zkFamil", 25), FieldDef::C("zpEgn", 10),
                                                  FieldDef::C("zpParent", 6), FieldDef::D("zpDataNap")}));
    if (!z.wzPerson || !z.oOb)
        return out;
    const Date first = Date::fromYmd(z.oOb->CurGod, static_cast<unsigned>(z.oOb->CurMes), 1).value_or(Date());
    // The month ends one day before the first of the next, which also gets February right; for
    // December 2013 that is 1 January 2014 less a day, 31 December 2013.
    const Date last =
        Date::fromYmd(z.oOb->CurGod + (z.oOb->CurMes == 12), z.oOb->CurMes == 12 ? 1u : static_cast<unsigned>(z.oOb->CurMes + 1), 1)
            .value_or(Date())
            .addDays(-1);
    std::vector<const data::Record*> rows;
    const std::string e(text::trim(egn)), u(text::trimRight(unit)), f(text::trimRight(filter));
    for (const data::Record& p : *z.wzPerson) {
        const std::string pu(text::trimRight(textOf(p, "zpParent")));
        if (!e.empty()) {
            // A selected person is matched on number and unit together, and the first match ends
            // the search. Leaving date and contract kind are not tested here, so the row comes out
            // even with an empty date.
            if (trimmedOf(p, "zpEgn") == e && pu == u) {
                rows.push_back(&p);
                break;
            }
            continue;
        }
        const Date nap = dateOf(p, "zpDataNap");
        if (pu.substr(0, f.size()) == f && !nap.isEmpty() && nap >= first && nap <= last &&
            trimmedOf(p, "zpVidOsig") != "14")
            rows.push_back(&p);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const data::Record* a, const data::Record* b) {
        return std::make_pair(textOf(*a, "zpParent"), textOf(*a, "zpEgn")) <
               std::make_pair(textOf(*b, "zpParent"), textOf(*b, "zpEgn"));
    });
    for (const data::Record* p : rows) {
        const Date nap = dateOf(*p, "zpDataNap");
        for (int copy = 0; copy < 2; ++copy) {
            // In a 31-day month, leaving on the 15th gives two rows, the second with an empty
            // date; leaving on the 31st, or outside the month, gives one.
            if (copy == 1 && !(!nap.isEmpty() && nap >= first && nap < last))
                break;
            data::Record& r = out.append();
            for (const char* field : {"zkName", "zkTate", "zkFamil", "zpEgn", "zpParent"})
                r.set(field, textOf(*p, field));
            r.set("zpDataNap", Value(copy == 0 ? nap : Date()));
        }
    }
    return out;
}

void runSickCertificate(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Удостоверение за болнични";
    data::Cursor rows = udostovRows(z, run.cEgn, z.Par, run.scope.cParSel);
    if (rows.empty())
        return;
    run.cRep = "report\\Udostov";
    run.cursor = std::make_shared<data::Cursor>(std::move(rows));
}

data::Cursor sickLeaveRows(frame::ZFormc& z, std::string_view filter)
{
    data::Cursor out("wzVed", z.wzPerson ? z.wzPerson->fieldsPtr() : data::makeFields({}));
    if (!z.wzPerson || !z.oSm || !z.oN)
        return out;
    const std::string f(text::trimRight(filter));
    std::vector<std::pair<std::string, std::size_t>> rows;
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        const std::string unit(text::trimRight(textOf(p, "zpParent")));
        if (unit.substr(0, f.size()) != f)
            continue;
        const std::string vid = trimmedOf(p, "zpVidOsig");
        if (vid != "12" ? frame::numericOf(p, "Broj_N") <= 0 : dateOf(p, "zpDogDat").isEmpty())
            continue;
        // The test below reads oSm, which this call fills for row i, so it has to run before the
        // next row is computed.
        computeListed(z, i);
        const bool sick = std::any_of(z.oSm->Akn.begin(), z.oSm->Akn.end(), [&](const payroll::Line& l) {
            // SeekKod counts from one, and a result that is not positive means no match, hence the
            // check before k - 1 indexes Bol.
            const int k = z.oN->SeekKod(l.code());
            return k > 0 && z.oN->Bol[static_cast<std::size_t>(k - 1)];
        });
        if (sick)
            rows.emplace_back(unit, i);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [unit, i] : rows)
        out.append((*z.wzPerson)[i]);
    return out;
}

void runSickLeaveList(frame::ZFormc& z, ReportRun& run, bool continuing)
{
    run.cSubject = "Болнични";
    // Values already in the run are kept; the empty text only fills in for absent ones.
    for (const char* text : {"cPerN", "cPerU"})
        if (!run.vars.find(text))
            run.vars.set(text, std::string());
    data::Cursor rows = sickLeaveRows(z, run.scope.cParSel);
    if (rows.empty())
        return;
    run.cRep = continuing ? "report\\OldBol2" : "report\\OldBol1";
    run.cursor = std::make_shared<data::Cursor>(std::move(rows));
}

} // namespace kb::reports
