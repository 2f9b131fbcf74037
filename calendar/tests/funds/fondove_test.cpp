// The funds object: its load, the person, group and run sums, and what
// stored expressions reach of it.

#include <gtest/gtest.h>

#include <filesystem>

#include "calendar/fondove.h"
#include "data/expr/evaluator.h"
#include "data/table_defs.h"

namespace kb::calendar {
namespace {

data::Record fund(const char* vid, const char* kod, const char* ime)
{
    data::Record r(data::tableDef("zFondove").recordFields);
    r.set("Vid", vid);
    r.set("Kod", kod);
    r.set("Ime", ime);
    return r;
}

// Accrual funds 01 and 05, deduction funds 01 and 99, stored out of order.
Fondove funds()
{
    Fondove f;
    // Vid and Kod join into the fund's key, "1" and "01" giving "101". The first two records share
    // Kod 01, so only Vid keeps them apart.
    f.load({fund("1", "01", "Осигурителни вноски"), fund("0", "01", "Фонд работна заплата"),
            fund("1", "99", "Преводи по Картови Сметки"), fund("0", "05", "Обезщетения по КТ")});
    return f;
}

TEST(Fondove, SortedByKindOfFundKeepingStoredOrder)
{
    const Fondove f = funds();
    EXPECT_EQ(f.Br, 4);
    EXPECT_EQ(f.fndK, (std::vector<std::string>{"001", "005", "101", "199"}));
    // The arrays run in parallel: index 1 is key "005", so the name here must have moved along
    // with its key in the sort.
    EXPECT_EQ(f.fndI[1], "Обезщетения по КТ");
    EXPECT_EQ(f.fndS, std::vector<double>(4, 0.0));
    EXPECT_EQ(f.ObS, std::vector<double>(4, 0.0));
    EXPECT_EQ(f.ObSN, std::vector<double>(4, 0.0));
}

TEST(Fondove, PersonSums)
{
    Fondove f = funds();
    f.NulSUM();
    EXPECT_DOUBLE_EQ(f.RetSUM("001"), 0); // a person with no lines

    f.NatrSUM("001", 500.00);
    f.NatrSUM("001", 120.50);
    f.NatrSUM("101", 80.00); // a deduction line of fund 01
    EXPECT_DOUBLE_EQ(f.RetSUM("001"), 620.50);
    EXPECT_DOUBLE_EQ(f.RetSUM("101"), 80.00);
    EXPECT_DOUBLE_EQ(f.RetSUM("005"), 0);
    // A fund the table lacks: nothing was added to it, and nothing may be.
    EXPECT_DOUBLE_EQ(f.RetSUM("003"), 0);
    try {
        f.NatrSUM("003", 10);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Няма фонд с ключ \"003\" в таблицата на фондовете!");
    }
    // The refused amount must leave the sums already gathered as they were.
    EXPECT_DOUBLE_EQ(f.RetSUM("001"), 620.50);
    f.NulSUM();
    EXPECT_DOUBLE_EQ(f.RetSUM("001"), 0);
}

TEST(Fondove, GroupAndRunSumsAcrossPersons)
{
    Fondove f = funds();
    struct Person {
        int group;
        double pay, benefit, contribution;
    } persons[] = {{1, 1000, 0, 138}, {1, 800.40, 200, 110.46}, {2, 650, 0, 89.70}};

    // This clears the group sums too, so the first group needs no NulObS of its own.
    f.NulObN();
    std::vector<std::vector<double>> groups;
    int group = persons[0].group;
    for (const auto& p : persons) {
        if (p.group != group) {
            // The copy has to be taken before NulObS wipes the sums. Groups are told apart only by
            // a change from the previous person, so persons of one group must stand together.
            groups.push_back(f.ObS);
            f.NulObS();
            group = p.group;
        }
        // NatrObS adds the person's whole sums to the group and the run. Without this reset the
        // first person's 1000 would be added again with the second person.
        f.NulSUM();
        f.NatrSUM("001", p.pay);
        f.NatrSUM("005", p.benefit);
        f.NatrSUM("101", p.contribution);
        f.NatrObS();
    }
    // No change of group follows the last person, so the last group is stored after the loop.
    groups.push_back(f.ObS);

    ASSERT_EQ(groups.size(), 2u);
    // Group 1 has 1000 + 800.40 in pay and 138 + 110.46 = 248.46 in contributions. The run sums
    // below go on across the group change: 1800.40 + 650 = 2450.40 and 248.46 + 89.70 = 338.16.
    EXPECT_DOUBLE_EQ(groups[0][0], 1800.40);
    EXPECT_DOUBLE_EQ(groups[0][1], 200);
    EXPECT_DOUBLE_EQ(groups[0][2], 248.46);
    EXPECT_DOUBLE_EQ(groups[1][0], 650);
    EXPECT_DOUBLE_EQ(groups[1][1], 0);
    EXPECT_DOUBLE_EQ(f.ObSN[0], 2450.40);
    EXPECT_DOUBLE_EQ(f.ObSN[2], 338.16);
    EXPECT_DOUBLE_EQ(f.ObSN[3], 0);

    // The run's start clears the group sums as well.
    f.NulObN();
    EXPECT_EQ(f.ObSN, std::vector<double>(4, 0.0));
    EXPECT_EQ(f.ObS, std::vector<double>(4, 0.0));
}

TEST(Fondove, TemplateFirmFunds)
{
    const auto firm = std::filesystem::path(KB_BINARY_DIR) / "Empty";
    if (!std::filesystem::exists(firm / "ZFONDOVE.DBF"))
        GTEST_SKIP() << "the build made no template firm";
    Fondove f;
    f.Init(firm);
    ASSERT_GT(f.Br, 0);
    EXPECT_EQ(f.fndK.size(), static_cast<std::size_t>(f.Br));
    // Only the first character, the kind of fund, is compared, so keys of one kind may stand in
    // any order.
    for (std::size_t i = 1; i < f.fndK.size(); ++i)
        EXPECT_LE(f.fndK[i - 1][0], f.fndK[i][0]) << "sorted by kind of fund";
    // The funds the computation names, and the two the start-up upgrade adds.
    for (const char* key : {"001", "003", "005", "006", "199"})
        EXPECT_TRUE(f.indexOf(key)) << key;
}

TEST(Fondove, ReachedFromStoredExpressions)
{
    Fondove f = funds();
    expr::Procedures procedures;
    expr::Evaluator evaluator(procedures);
    expr::Bound<Fondove> bound(f, fondoveMembers());
    expr::Environment env;
    env.bindObject("oFnd", &bound);
    auto eval = [&](const char* text) { return evaluator.evaluate(text, env); };

    eval("oFnd.NulSUM()");
    // Joining two calls with a plus runs both in one expression; 620.5 below shows that each took
    // effect once.
    eval("oFnd.NatrSUM('001', 500) + oFnd.NatrSUM('001', 120.5)");
    EXPECT_DOUBLE_EQ(eval("oFnd.RetSUM('001')").asNumber(), 620.5);
    eval("oFnd.NatrObS()");
    // Expressions count elements from 1: ObSN(1) is ObSN[0] in C++, and fndK(4) is the last of the
    // four keys, which makes fndK(5) an error.
    EXPECT_DOUBLE_EQ(eval("oFnd.ObSN(1)").asNumber(), 620.5);
    EXPECT_EQ(eval("oFnd.fndK(4)").asText(), "199");
    EXPECT_DOUBLE_EQ(eval("oFnd.Br").asNumber(), 4);
    EXPECT_THROW(eval("oFnd.fndK(5)"), expr::EvalError);
    // The std::invalid_argument that NatrSUM throws for an unknown key reaches the caller of an
    // expression as an EvalError.
    EXPECT_THROW(eval("oFnd.NatrSUM('777', 1)"), expr::EvalError);
}

} // namespace
} // namespace kb::calendar
