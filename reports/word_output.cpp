#include "reports/word_output.h"

#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/word_engine.h"

namespace kb::reports {

std::optional<WordDocument> wordDocumentFor(std::string_view cRep)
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
    if (rep.rfind("REPORT\\ZAPOTP", 0) == 0 || rep.rfind("REPORT\\ZAPMOL", 0) == 0)
        return WordDocument{"ZAPOVED_OTPUSK_", "ZAPOTPUSK", "заповед за отпуск"};
    return std::nullopt;
}

std::string makeWordDocument(frame::ZFormc& z, ReportRun& r, WordEngine& engine, DocInputs* ovid,
                             const WordRequest& request)
{
    const std::optional<WordDocument> d = wordDocumentFor(r.cRep);
    if (!d || !r.cursor || r.cursor->empty())
        return {};
    if (d->variantRequired && text::trim(request.variant).empty()) {
        z.prompter().message(MsgNoVariant, frame::Icon::Exclamation);
        return {};
    }
    const data::Record& person = (*r.cursor)[0];
    frame::RecordFields ved(person);
    WordContext ctx;
    ctx.vars = &r.vars;
    ctx.cursors.emplace_back("wzVed", &ved);
    ctx.ovid = ovid;
    const Date date = request.date.isEmpty() ? Date::today() : request.date;
    std::string egn = frame::trimmedOf(person, "zkEgn");
    if (egn.empty())
        egn = frame::trimmedOf(person, "zpEgn");
    return engine.Exec_Doc(WFileName(request.variant, d->prefix), egn, date,
                           d->section, ctx, d->words, d->skip);
}

} // namespace kb::reports
