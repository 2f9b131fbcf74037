/*
 * Prepares the annual or monthly income certificate: picks the person and year, gathers that
 * person's annual rows, computes the tax and chooses the layout. runTaxCertificate drives it all:
 * it loads the firm's tables once, lets taxCertificateCursor join the rows with the staff,
 * position and district data, then asks for the kind of certificate and, for a final
 * recalculation, for further amounts. The report variables get neutral defaults first and entered
 * values after that. The layout and cursor are set last, so an early return hands over no layout.
 */
#include "reports/tax_certificate.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/annual_tax.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"

namespace kb::reports {

using data::Value;
using dbf::FieldDef;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

// The own codes of the row's deductions in its annual item string.
bool deductsCode(const data::Record& r, std::string_view code)
{
    // The string holds three characters per item, the Nach items first and the Udrag items after
    // them. With Nach 2 and Udrag 3 the deductions start at offsets 6, 9 and 12.
    const std::string codes = textOf(r, "GodPer");
    const int nach = wholeNumberOf(r, "Nach"), udrag = wholeNumberOf(r, "Udrag");
    for (int j = 0; j < udrag; ++j) {
        const std::size_t at = static_cast<std::size_t>(nach + j) * 3;
        // The length is checked first because the string may be shorter than the two counts
        // promise.
        if (at + 3 <= codes.size() && std::string_view(codes).substr(at, 3) == code)
            return true;
    }
    return false;
}

std::string dateText(const Date& d)
{
    return d.isEmpty() ? std::string() : d.toText();
}

} // namespace

CertificateTables certificateTables(const frame::ZFormc& z)
{
    CertificateTables t;
    t.zDodGod = firmCursor(z, "zDodGod");
    t.zKadri = firmCursor(z, "zKadri");
    t.zDlagnos = firmCursor(z, "zDlagnos");
    t.zOkrazi = firmCursor(z, "zOkrazi");
    t.employed = firmCursor(z, "Employed");
    return t;
}

// Several rows may match the person, month and kind, so each figure takes its highest value before
// the percentage is applied: Sbp 1000 with rates 5, 7 and 3 gives 150.00. Without a match, or with
// no positive OblDoh, the result is 0.
double osg12(const data::Cursor& employed, std::string_view egn, int workYear, int workMonth, int kind)
{
    double sbp = 0, ol3 = 0, ol5 = 0, zso1 = 0, obl = 0;
    bool any = false;
    const std::string e(text::trim(egn));
    for (const data::Record& r : employed) {
        if (trimmedOf(r, "Egn") != e || wholeNumberOf(r, "God") != workYear || wholeNumberOf(r, "Mes") != workMonth ||
            wholeNumberOf(r, "Wid") != kind)
            continue;
        any = true;
        sbp = std::max(sbp, numericOf(r, "Sbp"));
        ol3 = std::max(ol3, numericOf(r, "Ol3"));
        ol5 = std::max(ol5, numericOf(r, "Ol5"));
        zso1 = std::max(zso1, numericOf(r, "Zso1"));
        obl = std::max(obl, numericOf(r, "OblDoh"));
    }
    if (!any || obl <= 0)
        return 0;
    return roundHalfAway(sbp * (ol3 + ol5 + zso1) / 100, 2);
}

std::string unknownDistrictMessage(std::string_view egn, std::string_view code)
{
    return "Лицето с ЕГН " + std::string(text::trim(egn)) + " е с код на окръг \"" + std::string(text::trim(code)) +
           "\", който липсва в списъка на окръзите. Служебна бележка не може да бъде издадена!";
}

// An empty cursor has two meanings, told apart by unknownDistrict: the person exists but the
// district code has no entry, or there is simply nothing to certify.
CertificateCursor taxCertificateCursor(const CertificateTables& t, std::string_view egn, int year, double telk,
                                       const std::optional<MonthlyRow>& monthly)
{
    CertificateCursor out;
    std::vector<FieldDef> defs;
    std::set<std::string> names;
    // Names are compared in upper case, and the first definition wins, so a field present in both
    // tables keeps the type and width it has in zDodGod. A cursor without a field list is passed
    // over.
    auto addFields = [&](const data::Cursor& c) {
        if (!c.fieldsPtr())
            return;
        for (std::size_t i = 0; i < c.fields().size(); ++i) {
            const FieldDef& d = c.fields()[i];
            std::string folded = text::toUpper(d.name);
            if (names.insert(folded).second)
                defs.push_back(d);
        }
    };
    addFields(t.zDodGod);
    addFields(t.zKadri);
    for (FieldDef d : {FieldDef::C("zdIme", 60), FieldDef::C("zoIme", 30), FieldDef::C("VidSlBel", 2),
                       FieldDef::N("Osg12", 12, 2), FieldDef::N("Telk", 11, 2)})
        if (names.insert(text::toUpper(d.name)).second)
            defs.push_back(d);
    out.wzFish = data::Cursor("wzFish", data::makeFields(std::move(defs)));

    const std::string person(text::trim(egn));
    const data::Record* kadri = t.zKadri.findFirst([&](const data::Record& k) { return trimmedOf(k, "zkEgn") == person; });
    const std::string district = kadri ? trimmedOf(*kadri, "zkOkrag") : std::string();
    // A blank district code must match nothing; otherwise it would pair with a district row whose
    // own code is blank.
    const data::Record* okrag =
        t.zOkrazi.findFirst([&](const data::Record& o) { return !district.empty() && trimmedOf(o, "zoKod") == district; });
    std::map<std::string, std::string> positions;
    for (const data::Record& d : t.zDlagnos)
        positions.emplace(trimmedOf(d, "zdKod"), textOf(d, "zdIme"));

    // The pointer leads into the caller's zDodGod cursor, so sorting moves only these small pairs
    // and not the records.
    struct Row {
        const data::Record* r;
        std::string vidSlBel;
    };
    std::vector<Row> rows;
    for (const data::Record& r : t.zDodGod) {
        if (trimmedOf(r, "Egn") != person || wholeNumberOf(r, "God") != year)
            continue;
        const std::string vid = trimmedOf(r, "VidOsig");
        if (vid == "14")
            continue;
        // The monthly form narrows the rows to one month, kind and unit; the unit is compared
        // without trailing spaces only, so leading ones still count.
        if (monthly && (wholeNumberOf(r, "Mes") != monthly->month || wholeNumberOf(r, "God") != monthly->year ||
                        vid != text::trim(monthly->vidOsig) ||
                        text::trimRight(textOf(r, "Zveno")) != text::trimRight(monthly->unit)))
            continue;
        // Kind "10" keeps a group of its own, and the other ordinary kinds are gathered under
        // "01".
        rows.push_back({&r, vid == "10" || vid == "14" ? vid : std::string("01")});
    }
    // This test precedes the district check so that a person without rows in the year gets no
    // message about a district.
    if (rows.empty())
        return out;
    if (!kadri || !okrag) {
        out.unknownDistrict = kadri != nullptr;
        out.districtCode = district;
        return out;
    }
    // The "01" group comes before "10", each in month order; rows equal in both keep their table
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::make_tuple(a.vidSlBel, wholeNumberOf(*a.r, "Mes")) < std::make_tuple(b.vidSlBel, wholeNumberOf(*b.r, "Mes"));
    });
    for (const Row& row : rows) {
        data::Record& o = out.wzFish.append();
        for (const data::Record* src : {row.r, kadri})
            for (std::size_t i = 0; i < src->size(); ++i) {
                const std::string& name = src->fields()[i].name;
                // The annual row is copied first and takes precedence; the staff record fills only
                // the fields that row lacks.
                if (src == kadri && row.r->has(name))
                    continue;
                o.set(name, src->at(i));
            }
        const auto pos = positions.find(trimmedOf(*row.r, "Dlag"));
        o.set("zdIme", Value(pos != positions.end() ? pos->second : std::string()));
        o.set("zoIme", Value(textOf(*okrag, "zoIme")));
        o.set("VidSlBel", Value(row.vidSlBel));
        const std::string vid = trimmedOf(*row.r, "VidOsig");
        // The amount is looked up by the month the row is for, ZaGod and ZaMes, while the filter
        // above selects by God and Mes.
        o.set("Osg12", Value(vid == "12" ? osg12(t.employed, person, wholeNumberOf(*row.r, "ZaGod"), wholeNumberOf(*row.r, "ZaMes"), 12)
                                         : 0.0));
        // The leading space belongs to the code, since items are three characters wide. Telk is
        // repeated on each row that has this deduction.
        o.set("Telk", Value(deductsCode(*row.r, " 96") ? telk : 0.0));
    }
    return out;
}

// Up to 2007 the income year alone decides; later the year of issue does. Income of 2010 certified
// in 2013 gives "SlBel12_I".
std::string slBelLayout(int year, const Date& issued)
{
    if (year <= 2004)
        return "report\\SlBel";
    if (year == 2005)
        return "report\\SlBel05";
    if (year == 2006)
        return "report\\SlBel06";
    if (year == 2007)
        return "report\\SlBel07_I";
    const int d = issued.year();
    return d <= 2011 ? "report\\SlBel08_I" : d <= 2014 ? "report\\SlBel12_I" : "report\\SlBel15_I";
}

std::string slBelFinalLayout(int year, const Date& issued, const Date& certificateDate)
{
    std::string name = slBelLayout(year, issued);
    if (!certificateDate.isEmpty() && certificateDate.year() != year) {
        const int d = certificateDate.year();
        name = std::string("report\\SlBel") + (d <= 2011 ? "08" : d <= 2014 ? "12" : "15") + "_I";
    }
    return name + "I";
}

std::string finalRecalcNotBuiltMessage()
{
    return "Служебна бележка за окончателно годишно преизчисляване: операцията още не е включена в тази версия на "
           "програмата. Нищо не е променено.";
}

void runTaxCertificate(frame::ZFormc& z, ReportRun& run, const YearDialogFn& yearDialog, const Date& today)
{
    run.cSubject = "Служебна бележка";
    frame::Prompter& prompter = z.prompter();
    auto refuse = [&](std::string_view text) {
        prompter.message(text, frame::Icon::Exclamation, TitleCertificate);
    };
    const frame::ZPbl* o = z.oOb.get();
    // The monthly form needs the variable to be present, logical and true; anything else leads to
    // the annual form.
    const Value* slBlMs = run.vars.find("lSlBlMs");
    const bool monthly = slBlMs && slBlMs->isLogical() && slBlMs->asLogical();
    CertificateTables tables = certificateTables(z);
    int year = 0;
    std::string person;
    std::optional<MonthlyRow> month;
    if (monthly) {
        run.lIzbor = false; // each message ends the monthly form alone
        if (run.cEgn.empty()) {
            refuse(MsgNoPerson);
            return;
        }
        MonthlyRow m;
        m.year = o ? o->CurGod : 0;
        m.month = o ? o->CurMes : 0;
        m.unit = z.Par;
        // The current row index is checked against the size before use; without a valid row the
        // kind stays blank.
        if (z.wzPerson && z.wzPersonRow && *z.wzPersonRow < z.wzPerson->size())
            m.vidOsig = trimmedOf((*z.wzPerson)[*z.wzPersonRow], "zpVidOsig");
        // The accumulated row is sought before the year dialog opens, so missing data is reported
        // without asking anything first.
        const bool found = tables.zDodGod.findFirst([&](const data::Record& r) {
            return trimmedOf(r, "Egn") == run.cEgn && wholeNumberOf(r, "God") == m.year && wholeNumberOf(r, "Mes") == m.month &&
                   trimmedOf(r, "VidOsig") == m.vidOsig && text::trimRight(textOf(r, "Zveno")) == text::trimRight(m.unit);
        }) != nullptr;
        if (!found) {
            refuse(MsgAccumulate);
            return;
        }
        // The answer is ignored here, because the monthly form takes its year from the current
        // period.
        if (yearDialog)
            yearDialog(false);
        year = m.year;
        person = run.cEgn;
        month = m;
    } else {
        const YearAnswer a = yearDialog ? yearDialog(true) : YearAnswer{};
        if (!a.confirmed || !a.year) {
            refuse(MsgNoYear);
            run.lIzbor = false;
            return;
        }
        year = *a.year;
        // A leaver chosen in the dialog takes precedence over the person already set on the run.
        person = !text::trim(a.leaver).empty() ? std::string(text::trim(a.leaver)) : run.cEgn;
        if (person.empty()) {
            refuse(MsgNoPerson); // the dispatcher's no-data message follows
            return;
        }
    }
    const double telk = o ? o->Telk : 0;
    CertificateCursor c = taxCertificateCursor(tables, person, year, telk, month);
    if (c.wzFish.empty()) {
        if (c.unknownDistrict)
            refuse(unknownDistrictMessage(person, c.districtCode));
        return;
    }

    CertificateKind kind;
    if (!monthly) {
        if (year > 2013 && certificateDialogs().kind) {
            kind = certificateDialogs().kind(z, year, c.wzFish);
            // The dialog is reached only for years after 2013, so gross can survive for 2014
            // alone. The variant is held within 1 to 4 whatever the dialog returns.
            kind.gross = kind.gross && year <= 2014;
            kind.variant = std::clamp(kind.variant, 1, 4);
        } else {
            kind.finalRecalc = prompter.ask("Служебната бележка за окончателно преизчисляване на годишния ДОД ли е?",
                                            frame::Answer::No, frame::Icon::Question,
                                            "Порълване на данните за преизчисляване.") == frame::Answer::Yes;
        }
    }
    // The names set here exist for each kind of certificate, since a layout may read them even
    // when no recalculation was requested. The final branch below overwrites them with the entered
    // values.
    std::string layout = slBelLayout(year, today);
    run.vars.set("lBruto", kind.gross);
    run.vars.set("nVidBel", static_cast<double>(kind.variant));
    run.vars.set("nBolM", telk);
    run.vars.set("cRU", std::to_string(year));
    run.vars.set("lBaz", true);
    const char* texts[] = {"cGrDg_Nom", "cGrDg_Dat", "cGrDg_Dns", "cGrDk_Dat", "cGrKp_Gr"};
    for (const char* t : texts)
        run.vars.set(t, std::string());
    for (const char* n : {"nGrDogSum", "nGrDogObl", "nZzoOB", "nLosg", "nOsgDoo", "nOsgZzo", "nOsgDobP", "nGrDogAvs",
                          "nGrDogDod", "n22v", "n22g"})
        run.vars.set(n, 0.0);
    run.vars.set("cGrDk_Dat", dateText(today));

    const data::Cursor totals = certificateTotals(c.wzFish, person, std::to_string(year), z.oN.get());
    AnnualTaxInput in = totals.empty() ? AnnualTaxInput{} : annualTaxInput(totals[0]);
    in.finalRecalc = kind.finalRecalc;
    in.rate = o ? o->PlosDanG : 0;
    // A final recalculation from 2007 on needs the input dialog; for earlier years a single
    // question settles lBaz, which otherwise stays true.
    if (kind.finalRecalc && year >= 2007) {
        if (!certificateDialogs().inputs) {
            prompter.message(finalRecalcNotBuiltMessage(), frame::Icon::Information, frame::TitleAttention);
            run.lIzbor = false;
            return;
        }
        // A cancelled dialog leaves the layout unset although some variables have been written
        // already.
        const std::optional<CertificateInputs> d = certificateDialogs().inputs(z, year, c.wzFish);
        if (!d)
            return; // no layout: the dispatcher's no-data message
        run.vars.set("cGrDg_Nom", d->employer[0]);
        run.vars.set("cGrDg_Dat", d->employer[1]);
        run.vars.set("cGrDg_Dns", d->employer[2]);
        run.vars.set("nGrDogSum", d->income[0]);
        run.vars.set("nGrDogObl", d->income[1]);
        run.vars.set("nZzoOB", d->income[2]);
        run.vars.set("nLosg", d->neobG);
        run.vars.set("nOsgDoo", d->pkb);
        run.vars.set("nOsgZzo", d->zzo);
        run.vars.set("nOsgDobP", d->cl20);
        // For 2007 the entry is a count worth 420 each, up to three: 2 gives 840 and 5 gives 1260.
        // For later years it is already an amount, and only then does it also go into the tax
        // input as abroad.
        run.vars.set("nGrDogAvs", year == 2007 ? 420.0 * std::min(3.0, d->deca) : d->deca);
        run.vars.set("nGrDogDod", d->dar50);
        run.vars.set("cGrDk_Dat", dateText(d->data.isEmpty() ? today : d->data));
        run.vars.set("cGrKp_Gr", dateText(d->dataP));
        run.vars.set("n22v", d->cl22v);
        run.vars.set("n22g", d->cl22g);
        in.abroad = year > 2007 ? d->deca : 0;
        in.donations = d->dar50;
        in.nLosg = d->neobG;
        in.nOsgDoo = d->pkb;
        in.nOsgZzo = d->zzo;
        in.n22v = d->cl22v;
        in.n22g = d->cl22g;
        // The layout chosen earlier rested on today's date; the date entered in the dialog can now
        // change it.
        layout = slBelFinalLayout(year, today, d->data);
    } else if (kind.finalRecalc) {
        run.vars.set("lBaz", prompter.ask("Резликата между месечния и годишния данък прихваната ли е от основния "
                                          "работодател?",
                                          frame::Answer::Yes, frame::Icon::Question,
                                          "Автоматично попълване на разликата м/у годишен и месечен ДОД") ==
                                 frame::Answer::Yes);
    }
    run.vars.set("lGodPrz", kind.finalRecalc);

    // The tax is computed only once the totals and the dialog's amounts are both in the input; a
    // change made to it after this point would not reach the variables.
    const AnnualTax tax = annualTax(in);
    for (const auto& [name, value] : {std::pair{"nTD1", tax.nTD1}, {"nTD2", tax.nTD2}, {"nTD3", tax.nTD3},
                                      {"nOsgChujb", tax.nOsgChujb}, {"nSuma", tax.nSuma}, {"nBol", tax.nBol},
                                      {"nNachisSt", tax.nNachisSt}})
        run.vars.set(name, value);
    run.cRep = layout;
    // The rows are moved out, so nothing after this may read them; the totals above had to be
    // taken first.
    run.cursor = std::make_shared<data::Cursor>(std::move(c.wzFish));
}

} // namespace kb::reports
