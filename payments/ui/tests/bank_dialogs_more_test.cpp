// The Bulbank and Raiffeisen dialog and the Postal Bank and Allianz dialog
// on the demo firm.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

#include "frame/iban.h"
#include "frame/zpbl.h"
#include "payments/citi.h"
#include "payments/ui/bank_dialogs.h"
#include "payments/ui/tests/demo_firm.h"
#include "payroll/obst_sum.h"
#include "platform/text.h"
#include "report/list_preview.h"
#include "tests/support/recording_folder_chooser.h"

namespace kb::payments::ui {
namespace {

using test::Demo;

// The label of a box in its form layout.
std::string labelOf(BankForm& f, const char* key)
{
    for (QFormLayout* form : f.findChildren<QFormLayout*>())
        for (QWidget* w = f.box(key); w; w = w->parentWidget())
            if (QWidget* l = form->labelForField(w))
                if (auto* label = qobject_cast<QLabel*>(l))
                    return label->text().toStdString();
    return {};
}

TEST(FrmBBank, BoxesOfBothBanksAndTheirChecks)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    const auto bb = makeBankDialog("frmBBank", z, chooser, nullptr, "Opis_BB.MEM");
    ASSERT_TRUE(bb);
    BankForm& dlg = *bb;
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Предаване на данни за проводи в Булбанк");
    EXPECT_EQ(dlg.text("BB_File"), "BulB.TXT");
    EXPECT_EQ(dlg.text("BB_Kon"), "BULBANK");
    EXPECT_EQ(dlg.choice("cKind")->count(), 2) << "no ZAPLATA_KREDIT";

    // A personal number that fails its check is told and stays.
    dlg.line("BB_EGN")->setText("1234567891");
    emit dlg.line("BB_EGN")->editingFinished();
    EXPECT_EQ(d.s.prompter.last().text, "Невалидно ЕГН на лицето, предоставящо файла в банката!");
    EXPECT_EQ(dlg.text("BB_EGN"), "1234567891");
    // A bad account is told when the box is left; the value stays.
    d.s.prompter.clear();
    dlg.line("BB_Ska")->setText("BG81BNBG96611020345678");
    emit dlg.line("BB_Ska")->editingFinished();
    EXPECT_EQ(d.s.prompter.last().text, frame::MsgIbanWrong);
    EXPECT_EQ(dlg.text("BB_Ska"), "BG81BNBG96611020345678");

    dlg.resize(900, 620);
    dlg.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "payments" / "frm_bbank.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(png.string())));

    // Raiffeisen by its settings file, with the loan kinds of the marker.
    std::ofstream(z.firmFolder / "ZAPLATA_KREDIT") << "";
    const auto rf = makeBankDialog("frmBBank", z, chooser, nullptr, "Opis_RF.MEM");
    EXPECT_EQ(rf->windowTitle().toStdString(), "Предаване на данни за проводи в Райфайзен БАНК");
    EXPECT_EQ(rf->text("BB_File"), "RaiB.Txt");
    EXPECT_EQ(rf->text("BB_Kon"), "");
    EXPECT_EQ(rf->choice("cKind")->count(), 4);
    std::filesystem::remove(z.firmFolder / "ZAPLATA_KREDIT");
}

TEST(FrmBBank, ARunOnTheDemoFirmSavesTheSettings)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    const auto bb = makeBankDialog("frmBBank", z, chooser, nullptr, "Opis_BB.MEM");
    bb->setText("BB_Ska", "BG80BNBG96611020345678");
    bb->setText("BB_BIme", "Банка");
    bb->makeButton()->click();
    // The demo firm pays nobody through Bulbank.
    EXPECT_EQ(d.s.prompter.last().text, "Няма данни за предаване в Булбанк.");
    EXPECT_EQ(bb->result(), QDialog::Accepted);
    const auto again = makeBankDialog("frmBBank", z, chooser, nullptr, "Opis_BB.MEM");
    EXPECT_EQ(again->text("BB_BIme"), "Банка");
}

// The transfer fee is an amount: the forms accountants type are taken and
// shown with two decimals; anything else is refused with the box's name, the
// box gets its last amount back, and a run with it refused saves nothing.
TEST(FrmBBank, TheTransferFeeTakesTypedAmountsAndRefusesTheRest)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    const auto bb = makeBankDialog("frmBBank", z, chooser, nullptr, "Opis_BB.MEM");
    const std::string stored = bb->text("BB_Taxa");
    QLineEdit* fee = bb->line("BB_Taxa");
    const struct {
        const char* typed;
        const char* shown; // nullptr: refused
    } cases[] = {{"2,50", "2.50"}, {"3.5", "3.50"}, {" 4 ", "4.00"}, {"2,5O", nullptr}, {"1,234", nullptr},
                 {"", "0.00"}};
    std::string last = stored;
    for (const auto& c : cases) {
        d.s.prompter.clear();
        fee->setText(QString::fromUtf8(c.typed));
        bb->boxLeft("BB_Taxa");
        if (c.shown) {
            EXPECT_TRUE(d.s.prompter.shown().empty()) << c.typed;
            last = c.shown;
        } else {
            ASSERT_FALSE(d.s.prompter.shown().empty()) << c.typed;
            EXPECT_NE(d.s.prompter.last().text.find("„Такса превод“"), std::string::npos) << c.typed;
        }
        EXPECT_EQ(bb->text("BB_Taxa"), last) << c.typed;
    }

    // Typed and not left before the run: the run is refused, nothing saved.
    bb->setText("BB_Ska", "BG80BNBG96611020345678");
    fee->setText(QStringLiteral("abc"));
    d.s.prompter.clear();
    bb->makeButton()->click();
    ASSERT_EQ(d.s.prompter.shown().size(), 1u);
    EXPECT_NE(d.s.prompter.last().text.find("„Такса превод“ не приема „abc“"), std::string::npos);
    EXPECT_NE(bb->result(), QDialog::Accepted);
    EXPECT_EQ(makeBankDialog("frmBBank", z, chooser, nullptr, "Opis_BB.MEM")->text("BB_Taxa"), stored);
}

TEST(FrmPB, PayerLabelsFollowTheFirmsAccounts)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    z.oOb->Iban = true;
    const auto pb = makeBankDialog("frmPB", z, chooser, nullptr, "OPIS_PB.MEM");
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->windowTitle().toStdString(), "Предаване на данни за преводи в Българска Пощенска Банка");
    EXPECT_EQ(labelOf(*pb, "PB_SkaPl"), "IBAN на наредителя:");
    EXPECT_EQ(labelOf(*pb, "PB_ObsBnk"), "BIC на наредителя:");
    EXPECT_EQ(pb->line("PB_SkaPl")->maxLength(), 22);
    EXPECT_EQ(pb->text("PB_Firma"), text::left(z.oOb->FirmNm, 26));
    // A refused account is told when the box is left.
    pb->setText("PB_SkaPl", "BG81BNBG96611020345678");
    d.s.prompter.clear();
    pb->boxLeft("PB_SkaPl");
    EXPECT_EQ(d.s.prompter.last().text, frame::MsgIbanWrong);

    z.oOb->Iban = false;
    const auto ab = makeBankDialog("frmPB", z, chooser, nullptr, "Opis_AB.MEM");
    EXPECT_EQ(ab->windowTitle().toStdString(), "Предаване на данни за преводи в ТБ Алианц България АД");
    EXPECT_EQ(labelOf(*ab, "PB_SkaPl"), "Сметка инициатор:");
    EXPECT_EQ(labelOf(*ab, "PB_Firma"), "Име на инициатора:");
    EXPECT_EQ(ab->line("PB_SkaPl")->maxLength(), 10);
    d.s.prompter.clear();
    ab->setText("PB_SkaPl", "1234567890");
    ab->boxLeft("PB_SkaPl");
    EXPECT_TRUE(d.s.prompter.shown().empty()) << "an account without IBAN is not tested";
}

TEST(FrmBCiti, TheMakeFileRuleAndAMissingFolder)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    const auto ct = makeBankDialog("frmBCiti", z, chooser);
    ASSERT_TRUE(ct);
    EXPECT_TRUE(std::filesystem::exists(z.firmFolder / "OPIS_CT.MEM"));
    EXPECT_FALSE(ct->makeButton()->isEnabled()) << "no account yet";
    ct->setText("CT_Ska", "BG81BNBG96611020345678");
    EXPECT_TRUE(ct->makeButton()->isEnabled()) << "the check tells, the button follows the length";
    EXPECT_EQ(d.s.prompter.last().text, frame::MsgIbanWrong);
    ct->setText("CT_Ska", "BG80BNBG96611020345678");
    ct->setText("CT_File", " ");
    EXPECT_FALSE(ct->makeButton()->isEnabled());
    ct->setText("CT_File", "Citi_Zap#GD#MC.txt");
    ct->setText("CT_Frm", "");
    EXPECT_FALSE(ct->makeButton()->isEnabled());
    ct->setText("CT_Frm", "Демо");

    // The firm's default Banki folder is made on the first run; a folder of
    // the user's that is not there keeps the dialog open.
    std::filesystem::remove_all(z.firmFolder / "Banki");
    ct->setText("CT_Dir", "Drugi\\");
    ct->makeButton()->click();
    EXPECT_TRUE(std::filesystem::is_directory(z.firmFolder / "Banki"));
    EXPECT_EQ(d.s.prompter.last().text, CitiNoFolder);
    EXPECT_NE(ct->result(), QDialog::Accepted);
}

TEST(FrmPir, OpensWithTheDescriptionOfTheMonth)
{
    Demo d;
    auto& z = d.s.z;
    kb::test::RecordingFolderChooser chooser;
    const auto pir = makeBankDialog("frmPir", z, chooser);
    ASSERT_TRUE(pir);
    EXPECT_EQ(pir->text("Pir_File"), "Banki\\BANK.TXT");
    EXPECT_EQ(pir->text("cOpis").rfind(z.oSm && z.oSm->SprAvans ? "AVANS " : "ZAPLATI ", 0), 0u);
    EXPECT_TRUE(pir->makeButton()->isEnabled());
}

} // namespace
} // namespace kb::payments::ui
