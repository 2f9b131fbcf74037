/*
 * Builds the bank dialogs on the shared BankForm. Each factory here loads its bank's settings from
 * the firm folder, describes the boxes as BoxSpec rows, fills them and sets the checks that belong
 * to them. The box keys hold it together: setText, onChange and the reads in onMake must use the
 * same strings as the rows. onMake turns the boxes back into a settings struct, hands it to the
 * bank's run function and answers true when the dialog is to close. makeBankDialog picks the
 * factory by class name.
 */
#include "payments/ui/bank_dialogs.h"

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "frame/iban.h"
#include "frame/ui/help_button.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payments/bank_files.h"
#include "payments/dsk.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"

namespace kb::payments::ui {

namespace {

using Kind = BoxSpec::Kind;

std::string trimmed(const std::string& s)
{
    return std::string(text::trim(s));
}

// Tests the length only: a Bulgarian IBAN has 22 characters, and its check digits are left to
// ibanFault or Iban_97. Trimming comes first, so an account of 20 characters padded to 22 does not
// pass.
bool is22(const std::string& s)
{
    return text::width(text::trim(s)) == 22;
}

// Takes the date from z.oOb's clock when there is one. z may come without oOb, and then the
// machine's date is used.
Date today(const frame::ZFormc& z)
{
    return z.oOb ? z.oOb->now().date : Date::today();
}

// A folder setting that names a missing folder is made at opening.
void makeFolder(const frame::ZFormc& z, const std::string& folder)
{
    // A blank setting names no folder, so nothing is made for it.
    if (text::trim(folder).empty())
        return;
    // create_directories makes missing parents too and accepts a folder that is already there, so
    // this can run at every opening. A failure is swallowed because the dialog has to open all the
    // same.
    try {
        std::filesystem::create_directories(outputFolder(z, folder));
    } catch (const std::exception&) {
        // The run says so when the file cannot be made there.
    }
}

} // namespace

// The account is the box that counts here: the saved one sets the button's opening state, and
// gateOnIban is then set on the same box. The dialog ends unless runDsk asks to keep it open.
std::unique_ptr<BankForm> makeFrmDsk(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const DskSettings s = loadDskSettings(z.firmFolder);
    // The flag before parent is true in just those dialogs whose run is given MakeStrSel(). It is
    // false here because runDsk does not get it; change the two together.
    auto f = std::make_unique<BankForm>(z, chooser, std::string(DskCaption), "frmDsk",
                                        std::vector<BoxSpec>{
                                            {"PB_VidMPl", "Номер спиък:", Kind::Number, 2},
                                            {"PB_Ctg", "Номер на контрагент:", Kind::Text, 7},
                                            {"PB_SkaPl", "Сметка работодател:", Kind::Text, 22, true},
                                            {"PB_Inf", "Име на файла:", Kind::Text, 100},
                                            {"PB_Path", "Папка за файла:", Kind::Folder, 255},
                                        },
                                        false, parent);
    // Cast to int so that to_string gives bare digits, "5" and not "5.000000" as it would for a
    // double; the box holds 2 characters.
    f->setText("PB_VidMPl", std::to_string(static_cast<int>(s.VidMPl)));
    f->setText("PB_Ctg", s.Ctg);
    f->setText("PB_SkaPl", s.SkaPl);
    f->setText("PB_Inf", s.Inf);
    f->setText("PB_Path", s.Path);
    // A blank saved account opens with the button off, so an account has to be entered first.
    f->makeButton()->setEnabled(!text::trim(s.SkaPl).empty());
    f->gateOnIban("PB_SkaPl");
    f->onMake = [](BankForm& d) {
        DskSettings v;
        v.VidMPl = d.number("PB_VidMPl");
        // Ctg and SkaPl go on at the full width of their boxes: "123" becomes 7 characters, with
        // four blanks behind it. The file name and the folder are passed as the box gives them.
        v.Ctg = text::padRight(d.text("PB_Ctg"), 7);
        v.SkaPl = text::padRight(d.text("PB_SkaPl"), 22);
        v.Inf = d.text("PB_Inf");
        v.Path = d.text("PB_Path");
        // The run reports keepOpen and the form wants the opposite, true for done, hence the
        // negation.
        return !runDsk(d.context(), v).keepOpen;
    };
    return f;
}

// The button hangs on two boxes, the account and the banking date, so the handler of the date has
// to look at the account too.
std::unique_ptr<BankForm> makeFrmFIBank(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const FibSettings s = loadFibSettings(z.firmFolder);
    auto f = std::make_unique<BankForm>(
        z, chooser, "Предаване на данни за Първа Инвестиционна Банка ", "frmFIBank",
        std::vector<BoxSpec>{
            {"FI_Path", "Папка за файла:", Kind::Folder, 255},
            {"FI_SkaPl", "Сметка работодател:", Kind::Text, 22, true},
            {"FI_Inf", "Основание:", Kind::Text, 35},
            {"dDate", "Дата банкиране:", Kind::Date},
            {"nMP", "Номер МП за дата:", Kind::Number, 2, false,
             "Въвежда се пораден номер започващ от 0, ако за деня се подава повече от 1 масово плащане"},
        },
        true, parent);
    // No help number: its help button opens the help table's first page.
    f->setProperty(frame::ui::HelpProperty, 0);
    f->helpButton()->setToolTip(QStringLiteral("Помощ"));
    f->setText("FI_Path", s.Path);
    f->setText("FI_SkaPl", s.SkaPl);
    f->setText("FI_Inf", s.Inf);
    f->setDate("dDate", today(z));
    // The first mass payment of a day has number 0; the user raises it for a further one on the
    // same date.
    f->setText("nMP", "0");
    f->makeButton()->setEnabled(text::width(s.SkaPl) == 22);
    f->gateOnIban("FI_SkaPl");
    // No file without a banking date.
    BankForm* d = f.get();
    // An emptied date turns the button off at once, but a date filled in again turns it on only
    // when the account passes as well. ibanFault returns the fault as text and is not given the
    // prompter, so a change of date does not bring up the account message.
    f->onChange("dDate", [d] {
        if (d->date("dDate").isEmpty())
            d->makeButton()->setEnabled(false);
        else if (is22(d->text("FI_SkaPl")) && frame::ibanFault(d->text("FI_SkaPl")).empty())
            d->makeButton()->setEnabled(true);
    });
    f->onMake = [](BankForm& d) {
        // Filled by position, so the order must follow the members of FibSettings. The date, the
        // payment number and the selection are not settings and go to runFib on their own.
        const FibSettings v{d.text("FI_Path"), d.text("FI_SkaPl"), d.text("FI_Inf")};
        runFib(d.context(), v, d.date("dDate"), static_cast<int>(d.number("nMP")), d.MakeStrSel());
        return false; // open for another run; "Отказ" closes it
    };
    return f;
}

// The same two reasons fill two boxes, one for the payments and one for the control record, but
// only cOsn decides between salary and advance. The account is left to holdBadIban, and this
// function sets no button rule of its own.
std::unique_ptr<BankForm> makeFrmObank(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const ObSettings s = loadObSettings(z.firmFolder);
    // onMake takes entry 1 as the advance, so the order is fixed and a new reason can only go
    // behind these two.
    const std::vector<std::string> reasons = {periodText(z, "Заплата за месец ", false, "г."),
                                              periodText(z, "Аванс за месец ", true, "г.")};
    const std::string control = "Данни за контролен запис";
    // BoxSpec rows are filled by position, so a row that needs a late field, such as the choices
    // or the group, writes {} for the ones before it. The two pairs of reason and explanation
    // boxes have the same labels and differ by key: those ending in K stand in the control group.
    auto f = std::make_unique<BankForm>(z, chooser, "Предаване на данни за Общинска Банка АД", "frmObank",
                                        std::vector<BoxSpec>{
                                            {"OB_Val", "Валута:", Kind::Text, 3},
                                            {"OB_Ska", "Сметка нар.", Kind::Text, 22, true},
                                            {"OB_File", "Име на файла:", Kind::Text, 100},
                                            {"OB_Path", "Папка:", Kind::Folder, 255},
                                            {"cOsn", "Основание:", Kind::Choice, 35, false, {}, reasons},
                                            {"cPoyasn", "Пояснения:", Kind::Text, 35},
                                            {"cOsnK", "Основание:", Kind::Choice, 35, false, {}, reasons, control},
                                            {"cPoyasnK", "Пояснения:", Kind::Text, 35, false, {}, {}, control},
                                        },
                                        false, parent);
    f->setText("OB_Val", s.Val);
    f->setText("OB_Ska", s.Ska);
    f->setText("OB_File", s.File);
    f->setText("OB_Path", s.Path);
    f->holdBadIban("OB_Ska");
    f->onMake = [](BankForm& d) {
        const ObSettings v{d.text("OB_Val"), text::padRight(d.text("OB_Ska"), 22), d.text("OB_File"), d.text("OB_Path")};
        ObInputs in;
        in.reason = d.text("cOsn");
        in.explanation = d.text("cPoyasn");
        // Index 0 is the salary text and 1 the advance text, so the second entry gives true. The
        // choice in cOsnK is passed as text only.
        in.advance = d.choiceIndex("cOsn") == 1;
        in.controlReason = d.text("cOsnK");
        in.controlExplanation = d.text("cPoyasnK");
        return !runOb(d.context(), v, in).keepOpen;
    };
    return f;
}

namespace {

// The common boxes of the UBB and ING dialogs, in the group "Общи данни".
std::vector<BoxSpec> accountBoxes(const std::string& prefix, bool textForm)
{
    const std::string group = "Общи данни";
    // The prefix keeps the keys of the two banks apart: "OBB_" gives OBB_SkaR and "ING_" gives
    // ING_SkaR. dDate has no prefix, and both dialogs read it under that name.
    std::vector<BoxSpec> b = {
        {prefix + "SkaR", "Сметка наредител:", Kind::Text, 22, true, {}, {}, group},
        {prefix + "Osn", "Основание:", Kind::Text, 70, false, {}, {}, group},
        {prefix + "Dir", "Път  към файла:", Kind::Folder, 255, false, {}, {}, group},
        {prefix + "File", "Име на файла:", Kind::Text, 100, false, {}, {}, group},
        {"dDate", "Дата:", Kind::Date, 0, false, {}, {}, group},
    };
    // Only a dialog made with textForm has this box, so only its rules may read the Txt key.
    if (textForm)
        b.push_back({prefix + "Txt", "Текстов файл", Kind::Check, 0, false, {}, {}, group});
    return b;
}

} // namespace

// Makes the saved folder before the form is built, then lets the date, the account and the file
// name decide on the button.
std::unique_ptr<BankForm> makeFrmObb(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const ObbSettings s = loadObbSettings(z.firmFolder);
    makeFolder(z, s.Dir);
    auto f = std::make_unique<BankForm>(z, chooser, "Обединена българска банка", "frmObb", accountBoxes("OBB_", false),
                                        false, parent);
    f->makeButton()->setText(QString::fromUtf8("Направи файла"));
    f->setText("OBB_SkaR", s.SkaR);
    f->setText("OBB_Osn", s.Osn);
    f->setText("OBB_Dir", s.Dir);
    f->setText("OBB_File", s.File);
    f->setDate("dDate", today(z));
    // The handlers run after this function has returned, so they hold a pointer to the form itself
    // and not the local f, which is gone by then.
    BankForm* d = f.get();
    // All three must hold: a date, an account 22 wide and a file name that is not blank.
    auto rule = [d] {
        d->makeButton()->setEnabled(!d->date("dDate").isEmpty() && text::width(d->text("OBB_SkaR")) == 22 &&
                                    !trimmed(d->text("OBB_File")).empty());
    };
    // Called by hand to set the opening state, and only after the boxes are filled, because it
    // reads them.
    rule();
    f->onChange("dDate", rule);
    f->onChange("OBB_Dir", rule);
    // Iban_97 is given the prompter and may show a message, so it is asked only once the account
    // is 22 wide and not for each half-typed number. Its answer goes straight to the button.
    f->onChange("OBB_SkaR", [d] {
        if (is22(d->text("OBB_SkaR")))
            d->makeButton()->setEnabled(frame::Iban_97(d->text("OBB_SkaR"), &d->context().prompter()));
    });
    f->onMake = [](BankForm& d) {
        const ObbSettings v{d.text("OBB_SkaR"), d.text("OBB_Osn"), d.text("OBB_Dir"), d.text("OBB_File")};
        runObb(d.context(), v, d.date("dDate"));
        return true; // every run ends the dialog
    };
    return f;
}

// Works in two forms, switched by the ING_Txt check box. For a text file only the date is needed
// and the account box is disabled; otherwise the date, the file name and a correct account are all
// required.
std::unique_ptr<BankForm> makeFrmING(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const IngSettings s = loadIngSettings(z.firmFolder);
    makeFolder(z, s.Dir);
    auto f = std::make_unique<BankForm>(z, chooser, "ING Банк", "frmING", accountBoxes("ING_", true), false, parent);
    f->makeButton()->setText(QString::fromUtf8("Направи файла"));
    f->setText("ING_SkaR", s.SkaR);
    f->setText("ING_Osn", s.Osn);
    f->setText("ING_Dir", s.Dir);
    f->setText("ING_File", s.File);
    f->setChecked("ING_Txt", s.Txt);
    f->setDate("dDate", today(z));
    BankForm* d = f.get();
    auto rule = [d] {
        const bool text = d->checked("ING_Txt");
        d->box("ING_SkaR")->setEnabled(!text);
        const bool dated = !d->date("dDate").isEmpty();
        if (text) {
            d->makeButton()->setEnabled(dated);
            return;
        }
        const std::string account = d->text("ING_SkaR");
        // The order of the tests matters: && stops at the first false, so Iban_97, which may show
        // a message, is reached only when the date, the file name and the length are in order.
        d->makeButton()->setEnabled(dated && !trimmed(d->text("ING_File")).empty() && is22(account) &&
                                    frame::Iban_97(account, &d->context().prompter()));
    };
    rule();
    // One rule serves these boxes, because ticking ING_Txt changes what is required of the others.
    for (const char* key : {"dDate", "ING_SkaR", "ING_Dir", "ING_Txt"})
        f->onChange(key, rule);
    f->onMake = [](BankForm& d) {
        // The account is passed in the text form too; it is then whatever the disabled box still
        // holds.
        const IngSettings v{d.text("ING_SkaR"), d.text("ING_Osn"), d.text("ING_Dir"), d.text("ING_File"),
                            d.checked("ING_Txt")};
        runIng(d.context(), v, d.date("dDate"));
        return true;
    };
    return f;
}

std::unique_ptr<BankForm> makeFrmBioHim(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    // A firm folder without the settings file gets the Banki folder. Once the file exists nothing
    // is made here, even if the saved path names some other folder.
    if (!std::filesystem::exists(z.firmFolder / std::string(BioSettingsFile)))
        makeFolder(z, "Banki");
    const BioSettings s = loadBioSettings(z.firmFolder);
    auto f = std::make_unique<BankForm>(z, chooser, "Предаване на данни за БИОХИМ", "frmBioHim",
                                        std::vector<BoxSpec>{
                                            {"Bio_Ska", "Банкава сметка:", Kind::Text, 22, true},
                                            {"Bio_File", "Име на файла:", Kind::Text, 100},
                                            {"Bio_Path", "Път  към файла:", Kind::Folder, 255},
                                            {"cVid", "Вид плащане:", Kind::Choice, 0, false, {}, {"Заплата", "Аванс"}},
                                            {"dDate", "Дата списък:", Kind::Date},
                                        },
                                        true, parent);
    f->setText("Bio_Ska", s.Ska);
    f->setText("Bio_File", s.File);
    f->setText("Bio_Path", s.Path);
    f->setDate("dDate", today(z));
    BankForm* d = f.get();
    // Looks at the folder, the length of the account and the file name; the date has no part in
    // it.
    auto rule = [d] {
        d->makeButton()->setEnabled(!trimmed(d->text("Bio_Path")).empty() && is22(d->text("Bio_Ska")) &&
                                    !trimmed(d->text("Bio_File")).empty());
    };
    rule();
    f->onChange("Bio_File", rule);
    f->onChange("Bio_Path", rule);
    // A shorter account ends the test before Iban_97 is asked, so typing brings no message. rule
    // decides on the button once the account has passed.
    f->onChange("Bio_Ska", [d, rule] {
        if (is22(d->text("Bio_Ska")) && frame::Iban_97(d->text("Bio_Ska"), &d->context().prompter()))
            rule();
    });
    f->onMake = [](BankForm& d) {
        const BioSettings v{text::padRight(d.text("Bio_Ska"), 22), d.text("Bio_File"), d.text("Bio_Path")};
        // cVid lists the salary first and the advance second, so index 1 means the advance.
        return !runBio(d.context(), v, d.choiceIndex("cVid") == 1, d.MakeStrSel()).keepOpen;
    };
    return f;
}

std::unique_ptr<BankForm> makeFrmCkb(frame::ZFormc& z, frame::FolderChooser& chooser, QWidget* parent)
{
    const CkbSettings s = loadCkbSettings(z.firmFolder);
    // rfind at position 0 returning 0 is a starts-with test, exact in case and with a backslash:
    // "Banki\ckb.txt" makes the folder, "C:\Banki\ckb.txt" does not.
    if (!text::trim(s.Inf).empty() && s.Inf.rfind("Banki\\", 0) == 0)
        makeFolder(z, "Banki");
    auto f = std::make_unique<BankForm>(
        z, chooser, "Дискета за масово плащане към Централна Кооперативна Банка", "frmCkb",
        std::vector<BoxSpec>{
            {"CKB_Bic", "BIC на наредителя:", Kind::Text, 8, true},
            {"CKB_Ska", "Сметка наредител:", Kind::Text, 22, true},
            {"CKB_Inf", "Файл за занасяне:", Kind::Text, 255},
            {"CKB_Inf_O", "Файл за банкиране:", Kind::Text, 255},
            {"dDate", "Вальор/Дата:", Kind::Date},
            {"cOsn", "Основание:", Kind::Text, 57},
        },
        false, parent);
    f->setText("CKB_Bic", s.Bic);
    f->setText("CKB_Ska", s.Ska);
    f->setText("CKB_Inf", s.Inf);
    f->setText("CKB_Inf_O", s.InfO);
    f->setDate("dDate", today(z));
    // Without oSm the salary text is proposed. This fills the box only; the run gets whatever
    // stands in cOsn when the file is made.
    const bool advance = z.oSm && z.oSm->SprAvans;
    f->setText("cOsn", advance ? periodText(z, "Аванс за месец ", false, " г.")
                               : periodText(z, "Заплата за месец ", false, " г."));
    BankForm* d = f.get();
    // Leaving the account box shows what Iban_97 finds; the box may be left.
    d->line("CKB_Ska")->connect(d->line("CKB_Ska"), &QLineEdit::editingFinished, d, [d] {
        if (!trimmed(d->text("CKB_Ska")).empty())
            frame::Iban_97(d->text("CKB_Ska"), &d->context().prompter());
    });
    f->onMake = [](BankForm& d) {
        // The BIC and the account are filled up to 8 and 22 characters; the two file names go on
        // unpadded.
        const CkbSettings v{text::padRight(d.text("CKB_Bic"), 8), text::padRight(d.text("CKB_Ska"), 22),
                            d.text("CKB_Inf"), d.text("CKB_Inf_O")};
        runCkb(d.context(), v, d.date("dDate"), d.text("cOsn"));
        return true;
    };
    return f;
}

// Names are compared exactly, case included. The settings file matters only to frmBBank and frmPB,
// which each serve two banks; it is the last argument here but comes before parent in those two
// factories. The caller owns the dialog and must test for null, which an unknown name gives.
std::unique_ptr<BankForm> makeBankDialog(std::string_view dialogClass, frame::ZFormc& z, frame::FolderChooser& chooser,
                                         QWidget* parent, std::string_view settingsFile)
{
    if (dialogClass == "frmBBank")
        return makeFrmBBank(z, chooser, settingsFile, parent);
    if (dialogClass == "frmPB")
        return makeFrmPB(z, chooser, settingsFile, parent);
    if (dialogClass == "frmPir")
        return makeFrmPir(z, chooser, parent);
    if (dialogClass == "frmBCiti")
        return makeFrmBCiti(z, chooser, parent);
    if (dialogClass == "frmDsk")
        return makeFrmDsk(z, chooser, parent);
    if (dialogClass == "frmFIBank")
        return makeFrmFIBank(z, chooser, parent);
    if (dialogClass == "frmObank")
        return makeFrmObank(z, chooser, parent);
    if (dialogClass == "frmObb")
        return makeFrmObb(z, chooser, parent);
    if (dialogClass == "frmING")
        return makeFrmING(z, chooser, parent);
    if (dialogClass == "frmBioHim")
        return makeFrmBioHim(z, chooser, parent);
    if (dialogClass == "frmCkb")
        return makeFrmCkb(z, chooser, parent);
    return nullptr;
}

} // namespace kb::payments::ui
