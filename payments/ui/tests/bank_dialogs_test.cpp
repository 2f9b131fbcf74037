// The bank dialogs on the demo firm.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QValidator>

#include "frame/iban.h"
#include "frame/zpbl.h"
#include "payments/mass_payment.h"
#include "payments/ui/bank_dialogs.h"
#include "payments/ui/tests/demo_firm.h"
#include "report/list_preview.h"
#include "tests/support/recording_folder_chooser.h"

namespace kb::payments::ui {
namespace {

using test::Demo;

// Follows one dialog from a refused account to the written file, then opens a second one on the
// same firm. The steps build on each other: the last checks need the settings that the run has
// stored.
TEST(FrmDsk, TheAccountGatesTheFileWhichTheDemoFirmGets)
{
    Demo d;
    auto& z = d.s.z;
    std::filesystem::create_directories(z.firmFolder / "Banki");
    std::size_t listed = 0;
    // The previewer is a shared hook. This one shows nothing, only notes the number of rows, and
    // holds a reference to a local variable, which is why it is reset before the test ends.
    report::setListPreviewer([&](frame::ZFormc&, const report::ListReport&, const report::RowSource& rows) {
        listed = rows.size();
        return true;
    });
    kb::test::RecordingFolderChooser chooser;
    const auto form = makeFrmDsk(z, chooser);
    BankForm& dlg = *form;
    // Setting the text from code does not count as leaving the box, so the check of the account is
    // called by hand after each new value.
    auto accountLeft = [&] { dlg.boxLeft("PB_SkaPl"); };
    EXPECT_FALSE(dlg.makeButton()->isEnabled()) << "no employer account yet";

    // The two accounts differ only in their check digits: 81 fails the IBAN check, 80 passes it.
    dlg.line("PB_SkaPl")->setText("BG81BNBG96611020345678");
    accountLeft();
    EXPECT_FALSE(dlg.makeButton()->isEnabled());
    EXPECT_EQ(d.s.prompter.last().text, frame::MsgIbanWrong);
    dlg.line("PB_SkaPl")->setText("BG80BNBG96611020345678");
    accountLeft();
    EXPECT_TRUE(dlg.makeButton()->isEnabled());

    // Cancelling the folder chooser changes nothing.
    dlg.folderButton()->click();
    // The chooser was given no folder to return, which stands for a cancel. The one recorded call
    // proves that it was opened, and the path below that its empty answer was not taken over.
    ASSERT_EQ(chooser.calls().size(), 1u);
    EXPECT_EQ(chooser.calls()[0].title, FolderChooserTitle);
    EXPECT_EQ(dlg.line("PB_Path")->text().toStdString(), "Banki");

    dlg.resize(520, 260);
    dlg.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "payments" / "frm_dsk.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(png.string())));

    dlg.makeButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::exists(z.firmFolder / "Banki" / ("MASPL_" + z.oOb->StrModi("#Z") + ".TXT")));
    EXPECT_EQ(listed, 1u) << "the demo firm pays one person through DSK";
    report::setListPreviewer({});

    // The next opening shows what was used.
    const auto again = makeFrmDsk(z, chooser);
    // A fresh dialog can know the account only from the stored settings. The button is on at once,
    // without the box being left.
    EXPECT_EQ(again->text("PB_SkaPl"), "BG80BNBG96611020345678");
    EXPECT_TRUE(again->makeButton()->isEnabled());
}

// Each block opens its own dialog and shows what moves its button: leaving a box, a change of text
// or a tick. The dialogs share one firm, so whatever one of them stores or creates is there for
// the next.
TEST(BankDialogs, EachMakeFileRule)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;

    // First Investment Bank: the account box decides when it is left; no
    // banking date keeps the button off.
    const auto fib = makeFrmFIBank(z, chooser);
    EXPECT_FALSE(fib->makeButton()->isEnabled());
    fib->setText("FI_SkaPl", "BG80BNBG96611020345678");
    fib->boxLeft("FI_SkaPl");
    EXPECT_TRUE(fib->makeButton()->isEnabled());
    // The date acts on the change itself, with no boxLeft() as for the account above.
    fib->setText("dDate", "");
    EXPECT_FALSE(fib->makeButton()->isEnabled());
    EXPECT_EQ(fib->text("nMP"), "0");

    // ING: the text form needs only a date; the message form a valid account.
    const auto ing = makeFrmING(z, chooser);
    EXPECT_FALSE(ing->makeButton()->isEnabled());
    // The tick switches the rule: the account is no longer needed, so its box is disabled. Taking
    // the tick away brings the account back into the rule, hence the value filled in below.
    ing->setChecked("ING_Txt", true);
    EXPECT_TRUE(ing->makeButton()->isEnabled());
    EXPECT_FALSE(ing->box("ING_SkaR")->isEnabled());
    ing->setChecked("ING_Txt", false);
    ing->setText("ING_SkaR", "BG80BNBG96611020345678");
    EXPECT_TRUE(ing->makeButton()->isEnabled());
    EXPECT_EQ(ing->makeButton()->text().toStdString(), "Направи файла");

    // Municipal Bank: a refused account keeps the focus; the button stays on.
    const auto ob = makeFrmObank(z, chooser);
    EXPECT_TRUE(ob->makeButton()->isEnabled());
    ob->setText("OB_Ska", "BG81BNBG96611020345678");
    d.s.prompter.clear();
    ob->boxLeft("OB_Ska");
    EXPECT_EQ(d.s.prompter.last().text, frame::MsgIbanWrong);
    EXPECT_EQ(ob->choice("cOsn")->count(), 2);
    // rfind with position 0 is a test for the beginning only; the month that follows is left out
    // of the comparison.
    EXPECT_EQ(ob->choice("cOsn")->itemText(1).toStdString().rfind("Аванс за месец ", 0), 0u);

    // UBB: a date, a 22-character account and a file name.
    const auto obb = makeFrmObb(z, chooser);
    EXPECT_FALSE(obb->makeButton()->isEnabled());
    obb->setText("OBB_SkaR", "BG80BNBG96611020345678");
    EXPECT_TRUE(obb->makeButton()->isEnabled());
    EXPECT_TRUE(std::filesystem::is_directory(z.firmFolder / "Banki")) << "the folder is made at opening";

    // Every bank of the table opens; the unknown ones say they are not built.
    for (const char* cls : {"frmDsk", "frmFIBank", "frmObank", "frmObb", "frmING", "frmBioHim", "frmCkb"})
        EXPECT_TRUE(makeBankDialog(cls, z, chooser)) << cls;
    // A class name outside the table gives a null pointer, so callers have to test the result
    // before they use it.
    EXPECT_FALSE(makeBankDialog("frmNone", z, chooser));
}

// Takes the picker through its states: closed, open without ticks, ticked, kept after No and
// closed after Yes. MakeStrSel() is empty both when the picker is closed and when it is open with
// nothing ticked.
TEST(BankDialogs, ThePickerTicksSubtreesAndAsksBeforeClosing)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    const auto bio = makeFrmBioHim(z, chooser);
    ASSERT_TRUE(bio->hasPicker());
    EXPECT_EQ(bio->MakeStrSel(), "");
    const int narrow = bio->width();
    bio->togglePicker();
    EXPECT_EQ(bio->pickerButton()->text().toStdString(), "<<");
    EXPECT_TRUE(bio->pickerTree()->isEnabled());
    EXPECT_GT(bio->width(), narrow);
    EXPECT_EQ(bio->MakeStrSel(), "") << "opened without ticks";

    // A unit's tick goes to everything under it.
    QTreeWidgetItem* unit = bio->pickerTree()->topLevelItem(0);
    // Stops here on an empty tree, since the next line would use a null item.
    ASSERT_NE(unit, nullptr);
    unit->setCheckState(0, Qt::Checked);
    const std::string all = bio->MakeStrSel();
    EXPECT_FALSE(all.empty());
    // The selection is a plain run of pieces of 17 characters without separators, so three pieces
    // would give 51. A remainder would mean a piece of another length.
    EXPECT_EQ(all.size() % 17, 0u);

    // "<<" answered No keeps the ticks; Yes closes and forgets them.
    d.s.prompter.script({frame::Answer::No});
    // The answer has to be scripted before this call, because the question is asked inside it.
    bio->togglePicker();
    EXPECT_EQ(d.s.prompter.last().text, AskClosePicker);
    EXPECT_EQ(bio->MakeStrSel(), all);
    d.s.prompter.script({frame::Answer::Yes});
    bio->togglePicker();
    EXPECT_EQ(bio->pickerButton()->text().toStdString(), ">>");
    EXPECT_EQ(bio->MakeStrSel(), "");

    // Opened once more for the picture, now without ticks.
    bio->togglePicker();
    bio->resize(900, 420);
    bio->show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "payments" / "frm_biohim.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(bio->grab().save(QString::fromStdString(png.string())));
}

// Puts an empty and then an impossible date into each date box of the table and expects a message
// that names the box, with the run not started. The one date that may be empty is tried at the
// end.
TEST(BankDialogs, AnEmptyOrImpossibleDateIsRefusedBeforeTheRun)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    struct DateBox {
        const char* dialog;
        const char* key;
        const char* name;
    };
    const DateBox boxes[] = {
        {"frmFIBank", "dDate", "Дата банкиране"}, {"frmObb", "dDate", "Дата"},
        {"frmING", "dDate", "Дата"},              {"frmBioHim", "dDate", "Дата списък"},
        {"frmCkb", "dDate", "Вальор/Дата"},       {"frmBBank", "dLetter", "Дата на писмото"},
        {"frmBBank", "dEnd", "Крайна дата"},      {"frmBBank", "BB_dDog", "Дата договор"},
        {"frmPB", "dComp", "Дата на съставяне"}, {"frmPir", "dDate", "Вальор/Дата"},
        {"frmBCiti", "dDate", "Дата"},
    };
    for (const DateBox& b : boxes) {
        SCOPED_TRACE(std::string(b.dialog) + " " + b.key);
        // A new dialog for each row: frmBBank comes up three times, and a bad date left in one of
        // its boxes could be reported in place of the next.
        const auto form = makeBankDialog(b.dialog, z, chooser);
        ASSERT_TRUE(form);
        bool ran = false;
        // Takes the place of the real run. The assignment both records the call and returns true,
        // so a date that slipped through would show in ran.
        form->onMake = [&](BankForm&) { return ran = true; };
        form->setText(b.key, "");
        form->make();
        EXPECT_EQ(d.s.prompter.last().text, std::string("Въведете дата в полето „") + b.name + "“ и опитайте пак!");
        // Well formed, but April has 30 days. This is refused with a different message from the
        // empty box, and that message repeats the typed text.
        form->setText(b.key, "31.04.2016");
        form->make();
        EXPECT_EQ(d.s.prompter.last().text,
                  std::string("Невъзможна дата „31.04.2016“ в полето „") + b.name + "“. Поправете я и опитайте пак!");
        EXPECT_FALSE(ran);
        EXPECT_NE(form->result(), QDialog::Accepted);
    }
    // The bank's own execution date may stay empty.
    const auto pb = makeBankDialog("frmPB", z, chooser);
    bool ran = false;
    pb->onMake = [&](BankForm&) { return ran = true; };
    pb->setText("dExec", "");
    pb->make();
    EXPECT_TRUE(ran);
}

// The keys are sent one at a time, as a user types them, into a box cleared first so that no
// stored account is mixed in.
TEST(BankDialogs, SmallLettersInAnAccountBoxBecomeCapitals)
{
    Demo d;
    kb::test::RecordingFolderChooser chooser;
    const auto dsk = makeFrmDsk(d.s.z, chooser);
    dsk->line("PB_SkaPl")->clear();
    QTest::keyClicks(dsk->line("PB_SkaPl"), "bg80bnbg96611020345678");
    EXPECT_EQ(dsk->text("PB_SkaPl"), "BG80BNBG96611020345678");
    QString cyrillic = QString::fromUtf8("bg80ж");
    // validate() takes the text and the cursor position by reference and may change both, so they
    // have to be variables.
    int at = 0;
    EXPECT_EQ(dsk->line("PB_SkaPl")->validator()->validate(cyrillic, at), QValidator::Invalid) << "no Cyrillic";
}

} // namespace
} // namespace kb::payments::ui
