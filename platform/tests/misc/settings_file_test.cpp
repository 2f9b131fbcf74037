#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/settings_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kb {
namespace {

Date ymd(int y, unsigned m, unsigned d)
{
    return *Date::fromYmd(y, m, d);
}

TEST(SettingsFile, EveryTypeRoundTripsThroughTheDisk)
{
    testing::TempDir dir;
    SettingsFile s;
    s.set("nCurFirm", 2.0);
    s.set("nSuma", -1234.565);
    s.set("nTenth", 0.1);
    s.set("cIme", std::string("Иванов \"ООД\" = C:\\Firma1\\\nред 2\tтаб"));
    s.set("cEmpty", std::string());
    s.set("lPrint", true);
    s.set("lMail", false);
    s.set("dOt", ymd(2010, 12, 31));
    s.set("dDo", Date{});
    s.set("xNone", std::monostate{});
    s.write(dir.path() / "OPIS_PB.MEM");

    const SettingsFile back = SettingsFile::read(dir.path() / "OPIS_PB.MEM");
    EXPECT_EQ(back.entries(), s.entries());
    // keys without regard to case; a value of another type gives the fallback
    EXPECT_EQ(back.number("NCURFIRM"), 2.0);
    EXPECT_EQ(back.text("cime"), std::get<std::string>(*s.get("cIme")));
    EXPECT_EQ(back.date("DOT"), ymd(2010, 12, 31));
    EXPECT_EQ(back.number("cIme", -1), -1);
    EXPECT_EQ(back.text("nCurFirm", "x"), "x");
    EXPECT_FALSE(back.contains("nMissing"));
}

TEST(SettingsFile, TheFileTextIsOneLiteralALine)
{
    SettingsFile s;
    s.set("nCurFirm", 24133.0);
    s.set("cPath", std::string(R"(ARXIVY\TEMP)"));
    s.set("lOn", true);
    s.set("dDate", ymd(2011, 1, 5));
    s.set("NCURFIRM", 3.0); // the same key: replaced in place, first spelling kept
    EXPECT_EQ(s.format(), "nCurFirm=3\ncPath=\"ARXIVY\\\\TEMP\"\nlOn=.T.\ndDate={^2011-01-05}\n");
    EXPECT_TRUE(s.remove("ncurfirm"));
    EXPECT_FALSE(s.remove("ncurfirm"));
    EXPECT_THROW(s.set("a=b", 1.0), std::invalid_argument);
    EXPECT_THROW(s.set(" a", 1.0), std::invalid_argument);
}

TEST(SettingsFile, MalformedLinesAreSkipped)
{
    const SettingsFile s = SettingsFile::parse("\xEF\xBB\xBF"
                                               "nFirst=1\r\n"
                                               "no equals sign\n"
                                               "=5\n"
                                               "cEmptyValue=\n"
                                               "cOpen=\"unterminated\n"
                                               "cEscape=\"a\\qb\"\n"
                                               "cInner=\"a\"b\"\n"
                                               "dBad={^2010-02-30}\n"
                                               "nJunk=12abc\n"
                                               "  nSpaced  =  7  \n"
                                               "nFirst=2\n"
                                               "lLower=.t.");
    ASSERT_EQ(s.entries().size(), 3u);
    EXPECT_EQ(s.number("nFirst"), 2.0); // the last of two wins
    EXPECT_EQ(s.number("nSpaced"), 7.0);
    EXPECT_TRUE(s.logical("lLower"));
}

TEST(SettingsFile, MissingFileIsEmpty)
{
    testing::TempDir dir;
    EXPECT_TRUE(SettingsFile::read(dir.path() / "CURFIRM.MEM").empty());
    EXPECT_TRUE(SettingsFile::read(dir.path() / "no" / "folder" / "X.MEM").empty());
}

// The file-size limit makes the write of the temporary file fail part way,
// as a full disk would, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(SettingsFile, AFailedWriteLeavesTheOldFileAsItWas)
{
    testing::TempDir dir;
    const fs::path file = dir.path() / "CURFIRM.MEM";
    SettingsFile old;
    old.set("nCurFirm", 1.0);
    old.write(file);
    ::chmod(file.c_str(), 0664);
    const std::string before = testing::readFile(file);

    SettingsFile big;
    big.set("cLong", std::string(100000, 'x'));
    {
        FileSizeLimit limit(4096);
        EXPECT_THROW(big.write(file), SettingsError);
    }
    EXPECT_EQ(testing::readFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";

    EXPECT_THROW(big.write(dir.path() / "NoFolder" / "X.MEM"), SettingsError);

    // a successful replace keeps the mode, so the other users of the folder still can write it
    SettingsFile next;
    next.set("nCurFirm", 2.0);
    next.write(file);
    EXPECT_EQ(SettingsFile::read(file).number("nCurFirm"), 2.0);
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

} // namespace
} // namespace kb
