/*
 * Checks rows and cursors in memory, without a file. A Record pairs a shared field list with
 * values of its own, finds fields by name in any case and refuses unknown names, wrong types and
 * wrong value counts. A Cursor is a named run of such rows that can be searched, sorted and
 * appended to, provided the new row's fields equal its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/record.h"

namespace kb::data {
namespace {

using kb::dbf::FieldDef;

// Makes a new list at each call, so records from two calls have equal but separate lists; the
// cursor test depends on that. The five fields take positions 0 to 4, which makes 5 the first
// invalid index.
FieldsPtr personFields()
{
    return makeFields({FieldDef::C("zpEgn", 10), FieldDef::C("zpParent", 6), FieldDef::N("zpOsnZap", 9, 2),
                       FieldDef::D("zpDataPost"), FieldDef::L("zpTrNoi")});
}

TEST(Record, FieldsAreFoundInAnyCase)
{
    Record r(personFields());
    r.set("ZPEGN", "8001011234");
    for (const char* name : {"zpEgn", "ZPEGN", "zpegn", "ZpEgN"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r[name], Value("8001011234"));
        EXPECT_EQ(r.get(name), Value("8001011234"));
        EXPECT_TRUE(r.has(name));
    }
    EXPECT_EQ(r.at(0), Value("8001011234"));
    EXPECT_EQ(r.fields().indexOf("ZPTRNOI"), 4u);
}

TEST(Record, UnknownFieldIsAnErrorNamingIt)
{
    Record r(personFields());
    EXPECT_FALSE(r.has("zpEgnx"));
    try {
        (void)r["zpEgnx"];
        FAIL() << "no error";
    } catch (const FieldError& e) {
        EXPECT_STREQ(e.what(), "Няма поле zpEgnx");
    }
    EXPECT_THROW(r.set("zpEgnx", "1"), FieldError);
    EXPECT_THROW(r.set(5, "1"), FieldError);
    EXPECT_THROW((void)r.at(5), FieldError);
    // A prefix or a longer name is another name.
    EXPECT_THROW((void)r["zpEg"], FieldError);
    static_assert(std::is_base_of_v<std::runtime_error, FieldError>);
}

TEST(Record, BlankRowAndTypedValues)
{
    Record r(personFields());
    // A new row holds blanks of each field's own type, not nulls: empty text, zero, the empty date
    // and false.
    EXPECT_EQ(r["zpEgn"], Value(std::string()));
    EXPECT_EQ(r["zpOsnZap"], Value(0.0));
    EXPECT_EQ(r["zpDataPost"], Value(kb::Date()));
    EXPECT_EQ(r["zpTrNoi"], Value(false));

    r.set("zpOsnZap", 1234.5);
    r.set("zpDataPost", *kb::Date::fromYmd(2024, 3, 1));
    r.set("zpTrNoi", Value()); // null goes into any field
    EXPECT_EQ(r["zpOsnZap"], Value(1234.5));
    EXPECT_TRUE(r["zpTrNoi"].isNull());

    // A value of another type leaves the field as it was.
    try {
        // Text is not converted even when it reads as a number, so 1234.5 must still be there
        // afterwards.
        r.set("zpOsnZap", "1234");
        FAIL() << "no error";
    } catch (const TypeError& e) {
        EXPECT_NE(std::string(e.what()).find("zpOsnZap"), std::string::npos);
    }
    EXPECT_EQ(r["zpOsnZap"], Value(1234.5));
    EXPECT_THROW(r.set("zpEgn", 1), TypeError);
    EXPECT_THROW(r.set("zpDataPost", "01.03.2024"), TypeError);
    EXPECT_THROW(Record(personFields(), {Value("1")}), FieldError); // too few values
}

TEST(Record, CopiesShareTheFieldList)
{
    Record a(personFields());
    a.set("zpEgn", "1");
    // Copying duplicates the values but not the field list: the addresses of the lists match,
    // while setting zpEgn in b leaves a alone.
    Record b = a;
    b.set("zpEgn", "2");
    EXPECT_EQ(a["zpEgn"], Value("1"));
    EXPECT_EQ(&a.fields(), &b.fields());
    EXPECT_NE(a, b);
    b.set("zpEgn", "1");
    EXPECT_EQ(a, b);
}

TEST(Fields, NameTwiceInAnyCaseIsRefused)
{
    EXPECT_THROW(makeFields({FieldDef::C("Egn", 10), FieldDef::C("EGN", 10)}), FieldError);
}

TEST(Cursor, FindSortAndForeignRows)
{
    Cursor wz("wzPerson", personFields());
    struct Row {
        const char* egn;
        const char* unit;
        double pay;
    };
    for (Row row : {Row{"3", "_1", 900}, Row{"1", "_2", 1200}, Row{"2", "_1", 900}, Row{"1", "_1", 700}}) {
        // The reference is to the row inside the cursor, so filling it needs no write back; it is
        // not used after the next append.
        Record& r = wz.append();
        r.set("zpEgn", row.egn);
        r.set("zpParent", row.unit);
        r.set("zpOsnZap", row.pay);
    }
    ASSERT_EQ(wz.size(), 4u);
    EXPECT_EQ(wz.name(), "wzPerson");

    auto employment = [](std::string egn, std::string unit) {
        // Captured by value because the predicate outlives the parameters of employment.
        return [=](const Record& r) { return r["zpEgn"].asText() == egn && r["zpParent"].asText() == unit; };
    };
    // Row 1 has the same zpEgn but unit _2, so only row 3 satisfies both conditions.
    EXPECT_EQ(wz.findIndex(employment("1", "_1")), 3u);
    EXPECT_EQ(wz.findFirst(employment("9", "_1")), nullptr);
    // findFirst points into the cursor: the 900 in row 2 becomes 950 in place.
    wz.findFirst(employment("2", "_1"))->set("zpOsnZap", 950.0);
    EXPECT_EQ(wz[2]["zpOsnZap"], Value(950.0));

    // Stable: equal keys keep the order in which they stood.
    wz.sortBy([](const Record& r) { return r["zpEgn"].asText(); });
    std::string order;
    for (const Record& r : wz)
        order += r["zpEgn"].asText() + r["zpParent"].asText() + " ";
    // "1_2" was appended before "1_1" and stays ahead of it, which a sort that also compared units
    // would reverse.
    EXPECT_EQ(order, "1_2 1_1 2_1 3_1 ");

    // Negating the key sorts downwards: -1200 comes before -950, -900 and -700.
    wz.sortBy([](const Record& r) { return -r["zpOsnZap"].asNumber(); });
    EXPECT_EQ(wz[0]["zpOsnZap"], Value(1200.0));

    EXPECT_THROW(wz.append(Record(makeFields({FieldDef::C("zkEgn", 10)}))), FieldError);
    // A row over an equal field list made elsewhere belongs.
    EXPECT_NO_THROW(wz.append(Record(personFields())));
    EXPECT_THROW(wz.at(9), std::out_of_range);
}

} // namespace
} // namespace kb::data
