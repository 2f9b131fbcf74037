/*
 * Builds the staff list as one row per employment and hands it to the report run, in a narrow form
 * for print and a full form for the spreadsheet. Both walk the persons of the form, normally keep
 * the employments that touch the month, work out the Prag amount and pass the rows through
 * joinUnits, which places them under the units. The run gets its cursor and layout name only when
 * joined rows remain; otherwise the empty result tells the caller there is no data.
 */
#include "reports/staff_list.h"

#include <algorithm>

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/sheets.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

// The employment must overlap the period, both ends included: for 1 to 31 March, leaving on 1
// March or starting on 31 March still counts. An empty leaving date means no end; an empty start
// date or a Broj_N of zero or less excludes the row.
bool employedInMonth(const frame::ZPbl& ob, const data::Record& p)
{
    const Date post = dateOf(p, "zpDataPost"), nap = dateOf(p, "zpDataNap");
    return numericOf(p, "Broj_N") > 0 && !post.isEmpty() && post <= ob.EndDat && (nap.isEmpty() || nap >= ob.BegDat);
}

// zpKateg wins, and zkKateg is read only when it is blank. Values 1 to 9 map to indexes 0 to 8, so
// "03" reads Prag[2]; text without a leading number becomes 0 in atoi and gives no amount.
double pragOf(const frame::ZPbl& ob, const data::Record& p)
{
    const std::string k = trimmedOf(p, "zpKateg").empty() ? trimmedOf(p, "zkKateg") : trimmedOf(p, "zpKateg");
    const int i = std::atoi(k.c_str());
    return i >= 1 && i <= 9 ? ob.Prag[static_cast<std::size_t>(i - 1)] : 0;
}

} // namespace

std::string Shtatno(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Списъчен състав";
    const frame::ZPbl& ob = *z.oOb;
    bool notices = false;
    if (!text::trim(ob.TdDir).empty())
        notices = z.prompter().ask(StaffAskNotices, frame::Answer::No, frame::Icon::Question, "ИЗБЕРЕТЕ!") ==
                  frame::Answer::Yes;
    data::Cursor rows("wzVed", data::makeFields({FieldDef::C("Egn", 10), FieldDef::C("ime", 62),
                                                 FieldDef::C("zkObrazov", 2), FieldDef::C("zcIme", 60),
                                                 FieldDef::C("Kateg", 2), FieldDef::C("zkIme", 60),
                                                 FieldDef::N("DogZapl", 11, 2), FieldDef::N("zpRabVrem", 5, 2),
                                                 FieldDef::C("zpParent", 6), FieldDef::C("Nkp", 8),
                                                 FieldDef::C("Dlaj", 60), FieldDef::N("Prag", 11, 2)}));
    auto add = [&](const data::Record& p, const std::string& nkp, const std::string& dlaj) {
        data::Record& r = rows.append();
        r.set("Egn", textOf(p, "zpEgn"));
        r.set("ime", fullName(p));
        r.set("zkObrazov", textOf(p, "zkObrazov"));
        r.set("zcIme", textOf(p, "zcIme"));
        r.set("Kateg", textOf(p, "zpKateg"));
        r.set("zkIme", textOf(p, "zkIme"));
        r.set("DogZapl", numericOf(p, "zpOsnZap"));
        r.set("zpRabVrem", numericOf(p, "zpRabVrem"));
        r.set("zpParent", textOf(p, "zpParent"));
        r.set("Nkp", nkp);
        r.set("Dlaj", dlaj);
        r.set("Prag", pragOf(ob, p));
    };
    for (const data::Record& p : *z.wzPerson) {
        if (notices) {
            if (numericOf(p, "Broj_N") <= 0)
                continue;
            // Each notice with the same Egn and start date adds a row, so a person can appear
            // several times, or not at all when none matches. The month test is not applied on
            // this path.
            for (const data::Record& n : ob.crRtd) {
                if (text::trimRight(textOf(n, "egn")) != text::trimRight(textOf(p, "zpEgn")) ||
                    dateOf(n, "post") != dateOf(p, "zpDataPost"))
                    continue;
                const Value nkp = n["nkp"];
                // A number carries no leading zeros, so they are restored to fill the eight
                // characters: 1234567 becomes "01234567".
                std::string code = nkp.isNumber() ? std::to_string(static_cast<long long>(nkp.asNumber())) : nkp.toDisplay();
                add(p, text::padLeft(code, 8, '0'), trimmedOf(n, "dlaj"));
            }
        } else if (employedInMonth(ob, p)) {
            add(p, textOf(p, "zpDlag"), trimmedOf(p, "zdIme"));
        }
    }
    data::Cursor ved = joinUnits(rows, run.wrzTree, true);
    if (ved.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(std::move(ved));
    run.cRep = "report\\Shtatno";
    return run.cRep;
}

std::string ShtatnoForSheet(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Списъчен състав";
    const frame::ZPbl& ob = *z.oOb;
    std::vector<FieldDef> defs = z.wzPerson->fields().defs();
    // Prag must be the last definition because its value is appended last to each record below,
    // and values meet fields by position.
    defs.push_back(FieldDef::N("Prag", 11, 2));
    data::Cursor rows("wzVed", data::makeFields(std::move(defs)));
    for (const data::Record& p : *z.wzPerson) {
        if (!employedInMonth(ob, p))
            continue;
        std::vector<Value> values = p.values();
        values.emplace_back(pragOf(ob, p));
        rows.append(data::Record(rows.fieldsPtr(), std::move(values)));
    }
    data::Cursor ved = joinUnits(rows, run.wrzTree, true);
    if (ved.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(std::move(ved));
    run.cRep = "report\\Shtatno";
    return run.cRep;
}

} // namespace kb::reports
