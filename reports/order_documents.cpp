/*
 * Prepares the printed documents of one employment by filling the run with variables, a cursor and
 * a layout name. Apart from the pension certificate, each run function takes the one-row cursor
 * from employmentCursor, gives up when there is none, and combines that row with the answers of
 * its dialog. A dialog whose lRet is false leaves the run without cursor and layout, though some
 * variables or the subject may already be set. The additional agreement does the most work:
 * agreementTexts compares the employment with the register row of the month before and numbers the
 * differences. The pension certificate is handed to a registered function when there is one.
 */
#include "reports/order_documents.h"

#include <cstdio>

#include "data/table_access.h"
#include "frame/currency.h"
#include "frame/prompter.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/agreement_forms.h"
#include "personnel/document_forms.h"
#include "personnel/order_forms.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/employment_documents.h"
#include "reports/payslips.h"
#include "report/slvo.h"

namespace kb::reports {

namespace {

using frame::numericOf;
using frame::textOf;
using frame::trimmedOf;

constexpr const char* CrLf = "\r\n";
constexpr const char* TwoCr = "\r\r";

using personnel::fixedText;

// The text of `field` in the first row of a firm table whose `keyField` is `key`.
std::string lookup(const frame::ZFormc& z, std::string_view table, std::string_view keyField, const std::string& key,
                   std::string_view field)
{
    // The first matching row wins; an unknown key gives an empty text, which then simply appears
    // as a blank in the document.
    for (const data::Record& r : firmCursor(z, table))
        if (trimmedOf(r, keyField) == text::trim(key))
            return trimmedOf(r, field);
    return {};
}

std::string positionName(const frame::ZFormc& z, const std::string& code)
{
    return lookup(z, "zDlagnos", "zdKod", code, "zdIme");
}

} // namespace

// Person and unit are compared together, because one person can have rows under several units. The
// result is either null or holds exactly one row, which is why the callers read row 0 without
// asking for the size.
std::shared_ptr<data::Cursor> employmentCursor(const frame::ZFormc& z)
{
    if (!z.wzPerson)
        return nullptr;
    const std::string egn(text::trim(z.Egn)), par(text::trim(z.Par));
    if (egn.empty())
        return nullptr;
    for (const data::Record& p : *z.wzPerson)
        if (trimmedOf(p, "zpEgn") == egn && trimmedOf(p, "zpParent") == par) {
            // Takes over the field list of wzPerson, so layouts find the same field names in
            // wzVed.
            auto c = std::make_shared<data::Cursor>("wzVed", z.wzPerson->fieldsPtr());
            c->append(p);
            return c;
        }
    return nullptr;
}

std::string unitNameOf(const frame::ZFormc& z, const std::string& key)
{
    return lookup(z, "zTree", "ztKey", key, "ztText");
}

// The marital state counts only for a woman; for a man it is not looked at.
std::string noticeGreeting(bool man, bool married)
{
    return man ? "Г-н" : married ? "Г-жо" : "Г-це";
}

// Works out the current salary, position and hours first, then lists what differs from the
// register row of the previous month. Without that row the function returns early: the values are
// filled, but cRn and cRu stay empty.
AgreementTexts agreementTexts(const frame::ZFormc& z, const data::Record& e, const personnel::AgreementForm& f)
{
    AgreementTexts t;
    if (!z.oOb)
        return t;
    const Date first = Date::fromYmd(z.oOb->CurGod, static_cast<unsigned>(z.oOb->CurMes), 1).value_or(Date());
    // Two days before the first of the month always lie in the month before, also across a year:
    // from 01.01.2024 this gives 30.12.2023, so year 2023 and month 12.
    const Date before = first.addDays(-2);
    const std::string egn = trimmedOf(e, "zpEgn");
    const data::Record* prev = nullptr;
    // Kept in a local variable because prev points into it until the end of the function; uved
    // below is kept for notice in the same way.
    const data::Cursor reg = firmCursor(z, "zDodGod");
    for (const data::Record& row : reg) {
        const std::string vid = trimmedOf(row, "VidOsig");
        // Only register rows of these kinds can serve as the earlier state; the first one that
        // fits is taken.
        const bool kind = vid == "01" || vid == "02" || vid == "03" || vid == "04" || vid == "08" || vid == "10" ||
                          vid == "11";
        if (trimmedOf(row, "Egn") == egn && kind && trimmedOf(row, "ZaGod") == std::to_string(before.year()) &&
            trimmedOf(row, "ZaMes") == std::to_string(before.month())) {
            prev = &row;
            break;
        }
    }
    const SeniorityClass sc = seniorityClass(z, e);
    // The month's change of salary or hours ('00*'), when it has one.
    const payroll::Line* change = nullptr;
    if (z.oSm)
        for (const payroll::Line& l : z.oSm->Akn)
            if (l.code() == "00*") {
                change = &l;
                break;
            }
    // The new salary and position: the position-change notification of the agreement date.
    const data::Record* notice = nullptr;
    const data::Cursor uved = firmCursor(z, "Uved62");
    // There is no break here, so when several notifications fit, the last one counts. Its
    // agreement date must equal Text3 of the dialog exactly, and it must be marked as a change of
    // position.
    for (const data::Record& u : uved)
        if (trimmedOf(u, "Egn") == egn && trimmedOf(u, "uParent") == text::trim(z.Par) &&
            frame::logicalOf(u, "Ch_Dlg") && dateOf(u, "DataDpSp") == f.Text3)
            notice = &u;
    if (notice) {
        t.nNachisSt = numericOf(*notice, "NewZap");
        // With a new salary the seniority supplement is worked out again from its percentage: 1500
        // at 12 percent gives 180.00. Without a notification the amount already in sc is used.
        t.nSuma = roundHalfAway(t.nNachisSt * sc.nNepl / 100, 2);
        t.cDlag = trimmedOf(*notice, "NewDlg");
        for (const data::Record& k : firmCursor(z, "zNkp"))
            if (trimmedOf(k, "MKod") + trimmedOf(k, "SKod") == t.cDlag)
                t.cIme = trimmedOf(k, "Ime");
    } else {
        t.cDlag = trimmedOf(e, "zpDlag");
        t.cIme = trimmedOf(e, "zdIme");
        // The month's change line takes precedence over the salary stored in the employment.
        t.nNachisSt = change ? change->number(5) : numericOf(e, "zpOsnZap");
        t.nSuma = sc.nSuma;
    }
    t.nBrN = numericOf(e, "zpRabVrem");
    if (!prev)
        return t;
    int n = 0;
    std::string rn;
    // Numbers the items as they are added, so a change that did not happen leaves no gap. The
    // texts start with their own full stop: the first item becomes "1. За ...".
    auto item = [&](const std::string& text) {
        rn += std::to_string(++n) + text + TwoCr;
    };
    const std::string unit = trimmedOf(e, "zpParent");
    if (trimmedOf(*prev, "Zveno") != unit)
        item(". За място на работа в " + std::string(text::trim(z.oOb->FirmNm)) + TwoCr + "от " +
             unitNameOf(z, trimmedOf(*prev, "Zveno")) + TwoCr + "в " + unitNameOf(z, unit));
    // The old name comes from the firm's positions, the new one from the name settled above.
    if (t.cDlag != trimmedOf(*prev, "Dlag"))
        item(". От длъжност " + positionName(z, trimmedOf(*prev, "Dlag")) + TwoCr + "на длъжност " + t.cIme + TwoCr +
             "с шифър по НКП " + t.cDlag);
    const Date end = dateOf(e, "zpDataNap");
    if (end != dateOf(*prev, "DataNap"))
        item(". За Срок на договора: " +
             (end.isEmpty() ? std::string("безсрочен")
                            : "от " + dateOf(e, "zpDataPost").toText() + " до " + end.toText()));
    if (t.nBrN != numericOf(*prev, "RabVrem")) {
        item(". За продължителност на работното време " + fixedText(t.nBrN, 5, 2) + " часа.");
    } else if (change && change->number(6) != 0 && change->number(6) != t.nBrN) {
        t.nBrN = change->number(6);
        item(". За продължителност на работното време " + fixedText(t.nBrN, 5, 2) + " часа.");
    }
    // The supplement for long service is listed only together with a changed salary, and only when
    // it is above zero.
    if (t.nNachisSt != numericOf(*prev, "OsnZap")) {
        const std::string label(frame::currencyOf(z.oOb->CurGod, z.oOb->CurMes).label);
        item(". За основно месечно трудово възнаграждение " + fixedText(t.nNachisSt, 9, 2) + " " + label);
        if (t.nSuma > 0)
            item(". За допълнително възнаграждение за продължителна работа " + fixedText(t.nSuma, 8, 2) + " " + label);
    }
    t.cRn = rn;
    // The conditions take the number after the last change: "4." behind three changes, "1." when
    // nothing changed.
    std::string ru = std::to_string(n + 1) + ". Други условия на трудовия договор:" + TwoCr;
    ru += std::string("   а) Работникът приема да изпълнява длъжността съгласно длъжностната характеристика") + TwoCr;
    ru += std::string("   б) Срокът на предизвестие е един месец") + TwoCr;
    // Point в appears only when the dialog has a text for it.
    if (!text::trim(f.Text4).empty())
        ru += "   в) " + std::string(text::trim(f.Text4)) + TwoCr;
    t.cRu = ru;
    return t;
}

void runAgreement(frame::ZFormc& z, ReportRun& r, const personnel::AgreementForm& f)
{
    // The subject is set before the checks, so it remains even when the function gives up; cursor
    // and layout are then left as they were.
    r.cSubject = "Допълнително споразумение";
    auto ved = employmentCursor(z);
    if (!ved || !f.lRet)
        return;
    const data::Record& e = (*ved)[0];
    const AgreementTexts t = agreementTexts(z, e, f);
    r.vars.set("dDataDec", f.Text1);
    r.vars.set("cLkart", std::string(text::trim(f.Text2)));
    r.vars.set("cIzdOt", f.Text7.isEmpty() ? std::string(" не е пенсиониран")
                                           : " е пенсиониран от " + f.Text7.toText() + "г.");
    r.vars.set("dDataIzd", f.Text3);
    r.vars.set("cBanka", f.Text6.toText());
    r.vars.set("cRn", t.cRn);
    r.vars.set("cRu", t.cRu);
    r.vars.set("cZveno", unitNameOf(z, trimmedOf(e, "zpParent")));
    // Passes code and name as one text, while the termination order passes the code alone.
    r.vars.set("cDlag", positionFromNotice(z, e, t.cDlag + " " + t.cIme));
    const ContractFacts facts = contractFacts(z, e);
    r.vars.set("cPern", facts.cPern);
    r.vars.set("ch1", facts.seniority.ch1);
    r.vars.set("nSuma", t.nSuma);
    r.vars.set("nNachisSt", t.nNachisSt);
    r.vars.set("nBrN", t.nBrN);
    r.vars.set("cIme", t.cIme);
    r.cursor = ved;
    r.cRep = "report\\DopSpor";
}

void runTermination(frame::ZFormc& z, ReportRun& r, const personnel::TerminationOrderForm& f)
{
    r.cSubject = "Заповед за прекратяване";
    auto ved = employmentCursor(z);
    if (!ved || !f.lRet)
        return;
    const data::Record& e = (*ved)[0];
    const std::string unit = unitNameOf(z, trimmedOf(e, "zpParent"));
    r.vars.set("cIzdOt", f.Text1);
    r.vars.set("dDataDec", f.Text2);
    r.vars.set("cLkart", std::string(text::trim(f.Text3)));
    r.vars.set("cBanka", f.Text4.toText());
    // The heading is written only with a reason below it, so a blank field leaves no lone heading.
    // The compensations that follow are treated alike.
    r.vars.set("cPerU", text::trim(f.Text6).empty()
                            ? std::string()
                            : std::string("Причини за прекратяване на трудовия договор:") + CrLf + f.Text6);
    r.vars.set("cPerN", text::trim(f.Text5).empty()
                            ? std::string()
                            : std::string("На лицето да се изплатят следните обезщетения:") + CrLf + f.Text5);
    r.vars.set("cDlag", positionFromNotice(z, e, trimmedOf(e, "zpDlag")));
    r.vars.set("cZveno", unit);
    // Only the document output gets the unit in ch1 as well; the other outputs have it in cZveno
    // alone.
    if (r.nEx_Wd == Output::Document)
        r.vars.set("ch1", unit);
    r.cursor = ved;
    r.cRep = "report\\ZapUvo";
}

// Unlike the agreement, the variables are filled before lRet is looked at, so they are set even
// for a refused dialog; only subject, cursor and layout are held back.
void runNotice(frame::ZFormc& z, ReportRun& r, const personnel::NoticeForm& f, bool married)
{
    auto ved = employmentCursor(z);
    if (!ved)
        return;
    const data::Record& e = (*ved)[0];
    const std::string unit = unitNameOf(z, trimmedOf(e, "zpParent"));
    r.vars.set("cDlag", trimmedOf(e, "zdIme"));
    r.vars.set("cIzdOt", f.Text3.toText());
    r.vars.set("cBanks", f.Text1.toText());
    r.vars.set("cLkart", std::string(text::trim(f.Text2)));
    r.vars.set("cRu", noticeGreeting(frame::logicalOf(e, "zkPol"), married));
    // Combo1 counts from 1 and the list of terms from 0. A choice outside 1 to 3 gives an empty
    // text instead of reading past the list.
    r.vars.set("cRn", f.Combo1 >= 1 && f.Combo1 <= 3 ? personnel::NoticeForm::terms()[static_cast<std::size_t>(f.Combo1 - 1)]
                                                      : std::string());
    r.vars.set("cZveno", unit);
    if (r.nEx_Wd == Output::Document)
        r.vars.set("ch1", unit);
    if (!f.lRet)
        return;
    r.cSubject = f.employer ? "Предизвестие от работодател" : "Предизвестие от работник";
    r.cursor = ved;
    r.cRep = f.employer ? "report\\PrdRabR" : "report\\PrdRabL";
}

void runLeaveOrder(frame::ZFormc& z, ReportRun& r, const personnel::LeaveOrderForm& f)
{
    r.cSubject = "Заповед за отпуск";
    auto ved = employmentCursor(z);
    if (!ved)
        return;
    const data::Record& e = (*ved)[0];
    // The position is set before the check of lRet, so it stays in the variables even when the
    // order is not made.
    r.vars.set("cDlag", f.Dlag);
    if (!f.lRet)
        return;
    const std::string unit = unitNameOf(z, trimmedOf(e, "zpParent"));
    r.vars.set("cIzdOt", f.Text1);
    r.vars.set("dDataDec", f.Text2);
    r.vars.set("cLkart", std::string(text::trim(f.Text3)));
    r.vars.set("cBanka", f.Text4.toText());
    // Check1 works twice, with opposite sense: it clears lAllP here and selects the layout ZapMol
    // at the end.
    r.vars.set("lAllP", !f.Check1);
    r.vars.set("ch2", std::string(f.Combo4 == 1 ? "М О Л Б А" : "З А Я В Л Е Н И Е"));
    // The choice counts from 1, so choice 1 is substitute 0; no choice, or one beyond the list,
    // leaves the name empty.
    r.vars.set("cPrinos", f.Combo1 >= 1 && f.Combo1 <= static_cast<int>(f.substitutes().size())
                              ? f.substitutes()[static_cast<std::size_t>(f.Combo1 - 1)].name
                              : std::string());
    r.vars.set("cRn", f.Ot);
    r.vars.set("cRu", f.Do);
    r.vars.set("nDni", f.Dni);
    r.vars.set("cPerN", f.Vid);
    r.vars.set("cPerU", f.Text6);
    r.vars.set("dDataIzd", f.Text5);
    r.vars.set("ch1", unit);
    r.vars.set("cZveno", unit);
    // Copies just these five controls of the dialog under their own names; one that the dialog
    // does not have leaves its variable untouched.
    for (const char* p : {"GPO1", "GPO2", "GPOMG1", "GPOMG2", "GrafGod"})
        for (const auto& [name, value] : f.controls())
            if (name == p)
                r.vars.set(p, value);
    r.cursor = ved;
    r.cRep = f.Check1 ? "report\\ZapMol" : "report\\ZapOtp";
}

// The currency of a civil contract's receipt: of its date, or of the month without one.
static std::string receiptCurrency(const frame::ZFormc& z, const std::string& date)
{
    // A date that is blank or cannot be read falls back to the current month, which needs z.oOb to
    // be set.
    const std::optional<Date> day = Date::fromText(date);
    return std::string(day && !day->isEmpty() ? frame::currencyOf(*day).label
                                              : frame::currencyOf(z.oOb->CurGod, z.oOb->CurMes).label);
}

// Needs z.oOb, whose year and month go into the amount text. All variables are filled whether or
// not the contract itself is wanted, because the receipt and the declaration draw on the same set.
bool runCivilContract(frame::ZFormc& z, ReportRun& r, const personnel::CivilContractForm& f)
{
    r.cSubject = "Граждански договор";
    auto ved = employmentCursor(z);
    if (!ved || !f.lRet)
        return false;
    // t gives a trimmed single-line field and ed an untrimmed text, both by their index in the
    // dialog.
    auto t = [&](int i) { return std::string(text::trim(f.Text[static_cast<std::size_t>(i)])); };
    auto ed = [&](int i) { return f.Edit[static_cast<std::size_t>(i)]; };
    const bool contract = f.Check1;
    // atof reads the leading number and gives 0 for a blank or non-numeric field, so the contract
    // then shows 0.00.
    const double amount = std::atof(t(4).c_str());
    r.vars.set("cGrDg_Nom", t(1));
    r.vars.set("cGrDg_Dat", t(8));
    r.vars.set("cGrDg_Dns", t(2));
    r.vars.set("cGrDg_Rab", ed(1));
    r.vars.set("cGrDg_Zad", ed(2));
    r.vars.set("cGrDg_ZdI", ed(3));
    r.vars.set("cGrDg_Dru", ed(5));
    r.vars.set("cGrDg_Srk", t(3) + " " + f.Combo1);
    // Joins the amount in figures, the text of Slvo for it and the way of payment; the account
    // number is used only when Check2 is off.
    r.vars.set("cGrDg_Vpl", std::string(text::trim(fixedText(amount, 0, 2))) + " " + report::Slvo(amount, z.oOb->CurGod, z.oOb->CurMes) +
                                (f.Check2 ? std::string(" в брой") : " по сметка: " + t(5) + " с платежно нареждане") +
                                ".");
    r.vars.set("o", contract);
    r.vars.set("cGrKp_Vzr", std::string(text::trim(ed(4))));
    r.vars.set("cGrKp_Dat", t(6));
    r.vars.set("cGrKp_Gr", t(7));
    r.vars.set("i", contract);
    r.vars.set("cGrRz_Dat", t(9));
    r.vars.set("cGrRz_Sum", std::string(text::trim(fixedText(std::atof(t(10).c_str()), 0, 2))));
    r.vars.set("cGrRz_Val", receiptCurrency(z, t(9)));
    r.vars.set("cGrDk_Osg", t(19));
    r.vars.set("cGrDk_Kno", t(11));
    r.vars.set("cGrDk_Ruso", t(13));
    r.vars.set("cGrDk_DIz", t(12));
    r.vars.set("cGrDk_PK", t(14));
    r.vars.set("cGrDk_Ska", t(15));
    r.vars.set("cGrDk_Dst", t(16));
    r.vars.set("cGrDk_ONo", t(17));
    r.vars.set("cGrDk_Dat", t(18));
    r.cursor = ved;
    // Without the contract the layout name is empty, yet the variables and the cursor are ready
    // for the other papers.
    r.lIzbor = contract;
    r.cRep = contract ? "report\\GrDogov" : std::string();
    // The declaration is never previewed at once when the output is a document, even with Check5
    // on.
    return f.Check5 && r.nEx_Wd != Output::Document;
}

void runPensionCertificate(frame::ZFormc& z, ReportRun& r, int option)
{
    // The registered function works on a run structure of its own, so subject, choice, layout and
    // cursor are handed in and taken back afterwards. Of the output kind it learns only whether it
    // is a document.
    if (const PensionCertificate& p = pensionCertificate(); p.run) {
        report::PensionRun run{r.nEx_Wd == Output::Document, r.cSubject, r.lIzbor, r.cRep, r.cursor};
        p.run(z, run, option);
        r.cSubject = std::move(run.cSubject);
        r.lIzbor = run.lIzbor;
        r.cRep = std::move(run.cRep);
        r.cursor = std::move(run.cursor);
        return;
    }
    r.cSubject = "Удастоверение за пенсиониране (УП-2)";
    // Nothing is registered: the choice is switched off and the user gets a message, while layout
    // and cursor stay as they were.
    r.lIzbor = false;
    z.prompter().message("Удостоверение пенсиониране: операцията още не е включена в тази версия на програмата. "
                         "Нищо не е променено.",
                         frame::Icon::Information);
}

} // namespace kb::reports
