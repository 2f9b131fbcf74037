// frmPlNr on the demo firm: its presets, the "Край" gate and the choices read back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

#include "declarations/tests/golden.h"
#include "frame/prompter.h"
#include "frame/zpbl.h"
#include "payments/tests/peer_folder.h"
#include "payments/ui/frm_pl_nr.h"
#include "reports/tests/demo_session.h"
#include "tests/support/temp_dir.h"

namespace kb::payments::ui {
namespace {

// Builds one set of presets for both eras: two payer accounts, and a single tax office row that
// also serves the civil contracts. It sets no payerRow, taxRow or civilRow, so a dialog made
// straight from it opens with nothing chosen.
PlNrPresets presetsOf(const frame::ZFormc& z, bool era)
{
    PlNrPresets p;
    p.label = plNrLabel(z);
    p.banki = {{"BG80BNBG96611020345678", "BNBGBGSF", "Банка Едно", "BNBGBGSF", "Център", "ул. Една 1", ""},
               {"BG18RZBB91550123456789", "RZBBBGSF", "Райфайзенбанк", "RZBBBGSF", "", "", ""}};
    p.taxRows = {{"110000", "BG11BNBG96618000195004", "BNBGBGSD", "BNBGBGSD", "ТД НАП Пловдив", "БНБ"}};
    p.civilRows = p.taxRows;
    // One flag drives both the era and the reason texts, so a test cannot mix them unless it
    // overrides a field afterwards.
    p.budgetEra = era;
    p.reasonTexts = era;
    p.today = *Date::fromYmd(2026, 12, 27);
    p.folder = std::string(50, ' ');
    return p;
}

// Works on the dialog alone, without writing any orders: two instances are fed by hand-made
// presets and driven through their widgets.
TEST(FrmPlNr, PresetsAndTheFinishGate)
{
    kb::testing::TempDir root;
    reports::test::DemoSession s;
    reports::test::makeDemo(root.path() / "inst");
    s.startUp(root.path() / "inst");
    const frame::ZFormc& z = s.z;

    // A first use from 2013 on: nothing chosen, "Край" off until the payer is.
    FrmPlNr dlg(presetsOf(z, true));
    // CurMes counts from 1 and Mesec from 0, hence the step back; for month 12 the name is read at
    // index 11.
    EXPECT_TRUE(dlg.label->text().endsWith(QString::fromStdString(
        "те за " + z.oOb->Mesec[static_cast<std::size_t>(z.oOb->CurMes - 1)] + " " + std::to_string(z.oOb->CurGod) +
        "г.")));
    EXPECT_EQ(dlg.property("HelpContextID").toInt(), 40700);
    EXPECT_FALSE(dlg.btnEnd->isEnabled());
    EXPECT_EQ(dlg.cmbBanki->currentIndex(), -1);
    // The presets do hold one tax row, yet the list must be empty and closed while no payer is
    // chosen.
    EXPECT_FALSE(dlg.cmbDT->isEnabled());
    EXPECT_EQ(dlg.cmbDT->count(), 0);
    EXPECT_TRUE(dlg.chkTexts->isChecked());
    EXPECT_FALSE(dlg.chkTexts->isEnabled());
    EXPECT_FALSE(dlg.chkCivil->isHidden());
    // Choosing the second account is all that "Край" waits for; the same row must come back as
    // payerRow 1.
    dlg.cmbBanki->setCurrentIndex(1);
    EXPECT_TRUE(dlg.btnEnd->isEnabled());
    dlg.txtFolder->setText("Banki\\pl#GD#MC.txt");
    dlg.chkDeposit->setChecked(true);

    dlg.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "payments" / "frm_pl_nr.png";
    // Saving a picture does not create folders, so the path has to exist before grab().save().
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(png.string())));

    dlg.btnEnd->click();
    const PlNrChoice c = dlg.choice();
    EXPECT_TRUE(c.lRet);
    EXPECT_EQ(c.payerRow, 1);
    // The marks #GD and #MC must come back as typed; the dialog does not expand them.
    EXPECT_EQ(c.folder, "Banki\\pl#GD#MC.txt");
    EXPECT_TRUE(c.deposit);
    // The date box was never touched, so the choice returns the presets' own day.
    EXPECT_EQ(c.date, *Date::fromYmd(2026, 12, 27));

    // Before 2013 with the saved rows found: "Край" on at once, the civil box hidden; "Отказ" gives lRet false.
    PlNrPresets before = presetsOf(z, false);
    // Row 0 is a real choice here, the first entry of each list.
    before.payerRow = 0;
    before.taxRow = 0;
    before.civilRow = 0;
    before.finishEnabled = true;
    FrmPlNr old(before);
    EXPECT_TRUE(old.btnEnd->isEnabled());
    EXPECT_TRUE(old.cmbDT->isEnabled());
    EXPECT_EQ(old.cmbDT->currentIndex(), 0);
    EXPECT_TRUE(old.chkCivil->isHidden());
    old.btnCancel->click();
    EXPECT_FALSE(old.choice().lRet);
}

// Runs the whole order run on a peer firm folder, with a callback that fills the real dialog in
// place of a user.
TEST(FrmPlNr, TheDemoFirmsOrdersGoIntoTheProductsFolder)
{
    if (!test::havePythonDbf())
        GTEST_SKIP() << "python3-dbf";
    kb::testing::TempDir root;
    reports::test::DemoSession s;
    reports::test::makeDemo(root.path() / "inst");
    s.startUp(root.path() / "inst");
    frame::ZFormc& z = s.z;
    // The relative path leads two levels up from the firm folder; the peer folder below is reached
    // by the same two steps and must stay in line with it.
    z.oOb->Is_Dorsek = "..\\..\\Dorsek\\F1\\";
    const auto peer = z.firmFolder.parent_path().parent_path() / "Dorsek" / "F1";
    ASSERT_TRUE(test::makePeerFolder(peer, "funds"));
    std::ofstream(z.firmFolder / "TeleOBB.MEM") << "TeleFile=\"\"\n";
    // The answer is queued before the run, which would otherwise meet its question with nothing
    // scripted.
    s.prompter.script({frame::Answer::Yes});
    const BudgetRunResult r = runBudgetOrders(z, [](const PlNrPresets& p) {
        FrmPlNr dlg(p);
        dlg.cmbBanki->setCurrentIndex(0);
        dlg.txtFolder->setText("PLNR_#GD#MC.TXT");
        dlg.btnEnd->click();
        return dlg.choice();
    });
    // The later checks read what the run wrote, so the test stops here on failure and shows the
    // last prompt.
    ASSERT_TRUE(r.written) << s.prompter.last().text;
    EXPECT_GT(r.lastOrder, r.firstOrder);
    EXPECT_EQ(s.prompter.last().title, TitleTransferOk);
    const std::string rows = test::readBack(peer / "PNB.DBF", "PNNBR,NOI_POLUCH");
    EXPECT_NE(rows.find("NOI_POLUCH=110000"), std::string::npos) << rows;
    ASSERT_FALSE(r.bankFile.empty());
    const std::string file = declarations::test::readAll(r.bankFile);
    // A result of 0 from rfind at position 0 means that the file begins with this text.
    EXPECT_EQ(file.rfind("IBAN313|", 0), 0u) << file;
}

} // namespace
} // namespace kb::payments::ui
