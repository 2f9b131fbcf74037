#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/shell.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kb::shell {
namespace {

// A stand-in for the desktop's handler: it writes each argument it got on a
// line of its log and ends with the given code.
class FakeOpener {
public:
    explicit FakeOpener(int exitCode = 0)
    {
        m_program = m_dir.write("opener", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\nexit "
                                              + std::to_string(exitCode) + "\n");
        ::chmod(m_program.c_str(), 0755);
    }
    std::string program() const { return m_program.string(); }
    std::string log() const { return testing::readFile(m_program.string() + ".log"); }

private:
    testing::TempDir m_dir;
    fs::path m_program;
};

TEST(Shell, OpensAnExistingFileOrFolderByItsAbsolutePath)
{
    testing::TempDir dir;
    const fs::path file = dir.write("Иванов $(x) 'a'.pdf");
    FakeOpener opener;
    EXPECT_TRUE(openPath(file, opener.program()).ok);
    EXPECT_TRUE(openPath(dir.path(), opener.program()).ok);
    EXPECT_EQ(opener.log(), file.string() + "\n" + dir.path().string() + "\n");
}

TEST(Shell, RefusesBeforeRunningAnything)
{
    testing::TempDir dir;
    FakeOpener opener;
    const Result missing = openPath(dir.path() / "none.pdf", opener.program());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.message.find("не съществува"), std::string::npos);

    struct Row { const char* url; bool ok; } rows[] = {
        {"https://example.bg/help?n=40100", true},
        {"HTTP://example.bg", true},
        {"mailto:office@example.bg", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"http://a b", false},
        {"http://a\nb", false},
        {"-h", false},
        {"http://", false},
        {"", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(checkUrl(r.url).ok, r.ok) << r.url;
        EXPECT_EQ(openUrl(r.url, opener.program()).ok, r.ok) << r.url;
    }
    EXPECT_EQ(opener.log(), "https://example.bg/help?n=40100\nHTTP://example.bg\nmailto:office@example.bg\n");
}

TEST(Shell, HandlerFailuresAreReported)
{
    FakeOpener failing(4);
    const Result r = openUrl("https://example.bg", failing.program());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Не мога да отворя \"https://example.bg\"!");

    const Result noHandler = openUrl("https://example.bg", "kb-no-such-opener");
    EXPECT_FALSE(noHandler.ok);
    EXPECT_EQ(noHandler.message, "Програмата \"kb-no-such-opener\" не е намерена!");
}

} // namespace
} // namespace kb::shell
