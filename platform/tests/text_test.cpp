#include <gtest/gtest.h>

#include "platform/text.h"

namespace kb::text {
namespace {

TEST(Text, EveryWindows1251CodeRoundTrips)
{
    for (int c = 0; c < 256; ++c) {
        const std::string byte(1, static_cast<char>(c));
        const std::string utf8 = cp1251ToUtf8(byte);
        const auto back = tryUtf8ToCp1251(utf8);
        ASSERT_TRUE(back.has_value()) << "code " << c;
        EXPECT_EQ(*back, byte) << "code " << c;
        EXPECT_EQ(width(utf8), 1u) << "code " << c;
    }
}

TEST(Text, KnownCodesOfTheHighHalf)
{
    struct Row { unsigned char code; const char* utf8; } rows[] = {
        {0xB9, "№"}, {0xAB, "«"}, {0xBB, "»"}, {0x96, "–"}, {0x97, "—"},
        {0xA8, "Ё"}, {0xB8, "ё"}, {0xC0, "А"}, {0xFF, "я"}, {0x88, "€"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(cp1251ToUtf8(std::string(1, static_cast<char>(r.code))), r.utf8) << int(r.code);
}

TEST(Text, CharactersOutsideTheCodePage)
{
    EXPECT_FALSE(tryUtf8ToCp1251("Ω").has_value());
    EXPECT_EQ(utf8ToCp1251("aΩb"), "a?b");
    EXPECT_FALSE(fitsCp1251("\xFF")); // not UTF-8
    EXPECT_TRUE(fitsCp1251("Заплата"));
}

TEST(Text, MikMovesLettersBy64)
{
    const std::string mik = utf8ToMik("Ая z");
    ASSERT_EQ(mik.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(mik[0]), 128);
    EXPECT_EQ(static_cast<unsigned char>(mik[1]), 191);
    EXPECT_EQ(mikToUtf8(mik), "Ая z");
    for (int c = 0xC0; c <= 0xFF; ++c) {
        const std::string byte(1, static_cast<char>(c));
        EXPECT_EQ(static_cast<unsigned char>(cp1251BytesToMik(byte)[0]), c - 64);
        EXPECT_EQ(mikBytesToCp1251(cp1251BytesToMik(byte)), byte);
    }
    EXPECT_EQ(utf8ToMik("№"), "?");
}

TEST(Text, WidthsCountCharacters)
{
    EXPECT_EQ(width("Иван"), 4u);
    EXPECT_EQ(padRight("Иван", 6), "Иван  ");
    EXPECT_EQ(padLeft("Иван", 6), "  Иван");
    EXPECT_EQ(padCenter("Ив", 5, '*'), "*Ив**");
    EXPECT_EQ(padRight("Иванов", 3), "Ива");
    EXPECT_EQ(left("Петров", 2), "Пе");
    EXPECT_EQ(right("Петров", 2), "ов");
    EXPECT_EQ(right("Пе", 5), "Пе");
    EXPECT_EQ(substr("Петров", 2, 3), "тро");
    EXPECT_EQ(substr("Петров", 4), "ов");
    EXPECT_EQ(substr("Пе", 7, 2), "");
}

TEST(Text, CaseOfCyrillicAndLatin)
{
    EXPECT_EQ(toUpper("иван ёж abc"), "ИВАН ЁЖ ABC");
    EXPECT_EQ(toLower("ИВАН ЁЖ ABC"), "иван ёж abc");
    EXPECT_TRUE(equalsNoCase("zPerson.DBF", "ZPERSON.dbf"));
    EXPECT_TRUE(equalsNoCase("Фирма", "ФИРМА"));
    EXPECT_FALSE(equalsNoCase("Фирма", "Фирм"));
    EXPECT_TRUE(equalsNoCase("zМесИзм_1", "ZмесИЗМ_1"));
    EXPECT_FALSE(equalsNoCase("a", "а")); // Latin and Cyrillic
    EXPECT_FALSE(equalsNoCase("@[", "`{")); // beside the letters, one bit apart
}

TEST(Text, Trim)
{
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trimRight("   "), "");
    EXPECT_EQ(trimLeft("  x "), "x ");
}

} // namespace
} // namespace kb::text
