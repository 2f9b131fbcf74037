#include "reports/word_output.h"

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/docx.h"

#include <cstdlib>
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/annual_tax.h"
#include "reports/order_documents.h"
#include "reports/word_certificates.h"
#include "report/word_engine.h"

namespace kb::reports {

using report::WordContext;
using report::WFileName;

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
        // The layout was chosen by the same issue year; a final recalculation's has a second I.
        const int issued = facts.issueYear ? facts.issueYear : begins("REPORT\\SLBEL15") ? 2015
                                                          : begins("REPORT\\SLBEL12") ? 2012
                                                                                      : 2008;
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
    for (int year = 2011; year <= 2015; ++year)
        if (begins("REPORT\\GRDOGS" + std::to_string(year % 100)))
            return WordDocument{"SMETKA_IZPLATENI_SUM_" + std::to_string(year) + "_", "GRSKA", "сметка за изплатени суми"};
    if (begins("REPORT\\GRDOGBLG13") || begins("REPORT\\GRDOGBLG15"))
        return WordDocument{civilCertificatePrefix(begins("REPORT\\GRDOGBLG15")), "GRDOGBLG", "служебна бележка"};
    return std::nullopt;
}

std::string makeWordDocument(frame::ZFormc& z, ReportRun& r, report::WordEngine& engine, report::DocInputs* ovid,
                             const WordRequest& request)
{
    WordFacts facts = request.facts;
    const data::Value* monthly = r.vars.find("lSlBlMs");
    facts.monthlyForm = facts.monthlyForm || (monthly && monthly->isLogical() && monthly->asLogical());
    const std::optional<WordDocument> d = wordDocumentFor(r.cRep, facts);
    if (!d)
        return {};
    const bool taxCertificate = d->section.rfind("SLBELDODI", 0) == 0;
    if (d->section == "UDOSTDECA" && text::trim(z.Egn).empty() && text::trim(request.egn).empty()) {
        z.prompter().message(MsgNoPerson, frame::Icon::Stop);
        return {};
    }
    std::shared_ptr<data::Cursor> cursor = r.cursor;
    if (taxCertificate && cursor) {
        // wzVed: the certificate cursor's months of the person summed for the certificate year.
        const data::Value* year = r.vars.find("cRU");
        const std::string y = year && year->isText() ? std::string(text::trim(year->asText())) : std::string();
        const std::string egn = cursor->empty() ? std::string() : frame::trimmedOf((*cursor)[0], "Egn");
        cursor = std::make_shared<data::Cursor>(certificateTotals(*cursor, egn, y, z.oN.get()));
        r.vars.set("ch1", std::atof(y.c_str()));
    }
    if (!cursor || cursor->empty()) {
        if (taxCertificate)
            z.prompter().message(MsgNoPersonData, frame::Icon::Stop);
        return {};
    }
    if (d->variantRequired && text::trim(request.variant).empty()) {
        z.prompter().message(MsgNoVariant, frame::Icon::Exclamation);
        return {};
    }
    const data::Record& person = (*cursor)[0];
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
    } else if (taxCertificate) {
        const data::Value* variant = r.vars.find("nVidBel");
        const int nVidBel = variant && variant->isNumber() ? static_cast<int>(variant->asNumber()) : request.nVidBel;
        changed = tickCertificateVariant(*doc, d->prefix.find("ZDDFL15") != std::string::npos ? 2015 : 2014, nVidBel);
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
