// The Bulbank and Raiffeisen, Postal Bank and Allianz, Piraeus and Citibank dialogs.

#include <QLineEdit>
#include <QPushButton>

#include "frame/iban.h"
#include "frame/prompter.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bbank.h"
#include "payments/citi.h"
#include "payments/pb.h"
#include "payments/pir.h"
#include "payments/ui/bank_dialogs.h"
#include "personnel/checks.h"
#include "platform/text.h"

namespace kb::payments::ui {

namespace {

using Kind = BoxSpec::Kind;

// Gives the date the dialogs open on. z.oOb may be null, and then the machine's date is taken.
Date todayOf(const frame::ZFormc& z)
{
    return z.oOb ? z.oOb->now().date : Date::today();
}

// Writes a fixed number of decimals, so 1.5 with 2 becomes "1.50". snprintf keeps to the 32 bytes
// and cuts what does not fit.
std::string num(double v, int decimals)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Leaving the box shows what Iban_97 finds; the value stays.
void warnOnIban(BankForm& f, const std::string& key)
{
    // The connection outlives this call, so it keeps the form's pointer and its own copy of key;
    // the callers pass literals, and the string made from one is gone when the call ends.
    BankForm* d = &f;
    QLineEdit* box = f.line(key);
    // editingFinished comes on Enter or when the box loses focus, not at each key, so a half-typed
    // account brings no message. d is also the context object, so Qt drops the connection when the
    // form is destroyed.
    QObject::connect(box, &QLineEdit::editingFinished, d, [d, key] {
        if (!text::trim(d->text(key)).empty())
            frame::Iban_97(d->text(key), &d->context().prompter());
    });
}

} // namespace

// One dialog for two banks. The name of the settings file decides which: bbBankOf turns it into
// the bank, and that sets the title, the loading and the run. No rule here switches the button; a
// bad account or EGN only brings a message, and runBBank tells through keepOpen whether the dialog
// ends.
std::unique_ptr<BankForm> makeFrmBBank(frame::ZFormc& z, frame::FolderChooser& chooser, std::string_view settingsFile,
                                       QWidget* parent)
{
    // A blank name stands for Opis_BB.MEM. Another name is trimmed before bbBankOf, the loader and
    // the run get it, so all three work with the same text.
    const std::string memFile = text::trim(settingsFile).empty() ? std::string("Opis_BB.MEM")
                                                                  : std::string(text::trim(settingsFile));
    const BbBank bank = bbBankOf(memFile);
    const Date today = todayOf(z);
    const BbSettings s = loadBbSettings(z.firmFolder, memFile, bank, today);
    // The position is the code: onMake sends index + 1, so 1 is salaries, 2 the advance, 3
    // salaries without loans and 4 loans without salaries. The last two are offered only when
    // bbLoanKinds says so; as they stand at the end, 1 and 2 keep their meaning either way.
    std::vector<std::string> kinds = {"трудовите възнаграждения", "аванс"};
    if (bbLoanKinds(z.firmFolder)) {
        kinds.push_back("заплати без кредити");
        kinds.push_back("кредити без заплати");
    }
    // The month names come from oOb. Without it the list stays empty, and the fill of cMonth below
    // has to be skipped.
    std::vector<std::string> months;
    if (z.oOb)
        months.assign(z.oOb->Mesec.begin(), z.oOb->Mesec.end());
    const std::string letter = "Данни за писмото";
    const std::string file = "Данни за файла";
    // BB_OsnPl and BB_OsnPlD share a label but are separate texts of 35 and 70 characters, and
    // BB_SkaMP is a second account beside BB_Ska. The order of the entries in BB_Mem, cKind and
    // cMonth is part of the data, since onMake reads them by index.
    auto f = std::make_unique<BankForm>(
        z, chooser, "Предаване на данни за проводи в " + bbBankName(bank), "frmBBank",
        std::vector<BoxSpec>{
            {"dLetter", "Дата на писмото:", Kind::Date, 0, false, {}, {}, letter},
            {"BB_dDog", "Дата договор:", Kind::Date, 0, false, {}, {}, letter},
            {"BB_BIme", "До Банка:", Kind::Text, 60, false, {}, {}, letter},
            {"BB_BGrad", "Град банка:", Kind::Text, 30, false, {}, {}, letter},
            {"BB_BAdr", "Адрес:", Kind::Text, 60, false, {}, {}, letter},
            {"BB_Spes", "Спесимени:", Kind::Text, 200, false,
             "Спесимените по сметката се изброяват със запатя помежду им", {}, letter},
            {"BB_UpL", "Предал:", Kind::Text, 60, false, "Наименование на упълномощеното лице", {}, letter},
            {"BB_EGN", "", Kind::Number, 10, false, "ЕГН на лицето предоставящо файла в банката", {}, letter},
            {"BB_BrPis", "Брой писма:", Kind::Number, 1, false, {}, {}, letter},
            {"BB_Taxa", "Такса превод:", Kind::Amount, 5, false, {}, {}, letter},
            {"BB_SkaMP", "Сметка Мас.Пл:", Kind::Text, 22, true, "специална целева сметка за масово плащане", {},
             letter},
            {"BB_Mem", "", Kind::Choice, 0, false,
             "Маркира се вида на носителя, на който ще бъде записан файла ", {"USB", "CD", "Дискета"}, letter},
            {"BB_Paper", "Хартия", Kind::Check, 0, false, {}, {}, letter},
            {"BB_Ska", "Сметка:", Kind::Text, 22, true, {}, {}, file},
            {"BB_Val", "Валута:", Kind::Text, 3, true, {}, {}, file},
            {"BB_Kon", "Константа:", Kind::Text, 7, false, {}, {}, file},
            {"BB_Ref", "Референция:", Kind::Text, 12, false, {}, {}, file},
            {"BB_OsnPl", "Основание за плащане:", Kind::Text, 35, false, {}, {}, file},
            {"BB_OsnPlD", "Основание за плащане:", Kind::Text, 70, false, {}, {}, file},
            {"dPay", "Дата плащане:", Kind::Date, 0, false, {}, {}, file},
            {"dEnd", "Крайна дата:", Kind::Date, 0, false, {}, {}, file},
            {"cKind", "Изплащане на:", Kind::Choice, 0, false, {}, kinds, file},
            {"cMonth", "За месец:", Kind::Choice, 0, false, {}, months, file},
            {"nYear", "Година:", Kind::Number, 4, false, {}, {}, file},
            {"BB_File", "Име на файла:", Kind::Text, 100, false, {}, {}, file},
            {"BB_Dir", "Път към файла:", Kind::Folder, 255, false, {}, {}, file},
        },
        true, parent);
    f->makeButton()->setText(QString::fromUtf8("Направи файл"));
    f->setDate("dLetter", today);
    f->setDate("BB_dDog", s.dDog);
    f->setText("BB_BIme", s.BIme);
    f->setText("BB_BGrad", s.BGrad);
    f->setText("BB_BAdr", s.BAdr);
    f->setText("BB_Spes", s.Spes);
    f->setText("BB_UpL", s.UpL);
    // Shown without padding; onMake fills it up to 10 characters again.
    f->setText("BB_EGN", std::string(text::trim(s.EGN)));
    f->setText("BB_BrPis", std::to_string(s.BrPis));
    f->setText("BB_Taxa", num(s.Taxa, 2));
    f->setText("BB_SkaMP", s.SkaMP);
    // Mem counts from 1: 2 is CD, 3 a diskette, and any other value shows as USB. onMake goes back
    // by adding 1 to the index, so "Дискета", at index 2, is passed on as 3.
    f->setText("BB_Mem", s.Mem == 2 ? "CD" : s.Mem == 3 ? "Дискета" : "USB");
    f->setChecked("BB_Paper", s.Paper);
    f->setText("BB_Ska", s.Ska);
    f->setText("BB_Val", s.Val);
    f->setText("BB_Kon", s.Kon);
    f->setText("BB_Ref", s.Ref);
    f->setText("BB_OsnPl", s.OsnPl);
    f->setText("BB_OsnPlD", s.OsnPlD);
    f->setDate("dPay", today);
    f->setDate("dEnd", today);
    // Months count from 1 and the list from 0, so March, month 3, picks entry 2. The test keeps an
    // empty list from being read out of bounds.
    if (!months.empty())
        f->setText("cMonth", months[static_cast<std::size_t>(today.month() - 1)]);
    f->setText("nYear", std::to_string(today.year()));
    f->setText("BB_File", s.File);
    f->setText("BB_Dir", s.Dir);
    warnOnIban(*f, "BB_Ska");
    warnOnIban(*f, "BB_SkaMP");
    BankForm* d = f.get();
    // The EGN is checked when its box is left. A blank one is allowed; a wrong one brings a
    // message but stays in the box.
    QObject::connect(f->line("BB_EGN"), &QLineEdit::editingFinished, d, [d] {
        const std::string egn(text::trim(d->text("BB_EGN")));
        if (!egn.empty() && !personnel::ValEgn(egn))
            d->context().prompter().message("Невалидно ЕГН на лицето, предоставящо файла в банката!",
                                            frame::Icon::Information, frame::TitleAttention);
    });
    // bank and memFile are captured by value, because the handler runs after this function's
    // locals are gone. The run thus gets the same file name the settings were loaded by.
    f->onMake = [bank, memFile](BankForm& d) {
        BbSettings v;
        v.dDog = d.date("BB_dDog");
        v.BIme = d.text("BB_BIme");
        v.BGrad = d.text("BB_BGrad");
        v.BAdr = d.text("BB_BAdr");
        v.Spes = d.text("BB_Spes");
        v.UpL = d.text("BB_UpL");
        // The fixed-width fields are filled up with blanks: EGN to 10, both accounts to 22 and Ref
        // to 12. An empty EGN becomes ten blanks.
        v.EGN = text::padRight(d.text("BB_EGN"), 10);
        v.BrPis = static_cast<int>(d.number("BB_BrPis"));
        v.Taxa = d.amount("BB_Taxa");
        v.SkaMP = text::padRight(d.text("BB_SkaMP"), 22);
        v.Mem = d.choiceIndex("BB_Mem") + 1;
        v.Paper = d.checked("BB_Paper");
        v.Ska = text::padRight(d.text("BB_Ska"), 22);
        v.Val = d.text("BB_Val");
        v.Kon = d.text("BB_Kon");
        v.Ref = text::padRight(d.text("BB_Ref"), 12);
        v.OsnPl = d.text("BB_OsnPl");
        v.OsnPlD = d.text("BB_OsnPlD");
        v.File = d.text("BB_File");
        v.Dir = d.text("BB_Dir");
        // These values belong to a single run. Their boxes are not filled from the loaded
        // settings, so they travel beside v in a struct of their own.
        BbInputs in;
        in.letter = d.date("dLetter");
        in.payment = d.date("dPay");
        in.end = d.date("dEnd");
        in.kind = d.choiceIndex("cKind") + 1;
        // The number and the name come from the same box and so agree: index 0 gives month 1 and
        // the first name.
        in.month = d.choiceIndex("cMonth") + 1;
        in.monthName = d.text("cMonth");
        in.year = static_cast<int>(d.number("nYear"));
        return !runBBank(d.context(), bank, memFile, v, in, d.MakeStrSel()).keepOpen;
    };
    return f;
}

// Serves two banks, told apart by the settings file, and has two shapes set by oOb's Iban flag:
// the payer's bank and account are text boxes in the IBAN shape and number boxes otherwise. The
// shape is fixed when the dialog is made.
std::unique_ptr<BankForm> makeFrmPB(frame::ZFormc& z, frame::FolderChooser& chooser, std::string_view settingsFile,
                                    QWidget* parent)
{
    // A blank name falls back to OPIS_PB.MEM; pbIsPostal, the loader and the run then share the
    // one name.
    const std::string memFile = text::trim(settingsFile).empty() ? std::string("OPIS_PB.MEM")
                                                                  : std::string(text::trim(settingsFile));
    const bool postal = pbIsPostal(memFile);
    const PbSettings s = loadPbSettings(z.firmFolder, memFile, z.oOb ? z.oOb->FirmNm : std::string());
    // oOb is tested first, so a missing one counts as no IBAN and gives the number boxes.
    const bool iban = z.oOb && z.oOb->Iban;
    const std::string payer = "Данни за инициатора на плащането";
    const std::string records = "Данни за информационните записи";
    // The keys are the same in both shapes, so the fill and onMake need no second branch: PB_SkaPl
    // takes 22 characters as an IBAN or 10 as a plain number. PB_PlSys and PB_Mem are read by
    // index, so their entries must keep their order.
    auto f = std::make_unique<BankForm>(
        z, chooser, "Предаване на данни за преводи в " + pbBankName(postal), "frmPB",
        std::vector<BoxSpec>{
            {"PB_OpMPl", "Опис на масово плащане:", Kind::Text, 3, false, {}, {}, payer},
            {"PB_VidMPl", "Вид на масово плащане:", Kind::Text, 2, false, {}, {}, payer},
            {"PB_ObsBnk", iban ? "BIC на наредителя:" : "BIC инициатор:", iban ? Kind::Text : Kind::Number, 8, iban,
             {}, {}, payer},
            {"PB_Firma", iban ? "Име на наредителя:" : "Име на инициатора:", Kind::Text, 35, false, {}, {}, payer},
            {"PB_SkaPl", iban ? "IBAN на наредителя:" : "Сметка инициатор:", iban ? Kind::Text : Kind::Number,
             iban ? 22 : 10, iban, {}, {}, payer},
            {"PB_VidVal", "Вид валута:", Kind::Text, 3, false, {}, {}, payer},
            {"dComp", "Дата на съставяне:", Kind::Date, 0, false, {}, {}, payer},
            {"PB_OsnPl", "Основание за плащане:", Kind::Text, 70, false, {}, {}, records},
            {"PB_VidPl", "Такси:", Kind::Number, 3, false, {}, {}, records},
            {"PB_PlSys", "Платежна система:", Kind::Choice, 0, false, {}, {"БИСЕРА", "РИНГС", ""}, records},
            {"dExec", "Дата на изпълнение:", Kind::Date, 0, false, {}, {}, records},
            {"PB_Inf", "Име на информационния файл:", Kind::Text, 100, false, {}, {}, records},
            {"PB_Path", "Път  към файла:", Kind::Folder, 255, false, {}, {}, records},
            {"PB_Mem", "", Kind::Choice, 0, false, {}, {"USB", "CD", "Дискета"}, records},
        },
        true, parent);
    f->makeButton()->setText(QString::fromUtf8("Направи файл"));
    f->setText("PB_OpMPl", s.OpMPl);
    f->setText("PB_VidMPl", s.VidMPl);
    f->setText("PB_ObsBnk", s.ObsBnk);
    f->setText("PB_Firma", s.Firma);
    f->setText("PB_SkaPl", s.SkaPl);
    f->setText("PB_VidVal", s.VidVal);
    f->setDate("dComp", todayOf(z));
    f->setText("PB_OsnPl", s.OsnPl);
    f->setText("PB_VidPl", s.VidPl);
    // PlSys counts from 1, so a value of 2 reads PbSystems[1]. It has to lie between 1 and the
    // size of that table, and the name found must be an entry of the box for onMake to get the
    // same number back.
    f->setText("PB_PlSys", std::string(PbSystems[s.PlSys - 1]));
    // Starts empty, while dComp opens on today's date; allowEmptyDate below lets it stay empty.
    f->setText("dExec", "");
    f->setText("PB_Inf", s.Inf);
    f->setText("PB_Path", s.Path);
    f->setText("PB_Mem", s.Mem == 2 ? "CD" : s.Mem == 3 ? "Дискета" : "USB");
    // A plain account number is no IBAN and could not pass such a check, so it is set only in the
    // IBAN shape.
    if (iban)
        f->holdBadIban("PB_SkaPl");
    f->allowEmptyDate("dExec"); // the bank executes on its own date
    f->onMake = [postal, memFile](BankForm& d) {
        PbSettings v;
        v.OpMPl = d.text("PB_OpMPl");
        v.VidMPl = d.text("PB_VidMPl");
        // The bank's code is filled up to 8 characters; SkaPl goes on unpadded in either shape.
        v.ObsBnk = text::padRight(d.text("PB_ObsBnk"), 8);
        v.Firma = d.text("PB_Firma");
        v.SkaPl = d.text("PB_SkaPl");
        v.VidVal = d.text("PB_VidVal");
        v.OsnPl = d.text("PB_OsnPl");
        v.VidPl = d.text("PB_VidPl");
        // Reverses the fill above: the first system gives 1 and the blank entry, the third, gives
        // 3.
        v.PlSys = d.choiceIndex("PB_PlSys") + 1;
        v.Inf = d.text("PB_Inf");
        v.Path = d.text("PB_Path");
        v.Mem = d.choiceIndex("PB_Mem") + 1;
        // By position, the date of composing first and the date of execution second. Both are
        // dates, so the compiler would not notice a swap.
        const PbInputs in{d.date("dComp"), d.date("dExec")};
        runPb(d.context(), postal, memFile, v, in, d.MakeStrSel());
        return true; // every run ends the dialog
    };
    return f;
}

// The target is one text box with path and name together, not a folder box with a name beside it.
// The account is checked only when its box is left, and a run closes the dialog without looking at
// a result.
std::unique_ptr<BankForm> makeFrmPir(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const PirSettings s = loadPirSettings(z.firmFolder);
    auto f = std::make_unique<BankForm>(z, chooser, "Масово плащане на заплати в Банка Пиреос", "frmPir",
                                        std::vector<BoxSpec>{
                                            {"Pir_Dog", "Договор номер:", Kind::Text, 4},
                                            {"Pir_Ska", "Сметка наредител:", Kind::Text, 22, true},
                                            {"Pir_Val", "Валута :", Kind::Text, 3},
                                            {"Pir_File", "Път и име на файла:", Kind::Text, 255},
                                            {"dDate", "Вальор/Дата:", Kind::Date},
                                            {"cOpis", "Кратко описание:", Kind::Text, 16},
                                        },
                                        false, parent);
    f->setText("Pir_Dog", s.Dog);
    f->setText("Pir_Ska", s.Ska);
    f->setText("Pir_Val", s.Val);
    f->setText("Pir_File", s.File);
    f->setDate("dDate", todayOf(z));
    // Only a proposal: the run takes what the box holds, so the user can change it.
    f->setText("cOpis", pirDescription(z));
    warnOnIban(*f, "Pir_Ska");
    f->onMake = [](BankForm& d) {
        // By position: contract, account, currency, file, none of them padded here.
        const PirSettings v{d.text("Pir_Dog"), d.text("Pir_Ska"), d.text("Pir_Val"), d.text("Pir_File")};
        runPir(d.context(), v, d.date("dDate"), d.text("cOpis"));
        return true;
    };
    return f;
}

// The loader also gets the firm's name, which is empty when z has no oOb. Two things watch the
// account: rule looks at its length for the button, and Iban_97 checks the number itself.
std::unique_ptr<BankForm> makeFrmBCiti(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const CitiSettings s = loadCitiSettings(z.firmFolder, z.oOb ? z.oOb->FirmNm : std::string());
    auto f = std::make_unique<BankForm>(z, chooser, "Масово плащане Сити Банк", "frmBCiti",
                                        std::vector<BoxSpec>{
                                            {"CT_Frm", "Име на фирмата:", Kind::Text, 35},
                                            {"CT_Ska", "Сметка наредител:", Kind::Text, 22, true},
                                            {"CT_Info", "Основание:", Kind::Text, 35},
                                            {"CT_Funds", "Произход средства:", Kind::Text, 35},
                                            {"dDate", "Дата:", Kind::Date},
                                            {"CT_Dir", "Път  към файла:", Kind::Folder, 255},
                                            {"CT_File", "Име на файла:", Kind::Text, 100},
                                        },
                                        true, parent);
    f->makeButton()->setText(QString::fromUtf8("Направи файла:"));
    f->setText("CT_Frm", s.Frm);
    f->setText("CT_Ska", s.Ska);
    f->setText("CT_Info", s.Info);
    f->setText("CT_Funds", s.Funds);
    f->setDate("dDate", todayOf(z));
    f->setText("CT_Dir", s.Dir);
    f->setText("CT_File", s.File);
    BankForm* d = f.get();
    // The button is on only when the firm's name and the file name are not blank and the account
    // is 22 wide after trimming. The date and the other texts do not count.
    auto rule = [d] {
        d->makeButton()->setEnabled(!text::trim(d->text("CT_Frm")).empty() &&
                                    text::width(text::trim(d->text("CT_Ska"))) == 22 &&
                                    !text::trim(d->text("CT_File")).empty());
    };
    // Sets the opening state, so it has to come after the boxes are filled.
    rule();
    // CT_Ska is not in the list because its own handler below calls rule and then checks the
    // account as well.
    for (const char* key : {"dDate", "CT_Info", "CT_Frm", "CT_Funds", "CT_File", "CT_Dir"})
        f->onChange(key, rule);
    // rule comes first, so the button is already set when Iban_97 shows a message. The answer of
    // Iban_97 is not used; the button goes by the length alone.
    f->onChange("CT_Ska", [d, rule] {
        rule();
        if (text::width(text::trim(d->text("CT_Ska"))) == 22)
            frame::Iban_97(d->text("CT_Ska"), &d->context().prompter());
    });
    f->onMake = [](BankForm& d) {
        // The order is that of CitiSettings and not of the boxes: Info stands before the account,
        // and Funds comes last. These are all texts, so a mix-up would compile and put values in
        // the wrong fields.
        const CitiSettings v{d.text("CT_Frm"), d.text("CT_Info"), text::padRight(d.text("CT_Ska"), 22),
                             d.text("CT_Dir"), d.text("CT_File"), d.text("CT_Funds")};
        // MakeStrSel() goes with the true flag given to the form above; keepOpen is turned round
        // because the form closes on true.
        return !runCiti(d.context(), v, d.date("dDate"), d.MakeStrSel()).keepOpen;
    };
    return f;
}

} // namespace kb::payments::ui
