// The Declaration 6 editor's store work and Make_D6 on a folder of real tables.

#include <gtest/gtest.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "data/table_defs.h"
#include "declarations/d6_editor.h"
#include "declarations/tests/golden.h"
#include "frame/record_text.h"
#include "frame/zformc.h"
#include "frame/zpbl.h"
#include "payroll/tests/fixture.h"
#include "platform/text.h"
#include "tests/support/recording_prompter.h"
#include "tests/support/recording_shell.h"
#include "tests/support/temp_dir.h"

namespace kb::declarations::test {
namespace {

using data::Value;
using payroll::test::ymd;

std::vector<data::Record> rows(const std::filesystem::path& dir, std::string_view table)
{
    std::vector<data::Record> out;
    kb::dbf::Table t = data::openTable(dir, table);
    for (data::Row& r : data::readRows(t))
        out.push_back(std::move(r.record));
    return out;
}

void add(const std::filesystem::path& dir, std::string_view table, const data::Changes& c)
{
    if (!data::tableExists(dir, table))
        data::createTable(dir, data::tableDef(table)).close();
    kb::dbf::Table t = data::openTable(dir, table);
    data::Record r(data::tableDef(table).recordFields);
    for (const auto& [name, v] : c)
        r.set(name, v);
    data::appendRecord(t, r);
}

TEST(D6Editor, KindListByEra)
{
    struct Case {
        const char* year;
        bool dod8;
        std::size_t entries;
        int defaultEntry;
        std::vector<std::pair<int, int>> entryKind; // entry -> kind, and back
    };
    const Case cases[] = {
        {"2012", true, 4, 3, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"2013", false, 4, 2, {{1, 4}, {2, 5}, {3, 6}, {4, 9}}},
        {"2016", true, 5, 2, {{1, 4}, {2, 5}, {3, 6}, {4, 9}, {5, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(d6KindEntries(c.year, c.dod8).size(), c.entries);
        EXPECT_EQ(d6DefaultEntry(c.year), c.defaultEntry);
        for (auto [entry, kind] : c.entryKind) {
            EXPECT_EQ(d6KindOfEntry(c.year, entry), kind);
            EXPECT_EQ(d6EntryOfKind(c.year, kind, c.dod8), entry);
        }
    }
    // Another kind falls on "Изплатено..." with Dod8, else on the third entry.
    EXPECT_EQ(d6EntryOfKind("2016", 3, true), 2);
    EXPECT_EQ(d6EntryOfKind("2016", 3, false), 3);
}

TEST(D6Editor, SaveFindsTheLoadedRowByItsDateAndTaxRowsGoToTheirTable)
{
    kb::testing::TempDir dir;
    const auto& f = dir.path();
    add(f, "Zap_Dek6", {{"God", Value(2016.0)}, {"Mes", Value(3.0)}, {"VidPl", Value(5.0)}, {"Doo", Value(100.0)},
                        {"DatPl", Value(ymd(2016, 4, 10))}});
    add(f, "Zap_Dek6D", {{"God", Value(2016.0)}, {"Mes", Value(3.0)}, {"GodDod", Value(2016.0)},
                         {"MesDod", Value(4.0)}, {"VidPlDod", Value(8.0)}, {"Dan38Dod", Value(7.5)},
                         {"DatPlDod", Value(ymd(2016, 4, 30))}});
    D6Choice c{"2016", 3, 2, 0, d6Dod8(f, "2016", 3), ""};
    ASSERT_TRUE(c.dod8);
    // Without kind: the month's row and the tax row, mapped.
    std::vector<data::Record> loaded = loadDekl6(f, c, false);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(frame::numericOf(loaded[1], "VidPl"), 8);
    EXPECT_EQ(frame::numericOf(loaded[1], "Dan38"), 7.5);
    EXPECT_EQ(frame::numericOf(loaded[1], "Doo"), 0);

    // A changed date updates the loaded row; the next save finds it by the new date.
    loaded = loadDekl6(f, c, true);
    ASSERT_EQ(loaded.size(), 1u);
    D6Values v = valuesOf(loaded[0]);
    v.Doo = 120;
    v.DatPl = ymd(2016, 4, 15);
    D6Saved s = saveDekl6(f, c, v, &loaded[0], false);
    EXPECT_FALSE(s.inserted);
    ASSERT_EQ(s.dekl6.size(), 1u);
    v.Doo = 130;
    s = saveDekl6(f, c, v, &s.dekl6[0], false);
    EXPECT_FALSE(s.inserted);
    auto dek6 = rows(f, "Zap_Dek6");
    ASSERT_EQ(dek6.size(), 1u);
    EXPECT_EQ(frame::numericOf(dek6[0], "Doo"), 130);
    EXPECT_EQ(dek6[0]["DatPl"].asDate(), ymd(2016, 4, 15));
    EXPECT_EQ(frame::numericOf(dek6[0], "VidPlGr"), 0);

    // Kind 8 with a date in the following month: the payment month is stored
    // and the cursor carries it as its month.
    D6Choice tax = c;
    tax.entry = 5;
    const std::vector<data::Record> taxRows = loadDekl6(f, tax, true);
    ASSERT_EQ(taxRows.size(), 1u);
    D6Values t = valuesOf(taxRows[0]);
    t.Dan38 = 9;
    t.DatPl = ymd(2016, 5, 31);
    s = saveDekl6(f, tax, t, &taxRows[0], false);
    const auto dek6d = rows(f, "Zap_Dek6D");
    ASSERT_EQ(dek6d.size(), 1u);
    EXPECT_EQ(frame::numericOf(dek6d[0], "MesDod"), 5);
    EXPECT_EQ(frame::numericOf(dek6d[0], "Dan38Dod"), 9);
    ASSERT_EQ(s.dekl6.size(), 1u);
    EXPECT_EQ(frame::numericOf(s.dekl6[0], "Mes"), 5);

    // A civil-contract amount makes the row's civil kind 4; a new kind inserts.
    D6Choice civil = c;
    civil.entry = 1;
    D6Values g;
    g.DooGr = 40;
    g.DatPl = g.DatPlGr = ymd(2016, 3, 31);
    s = saveDekl6(f, civil, g, nullptr, true);
    EXPECT_TRUE(s.inserted);
    ASSERT_EQ(s.dekl6.size(), 1u);
    EXPECT_EQ(frame::numericOf(s.dekl6[0], "VidPlGr"), 4);
    EXPECT_EQ(frame::numericOf(s.dekl6[0], "VidPl"), 4);
}

TEST(D6Editor, Month13ComputedFromTheYearsRecordsAndMakeD6)
{
    kb::testing::TempDir dir;
    const auto& f = dir.path();
    for (double m : {1.0, 2.0})
        add(f, "Employed", {{"Egn", Value("7001011234")}, {"God", Value(2016.0)}, {"Mes", Value(m)},
                            {"Wid", Value(12.0)}, {"Sbp", Value(1000.0)}, {"Ol3", Value(12.8)}, {"Ol5", Value(5.0)},
                            {"Zso1", Value(8.0)}, {"Odf", Value(0.0)}, {"Spb", Value(100.0)}, {"Zsr2", Value(4.0)}});
    add(f, "Employed", {{"Egn", Value("7001011234")}, {"God", Value(2016.0)}, {"Mes", Value(3.0)},
                        {"Wid", Value(1.0)}, {"Sbp", Value(5000.0)}, {"Ol3", Value(12.8)}});
    const D6Choice c{"2016", 13, 0, 0, true, "7001011234"};
    const std::vector<data::Record> y = loadDekl6(f, c, true);
    ASSERT_EQ(y.size(), 1u);
    EXPECT_DOUBLE_EQ(frame::numericOf(y[0], "Doo"), 256);
    EXPECT_DOUBLE_EQ(frame::numericOf(y[0], "Unff"), 100);
    EXPECT_DOUBLE_EQ(frame::numericOf(y[0], "Zzo"), 2 * (80 + 4));

    kb::test::RecordingPrompter prompter;
    kb::test::RecordingShell shell;
    frame::ZFormc z(prompter, shell);
    frame::ZPbl ob(z);
    ob.Bulstat = "121212121";
    ob.FirmNm = "Фирма";
    MakeD6Input in;
    in.row = y[0];
    in.personEgn = "7001011234";
    in.personName = "Иван Петров Иванов";
    const D6File file = makeD6(prompter, f, ob, in, ymd(2017, 2, 3));
    ASSERT_TRUE(file.written);
    EXPECT_EQ(file.name, "NRA62007_7001011234_201613_20170203.TXT");
    EXPECT_EQ(readAll(file.path), text::utf8ToCp1251("\"7001011234\",\"ИВАН ПЕТРОВ ИВАНОВ\",0,\"\",\"\",\"\",13,2016,,0,,256.00,,100.00,,168.00,,,," +
                                      std::string(13 * 3, ',') + "\"471208935\"\r\n\x1a"));

    // A kind-5 row with nothing in it: block 1 all the same, the kind in the name.
    MakeD6Input zero;
    zero.row.set("God", Value(2016.0));
    zero.row.set("Mes", Value(3.0));
    zero.row.set("VidPl", Value(5.0));
    zero.row.set("DatPl", Value(ymd(2016, 4, 25)));
    const D6File z5 = makeD6(prompter, f, ob, zero, ymd(2017, 2, 3));
    EXPECT_EQ(z5.name, "NRA62007_121212121_201603_5_20170203.TXT");
    EXPECT_EQ(readAll(z5.path), text::utf8ToCp1251("\"121212121\",\"ФИРМА\",0,\"\",\"\",\"\",03,2016,25/04/2016,0,5,,,,,,,,," +
                                    std::string(13 * 3, ',') + "\"471208935\"\r\n\x1a"));
}

TEST(D6Editor, TheListDropsAllZeroRowsOfEveryYear)
{
    kb::testing::TempDir dir;
    const auto& f = dir.path();
    add(f, "Zap_Dek6", {{"God", Value(2015.0)}, {"Mes", Value(1.0)}, {"VidPl", Value(5.0)}});
    add(f, "Zap_Dek6", {{"God", Value(2016.0)}, {"Mes", Value(2.0)}, {"VidPl", Value(5.0)}, {"Zzo", Value(5.0)},
                        {"VidPlGr", Value(4.0)}, {"DooGr", Value(3.0)}, {"DatPl", Value(ymd(2016, 3, 1))}});
    add(f, "Zap_Dek6", {{"God", Value(2016.0)}, {"Mes", Value(1.0)}, {"VidPl", Value(5.0)}, {"Doo", Value(1.0)}});
    const std::vector<data::Record> l = d6List(f, D6Choice{"2016", 1, 2, 0, false, ""});
    ASSERT_EQ(l.size(), 3u); // January, then February's civil-contract block (no date) and main block
    EXPECT_EQ(frame::numericOf(l[0], "Mes"), 1);
    EXPECT_EQ(frame::numericOf(l[1], "Doo"), 3);
    EXPECT_EQ(frame::numericOf(l[2], "Zzo"), 5);
    EXPECT_EQ(rows(f, "Zap_Dek6").size(), 2u); // 2015's empty row is gone
    EXPECT_TRUE(d6List(f, D6Choice{"2015", 1, 2, 0, false, ""}).empty());
}

} // namespace
} // namespace kb::declarations::test
