/*
 * Exercises Table on real files in temporary folders, from creating and writing to packing and
 * restructuring. The usual path is to write through a Table, then compare both what it reads back
 * and the raw bytes of the file, so a mistake shared by writer and reader still shows. Byte
 * positions come from headerLength plus the record length, with one more byte for the deletion
 * mark that opens a record. Tests driven by a list of cases give each case a fresh folder. Refusal
 * tests keep a copy of the bytes from before and require the file to equal it afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/dbf/table.h"
#include "platform/number.h"
#include "platform/text.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::fileBytes;
using test::TempDir;
using ::testing::HasSubstr;

// FoxPro layout: 32-byte header, 32 per field, the end mark, 263 bytes of back-link.
std::size_t headerLength(std::size_t fields)
{
    // One field gives 328 and four give 424. Records start right at this offset.
    return 32 + 32 * fields + 1 + 263;
}

// The parts must form a real date, as the result of fromYmd is dereferenced without a check.
kb::Date ymd(int y, unsigned m, unsigned d)
{
    return *kb::Date::fromYmd(y, m, d);
}

// Gives the expected stored bytes, one for each character. The conversion result is dereferenced
// unchecked, so the text must consist of characters that 1251 has.
std::string cp1251(std::string_view utf8)
{
    return *text::tryUtf8ToCp1251(utf8);
}

// Copies the number as it lies in memory, which is the little-endian form only on a little-endian
// machine.
std::string le32(std::int32_t v)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

// One value and its two expected forms. They are kept apart because a value may come back padded,
// rounded or, for null, as the blank value of its type.
struct RoundTripCase {
    const char* name;
    FieldDef field;
    kb::Scalar written;
    kb::Scalar read;
    std::string bytes; // the field as stored
};

TEST(TableRoundTrip, EveryWrittenTypeKeepsItsValueAndStoredForm)
{
    // Widths count characters, not UTF-8 bytes: Иван takes 8 bytes in the source but 4 places in
    // C(6), which leaves two blanks. Numbers are set to the right and text to the left. A null
    // leaves the field blank, and the blank then reads as spaces, 0, the empty date or false,
    // never as null.
    const RoundTripCase cases[] = {
        {"text padded with blanks", FieldDef::C("NAME", 10), std::string("abc"), std::string("abc       "), "abc       "},
        {"Cyrillic counts characters", FieldDef::C("NAME", 6), std::string("Иван"), std::string("Иван  "),
         cp1251("Иван  ")},
        {"text filling the field", FieldDef::C("NAME", 3), std::string("Ёж№"), std::string("Ёж№"), cp1251("Ёж№")},
        {"empty text", FieldDef::C("NAME", 3), std::string(), std::string("   "), "   "},
        {"amount", FieldDef::N("AMT", 11, 2), 1234.5, 1234.5, "    1234.50"},
        {"negative integer", FieldDef::N("CNT", 5), -12.0, -12.0, "  -12"},
        // 1.005 is stored as 1.00499999...; the system's rounding makes it 1.01.
        {"half rounds away", FieldDef::N("AMT", 6, 2), 1.005, 1.01, "  1.01"},
        {"negative half rounds away", FieldDef::N("AMT", 6, 2), -2.675, -2.68, " -2.68"},
        {"fills the width exactly", FieldDef::N("AMT", 7, 2), -999.99, -999.99, "-999.99"},
        {"rounds to no decimals", FieldDef::N("CNT", 4), 0.4, 0.0, "   0"},
        {"float field", {"RATE", FieldType::Float, 10, 4}, 3.14159, 3.1416, "    3.1416"},
        {"date", FieldDef::D("DAT"), ymd(2024, 2, 29), ymd(2024, 2, 29), "20240229"},
        {"empty date", FieldDef::D("DAT"), kb::Date(), kb::Date(), "        "},
        {"true", FieldDef::L("FLG"), true, true, "T"},
        {"false", FieldDef::L("FLG"), false, false, "F"},
        {"integer", {"ID", FieldType::Integer, 4, 0}, 123456.0, 123456.0, le32(123456)},
        {"negative integer field", {"ID", FieldType::Integer, 4, 0}, -7.0, -7.0, le32(-7)},
        {"null text is blank", FieldDef::C("NAME", 4), kb::Scalar{}, std::string("    "), "    "},
        {"null number is blank, read as 0", FieldDef::N("AMT", 6, 2), kb::Scalar{}, 0.0, "      "},
        {"null date is blank", FieldDef::D("DAT"), kb::Scalar{}, kb::Date(), "        "},
        {"null logical is blank, read as .F.", FieldDef::L("FLG"), kb::Scalar{}, false, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "T.DBF";
        {
            // Closing the table at the end of this scope makes the reads below work from the file
            // rather than from anything the writer still holds.
            Table t = Table::create(path, {c.field});
            EXPECT_EQ(t.append({c.written}), 1u);
        }
        Table t = Table::open(path);
        ASSERT_EQ(t.recordCount(), 1u);
        // The whole-row read and the single-field read must agree.
        EXPECT_EQ(t.read(1), std::vector<kb::Scalar>{c.read});
        EXPECT_EQ(t.read(1, 0), c.read);
        const std::string bytes = fileBytes(path);
        // The first record begins at byte 328 with its deletion mark, so the field itself begins
        // at 329.
        EXPECT_EQ(bytes.substr(headerLength(1) + 1, c.bytes.size()), c.bytes);
    }
}

TEST(TableLayout, HeaderRecordsAndEndMarkAsWritten)
{
    TempDir dir;
    const auto path = dir / "PEOPLE.DBF";
    const std::vector<FieldDef> fields = {FieldDef::C("Name", 20), FieldDef::N("Amount", 11, 2), FieldDef::D("Born"),
                                          FieldDef::L("Active")};
    Table t = Table::create(path, fields);
    EXPECT_EQ(t.fields()[0].name, "NAME"); // stored in upper case
    EXPECT_EQ(t.fieldIndex("amount"), 1);
    EXPECT_EQ(t.fieldIndex("AcTiVe"), 3);
    EXPECT_EQ(t.fieldIndex("MISSING"), -1);
    // The message is checked as well as the throw: it has to name the file and give the field name
    // as the caller wrote it, not in upper case.
    try {
        t.requireField("Missing");
        FAIL() << "no error";
    } catch (const DbfError& e) {
        EXPECT_THAT(e.what(), HasSubstr("PEOPLE.DBF"));
        EXPECT_THAT(e.what(), HasSubstr("Missing"));
    }

    t.append({std::string("Петър"), 10.0, ymd(1980, 1, 2), true});
    t.append({std::string("Мария"), 20.5, kb::Date(), false});

    const std::string b = fileBytes(path);
    // The leading 1 is the deletion mark; with the four field widths the record takes 41 bytes.
    const std::size_t recLen = 1 + 20 + 11 + 8 + 1;
    // 424 bytes of header, two records of 41 and the end mark make 507.
    ASSERT_EQ(b.size(), headerLength(4) + 2 * recLen + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x30);
    EXPECT_EQ(static_cast<unsigned char>(b[4]), 2); // record count
    // Two-byte lengths are stored low byte first: 424 is 0x01A8, so byte 8 holds 0xA8 and byte 9
    // holds 0x01.
    EXPECT_EQ(static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8), headerLength(4));
    EXPECT_EQ(static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8), recLen);
    EXPECT_EQ(static_cast<unsigned char>(b[29]), 0xC9);
    // The mark that ends the field list follows the four descriptors directly, at byte 160; the
    // back-link comes after it.
    EXPECT_EQ(b[32 + 4 * 32], '\x0D');
    EXPECT_EQ(b.back(), '\x1A');
    // The leading blank marks a live record. Петър takes 5 bytes in 1251, so 15 blanks fill NAME,
    // and nothing separates one field from the next.
    EXPECT_EQ(b.substr(headerLength(4), recLen),
              " " + cp1251("Петър") + std::string(15, ' ') + "      10.00" + "19800102" + "T");
}

TEST(TableLayout, DeletedRowsAreHiddenUntilPackRemovesThem)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    Table t = Table::create(path, {FieldDef::N("N", 3)});
    for (int i = 1; i <= 5; ++i)
        t.append({static_cast<double>(i)});

    // Reads the table afresh at each call, so the same lambda shows the state after remove, recall
    // and pack.
    auto live = [&] {
        std::vector<double> out;
        for (const RowView r : t.readLiveRows())
            out.push_back(std::get<double>(r.value(0)));
        return out;
    };
    t.remove(2);
    t.remove(4);
    EXPECT_TRUE(t.isDeleted(2));
    EXPECT_FALSE(t.isDeleted(3));
    EXPECT_EQ(live(), (std::vector<double>{1, 3, 5}));
    // Deleting only marks a row: the count still includes it and the other rows keep their
    // numbers.
    EXPECT_EQ(t.recordCount(), 5u);
    EXPECT_EQ(t.read(2, 0), kb::Scalar(2.0)); // a deleted row still reads by number

    // Clears the mark, and the row reappears in its old place between 3 and 5.
    t.recall(4);
    EXPECT_EQ(live(), (std::vector<double>{1, 3, 4, 5}));

    std::vector<std::uint32_t> recnos;
    t.forEachLive([&](std::uint32_t recno, const std::vector<kb::Scalar>&) { recnos.push_back(recno); });
    EXPECT_EQ(recnos, (std::vector<std::uint32_t>{1, 3, 4, 5}));

    // The rows 1, 3, 4 and 5 move up to record numbers 1 to 4. Record numbers remembered from
    // before a pack no longer point to the same rows.
    t.pack();
    EXPECT_EQ(t.recordCount(), 4u);
    EXPECT_EQ(live(), (std::vector<double>{1, 3, 4, 5}));
    // Record 2 is now the row that holds 3, which was never deleted.
    EXPECT_FALSE(t.isDeleted(2));
    // Numbering goes on from the packed count of 4, not from the earlier 5.
    EXPECT_EQ(t.append({6.0}), 5u);

    t.close();
    const std::string b = fileBytes(path);
    // A record is its mark plus three digits, so the file has 328 + 20 + 1 = 349 bytes, with
    // nothing left over from the longer table.
    EXPECT_EQ(b.size(), headerLength(1) + 5 * 4 + 1);
    EXPECT_EQ(b.back(), '\x1A');
    EXPECT_EQ(Table::open(path).readLiveRows().size(), 5u);
}

TEST(TableLayout, RecordNumbersOutsideTheTableAreErrors)
{
    TempDir dir;
    Table t = Table::create(dir / "T.DBF", {FieldDef::N("N", 3)});
    t.append({1.0});
    // Record numbers run from 1 to recordCount, so with one row both 0 and 2 lie outside, and 2 is
    // refused for writing too.
    EXPECT_THROW(t.read(0), DbfError);
    EXPECT_THROW(t.read(2), DbfError);
    EXPECT_THROW(t.replace(2, {{"N", 1.0}}), DbfError);
    EXPECT_THROW(t.remove(2), DbfError);
}

// The mark is written into the header at creation, while the override is given only when the table
// is opened again.
struct CodePageCase {
    const char* name;
    std::uint8_t mark;
    std::optional<Encoding> override_;
    std::string text;
    std::string bytes;
};

TEST(TableCodePage, TextIsStoredInTheTablesCodePage)
{
    // The MIK and 866 rows hold the same word and differ in one byte, the ь: 0xBC against 0xEC.
    // Reading one as the other would spoil just that letter, so the word must contain it.
    const CodePageCase cases[] = {
        {"Windows-1251 mark", CodePageMark::Windows1251, {}, "Пеньо", "\xCF\xE5\xED\xFC\xEE"},
        {"DOS 866 mark", CodePageMark::Dos866, {}, "Пеньо", "\x8F\xA5\xAD\xEC\xAE"},
        {"MIK by override", CodePageMark::None, Encoding::Mik, "Пеньо", "\x8F\xA5\xAD\xBC\xAE"},
        {"no mark reads as the system's 1251", CodePageMark::None, {}, "Пеньо", "\xCF\xE5\xED\xFC\xEE"},
        {"Windows-1252 mark", CodePageMark::Windows1252, {}, "Cafés", "Caf\xE9s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "T.DBF";
        CreateOptions co;
        co.codePageMark = c.mark;
        // Created and closed first, because the encoding override is an option of open.
        Table::create(path, {FieldDef::C("TXT", 5)}, co).close();
        OpenOptions oo;
        oo.encoding = c.override_;
        Table t = Table::open(path, oo);
        // An override changes how text is converted but leaves the mark in the file alone, so the
        // MIK case still reports no mark.
        EXPECT_EQ(t.codePageMark(), c.mark);
        t.append({c.text});
        EXPECT_EQ(t.read(1, 0), kb::Scalar(c.text));
        // The texts are five characters in a field of five, so the comparison involves no padding.
        EXPECT_EQ(fileBytes(path).substr(headerLength(1) + 1, 5), c.bytes);
    }
}

// messagePart is what the error must mention besides the file and the field, such as the value or
// the kind of value given.
struct RefusalCase {
    const char* name;
    FieldDef field;
    kb::Scalar value;
    const char* messagePart;
};

TEST(TableRefusal, AValueThatDoesNotFitIsRefusedAndNothingIsWritten)
{
    // Numbers are measured after rounding: 99.995 becomes 100.00, six characters for a width of
    // five. A sign takes a place as well, so -10 needs three. Text is measured in characters, as
    // the expected count of 4 for абвг shows. 3e9 is above the 32-bit limit of 2147483647.
    const RefusalCase cases[] = {
        {"number wider than N(5,2)", FieldDef::N("AMT", 5, 2), 100.0, "100"},
        {"rounding makes it wider", FieldDef::N("AMT", 5, 2), 99.995, "99.995"},
        {"negative sign needs room", FieldDef::N("CNT", 2), -10.0, "-10"},
        {"not a number", FieldDef::N("AMT", 5, 2), std::nan(""), "AMT"},
        {"text longer than the field", FieldDef::C("NAME", 3), std::string("abcd"), "abcd"},
        {"Cyrillic longer in characters", FieldDef::C("NAME", 3), std::string("абвг"), "4 знака"},
        {"character without a 1251 code", FieldDef::C("NAME", 10), std::string("日本"), "日"},
        {"invalid UTF-8", FieldDef::C("NAME", 10), std::string("a\xFF"), "NAME"},
        {"number into text", FieldDef::C("NAME", 10), 1.0, "число"},
        {"text into number", FieldDef::N("AMT", 5, 2), std::string("12"), "текст"},
        {"logical into date", FieldDef::D("DAT"), true, "логическа"},
        {"number into logical", FieldDef::L("FLG"), 1.0, "число"},
        {"fraction into integer", {"ID", FieldType::Integer, 4, 0}, 1.5, "1.5"},
        {"integer out of range", {"ID", FieldType::Integer, 4, 0}, 3e9, "ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "PAY.DBF";
        // The second field always gets valid values, so that a partly written row would show up in
        // the bytes.
        Table t = Table::create(path, {c.field, FieldDef::N("KEEP", 3)});
        // One accepted row, with the tested field null, gives replace a record to work on and
        // leaves something to compare.
        t.append({kb::Scalar{}, 1.0});
        const std::string before = fileBytes(path);

        try {
            t.append({c.value, 2.0});
            ADD_FAILURE() << "append accepted it";
        } catch (const DbfError& e) {
            EXPECT_THAT(e.what(), HasSubstr("PAY.DBF"));
            EXPECT_THAT(e.what(), HasSubstr(c.field.name));
            EXPECT_THAT(e.what(), HasSubstr(c.messagePart));
        }
        // The valid change to KEEP comes first in the list, and it must not be written when the
        // second one is refused.
        EXPECT_THROW(t.replace(1, {{"KEEP", 5.0}, {c.field.name, c.value}}), DbfError);
        // The good row comes before the bad one, so this shows that a batch is written whole or
        // not at all.
        EXPECT_THROW(t.appendMany({{kb::Scalar{}, 3.0}, {c.value, 4.0}}), DbfError);
        // One comparison covers the three refused writes: append, replace and appendMany.
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(t.recordCount(), 1u);
    }
}

TEST(TableRefusal, ARowOfTheWrongLengthIsRefused)
{
    TempDir dir;
    Table t = Table::create(dir / "T.DBF", {FieldDef::N("A", 3), FieldDef::N("B", 3)});
    // A row needs one value for each field. A short one is refused rather than filled up with
    // blanks.
    EXPECT_THROW(t.append({1.0}), DbfError);
    EXPECT_THROW(t.replace(1, {{"NOSUCH", 1.0}}), DbfError);
    EXPECT_EQ(t.recordCount(), 0u);
}

TEST(TableWrite, ReplaceChangesOnlyTheNamedFields)
{
    TempDir dir;
    Table t = Table::create(dir / "T.DBF", {FieldDef::C("NAME", 8), FieldDef::N("AMT", 8, 2), FieldDef::L("OK")});
    t.append({std::string("Иван"), 1.0, false});
    t.append({std::string("Мария"), 2.0, false});
    // Names match without regard to case. NAME is not mentioned and must keep its text, and so
    // must the whole of record 1.
    t.replace(2, {{"amt", 12.25}, {"Ok", true}});
    EXPECT_EQ(t.read(2), (std::vector<kb::Scalar>{std::string("Мария   "), 12.25, true}));
    EXPECT_EQ(t.read(1), (std::vector<kb::Scalar>{std::string("Иван    "), 1.0, false}));
}

TEST(TableWrite, AppendManyNumbersTheRowsAfterTheExistingOnes)
{
    TempDir dir;
    Table t = Table::create(dir / "T.DBF", {FieldDef::N("N", 6)});
    t.append({1.0});
    std::vector<std::vector<kb::Scalar>> rows;
    for (int i = 2; i <= 3000; ++i)
        rows.push_back({static_cast<double>(i)});
    // Returns the record number of the first row added: one row existed, so the batch takes 2 to
    // 3000.
    EXPECT_EQ(t.appendMany(rows), 2u);
    // An empty batch adds nothing and returns 0, which is never a record number.
    EXPECT_EQ(t.appendMany({}), 0u);
    const auto all = test::liveRecords(t);
    ASSERT_EQ(all.size(), 3000u);
    // Record n was given the value n, so a lost, doubled or misplaced row fails here. ASSERT stops
    // at the first mismatch instead of reporting thousands.
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i].values[0], kb::Scalar(static_cast<double>(i + 1)));
    EXPECT_EQ(fileBytes(dir / "T.DBF").back(), '\x1A');
}

TEST(TableCreate, RefusesBadDefinitionsAndAnExistingFile)
{
    TempDir dir;
    // In order: no fields, a name of 12 characters, a name starting with a digit, a blank inside a
    // name, two names equal but for case, text wider than 254, a number wider than 20, decimals
    // that leave no room for a digit and the point (0.123 needs 5 places, not 4), and a type that
    // can be read but not created.
    const std::vector<std::vector<FieldDef>> bad = {
        {},
        {FieldDef::C("TOOLONGNAME1", 5)},
        {FieldDef::C("1ST", 5)},
        {FieldDef::C("A B", 5)},
        {FieldDef::C("SAME", 5), FieldDef::N("same", 3)},
        {FieldDef::C("WIDE", 255)},
        {FieldDef::N("WIDE", 21)},
        {FieldDef::N("DEC", 4, 3)},
        {{"MONEY", FieldType::Currency, 8, 4}},
    };
    for (const auto& fields : bad) {
        EXPECT_THROW(Table::create(dir / "BAD.DBF", fields), DbfError);
        // The definitions must be refused before a file appears under the final name.
        EXPECT_FALSE(std::filesystem::exists(dir / "BAD.DBF"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())); // no file left beside either

    // The temporary Table is destroyed at the end of the statement, so the file is no longer open
    // when the next lines try to create over it.
    Table::create(dir / "T.DBF", {FieldDef::N("N", 3)}).append({7.0});
    EXPECT_THROW(Table::create(dir / "T.DBF", {FieldDef::N("N", 3)}), DbfError);
    // The refused creation must leave the existing row in place.
    EXPECT_EQ(Table::open(dir / "T.DBF").recordCount(), 1u);
    CreateOptions co;
    co.overwrite = true;
    {
        // Permission to overwrite is not enough while the table is open elsewhere. This scope ends
        // before the last creation, which then succeeds and starts with no rows.
        Table user = Table::open(dir / "T.DBF"); // another user has it open
        EXPECT_THROW(Table::create(dir / "T.DBF", {FieldDef::N("N", 3)}, co), DbfError);
        EXPECT_EQ(user.recordCount(), 1u);
    }
    EXPECT_EQ(Table::create(dir / "T.DBF", {FieldDef::N("N", 3)}, co).recordCount(), 0u);
}

TEST(TableRestructure, KeepsEveryValueWhenAddingWideningReorderingAndDropping)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    CreateOptions co;
    // The link lives in the header, which restructure writes anew, so it has to be carried over
    // expressly.
    co.databaseLink = "zdata.dbc";
    Table t = Table::create(path,
                            {FieldDef::C("NAME", 5), FieldDef::N("AMT", 6, 2), FieldDef::D("DAT"), FieldDef::L("FLG"),
                             FieldDef::C("DROPME", 4)},
                            co);
    t.append({std::string("Иван"), 123.45, ymd(2011, 1, 31), true, std::string("x")});
    t.append({std::string("Ана"), -1.5, kb::Date(), false, std::string("y")});
    // The null amount is here for the last check, which tells a blank field from a stored zero.
    t.append({std::string("Петко"), kb::Scalar{}, ymd(1999, 12, 1), true, std::string("z")});
    t.remove(2);

    // Old and new fields are matched by name without regard to case, not by position: amt takes
    // the values of AMT although it now stands first. DROPME is left out and its values go; NEWC
    // and NEWN match nothing and start blank.
    t.restructure({FieldDef::N("amt", 10, 3), FieldDef::C("NAME", 10), FieldDef::C("NEWC", 3), FieldDef::D("DAT"),
                   FieldDef::L("FLG"), FieldDef::N("NEWN", 5, 1)});
    // Runs twice, on the Table that did the restructuring and on a fresh one, so both the state in
    // memory and the file are checked.
    const auto check = [&](Table& tb) {
        ASSERT_EQ(tb.fields().size(), 6u);
        EXPECT_EQ(tb.fields()[0], FieldDef::N("AMT", 10, 3));
        EXPECT_EQ(tb.recordCount(), 3u);
        // Unlike pack, restructure keeps deleted rows, their marks and the record numbers.
        EXPECT_TRUE(tb.isDeleted(2));
        EXPECT_EQ(tb.read(1), (std::vector<kb::Scalar>{123.45, std::string("Иван      "), std::string("   "),
                                                       ymd(2011, 1, 31), true, 0.0}));
        EXPECT_EQ(tb.read(2), (std::vector<kb::Scalar>{-1.5, std::string("Ана       "), std::string("   "), kb::Date(),
                                                       false, 0.0}));
        EXPECT_EQ(tb.read(3), (std::vector<kb::Scalar>{0.0, std::string("Петко     "), std::string("   "),
                                                       ymd(1999, 12, 1), true, 0.0}));
        EXPECT_EQ(tb.databaseLink(), "zdata.dbc");
    };
    check(t);
    t.close();
    Table again = Table::open(path);
    check(again);
    // A blank number stays blank, not a written zero.
    const std::string b = fileBytes(path);
    // A record now has 38 bytes and the header 488. Record 3 starts at 488 + 76 = 564, and its
    // amount, the first field, at 565. Reading alone could not show this, since a blank number
    // also reads as 0.
    EXPECT_EQ(b.substr(headerLength(6) + 2 * (1 + 10 + 10 + 3 + 8 + 1 + 5) + 1, 10), std::string(10, ' '));
}

TEST(TableRestructure, NarrowsOnlyWhenEveryValueFits)
{
    // from and to describe the same field before and after; fits tells whether the change must
    // succeed.
    struct Case {
        const char* name;
        FieldDef from;
        std::vector<kb::Scalar> values;
        FieldDef to;
        bool fits;
    };
    // Trailing blanks do not count as content, so abcd stored in ten places still goes into four,
    // while abcde would lose a letter. 1234.5 at two decimals needs seven places and is refused
    // for six. Losing decimals is allowed and rounds: 2.675 becomes 2.68. In the refused cases it
    // is the second value that does not fit.
    const Case cases[] = {
        {"text whose blanks are padding", FieldDef::C("T", 10), {std::string("абв"), std::string("abcd")},
         FieldDef::C("T", 4), true},
        {"text that would be cut", FieldDef::C("T", 10), {std::string("абв"), std::string("abcde")},
         FieldDef::C("T", 4), false},
        {"number that fits", FieldDef::N("N", 10, 2), {123.45, -9.5}, FieldDef::N("N", 6, 2), true},
        {"number that does not", FieldDef::N("N", 10, 2), {123.45, 1234.5}, FieldDef::N("N", 6, 2), false},
        {"fewer decimals round", FieldDef::N("N", 8, 3), {2.675, 1.0}, FieldDef::N("N", 8, 2), true},
        {"number into a float field", FieldDef::N("N", 8, 2), {2.5, 1.0}, {"N", FieldType::Float, 8, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "T.DBF";
        Table t = Table::create(path, {c.from, FieldDef::N("ID", 2)});
        // The ID column numbers the rows, so a read after a refusal can show that the neighbouring
        // field is still found.
        double id = 0;
        for (const auto& v : c.values)
            t.append({v, ++id});
        const std::string before = fileBytes(path);
        if (c.fits) {
            t.restructure({c.to, FieldDef::N("ID", 2)});
            EXPECT_EQ(t.fields()[0], c.to);
            for (std::uint32_t r = 1; r <= c.values.size(); ++r) {
                const kb::Scalar v = t.read(r, 0);
                // Text is expected padded to the new width, numbers rounded to the new decimals by
                // the same rule that appending follows.
                if (const auto* s = std::get_if<std::string>(&c.values[r - 1]))
                    EXPECT_EQ(std::get<std::string>(v), text::padRight(*s, static_cast<std::size_t>(c.to.width)));
                else
                    EXPECT_EQ(std::get<double>(v), kb::roundHalfAway(std::get<double>(c.values[r - 1]), c.to.decimals));
            }
        } else {
            try {
                t.restructure({c.to, FieldDef::N("ID", 2)});
                ADD_FAILURE() << "restructure accepted it";
            } catch (const DbfError& e) {
                // The message must give the number of the record that does not fit. The first
                // record does fit, so the check has to go beyond it.
                EXPECT_THAT(e.what(), HasSubstr("запис 2"));
            }
            EXPECT_EQ(fileBytes(path), before);
            // After a refusal the same Table object must stay usable: it keeps the old field list
            // and still reads record 2 correctly.
            EXPECT_EQ(t.fields()[0], c.from);
            EXPECT_EQ(t.read(2, 1), kb::Scalar(2.0));
        }
        // The table must be the only entry in the folder, whether the change went through or was
        // refused.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // nothing left beside
    }
}

TEST(TableRestructure, RefusesTypeChangesAndNeedsTheTableAlone)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    Table::create(path, {FieldDef::C("A", 5)}).close();
    {
        // Opened with the default access, which is shared. restructure and pack both need the
        // table exclusively, so they are refused even though no one else has it open.
        Table shared = Table::open(path);
        EXPECT_THROW(shared.restructure({FieldDef::C("A", 10)}), DbfError);
        EXPECT_THROW(shared.pack(), DbfError);
    }
    OpenOptions ex;
    ex.access = Access::Exclusive;
    Table t = Table::open(path, ex);
    // Exclusive access does not permit a change of type from text to number. The refusal leaves
    // the table usable, as the widening that follows shows.
    EXPECT_THROW(t.restructure({FieldDef::N("A", 5)}), DbfError);
    t.restructure({FieldDef::C("A", 10)});
    EXPECT_EQ(t.fields()[0].width, 10);

    OpenOptions ro;
    ro.readOnly = true;
    // Gives up the exclusive hold before the same file is opened again, this time read-only.
    t.close();
    Table r = Table::open(path, ro);
    EXPECT_THROW(r.append({std::string("x")}), DbfError);
}

} // namespace
} // namespace kb::dbf
