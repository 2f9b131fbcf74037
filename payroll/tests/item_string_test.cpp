/*
 * Checks the codec that packs a month's accrual and deduction lines into fixed-width strings and
 * reads them back. The strings carry no separators: item codes stand in one field, values in
 * another, and only the kind layouts found through a LayoutLookup tell where a value begins and
 * ends. The tests therefore go from single fields to whole months, then to the 254-character
 * split, a real table, refusals and reused output lines. Most of them take their layouts from
 * standardLayouts and change their own copy where a case needs another kind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "data/create_table.h"
#include "data/table_access.h"
#include "payroll/item_string.h"
#include "payroll/messages.h"
#include "platform/text.h"

namespace kb::payroll {
namespace {

namespace fs = std::filesystem;
using data::Value;

// The optional is dereferenced without a check, so pass only dates that exist.
Date d(int y, unsigned m, unsigned day)
{
    return *Date::fromYmd(y, m, day);
}

// Kinds of both sides by own code; a code missing here has no kind.
struct Layouts {
    // Tests add or alter kinds here directly; the change is seen by lookups made earlier too,
    // since they read these maps at call time.
    std::map<std::string, KindLayout> accruals, deductions;

    // The returned function holds this object's address and hands out pointers into its maps, so
    // the Layouts must outlive the lookup and whatever keeps those pointers.
    LayoutLookup lookup() const
    {
        return [this](Side side, std::string_view code) -> const KindLayout* {
            const auto& m = side == Side::Accruals ? accruals : deductions;
            const auto it = m.find(std::string(code));
            // Null is how an unknown code is reported; the codec turns it into the msgNoKind
            // refusals tested below.
            return it == m.end() ? nullptr : &it->second;
        };
    }
};

// An absence: days, from and to, average; 2 + 8 + 8 + 11 = 29 characters.
const KindLayout Leave{"Платен отпуск",
                       {{"005", 'N', 2, 0, 8}, {"006", 'D', 8, 0, 9}, {"007", 'D', 8, 0, 10}, {"011", 'N', 11, 6, 11}}};
// Only computed fields: takes no characters.
const KindLayout BasePay{"Основна заплата", {}};
// A deduction with a text and an amount.
const KindLayout Card{"Превод по карта", {{"036", 'C', 22, 0, 5}, {"023", 'N', 9, 2, 7}}};

// Returned by value, so a test may add a kind or spoil one without touching the others.
Layouts standardLayouts()
{
    Layouts l;
    l.accruals["001"] = BasePay;
    l.accruals["020"] = Leave;
    l.deductions["975"] = Card;
    return l;
}

// Fills columns 8 to 11, the same ones the Leave layout names as the last number of its fields. A
// column that differed from the layout would not be packed.
Line leaveLine(int days, Date from, Date to, double avg)
{
    Line l("020", "Платен отпуск");
    l(8) = Value(double(days));
    l(9) = Value(from);
    l(10) = Value(to);
    l(11) = Value(avg);
    return l;
}

TEST(ItemString, EncodesEachTypeInItsWidth)
{
    // An empty optional in stored means the value is refused. The amount 2.675 lies slightly below
    // that figure in binary, so plain formatting would give 2.67; the expected 2.68 needs decimal
    // rounding half away from zero. For width 6 with two decimals, 1000.00 and -100.00 each need
    // seven characters and must not be cut.
    struct Row {
        const char* name;
        StoredField field;
        Value value;
        std::optional<std::string> stored;
    } rows[] = {
        {"amount right-aligned", {"x", 'N', 9, 2, 5}, Value(1234.5), "  1234.50"},
        {"amount rounded half away", {"x", 'N', 6, 2, 5}, Value(2.675), "  2.68"},
        {"negative amount", {"x", 'N', 7, 2, 5}, Value(-12.3), " -12.30"},
        {"null number is 0", {"x", 'N', 4, 1, 5}, Value(), " 0.0"},
        {"number that does not fit", {"x", 'N', 6, 2, 5}, Value(1000.0), std::nullopt},
        {"sign counts in the width", {"x", 'N', 6, 2, 5}, Value(-100.0), std::nullopt},
        {"date as yyyymmdd", {"x", 'D', 8, 0, 9}, Value(d(2013, 3, 5)), "20130305"},
        {"empty date is blanks", {"x", 'D', 8, 0, 9}, Value(Date()), "        "},
        {"text left-aligned", {"x", 'C', 4, 0, 5}, Value("ab"), "ab  "},
        {"Cyrillic counts by characters", {"x", 'C', 5, 0, 5}, Value("Иван"), "Иван "},
        {"text longer than its field", {"x", 'C', 3, 0, 5}, Value("abcd"), std::nullopt},
        {"text held as Q", {"x", 'Q', 3, 0, 5}, Value("q"), "q  "},
        {"a number in a text field", {"x", 'C', 3, 0, 5}, Value(1.0), std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(encodeField(r.field, r.value), r.stored);
    }
}

// The two sides read the same characters differently: an accrual is rounded to the field's
// decimals, so 1.235 becomes 1.24, while a deduction stays 1.235. Blanks and text without a
// leading number read as 0, and digits followed by letters give the digits.
TEST(ItemString, DecodesAccrualsRoundedAndDeductionsAsStored)
{
    const StoredField amount{"x", 'N', 8, 2, 5};
    struct Row {
        const char* text;
        double accrual;
        double deduction;
    } rows[] = {
        {"   1.235", 1.24, 1.235}, // a value written by hand with an extra decimal
        {"  -2.50 ", -2.5, -2.5},
        {"        ", 0, 0},
        {"abc     ", 0, 0},
        {" 12abc  ", 12, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(decodeField(amount, r.text, Side::Accruals), Value(r.accrual));
        EXPECT_EQ(decodeField(amount, r.text, Side::Deductions), Value(r.deduction));
    }
    const StoredField date{"x", 'D', 8, 0, 9};
    // Eight blanks are what an empty date is encoded as, so this closes the round trip.
    EXPECT_EQ(decodeField(date, "        ", Side::Accruals), Value(Date()));
    EXPECT_EQ(decodeField(date, "20240229", Side::Accruals), Value(d(2024, 2, 29)));
    const StoredField txt{"x", 'C', 4, 0, 5};
    // Because padding is kept, a text shorter than its field does not come back equal to what was
    // packed. The round trips below that compare whole lines use texts exactly as wide as their
    // fields.
    EXPECT_EQ(decodeField(txt, "ab  ", Side::Deductions), Value("ab  ")); // trailing blanks kept
}

TEST(ItemString, MonthWithoutItemsIsBlank)
{
    const Layouts l = standardLayouts();
    const Packed p = packItems({}, {}, l.lookup());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.stored.Broj_N, 0);
    EXPECT_EQ(p.stored.Broj_U, 0);
    EXPECT_EQ(text::trim(p.stored.VhodPera), "");
    for (const std::string* s : {&p.stored.PeraDatN, &p.stored.PeraDtN1, &p.stored.PeraDatU, &p.stored.PeraDtU1}) {
        // The fields are padded to full width even when nothing is stored; an empty string would
        // be a different result.
        EXPECT_EQ(s->size(), 254u);
        EXPECT_EQ(text::trim(*s), "");
    }
    const Unpacked u = unpackItems(p.stored, l.lookup());
    EXPECT_EQ(u.error, "");
    EXPECT_TRUE(u.Akn.empty());
    EXPECT_TRUE(u.Aku.empty());
}

// Packs two accruals and a deduction, checks the raw characters, then reads them back to equal
// lines.
TEST(ItemString, CodesAndFieldsInLineOrder)
{
    const Layouts l = standardLayouts();
    Line card("975", "Превод по карта");
    card(5) = Value("BG80BNBG96611020345678");
    card(7) = Value(150.0);
    const std::vector<Line> akn{Line("001", "Основна заплата"),
                                leaveLine(3, d(2024, 3, 4), d(2024, 3, 6), 55.123456)};
    const Packed p = packItems(akn, {card}, l.lookup());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.stored.Broj_N, 2);
    EXPECT_EQ(p.stored.Broj_U, 1);
    // Three characters per item, accruals first and deductions after them. Nothing in the string
    // marks where the sides meet; Broj_N = 2 tells that 975 is the first deduction.
    EXPECT_EQ(text::trimRight(p.stored.VhodPera), "001020975");
    // The basic pay adds nothing, so the leave starts at once: 2 characters of days, two dates of
    // 8 and an average of 11, 29 in total.
    EXPECT_EQ(text::trimRight(p.stored.PeraDatN), " 32024030420240306  55.123456");
    EXPECT_EQ(text::trimRight(p.stored.PeraDatU), "BG80BNBG96611020345678   150.00");

    const Unpacked u = unpackItems(p.stored, l.lookup());
    ASSERT_EQ(u.error, "");
    ASSERT_EQ(u.Akn.size(), 2u);
    EXPECT_EQ(u.Akn[0], akn[0]);
    EXPECT_EQ(u.Akn[1], akn[1]);
    ASSERT_EQ(u.Aku.size(), 1u);
    EXPECT_EQ(u.Aku[0], card);
    // The position is 1-based and points just past the last character read: 29 + 1 for the
    // accruals, 22 + 9 + 1 for the deductions.
    EXPECT_EQ(u.nPointN, 30);
    EXPECT_EQ(u.nPointU, 32);
}

// The split at 254 characters: a side of exactly 254 characters leaves the
// second field blank; one more character moves into it; a field that starts
// at character 250 is read across the boundary.
TEST(ItemString, SideSplitsAt254Characters)
{
    struct Row {
        const char* name;
        // Sets where the date starts. With 249 the date takes characters 250 to 257, so 20241 ends
        // the first field and 231 opens the second.
        int fillWidth; // a text field before the date
        std::size_t secondUsed;
    } rows[] = {
        {"exactly 254", 246, 0},        // 246 + 8 = 254
        {"one more character", 247, 1}, // the date's last digit in PeraDtN1
        {"date from character 250", 249, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Layouts l;
        l.accruals["050"] = KindLayout{"Бонус", {{"200", 'C', r.fillWidth, 0, 6}, {"006", 'D', 8, 0, 9}}};
        Line line("050", "Бонус");
        line(6) = Value(std::string(static_cast<std::size_t>(r.fillWidth), 'x'));
        line(9) = Value(d(2024, 12, 31));
        const Packed p = packItems({line}, {}, l.lookup());
        ASSERT_EQ(p.error, "");
        // Trimming counts correctly here because the date ends in a digit, never a blank.
        EXPECT_EQ(text::trimRight(p.stored.PeraDtN1).size(), r.secondUsed);
        const Unpacked u = unpackItems(p.stored, l.lookup());
        ASSERT_EQ(u.error, "");
        ASSERT_EQ(u.Akn.size(), 1u);
        EXPECT_EQ(u.Akn[0](9), Value(d(2024, 12, 31)));
        EXPECT_EQ(u.nPointN, r.fillWidth + 9);
    }
}

// Lines without stored fields still count as items and keep their places, even when a code
// repeats. The names a and b are not stored, which is why reading gives the kind's name instead.
TEST(ItemString, KindsWithoutStoredFieldsTakeNoRoom)
{
    const Layouts l = standardLayouts();
    const std::vector<Line> akn{Line("001", "a"), Line("001", "b"),
                                leaveLine(1, d(2024, 1, 2), d(2024, 1, 2), 1)};
    const Packed p = packItems(akn, {}, l.lookup());
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(text::trimRight(p.stored.PeraDatN), " 12024010220240102   1.000000");
    const Unpacked u = unpackItems(p.stored, l.lookup());
    ASSERT_EQ(u.Akn.size(), 3u);
    EXPECT_EQ(u.Akn[2](8), Value(1.0));
    EXPECT_EQ(u.Akn[0](2), Value("Основна заплата")); // the kind's current name
}

TEST(ItemString, ThroughTheMonthlyTable)
{
    // The stored string written into zMesIzm and read back: Cyrillic texts are
    // one byte each in the table's code page, so the 254-character fields hold.
    const fs::path dir = fs::temp_directory_path() / ("kb_item_string_table_" + std::to_string(::getpid()));
    // Clears what an earlier run may have left: a failed ASSERT returns before the removal at the
    // end. The process id in the name keeps parallel runs apart.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Layouts l;
    l.deductions["400"] = KindLayout{"Заем", {{"201", 'C', 120, 0, 6}, {"202", 'C', 130, 0, 7}, {"006", 'N', 11, 2, 5}}};
    Line loan("400", "Заем");
    std::string longText, longer;
    for (int i = 0; i < 120; ++i)
        longText += "щ";
    for (int i = 0; i < 130; ++i)
        longer += "ж";
    // The texts take 120 + 130 = 250 characters, so the 11-character amount straddles the split: 4
    // characters in PeraDatU and 7 in PeraDtU1. In UTF-8 each of these letters is two bytes, so a
    // split counted in bytes would fall elsewhere.
    loan(6) = Value(longText);
    loan(7) = Value(longer);
    loan(5) = Value(99999.99);
    const Packed p = packItems({}, {loan}, l.lookup());
    ASSERT_EQ(p.error, "");
    {
        // The inner block ends this table's lifetime before the folder's table is opened again for
        // reading.
        kb::dbf::Table t = data::createTable(dir, data::tableDef("zMesIzm"));
        data::Record row(data::fieldsOf(t));
        row.set("VhodPera", Value(p.stored.VhodPera));
        row.set("Broj_U", Value(1.0));
        row.set("PeraDatU", Value(p.stored.PeraDatU));
        row.set("PeraDtU1", Value(p.stored.PeraDtU1));
        data::appendRecord(t, row);
    }
    kb::dbf::Table t = data::openTable(dir, "zMesIzm");
    const data::Record back = data::readRows(t).at(0).record;
    StoredItems s;
    s.Broj_U = static_cast<int>(back["Broj_U"].asNumber());
    s.VhodPera = back["VhodPera"].asText();
    s.PeraDatU = back["PeraDatU"].asText();
    s.PeraDtU1 = back["PeraDtU1"].asText();
    const Unpacked u = unpackItems(s, l.lookup());
    ASSERT_EQ(u.error, "");
    ASSERT_EQ(u.Aku.size(), 1u);
    EXPECT_EQ(u.Aku[0], loan);
    fs::remove_all(dir);
}

// Packing must report an error where shortening or skipping would shift the values that follow.
// Each case breaks one rule only.
TEST(ItemString, RefusesWhatWouldBreakTheFormat)
{
    Layouts l = standardLayouts();
    l.accruals["060"] = KindLayout{"Широко", {{"300", 'C', 300, 0, 6}}};

    // 31 items.
    std::vector<Line> many(31, Line("001", "Основна заплата"));
    // These items take no value characters, so only their number can cause the refusal.
    EXPECT_EQ(packItems(many, {}, l.lookup()).error, MsgTooManyItems);
    // Two wide items: 600 characters on the accrual side.
    Line wide("060", "Широко");
    wide(6) = Value("x");
    // Room is counted by field width, not by content: the single x still takes 300 characters. Two
    // such items need 600, more than the 2 × 254 = 508 of a side.
    EXPECT_EQ(packItems({wide, wide}, {}, l.lookup()).error, msgSideFull(false));
    // A value that does not fit its field is named, not cut.
    Line leave = leaveLine(100, Date(), Date(), 0);
    // 100 days need three characters in the two-character field 005; the message carries the kind,
    // the field and its width.
    EXPECT_EQ(packItems({leave}, {}, l.lookup()).error, msgValueTooWide("020", "005", 2));
    // A line whose kind is gone.
    EXPECT_EQ(packItems({}, {Line("999", "?")}, l.lookup()).error, msgNoKind(true, "999"));
}

// Answers, before a line exists, whether one more item of a code would fit, with an empty text for
// yes. The rules match those of packing: number of items, room on the side, known kind.
TEST(ItemString, ChecksBeforeAnItemIsAdded)
{
    Layouts l = standardLayouts();
    l.accruals["060"] = KindLayout{"Широко", {{"300", 'C', 300, 0, 6}}};
    const std::vector<Line> one{Line("060", "Широко")};
    EXPECT_EQ(checkAddItem(one, {}, Side::Accruals, "001", l.lookup()), "");
    // 300 characters are in use and another 300 would make 600, over the 508 of the side.
    EXPECT_EQ(checkAddItem(one, {}, Side::Accruals, "060", l.lookup()), msgSideFull(false));
    EXPECT_EQ(checkAddItem(one, {}, Side::Deductions, "975", l.lookup()), ""); // the other side has room
    const std::vector<Line> full(30, Line("001", "Основна заплата"));
    // The limit of 30 is for both sides together: thirty accruals leave no place for a first
    // deduction.
    EXPECT_EQ(checkAddItem(full, {}, Side::Deductions, "975", l.lookup()), MsgTooManyItems);
    EXPECT_EQ(checkAddItem({}, {}, Side::Accruals, "777", l.lookup()), msgNoKind(false, "777"));
}

// Reading depends on the layouts in force at that moment, so a kind that is gone, incomplete or
// changed must give an error instead of values taken from the wrong characters.
TEST(ItemString, MonthThatCannotBeReadIsNotGuessed)
{
    Layouts l = standardLayouts();
    const Packed p = packItems({leaveLine(2, d(2024, 1, 1), d(2024, 1, 2), 10)}, {}, l.lookup());
    ASSERT_EQ(p.error, "");

    StoredItems unknown = p.stored;
    unknown.VhodPera = "777";
    Unpacked u = unpackItems(unknown, l.lookup());
    EXPECT_EQ(u.error, msgNoKind(false, "777"));
    // The refusal leaves no lines behind that could be taken for a readable month.
    EXPECT_TRUE(u.Akn.empty());

    // The kind's fields are still complete here; a filled missingField alone is enough to refuse
    // the month.
    l.accruals["020"].missingField = "013";
    u = unpackItems(p.stored, l.lookup());
    EXPECT_EQ(u.error, msgNoDescriptor("020", "013"));

    // A kind whose fields grew past what the string holds.
    Layouts grown = standardLayouts();
    // The leave now asks for 29 + 500 = 529 characters, beyond the 508 a side can hold.
    grown.accruals["020"].fields.push_back({"900", 'C', 500, 0, 12});
    u = unpackItems(p.stored, grown.lookup());
    EXPECT_EQ(u.error, msgLayoutMismatch(false));
}

// Unpacking into lines already there (of other kinds, with values in other
// columns, more or fewer of them, a month that failed) gives what a fresh
// unpack gives.
TEST(ItemString, UnpackingIntoUsedLinesEqualsAFreshUnpack)
{
    const Layouts l = standardLayouts();
    Line card("975", "Превод по карта");
    card(5) = Value("BG80BNBG96611020345678");
    card(7) = Value(150.0);
    const Packed two = packItems({Line("001", "Основна заплата"), leaveLine(3, d(2024, 3, 4), d(2024, 3, 6), 5.5)},
                                 {card}, l.lookup());
    const Packed one = packItems({leaveLine(1, d(2024, 3, 1), d(2024, 3, 1), 2)}, {}, l.lookup());
    ASSERT_EQ(two.error, "");
    ASSERT_EQ(one.error, "");
    // Only the codes are replaced; the counts and values stay, so the read fails on the first
    // code.
    const StoredItems unknown = [&] {
        StoredItems s = two.stored;
        s.VhodPera = "777";
        return s;
    }();

    // Carries values in columns 3, 4 and 20, which the leave layout does not store. If reuse only
    // overwrote the stored columns, these would survive and the comparison would fail.
    Line used = leaveLine(9, d(2023, 1, 2), d(2023, 1, 3), 1);
    used(3) = Value("база");
    used(4) = Value("   12.00");
    used(20) = Value(12.0);
    // No lines, fewer than or as many as needed, more than needed, and a deduction kind standing
    // where an accrual will go.
    const std::vector<std::vector<Line>> before{{}, {used}, {used, used, used, used}, {card, used}};
    for (const StoredItems* stored : {&two.stored, &one.stored, &unknown}) {
        const Unpacked fresh = unpackItems(*stored, l.lookup());
        for (const std::vector<Line>& lines : before) {
            SCOPED_TRACE(std::to_string(lines.size()) + " lines before, " + stored->VhodPera.substr(0, 9));
            Unpacked into;
            into.Akn = lines;
            into.Aku = lines;
            // Stale positions and an old error text: a successful read must reset both, not just
            // fill the lines.
            into.nPointN = into.nPointU = 40;
            into.error = "earlier";
            unpackItems(*stored, l.lookup(), into);
            EXPECT_EQ(into.error, fresh.error);
            EXPECT_EQ(into.Akn, fresh.Akn);
            EXPECT_EQ(into.Aku, fresh.Aku);
            // After a failed read only the error and the lines are compared; the positions are
            // left open.
            if (fresh.error.empty()) {
                EXPECT_EQ(into.nPointN, fresh.nPointN);
                EXPECT_EQ(into.nPointU, fresh.nPointU);
            }
        }
    }
}

} // namespace
} // namespace kb::payroll
