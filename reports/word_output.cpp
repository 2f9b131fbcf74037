#include "reports/word_output.h"

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/docx.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/order_documents.h"
#include "reports/word_certificates.h"
#include "reports/word_engine.h"

namespace kb::reports {

std::optional<WordDocument> wordDocumentFor(std::string_view cRep, const WordFacts& facts)
{
    const std::string rep = text::toUpper(std::string(cRep));
    if (rep == "REPORT\\DOPSPOR")
        return WordDocument{"DOPALNITELNO_SPORAZUMENIE_", "DOP_SPOR", "допълнителното споразумение"};
    if (rep == "REPORT\\TRDOGOV")
        return WordDocument{"TRUDOV_DOGOVOR_", "TRDOGOV", "трудовия дотовор"};
    if (rep == "REPORT\\GRDOGOV")
        return WordDocument{"GRAJDANSKI_DOGOVOR_", "GRDOGOV", "гражданския договор", "Всички,", true};
    if (rep == "REPORT\\ZAPUVO")
        return WordDocument{"ZAPOVED_PREKRATIAVANE_", "ZAPUVO", "заповедта за прекратяване на трудовия дотовор"};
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
        WordDocument d{taxCertificatePrefix(facts.issueYear, facts.finalRecalculation),
                       facts.finalRecalculation ? "SLBELDODII" : "SLBELDODI", "служебна бележка"};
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
    for (int year = 2011; year <= 2015; ++year)
        if (begins("REPORT\\GRDOGS" + std::to_string(year % 100)))
            return WordDocument{"SMETKA_IZPLATENI_SUM_" + std::to_string(year) + "_", "GRSKA", "сметка за изплатени суми"};
    if (begins("REPORT\\GRDOGBLG13") || begins("REPORT\\GRDOGBLG15"))
        return WordDocument{civilCertificatePrefix(begins("REPORT\\GRDOGBLG15")), "GRDOGBLG", "служебна бележка"};
    return std::nullopt;
}

std::string makeWordDocument(frame::ZFormc& z, ReportRun& r, WordEngine& engine, DocInputs* ovid,
                             const WordRequest& request)
{
    const std::optional<WordDocument> d = wordDocumentFor(r.cRep, request.facts);
    if (!d)
        return {};
    const bool certificate = d->section.rfind("SLBELDODI", 0) == 0 || d->section == "UDOSTDECA";
    if (certificate && text::trim(z.Egn).empty() && text::trim(request.egn).empty()) {
        z.prompter().message(MsgNoPerson, frame::Icon::Stop);
        return {};
    }
    if (!r.cursor || r.cursor->empty()) {
        if (d->section.rfind("SLBELDODI", 0) == 0)
            z.prompter().message(MsgNoPersonData, frame::Icon::Stop);
        return {};
    }
    if (d->variantRequired && text::trim(request.variant).empty()) {
        z.prompter().message(MsgNoVariant, frame::Icon::Exclamation);
        return {};
    }
    const data::Record& person = (*r.cursor)[0];
    frame::RecordFields ved(person);
    WordContext ctx;
    ctx.vars = &r.vars;
    ctx.cursors.emplace_back("wzVed", &ved);
    std::vector<std::unique_ptr<frame::RecordFields>> more;
    for (const auto& c : request.cursors)
        if (c && !c->empty()) {
            more.push_back(std::make_unique<frame::RecordFields>((*c)[0]));
            ctx.cursors.emplace_back(c->name(), more.back().get());
        }
    ctx.ovid = ovid;
    const Date date = request.date.isEmpty() ? Date::today() : request.date;
    std::string egn = request.egn;
    for (const char* field : {"zkEgn", "zpEgn", "Egn"})
        if (egn.empty())
            egn = frame::trimmedOf(person, field);
    const std::string message =
        engine.Exec_Doc(WFileName(d->standardOnly ? std::string() : request.variant, d->prefix), egn, date,
                        d->section, ctx, d->words, d->skip);
    docx::Document* doc = engine.document();
    if (message.empty() || !doc)
        return message;
    bool changed = false;
    if (d->section == "UDOSTDECA") {
        Fill_Detski(*doc, *r.cursor, r.nSpr, registerKinds(z));
        changed = true;
    } else if (d->section.rfind("SLBELDODI", 0) == 0) {
        changed = tickCertificateVariant(*doc, request.facts.issueYear, request.nVidBel);
    } else if (d->prefix == "SMETKA_IZPLATENI_SUM_2015_") {
        changed = tickAccountQuarter(*doc, request.accountDate);
    } else if (d->section == "UDOSPENS") {
        const PensionCertificate& p = pensionCertificate();
        if (p.Fill_UP2)
            p.Fill_UP2(*doc);
        const bool periods = p.Fill_UP3 && p.Fill_UP3(*doc);
        const data::Record* who = &person;
        for (const auto& c : request.cursors)
            if (c && c->name() == "wzVedI" && !c->empty())
                who = &(*c)[0];
        const std::string line = frame::trimmedOf(*who, "zkEgn") + " " + frame::trimmedOf(*who, "zkName") + " " +
                                 frame::trimmedOf(*who, "zkTate") + " " + frame::trimmedOf(*who, "zkFamil");
        pensionHeaders(*doc, periods, line);
        changed = true;
    }
    if (changed)
        engine.save();
    return message;
}

} // namespace kb::reports
