#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "app/pages.h"
#include "desk.h"
#include "monthcycle/help.h"
#include "monthcycle/ui/frm_inst.h"
#include "monthcycle/ui/help_run.h"
#include "platform/dbf/table.h"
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
        t.append({40000.0, std::string("Help/firm.html")});
        t.append({0.0, std::string("Help/index.html")});
        t.append({90100.0, std::string("Help/inst.html")});
        t.close();
        links = std::make_unique<monthcycle::HelpLinks>(table, "https://site.example/");
        monthcycle::ui::setOnlineHelp(links.get(), &shell);
        monthcycle::ui::ON_KEY_LABEL_F1(true);
    }
    void TearDown() override
    {
        m_window.reset();
        monthcycle::ui::ON_KEY_LABEL_F1(false);
        monthcycle::ui::setOnlineHelp(nullptr, nullptr);
    }
    bool startOnline()
    {
        app::StartOptions options;
        options.startDir = inst.root();
        options.installRoot = inst.root();
        options.onlineHelp = true;
        m_window = std::make_unique<app::MainWindow>(hook, shell, options);
        modal.then(loginAs("Счетоводител", "parola"));
        return m_window->start();
    }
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
        monthcycle::FrmInst online(inst.root(), hook, chooser);
        ASSERT_NE(online.helpButton(), nullptr);
        online.show();
        const fs::path shot = fs::path(KB_BINARY_DIR) / "tests" / "frminst_online.png";
        fs::create_directories(shot.parent_path());
        EXPECT_TRUE(online.grab().save(QString::fromStdString(shot.string())));
        online.helpButton()->click();
        EXPECT_EQ(lastOpened(), "https://site.example/Help/inst.html");
        QTest::keyClick(online.nameBox(), Qt::Key_F1);
        EXPECT_EQ(shell.opened().size(), 2u);
        EXPECT_EQ(lastOpened(), "https://site.example/Help/inst.html");
    }
    monthcycle::ui::setOnlineHelp(nullptr, nullptr);
    monthcycle::FrmInst offline(inst.root(), hook, chooser);
    EXPECT_EQ(offline.helpButton(), nullptr);
}

} // namespace
} // namespace kb::test
