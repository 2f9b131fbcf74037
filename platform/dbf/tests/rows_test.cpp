// The bulk reads into cells give what the value reads give, row for row.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/dbf/table.h"
#include "test_support.h"

namespace kb::dbf {
namespace {

using test::fileBytes;
using test::TempDir;

// Counts days from 1970-01-01, so day(0) is a real date and differs from the empty kb::Date().
kb::Date day(long n)
{
    return kb::Date(std::chrono::sys_days(std::chrono::days(n)));
}

// Every live row as the value reads give it, and as each bulk read does.
std::vector<Record> viaRows(Table& t)
{
    std::vector<Record> out;
    // The loop keeps the returned Rows alive until it ends, and the values are collected into
    // Records that outlive it.
    for (const RowView r : t.readLiveRows()) {
        Record& rec = out.emplace_back();
        rec.recno = r.recno();
        for (std::size_t i = 0; i < r.size(); ++i)
            rec.values.push_back(r.value(i));
    }
    return out;
}

std::vector<Record> viaStream(Table& t)
{
    std::vector<Record> out;
    // The record number and values are taken out inside the callback, so nothing depends on the
    // view after the callback returns.
    t.forEachLiveRow([&](const RowView& r) {
        Record& rec = out.emplace_back();
        rec.recno = r.recno();
        for (std::size_t i = 0; i < r.size(); ++i)
            rec.values.push_back(r.value(i));
    });
    return out;
}

// The size check must come first, since b is indexed by the length of a. A failed ASSERT leaves
// only this helper; the calling test goes on.
void expectSame(const std::vector<Record>& a, const std::vector<Record>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].recno, b[i].recno);
        EXPECT_EQ(a[i].values, b[i].values) << "row " << i;
    }
}

// The rows are written through the store with empty memos. One memo is then patched into the raw
// files by hand, and the table is opened again for the comparison.
TEST(BulkRows, GiveTheValuesOfEveryTypeAsTheValueReads)
{
    TempDir dir;
    const auto path = dir / "ALL.DBF";
    const std::vector<FieldDef> fields = {
        FieldDef::C("NAME", 254), FieldDef::N("SUMA", 11, 2), {"RATE", FieldType::Float, 8, 3},
        FieldDef::D("BORN"),      FieldDef::L("ACTIVE"),     {"CNT", FieldType::Integer, 4, 0},
        {"NOTE", FieldType::Memo, 4, 0}, FieldDef::C("CODE", 3),
    };
    {
        // The inner scope closes the table before its files are rewritten below.
        Table t = Table::create(path, fields);
        std::vector<std::vector<kb::Scalar>> rows;
        // Enough Cyrillic text to fill several text blocks of a read.
        for (int i = 0; i < 6000; ++i)
            rows.push_back({std::string(i % 3 == 0 ? "Цветелина Петрова-" : "Ivan ") + std::to_string(i),
                            i * 1.25, i / 1000.0, i % 5 == 0 ? kb::Date() : day(i), i % 2 == 0,
                            static_cast<double>(i - 3000), std::string(), std::string(i % 4 == 0 ? "" : "Ж1")});
        t.appendMany(rows);
        // Deletes records 1, 8, 15 and so on up to 6000, so both the first and the last record are
        // deleted. The first live row is record 2, made with i = 1.
        for (std::uint32_t r = 1; r <= 6000; r += 7)
            t.remove(r);
    }
    // Row 2's memo is "мемо" in 1251 at block 8.
    std::string fpt = fileBytes(dir / "ALL.FPT");
    // 512 bytes of header and one block of 64. Block 8 starts at 8 * 64 = 512, right after the
    // header.
    fpt.resize(512 + 64, '\0');
    const std::string memo = "\xEC\xE5\xEC\xEE";
    // A memo block opens with two big-endian 4-byte numbers: the kind, 1 for text, and the length.
    // Both values are small, so only bytes 3 and 7 are set, and the text follows at 512 + 8 = 520.
    fpt[512 + 3] = 1;
    fpt[512 + 7] = static_cast<char>(memo.size());
    std::memcpy(fpt.data() + 520, memo.data(), memo.size());
    std::ofstream(dir / "ALL.FPT", std::ios::binary | std::ios::trunc) << fpt;
    std::string dbf = fileBytes(path);
    // With 8 fields this is 32 + 256 + 1 + 263 = 552.
    const std::size_t header = 32 + 32 * fields.size() + 1 + 263;
    const std::size_t recLen = 1 + 254 + 11 + 8 + 8 + 1 + 4 + 4 + 3;
    // Skips record 1 (294 bytes) and the 287 bytes before NOTE in record 2, which gives offset 552
    // + 294 + 287 = 1133. The block number is little-endian, so its low byte comes first.
    dbf[header + recLen + 1 + 254 + 11 + 8 + 8 + 1 + 4] = 8;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << dbf;

    Table t = Table::open(path);
    const std::vector<Record> expected = test::liveRecords(t);
    // Proves that the patch reached the memo; otherwise the comparisons below could agree on an
    // empty one.
    ASSERT_EQ(std::get<std::string>(expected[0].values[6]), "мемо");
    expectSame(viaRows(t), expected);
    expectSame(viaStream(t), expected);

    const Rows rows = t.readLiveRows();
    EXPECT_EQ(rows.fields(), t.fields());
    // Cells have fewer kinds than fields have types: float and integer fields both become Number,
    // and a memo becomes Text.
    EXPECT_EQ(rows.kinds(), (std::vector<CellKind>{CellKind::Text, CellKind::Number, CellKind::Number, CellKind::Date,
                                                   CellKind::Logical, CellKind::Number, CellKind::Text, CellKind::Text}));
    EXPECT_EQ(rows[1].text(0), std::get<std::string>(expected[1].values[0]));
    // The second live row is record 3, made with i = 2, so SUMA is 2 * 1.25 = 2.5.
    EXPECT_EQ(rows[1].number(1), 2.5);
    EXPECT_EQ(rows[0].text(6), "мемо");
}

TEST(BulkRows, AStreamOfTheCommonTypesGivesTheValuesTheValueReadsGive)
{
    // Text, numbers, dates and logicals only, which the stream decodes many
    // rows at a time: over several read chunks, with single deleted rows
    // and a long run of them, blank fields and negative numbers.
    TempDir dir;
    const auto path = dir / "COMMON.DBF";
    const std::vector<FieldDef> fields = {
        FieldDef::C("NAME", 120), FieldDef::N("SUMA", 11, 2), {"RATE", FieldType::Float, 8, 3},
        FieldDef::N("BIG", 20, 4), FieldDef::D("BORN"),     FieldDef::L("ACTIVE"), FieldDef::N("CNT", 3),
    };
    Table t = Table::create(path, fields);
    std::vector<std::vector<kb::Scalar>> rows;
    // The values stay within their fields: CNT runs from -99 to 900 in three characters, and BIG
    // from -50000000 to about 61 million. SUMA is null at multiples of 11 and CNT at multiples of
    // 13, so the blanks fall on different rows.
    for (int i = 0; i < 9000; ++i)
        rows.push_back({std::string(i % 3 == 0 ? "Цветелина „Петрова“ " : "Ivan ") + std::to_string(i),
                        i % 11 == 0 ? kb::Scalar{} : kb::Scalar{(i - 4500) * 1.25}, i / 1000.0,
                        i * 12345.6789 - 5e7, i % 5 == 0 ? kb::Date() : day(i), i % 2 == 0,
                        i % 13 == 0 ? kb::Scalar{} : kb::Scalar{static_cast<double>(i % 1000 - 99)}});
    t.appendMany(rows);
    for (std::uint32_t r = 1; r <= 9000; r += 7)
        t.remove(r);
    // The run overlaps the pattern above, for example at record 106, so a record may be deleted
    // twice without an error.
    for (std::uint32_t r = 100; r <= 300; ++r)
        t.remove(r);
    const std::vector<Record> expected = test::liveRecords(t);
    expectSame(viaStream(t), expected);
    expectSame(viaRows(t), expected);
}

TEST(BulkRows, AnEmptyTableAndOneOfOnlyDeletedRowsReadNoRows)
{
    TempDir dir;
    Table t = Table::create(dir / "E.DBF", {FieldDef::N("N", 3)});
    EXPECT_TRUE(t.readLiveRows().empty());
    t.append({1.0});
    // The table now has one record and no live row, which must read the same as a table without
    // records.
    t.remove(1);
    EXPECT_TRUE(t.readLiveRows().empty());
    int calls = 0;
    t.forEachLiveRow([&](const RowView&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace kb::dbf
