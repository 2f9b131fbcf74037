#include <gtest/gtest.h>

#include "frame/encoding.h"
#include "platform/text.h"

namespace kb::frame {
namespace {

std::string w(std::string_view utf8) { return text::utf8ToCp1251(utf8); }

TEST(Encoding, DosAndBackAreInverseOnlyForLettersAndAscii)
{
    const std::string src = w("Иван №5");
    const std::string dos = CyrToDos(src);
    ASSERT_EQ(dos.size(), src.size());
    EXPECT_EQ(static_cast<unsigned char>(dos[0]), 0xC8 - 64); // И
    EXPECT_EQ(dos[4], ' ');
    EXPECT_EQ(static_cast<unsigned char>(dos[5]), 185); // № is kept
    EXPECT_EQ(dos[6], '5');
    // Back again: 185 lies in the MIK letter range and becomes щ (249).
    EXPECT_EQ(text::cp1251ToUtf8(CyrToWin(dos)), "Иван щ5");
}

TEST(Encoding, NullGivesEmptyText)
{
    EXPECT_EQ(CyrToWin(data::Value()), "");
}

TEST(Encoding, Utf8OfWindows1251)
{
    EXPECT_EQ(W1251TOUTF8(w("Отпуск")).size(), 12u);
    EXPECT_EQ(W1251TOUTF8("ABC 12"), "ABC 12");
    EXPECT_EQ(W1251TOUTF8("\xB9"), "\xE2\x84\x96");  // №
    EXPECT_EQ(W1251TOUTF8("\xA8"), "\xD0\x81");      // Ё
    EXPECT_EQ(W1251TOUTF8("\xB8"), "\xD1\x91");      // ё
    EXPECT_EQ(W1251TOUTF8("\xA0"), "\xC2\xA0");      // no-break space
    EXPECT_EQ(W1251TOUTF8("\x96"), "\xE2\x80\x93");  // en dash
}

} // namespace
} // namespace kb::frame
