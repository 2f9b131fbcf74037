#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/trash.h"
#include "tests/support/temp_dir.h"

namespace kb::trash {
namespace {

TEST(Trash, MovedWithItsOriginAndNeverLost)
{
    kb::testing::TempDir dir;
    const auto trash = dir.path() / "Trash";
    const auto a = dir.write("PDF/fish_A.PDF", "first");
    ASSERT_TRUE(moveToTrash(a, trash));
    EXPECT_FALSE(std::filesystem::exists(a));
    const auto b = dir.write("PDF/fish_A.PDF", "second"); // the same name again
    ASSERT_TRUE(moveToTrash(b, trash));
    std::ifstream in(trash / "files" / "fish_A.2.PDF");
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "second");
    std::ifstream info(trash / "info" / "fish_A.PDF.trashinfo");
    std::string head, path;
    std::getline(info, head);
    std::getline(info, path);
    EXPECT_EQ(head, "[Trash Info]");
    EXPECT_EQ(path, "Path=" + a.string());
    EXPECT_FALSE(moveToTrash(dir.path() / "missing.pdf", trash));
}

} // namespace
} // namespace kb::trash
