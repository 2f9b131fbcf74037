// The Declaration 6 record, compared byte for byte with tests/golden/
// (KB_UPDATE_GOLDEN=1 rewrites them).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "declarations/tests/golden.h"
#include "declarations/d1_file.h"
#include "declarations/d6_file.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/temp_dir.h"

namespace kb::declarations::test {
namespace {

using payroll::test::ymd;

// Builds heads and blocks by hand, turns them into one comma-separated record with d6Line and
// saves it through writeD6File, which returns the path and a written flag. The file names are
// built from this fixed day instead of the clock, so they stay the same on every run. The first
// test compares whole files, the second mainly single fields of the head, the third an empty
// record and a file that can't be created. RecordingPrompter keeps the messages, so both silence
// on success and the text on failure can be checked.
const Date Today = ymd(2016, 4, 12);

// Its texts all need work before they fit the record: quotes inside a name of more than 60
// characters, blanks around the address, and a slash, comma, letter and quotes in the telephone.
D6Head firmHead()
{
    return {"121212121", "Фирма \"Звезда\", ЕООД с дълго име за проверка на отрязването до шестдесет знака", " info@zvezda.bg ",
            "02/123,456 \"в.\""};
}

D6Block monthBlock()
{
    D6Block b;
    b.month = 3;
    b.year = 2016;
    b.date = ymd(2016, 4, 30);
    b.kind = 5;
    b.Doo = 1234.5;
    b.UchF = 0;
    b.Unff = 0.754;
    b.Ppf = -3;
    b.Zzo = 321.1;
    b.Gvz = 2.4;
    return b;
}

TEST(D6File, Records)
{
    kb::testing::TempDir dir;
    kb::test::RecordingPrompter prompter;
    struct Case {
        const char* golden;
        D6Head head;
        // A block's place is part of the input: civil contracts stay second even when the first
        // place is empty. An empty place doesn't shorten the record, which has 59 fields even
        // without blocks.
        std::array<std::optional<D6Block>, 4> blocks;
        std::string name;
    };
    D6Block civil = monthBlock();
    civil.kind = 4;
    civil.Doo = 40;
    civil.Zzo = 16;
    civil.Unff = civil.Gvz = civil.Ppf = 0;
    D6Block earlier = monthBlock();
    earlier.month = 2;
    earlier.kkor = 1;
    earlier.date = ymd(2016, 3, 31);
    D6Block tax;
    tax.month = 3;
    tax.year = 2016;
    tax.date = ymd(2016, 3, 31);
    tax.kind = 8;
    tax.Dan38 = 211.3;
    D6Head cut = firmHead();
    D6Head person{"8001010000", "Иван Петров Иванов", "info@zvezda.bg", "0888"};
    // Month 13 goes into the file name as it stands, giving 201613; date and kind are left at
    // their defaults.
    D6Block yearly;
    yearly.month = 13;
    yearly.year = 2016;
    yearly.Doo = 300;
    D6Block zero; // Make_D6 writes the block of a kind-5 row with nothing in it
    zero.month = 3;
    zero.year = 2016;
    zero.date = ymd(2016, 4, 30);
    zero.kind = 5;
    const std::vector<Case> cases = {
        {"d6_run_2016.txt", firmHead(), {monthBlock(), civil, earlier, tax}, d6FileName("121212121", 2016, 3, Today)},
        {"d6_civil_only.txt", firmHead(), {std::nullopt, civil, std::nullopt, std::nullopt},
         d6FileName("121212121", 2016, 3, Today)},
        {"d6_make_month13.txt", person, {yearly, std::nullopt, std::nullopt, std::nullopt},
         d6FileName("121212121", 2016, 13, Today, 0, "8001010000")},
        {"d6_make_kind5.txt", cut, {zero, std::nullopt, std::nullopt, std::nullopt},
         d6FileName("121212121", 2016, 3, Today, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // The first two cases share a name and a folder, so the second passes only if writeD6File
        // replaces the earlier file instead of appending to it.
        const D6File f = writeD6File(prompter, dir.path(), c.name, d6Line(c.head, c.blocks, DefaultProducerId));
        ASSERT_TRUE(f.written);
        EXPECT_EQ(f.path.parent_path().filename(), "NAP");
        expectGolden(f.path, c.golden);
    }
    // The optional arguments shape the name: a personal number takes the place of the firm's, kind
    // 5 adds "_5" before the day, and kind 0 adds nothing.
    EXPECT_EQ(cases[0].name, "NRA62007_121212121_201603_20160412.TXT");
    EXPECT_EQ(cases[2].name, "NRA62007_8001010000_201613_20160412.TXT");
    EXPECT_EQ(cases[3].name, "NRA62007_121212121_201603_5_20160412.TXT");
    EXPECT_TRUE(prompter.shown().empty());
}

TEST(D6File, TheHeadTakesWhatTheFileAllows)
{
    // A firm name of 70 characters, a telephone typed with blanks.
    const std::string name = "Строителна компания Витоша Инженеринг и Проектиране на Сгради ЕООД СоФ";
    // Counted in characters, not UTF-8 bytes. The name must exceed 60, or the cut below would go
    // untested.
    ASSERT_EQ(text::width(name), 70u);
    struct Case {
        const char* what;
        std::string email, phone;
        std::string wantEmail, wantPhone;
    };
    // 40 letters and the 10 characters of "@zvezda.bg" make 50; such an address is dropped whole,
    // not shortened.
    const std::string long49 = std::string(40, 'a') + "@zvezda.bg";
    const Case cases[] = {
        {"blanks out of the telephone", "info@zvezda.bg", "02 981 23 45", "INFO@ZVEZDA.BG", "029812345"},
        {"slashes and a plus too", "info@zvezda.bg", "+359/2 981-23-45", "INFO@ZVEZDA.BG", "35929812345"},
        {"at most 18 digits", "", "0123456789 0123456789", "", "012345678901234567"},
        {"an address of 50 is left out", long49, "0888", "", "0888"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = d6Line(D6Head{"121212121", name, c.email, c.phone}, {}, DefaultProducerId);
        const std::vector<std::string> f = splitFields(line);
        // The fields keep their quotes after the split. Index 2 is an unquoted number, so the
        // address is at 3 and the telephone at 4.
        ASSERT_EQ(f.size(), 59u);
        EXPECT_EQ(f[1], "\"" + text::left(text::toUpper(name), 60) + "\"") << "the name cut to 60";
        EXPECT_EQ(f[3], "\"" + c.wantEmail + "\"");
        EXPECT_EQ(f[4], "\"" + c.wantPhone + "\"");
    }
    kb::testing::TempDir dir;
    kb::test::RecordingPrompter prompter;
    D6Block b = monthBlock();
    const D6File f = writeD6File(prompter, dir.path(), d6FileName("121212121", 2016, 3, Today),
                                 d6Line(D6Head{"121212121", name, "info@zvezda.bg", "02 981 23 45"},
                                        {b, std::nullopt, std::nullopt, std::nullopt}, DefaultProducerId));
    ASSERT_TRUE(f.written);
    expectGolden(f.path, "d6_phone_long_name.txt");
}

TEST(D6File, FieldsAndFailure)
{
    const std::string empty = d6Line(D6Head{}, {}, "1");
    EXPECT_EQ(std::count(empty.begin(), empty.end(), ','), 58);
    // Six head fields bring 6 commas and 52 more follow, 58 in all, before the producer's field.
    // Empty head texts keep their quotes, while the fields of absent blocks are bare.
    EXPECT_EQ(empty, "\"\",\"\",0,\"\",\"\",\"\"," + std::string(52, ',') + "\"1\"");

    kb::testing::TempDir dir;
    kb::test::RecordingPrompter prompter;
    std::filesystem::create_directories(dir.path() / "NAP" / "X.TXT"); // a folder where the file goes
    const D6File f = writeD6File(prompter, dir.path(), "X.TXT", "x");
    // Failure comes back as a flag and a message, not an exception, so a caller has to test
    // written before using the path.
    EXPECT_FALSE(f.written);
    EXPECT_EQ(prompter.last().text, MsgFileNotCreated);
}

} // namespace
} // namespace kb::declarations::test
