/*
 * Checks the cursor of employments that spwperson() joins from the firm's tables, and the
 * functions that work on persons and units: finding a row, moving a person and picking the most
 * frequent value. SetUp() writes six employments, three of them with a gap that keeps them out of
 * the cursor. The calls share the session's context: Egn and Par name the employment, wzPerson
 * holds the joined rows and wzPersonRow the current one. The cursor has to be built before it is
 * read, and the move test builds it again to see the new unit.
 */
#include <gtest/gtest.h>

#include "frame/person_cursor.h"
#include "frame/tests/firm/fixture.h"
#include "platform/text.h"

namespace kb::frame::test {
namespace {

constexpr const char* Ivan = "8001010000";  // works in _1 and _2
constexpr const char* Ana = "7002020000";   // works in _12; a second employment in _3 lacks its month record
constexpr const char* Boris = "6003030000"; // his position code has no row
constexpr const char* Vera = "5004040000";  // her education code has no row

data::Value v(const char* s) { return data::Value(s); }

// The category and the calendar are fixed at codes that SetUp() gives rows for, so a gap can come
// only from the position, the insured kind or the activity.
Row employment(const char* egn, const char* unit, const char* position, const char* kind, const char* activity = "")
{
    return {{"zpEgn", v(egn)},       {"zpParent", v(unit)}, {"zpKateg", v("01")}, {"zpDlag", v(position)},
            {"zpVidOsig", v(kind)},  {"zpKod_Kal", v("01")}, {"zpLNkid", v(activity)}};
}

// The key is person and unit together, so a month record completes one employment and not the
// person's others.
Row month(const char* egn, const char* unit) { return {{"zmEgn", v(egn)}, {"zmParent", v(unit)}}; }

// The fixed codes for district, region, town and quarter match the single rows that SetUp() writes
// to those tables.
Row person(const char* egn, const char* name, const char* surname, const char* education)
{
    return {{"zkEgn", v(egn)},          {"zkName", v(name)},    {"zkTate", v("Петров")}, {"zkFamil", v(surname)},
            {"zkObrazov", v(education)}, {"zkOkrag", v("22")}, {"OBKOD", v("SOF")},     {"NMKOD", v("68134")},
            {"RNKOD", v("02")}};
}

class PersonCursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        firm = inst.firm("Firma1");
        addRows(firm, "zCenz", {{{"zcKod", v("1")}, {"zcIme", v("Висше")}}});
        addRows(firm, "zOkrazi", {{{"zoKod", v("22")}, {"zoIme", v("София")}}});
        addRows(firm, "zKateg", {{{"zkKod", v("01")}, {"zkIme", v("Ръководители")}}});
        // The higher code is written first, so an order by position code cannot come out right
        // just from the order of this table.
        addRows(firm, "zDlagnos", {{{"zdKod", v("22222222")}, {"zdIme", v("Счетоводител")}},
                                   {{"zdKod", v("11111111")}, {"zdIme", v("Директор")}}});
        addRows(firm, "zNomKal", {{{"znKod", v("01")}, {"znIme", v("Основен")}}});
        addRows(firm, "zVidOsig", {{{"zvKod", v("01")}, {"zvIme", v("Трудов договор")}}});
        addRows(firm, "zKadri", {person(Ivan, "Иван", "Иванов", "1"), person(Ana, "Ана", "Петрова", "1"),
                                 person(Boris, "Борис", "Борисов", "1"), person(Vera, "Вера", "Велева", "9")});
        // The order of these rows matters: it settles ties in the cursor and is the order in which
        // the move test reads the table back.
        addRows(firm, "zPerson",
                {employment(Ivan, "_1", "22222222", "01", "1234"), employment(Ivan, "_2", "11111111", "05"),
                 employment(Ana, "_12", "11111111", "01", "5678"), employment(Boris, "_3", "99999999", "01", "1234"),
                 employment(Vera, "_3", "11111111", "01"), employment(Ana, "_3", "11111111", "01", "1234")});
        // Five records for six employments: the one missing is Ana's in _3.
        addRows(firm, "zMesIzm",
                {month(Ivan, "_1"), month(Ivan, "_2"), month(Ana, "_12"), month(Boris, "_3"), month(Vera, "_3")});
        // The place names are kept outside the firm, in the folder that also holds the template
        // firm.
        const auto places = inst.root() / "Empty";
        addRows(places, "Oblasti", {{{"Ob", v("SOF")}, {"ObIme", v("София-град")}}});
        addRows(places, "NasMesta", {{{"Nm", v("68134")}, {"NmIme", v("гр. София")}, {"ob", v("SOF")}}});
        addRows(places, "Raioni", {{{"KRaj", v("02")}, {"Name", v("Красно село")}, {"KObl", v("SOF")}}});
        // No firm is opened here; setting the folder is enough for the calls below.
        s.z.firmFolder = firm;
    }

    // Gives person and unit as one string, such as "8001010000_2". The cursor must have been built
    // before.
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (const data::Record& r : *s.z.wzPerson)
            out.push_back(text(r, "zpEgn") + text(r, "zpParent"));
        return out;
    }

    Installation inst;
    std::filesystem::path firm;
    Session s;
};

// The order is also used as the name of the test, so it must be unique and made of letters and
// digits.
struct SortCase {
    const char* order;
    std::vector<std::string> keys;
};

// PersonCursor is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PersonCursorOrder : public PersonCursor, public ::testing::WithParamInterface<SortCase> {};

TEST_P(PersonCursorOrder, HoldsEveryCompleteEmploymentInTheOrder)
{
    // Boris (position), Vera (education) and Ana in _3 (month record) are left out.
    EXPECT_EQ(spwperson(s.z, GetParam().order, ""), 3);
    EXPECT_EQ(keys(), GetParam().keys);
    // A newly built cursor stands on its first row.
    EXPECT_EQ(s.z.wzPersonRow, std::optional<std::size_t>(0));
}

// By first name Ана comes before Иван, but by surname Иванов comes before Петрова, so these two
// orders turn the persons round. By position code, 11111111 (Ivan in _2, Ana) comes before
// 22222222 (Ivan in _1).
INSTANTIATE_TEST_SUITE_P(
    Orders, PersonCursorOrder,
    ::testing::Values(SortCase{"zpEgn", {"7002020000_12", "8001010000_1", "8001010000_2"}},
                      SortCase{"zkName", {"7002020000_12", "8001010000_1", "8001010000_2"}},
                      SortCase{"zkfamil", {"8001010000_1", "8001010000_2", "7002020000_12"}},
                      // equal codes keep the table's order: Ivan in _2 before Ana
                      SortCase{"zdkod", {"8001010000_2", "7002020000_12", "8001010000_1"}}),
    [](const auto& info) { return std::string(info.param.order); });

TEST_F(PersonCursor, JoinsTheNamesOfTheCodes)
{
    // The activity names come from a cursor the caller hands in, not from a table of the firm.
    data::Cursor activities("crBulNok", data::makeFields({kb::dbf::FieldDef::C("Nok1", 4), kb::dbf::FieldDef::C("Nok2", 180)}));
    activities.append(data::Record(activities.fieldsPtr(), {v("1234"), v("Производство")}));

    spwperson(s.z, "zpEgn", "..\\Empty\\newdata\\", &activities);
    // In the order by zpEgn Ana is row 0, so Ivan's employments in _1 and _2 are rows 1 and 2.
    const data::Record& ivan1 = (*s.z.wzPerson)[1];
    const data::Record& ivan2 = (*s.z.wzPerson)[2];
    EXPECT_EQ(text(ivan1, "zvIme"), "Трудов договор");
    EXPECT_EQ(text(ivan2, "zvIme"), ""); // insured kind '05' has no row: left join
    EXPECT_EQ(text(ivan1, "zcIme"), "Висше");
    EXPECT_EQ(text(ivan1, "zoIme"), "София");
    EXPECT_EQ(text(ivan1, "zkIme"), "Ръководители");
    EXPECT_EQ(text(ivan1, "zdIme"), "Счетоводител");
    EXPECT_EQ(text(ivan1, "znIme"), "Основен");
    EXPECT_EQ(text(ivan1, "zkTate"), "Петров");
    EXPECT_EQ(text(ivan1, "zmEgn"), Ivan);
    // Rows joined by more than one employment: each employment has them whole.
    EXPECT_EQ(text(ivan2, "zkName"), "Иван");
    EXPECT_EQ(text(ivan2, "zkTate"), "Петров");
    EXPECT_EQ(text(ivan2, "zdIme"), "Директор");
    EXPECT_EQ(text((*s.z.wzPerson)[0], "zdIme"), "Директор");
    // Compared without trimming, to show that the joined name has the full width of 180.
    EXPECT_EQ(ivan1["zIdIme"].asText(), kb::text::padRight("Производство", 180));
    EXPECT_EQ(text(ivan2, "zIdIme"), "");
    EXPECT_EQ(text(ivan1, "ObIme"), "София-град");
    EXPECT_EQ(text(ivan1, "NmIme"), "гр. София");
    EXPECT_EQ(text(ivan1, "RnIme"), "Красно село");

    // Without the institute folder the names are not looked up.
    spwperson(s.z, "zpEgn", "", &activities);
    // The column is still there, filled with 180 blanks.
    EXPECT_EQ((*s.z.wzPerson)[1]["zIdIme"].asText(), std::string(180, ' '));
}

TEST_F(PersonCursor, PozLiceFindsTheExactEmployment)
{
    spwperson(s.z, "zpEgn", "");
    struct Case {
        const char* egn;
        const char* par;
        PozResult result;
        std::optional<std::size_t> row;
    };
    for (const Case& c : {Case{Ivan, "_2", PozResult::Positioned, 2}, Case{Ana, "_12", PozResult::Positioned, 0},
                          Case{Ana, "_1", PozResult::NotFound, std::nullopt}, // no prefix match of unit keys
                          Case{"", "_1", PozResult::NoPerson, std::nullopt}}) {
        s.z.Egn = c.egn;
        s.z.Par = c.par;
        // A row that fits none of the expected results, so a call that leaves it alone cannot
        // pass: a hit must set 2 or 0, and a miss must clear it.
        s.z.wzPersonRow = 1;
        EXPECT_EQ(PozLice(s.z), c.result) << c.egn << c.par;
        if (c.result != PozResult::NoPerson)
            EXPECT_EQ(s.z.wzPersonRow, c.row) << c.egn << c.par;
    }
    const std::vector<std::string> nodes = {"_1", "_12", "8001010000_1"};
    // The result counts from 1, so "_12" in second place gives 2, and 0 means not found. The last
    // check gives only the beginning of a key, which is no match.
    EXPECT_EQ(FindNodeKey(nodes, "_12"), 2);
    EXPECT_EQ(FindNodeKey(nodes, "8001010000_"), 0);
}

TEST_F(PersonCursor, MovingTakesTheCurrentMonthsRowsAlong)
{
    // Same person and unit in months 3 and 2. The move is made for March 2011, so the second row
    // has to stay behind.
    addRows(firm, "Honorar", {{{"God", v("2011")}, {"Mes", v("3")}, {"Egn", v(Ivan)}, {"zParent", v("_1")}},
                              {{"God", v("2011")}, {"Mes", v("2")}, {"Egn", v(Ivan)}, {"zParent", v("_1")}}});
    // The month is written " 3" here and "3" in Honorar, and both must be taken as month 3. The
    // third row belongs to the employment in _2 and must not move.
    addRows(firm, "zDodGod", {{{"zaGod", v("2011")}, {"zaMes", v(" 3")}, {"Egn", v(Ivan)}, {"Zveno", v("_1")}},
                              {{"zaGod", v("2011")}, {"zaMes", v(" 2")}, {"Egn", v(Ivan)}, {"Zveno", v("_1")}},
                              {{"zaGod", v("2011")}, {"zaMes", v(" 3")}, {"Egn", v(Ivan)}, {"Zveno", v("_2")}}});
    // These rows name no month, so both go with the person, whatever their KKor.
    addRows(firm, "UVED62", {{{"Egn", v(Ivan)}, {"uParent", v("_1")}, {"KKor", v("0")}},
                             {{"Egn", v(Ivan)}, {"uParent", v("_1")}, {"KKor", v("1")}}});
    addRows(firm, "NachOtp", {{{"Egn", v(Ivan)}, {"God", v("2010")}, {"zParent", v("_1")}}});
    spwperson(s.z, "zpEgn", "");
    s.z.Egn = Ivan;
    s.z.Par = "_1";

    s.prompter.script({Answer::No});
    EXPECT_EQ(movePerson(s.z, "_3", "8001010000 Иван Петров Иванов", 2011, 3), MoveResult::Declined);
    EXPECT_EQ(s.prompter.last().text, "Сигурно ли е, че желаете преместването на 8001010000 Иван Петров Иванов в "
                                      "посоченото звено?");
    EXPECT_EQ(s.prompter.last().defaultAnswer, Answer::No);
    EXPECT_EQ(text(rows(firm, "zPerson")[0], "zpParent"), "_1");

    // The target is the unit the person is already in. No answer is scripted, as there is nothing
    // to confirm.
    EXPECT_EQ(movePerson(s.z, "_1", "x", 2011, 3), MoveResult::Nothing);
    // Ivan already has an employment in _2, and a move there would give two with the same key.
    EXPECT_EQ(movePerson(s.z, "_2", "x", 2011, 3), MoveResult::Refused);
    EXPECT_EQ(s.prompter.last().text, MsgPersonAlreadyInUnit);

    s.prompter.script({Answer::Yes});
    EXPECT_EQ(movePerson(s.z, "_3", "x", 2011, 3), MoveResult::Moved);
    auto units = [&](const char* table, const char* field) {
        std::vector<std::string> out;
        for (const data::Record& r : rows(firm, table))
            out.push_back(text(r, field));
        return out;
    };
    // Rows are changed in place, so the table order holds: Ivan's first row becomes _3, and the
    // three at the end are Boris, Vera and Ana, who were there before.
    EXPECT_EQ(units("zPerson", "zpParent"), (std::vector<std::string>{"_3", "_2", "_12", "_3", "_3", "_3"}));
    EXPECT_EQ(units("zMesIzm", "zmParent"), (std::vector<std::string>{"_3", "_2", "_12", "_3", "_3"}));
    EXPECT_EQ(units("Honorar", "zParent"), (std::vector<std::string>{"_3", "_1"}));
    EXPECT_EQ(units("zDodGod", "Zveno"), (std::vector<std::string>{"_3", "_1", "_2"}));
    EXPECT_EQ(units("UVED62", "uParent"), (std::vector<std::string>{"_3", "_3"}));
    EXPECT_EQ(units("NachOtp", "zParent"), (std::vector<std::string>{"_3"})); // the leave register moves too
    spwperson(s.z, "zpEgn", "");
    // Both of Ivan's rows have the same zpEgn, so they keep the table's order, with _3 before _2.
    EXPECT_EQ(keys(), (std::vector<std::string>{"7002020000_12", "8001010000_3", "8001010000_2"}));

    // Ana's employment in _3 has no month record, so it is not in the
    // cursor; a second one of the same key is still refused.
    s.z.Egn = Ana;
    s.z.Par = "_12";
    EXPECT_EQ(movePerson(s.z, "_3", "x", 2011, 3), MoveResult::Refused);
}

TEST_F(PersonCursor, MostFrequentValuePicksTheListRow)
{
    // Each row is a name and its code. The last argument below picks the column to compare,
    // counted from 1.
    const std::vector<std::vector<std::string>> list = {{"Търговия", "5678"}, {"Производство", "1234"}};
    EXPECT_EQ(zPersMaxItem(firm, "zPerson", "zpLNkid", list, 2), 2); // 1234 three times, blank twice
    // Column 1 holds the names, and none of them equals the code 1234, so the result is 0 for no
    // row.
    EXPECT_EQ(zPersMaxItem(firm, "zPerson", "zpLNkid", list, 1), 0);
    EXPECT_EQ(zPersMaxItem(firm, "zSpd", "Egn", list, 2), 0); // no rows
}

} // namespace
} // namespace kb::frame::test
