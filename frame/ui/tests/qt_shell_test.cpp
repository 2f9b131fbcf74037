/*
 * Checks which paths and addresses the shell passes on to the desktop and which it refuses. The
 * fixture registers a catcher as Qt's handler for three schemes, so nothing really opens and the
 * addresses can be compared in order of arrival.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "frame/ui/qt_shell.h"

namespace fs = std::filesystem;

namespace kb::frame {
namespace {

// Takes the place of the desktop for the schemes it is registered for.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Must be a slot: QDesktopServices calls it by the name "open" given at registration.
    void open(const QUrl& url) { urls << url; }
};

class QtShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so it needs a writable string, and `dir` is
        // set only afterwards.
        std::string tmpl = (fs::temp_directory_path() / "kbshell-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        for (const char* scheme : {"file", "https", "mailto"})
            QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    void TearDown() override
    {
        // Handlers are registered for the whole process and would otherwise outlast this test's
        // catcher.
        for (const char* scheme : {"file", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
        fs::remove_all(dir);
    }

    fs::path dir;
    UrlCatcher catcher;
    QtShell shell;
};

TEST_F(QtShellTest, OpensWhatPassesTheChecks)
{
    // The blank, the Cyrillic letters and above all the '#', which would start a fragment in an
    // unescaped URL, must survive the trip through QUrl.
    const fs::path file = dir / "Фиш 8001010000 #1.pdf";
    std::ofstream(file) << "x";
    EXPECT_TRUE(shell.openPath(file).ok);
    EXPECT_TRUE(shell.openPath(dir).ok);
    EXPECT_TRUE(shell.openUrl("https://example.bg/help?n=40100").ok);
    EXPECT_TRUE(shell.openUrl("mailto:office@example.bg").ok);

    EXPECT_FALSE(shell.openPath(dir / "none.pdf").ok);
    EXPECT_FALSE(shell.openUrl("file:///etc/passwd").ok);
    EXPECT_FALSE(shell.openUrl("javascript:alert(1)").ok);

    // Only the four accepted calls arrived. The file: address was refused although a handler for
    // that scheme is registered.
    ASSERT_EQ(catcher.urls.size(), 4);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), file.string());
    EXPECT_EQ(catcher.urls[1].toLocalFile().toStdString(), dir.string());
    EXPECT_EQ(catcher.urls[2].toString(), QString("https://example.bg/help?n=40100"));
    EXPECT_EQ(catcher.urls[3].toString(), QString("mailto:office@example.bg"));
}

TEST_F(QtShellTest, ADesktopWithoutHandlerIsReported)
{
    // Qt now falls back to the platform's own opener, which is expected to fail where the tests
    // run.
    QDesktopServices::unsetUrlHandler("https");
    const shell::Result r = shell.openUrl("https://example.bg");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Не мога да отворя \"https://example.bg\"!");
}

} // namespace
} // namespace kb::frame

#include "qt_shell_test.moc"
