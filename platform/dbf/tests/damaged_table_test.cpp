// Tables damaged on disk: a bad header is refused at open, a memo pointing
// beyond its file is refused at the read, and a table that holds fewer rows
// than its header counts is read but not written until it is repaired.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/dbf/table.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::fileBytes;
using test::TempDir;
using ::testing::HasSubstr;

// FoxPro layout: 32-byte header, 32 per field, the end mark, 263 bytes of back-link.
constexpr std::size_t headerLength(std::size_t fields)
{
    // Two fields give 32 + 64 + 1 + 263 = 360, the offset of the first row; one field gives 328.
    return 32 + 32 * fields + 1 + 263;
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed before the next
// statement opens the table.
void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Lowest byte first, as the table file stores its row count and memo block numbers: 5 becomes 05
// 00 00 00. It overwrites in place, so b needs four bytes from at on.
void putLe32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// Highest byte first, as the memo file stores its numbers: 3 becomes 00 00 00 03.
void putBe32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}

// The text returned for a table that opens contains none of the expected fragments, so a header
// wrongly accepted fails the caller's checks.
std::string openError(const std::filesystem::path& p)
{
    try {
        Table::open(p);
    } catch (const DbfError& e) {
        return e.what();
    }
    return "(opened)";
}

TEST(DamagedTable, AMemoLongerThanItsFileIsRefusedNamingTableFieldAndRow)
{
    TempDir dir;
    const auto path = dir / "NOTES.DBF";
    Table::create(path, {FieldDef::C("KEY", 5), FieldDef{"BELEJKA", FieldType::Memo, 4, 0}}).close();
    {
        // Empty memos take no block, so the memo file is still its 512-byte header, and the rows
        // exist for the test to point where it wants.
        Table t = Table::open(path);
        t.append({std::string("a"), std::string()});
        t.append({std::string("b"), std::string()});
    }
    // Row 1 points to block 8, a whole memo "abc"; row 2 to block 9, whose
    // header claims a million bytes of a file that ends 64 bytes later.
    std::string fpt = fileBytes(dir / "NOTES.FPT");
    ASSERT_EQ(fpt.size(), 512u);
    // Blocks are 64 bytes, so block 8 starts at 512 and block 9 at 576. Each begins with two
    // four-byte numbers, the second being the length; the text follows at offset 8.
    fpt.resize(512 + 2 * 64, '\0');
    putBe32(fpt, 512, 1);
    putBe32(fpt, 516, 3);
    std::memcpy(fpt.data() + 520, "abc", 3);
    putBe32(fpt, 576, 1);
    putBe32(fpt, 580, 1000000);
    writeBytes(dir / "NOTES.FPT", fpt);
    std::string dbf = fileBytes(path);
    // The deletion mark, KEY and the four-byte block number make 10 bytes. The numbers therefore
    // lie at 360 + 6 = 366 for row 1 and 376 for row 2.
    const std::size_t recLen = 1 + 5 + 4;
    putLe32(dbf, headerLength(2) + 1 + 5, 8);
    putLe32(dbf, headerLength(2) + recLen + 1 + 5, 9);
    writeBytes(path, dbf);

    Table t = Table::open(path);
    EXPECT_EQ(std::get<std::string>(t.read(1, 1)), "abc");
    // One field, one row and all live rows: each way of reading has to report the bad memo,
    // although row 1 has just been read without trouble.
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { t.read(2, 1); }, [&] { t.read(2); }, [&] { t.readLiveRows(); }}) {
        try {
            read();
            ADD_FAILURE() << "the damaged memo was read";
        } catch (const DbfError& e) {
            EXPECT_THAT(e.what(), HasSubstr("NOTES.DBF"));
            EXPECT_THAT(e.what(), HasSubstr("BELEJKA"));
            EXPECT_THAT(e.what(), HasSubstr("запис 2"));
            EXPECT_THAT(e.what(), HasSubstr("NOTES.FPT"));
        }
    }
}

struct HeaderCase {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* why; // part of the message
    // Makes the test framework print the case by name instead of dumping the bytes of the struct.
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DamagedHeader, IsRefusedAtOpenNamingTheFile)
{
    TempDir dir;
    const auto path = dir / "ZMESIZM.DBF";
    {
        Table t = Table::create(path, {FieldDef::C("EGN", 10), FieldDef::N("SUMA", 10, 2)});
        t.append({std::string("7501010005"), 12.5});
    }
    // The block above has closed the table, so these are its finished bytes with one row in them.
    std::string b = fileBytes(path);
    GetParam().damage(b);
    writeBytes(path, b);
    const std::string message = openError(path);
    EXPECT_THAT(message, HasSubstr("ZMESIZM.DBF"));
    EXPECT_THAT(message, HasSubstr(GetParam().why));
}

// The header length is two bytes at offset 8, the low one first: 74 becomes 4A 00.
void setHeaderLength(std::string& b, std::uint16_t n)
{
    b[8] = static_cast<char>(n & 0xFF);
    b[9] = static_cast<char>(n >> 8);
}

// The second descriptor starts at byte 64. A length of 74 ends ten bytes into it, and 96 leaves no
// room for the end mark. Its decimals are at byte 64 + 17 = 81, where both 255 and 10 are too many
// for a width of 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHeader,
    ::testing::Values(
        // Today such a header opens with the first field only.
        HeaderCase{"HeaderEndsInsideTheSecondDescriptor", [](std::string& b) { setHeaderLength(b, 32 + 32 + 10); },
                   "описанието на полетата"},
        HeaderCase{"HeaderEndsRightAfterTheDescriptors", [](std::string& b) { setHeaderLength(b, 32 + 64); },
                   "описанието на полетата"},
        HeaderCase{"DecimalsBeyondTheWidth", [](std::string& b) { b[32 + 32 + 17] = static_cast<char>(255); },
                   "SUMA"},
        HeaderCase{"DecimalsAsWideAsTheField", [](std::string& b) { b[32 + 32 + 17] = 10; }, "SUMA"}),
    [](const auto& info) { return std::string(info.param.name); });

// The boundary next to the refused case: nine decimals and the point fill the width of 10 exactly.
// With one field its descriptor starts at byte 32, so the decimals are at 49.
TEST(DamagedHeader, DecimalsThatLeaveRoomForThePointStillOpen)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    Table::create(path, {FieldDef::N("SUMA", 10, 2)}).close();
    std::string b = fileBytes(path);
    b[32 + 17] = 9; // N(10,9): ".123456789"
    writeBytes(path, b);
    EXPECT_EQ(Table::open(path).fields()[0].decimals, 9);
}

// The deletion mark and the C(10) field.
constexpr std::size_t RecLen = 1 + 10;

// A table of three rows "r1" .. "r3" in one C(10) field.
std::filesystem::path threeRows(const TempDir& dir)
{
    const auto path = dir / "ZMESIZM.DBF";
    Table t = Table::create(path, {FieldDef::C("EGN", 10)});
    for (const char* v : {"r1", "r2", "r3"})
        t.append({std::string(v)});
    // The table closes on return, so callers may read and rewrite the file by its path.
    return path;
}

struct CountCase {
    const char* name;
    std::function<void(std::string&)> damage;
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class CountBeyondTheRows : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountBeyondTheRows, IsReadWithAWarningAndWrittenOnlyAfterARepair)
{
    TempDir dir;
    const auto path = threeRows(dir);
    std::string b = fileBytes(path);
    GetParam().damage(b);
    writeBytes(path, b);
    const std::string damaged = fileBytes(path);

    // Repair needs exclusive access. It also means that the writes below are refused for the
    // damage and not for the way the table was opened, as the check of kind confirms.
    OpenOptions ex;
    ex.access = Access::Exclusive;
    {
        Table t = Table::open(path, ex);
        ASSERT_TRUE(t.damage().has_value());
        EXPECT_EQ(t.damage()->wholeRows, 2u);
        EXPECT_THAT(t.damage()->message, HasSubstr("ZMESIZM.DBF"));
        // The spaces make sure that 2 stands as a number of its own in the message.
        EXPECT_THAT(t.damage()->message, HasSubstr(" 2 "));
        EXPECT_EQ(t.recordCount(), 2u);
        ASSERT_EQ(t.readLiveRows().size(), 2u);
        EXPECT_EQ(std::get<std::string>(t.read(2, 0)), "r2        ");

        const std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"append", [&] { t.append({std::string("new")}); }},
            {"appendMany", [&] { t.appendMany({{std::string("new")}}); }},
            {"replace", [&] { t.replace(1, {{"EGN", std::string("x")}}); }},
            {"remove", [&] { t.remove(1); }},
            {"pack", [&] { t.pack(); }},
            {"restructure", [&] { t.restructure({FieldDef::C("EGN", 12)}); }},
        };
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(name);
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const DbfError& e) {
                EXPECT_EQ(e.kind(), DbfError::Kind::Damaged);
                EXPECT_THAT(e.what(), HasSubstr("ZMESIZM.DBF"));
            }
        }
        // A refused write has to stop before it touches the file, so the bytes are still those
        // written by the test.
        EXPECT_EQ(fileBytes(path), damaged);

        // Repair first sets the damaged bytes aside in a copy, then leaves a table of two rows, so
        // the next append becomes row 3.
        const auto copy = t.repair();
        EXPECT_EQ(copy, dir / "ZMESIZM.DBF.bad");
        EXPECT_EQ(fileBytes(copy), damaged);
        EXPECT_FALSE(t.damage().has_value());
        EXPECT_EQ(t.recordCount(), 2u);
        EXPECT_EQ(t.append({std::string("r3 again")}), 3u);
    }
    const std::string repaired = fileBytes(path);
    // 328 + 3 * 11 + 1 = 362: the header, three rows and the end-of-file mark.
    EXPECT_EQ(repaired.size(), headerLength(1) + 3 * RecLen + 1);
    // The first 32 bytes hold the row count, which repair and append change, so the comparison
    // starts after them. It covers the field descriptors and the two whole rows, 350 - 32 = 318
    // bytes.
    EXPECT_EQ(repaired.substr(0, headerLength(1) + 2 * RecLen).substr(32), damaged.substr(32, headerLength(1) + 2 * RecLen - 32));
    Table again = Table::open(path);
    EXPECT_FALSE(again.damage().has_value());
    EXPECT_EQ(again.readLiveRows().size(), 3u);
}

// Both cuts leave two whole rows. The first file is 328 + 22 = 350 bytes long under a count of 5;
// the second is 354 bytes, four of them from row 3, under the original count of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountBeyondTheRows,
    ::testing::Values(
        // The header counts five rows; the file holds three.
        CountCase{"CountBeyondTheFile", [](std::string& b) { putLe32(b, 4, 5); b.resize(headerLength(1) + 2 * RecLen); }},
        // Cut in the middle of the third row.
        CountCase{"FileCutInsideARow", [](std::string& b) { b.resize(headerLength(1) + 2 * RecLen + 4); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CountBeyondTheRows, RepairNeedsTheTableAloneAndKeepsEarlierCopies)
{
    TempDir dir;
    const auto path = threeRows(dir);
    std::string b = fileBytes(path);
    b.resize(headerLength(1) + 2 * RecLen + 4);
    writeBytes(path, b);
    writeBytes(dir / "ZMESIZM.DBF.bad", "an earlier copy");
    {
        // A shared open may read the damaged table but not repair it. The block closes it before
        // the exclusive open below.
        Table shared = Table::open(path);
        EXPECT_THROW(shared.repair(), DbfError);
    }
    OpenOptions ex;
    ex.access = Access::Exclusive;
    Table t = Table::open(path, ex);
    // The name ending in .bad is taken, so the copy gets the next one and the earlier file keeps
    // its content.
    EXPECT_EQ(t.repair(), dir / "ZMESIZM.DBF.bad2");
    EXPECT_EQ(fileBytes(dir / "ZMESIZM.DBF.bad"), "an earlier copy");
    EXPECT_EQ(fileBytes(dir / "ZMESIZM.DBF.bad2"), b);
}

// The opposite mismatch is no damage: the count decides, the bytes of the old third row are
// ignored, and the next append is written over them as row 3.
TEST(CountBeyondTheRows, RowsAfterTheCountStayHarmless)
{
    TempDir dir;
    const auto path = threeRows(dir);
    std::string b = fileBytes(path);
    putLe32(b, 4, 2); // an append whose count update was lost
    writeBytes(path, b);
    Table t = Table::open(path);
    EXPECT_FALSE(t.damage().has_value());
    EXPECT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.append({std::string("r3 again")}), 3u);
    EXPECT_EQ(std::get<std::string>(t.read(3, 0)), "r3 again  ");
}

} // namespace
} // namespace kb::dbf
