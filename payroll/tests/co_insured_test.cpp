/*
 * Checks that co-insured persons are split out of their two stored strings, validated and packed
 * again, and that the Frm6Egn procedure asks a form for them. The procedure test needs a firm made
 * from the built template, a selected person and an editor in the dialog slot.
 */
#include <gtest/gtest.h>

#include "data/expr/object.h"
#include "frame/zformc.h"
#include "payroll/co_insured.h"
#include "payroll/obst_sum.h"
#include "payroll/tests/fixture.h"

namespace kb::payroll {
namespace {

// Stands in for the personal-number check digit: numbers ending in 7 pass.
bool endsIn7(std::string_view n)
{
    return !n.empty() && n.back() == '7';
}

TEST(CoInsured, ReadCheckedAndPacked)
{
    // Ten characters per person, with no separator; the second string has one digit per person in
    // the same order.
    const std::string stored = "8001010007" "9002020007" "7503030007" "6504040007";
    const auto two = coInsuredOf(stored, "0200", 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].number, "9002020007");
    EXPECT_TRUE(two[1].foreigner) << "any digit above 0";
    // The flag digit survives as stored: the second person's 2 comes back as 2, not as 1.
    const PackedCoInsured p = packCoInsured(two);
    EXPECT_EQ(p.ZzoEgn, "80010100079002020007") << "four stored, two kept";
    EXPECT_EQ(p.ZzoLnch, "02");

    // A count above what is stored yields empty entries up to that count.
    const auto three = coInsuredOf("8001010007", "", 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2].number, "");

    struct Case {
        const char* name;
        std::vector<CoInsured> entries;
        bool valid, wrongLength;
    };
    // The second valid number ends in a blank, which must not count towards its length or hide its
    // last digit. An empty entry is invalid without being reported as a wrong length.
    const Case cases[] = {
        {"valid numbers", {{"8001010007"}, {"9002020007 "}}, true, false},
        {"nine digits", {{"800101000"}}, false, true},
        {"a failing check digit", {{"8001010008"}}, false, false},
        {"a foreigner's number needs no check digit", {{"1234567890", true}}, true, false},
        {"an empty entry", {{"8001010007"}, {""}}, false, false},
    };
    for (const Case& c : cases) {
        const CoInsuredCheck r = checkCoInsured(c.entries, endsIn7);
        EXPECT_EQ(r.valid, c.valid) << c.name;
        EXPECT_EQ(r.wrongLength, c.wrongLength) << c.name;
    }
}

// The item editor as the procedure sees it: its count box and NewIzch.
struct Editor {
    double cBr = 0;
    bool NewIzch = false;
};

// Answers "Край" with the number of persons it was asked for, or "Отказ".
class Form final : public CoInsuredForm {
public:
    explicit Form(bool confirm, int* asked) : m_confirm(confirm), m_asked(asked) {}
    bool edit(int count, std::string& zzoEgn, std::string& zzoLnch) override
    {
        *m_asked = count;
        if (!m_confirm)
            return false;
        zzoEgn = "8001010007";
        zzoLnch = "2";
        return true;
    }

private:
    bool m_confirm;
    int* m_asked;
};

TEST(CoInsured, TheProcedureOpensTheFormForTheEditorsCount)
{
    if (test::Firm::builtTemplate().empty())
        GTEST_SKIP() << "the build made no template firm";
    test::Firm f;
    f.useTemplate(test::Firm::builtTemplate());
    f.open();
    f.storePerson(test::Person{});
    f.buildCursor();
    ASSERT_TRUE(f.select("8001010000", "_1"));
    static const auto members = expr::ClassMembers<Editor>()
                                    .field("cBr", &Editor::cBr)
                                    .field("NewIzch", &Editor::NewIzch, expr::Access::Writable)
                                    .build();
    Editor editor{3, false};
    expr::Bound<Editor> bound(editor, members);
    EXPECT_FALSE(Frm6Egn(f.z())) << "no editor open";
    frame::DialogSlot slot(f.z(), bound);
    const std::string stored = f.sm().ZzoEgn;
    // Refusal goes first, because the confirmed pass overwrites the stored numbers it is compared
    // with.
    for (bool confirm : {false, true}) {
        int asked = 0;
        provideCoInsuredForm([confirm, &asked](frame::ZFormc&) { return std::make_unique<Form>(confirm, &asked); });
        EXPECT_EQ(Frm6Egn(f.z()), confirm);
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(editor.NewIzch, confirm);
        EXPECT_EQ(f.sm().ZzoEgn, confirm ? "8001010007" : stored);
    }
    // The last provider refers to a variable of the finished loop pass, so it is replaced before
    // another test can call it.
    provideCoInsuredForm({});
}

} // namespace
} // namespace kb::payroll
