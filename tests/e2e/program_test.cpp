#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/program.h"
#include "desk.h"
#include "app/z_user.h"
#include "monthcycle/help.h"
#include "monthcycle/online.h"
#include "monthcycle/ui/help_run.h"
#include "platform/dbf/table.h"
#include "platform/settings_file.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace kb::test {
namespace {

namespace fs = std::filesystem;

// Answers the program's own dialogs as a user would: message boxes are read
// and closed, the login gets the demo user.
class User {
public:
    User()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(10);
    }
    std::vector<std::string> messages;
    int logins = 0;

private:
    void look()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || m_busy)
            return;
        m_busy = true;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages.push_back(box->text().toStdString());
            box->accept();
        } else if (dynamic_cast<app::ZUser*>(w)) {
            ++logins;
            loginAs("Счетоводител", "parola")(*w);
        } else {
            ADD_FAILURE() << "an unexpected dialog: " << w->windowTitle().toStdString();
            w->close();
        }
        m_busy = false;
    }
    QTimer m_timer;
    bool m_busy = false;
};

TEST(EndToEnd, TheProgramOpensTheDemoFirmAndLeavesAScreenshot)
{
    Installation demo("e2e_demo");
    demo.addFirm("Firma1", demoFirm());
    demo.firmList({{"Демо ООД", "Firma1\\"}});

    User user;
    app::Program program(app::startOptions(demo.root(), {QStringLiteral("kbpayroll")}));
    ASSERT_TRUE(program.start());
    app::MainWindow& window = program.window();
    EXPECT_EQ(user.logins, 1);
    EXPECT_EQ(window.windowTitle().toStdString(), "Демо ООД   Март'2024     Счетоводител");
    EXPECT_TRUE(window.isVisible());

    // A person chosen in the tree, as the accountant would start the day.
    frame::ui::Ole1& tree = *window.Ole1Tree();
    tree.selectNode(tree.nodes().find("9003030030_21"));
    tree.Click();
    EXPECT_EQ(window.zformc().Egn, "9003030030");
    QApplication::processEvents();

    const QImage shot = window.grab().toImage();
    const fs::path file = fs::path(KB_BINARY_DIR) / "tests" / "e2e" / "main_window.png";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string())));
    EXPECT_EQ(shot.size(), window.size());
    // Something is drawn: more than a handful of colours.
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);

    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.ended());
}

// With the site's address set the start probes the site, shows the news and
// puts the help button on the toolbar; without the help link table it stays
// offline.
TEST(EndToEnd, TheOnlineStartShowsTheNewsAndTheHelpButton)
{
    // The news and the updater live in the folder above the program folder:
    // a folder of this test's own, not the system's temporary folder.
    kb::testing::TempDir common;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(common.path().string()));
    Installation demo("e2e_online");
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
    ASSERT_EQ(demo.root().parent_path(), common.path());
    demo.addFirm("Firma1", demoFirm());
    demo.firmList({{"Демо ООД", "Firma1\\"}});
    kb::testing::HttpTestServer site;
    site.serve("/Exes/Proba_Net.txt", "dupd={^2020-01-01}\n");
    const fs::path news = demo.root() / "work" / "msgs.dbf";
    fs::create_directories(news.parent_path());
    {
        dbf::Table t = dbf::Table::create(news, {dbf::FieldDef::D("date_msg"), dbf::FieldDef::C("txt", 100),
                                                 dbf::FieldDef::L("all"), dbf::FieldDef::L("kambrel")});
        t.append({*Date::fromYmd(2026, 3, 2), std::string("Нова версия"), true, false});
        t.close();
    }
    std::ifstream in(news, std::ios::binary);
    site.serve("/Exes/msgs.dbf", std::string(std::istreambuf_iterator<char>(in), {}));
    SettingsFile online;
    online.set("SiteUrl", site.baseUrl());
    online.write(demo.root() / monthcycle::OnlineSettingsFile);
    const fs::path help = monthcycle::helpTablePath(demo.root() / "bin", "kbpayroll");
    fs::create_directories(help.parent_path());
    dbf::Table::create(help, monthcycle::helpTableFields()).close();

    {
        User user;
        app::Program program(app::startOptions(demo.root(), {QStringLiteral("kbpayroll")}), help);
        ASSERT_TRUE(program.start());
        EXPECT_EQ(user.messages, std::vector<std::string>{"Нова версия"});
        EXPECT_NE(program.window().TBar()->bHlp, nullptr);
        EXPECT_TRUE(monthcycle::ui::onlineHelp());
        EXPECT_TRUE(program.window().close());
    }
    EXPECT_FALSE(monthcycle::ui::onlineHelp());

    User user;
    app::Program program(app::startOptions(demo.root(), {QStringLiteral("kbpayroll")}),
                         demo.root() / "bin" / "Hlp" / "none_HTML.DBF");
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(user.messages.empty()); // offline: no news
    EXPECT_EQ(program.window().TBar()->bHlp, nullptr);
    EXPECT_TRUE(program.window().close());
}

} // namespace
} // namespace kb::test
