/*
 * Prepares three declaration kinds whose dialog, workbook or printing comes from an optional
 * service. Each kind first looks up its service; if that is absent, it reports the kind as not
 * built, except that the Declaration 6 print first checks for its table. For the fund declaration,
 * the dialog's inputs, the first selected employment and the firm's data become two paragraphs in
 * run.vars, and setting run.cRep hands the result on to the output stage. Clearing run.lIzbor
 * tells the dispatcher to stay silent when no layout is set.
 */
#include "reports/declaration_kinds.h"

#include "data/table_access.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/checks.h"
#include "platform/text.h"
#include "reports/civil_documents.h"
#include "reports/dispatcher.h"
#include "reports/payslips.h"
#include "reports/word_output.h"

namespace kb::reports {

using data::Value;
using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

namespace {

// A piece of the declarant's paragraph: the label and the value, or the
// label and dots for an empty value (nothing without dots).
std::string piece(const std::string& label, std::string_view value, int dots, std::string_view suffix = {})
{
    const std::string v(text::trim(value));
    if (v.empty())
        return dots > 0 ? label + " " + std::string(static_cast<std::size_t>(dots), '.') : std::string();
    // The suffix follows a real value and is dropped with the dots, so a missing issue date prints
    // dots without "г.".
    return label + " " + v + (suffix.empty() ? std::string() : " " + std::string(suffix));
}

void notBuilt(frame::ZFormc& z, ReportRun& run)
{
    z.prompter().message(notBuiltMessage(run.nSpr), frame::Icon::Information);
    // No layout is set on these paths, so without this the dispatcher would add its own message
    // about finding nothing.
    run.lIzbor = false;
}

} // namespace

std::string gvrsDeclarant(const GvrsInputs& in, const GvrsFirm& firm)
{
    // The grammatical endings of the whole paragraph follow the gender read from the declarant's
    // personal number: "Подписаният" with "живеещ", or "Подписаната" with "живееща".
    const bool male = personnel::maleByNumber(std::string(text::trim(in.egn)));
    const std::string a = male ? "" : "а";
    std::string s(5, ' ');
    s += piece(std::string("Подписан") + (male ? "ият" : "ата"), in.name, 40);
    s += piece(", ЕГН", in.egn, 0);
    s += piece(", лична карта №", in.idCard, 9);
    s += piece(", издадена на", in.issued.toText(), 10, "г.");
    s += piece(", от", in.issuer, 25);
    s += piece(", живеещ" + a + " в", in.address, 45);
    s += piece(", представляващ" + a, firm.name, 25);
    // piece trims the joined text, so when town and address are both blank the separating space
    // disappears and the dots are printed.
    s += piece(", адрес", std::string(text::trim(firm.town)) + " " + std::string(text::trim(firm.address)), 25);
    s += piece(", телефон", in.phone, 0);
    s += piece(", БУЛСТАТ", firm.bulstat, 13);
    return s;
}

std::string gvrsText(const GvrsInputs& in, const GvrsPerson& p)
{
    // A nonzero percent means the person does not have the qualities of article 7: the sentence
    // gets "не" and no item number. With zero it is affirmative and names the item from the
    // dialog.
    const bool insured = p.procGvrs != 0;
    std::string s = "че лицето " + p.name + ", " + (p.foreigner ? "ЛНЧ" : "ЕГН") + " " + std::string(text::trim(p.egn));
    s += insured ? " не " : " ";
    s += "притежава качества по чл. 7,";
    if (!insured)
        s += " т." + std::string(text::trim(in.item));
    s += " от Закона за гарантираните вземания на работниците и служителите при несъстоятелност на работодателя, "
         "считано от ";
    s += in.from.toText();
    s += " г. ";
    s += "Декларацията се попълва на основание чл. 20, ал. 2 от Закона за гарантираните ";
    s += "вземания на работниците и служителите при несъстоятелност на работодателя. ";
    s += "Известно ми е, че в 3-дневен срок от придобиването или изгубването на ";
    s += "съответното качество на лицето съм длъжен да уведомя ТП на НОИ. ";
    s += "Известно ми е, че за неверни данни нося наказателна отговорност по реда на ";
    s += "чл. 313 от Наказателния кодекс.";
    return s;
}

std::string Dek_Gvrs(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Декларация ГВРС";
    const auto& dialog = reportServices().frmGvrs;
    if (!dialog) {
        notBuilt(z, run);
        return {};
    }
    // Template variants are looked up for document output alone; for other outputs the dialog
    // receives an empty list.
    const std::optional<GvrsInputs> in =
        dialog(z, run.nEx_Wd == Output::Document ? wordVariants(z.firmFolder, "report\\Dek_Gvrs")
                                                 : std::vector<std::string>{});
    // A cancelled dialog ends quietly. The later returns for no person or no matching employment
    // leave lIzbor untouched, so the dispatcher can still report that nothing was found.
    if (!in) {
        run.lIzbor = false;
        return {};
    }
    const std::string egn(text::trimRight(z.Egn));
    if (egn.empty())
        return {};
    // An employment qualifies when its two counts add up to more than zero and its insured kind is
    // one of the six listed; a row failing either test is left out.
    const std::vector<std::size_t> rows = selectedEmployments(z, run, [](const data::Record& p) {
        const std::string vid = trimmedOf(p, "zpVidOsig");
        return numericOf(p, "Broj_N") + numericOf(p, "Broj_U") > 0 &&
               (vid == "01" || vid == "02" || vid == "03" || vid == "04" || vid == "08" || vid == "10");
    });
    if (rows.empty())
        return {};
    // The calculation runs for the first selected row before oOb and oSm are read, so the percent
    // in the text and the person's details p belong to the same employment.
    computeListed(z, rows.front());
    const frame::ZPbl& ob = *z.oOb;
    const data::Record& p = (*z.wzPerson)[rows.front()];
    run.vars.set("cPerN", ob.TpNoi);
    run.vars.set("cPerU", Value(in->date));
    run.wordVariant = in->variant;
    run.vars.set("cRU", gvrsDeclarant(*in, {ob.FirmNm, ob.FirmGr, ob.FirmAdr, ob.Bulstat}));
    run.vars.set("cRN", gvrsText(*in, {fullName(p), egn, frame::logicalOf(p, "zkLnch"), z.oSm->ProcGvrs}));
    // The cursor holds all the selected employments, although both paragraphs describe the first
    // one. It is shared through run, so it outlives this function.
    run.cursor = std::make_shared<data::Cursor>(employmentCursor(z, rows, "wzVed"));
    run.cRep = "report\\Dek_Gvrs";
    return run.cRep;
}

void NsiStatisticsKind(frame::ZFormc& z, ReportRun& run)
{
    run.lIzbor = false; // the statistics write their own workbook; no layout, no message
    const auto& statistics = reportServices().Ex_Nsi_Izb;
    if (!statistics) {
        notBuilt(z, run);
        return;
    }
    // Without a unit scope an empty selection is passed, even if a node is marked in the tree.
    statistics(z, run.lSelZveno ? run.scope.cParSel : std::string());
}

std::string Dekl6Print(frame::ZFormc& z, ReportRun& run)
{
    run.cSubject = "Декларация образец 6";
    const auto& print = reportServices().frmDek6;
    if (print) {
        // The declarations print it themselves; nothing written: the no-data
        // message follows.
        if (print(z))
            run.lIzbor = false;
        return {};
    }
    // This check is reached when the print service is absent: no table means no declarations were
    // created, which is a more useful message than the one for a kind not built.
    if (!data::tableExists(z.firmFolder, "Zap_Dek6")) {
        z.prompter().message(MsgNoDek6, frame::Icon::Information, frame::TitleAttention);
        return {};
    }
    notBuilt(z, run);
    return {};
}

} // namespace kb::reports
