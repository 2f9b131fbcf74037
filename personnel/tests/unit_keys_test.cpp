/*
 * Checks how the units of the firm's tree are keyed: the characters a key is made of, the editor
 * that adds and removes units, and the pass that turns decimal keys into keys of one character a
 * level. The tree tests work on tables of a firm folder: they seed rows by field name, call the
 * editor or upd_Key, then read whole columns back. Seeded rows are appended behind the root row of
 * the template, so back() and the last places of a column show what the test itself put there.
 */
#include "personnel/unit_keys.h"

#include <gtest/gtest.h>

#include "data/table_access.h"
#include "personnel/tests/template_firm.h"
#include "platform/text.h"
#include "tests/support/table_rows.h"

namespace kb::personnel {
namespace {

using data::Value;

TEST(UnitKeys, Characters)
{
    // From 10 on the tested characters keep their ASCII distance: A is 65 and stands at 10, a is
    // 97 and stands at 42, y is 121 and stands at 66. 0 and 67 lie outside the range and give an
    // empty key.
    struct Case {
        int n;
        const char* key;
    } cases[] = {{1, "1"}, {9, "9"}, {10, "A"}, {35, "Z"}, {42, "a"}, {66, "y"}, {67, ""}, {0, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(NTOCKey(c.n), c.key) << c.n;
        if (*c.key)
            EXPECT_EQ(keyPosition(c.key[0]), c.n) << c.n;
    }
    EXPECT_EQ(newKey(10), "A");
    EXPECT_EQ(newKey(3), "3");
    // Padding with z to six characters puts a unit after its own sub-units: _1zzzz sorts after
    // _11zzz. The empty key of the root becomes all z and sorts last.
    EXPECT_EQ(ztSortOf("_12"), "_12zzz");
    EXPECT_EQ(ztSortOf(""), "zzzzzz");
}

class UnitTreeTest : public test::TemplateFirm {
protected:
    void units(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        kb::dbf::Table t = data::openTable(firm.folder(), "zTree");
        std::vector<data::Changes> named;
        for (const auto& [k, p] : rows)
            named.push_back({{"ztKey", Value(k)}, {"ztParent", Value(p)}, {"ztText", Value("Звено " + k)}});
        testing::appendNamedRows(t, named);
    }
};

TEST_F(UnitTreeTest, NewUnitsTakeTheNextKeyOfTheirParent)
{
    UnitTreeEditor editor(firm.z());
    EXPECT_EQ(editor.add(std::nullopt, false, " Администрация "), "_1");
    // Eight more units bring the top level to _9, so the one after them is the tenth and takes the
    // first letter.
    for (int i = 2; i <= 9; ++i)
        editor.add(std::string("_1"), false, "Звено");
    EXPECT_EQ(editor.add(std::string("_9"), false, "Десето"), "_A");
    EXPECT_EQ(editor.add(std::string("_A"), true, "Под"), "_A1");
    EXPECT_TRUE(editor.lRet);
    EXPECT_EQ(column("zTree", "ztSort").back(), "_A1zzz");
    EXPECT_EQ(column("zTree", "ztText").back(), "Под");
}

TEST_F(UnitTreeTest, TheLimitTheDepthAndAReusedHighestKey)
{
    std::vector<std::pair<std::string, std::string>> top;
    for (int n = 1; n <= 66; ++n)
        top.emplace_back("_" + NTOCKey(n), "");
    // Six characters already fill the width of ztSort, so a sub-unit of this one would need a
    // seventh.
    top.emplace_back("_1ABCD", "_1ABC");
    units(top);
    UnitTreeEditor editor(firm.z());
    EXPECT_FALSE(editor.add(std::nullopt, false, "Ново"));
    EXPECT_EQ(firm.prompter.last().text, MsgUnitLimit);
    EXPECT_FALSE(editor.add(std::string("_1ABCD"), true, "Ново"));
    EXPECT_EQ(firm.prompter.last().text, MsgUnitDepth);
    EXPECT_TRUE(editor.lRet); // the depth refusal counts as a change

    // '_y' deleted: the highest key is given again; '_2' deleted is not.
    firm.prompter.script({frame::Answer::Yes, frame::Answer::Yes});
    EXPECT_TRUE(editor.remove(std::string("_y")));
    EXPECT_TRUE(editor.remove(std::string("_2")));
    // The highest key left is _x at 65, so the next is 66, _y. The gap at _2 is passed over.
    EXPECT_EQ(editor.add(std::nullopt, false, "Ново"), "_y");
}

TEST_F(UnitTreeTest, DeleteRefusals)
{
    // _1 is held by its sub-unit _11, _2 by a zDodGod row and _3 by a person, so each refusal has
    // one cause.
    units({{"_1", ""}, {"_11", "_1"}, {"_2", ""}, {"_3", ""}});
    add("zDodGod", {{"Zveno", Value("_2")}});
    add("zPerson", {{"zpEgn", Value("7501010010")}, {"zpParent", Value("_3")}});
    UnitTreeEditor editor(firm.z());
    struct Case {
        std::optional<std::string> key;
        std::string_view message;
    } cases[] = {
        {std::nullopt, MsgNoUnit},
        {std::string("_1"), MsgHasSubUnits},
        {std::string("_2"), MsgUnitHasPast},
        {std::string("_3"), MsgUnitHasPersons},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(editor.remove(c.key));
        EXPECT_EQ(firm.prompter.last().text, c.message);
    }
    EXPECT_EQ(column("zTree", "ztKey").size(), 5u); // the root and the four
    EXPECT_FALSE(editor.lRet);
}

TEST_F(UnitTreeTest, UpdKeyRekeysEveryTable)
{
    std::vector<std::pair<std::string, std::string>> tree;
    for (int n = 1; n <= 12; ++n)
        tree.emplace_back("_" + std::to_string(n), "");
    // Read alone, _121 could also be 21 under _1. Its ztParent settles it as 1 under _12, hence
    // _C1 after the pass.
    tree.emplace_back("_121", "_12");
    units(tree);
    add("zPerson", {{"zpEgn", Value("7501010010")}, {"zpParent", Value("_121")}});
    add("zMesIzm", {{"zmEgn", Value("7501010010")}, {"zmParent", Value("_10")}});
    add("zDodGod", {{"Zveno", Value("_11")}});
    add("zSpd", {{"zsParent", Value("_121")}});

    EXPECT_TRUE(upd_Key(firm.folder()));
    EXPECT_EQ(column("zPerson", "zpParent"), std::vector<std::string>{"_C1"});
    EXPECT_EQ(column("zMesIzm", "zmParent"), std::vector<std::string>{"_A"});
    EXPECT_EQ(column("zDodGod", "Zveno"), std::vector<std::string>{"_B"});
    EXPECT_EQ(column("zSpd", "zsParent"), std::vector<std::string>{"_C1"});
    const auto keys = column("zTree", "ztKey");
    EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
              (std::vector<std::string>{"_A", "_B", "_C", "_C1"}));
    EXPECT_EQ(column("zTree", "ztParent").back(), "_C");
    EXPECT_EQ(column("zTree", "ztSort").back(), "_C1zzz");
    EXPECT_EQ(column("zTree", "ztSort").front(), "zzzzzz"); // the root

    // A tree in the current format: only the sorts, and false.
    EXPECT_FALSE(upd_Key(firm.folder()));
}

TEST_F(UnitTreeTest, UpdKeyPutsBackWhatItWroteWhenAWriteFails)
{
    units({{"_1", ""}, {"_10", ""}});
    add("zPerson", {{"zpEgn", Value("7501010010")}, {"zpParent", Value("_10")}});
    add("zMesIzm", {{"zmEgn", Value("7501010010")}, {"zmParent", Value("_10")}});
    auto io = std::make_shared<payroll::test::FailingWrites>();
    // The failing table holds the same old key as zPerson, so a half-done pass would show as _A in
    // one and _10 in the other.
    io->name = "ZMESIZM";
    io->armed = true;
    EXPECT_ANY_THROW(upd_Key(firm.folder(), io));
    EXPECT_EQ(column("zPerson", "zpParent"), std::vector<std::string>{"_10"});
    EXPECT_EQ(column("zMesIzm", "zmParent"), std::vector<std::string>{"_10"});
    EXPECT_EQ(column("zTree", "ztKey").back(), "_10");
}

} // namespace
} // namespace kb::personnel
