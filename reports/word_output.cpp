/*
 * Turns a finished report run into a word-processor document. wordDocumentFor maps the report name
 * in cRep to a template prefix, a section and the wording of messages, and wordVariants uses the
 * same mapping to list the templates on offer. makeWordDocument then settles the person, date and
 * cursors, has the engine fill the template, and makes the edits that placeholders cannot. It adds
 * variables to r.vars on the way, which must happen before the engine runs. An empty result means
 * there is no document to open.
 */
#include "reports/word_output.h"

#include "frame/currency.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/docx.h"
#include "platform/number.h"

#include <cstdlib>
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/annual_tax.h"
#include "reports/order_documents.h"
#include "reports/word_certificates.h"
#include "report/word_engine.h"
#include "reports/payslips.h"
#include "payroll/obst_sum.h"
#include "frame/multi_firm.h"

namespace kb::reports {

using report::WordContext;
using report::WFileName;

std::optional<WordDocument> wordDocumentFor(std::string_view cRep, const WordFacts& facts)
{
    // The name is compared in upper case, so the literals below must be upper case too.
    const std::string rep = text::toUpper(std::string(cRep));
    if (rep == "REPORT\\DOPSPOR")
        return WordDocument{"DOPALNITELNO_SPORAZUMENIE_", "DOP_SPOR", "допълнителното споразумение"};
    if (rep == "REPORT\\TRDOGOV")
        return WordDocument{"TRUDOV_DOGOVOR_", "TRDOGOV", "трудовия дотовор"};
    if (rep == "REPORT\\GRDOGOV")
        return WordDocument{"GRAJDANSKI_DOGOVOR_", "GRDOGOV", "гражданския договор", "Всички,", true};
    if (rep == "REPORT\\ZAPUVO")
        return WordDocument{"ZAPOVED_PREKRATIAVANE_", "ZAPUVO", "заповедта за прекратяване на трудовия дотовор"};
    // The 13 characters are the length of "REPORT\\PRDRAB", so the name is not empty when back()
    // is read. A final R means the employer's notice; any other ending gives the worker's.
    if (rep.substr(0, 13) == "REPORT\\PRDRAB")
        return WordDocument{rep.back() == 'R' ? "PREDIZVESTIE_RABOTODATEL_" : "PREDIZVESTIE_RABOTNIK_", "PRDRAB",
                            "предизвестието за прекратяване на трудовия дотовор"};
    auto begins = [&](std::string_view p) { return rep.rfind(p, 0) == 0; };
    if (rep == "REPORT\\UP2")
        return WordDocument{"UDOSTOVERENIE_PENSIONIRANE_", "UDOSPENS", "удостоверението за пенсиониране", "SPRAVKI,"};
    if (begins("REPORT\\DEKLBEZR"))
        return WordDocument{"SPRAVKA_DEKLARACIA_", "SPRDEK", "справката декларация"};
    if (begins("REPORT\\DEK_GVRS"))
        return WordDocument{"DEKLARACIA_GVRS_", "DEKGVRS", "декларацията за ГВРС по чл. 7"};
    if (begins("REPORT\\ZAPOTP") || begins("REPORT\\ZAPMOL"))
        return WordDocument{"ZAPOVED_OTPUSK_", "ZAPOTPUSK", "заповед за отпуск"};
    if (begins("REPORT\\UDOBANKI"))
        return WordDocument{"UDOSTOVERENIE_BANKI_", "UDOSTDECA", "удостоверение за банки"};
    if (begins("REPORT\\SLBELPD"))
        return WordDocument{"UDOSTOVERENIE_DETSKI_", "UDOSTDECA", "удостоверение за детски"};
    if (begins("REPORT\\SLBEL08_I") || begins("REPORT\\SLBEL12_I") || begins("REPORT\\SLBEL15_I")) {
        // The layout was chosen by the same issue year; a final recalculation's has a second I.
        const int issued = facts.issueYear ? facts.issueYear : begins("REPORT\\SLBEL15") ? 2015
                                                          : begins("REPORT\\SLBEL12") ? 2012
                                                                                      : 2008;
        // The names tested above also match the "_II" layouts, because "_I" is their beginning;
        // this tells the two apart when the facts do not.
        const bool final = facts.finalRecalculation || rep.find("_II") != std::string::npos;
        WordDocument d{taxCertificatePrefix(issued, final), final ? "SLBELDODII" : "SLBELDODI", "служебна бележка"};
        d.standardOnly = facts.monthlyForm;
        return d;
    }
    if (begins("REPORT\\SLBELMES07")) {
        WordDocument d{"SLUJEBNA_BELEJKA_MESECHNA_", "SLBELMES", "служебна бележка"};
        d.standardOnly = true;
        return d;
    }
    if (begins("REPORT\\GRDOGS09"))
        return WordDocument{"SMETKA_IZPLATENI_SUMI_", "GRSKA", "сметка за изплатени суми"};
    // The 2009 account above has a prefix without a year; these carry it. GRDOGS13 becomes
    // SMETKA_IZPLATENI_SUM_2013_, and makeWordDocument relies on the exact 2015 prefix to tick the
    // quarter.
    for (int year = 2011; year <= 2015; ++year)
        if (begins("REPORT\\GRDOGS" + std::to_string(year % 100)))
            return WordDocument{"SMETKA_IZPLATENI_SUM_" + std::to_string(year) + "_", "GRSKA", "сметка за изплатени суми"};
    if (begins("REPORT\\GRDOGBLG13") || begins("REPORT\\GRDOGBLG15"))
        return WordDocument{civilCertificatePrefix(begins("REPORT\\GRDOGBLG15")), "GRDOGBLG", "служебна бележка"};
    return std::nullopt;
}

std::vector<std::string> wordVariants(const std::filesystem::path& firm, std::string_view cRep, const WordFacts& facts)
{
    const std::optional<WordDocument> d = wordDocumentFor(cRep, facts);
    // A kind without a document and a kind with only the standard template both offer no variants.
    if (!d || d->standardOnly)
        return {};
    return report::WAddCombo(firm, d->prefix, 1).entries;
}

namespace {

const data::Value* varOf(const ReportRun& r, std::string_view name)
{
    return r.vars.find(name);
}

Date dateVar(const ReportRun& r, std::string_view name)
{
    const data::Value* v = varOf(r, name);
    // A variable of another type is treated like a missing one.
    return v && v->isDate() ? v->asDate() : Date();
}

std::string textVar(const ReportRun& r, std::string_view name)
{
    const data::Value* v = varOf(r, name);
    return v && v->isText() ? std::string(text::trim(v->asText())) : std::string();
}

// wzVed of the statement-declaration: the totals s2 .. s5 of the month
// table's days and income.
data::Cursor declarationTotals(const data::Cursor& dekl)
{
    // The template reads a single record per cursor, so the month table is reduced to one row.
    // Col2 to Col5 feed s2 to s5 in the same order.
    data::Cursor out("wzVed", data::makeFields({dbf::FieldDef::N("s2", 4, 0), dbf::FieldDef::N("s3", 4, 0),
                                                dbf::FieldDef::N("s4", 4, 0), dbf::FieldDef::N("s5", 12, 2)}));
    double s[4] = {};
    for (const data::Record& row : dekl)
        for (int c = 0; c < 4; ++c)
            s[c] += frame::numericOf(row, "Col" + std::to_string(c + 2));
    data::Record& r = out.append();
    for (int c = 0; c < 4; ++c)
        r.set("s" + std::to_string(c + 2), data::Value(roundHalfAway(s[c], 2)));
    return out;
}

} // namespace

std::string makeWordDocument(frame::ZFormc& z, ReportRun& r, report::WordEngine& engine, report::DocInputs* ovid,
                             const WordRequest& request)
{
    WordFacts facts = request.facts;
    const data::Value* monthly = r.vars.find("lSlBlMs");
    // Either source is enough: the request's own fact or the run's lSlBlMs variable.
    facts.monthlyForm = facts.monthlyForm || (monthly && monthly->isLogical() && monthly->asLogical());
    const std::optional<WordDocument> d = wordDocumentFor(r.cRep, facts);
    if (!d)
        return {};
    // The begins-with test covers both SLBELDODI and SLBELDODII.
    const bool taxCertificate = d->section.rfind("SLBELDODI", 0) == 0;
    // The certificates need a person: the tree's, or one chosen in the dialog
    // (the tax certificate's branch has refused without one already).
    const bool onePerson = d->section == "UDOSTDECA" || d->section == "GRDOGBLG";
    if (onePerson && text::trim(z.Egn).empty() && text::trim(request.egn).empty() &&
        text::trim(r.wordPerson).empty()) {
        z.prompter().message(MsgNoDocumentPerson, frame::Icon::Stop);
        return {};
    }
    // Only this local pointer is replaced below; r.cursor keeps the rows the run produced, which
    // Fill_Detski still needs.
    std::shared_ptr<data::Cursor> cursor = r.cursor;
    if (taxCertificate && cursor) {
        // wzVed: the certificate cursor's months of the person summed for the certificate year.
        const std::string y = textVar(r, "cRU");
        // The person is taken from the first row, and the totals are then limited to that person
        // and to the year in cRU.
        const std::string egn = cursor->empty() ? std::string() : frame::trimmedOf((*cursor)[0], "Egn");
        cursor = std::make_shared<data::Cursor>(certificateTotals(*cursor, egn, y, z.oN.get()));
        r.vars.set("ch1", std::atof(y.c_str()));
        r.vars.set("cValuta", std::string(frame::currencyOf(std::atoi(y.c_str()), 12).label));
    }
    // Tested after the totals are made, so a person with no months in the certificate year also
    // ends here. From this point the cursor has a first record.
    if (!cursor || cursor->empty()) {
        if (taxCertificate)
            z.prompter().message(MsgNoPersonData, frame::Icon::Stop);
        return {};
    }
    if (d->variantRequired && text::trim(request.variant).empty()) {
        z.prompter().message(MsgNoVariant, frame::Icon::Exclamation);
        return {};
    }
    Date date = request.date;
    Date accountDate = request.accountDate;
    std::string egn = request.egn;
    std::vector<std::shared_ptr<data::Cursor>> cursors = request.cursors;
    // The pointers are copied into a local list, so the sums added below do not end up in
    // r.cursors.
    cursors.insert(cursors.end(), r.cursors.begin(), r.cursors.end());
    if (d->section == "GRSKA") {
        // The civil-contract account's date, or today.
        if (accountDate.isEmpty() && z.oSm)
            accountDate = z.oSm->GrSkaD;
        if (date.isEmpty())
            date = accountDate;
    } else if (d->section == "SPRDEK") {
        if (egn.empty())
            egn = textVar(r, "cDeklEgn");
        if (date.isEmpty())
            date = dateVar(r, "cDeklDat");
        // From here on the first record is the totals row, which holds only s2 to s5. The person
        // therefore has to come from the request or from cDeklEgn, not from the record.
        cursor = std::make_shared<data::Cursor>(declarationTotals(*cursor));
    } else if (d->section == "DEKGVRS") {
        if (date.isEmpty())
            date = dateVar(r, "cPerU");
    } else if (d->section == "GRDOGBLG") {
        const RegisterKinds kinds = registerKinds(z);
        // The sums join the other cursors under the name wzGD3M, while wzVed stays the person's
        // own rows.
        cursors.push_back(std::make_shared<data::Cursor>(civilCertificateSums(*cursor, kinds)));
        const int year = std::atoi(textVar(r, "cDodGod").c_str());
        r.vars.set("ch1", static_cast<double>(year));
        r.vars.set("cValuta", std::string(frame::currencyOf(year, 12).label));
    }
    const data::Record& person = (*cursor)[0];
    frame::RecordFields ved(person);
    WordContext ctx;
    ctx.vars = &r.vars;
    ctx.cursors.emplace_back("wzVed", &ved);
    // Owns the field readers to which ctx holds plain pointers. Since each sits in its own
    // allocation, the pointers stay valid while the vector grows; the vector must outlive the
    // Exec_Doc call.
    std::vector<std::unique_ptr<frame::RecordFields>> more;
    for (const auto& c : cursors)
        if (c && !c->empty()) {
            more.push_back(std::make_unique<frame::RecordFields>((*c)[0]));
            ctx.cursors.emplace_back(c->name(), more.back().get());
        }
    ctx.ovid = ovid;
    if (date.isEmpty())
        date = Date::today();
    // The first field that yields text wins, and a number settled earlier is not overwritten.
    for (const char* field : {"zkEgn", "zpEgn", "Egn"})
        if (egn.empty())
            egn = frame::trimmedOf(person, field);
    // For a standard-only kind the variant is passed as empty whatever the request holds.
    const std::string message =
        engine.Exec_Doc(WFileName(d->standardOnly ? std::string() : request.variant, d->prefix), egn, date,
                        d->section, ctx, d->words, d->skip);
    docx::Document* doc = engine.document();
    // Without a message or an open document there is nothing to edit.
    if (message.empty() || !doc)
        return message;
    bool changed = false;
    if (d->section == "UDOSTDECA") {
        // The section serves both the bank and the child-benefit certificate; nSpr tells them
        // apart.
        Fill_Detski(*doc, *r.cursor, r.nSpr, registerKinds(z));
        changed = true;
    } else if (taxCertificate) {
        const data::Value* variant = r.vars.find("nVidBel");
        // The run's nVidBel variable takes precedence over the request's value.
        const int nVidBel = variant && variant->isNumber() ? static_cast<int>(variant->asNumber()) : request.nVidBel;
        // The year is derived from the template prefix because the facts may hold none. Only
        // "after 2014 or not" matters to the callee, so 2015 and 2014 stand for the two cases.
        changed = tickCertificateVariant(*doc, d->prefix.find("ZDDFL15") != std::string::npos ? 2015 : 2014, nVidBel);
    } else if (d->prefix == "SMETKA_IZPLATENI_SUM_2015_") {
        changed = tickAccountQuarter(*doc, accountDate);
    } else if (d->section == "UDOSPENS") {
        const PensionCertificate& p = pensionCertificate();
        // Both fillers are optional. They run before pensionHeaders, which needs to know whether
        // UP-3 periods were filled and may delete table 5, shifting the tables after it.
        if (p.Fill_UP2)
            p.Fill_UP2(*doc);
        const bool periods = p.Fill_UP3 && p.Fill_UP3(*doc);
        const data::Record* who = &person;
        // A wzVedI cursor, when present, supplies the name for the header in place of the main
        // record.
        for (const auto& c : cursors)
            if (c && c->name() == "wzVedI" && !c->empty())
                who = &(*c)[0];
        const std::string line = frame::trimmedOf(*who, "zkEgn") + " " + frame::trimmedOf(*who, "zkName") + " " +
                                 frame::trimmedOf(*who, "zkTate") + " " + frame::trimmedOf(*who, "zkFamil");
        pensionHeaders(*doc, periods, line);
        changed = true;
    }
    // The caller opens the document by its path, so edits made after Exec_Doc have to be written
    // to the file first.
    if (changed)
        engine.save();
    return message;
}

} // namespace kb::reports
