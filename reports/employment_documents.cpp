/*
 * Composes the texts of an employment contract from the dialog's inputs, the employment's record
 * and the firm and pay data reachable through z. The path runs through runContract: contractFacts
 * gathers firm, position, activity and seniority values, contractTexts turns them into paragraphs,
 * and the results go into the run's variables under the names the layout reads. The facts must be
 * gathered first, because contractTexts has no access to z. The helpers only read and return
 * values; the run itself is changed in runContract alone.
 */
#include "reports/employment_documents.h"

#include <cmath>
#include <cstdio>

#include "calendar/zapfnc.h"
#include "frame/kinds.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/obst_sum.h"
#include "personnel/contract_form.h"
#include "personnel/document_forms.h"
#include "platform/number.h"
#include "platform/text.h"
#include "reports/dispatcher.h"
#include "reports/order_documents.h"
#include "reports/payslips.h"
#include "report/slvo.h"

namespace kb::reports {

namespace {

using frame::numericOf;
using frame::trimmedOf;
using personnel::fixedText;

// Separates the clauses inside one document variable, since several numbered points share a single
// text such as cRn.
constexpr const char* CrLf = "\r\n";

// Dialog positions count from 1, so position 1 reads list[0]. Position 0 or one past the end gives
// an empty string instead of reading outside the list.
std::string entryOf(const std::vector<std::string>& list, int i)
{
    return i >= 1 && i <= static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i - 1)] : std::string();
}

std::string joinedName(const data::Record& e)
{
    return trimmedOf(e, "zkName") + " " + trimmedOf(e, "zkTate") + " " + trimmedOf(e, "zkFamil");
}

std::string numberText(double v)
{
    return personnel::fixedText(v, 0, 0);
}

} // namespace

// The scan does not stop at the first match, so with matching rows 2 and 5 it returns row 5. Only
// the row's side is trimmed here, so `egn` must arrive trimmed. The pointer refers into crRtd and
// must not outlive or survive a change of that cursor.
const data::Record* lastNotification(const frame::ZFormc& z, const std::string& egn)
{
    if (!z.oOb)
        return nullptr;
    const data::Record* last = nullptr;
    for (const data::Record& n : z.oOb->crRtd)
        if (trimmedOf(n, "egn") == egn)
            last = &n;
    return last;
}

// Three things must hold for the notification to win: oOb exists, TdDir is not blank and the
// person has a row in crRtd. If one is missing, the employment's own position stays.
std::string positionFromNotice(const frame::ZFormc& z, const data::Record& e, std::string fallback)
{
    const data::Record* n = lastNotification(z, trimmedOf(e, "zpEgn"));
    if (z.oOb && !text::trim(z.oOb->TdDir).empty() && n)
        return numberText(numericOf(*n, "nkp")) + " " + frame::textOf(*n, "dlaj");
    return fallback;
}

// Without oSm or oN, or when no line has a matching kind, all three values stay 0, which
// contractTexts reads as no seniority clause.
SeniorityClass seniorityClass(const frame::ZFormc& z, const data::Record& e)
{
    SeniorityClass s;
    if (!z.oSm || !z.oN)
        return s;
    for (const payroll::Line& l : z.oSm->Akn) {
        // SeekKod counts from 1 and gives 0 or less for an unknown code, hence the k - 1 when Vid
        // is read.
        const int k = z.oN->SeekKod(l.code());
        if (k <= 0)
            continue;
        const std::string vid(text::trim(z.oN->Vid[static_cast<std::size_t>(k - 1)]));
        if (vid != "005" && vid != "006")
            continue;
        s.nNepl = l.number(5);
        s.nSuma = l.amount();
        // Scales a part month up to a full one: 100 earned in 10 of 20 days becomes 100 * 20 / 10
        // = 200. Zero worked days keep the amount as it is and avoid a division by zero.
        const double worked = z.oSm->OtrabDni, month = z.oSm->RabDni;
        if (worked > 0 && worked != month)
            s.nSuma = s.nSuma * month / worked;
        // Kind 006 counts years from zpStag_G, kind 005 from zpSpec_G. A class percent of 12 over
        // 10 years gives 1.2 per year; with no years recorded the firm's PrKlas stands in.
        const double years = numericOf(e, vid == "006" ? "zpStag_G" : "zpSpec_G");
        s.ch1 = years > 0 ? s.nNepl / years : z.oOb ? z.oOb->PrKlas : 0;
        break;
    }
    return s;
}

ContractFacts contractFacts(const frame::ZFormc& z, const data::Record& e)
{
    // Without oOb the firm's texts stay empty and the period keeps its defaults, year 2000 and
    // month 1.
    ContractFacts f;
    if (z.oOb) {
        f.firmName = std::string(text::trim(z.oOb->FirmNm));
        f.bulstat = z.oOb->Bulstat;
        f.boss = z.oOb->Boss;
        f.vidBos = z.oOb->VidBos;
        f.year = z.oOb->CurGod;
        f.month = z.oOb->CurMes;
    }
    f.positionName = trimmedOf(e, "zdIme");
    f.category = trimmedOf(e, "zkIme");
    f.cDlag = positionFromNotice(z, e, frame::textOf(e, "zpDlag") + " " + frame::textOf(e, "zdIme"));
    const data::Record* n = lastNotification(z, trimmedOf(e, "zpEgn"));
    if (z.oOb && !text::trim(z.oOb->NoiDir).empty())
        f.cPern = trimmedOf(e, "zpLnKid") + " " + trimmedOf(e, "zIdIme");
    // The test trims because two empty parts still join into a single blank. The notification
    // therefore fills the activity both when NoiDir is not set and when the employment has none.
    if (text::trim(f.cPern).empty() && n)
        f.cPern = trimmedOf(*n, "nok1") + " " + trimmedOf(*n, "lid");
    f.seniority = seniorityClass(z, e);
    return f;
}

// Each result holds its own part of the contract, and the names do not tell which: cLkart the
// parties, cRn points 1 to 2.3, cRu points 3.1 to 3.3, cZveno the leave, cDlag the termination.
// facts.cDlag is something else, the position that goes into cRn.
ContractTexts contractTexts(const personnel::ContractForm& f, const data::Record& e, const ContractFacts& facts)
{
    using calendar::fPrMod;
    ContractTexts t;
    std::string p = "     Днес " + f.Text1.toText() + "г., в ";
    p += fPrMod("", f.Text2, "", 15);
    p += " на основание " + entryOf(personnel::contractBasisEntries(), f.Combo1) +
         " бе сключен настоящият трудов договор между: " + facts.firmName;
    p += fPrMod(", регистрирано по ф.д.№ ", f.Text4, "");
    p += fPrMod(", по описа на", f.Text5, " съд");
    p += fPrMod(", БУЛСТАТ", facts.bulstat, "", 13);
    p += fPrMod(", представлявано от", facts.boss, "", 40);
    p += fPrMod(",ЕГН", f.Text7, "");
    p += fPrMod(", в качеството на ", facts.vidBos, "", 25);
    p += " наричан за по-кратко РАБОТОДАТЕЛ и " + joinedName(e) + " ЕГН " + trimmedOf(e, "zpEgn");
    const std::string address = trimmedOf(e, "zkNasm") + " " + frame::textOf(e, "zkAdres");
    p += fPrMod(", постоянен адрес", address, "", 45);
    p += fPrMod(", лична карта №", frame::textOf(e, "zkLKart"), "", 9);
    const Date card = dateOf(e, "zkLKData");
    p += fPrMod(", издадена на", card.toText(), "г.", 10);
    p += fPrMod(", от МВР гр.", frame::textOf(e, "zkLKRpu"), "", 25);
    p += fPrMod(", с образование", text::toLower(frame::textOf(e, "zcIme")), "", 20);
    p += fPrMod(", диплом №", frame::textOf(e, "zkDipNom"), "");
    p += fPrMod(", специалност", frame::textOf(e, "zkSpec"), "");
    p += fPrMod(", свидетелство/сертификат №", frame::textOf(e, "zkSertif"), "");
    p += fPrMod(", втора специалност", frame::textOf(e, "zkSpec2"), "");
    // The lead-in words are appended separately from the values, so they are written only if at
    // least one of years, months and days is filled in.
    if (!text::trim(f.Text11).empty() || !text::trim(f.Text12).empty() || !text::trim(f.Text13).empty()) {
        p += ", трудов стаж по специалността ";
        p += fPrMod("", f.Text11, "год.");
        p += fPrMod("", f.Text12, "мес.");
        p += fPrMod("", f.Text13, "дни");
    }
    p += ", общ трудов стаж ";
    p += fPrMod("", fixedText(numericOf(e, "zpStag_G"), 2, 0), "год.");
    p += fPrMod("", numberText(numericOf(e, "zpStag_M")), "мес.");
    p += fPrMod("", numberText(numericOf(e, "zpStag_D")), "дни");
    p += fPrMod(" научна степен", frame::textOf(e, "zkNStep"), "");
    p += " наричан за по-кратко РАБОТНИК/СЛУЖИТЕЛ.";
    t.cLkart = p;

    std::string rn = "1. РАБОТОДАТЕЛЯТ възлага, а РАБОТНИКЪТ приема да изпълнява длъжността " + facts.positionName +
                     ", категория персонал " + facts.category + ", с шифър по НКП " + facts.cDlag +
                     " и икономическа дейност " + facts.cPern + ".";
    rn += CrLf;
    rn += "РАБОТНИКЪТ/СЛУЖИТЕЛЯТ ще изпълнява длъжността съобразно изискванията на длъжностната характеристика, с "
          "която предварително се е запознал и притежава екземпляр от нея.";
    rn += CrLf;
    rn += "2. Условия за изпълнение на трудовите задължения:";
    rn += CrLf;
    rn += "2.1. За място на работа се определя " + f.Text3 + ".";
    rn += CrLf;
    rn += "2.2. Работното време се определя на " + entryOf(personnel::contractWorkingTimes(), f.Combo3);
    // Daily hours follow only working times 1 to 3; another choice prints its name alone.
    if (f.Combo3 >= 1 && f.Combo3 <= 3)
        rn += " работно време " + fixedText(numericOf(e, "zpRabVrem"), 2, 0) + " часа";
    rn += ".";
    rn += CrLf;
    rn += "2.3. Трудовият договор се сключва за " + entryOf(personnel::contractTerms(), f.Combo2);
    // Only terms 2 to 5 carry an end date, taken from zpDataNap.
    if (f.Combo2 >= 2 && f.Combo2 <= 5)
        rn += " до " + dateOf(e, "zpDataNap").toText() + "г.";
    rn += ".";
    t.cRn = rn;

    const double salary = numericOf(e, "zpOsnZap");
    // The salary appears in figures with two decimals and again through Slvo, which gets the
    // firm's year and month because the currency depends on the period.
    std::string ru = "3.1. Размерът на основното месечно трудово възнаграждение се определя на " +
                     fixedText(salary, 0, 2) + " - " + report::Slvo(salary, facts.year, facts.month);
    ru += CrLf;
    ru += "3.2. Допълнителни трудови възнаграждения:";
    if (facts.seniority.ch1 > 0) {
        ru += CrLf;
        ru += "За продължителна работа - " + fixedText(facts.seniority.ch1, 5, 2) + "% за всяка година трудов стаж";
    }
    if (!text::trim(f.Edit1).empty()) {
        ru += CrLf;
        ru += f.Edit1;
    }
    ru += CrLf;
    ru += fPrMod("3.3. Възнагражденията се изплащат ", f.Text15, "", 30);
    t.cRu = ru;

    std::string z = "РАБОТНИКЪТ/СЛУЖИТЕЛЯТ има право на следните отпуски:";
    z += CrLf;
    z += "4.1. Основен/удължен платен годишен отпуск по чл. 155 КТ за срок от " + fixedText(f.Text8, 3, 0) +
         " работни дни.";
    // Point 4.1 is written even for zero days, while 4.2 appears only when additional leave was
    // entered.
    if (f.Text9 > 0) {
        z += CrLf;
        z += "4.2. Допълнителен платен годишен отпуск по чл. 156 КТ за срок от " + fixedText(f.Text9, 3, 0) +
             " работни дни.";
    }
    t.cZveno = z;
    t.cDlag = "5. Договорът се прекратява при условията, предвидени в КТ, както и с връчването на писмено "
              "предизвестие, отправено до насрещната страна, със срок от " +
              entryOf(personnel::contractNotices(), f.Combo4) + " и е еднакъв за двете страни.";
    if (!text::trim(f.Edit2).empty())
        t.cPerU = std::string("6. Други уславия:") + CrLf + f.Edit2;
    return t;
}

// The subject is set even when the run stops early. Without a cursor or a confirmed dialog the
// variables, cursor and layout name stay untouched.
void runContract(frame::ZFormc& z, ReportRun& r, const personnel::ContractForm& f)
{
    r.cSubject = "Трудов договор";
    auto ved = employmentCursor(z);
    if (!ved || !f.lRet)
        return;
    // Points into *ved, which the local shared pointer keeps alive until r.cursor takes its share
    // below.
    const data::Record* e = &(*ved)[0];
    const ContractFacts facts = contractFacts(z, *e);
    const ContractTexts t = contractTexts(f, *e, facts);
    r.vars.set("dDataDec", f.Text1);
    r.vars.set("cBanka", f.Text6.toText());
    r.vars.set("cLkart", t.cLkart);
    r.vars.set("cRn", t.cRn);
    r.vars.set("cRu", t.cRu);
    // This variable carries the leave clauses here, not the unit name kept in r.scope.cZveno.
    r.vars.set("cZveno", t.cZveno);
    r.vars.set("cDlag", t.cDlag);
    r.vars.set("cPern", facts.cPern);
    r.vars.set("cPerU", t.cPerU);
    r.vars.set("ch1", facts.seniority.ch1);
    r.vars.set("nSuma", facts.seniority.nSuma);
    r.cursor = ved;
    r.cRep = "report\\TrDogov";
}

} // namespace kb::reports
