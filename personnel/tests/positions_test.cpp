/*
 * Checks the list of positions against the firm's tables: adding, renaming, recoding, merging and
 * deleting. One save call covers the first four, told apart by the old code passed in: none adds,
 * the same code renames, a different unused code recodes, and one already in the list merges.
 * After each change the tests look at the other tables that hold position codes.
 */
#include "personnel/positions.h"

#include <gtest/gtest.h>

#include "data/table_access.h"
#include "personnel/tests/template_firm.h"
#include "platform/text.h"
#include "tests/support/table_rows.h"

namespace kb::personnel {
namespace {

using data::Value;
using frame::Answer;

// Two positions in use in different places: the first by a person of the current month, the second
// only by a row of the annual store.
class PositionsTest : public test::TemplateFirm {
protected:
    void SetUp() override
    {
        TemplateFirm::SetUp();
        // The base SetUp may have skipped the test, and its return does not stop this function
        // from adding rows.
        if (IsSkipped())
            return;
        add("zDlagnos", {{"zdKod", Value("24112001")}, {"zdIme", Value("Счетоводител")}, {"zdChas", Value(8.0)}});
        add("zDlagnos", {{"zdKod", Value("41101001")}, {"zdIme", Value("Офис служител")}, {"zdChas", Value(8.0)}});
        add("zPerson", {{"zpEgn", Value("7501010010")}, {"zpDlag", Value("24112001")}});
        // A past month of the annual store only.
        add("zDodGod", {{"Egn", Value("8001010008")}, {"Dlag", Value("41101001")}});
    }
};

TEST_F(PositionsTest, HoursBetweenSixAndEight)
{
    PositionsList list(firm.z());
    struct Case {
        double hours;
        bool saved;
    } cases[] = {{7.5, true}, {5.5, false}, {8.25, false}, {6, true}};
    // Each case gets a code of its own, so a refusal comes from the hours and not from a code
    // already taken.
    int code = 51000001;
    for (const Case& c : cases) {
        firm.prompter.clear();
        EXPECT_EQ(list.save(std::nullopt, std::to_string(code++), "Длъжност", c.hours), c.saved) << c.hours;
        if (!c.saved)
            EXPECT_EQ(firm.prompter.last().text, MsgHours);
    }
    // Adding with a code already in the list is refused as a bad code, not treated as a merge.
    EXPECT_FALSE(list.save(std::nullopt, "24112001", "Друг", 8));
    EXPECT_EQ(firm.prompter.last().title, TitleBadCode);
}

TEST_F(PositionsTest, RenameKeepsTheCodeRecodeRewritesPastMonths)
{
    PositionsList list(firm.z());
    ASSERT_TRUE(list.save(std::string("24112001"), "24112001", "Главен счетоводител", 8));
    EXPECT_EQ(column("zPerson", "zpDlag"), std::vector<std::string>{"24112001"});
    EXPECT_EQ(list.rows()[0].zdIme, "Главен счетоводител");

    firm.prompter.script({Answer::Yes});
    // A changed code needs a confirmation, while the rename above asked nothing.
    ASSERT_TRUE(list.save(std::string("41101001"), "41101002", "Офис служител", 7));
    EXPECT_EQ(firm.prompter.last().text, "Наистина ли желаете да промените кода на длъжността Офис служител?");
    EXPECT_EQ(column("zDodGod", "Dlag"), std::vector<std::string>{"41101002"});
    EXPECT_EQ(column("zDlagnos", "zdKod"), (std::vector<std::string>{"24112001", "41101002"}));
}

// A merge asks twice, and both answers must be Yes; No to the second leaves the list and the past
// months as they were.
TEST_F(PositionsTest, MergeDeclinedAtTheSecondQuestionChangesNothing)
{
    PositionsList list(firm.z());
    firm.prompter.script({Answer::Yes, Answer::No});
    EXPECT_FALSE(list.save(std::string("41101001"), "24112001", "Счетоводител", 8));
    EXPECT_EQ(firm.prompter.shown().size(), 2u);
    EXPECT_EQ(column("zDodGod", "Dlag"), std::vector<std::string>{"41101001"});
    EXPECT_EQ(list.rows().size(), 2u);

    firm.prompter.script({Answer::Yes, Answer::Yes});
    EXPECT_TRUE(list.save(std::string("41101001"), "24112001", "Счетоводител", 8));
    EXPECT_EQ(column("zDodGod", "Dlag"), std::vector<std::string>{"24112001"});
    EXPECT_EQ(column("zDlagnos", "zdKod"), std::vector<std::string>{"24112001"});
}

TEST_F(PositionsTest, DeleteRefusedWhileAnyMonthUsesThePosition)
{
    PositionsList list(firm.z());
    EXPECT_FALSE(list.remove("41101001")); // only a past month of the annual store
    EXPECT_EQ(firm.prompter.last().text, MsgPositionUsed);
    // No row refers to this new position, so it can be removed again.
    ASSERT_TRUE(list.save(std::nullopt, "51000001", "Нова", 8));
    EXPECT_TRUE(list.remove("51000001"));
    EXPECT_EQ(list.rows().size(), 2u);
}

TEST_F(PositionsTest, ClassificationNames)
{
    PositionsList list(firm.z());
    // An unknown code yields no name and also shows a message.
    EXPECT_FALSE(list.nkpName("99999999"));
    EXPECT_EQ(firm.prompter.last().text, MsgNkpNone);
}

} // namespace
} // namespace kb::personnel
