/*
 * Checks that F1, the toolbar button and the dialogs' own buttons open the help page that belongs
 * to their help number. SetUp writes a table of numbers and pages, builds the links over it and
 * installs them with a recording shell, so an opened address is only noted. The installed links
 * are shared by the whole process: dialogs look at them when they are built, and TearDown has to
 * take them out again. A number of 0 has its own row and serves whatever has no number.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/pages.h"
#include "benefits/ui/frm_bol_dialog.h"
#include "declarations/ui/frm_ng2005.h"
#include "desk.h"
#include "frame/ui/frm_percent.h"
#include "frame/ui/frm_upgr.h"
#include "frame/zpbl.h"
#include "monthcycle/help.h"
#include "monthcycle/ui/frm_inst.h"
#include "monthcycle/ui/help_run.h"
#include "payments/ui/bank_dialogs.h"
#include "payments/ui/frm_pl_nr.h"
#include "payments/ui/trn_gorva.h"
#include "personnel/ui/frm_tree.h"
#include "personnel/ui/frm_u62.h"
#include "platform/dbf/table.h"
#include "reports/ui/report_dialogs.h"
#include "tests/support/help_button_check.h"
#include "tests/support/recording_folder_chooser.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;

// The main window of an online start: help links installed over the
// recording Shell, F1 bound, the toolbar's help button on.
class OnlineDesk : public Desk {
protected:
    void SetUp() override
    {
        firm = inst.addFirm("Firma1", demoFirm());
        inst.firmList({{"Демо ООД", "Firma1\\"}});
        table = inst.root() / "bin" / "Hlp" / "kbpayroll_HTML.DBF";
        fs::create_directories(table.parent_path());
        dbf::Table t = dbf::Table::create(table, monthcycle::helpTableFields());
        // Each row pairs a help number with a path below the site's address. The rows 40000, 0 and
        // 90100 have names of their own; those of the loop are named after the number, so that a
        // test can work the address out.
        t.append({40000.0, std::string("Help/firm.html")});
        t.append({0.0, std::string("Help/index.html")});
        t.append({90100.0, std::string("Help/inst.html")});
        for (int n : {10100, 20300, 30100, 40100, 40200, 40300, 40400, 40500, 40600, 40700, 40720})
            t.append({double(n), "Help/" + std::to_string(n) + ".html"});
        // Closed before the links are built over the same file.
        t.close();
        links = std::make_unique<monthcycle::HelpLinks>(table, "https://site.example/");
        monthcycle::ui::setOnlineHelp(links.get(), &shell);
        monthcycle::ui::ON_KEY_LABEL_F1(true);
    }
    void TearDown() override
    {
        // The window goes first, while the help it was started with is still in place. Then the
        // key and the links are released, because the links and the shell are members and end with
        // the fixture.
        m_window.reset();
        monthcycle::ui::ON_KEY_LABEL_F1(false);
        monthcycle::ui::setOnlineHelp(nullptr, nullptr);
    }
    bool startOnline()
    {
        // Built by hand because the online help has to be switched on in the options. The table
        // and the links from SetUp must already be in place.
        app::StartOptions options;
        options.startDir = inst.root();
        options.installRoot = inst.root();
        options.onlineHelp = true;
        m_window = std::make_unique<app::MainWindow>(hook, shell, options);
        modal.then(loginAs("Счетоводител", "parola"));
        return m_window->start();
    }
    // With nothing opened it gives an empty text, so a comparison fails cleanly where back() on an
    // empty list would be undefined.
    std::string lastOpened() const { return shell.opened().empty() ? std::string() : shell.opened().back().target; }

    fs::path firm, table;
    std::unique_ptr<monthcycle::HelpLinks> links;
};

TEST_F(OnlineDesk, F1AndTheToolbarOpenThePageOfTheHelpNumber)
{
    ASSERT_TRUE(startOnline());
    ASSERT_NE(window().TBar()->bHlp, nullptr);

    // The firm-data page: 40000 from a control deep inside it.
    window().Pageframe1()->setCurrentIndex(3);
    ASSERT_EQ(window().activePage(), 4);
    QWidget* page = window().firmDataPage()->widget();
    const auto controls = page->findChildren<QWidget*>();
    ASSERT_FALSE(controls.empty());
    QTest::keyClick(controls.back(), Qt::Key_F1);
    EXPECT_EQ(lastOpened(), "https://site.example/Help/firm.html");
    window().TBar()->bHlp->click();
    EXPECT_EQ(lastOpened(), "https://site.example/Help/firm.html");

    // The pay sheet carries no number: 0, the row of 0.
    QTest::keyClick(window().Pageframe1()->widget(1), Qt::Key_F1);
    EXPECT_EQ(lastOpened(), "https://site.example/Help/index.html");

    // A click in the tree makes the toolbar's number 0.
    window().Pageframe1()->setCurrentIndex(3);
    window().Ole1Tree()->Click();
    // The last address is already the page of 0 and would look right even if the click did
    // nothing; only the count shows that it opened something.
    const std::size_t before = shell.opened().size();
    window().TBar()->bHlp->click();
    ASSERT_EQ(shell.opened().size(), before + 1);
    EXPECT_EQ(lastOpened(), "https://site.example/Help/index.html");

    // Offline again: F1 does nothing.
    monthcycle::ui::ON_KEY_LABEL_F1(false);
    QTest::keyClick(controls.back(), Qt::Key_F1);
    EXPECT_EQ(shell.opened().size(), before + 1);
}

TEST_F(OnlineDesk, TheInstallationDialogHasItsHelpButtonOnlyOnline)
{
    RecordingFolderChooser chooser;
    {
        // The inner block ends this dialog before the links are taken out below.
        monthcycle::FrmInst online(inst.root(), hook, chooser);
        ASSERT_NE(online.helpButton(), nullptr);
        online.show();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "frminst_online.png";
        // Saving a picture does not create folders, so they are made first.
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(online.grab().save(QString::fromStdString(shot.string())));
        online.helpButton()->click();
        EXPECT_EQ(lastOpened(), "https://site.example/Help/inst.html");
        QTest::keyClick(online.nameBox(), Qt::Key_F1);
        // The button and the key open the same page, so the count is what proves that both worked.
        EXPECT_EQ(shell.opened().size(), 2u);
        EXPECT_EQ(lastOpened(), "https://site.example/Help/inst.html");
    }
    monthcycle::ui::setOnlineHelp(nullptr, nullptr);
    // A new dialog is needed, as the button is decided when the dialog is built. Here it is
    // missing altogether, while the dialogs of the next test keep theirs hidden.
    monthcycle::FrmInst offline(inst.root(), hook, chooser);
    EXPECT_EQ(offline.helpButton(), nullptr);
}

TEST_F(OnlineDesk, EachDialogOpensTheHelpOfItsNumberAndHidesItsButtonOffline)
{
    ASSERT_TRUE(startOnline());
    RecordingFolderChooser chooser;
    using Open = std::function<std::unique_ptr<QDialog>()>;
    // Returns a function that builds the dialog later. The class and file names are copied into it
    // because they are parameters of this call, which is over by then; the chooser is a local of
    // the test and can be held by reference.
    auto bank = [&](const char* cls, const char* file = "") -> Open {
        return [&, cls, file] { return std::unique_ptr<QDialog>(payments::ui::makeBankDialog(cls, z(), chooser, nullptr, file)); };
    };
    struct Case {
        const char* name;
        int number;
        // A function and not a finished dialog, because each case is built twice: once with the
        // help installed and once without.
        Open open;
    };
    // Dialogs may share a number: the ten bank forms all have 40600. One class may also have two:
    // frmNG2005 has 40400, annual or not, and 40500 when its last argument is true.
    const std::vector<Case> cases{
        {"frmU62", 10100, [&] { return std::make_unique<personnel::ui::frmU62>(z(), [](const personnel::Print62&) {}); }},
        {"FrmBol", 20300, [&] { return std::make_unique<benefits::ui::FrmBolDialog>(z()); }},
        {"frmPeriod", 30100,
         [&] {
             const std::vector<std::string> months(z().oOb->Mesec.begin(), z().oOb->Mesec.end());
             return std::make_unique<reports::ui::PeriodDialog>(z().firmFolder, 36, std::vector<int>{2016}, months,
                                                                prompter);
         }},
        {"frmUpgr", 40100, [&] { return std::make_unique<frame::ui::FrmUpgrDialog>(z()); }},
        {"FrmPercent", 40200, [&] { return std::make_unique<frame::ui::FrmPercent>(z()); }},
        {"frmTree", 40300, [&] { return std::make_unique<personnel::ui::frmTree>(z()); }},
        {"frmNG2005", 40400, [&] { return std::make_unique<declarations::ui::FrmNG2005>(z(), false, false); }},
        {"frmNG2005 annual", 40400, [&] { return std::make_unique<declarations::ui::FrmNG2005>(z(), true, false); }},
        {"frmNG2005 Declaration 6", 40500,
         [&] { return std::make_unique<declarations::ui::FrmNG2005>(z(), false, true); }},
        {"frmDsk", 40600, bank("frmDsk")},
        {"frmObank", 40600, bank("frmObank")},
        {"frmObb", 40600, bank("frmObb")},
        {"frmING", 40600, bank("frmING")},
        {"frmBioHim", 40600, bank("frmBioHim")},
        {"frmCkb", 40600, bank("frmCkb")},
        {"frmPir", 40600, bank("frmPir")},
        {"frmBCiti", 40600, bank("frmBCiti")},
        {"frmBBank", 40600, bank("frmBBank", "Opis_BB.MEM")},
        {"frmPB", 40600, bank("frmPB", "OPIS_PB.MEM")},
        {"frmPlNr", 40700, [&] { return std::make_unique<payments::ui::FrmPlNr>(payments::PlNrPresets{}); }},
        {"TrnGorva", 40720, [&] { return std::make_unique<payments::ui::TrnGorva>(z(), chooser); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> d = c.open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(monthcycle::ui::helpNumberOf(d.get()), c.number);
        QAbstractButton* b = kb::testing::helpButtonOf(*d, c.number);
        ASSERT_NE(b, nullptr);
        // isVisibleTo() tells whether the button would show together with its dialog, so it can be
        // asked before show().
        EXPECT_TRUE(b->isVisibleTo(d.get()));
        d->show();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "help" / (std::string(c.name) + ".png");
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(d->grab().save(QString::fromStdString(shot.string())));
        b->click();
        // The number names the page, so 20300 must open Help/20300.html.
        EXPECT_EQ(lastOpened(), "https://site.example/Help/" + std::to_string(c.number) + ".html");
    }
    // The First Investment Bank dialog has no number: the page of 0.
    std::unique_ptr<QDialog> fib = bank("frmFIBank")();
    // 0 is the answer for a dialog without a number, and the button then opens the row of 0.
    EXPECT_EQ(monthcycle::ui::helpNumberOf(fib.get()), 0);
    static_cast<payments::ui::BankForm&>(*fib).helpButton()->click();
    EXPECT_EQ(lastOpened(), "https://site.example/Help/index.html");

    // From here on the same dialogs are built without help.
    monthcycle::ui::setOnlineHelp(nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> d = c.open();
        QAbstractButton* b = kb::testing::helpButtonOf(*d, c.number);
        // The button must still exist; it is only hidden, so a null here would be a different
        // failure from a visible one.
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->isVisibleTo(d.get()));
    }
}

} // namespace
} // namespace kb::test
