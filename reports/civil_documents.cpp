/*
 * Fills a ReportRun for the civil-contract papers, the bank declaration and the income
 * certificates: each builder picks its rows and leaves a cursor and a layout name, or returns ""
 * when there is nothing to print. Rows come either from wzPerson for the current month or from the
 * annual table joined in memory to the person and district tables. GrDog also computes: it fills
 * oSm for the person and, to single out the last contract of the month, has the month computed
 * with fewer lines and then in full again.
 */
#include "reports/civil_documents.h"

#include <functional>
#include <map>
#include <set>

#include "data/table_access.h"
#include "frame/contribution_profile.h"
#include "frame/kinds.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "payroll/unit_transfer.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/excel.h"
#include "reports/payslips.h"
#include "reports/report_criteria.h"
#include "report/slvo.h"
#include "reports/tax_certificate.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

double r2(double v)
{
    return roundHalfAway(v, 2);
}

// Returns the kind as oN holds it, leading space included, so callers compare with " 90" and not
// "90". An unknown code gives an empty string, which matches none of them.
std::string standardKind(const frame::ZFormc& z, const payroll::Line& l)
{
    const int k = z.oN->SeekKod(l.code());
    return k > 0 ? z.oN->Vid[static_cast<std::size_t>(k - 1)] : std::string();
}

// The rows of wzPerson with extra text columns appended.
data::Cursor personRows(const frame::ZFormc& z, const std::vector<std::size_t>& rows,
                        const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    std::vector<FieldDef> defs = z.wzPerson->fields().defs();
    // An extra column holds the same text in every row. Its value is appended below in the order
    // of these definitions, because values and fields are paired by position.
    for (const auto& [name, value] : extra)
        defs.push_back(FieldDef::C(name, 254));
    data::Cursor out("wzVed", data::makeFields(std::move(defs)));
    for (const std::size_t i : rows) {
        std::vector<Value> values = (*z.wzPerson)[i].values();
        for (const auto& [name, value] : extra)
            values.emplace_back(value);
        out.append(data::Record(out.fieldsPtr(), std::move(values)));
    }
    return out;
}

// The month of oSm computed with only its first `lines` accrual lines; the
// whole month is computed again however the shortened one ends, so a later
// save never sees the shortened lines.
struct ShortMonth {
    payroll::ObstSum& sm;
    std::vector<payroll::Line> lines;
    int count;
    // Akn and Broj_N are cut together before SumA runs, and the destructor puts both back the same
    // way. `keep` must not exceed the number of lines, since resize would then add blank ones.
    ShortMonth(payroll::ObstSum& s, int keep) : sm(s), lines(s.Akn), count(s.Broj_N)
    {
        sm.Akn.resize(static_cast<std::size_t>(keep));
        sm.Broj_N = keep;
        sm.SumA();
    }
    ~ShortMonth()
    {
        sm.Akn = lines;
        sm.Broj_N = count;
        sm.SumA();
    }
};

} // namespace

data::Cursor employmentCursor(const frame::ZFormc& z, const std::vector<std::size_t>& rows, const std::string& name)
{
    data::Cursor out(name, z.wzPerson->fieldsPtr());
    for (const std::size_t i : rows)
        out.append((*z.wzPerson)[i]);
    return out;
}

std::vector<std::size_t> selectedEmployments(const frame::ZFormc& z, const ReportRun& run,
                                             const std::function<bool(const data::Record&)>& take)
{
    std::vector<std::size_t> rows;
    const std::string_view egn = text::trimRight(z.Egn);
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        // An empty person number takes no row at all, so `take` is asked only about records of the
        // tree's person.
        if (egn.empty() || text::trimRight(textOf(p, "zpEgn")) != egn || !take(p))
            continue;
        if (run.lSelZveno && !inScope(textOf(p, "zpParent"), run.scope.cParSel))
            continue;
        rows.push_back(i);
    }
    return rows;
}

std::string civilLayout(int kind, int year, const Date& accountDate)
{
    // Single-digit years get their zero from the literal: 2007 gives GrDogS07, 2009 and 2010 share
    // GrDogS09, and 2012 gives GrDogS12. From 2014 an empty account date falls to GrDogS14.
    if (kind == 21) {
        if (year <= 2005)
            return "report\\GrDogSka";
        if (year <= 2008)
            return "report\\GrDogS0" + std::to_string(year - 2000);
        if (year <= 2010)
            return "report\\GrDogS09";
        if (year <= 2013)
            return "report\\GrDogS" + std::to_string(year - 2000);
        return !accountDate.isEmpty() && accountDate.year() > 2014 ? "report\\GrDogS15" : "report\\GrDogS14";
    }
    if (year <= 2005)
        return "report\\GrDogBel";
    if (year <= 2007)
        return "report\\GrDogBel0" + std::to_string(year - 2000);
    if (year <= 2011)
        return "report\\GrDogBel08";
    if (year == 2012)
        return "report\\GrDogBel12";
    return "report\\GrDogBel13";
}

// Singles out one payment by difference: the month's totals stay in oSm, and what was reached
// before the last line goes into the run's variables. The person has to be computed first, because
// everything after that reads oSm.
std::string GrDog(frame::ZFormc& z, ReportRun& run, const SrokGrChoice& choice)
{
    run.cSubject = run.nSpr == 20 ? "Служебна бележка" : "Сметка за изплатени суми";
    const std::optional<std::size_t> at = employmentRow(z, z.Egn, z.Par);
    if (text::trim(z.Egn).empty() || !at)
        return {};
    const frame::ZPbl& ob = *z.oOb;
    run.vars.set("dGrDatOt", Value(choice.from));
    run.vars.set("dGrDatDo", Value(choice.to));
    run.vars.set("cDlag", choice.selfInsured);
    run.vars.set("cPrinos", choice.pensioner);
    computeListed(z, *at);
    if (z.Doo)
        z.Doo->Izch(std::to_string(ob.CurGod));
    payroll::ObstSum& sm = *z.oSm;
    std::map<std::string, double> earlier;
    // Every name starts at zero, so the variables exist even when the month has no earlier
    // contract.
    for (const char* n : {"nGrDogSum", "nGrDogRdi", "nGrDogObl", "nZzoOB", "nLosg", "nOsgDoo", "nOsgDzpo", "nOsgZzo",
                          "nOsgDobP", "nOsgDobZ", "nOsgPkb", "nGrDogAvs", "nGrDogDod", "nNachisSt"})
        earlier[n] = 0;
    const std::string vid = trimmedOf((*z.wzPerson)[*at], "zpVidOsig");
    if (vid != "10") {
        int l = 0;
        // i counts lines from one and starts before the last, so l becomes the number of lines up
        // to the nearest earlier one of kind " 90" or " 89". With three lines of kind " 90" it
        // stops at 2: two lines are kept, and the third is what remains after the subtraction. A
        // month with one line never enters the loop, and the earlier amounts stay zero.
        for (int i = sm.Broj_N - 1; i >= 1 && l == 0; --i)
            if (const std::string v = standardKind(z, sm.Akn[static_cast<std::size_t>(i - 1)]); v == " 90" || v == " 89")
                l = i;
        if (l > 0) {
            // The earlier amounts have to be read inside this block. At its end `shortened` is
            // destroyed and oSm is computed in full again, and the subtractions further down rely
            // on those full totals.
            ShortMonth shortened(sm, l);
            earlier["nGrDogSum"] = sm.GrDogSum;
            earlier["nGrDogRdi"] = sm.GrDogRdi;
            earlier["nGrDogObl"] = sm.GrDogObl;
            earlier["nZzoOB"] = sm.ZzoOb;
            earlier["nLosg"] = sm.LOsg - sm.OsgDob;
            earlier["nOsgDoo"] = sm.OsgDoo;
            earlier["nOsgDzpo"] = sm.OsgDzpo;
            earlier["nOsgZzo"] = sm.OsgZzo;
            // From 2007 these two keep the zero set above.
            if (ob.CurGod < 2007) {
                earlier["nOsgDobP"] = sm.OsgDobP;
                earlier["nOsgDobZ"] = sm.OsgDobZ;
            }
            earlier["nOsgPkb"] = sm.OsgPkb;
            earlier["nGrDogAvs"] = sm.GrDogAvs;
            earlier["nGrDogDod"] = sm.GrDogDod;
            earlier["nNachisSt"] = sm.NachisSt - (sm.UdrSt - sm.PrevDK);
        }
    } else {
        // Kind 10 uses the first line of kind " 95", and without one there is no document. Its
        // figures are written over the contract fields of oSm so that the code below serves both
        // cases; the earlier amounts are still zero, so nothing is subtracted.
        const payroll::Line* contract = nullptr;
        for (int i = 0; i < sm.Broj_N && !contract; ++i)
            if (standardKind(z, sm.Akn[static_cast<std::size_t>(i)]) == " 95")
                contract = &sm.Akn[static_cast<std::size_t>(i)];
        if (!contract)
            return {};
        sm.GrDogSum = contract->amount();
        sm.GrDogAvs = sm.Ob;
        sm.GrDogDod = sm.IzDod;
    }
    for (const auto& [n, v] : earlier)
        run.vars.set(n, v);
    // With 900.00 for the month and 600.00 earlier, 300.00 goes to Slvo. The rounding removes the
    // binary remainder that subtracting doubles can leave.
    const std::string toPay = report::Slvo(r2(sm.GrDogSum - earlier["nGrDogSum"]), ob.CurGod, ob.CurMes);
    const std::string toReceive = report::Slvo(r2(sm.NachisSt - (sm.UdrSt - sm.PrevDK) - earlier["nNachisSt"]), ob.CurGod, ob.CurMes);
    run.cursor = std::make_shared<data::Cursor>(personRows(z, {*at}, {{"DaSePl", toPay}, {"ZaPoluch", toReceive}}));
    run.cRep = civilLayout(run.nSpr, ob.CurGod, sm.GrSkaD);
    return run.cRep;
}

std::string BankDec(frame::ZFormc& z, ReportRun& run, const BDecData& d, const Date& declared)
{
    run.cSubject = "Декларация за преведени осигуравки";
    std::vector<std::size_t> rows;
    // The selected unit narrows the rows only when the firm's folder has DAN_EMI; otherwise every
    // employment with a positive Broj_N is declared, whatever is selected.
    const bool separate = data::tableExists(z.firmFolder, "DAN_EMI");
    // The selected unit (the person's, or the unit node's, one with sub-units
    // too) with the units below it; nothing selected: every unit.
    const std::string selected = payroll::FDanEmi(z);
    for (std::size_t i = 0; i < z.wzPerson->size(); ++i) {
        const data::Record& p = (*z.wzPerson)[i];
        if (numericOf(p, "Broj_N") <= 0)
            continue;
        if (separate && !selected.empty()) {
            const std::string unit(text::trim(textOf(p, "zpParent")));
            if (unit.substr(0, selected.size()) != selected)
                continue;
        }
        rows.push_back(i);
    }
    run.vars.set("cBanka", std::string(text::trim(d.bank)));
    run.vars.set("dDataDec", Value(declared));
    run.vars.set("cPrinos", std::string(text::trim(d.bearer)));
    run.vars.set("cDlag", d.position);
    run.vars.set("cEgn", d.egn);
    run.vars.set("cLkart", d.idCard);
    run.vars.set("cIzdOt", std::string(text::trim(d.issuer)));
    run.vars.set("dDataIzd", Value(d.issued));
    if (rows.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(employmentCursor(z, rows, "wzFish"));
    run.cRep = "report\\BankDec";
    return run.cRep;
}

data::Cursor annualWithPerson(frame::ZFormc& z, const ReportRun& run, const std::string& person,
                              const std::function<bool(const data::Record&)>& take)
{
    const data::Cursor annual = firmCursor(z, "zDodGod");
    const data::Cursor kadri = firmCursor(z, "zKadri");
    // The map points into kadri, which therefore has to stay alive and unchanged until the last
    // row is appended. A number found twice keeps its later row.
    std::map<std::string, const data::Record*> people;
    for (const data::Record& k : kadri)
        people[std::string(text::trimRight(textOf(k, "zkEgn")))] = &k;
    std::map<std::string, std::string> districtNames;
    for (const data::Record& o : firmCursor(z, "zOkrazi"))
        districtNames[std::string(text::trim(textOf(o, "zoKod")))] = textOf(o, "zoIme");
    // Persons of the chosen unit's branch (everyone of wzPerson without one).
    std::set<std::string> inScope;
    // The local set hides the function of the same name, hence the qualified call.
    for (const data::Record& p : *z.wzPerson)
        if (!run.lSelZveno || reports::inScope(textOf(p, "zpParent"), run.scope.cParSel))
            inScope.insert(std::string(text::trimRight(textOf(p, "zpEgn"))));
    std::vector<FieldDef> defs = annual.fields().defs();
    for (const FieldDef& f : kadri.fields().defs())
        defs.push_back(f);
    defs.push_back(FieldDef::C("zoIme", 30));
    data::Cursor out("wzFish", data::makeFields(std::move(defs)));
    std::set<std::string> dropped;
    for (const data::Record& a : annual) {
        const std::string egn(text::trimRight(textOf(a, "Egn")));
        // A named person is taken whatever his unit; the scope counts only when `person` is empty.
        if (!person.empty() ? egn != text::trimRight(person) : !inScope.count(egn))
            continue;
        if (!take(a))
            continue;
        const auto k = people.find(egn);
        if (k == people.end())
            continue;
        const auto d = districtNames.find(std::string(text::trim(textOf(*k->second, "zkOkrag"))));
        // `take` has already accepted the row, so the message names only persons whose data was
        // wanted, and `dropped` keeps it to one message even if twelve months are left out. A
        // person without a zKadri row is passed over above with no message.
        if (d == districtNames.end()) {
            if (dropped.insert(egn).second)
                z.prompter().message(unknownDistrictMessage(egn, textOf(*k->second, "zkOkrag")), frame::Icon::Exclamation,
                                     frame::TitleAttention);
            continue;
        }
        // Annual fields, person fields, district name: the same order as in `defs`.
        std::vector<Value> values = a.values();
        for (const Value& v : k->second->values())
            values.push_back(v);
        values.emplace_back(d->second);
        out.append(data::Record(out.fieldsPtr(), std::move(values)));
    }
    return out;
}

std::string IncomeCertificate(frame::ZFormc& z, ReportRun& run, const std::string& person, int fromPeriod,
                              int toPeriod, bool certificate, const std::string& before)
{
    run.cSubject = "Служебна бележка";
    run.vars.set("nBezr", !certificate);
    run.vars.set("cRu", std::string(text::trim(before)));
    const data::Cursor out = annualWithPerson(z, run, person, [&](const data::Record& a) {
        // Counting in months turns a range across a year end into a plain comparison: December
        // 2009 is 24120 and January 2010 is 24121. Both ends are included.
        const int worked = wholeNumberOf(a, "ZaGod") * 12 + wholeNumberOf(a, "ZaMes");
        return worked >= fromPeriod && worked <= toPeriod && numericOf(a, "Nach") > 0;
    });
    std::vector<data::Record> sorted(out.begin(), out.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const data::Record& a, const data::Record& b) {
        const auto key = [](const data::Record& r) {
            return std::make_tuple(textOf(r, "Egn"), wholeNumberOf(r, "ZaGod"), wholeNumberOf(r, "ZaMes"));
        };
        return key(a) < key(b);
    });
    if (sorted.empty())
        return {};
    data::Cursor ordered("wzFish", out.fieldsPtr());
    for (data::Record& r : sorted)
        ordered.append(std::move(r));
    run.cursor = std::make_shared<data::Cursor>(std::move(ordered));
    run.cRep = run.nSpr == 36 ? "report\\UdoBanki" : "report\\SlBelPD";
    return run.cRep;
}

std::string slBelMesLayout(int year)
{
    if (year <= 2004)
        return "report\\SlBelMes";
    if (year <= 2006)
        return "report\\SlBelMes0" + std::to_string(year - 2000);
    return "report\\SlBelMes07";
}

std::string SlBelMes(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Служебна бележка";
    const std::string egn(text::trimRight(z.Egn));
    if (egn.empty())
        return {};
    // One person can have several employments, and each one with a positive Broj_N becomes a row
    // of its own.
    const std::vector<std::size_t> rows =
        selectedEmployments(z, run, [](const data::Record& p) { return numericOf(p, "Broj_N") > 0; });
    if (rows.empty())
        return {};
    run.cursor = std::make_shared<data::Cursor>(employmentCursor(z, rows, "wzFish"));
    run.cRep = slBelMesLayout(z.oOb->CurGod);
    return run.cRep;
}

} // namespace kb::reports
