// The bank dialogs on the demo firm.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "frame/iban.h"
#include "payments/ui/frm_dsk.h"
#include "report/list_preview.h"
#include "reports/tests/demo_session.h"
#include "tests/support/recording_folder_chooser.h"
#include "tests/support/temp_dir.h"

namespace kb::payments::ui {
namespace {

struct Demo {
    kb::testing::TempDir root;
    reports::test::DemoSession s;
    Demo()
    {
        reports::test::makeDemo(root.path() / "inst");
        s.startUp(root.path() / "inst");
    }
};

TEST(FrmDsk, TheAccountGatesTheFileWhichTheDemoFirmGets)
{
    Demo d;
    auto& z = d.s.z;
    std::filesystem::create_directories(z.firmFolder / "Banki");
    std::size_t listed = 0;
    report::setListPreviewer([&](frame::ZFormc&, const report::ListReport&, const report::RowSource& rows) {
        listed = rows.size();
        return true;
    });
    kb::test::RecordingFolderChooser chooser;
    FrmDsk dlg(z, chooser);
    EXPECT_FALSE(dlg.makeButton()->isEnabled()) << "no employer account yet";

    dlg.accountBox()->setText("BG81BNBG96611020345678");
    dlg.accountLeft();
    EXPECT_FALSE(dlg.makeButton()->isEnabled());
    EXPECT_EQ(d.s.prompter.last().text, frame::MsgIbanWrong);
    dlg.accountBox()->setText("BG80BNBG96611020345678");
    dlg.accountLeft();
    EXPECT_TRUE(dlg.makeButton()->isEnabled());

    // Cancelling the folder chooser changes nothing.
    dlg.folderButton()->click();
    ASSERT_EQ(chooser.calls().size(), 1u);
    EXPECT_EQ(chooser.calls()[0].title, FolderChooserTitle);
    EXPECT_EQ(dlg.folderBox()->text().toStdString(), "Banki");

    dlg.resize(520, 260);
    dlg.show();
    const auto png = std::filesystem::path(KB_BINARY_DIR) / "tests" / "payments" / "frm_dsk.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(png.string())));

    dlg.makeButton()->click();
    EXPECT_EQ(dlg.lastRun().outcome, RunOutcome::Written);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::exists(dlg.lastRun().file));
    EXPECT_EQ(listed, 1u) << "the demo firm pays one person through DSK";
    report::setListPreviewer({});

    // The next opening shows what was used.
    FrmDsk again(z, chooser);
    EXPECT_EQ(again.accountBox()->text().toStdString(), "BG80BNBG96611020345678");
    EXPECT_TRUE(again.makeButton()->isEnabled());
}

} // namespace
} // namespace kb::payments::ui
