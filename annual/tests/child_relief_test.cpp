// The child relief declarations over the three free tables of a temporary
// firm folder, and the relief the certificate's inputs then take.

#include <gtest/gtest.h>

#include "annual/child_relief.h"
#include "platform/settings_file.h"
#include "tests/support/temp_dir.h"

namespace kb::annual {
namespace {

namespace fs = std::filesystem;

// Two declarants share one folder in these tests, and the personal number tells whose children and
// declarations are whose.
const CertificatePerson Ivan{"7503120443", "01"};
const CertificatePerson Maria{"8107150101", "02"};

// The situation follows egn2: "75" when it is empty, "01" otherwise. The blank before the name is
// deliberate, for the check that loading strips it.
Child child(const std::string& egn, bool telk = false, const std::string& egn2 = {})
{
    Child c;
    c.egnD = egn;
    c.imeD = " Дете";
    c.famD = "Иванов";
    c.rd = childBirthDate(egn);
    c.typR = "01";
    c.drVid = egn2.empty() ? "75" : "01";
    c.egn2 = egn2;
    c.telk = telk;
    return c;
}

TEST(ChildRelief, BirthDateFromTheNumber)
{
    // Month 45 means May of a year from 2000 on, month 05 the same day a century earlier, and
    // month 99 gives no date, hence an empty one instead of an error.
    EXPECT_EQ(childBirthDate("1545120000"), *Date::fromYmd(2015, 5, 12));
    EXPECT_EQ(childBirthDate("1505120000"), *Date::fromYmd(1915, 5, 12));
    EXPECT_TRUE(childBirthDate("1599120000").isEmpty());
    // The test is on calendar years: 2034 - 2015 = 19 is of age, while in 2033, the year of the
    // 18th birthday, the child still counts as a minor.
    EXPECT_TRUE(ofAge(*Date::fromYmd(2015, 5, 12), 2034));
    EXPECT_FALSE(ofAge(*Date::fromYmd(2015, 5, 12), 2033));
}

TEST(ChildRelief, FourChildrenDeclaredAndTheCertificatesRelief)
{
    testing::TempDir dir;
    ChildRelief r(dir.path(), Ivan, 2015);
    r.load(false, true);
    EXPECT_TRUE(r.children().empty());
    OtherParent mother{"8107150101", 1, "Мария", "Петрова", "Иванова"};
    // Every saveChild writes to the tables; the list is read after the load that follows.
    for (const char* egn : {"1045120001", "1245120002", "1345120003", "1445120004"})
        r.saveChild(child(egn, false, mother.egn), mother);
    r.load(false, false);
    ASSERT_EQ(r.children().size(), 4u);
    EXPECT_EQ(r.children()[0].child.egnD, "1045120001") << "in the order first stored";
    EXPECT_EQ(r.children()[0].child.imeD, "Дете") << "names without leading blanks";
    ASSERT_TRUE(r.children()[0].parent);
    EXPECT_EQ(r.children()[0].parent->ime, "Мария");
    // Stored children alone do not make a declaration; only saveDeclaration does.
    EXPECT_FALSE(r.declared());

    // A settings file is put in place first, because its removal by saveDeclaration can only be
    // seen if it existed.
    SettingsFile mem;
    mem.set("MSlBl_Key", std::string("x"));
    mem.write(dir.path() / std::string(SlBelMemName));
    Declaration d;
    d.egnDR = mother.egn;
    d.vidDR = "01";
    d.dkDt = *Date::fromYmd(2016, 1, 10);
    r.saveDeclaration(d, mother);
    EXPECT_FALSE(fs::exists(dir.path() / std::string(SlBelMemName))) << "the certificate's inputs start afresh";

    // A second object over the same folder shows that the data was stored and not merely kept in
    // memory.
    ChildRelief again(dir.path(), Ivan, 2015);
    again.load(false, true);
    EXPECT_TRUE(again.declared());
    ASSERT_TRUE(again.declaration());
    // The declaration passed in never set deca4R, so the 4 is the count of children filled in on
    // the way.
    EXPECT_EQ(again.declaration()->deca4R, 4);
    EXPECT_EQ(again.declaration()->dkDt, *Date::fromYmd(2016, 1, 10));
    SlBel07 s(dir.path(), 2015, Ivan, 660, 0, *Date::fromYmd(2016, 1, 20));
    s.open();
    // The relief comes under art. 22в alone: no child was saved with telk set, and cl22g stays 0.
    EXPECT_EQ(s.boxes.cl22v, 600);
    EXPECT_EQ(s.boxes.cl22g, 0);
}

// One table holds the children of all declarants, so the test follows a child from one to another
// and then checks which deletions take what with them.
TEST(ChildRelief, ArticleChildOfAnotherDeclarantAndDeletions)
{
    testing::TempDir dir;
    ChildRelief maria(dir.path(), Maria, 2015);
    maria.saveChild(child("1045120001"), std::nullopt);
    maria.saveChild(child("1245120002", true), std::nullopt);
    maria.load(true, true);
    ASSERT_EQ(maria.children().size(), 1u) << "art. 22г: the disabled only";
    EXPECT_EQ(maria.children()[0].child.egnD, "1245120002");

    // Typed in by Ivan: found with Maria's data, saved it moves to him.
    ChildRelief ivan(dir.path(), Ivan, 2015);
    // The search goes by the child's number and is not limited to the declarant's own children.
    const std::optional<Child> found = ivan.findChild("1045120001");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->famD, "Иванов");
    ivan.saveChild(*found, std::nullopt);
    ivan.load(false, true);
    EXPECT_EQ(ivan.children().size(), 1u);
    maria.load(false, true);
    // Saving under Ivan moved the row instead of copying it: of Maria's two children only the
    // disabled one remains.
    EXPECT_EQ(maria.children().size(), 1u);

    // Ivan's declaration deleted: his child stays.
    ivan.saveDeclaration({}, {});
    ivan.load(false, true);
    EXPECT_TRUE(ivan.declared());
    ivan.deleteDeclaration(false);
    ivan.load(false, true);
    EXPECT_FALSE(ivan.declared());
    EXPECT_EQ(ivan.children().size(), 1u);

    // A declaration whose children are gone is deleted at opening.
    ivan.saveDeclaration({}, {});
    ivan.deleteChild("1045120001");
    ivan.load(false, true);
    EXPECT_FALSE(ivan.declared());
    // Storing the child again tells removal from mere hiding: had the declaration stayed in its
    // table, it would count as declared now.
    ivan.saveChild(child("1045120001"), std::nullopt);
    ivan.load(false, true);
    EXPECT_FALSE(ivan.declared()) << "the emptied declaration was removed, not kept";
}

// A year without its own declaration is offered an earlier one as a start, yet declared() stays
// false until one is saved for that year.
TEST(ChildRelief, TheMoreRecentOfTwoEarlierYears)
{
    testing::TempDir dir;
    ChildRelief y2016(dir.path(), Ivan, 2016), y2015(dir.path(), Ivan, 2015), y2017(dir.path(), Ivan, 2017);
    y2016.saveChild(child("1045120001"), std::nullopt);
    y2016.load(false, false);
    Declaration d;
    d.brOfDc = 2;
    y2016.saveDeclaration(d, {});
    y2015.load(false, false);
    d.brOfDc = 5; // created after the 2016 one
    y2015.saveDeclaration(d, {});
    y2017.load(false, true);
    EXPECT_FALSE(y2017.declared());
    ASSERT_TRUE(y2017.declaration());
    // The order of creation decides, not the tax year: the 2015 declaration was saved last, so its
    // 5 wins over the 2 of 2016.
    EXPECT_EQ(y2017.declaration()->brOfDc, 5);
    EXPECT_EQ(y2017.children().size(), 1u) << "each child once";
}

} // namespace
} // namespace kb::annual
