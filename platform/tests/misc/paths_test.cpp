/*
 * Tests how Windows-style path texts are mapped onto a case-sensitive disk, and how texts from
 * outside data are kept within one folder. The fixture builds a small tree of firm folders in a
 * temporary directory before each test, and the expected paths are written relative to it. The
 * remaining tests cover wildcard search, folder creation and the cleaning of single names.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kb::paths {
namespace {

// An installation as the firms see it: the template firm beside the firm folders.
class PathsTest : public ::testing::Test {
protected:
    // Builds the tree with mixed spellings on purpose. Firma2 is the neighbour that paths bound to
    // Firma1 must not reach, and nap/x is a file that later blocks a folder of that name.
    void SetUp() override
    {
        dir.write("Empty/NewData/iRekwN.dbf");
        dir.write("Firma1/ARXIVY/README");
        dir.write("Firma1/nap/x");
        dir.write("Firma1/ZapWord/x");
        dir.write("Фирма Иванов/Заплати.dbf");
        dir.write("Firma2/secret.dbf");
        firm = dir.path() / "Firma1";
    }

    // Works on the text alone, so it also serves for paths that do not exist.
    std::string rel(const fs::path& p) const { return p.lexically_relative(dir.path()).generic_string(); }

    testing::TempDir dir;
    fs::path firm;
};

TEST_F(PathsTest, ComponentsMatchWithoutRegardToCase)
{
    // Paths start from Firma1, so a leading ".." leads to the tree's root. A missing folder
    // followed by ".." cancels out: NoSuch\..\ZAPWORD still finds ZapWord. The Cyrillic row needs
    // case folding beyond ASCII.
    struct Row { const char* winPath; const char* expected; } rows[] = {
        {R"(..\EMPTY\newdata\IREKWN.DBF)", "Empty/NewData/iRekwN.dbf"},
        {R"(..\Empty\NewData\)", "Empty/NewData"},
        {"../empty/NEWDATA/irekwn.dbf", "Empty/NewData/iRekwN.dbf"},
        {R"(..\фирма ИВАНОВ\заплати.DBF)", "Фирма Иванов/Заплати.dbf"},
        {R"(.\zapword\.\)", "Firma1/ZapWord"},
        {R"(ARXIVY\..\NAP)", "Firma1/nap"},
        // from the first missing component on, the text's own spelling
        {R"(arxivy\Temp\WRU62.DBF)", "Firma1/ARXIVY/Temp/WRU62.DBF"},
        {R"(NoSuch\..\ZAPWORD)", "Firma1/ZapWord"},
        {"", "Firma1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(rel(resolve(firm, r.winPath)), r.expected) << r.winPath;
}

TEST_F(PathsTest, ExactSpellingWinsOverAnotherCase)
{
    dir.write("Firma1/a.dbf");
    dir.write("Firma1/A.DBF");
    EXPECT_EQ(rel(resolve(firm, "a.dbf")), "Firma1/a.dbf");
    EXPECT_EQ(rel(resolve(firm, "A.DBF")), "Firma1/A.DBF");
    // Neither file has this exact spelling; "A" (0x41) sorts before "a" (0x61), so A.DBF is taken.
    EXPECT_EQ(rel(resolve(firm, "A.dbf")), "Firma1/A.DBF"); // first in byte order
}

TEST_F(PathsTest, OutsideDataStaysInsideItsFolder)
{
    fs::create_directory_symlink(dir.path() / "Firma2", firm / "link");
    // The climb is judged step by step, not by where it ends: a\..\..\Firma1\x enters a, returns
    // to the firm folder, then leaves it, and is refused although it comes back. Drive letters are
    // refused with or without a backslash after the colon.
    struct Row { const char* winPath; bool allowed; } rows[] = {
        {"8001010000.pdf", true},
        {R"(ZapWord\8001010000\dogovor.docx)", true},
        {R"(a\..\b)", true},
        {R"(..\Firma2\secret.dbf)", false},
        {R"(a\..\..\Firma1\x)", false},
        {"../..", false},
        {R"(\etc\passwd)", false},
        {"/etc/passwd", false},
        {R"(C:\KAMBREL\Firma1\)", false},
        {R"(c:x)", false},
        {R"(\\server\share\x)", false},
        {R"(link\secret.dbf)", false}, // a symbolic link out of the firm folder
    };
    for (const Row& r : rows) {
        // The allowed targets do not exist, so passing the check does not require the file to be
        // there.
        if (r.allowed) {
            EXPECT_NO_THROW(resolveInside(firm, r.winPath)) << r.winPath;
        } else {
            // Written out instead of EXPECT_THROW because the message is checked as well as the
            // type.
            try {
                resolveInside(firm, r.winPath);
                ADD_FAILURE() << "accepted " << r.winPath;
            } catch (const PathError& e) {
                EXPECT_NE(std::string(e.what()).find("излиза извън папката"), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(PathsTest, DriveAndNetworkPathsAreRefusedEvenForTheSystemsOwnTexts)
{
    EXPECT_THROW(resolve(firm, R"(X:\DATA\KIVRO\KAMBREL\Firma3\)"), PathError);
    EXPECT_THROW(resolve(firm, R"(\\server\kambrel\Firma1\)"), PathError);
    // A path rooted in this system is accepted, and its last component is still matched without
    // regard to case.
    EXPECT_EQ(resolve(firm, dir.path().string() + R"(\FIRMA1)"), firm); // rooted
}

TEST_F(PathsTest, FindFileAndGlob)
{
    EXPECT_EQ(findFile(dir.path() / "Empty" / "NewData", "IREKWN.DBF"), dir.path() / "Empty/NewData/iRekwN.dbf");
    EXPECT_EQ(findFile(firm, "zPerson.dbf"), std::nullopt);

    for (const char* name : {"VL_F001_20101231.ARJ", "vl_f002_20101205.arj", "VL_F001_20101130.ARJ",
                             "VL_F01_201012.ARJ", "VL_F001_20101231.ZIP"})
        dir.write(std::string("Firma1/ARXIVY/") + name);
    const auto found = glob(firm, R"(arxivy\VL_F???_201012*.ARJ)");
    ASSERT_EQ(found.size(), 2u);
    // Indexing relies on glob returning a fixed order, which a directory listing does not promise.
    EXPECT_EQ(found[0].filename(), "VL_F001_20101231.ARJ");
    EXPECT_EQ(found[1].filename(), "vl_f002_20101205.arj");
    EXPECT_TRUE(glob(firm, R"(NoSuch\*.ARJ)").empty());
}

TEST(Paths, Matches)
{
    // The pattern has to cover the whole name: "ab" does not match "abc". In a*b*c each star takes
    // one X of aXbXc, while aXbXd fails on its last letter.
    struct Row { const char* name; const char* pattern; bool match; } rows[] = {
        {"ПЕТРОВ.DBF", "пет*.dbf", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"аяc", "??C", true}, // '?' is one character, not one byte
        {"", "*", true},
        {"aXbXc", "a*b*c", true},
        {"aXbXd", "a*b*c", false},
        {"abc", "ab", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(matches(r.name, r.pattern), r.match) << r.name << " ~ " << r.pattern;
}

TEST_F(PathsTest, MakeFoldersKeepsTheGivenSpelling)
{
    const fs::path made = makeFolders(firm, R"(NAP\Нова\Sub\)");
    // The existing nap keeps its spelling on disk; only the new folders take theirs from the text.
    EXPECT_EQ(rel(made), "Firma1/nap/Нова/Sub");
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_THROW(makeFolders(firm, R"(nap\x\y)"), PathError); // a file stands in the way
    EXPECT_THROW(makeFolders(firm, R"(..\Firma2\y)", Bound::Inside), PathError);
    // The refusal comes before anything is created.
    EXPECT_FALSE(fs::exists(dir.path() / "Firma2/y"));
}

TEST(Paths, SanitizeComponent)
{
    // Separators and forbidden characters are dropped, runs of dots shrink to one, and dots and
    // blanks at the ends go. The result can be empty, as for "..", so a caller has to expect that.
    // Windows device names get an underscore even with an extension, but CONSOLE merely begins
    // like one.
    struct Row { const char* in; const char* out; } rows[] = {
        {"8001010000", "8001010000"},
        {R"(..\..\etc)", "etc"},
        {"../x", "x"},
        {"..", ""},
        {R"(C:\Windows)", "CWindows"},
        {R"(Иванов: "ООД" <1|2>?*)", "Иванов ООД 12"},
        {"a..b.pdf", "a.b.pdf"},
        {"  x.pdf. ", "x.pdf"},
        {"tab\tname\n", "tabname"},
        {"CON", "_CON"},
        {"com1.txt", "_com1.txt"},
        {"CONSOLE", "CONSOLE"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(sanitizeComponent(r.in), r.out) << r.in;
}

} // namespace
} // namespace kb::paths
